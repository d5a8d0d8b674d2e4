/*
 * Checks the user-preset helpers and the preset file frame from outside: which names may become
 * file names, how a name turns into a path, which folder entries list as presets, and the byte
 * layout that BuildChunkPresetFile writes and ParsePresetFile reads back. The frame tests build
 * one known-good file, then change a single byte or cut it short, so each case differs from that
 * file in one place. The header offsets are fixed: magic at 0, byte size at 4, kind at 8, format
 * version at 12, unique ID at 16, two more words at 20 and 24, a 28-byte name at 28, chunk size at
 * 56 and the chunk from 60.
 */
#include "plugin/UserPresets.h"

#include "framework/PresetFile.h"
#include "tests/state/TempDataHome.h"

#include <algorithm>

namespace {

TEST(PresetNames, OnlyNamesThatStayInsideThePresetFolderAreAccepted) {
  // Leading or inner dots and device-like words with extra letters are accepted; only the exact
  // reserved words are refused below.
  const std::string_view good[] = {"My Preset", "a.b",     "Bass (soft) #2", "\xC3\xA9t\xC3\xA9",
                                   ".hidden",   "CONSOLE", "COM0",           "x..y"};
  for (const auto name : good) EXPECT_TRUE(zc::IsValidPresetName(name)) << name;

  // Refused: empty or dot-only names, any separator or drive colon, reserved device words in any
  // case even with an extension or trailing space, control bytes including an embedded zero (hence
  // the explicit length of 8), wildcard, pipe, angle and quote characters, and the raw byte
  // sequences at the end.
  const std::string_view bad[] = {"",
                                  "..",
                                  ".",
                                  " . ",
                                  "../evil",
                                  "a/b",
                                  "/etc/passwd",
                                  "a\\b",
                                  "C:evil",
                                  "CON",
                                  "con",
                                  "NUL.txt",
                                  "Aux ",
                                  "com1",
                                  "LPT9.x",
                                  "tab\there",
                                  "new\nline",
                                  std::string_view("nul\0byte", 8),
                                  "what?",
                                  "star*",
                                  "pipe|",
                                  "<less",
                                  "quote\"",
                                  "\xC3",
                                  "\xC0\xAF",
                                  "\xED\xA0\x80",
                                  "del\x7F"};
  for (const auto name : bad) EXPECT_FALSE(zc::IsValidPresetName(name)) << name;

  // With ".fxp" appended, a 251-character name makes a 255-byte file name; one more character is
  // refused.
  EXPECT_TRUE(zc::IsValidPresetName(std::string(251, 'a')));
  EXPECT_FALSE(zc::IsValidPresetName(std::string(252, 'a')));
}

TEST(PresetNames, PathIsFolderSlashNameDotFxp) {
  EXPECT_EQ(zc::UserPresetPath("/data/ZendraCorvaneMK2", "My Preset"), "/data/ZendraCorvaneMK2/My Preset.fxp");
  // A name the validator refuses gives nullopt instead of a path, and so does an empty folder
  // below.
  EXPECT_EQ(zc::UserPresetPath("/data/ZendraCorvaneMK2", "../x"), std::nullopt);
  EXPECT_EQ(zc::UserPresetPath("", "ok"), std::nullopt);
}

using PresetListing = TempDataHome;

TEST_F(PresetListing, ListsLowerCaseFxpEntriesInFolderOrder) {
  const auto folder = root / "ZendraCorvaneMK2";
  // Scanning a folder that does not exist yet returns nothing and leaves the folder created, as
  // the next line checks.
  EXPECT_TRUE(zc::ScanUserPresets(folder.string()).empty());
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  // Only "b", "a.b" and the directory "x" should list: the suffix must be exactly lower-case
  // ".fxp", and the stem must pass the name check, so ".fxp" with its empty stem and "CON.fxp" are
  // dropped.
  for (const char* name : {"b.fxp", "Preset.FXP", "a.fxp.bak", "a.b.fxp", ".fxp", "CON.fxp", "preferences.json"})
    WriteFile(folder / name, "x");
  std::filesystem::create_directory(folder / "x.fxp");

  // Expected is built in directory_iterator order, so the scan must keep the folder's own order
  // rather than sorting.
  std::vector<std::string> expected;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name == "b.fxp" || name == "a.b.fxp" || name == "x.fxp") expected.push_back(name.substr(0, name.size() - 4));
  }
  EXPECT_EQ(zc::ScanUserPresets(folder.string()), expected);
}

// ---- the file frame ----

constexpr std::int32_t kUniqueId = 0x5A4D4369;
const iplug::PresetFileIdentity kIdentity{kUniqueId, 20004, 585};

// An 8-byte prefix, a 4-byte length of the text, then the text; here the text is 13 bytes, so the
// chunk is 25.
std::vector<std::uint8_t> SampleChunk() {
  std::vector<std::uint8_t> chunk;
  for (const int b : {0x74, 0x66, 0x66, 0x70, 0x00, 0x00, 0x01, 0x00}) chunk.push_back(static_cast<std::uint8_t>(b));
  const std::string text = R"({"params":[]})";
  const auto n = static_cast<std::uint32_t>(text.size());
  // Shifting by 0, 8, 16 and 24 writes the length least significant byte first.
  for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  chunk.insert(chunk.end(), text.begin(), text.end());
  return chunk;
}

std::uint32_t BigEndianAt(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

TEST(PresetFileFrame, HeaderFieldsAsWritten) {
  const auto chunk = SampleChunk();
  const auto file = iplug::BuildChunkPresetFile(kIdentity, "Empty", chunk);
  // 60 header bytes plus the 25-byte chunk make 85.
  ASSERT_EQ(file.size(), 60 + chunk.size());
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "CcnK");
  EXPECT_EQ(BigEndianAt(file, 4), file.size());
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "FPCh");
  EXPECT_EQ(BigEndianAt(file, 12), 1u);
  EXPECT_EQ(std::string(file.begin() + 16, file.begin() + 20), "ZMCi");
  EXPECT_EQ(BigEndianAt(file, 20), 20004u);
  EXPECT_EQ(BigEndianAt(file, 24), 585u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 28)), "Empty");
  // "Empty" fills 28 to 32, so bytes 33 to 55 must be zero padding.
  EXPECT_TRUE(std::all_of(file.begin() + 33, file.begin() + 56, [](auto b) { return b == 0; }));
  EXPECT_EQ(BigEndianAt(file, 56), chunk.size());
  EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), file.begin() + 60));

  const auto parsed = iplug::ParsePresetFile(file, kUniqueId);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->kind, iplug::PresetFileKind::Chunk);
  EXPECT_EQ(parsed->programName, "Empty");
  // 68 is 60 plus the 8-byte chunk prefix, which the reader recognises and steps over.
  EXPECT_EQ(parsed->stateStart, 68);
}

TEST(PresetFileFrame, LongProgramNameIsCutToKeepItsZeroByte) {
  const auto file = iplug::BuildChunkPresetFile(kIdentity, std::string(40, 'n'), SampleChunk());
  // The name field spans 28 to 55 and its last byte stays zero, so 27 of the 40 characters
  // survive.
  EXPECT_EQ(file[55], 0);
  EXPECT_EQ(iplug::ParsePresetFile(file, kUniqueId)->programName, std::string(27, 'n'));
}

TEST(PresetFileFrame, ReaderRefusesForeignOrShortFilesAndFindsTheState) {
  const auto good = iplug::BuildChunkPresetFile(kIdentity, "Empty", SampleChunk());
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint8_t byte;
    std::optional<int> stateStart; // nullopt: refused
  };
  // Offsets 15 and 19 are the low bytes of the big-endian version and unique ID words; zeroing
  // byte 60 breaks the prefix, so the state starts right after the header; byte size and parameter
  // count may differ without a refusal.
  const Case cases[] = {
      {"magic", 0, 'X', std::nullopt},
      {"format version 2", 15, 2, std::nullopt},
      {"unique ID", 19, 'j', std::nullopt},
      {"kind", 8, 'X', std::nullopt},
      {"no chunk marker: state follows the header", 60, 0, 60},
      {"byte size is not checked", 7, 0, 68},
      {"parameter count is not checked", 27, 9, 68},
  };
  for (const Case& c : cases) {
    auto file = good;
    file[c.offset] = c.byte;
    const auto parsed = iplug::ParsePresetFile(file, kUniqueId);
    ASSERT_EQ(parsed.has_value(), c.stateStart.has_value()) << c.what;
    if (parsed) {
      EXPECT_EQ(parsed->stateStart, *c.stateStart) << c.what;
    }
  }

  const std::span<const std::uint8_t> all(good);
  // 19 bytes end before the unique ID word is complete and are refused; 20 bytes parse with an
  // empty name and stateStart -1, and 64 bytes, ending inside the chunk prefix, also give -1.
  EXPECT_FALSE(iplug::ParsePresetFile(all.first(19), kUniqueId));
  const auto headerOnly = iplug::ParsePresetFile(all.first(20), kUniqueId);
  ASSERT_TRUE(headerOnly);
  EXPECT_EQ(headerOnly->programName, "");
  EXPECT_EQ(headerOnly->stateStart, -1);
  EXPECT_EQ(iplug::ParsePresetFile(all.first(64), kUniqueId)->stateStart, -1);
}

TEST(PresetFileFrame, ParamListValuesAreBigEndianFloatsFromOffset56) {
  // An empty chunk frame is relabelled "FxCk" at offset 8 and cut at 56, so the two four-byte
  // values pushed next sit right after the header.
  auto file = iplug::BuildChunkPresetFile(kIdentity, "", {});
  std::copy_n("FxCk", 4, file.begin() + 8);
  file.resize(56);
  for (const int b : {0x3F, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00}) file.push_back(static_cast<std::uint8_t>(b));
  const auto parsed = iplug::ParsePresetFile(file, kUniqueId);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->kind, iplug::PresetFileKind::ParamList);
  EXPECT_EQ(iplug::ParamListValue(file, 0), 0.5f);
  EXPECT_EQ(iplug::ParamListValue(file, 1), 1.0f);
  // Index 2 lies past the end of the file and gives nullopt.
  EXPECT_EQ(iplug::ParamListValue(file, 2), std::nullopt);
}

} // namespace
