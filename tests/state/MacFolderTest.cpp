// The macOS deliverable's per-user folder: where it is, how it is made, and
// that an instance writes nothing there until the user saves something.
#include "platform/UserDataFolder.h"
#include "plugin/ZendraCorvaneMK2.h"

#include "tests/state/TempDataHome.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

using zc::platform::ApplicationSupportUserFolder;
using zc::platform::NativeUserFolder;

// Returns the permission bits including setuid, setgid and sticky, or 0 when stat fails, so a
// missing path reads as mode 0.
mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Runs `make` under `mask` and hands back the umask found afterwards.
template <typename Make> mode_t UnderUmask(mode_t mask, Make&& make) {
  // umask returns the previous mask. Setting it back afterwards returns the mask left in force by
  // `make`, so any change made inside `make` shows up.
  const mode_t previous = umask(mask);
  make();
  return umask(previous);
}

using MacFolder = TempDataHome;

TEST_F(MacFolder, SitsInTheApplicationSupportStandIn) {
  EXPECT_EQ(ApplicationSupportUserFolder().FolderPath("ZendraCorvaneMK2"), (root / "ZendraCorvaneMK2").string());
  // Trailing slashes on XDG_DATA_HOME do not reach the folder path.
  setenv("XDG_DATA_HOME", (root.string() + "//").c_str(), 1);
  EXPECT_EQ(ApplicationSupportUserFolder().FolderPath("X"), (root / "X").string());
}

TEST_F(MacFolder, MadeWithItsFixedModeWhateverTheUmask) {
  struct Case {
    mode_t umask;
    mode_t nativeMode; // the native rules leave the mode to the umask
  };
  // Under umask 0777 the native folder ends with mode 0, while the macOS folder still gets its
  // fixed mode.
  for (const Case c : {Case{0, 0777}, Case{022, 0755}, Case{077, 0700}, Case{0777, 0}}) {
    // Each umask gets its own folder names, so every case creates the folders anew.
    const auto mac = root / ("mac-" + std::to_string(c.umask));
    const auto native = root / ("native-" + std::to_string(c.umask));
    bool madeMac = false;
    const mode_t after = UnderUmask(c.umask, [&] {
      madeMac = ApplicationSupportUserFolder().EnsureFolderExists(mac.string());
      NativeUserFolder().EnsureFolderExists(native.string());
    });
    EXPECT_TRUE(madeMac);
    // EnsureFolderExists must leave the process umask as it found it.
    EXPECT_EQ(after, c.umask) << "umask not restored";
    EXPECT_EQ(ModeOf(mac), zc::platform::kApplicationSupportFolderMode) << "umask " << c.umask;
    EXPECT_EQ(ModeOf(native), c.nativeMode) << "umask " << c.umask;
  }
}

TEST_F(MacFolder, ExistingFolderIsLeftAloneAndOnlyOneLevelIsMade) {
  const auto& rules = ApplicationSupportUserFolder();
  const auto existing = root / "existing";
  std::filesystem::create_directory(existing);
  chmod(existing.c_str(), 0700);
  EXPECT_TRUE(rules.EnsureFolderExists(existing.string()));
  // An existing folder keeps its own mode and is not reset to the fixed mode.
  EXPECT_EQ(ModeOf(existing), 0700u);

  // Application Support itself is the system's: a missing parent is not made.
  const auto deep = root / "missing" / "ZendraCorvaneMK2";
  EXPECT_FALSE(rules.EnsureFolderExists(deep.string()));
  EXPECT_FALSE(std::filesystem::exists(root / "missing"));

  WriteFile(root / "plain-file", "x");
  // A plain file at the path counts as failure, and so does an empty path.
  EXPECT_FALSE(rules.EnsureFolderExists((root / "plain-file").string()));
  EXPECT_FALSE(rules.EnsureFolderExists(""));
}

TEST_F(MacFolder, InstanceWritesOnlyWhatTheUserSaves) {
  const auto folder = root / "ZendraCorvaneMK2";
  zc::ZendraCorvaneMK2 plugin(iplug::InstanceInfo{}, zc::kMacVst3Profile);
  // The constructor resolves the data folder and creates it.
  EXPECT_EQ(plugin.PluginDataFolder(), folder.string());
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(ModeOf(folder), zc::platform::kApplicationSupportFolderMode);
  plugin.ScanUserPresets();
  EXPECT_TRUE(plugin.UserPresetNames().empty());
  // Construction and scanning alone leave the folder empty.
  EXPECT_TRUE(std::filesystem::is_empty(folder));

  plugin.StorePreferences({2, 4.5, -90});
  // Storing preferences writes exactly one file.
  EXPECT_EQ(FileNamesIn(folder), std::vector<std::string>{"preferences.json"});

  // The listing holds "." and "..", which never become presets.
  ASSERT_TRUE(plugin.SaveUserPreset("Warm"));
  plugin.ScanUserPresets();
  EXPECT_EQ(plugin.UserPresetNames(), std::vector<std::string>{"Warm"});
  auto names = FileNamesIn(folder);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Warm.fxp", "preferences.json"}));
}

} // namespace
