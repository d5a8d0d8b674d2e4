#pragma once
// Moving the plug-in's state between a host's byte stream and a byte chunk.

#include "framework/ByteChunk.h"
#include "framework/vst3/Vst3Api.h"

namespace iplug::vst3 {

// Largest state accepted from a host; anything longer is not ours.
inline constexpr int kMaxStateBytes = 64 * 1024 * 1024;

// Appends the stream's bytes from its current position, read in pieces of at
// most 128 bytes, until a read delivers nothing. A piece whose read reports
// failure is dropped and ends the reading, unless keepFailedPieces is set (a
// host known to report failure with real bytes). False when the stream is
// longer than kMaxStateBytes.
bool ReadWholeStream(v3_bstream** stream, ByteChunk& chunk, bool keepFailedPieces);

// Writes all of the chunk; false when the stream takes less.
bool WriteWholeChunk(v3_bstream** stream, const ByteChunk& chunk);

} // namespace iplug::vst3
