/*
 * Exercises the platform file helpers inside the temporary data home that TempDataHome provides.
 * The tests cover how the per-user folder path follows XDG_DATA_HOME and HOME, folder creation,
 * raw folder listings, atomic file replacement and bounded reads. Replacement must leave either
 * the whole new file or the old file untouched, with no temporary left over. FileSizeLimit makes a
 * write fail with EFBIG partway through to show this.
 */
#include "platform/AtomicFileWrite.h"
#include "platform/BoundedFileRead.h"
#include "platform/FolderListing.h"
#include "platform/UserDataFolder.h"

#include "tests/state/FileLimit.h"
#include "tests/state/TempDataHome.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>

namespace {

using zc::platform::EnsureFolderExists;
using zc::platform::ListFolderEntries;
using zc::platform::ReplaceFileAtomically;
using zc::platform::UserDataFolderPath;

// Views the string's bytes without copying, so the span is valid only while `text` lives; the
// temporaries passed inline last to the end of the call.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

using PlatformFiles = TempDataHome;

TEST_F(PlatformFiles, DataFolderFollowsXdgDataHomeElseHome) {
  setenv("XDG_DATA_HOME", "/data/home/", 1);
  // A trailing slash on XDG_DATA_HOME is not doubled in the result.
  EXPECT_EQ(UserDataFolderPath("ZendraCorvaneMK2"), "/data/home/ZendraCorvaneMK2");
  setenv("HOME", "/home/someone", 1);
  // A relative XDG_DATA_HOME is ignored, falling back to HOME plus .local/share, the same as when
  // it is unset.
  setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
  EXPECT_EQ(UserDataFolderPath("ZendraCorvaneMK2"), "/home/someone/.local/share/ZendraCorvaneMK2");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(UserDataFolderPath("X"), "/home/someone/.local/share/X");
}

TEST_F(PlatformFiles, EnsureFolderCreatesMissingParentsAndAcceptsExisting) {
  const auto folder = root / "fresh" / "share" / "ZendraCorvaneMK2";
  EXPECT_TRUE(EnsureFolderExists(folder.string()));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // A second call on the folder that now exists still succeeds.
  EXPECT_TRUE(EnsureFolderExists(folder.string()));
  WriteFile(root / "plain-file", "x");
  EXPECT_FALSE(EnsureFolderExists((root / "plain-file").string()));
  EXPECT_FALSE(EnsureFolderExists(""));
}

TEST_F(PlatformFiles, ListingHoldsEveryEntryIncludingDotsAndFolders) {
  WriteFile(root / "b.fxp", "1");
  WriteFile(root / "a.fxp", "2");
  std::filesystem::create_directory(root / "sub");
  auto names = ListFolderEntries(root.string());
  // Sorted because the listing order is not fixed; "." and ".." and subfolders are all returned.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.fxp", "b.fxp", "sub"}));
  // A missing folder yields an empty list rather than an error.
  EXPECT_TRUE(ListFolderEntries((root / "missing").string()).empty());
}

TEST_F(PlatformFiles, ReplaceWritesWholeFileAndLeavesNoTemporary) {
  const auto path = root / "preferences.json";
  ASSERT_TRUE(ReplaceFileAtomically(path.string(), Bytes("first version, longer")).ok);
  ASSERT_TRUE(ReplaceFileAtomically(path.string(), Bytes("second")).ok);
  EXPECT_EQ(ReadFile(path), "second");
  EXPECT_EQ(FileNamesIn(root), std::vector<std::string>{"preferences.json"});

  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The umask can only be read by setting it, so it is set to 0 and then put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  // The file gets 0666 less the umask; for example, umask 022 gives 0644.
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(PlatformFiles, InterruptedWriteKeepsOldFileIntact) {
  const auto path = root / "preset.fxp";
  const std::string old = "the earlier, complete preset";
  WriteFile(path, old);
  const std::string large(64 * 1024, 'n');
  zc::platform::FileWriteResult result;
  {
    // A 1000-byte limit against a 64 KiB write; the scope closes before the checks so the limit
    // and the SIGXFSZ handler are restored.
    FileSizeLimit diskFullAfter(1000);
    result = ReplaceFileAtomically(path.string(), Bytes(large));
  }
  EXPECT_FALSE(result.ok);
  // The failure carries the errno of the cut-short write.
  EXPECT_EQ(result.error, EFBIG);
  EXPECT_EQ(ReadFile(path), old);
  // The failed write's temporary is removed as well.
  EXPECT_EQ(FileNamesIn(root), std::vector<std::string>{"preset.fxp"});
}

TEST_F(PlatformFiles, ReplaceRefusesMissingFolderAndBadPaths) {
  EXPECT_FALSE(ReplaceFileAtomically((root / "missing" / "f").string(), Bytes("x")).ok);
  EXPECT_FALSE(ReplaceFileAtomically("", Bytes("x")).ok);
  // A path ending in a slash has no file name and is refused.
  EXPECT_FALSE(ReplaceFileAtomically(root.string() + "/", Bytes("x")).ok);
}

TEST_F(PlatformFiles, BoundedReadTakesOnlyRegularFilesWithinTheBound) {
  WriteFile(root / "small", "0123456789");
  WriteFile(root / "empty", "");
  std::filesystem::create_symlink(root / "small", root / "link-to-small");
  // A symlink to a regular file is followed, but one to a device such as /dev/zero is refused.
  std::filesystem::create_symlink("/dev/zero", root / "link-to-zero");
  ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(root / "folder");
  struct Case {
    const char* name;
    std::size_t bound;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"small", 10, "0123456789"},        {"link-to-small", 64, "0123456789"}, {"empty", 10, ""},
      {"small", 9, std::nullopt},                                     // one byte too many
      {"link-to-zero", 64, std::nullopt}, {"pipe", 64, std::nullopt}, // a pipe with no writer does not block
      {"folder", 64, std::nullopt},       {"missing", 64, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto bytes = zc::platform::ReadBoundedRegularFile((root / c.name).string(), c.bound);
    // ASSERT stops the case before *c.expected could be read when only one side holds a value.
    ASSERT_EQ(bytes.has_value(), c.expected.has_value()) << c.name;
    if (bytes) {
      EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *c.expected) << c.name;
    }
  }
}

} // namespace
