/*
 * Checks how preferences text is parsed and serialized, and how ReadPreferences and
 * WritePreferences treat the per-user data folder. A read creates the folder and falls back to the
 * defaults: dark 0, tilt 0.0 and dbRange -120. A write needs the folder to exist already, and a
 * failed write keeps the earlier file.
 */
#include "plugin/Preferences.h"

#include "platform/UserDataFolder.h"
#include "tests/state/FileLimit.h"
#include "tests/state/TempDataHome.h"
#include "tests/ResidentMemory.h"

#include <tuple>

namespace {

using zc::Preferences;

// One input text and the three values ParsePreferences is expected to return for it; a row whose
// text is refused expects the defaults 0, 0.0 and -120.
struct ParseCase {
  const char* text;
  int dark;
  double tilt;
  int dbRange;
};

TEST(PreferencesText, ParseKeepsWhatWasReadBeforeTheFirstBadValue) {
  // Worked rows: dark 1.9 and dbRange -90.7 become 1 and -90, and dark 4294967298 is 2^32 + 2, so
  // its low 32 bits give 2.
  const ParseCase cases[] = {
      {R"({"dark":2,"dbRange":-90,"tilt":4.5})", 2, 4.5, -90},
      {R"({"dark":1,"tilt":3})", 0, 3.0, -120},                  // no dbRange
      {R"({"dark":1.9,"dbRange":-90.7,"tilt":6})", 1, 6.0, -90}, // truncated toward zero
      {R"({"dark":true,"dbRange":-60,"tilt":0})", 1, 0.0, -60},
      {R"({"dark":2,"dbRange":-60,"tilt":true})", 0, 0.0, -120}, // tilt must be a number
      {R"({"dark":"2","dbRange":-60,"tilt":1})", 0, 0.0, -120},
      {R"({"dark":2,"dbRange":null,"tilt":1.5})", 0, 1.5, -120},
      {R"({"dark":4294967298,"dbRange":-60,"tilt":1})", 2, 1.0, -60}, // low 32 bits
      {R"({"dark":1e300,"dbRange":-60,"tilt":1})", 0, 0.0, -120},     // not an int
      {R"({"dark":1,"dbRange":-60,"tilt":1e999})", 0, 0.0, -120},     // overflows: parse error
      {R"({"dark":1,"dbRange":-60,"tilt":1} x)", 0, 0.0, -120},
      {R"({"dark":1,/*c*/"dbRange":-60,"tilt":1})", 0, 0.0, -120},
      {"[1,2,3]", 0, 0.0, -120},
      {"null", 0, 0.0, -120},
      {"", 0, 0.0, -120},
  };
  for (const ParseCase& c : cases) {
    const Preferences p = zc::ParsePreferences(c.text);
    EXPECT_EQ(p.dark, c.dark) << c.text;
    EXPECT_EQ(p.tilt, c.tilt) << c.text;
    EXPECT_EQ(p.dbRange, c.dbRange) << c.text;
  }
}

TEST(PreferencesText, SerializeIsCompactSortedWithPointZero) {
  EXPECT_EQ(zc::SerializePreferences({2, 4.5, -90}), R"({"dark":2,"dbRange":-90,"tilt":4.5})");
  // A default-constructed Preferences serializes with its keys in alphabetical order, and tilt
  // keeps its .0 while the integers do not; the braced values go dark, tilt, dbRange, as the first
  // expectation shows.
  EXPECT_EQ(zc::SerializePreferences({}), R"({"dark":0,"dbRange":-120,"tilt":0.0})");
}

class PreferencesFile : public TempDataHome {
protected:
  // The folder the functions under test read and write; under the fixture's redirected data home
  // it does not exist until the first read.
  std::string Folder() const { return zc::platform::UserDataFolderPath("ZendraCorvaneMK2"); }
  std::filesystem::path FilePath() const { return std::filesystem::path(Folder()) / "preferences.json"; }
  std::mutex fileMutex;
};

TEST_F(PreferencesFile, FirstReadCreatesFolderAndGivesDefaults) {
  const Preferences p = zc::ReadPreferences(Folder());
  EXPECT_TRUE(std::filesystem::is_directory(Folder()));
  // The folder is created but left empty, so reading writes no file.
  EXPECT_TRUE(std::filesystem::is_empty(Folder()));
  EXPECT_EQ(p.dark, 0);
  EXPECT_EQ(p.tilt, 0.0);
  EXPECT_EQ(p.dbRange, -120);
}

TEST_F(PreferencesFile, WrittenValuesReachTheNextReader) {
  // Read first: only a read creates the folder, and WritePreferences fails without it.
  zc::ReadPreferences(Folder());
  ASSERT_TRUE(zc::WritePreferences(Folder(), {2, 4.5, -96}, fileMutex));
  EXPECT_EQ(ReadFile(FilePath()), R"({"dark":2,"dbRange":-96,"tilt":4.5})");
  const Preferences p = zc::ReadPreferences(Folder());
  EXPECT_EQ(p.dark, 2);
  EXPECT_EQ(p.tilt, 4.5);
  EXPECT_EQ(p.dbRange, -96);
}

TEST_F(PreferencesFile, WriteNeitherCreatesFolderNorLosesEarlierFile) {
  EXPECT_FALSE(zc::WritePreferences(Folder(), {1, 3.0, -60}, fileMutex));
  EXPECT_FALSE(std::filesystem::exists(Folder()));

  zc::ReadPreferences(Folder());
  ASSERT_TRUE(zc::WritePreferences(Folder(), {1, 3.0, -60}, fileMutex));
  const std::string earlier = ReadFile(FilePath());
  {
    // The limit holds only inside this block; the expectations after it check that the earlier
    // file is unchanged and that no other file is left in the folder.
    FileSizeLimit diskFullAfter(10);
    EXPECT_FALSE(zc::WritePreferences(Folder(), {2, 6.0, -24}, fileMutex));
  }
  EXPECT_EQ(ReadFile(FilePath()), earlier);
  EXPECT_EQ(FileNamesIn(Folder()), std::vector<std::string>{"preferences.json"});
}

// A file that never ends, or one no preferences file could be, is not read:
// the defaults, at once and without memory to speak of.
TEST_F(PreferencesFile, EndlessOrOversizedFileGivesTheDefaultsUnread) {
  zc::ReadPreferences(Folder());
  // /dev/zero never reaches end of file, so a reader that read to the end would never return.
  std::filesystem::create_symlink("/dev/zero", FilePath());
  const long before = ResidentKiB();
  Preferences p = zc::ReadPreferences(Folder());
  EXPECT_EQ(std::make_tuple(p.dark, p.tilt, p.dbRange), std::make_tuple(0, 0.0, -120));

  std::filesystem::remove(FilePath());
  // Valid text padded with 1 MiB (1 << 20 bytes) of spaces: dark 0 rather than 2 shows the file
  // was refused, not parsed.
  WriteFile(FilePath(), R"({"dark":2,"dbRange":-90,"tilt":3.0})" + std::string(1 << 20, ' '));
  p = zc::ReadPreferences(Folder());
  EXPECT_EQ(p.dark, 0);
  // Resident memory may grow by less than 16 MiB (16 * 1024 KiB) across both reads.
  EXPECT_LT(ResidentKiB() - before, 16L * 1024);
}

} // namespace
