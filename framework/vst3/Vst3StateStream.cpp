/*
 * Moves plug-in state between a host's v3_bstream and a ByteChunk, each direction as one loop over
 * the stream's read or write calls that stops on an empty or failed call.
 */
#include "framework/vst3/Vst3StateStream.h"

#include <algorithm>

namespace iplug::vst3 {

bool ReadWholeStream(v3_bstream** stream, ByteChunk& chunk, bool keepFailedPieces) {
  uint8_t piece[128];
  for (;;) {
    int32_t got = 0;
    const v3_result result = v3_cpp_obj(stream)->read(stream, piece, static_cast<int32_t>(sizeof piece), &got);
    // A host that reports a negative count or more than was asked for is held to 0..128, so the
    // append below never reads past the piece.
    got = std::clamp(got, 0, static_cast<int32_t>(sizeof piece));
    if (got == 0) return true;
    if (result != V3_OK && !keepFailedPieces) return true;
    // Checked before appending, so the chunk never grows beyond kMaxStateBytes; the bytes already
    // appended stay in it.
    if (chunk.Size() + got > kMaxStateBytes) return false;
    chunk.PutBytes(piece, got);
  }
}

bool WriteWholeChunk(v3_bstream** stream, const ByteChunk& chunk) {
  int written = 0;
  while (written < chunk.Size()) {
    int32_t n = 0;
    auto* data = const_cast<uint8_t*>(chunk.GetData() + written); // the interface is not const-correct
    const v3_result result = v3_cpp_obj(stream)->write(stream, data, chunk.Size() - written, &n);
    // A zero-byte write counts as failure, otherwise the loop could spin forever on a stream that
    // accepts nothing.
    if (result != V3_OK || n <= 0) return false;
    written += std::min(n, chunk.Size() - written);
  }
  return true;
}

} // namespace iplug::vst3
