/*
 * Writes and reads the VST 2 program files of user presets. BuildChunkPresetFile zero-fills a
 * buffer for the 60-byte header plus the chunk and writes each field at its fixed offset.
 * ParsePresetFile checks the first 20 bytes before reading further and reports where the state
 * starts. ParamListValue reads one float of the other kind per call.
 */
#include "framework/PresetFile.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace iplug {
namespace {

// The header is written into a file sized up front, field by field at its
// offset: nothing grows, so no write can land past what was allocated.
void PutBigEndianAt(std::span<std::uint8_t> out, std::size_t offset, std::uint32_t value) {
  // Most significant byte first: 0x00020004 goes out as 00 02 00 04. None of these helpers checks
  // bounds; each caller keeps the offset and length inside the span.
  for (std::size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

void PutTextAt(std::span<std::uint8_t> out, std::size_t offset, std::string_view text) {
  std::transform(text.begin(), text.end(), out.subspan(offset, text.size()).begin(),
                 [](char c) { return static_cast<std::uint8_t>(c); });
}

std::uint32_t BigEndianAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | bytes[offset + i];
  return value;
}

std::uint32_t LittleEndianAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::uint32_t value = 0;
  // Counts down, so the byte at offset + 3 ends up most significant: 01 02 03 04 reads as
  // 0x04030201.
  for (std::size_t i = 4; i-- > 0;) value = (value << 8) | bytes[offset + i];
  return value;
}

bool TextAt(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view text) {
  return std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Header fields: magic at 0, byte size 4, kind 8, format version 12, unique ID 16, plug-in version
// 20, parameter count 24, name 28, chunk size 56.
constexpr std::size_t kNameOffset = 28;
constexpr std::size_t kChunkMarkerOffset = 60;
constexpr std::size_t kCheckedHeaderSize = 20; // magic, byte size, kind, version, unique ID

} // namespace

std::vector<std::uint8_t> BuildChunkPresetFile(const PresetFileIdentity& identity, std::string_view programName,
                                               std::span<const std::uint8_t> programChunk) {
  const auto chunkSize = static_cast<std::uint32_t>(programChunk.size());
  std::vector<std::uint8_t> file(kPresetHeaderSize + programChunk.size(), 0);
  PutTextAt(file, 0, "CcnK");
  PutBigEndianAt(file, 4, chunkSize + kPresetHeaderSize); // the whole file
  PutTextAt(file, 8, "FPCh");
  PutBigEndianAt(file, 12, 1);
  PutBigEndianAt(file, 16, static_cast<std::uint32_t>(identity.uniqueId));
  PutBigEndianAt(file, 20, static_cast<std::uint32_t>(identity.pluginVersion));
  PutBigEndianAt(file, 24, static_cast<std::uint32_t>(identity.paramCount));
  // Without a zero byte, find gives npos, so the name ends at its first zero or after 27 bytes; a
  // 40-byte name keeps 27.
  const std::string_view name =
      programName.substr(0, std::min<std::size_t>(programName.find('\0'), kPresetNameFieldSize - 1));
  PutTextAt(file, kNameOffset, name); // the rest of the field stays zero
  PutBigEndianAt(file, kNameOffset + kPresetNameFieldSize, chunkSize);
  std::copy(programChunk.begin(), programChunk.end(), file.begin() + kPresetHeaderSize);
  return file;
}

std::optional<PresetFileContents> ParsePresetFile(std::span<const std::uint8_t> file, std::int32_t uniqueId) {
  // Twenty bytes cover the magic, format version and unique ID read next; the byte size, plug-in
  // version, parameter count and chunk size fields are never read.
  if (file.size() < kCheckedHeaderSize) return std::nullopt;
  if (!TextAt(file, 0, "CcnK") || BigEndianAt(file, 12) != 1 ||
      BigEndianAt(file, 16) != static_cast<std::uint32_t>(uniqueId))
    return std::nullopt;

  PresetFileContents contents;
  if (TextAt(file, 8, "FPCh")) {
    contents.kind = PresetFileKind::Chunk;
  } else if (TextAt(file, 8, "FxCk")) {
    contents.kind = PresetFileKind::ParamList;
  } else {
    return std::nullopt;
  }

  // A file too short for the whole field leaves the name empty; a field with no zero byte gives
  // all 28 bytes.
  if (file.size() >= kNameOffset + kPresetNameFieldSize) {
    const auto field = file.subspan(kNameOffset, kPresetNameFieldSize);
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    contents.programName.assign(field.begin(), end);
  }

  if (contents.kind == PresetFileKind::Chunk) {
    // A chunk written without the marker holds the state right after the header.
    std::size_t start = kChunkMarkerOffset;
    // With the marker, the state starts at 68, past the marker and version; a 66-byte file with
    // the marker then gives -1.
    if (file.size() >= kChunkMarkerOffset + 4 && LittleEndianAt(file, kChunkMarkerOffset) == kPresetChunkMarker)
      start = kChunkMarkerOffset + 8;
    contents.stateStart = file.size() < start ? -1 : static_cast<int>(start);
  }
  return contents;
}

std::optional<float> ParamListValue(std::span<const std::uint8_t> file, int index) {
  if (index < 0) return std::nullopt;
  // Index 2 reads bytes 64 to 67. The bits become a float unchanged, so NaN or infinity can come
  // back.
  const std::size_t offset = kPresetParamListOffset + 4 * static_cast<std::size_t>(index);
  if (offset + 4 > file.size()) return std::nullopt;
  return std::bit_cast<float>(BigEndianAt(file, offset));
}

} // namespace iplug
