/*
 * Exercises the Windows platform layer against real files and the real message queue: where the
 * per-user data folder resolves, how that folder is made, folder listings, atomic file replacement
 * and its error codes, bounded reads, the instance-creation lock and the host window services. The
 * fixture points the local application data folder at a scratch folder with a non-ASCII name, so
 * every path in these tests goes through UTF-8 to wide-character conversion. The helpers convert
 * between UTF-8 std::string and fs::path through u8string, so no test depends on the active code
 * page. The lock and host-service tests need no data folder and run without the fixture.
 */
#include "platform/AtomicFileWrite.h"
#include "platform/BoundedFileRead.h"
#include "platform/FolderListing.h"
#include "platform/HostWindowServices.h"
#include "platform/InstanceLock.h"
#include "platform/UserDataFolder.h"
#include "plugin/UserPresets.h"
#include "plugin/ZendraCorvaneMK2.h"
#include "tests/DataHome.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// UTF-8 names: the folder, preset and file names must survive the trip
// through the wide-character calls.
const std::string kGreeting = "Gr\xC3\xBC\xC3\x9F"
                              "e \xE6\x97\xA5\xE6\x9C\xAC"; // "Grüße 日本"

// Building from a u8string makes fs::path take the bytes as UTF-8; a plain std::string would be
// read in the active ANSI code page on Windows.
fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
// The reverse of PathOf: u8string yields UTF-8 whatever the code page, copied byte for byte.
std::string Utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

Bytes BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Binary mode keeps the bytes exact, with no CRLF translation; a file that cannot be opened reads
// as an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The local application data folder pointed at a scratch folder whose name
// is not ASCII.
class WindowsPlatform : public ::testing::Test {
protected:
  void SetUp() override {
    // root is the non-ASCII child of the scratch folder, which is why TearDown removes root's
    // parent.
    root = zc_test::MakeScratchFolder("zc-win-") / PathOf(kGreeting);
    fs::create_directories(root);
    zc_test::PointDataHomeAt(root);
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(root.parent_path(), ignored);
  }
  fs::path root;
};

TEST_F(WindowsPlatform, DataFolderIsTheShellsLocalAppDataInUtf8PlusThePluginName) {
  wchar_t shell[MAX_PATH] = {};
  // The shell is asked directly, so this confirms the redirection in SetUp took effect before the
  // plug-in's own path is checked.
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, shell), S_OK);
  EXPECT_EQ(fs::path(shell), root);
  const std::string folder = zc::platform::UserDataFolderPath("ZendraCorvaneMK2");
  // The plug-in folder is joined to the UTF-8 root with a backslash.
  EXPECT_EQ(folder, Utf8Of(root) + "\\ZendraCorvaneMK2");
  // The rules object and the free function must agree on the same folder.
  EXPECT_EQ(zc::platform::NativeUserFolder().FolderPath("ZendraCorvaneMK2"), folder);
}

TEST_F(WindowsPlatform, FolderIsMadeAsOneDirectoryNeverItsParents) {
  const auto& rules = zc::platform::NativeUserFolder();
  const std::string folder = rules.FolderPath("ZendraCorvaneMK2");
  EXPECT_TRUE(rules.EnsureFolderExists(folder));
  EXPECT_TRUE(fs::is_directory(PathOf(folder)));
  // A folder that already exists still counts as success.
  EXPECT_TRUE(rules.EnsureFolderExists(folder)); // already there

  const fs::path deep = root / "missing" / "ZendraCorvaneMK2";
  // Only the last component is made: a missing parent fails, and the check after it shows nothing
  // was created on the way.
  EXPECT_FALSE(rules.EnsureFolderExists(Utf8Of(deep)));
  EXPECT_FALSE(fs::exists(root / "missing"));

  std::ofstream(root / "a-file") << "x";
  // A plain file at the path is a failure, not an existing folder.
  EXPECT_FALSE(rules.EnsureFolderExists(Utf8Of(root / "a-file")));
  EXPECT_FALSE(rules.EnsureFolderExists(""));
}

TEST_F(WindowsPlatform, ListingHoldsEveryEntryInUtf8WhateverTheFolderPathEndsWith) {
  const fs::path folder = root / "list";
  fs::create_directory(folder);
  for (const std::string& name : {std::string("a.fxp"), std::string("B.FXP"), std::string(".fxp"), kGreeting + ".fxp"})
    std::ofstream(folder / PathOf(name)) << "x";
  // A folder named like a preset must still show up, since the listing is unfiltered.
  fs::create_directory(folder / "x.fxp");

  // The listing is raw: "." and ".." and subfolders come back too. Both sides are sorted, so
  // listing order is not tested.
  std::vector<std::string> expected = {".", "..", "a.fxp", "B.FXP", ".fxp", kGreeting + ".fxp", "x.fxp"};
  std::sort(expected.begin(), expected.end());
  // The same folder without a trailing separator, with a backslash and with a slash must list
  // identically.
  for (const std::string& path : {Utf8Of(folder), Utf8Of(folder) + "\\", Utf8Of(folder) + "/"}) {
    std::vector<std::string> listed = zc::platform::ListFolderEntries(path);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected) << path;
  }
  // A missing folder yields an empty list rather than an error.
  EXPECT_TRUE(zc::platform::ListFolderEntries(Utf8Of(root / "no-such-folder")).empty());
}

TEST_F(WindowsPlatform, PresetSavedUnderAUtf8NameIsListedAndLoadsBack) {
  zc::ZendraCorvaneMK2 plugin(iplug::InstanceInfo{}, zc::BuildProfile());
  const std::string folder = zc::platform::UserDataFolderPath("ZendraCorvaneMK2");
  // The first scan must report no presets.
  EXPECT_TRUE(zc::ScanUserPresets(folder).empty()); // makes the folder
  constexpr int kGainOfBandOne = 2;
  plugin.GetParam(kGainOfBandOne)->Set(7.5);
  std::mutex fileMutex;
  // A local mutex is enough here, since no other thread saves.
  ASSERT_TRUE(zc::SaveUserPreset(plugin, folder, kGreeting, fileMutex));
  EXPECT_EQ(zc::ScanUserPresets(folder), std::vector<std::string>{kGreeting});

  // Changing the value first makes the load observable.
  plugin.GetParam(kGainOfBandOne)->Set(-3.0);
  ASSERT_TRUE(zc::LoadUserPreset(plugin, folder, kGreeting));
  EXPECT_DOUBLE_EQ(plugin.GetParam(kGainOfBandOne)->Value(), 7.5);
}

TEST_F(WindowsPlatform, ReplaceWritesTheWholeFileThroughEitherSeparatorAndLeavesNoTemporary) {
  // A preset path: the folder's backslashes, then "/" before the file name.
  const std::string path = Utf8Of(root) + "/" + kGreeting + ".fxp";
  ASSERT_TRUE(zc::platform::ReplaceFileAtomically(path, BytesOf("first")).ok);
  // The second write is longer than the first, and the read afterwards shows the whole new content
  // landed.
  ASSERT_TRUE(zc::platform::ReplaceFileAtomically(path, BytesOf("second, longer")).ok);
  EXPECT_EQ(ReadAll(PathOf(path)), "second, longer");
  // An empty byte vector produces a zero-length file rather than a failure.
  ASSERT_TRUE(zc::platform::ReplaceFileAtomically(Utf8Of(root) + "\\empty", {}).ok);
  EXPECT_EQ(ReadAll(root / "empty"), "");

  std::vector<std::string> names;
  // Only the two targets may remain, so any temporary used while replacing has been removed or
  // renamed.
  for (const auto& entry : fs::directory_iterator(root)) names.push_back(Utf8Of(entry.path().filename()));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{kGreeting + ".fxp", "empty"}));
}

TEST_F(WindowsPlatform, FailedReplaceKeepsTheOldFileAndSaysWhy) {
  const fs::path target = root / "kept.json";
  std::ofstream(target, std::ios::binary) << "old";
  struct Case {
    std::string path;
    int error;
  };
  // The expected errno per case: a missing parent gives ENOENT; a trailing separator, an empty
  // path or bytes that are not UTF-8 give EINVAL; an existing folder gives EACCES.
  const Case cases[] = {
      {Utf8Of(root / "missing" / "x.json"), ENOENT},
      {Utf8Of(root) + "\\", EINVAL},
      {"", EINVAL},
      {Utf8Of(root) + "\\bad\xC3", EINVAL}, // not UTF-8
      {Utf8Of(root / "sub"), EACCES},       // a folder is in the way
  };
  // The folder must exist before the loop runs its case.
  fs::create_directory(root / "sub");
  for (const Case& c : cases) {
    const zc::platform::FileWriteResult result = zc::platform::ReplaceFileAtomically(c.path, BytesOf("new"));
    EXPECT_FALSE(result.ok) << c.path;
    EXPECT_EQ(result.error, c.error) << c.path;
  }
  EXPECT_EQ(ReadAll(target), "old");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root)) ++entries;
  EXPECT_EQ(entries, 2u); // kept.json and sub: no temporary left behind
}

TEST_F(WindowsPlatform, BoundedReadTakesOnlyDiskFilesWithinTheBound) {
  std::ofstream(root / "small", std::ios::binary) << "12345";
  std::ofstream(root / PathOf(kGreeting), std::ios::binary) << "abc";
  // The bound is inclusive: a 5-byte file passes with a bound of 5 and is refused with 4, never
  // truncated.
  EXPECT_EQ(zc::platform::ReadBoundedRegularFile(Utf8Of(root / "small"), 5), BytesOf("12345"));
  EXPECT_EQ(zc::platform::ReadBoundedRegularFile(Utf8Of(root / "small"), 4), std::nullopt);
  // A "/" after a backslashed folder is accepted.
  EXPECT_EQ(zc::platform::ReadBoundedRegularFile(Utf8Of(root) + "/" + kGreeting, 10), BytesOf("abc"));
  // A folder, a missing file, the DOS device names, the device-namespace path and the empty path
  // are all refused, even with a 1 MiB bound.
  for (const std::string& refused : {Utf8Of(root), Utf8Of(root / "absent"), std::string("NUL"), std::string("CON"),
                                     std::string("\\\\.\\NUL"), std::string()})
    EXPECT_EQ(zc::platform::ReadBoundedRegularFile(refused, 1 << 20), std::nullopt) << refused;
}

TEST(WindowsInstanceLock, ExcludesEveryOtherThread) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  long long counter = 0; // plain on purpose: only the lock keeps it whole
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        // Each increment reads, may yield, then writes. Without real exclusion, updates are lost
        // and the total falls short of 8 × 20000 = 160000.
        std::lock_guard lock(zc::platform::InstanceCreationLock());
        const long long seen = counter;
        if (i % 64 == 0) std::this_thread::yield(); // widen the window a lost exclusion would use
        counter = seen + 1;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, static_cast<long long>(kThreads) * kRounds);
  // Every call returns the same object, so there is one process-wide lock.
  EXPECT_EQ(&zc::platform::InstanceCreationLock(), &zc::platform::InstanceCreationLock());
}

TEST(WindowsHostServices, SpaceKeyIsQueuedAsAKeyDownAndOnlyWebLinksLeave) {
  zc::platform::DesktopHostWindowServices services;
  MSG message{};
  // Makes this thread's message queue, then drains it.
  PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
  // Draining leaves the posted key as the only message the next peek can see.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
  // Window 0: the calling thread's own queue, as when the host gave no window.
  services.PostKeyDown(0, zc::platform::HostWindowServices::kSpaceKey);
  // This is an ASSERT because the checks below read message.
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_KEYDOWN));
  // 32 is VK_SPACE.
  EXPECT_EQ(message.wParam, static_cast<WPARAM>(32));
  // No repeat count or scan code is set in lParam.
  EXPECT_EQ(message.lParam, 0);
  // A message posted to the thread's queue carries no window.
  EXPECT_EQ(message.hwnd, nullptr);

  // Each of these is refused; the test posts no web link, so running it opens nothing.
  for (const char* refused :
       {"file:///C:/Windows/System32/calc.exe", "C:\\Windows\\notepad.exe", "javascript:alert(1)", "ms-settings:", ""})
    EXPECT_FALSE(services.OpenInBrowser(0, refused)) << refused;
}

} // namespace
