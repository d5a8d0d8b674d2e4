#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace iplug {

// A user preset on disk: a VST 2 program file ("CcnK") whose header integers
// are big-endian. Kind "FPCh" carries an opaque chunk: a little-endian
// marker and version, then the plug-in's state chunk. Kind "FxCk" (read
// only) carries one big-endian float per parameter, normalised 0..1.
inline constexpr std::uint32_t kPresetChunkMarker = 0x70666674;
inline constexpr std::uint32_t kPresetChunkVersion = 0x00010000;
inline constexpr int kPresetNameFieldSize = 28;
inline constexpr int kPresetHeaderSize = 60;      // up to and including the chunk size
inline constexpr int kPresetParamListOffset = 56; // first float of an "FxCk" file
// Larger than any preset file of ours (a state of every parameter is some
// 25 KB); a larger file is refused unread.
inline constexpr std::size_t kMaxPresetFileBytes = 1 << 20;

struct PresetFileIdentity {
  std::int32_t uniqueId = 0;
  std::int32_t pluginVersion = 0; // major * 10000 + minor * 100 + patch
  std::int32_t paramCount = 0;
};

// The whole file for a program chunk (marker, version and state chunk). The
// program name keeps at most 27 bytes so that a zero byte always ends it.
std::vector<std::uint8_t> BuildChunkPresetFile(const PresetFileIdentity& identity, std::string_view programName,
                                               std::span<const std::uint8_t> programChunk);

enum class PresetFileKind { Chunk, ParamList };

struct PresetFileContents {
  PresetFileKind kind = PresetFileKind::Chunk;
  std::string programName;
  // Chunk: where the state chunk starts (after the marker and version when
  // they are there, else right after the header); -1 when the file ends first.
  int stateStart = -1;
};

// Checks magic, format version 1 and the unique ID; nullopt for a file that
// is not ours, is too short to tell, or is of another kind.
std::optional<PresetFileContents> ParsePresetFile(std::span<const std::uint8_t> file, std::int32_t uniqueId);

// The normalised value of parameter `index` in an "FxCk" file; nullopt when
// the file ends before it.
std::optional<float> ParamListValue(std::span<const std::uint8_t> file, int index);

} // namespace iplug
