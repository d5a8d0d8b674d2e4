// Two instances saving the same preset at once: each file write is whole, so
// the file that remains is exactly one instance's preset.
#include "plugin/UserPresets.h"

#include "framework/PresetStore.h"
#include "platform/UserDataFolder.h"
#include "tests/state/StatePlugin.h"
#include "tests/state/TempDataHome.h"

#include <thread>

namespace {

using ConcurrentSave = TempDataHome;

TEST_F(ConcurrentSave, RemainingFileIsOneCompleteWrite) {
  const std::string folder = zc::platform::UserDataFolderPath("ZendraCorvaneMK2");
  zc::ScanUserPresets(folder);
  StatePlugin first;
  StatePlugin second;
  // Makes the two instances' presets differ, so their file images can be told apart below.
  second.GetParam(zc::BandParamIndex(0, zc::BandParam::Gain))->Set(12.0);
  first.MakeDefaultPreset("Empty");
  second.MakeDefaultPreset("Empty");
  std::mutex firstMutex;
  std::mutex secondMutex; // separate instances share no lock

  auto saveRepeatedly = [&folder](StatePlugin& plugin, std::mutex& fileMutex) {
    // Each thread saves 20 times under the same name with its own mutex, so the two writers race
    // on one file.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(zc::SaveUserPreset(plugin, folder, "Shared", fileMutex));
  };
  std::thread a(saveRepeatedly, std::ref(first), std::ref(firstMutex));
  std::thread b(saveRepeatedly, std::ref(second), std::ref(secondMutex));
  a.join();
  b.join();

  const std::string path = folder + "/Shared.fxp";
  // Captured before the reference saves below overwrite the file.
  const std::string remaining = ReadFile(path);
  // Each instance saving alone gives its reference image; a mixed or torn file would match
  // neither.
  ASSERT_TRUE(zc::SaveUserPreset(first, folder, "Shared", firstMutex));
  const std::string firstImage = ReadFile(path);
  ASSERT_TRUE(zc::SaveUserPreset(second, folder, "Shared", secondMutex));
  const std::string secondImage = ReadFile(path);
  EXPECT_NE(firstImage, secondImage);
  EXPECT_TRUE(remaining == firstImage || remaining == secondImage);
  // No temporary or second file is left behind after the race.
  EXPECT_EQ(FileNamesIn(folder), std::vector<std::string>{"Shared.fxp"});
}

} // namespace
