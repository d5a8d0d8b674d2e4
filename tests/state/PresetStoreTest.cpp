/*
 * Tests the factory preset and user preset files. Plug-in state is saved into a named .fxp file in
 * the user data folder and loaded back into a fresh instance. Unsafe names and damaged, foreign,
 * oversized or non-regular files must be refused without touching any parameter. Each Instance
 * pairs an editor connection that counts full UI refreshes with a plug-in that records every
 * parameter change, so a refused load can be shown to change nothing.
 */
#include "framework/PresetStore.h"
#include "platform/UserDataFolder.h"

#include "framework/PresetFile.h"
#include "plugin/UserPresets.h"
#include "tests/state/FileLimit.h"
#include "tests/state/StatePlugin.h"
#include "tests/state/TempDataHome.h"
#include "tests/ResidentMemory.h"

#include <bit>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <sys/stat.h>

namespace {

using zc::BandParam;
using zc::BandParamIndex;

// Counts how often the editor was sent every parameter value.
struct CountingEditor : iplug::IEditorConnection {
  // Index 584 is the last of the 585 parameters, so each normalised send of it is counted as one
  // pass over every parameter.
  void SendParamValueToUi(int paramIdx, double /*value*/, bool isNormalised) override {
    if (paramIdx == 584 && isNormalised) ++allValuesSent;
  }
  int allValuesSent = 0;
};

// One instance with its factory preset made as at the end of construction.
struct Instance {
  // The editor is connected before the factory preset is made, and the destructor disconnects it
  // before any member is destroyed.
  Instance() {
    plugin.SetEditorConnection(&editor);
    plugin.MakeDefaultPreset("Empty");
  }
  ~Instance() { plugin.SetEditorConnection(nullptr); }

  // Declared before plugin, so the editor is built first and destroyed last, outliving the plug-in
  // that points at it.
  CountingEditor editor;
  StatePlugin plugin;
  // Both references are bound after plugin is built, since members initialise in declaration
  // order.
  int& uiRefreshes = editor.allValuesSent;
  const iplug::PresetStore& presets = plugin.GetPresets();
};

void Randomise(StatePlugin& plugin, unsigned seed) {
  std::mt19937_64 random(seed);
  for (int i = 0; i < plugin.NParams(); ++i) {
    iplug::IParam* param = plugin.GetParam(i);
    // Draws uniformly from [Min, Max) with a fresh distribution per parameter; the same seed
    // always gives the same values.
    param->Set(std::uniform_real_distribution<double>(param->Min(), param->Max())(random));
  }
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  // Compares raw bytes, so unlike operator== it tells -0.0 from 0.0 and treats identical NaN bit
  // patterns as equal.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(FactoryPreset, RestoringEmptyBringsBackTheDefaults) {
  Instance instance;
  const auto defaults = instance.plugin.Values();
  EXPECT_TRUE(instance.plugin.RestorePresetByName("Empty"));
  EXPECT_EQ(instance.plugin.Values(), defaults);

  Randomise(instance.plugin, 3);
  instance.plugin.changes.clear();
  EXPECT_FALSE(instance.plugin.RestorePresetByName("Missing"));
  EXPECT_TRUE(instance.plugin.changes.empty());
  EXPECT_TRUE(instance.plugin.RestorePreset(0));
  EXPECT_EQ(instance.plugin.Values(), defaults);
  // Restoring by index applies all 585 parameters, and the UI count of 2 covers this restore and
  // the earlier one by name.
  EXPECT_EQ(instance.plugin.changes.size(), 585u);
  EXPECT_EQ(instance.uiRefreshes, 2);
  // Only one preset exists, so index 1 is out of range.
  EXPECT_FALSE(instance.plugin.RestorePreset(1));
}

class UserPresetFiles : public TempDataHome {
protected:
  void SetUp() override {
    TempDataHome::SetUp();
    folder = zc::platform::UserDataFolderPath("ZendraCorvaneMK2");
    // Every test starts from a scan of the folder, before any preset is saved into it.
    zc::ScanUserPresets(folder);
  }
  std::filesystem::path PresetPath(const std::string& name) const {
    return std::filesystem::path(folder) / (name + ".fxp");
  }

  std::string folder;
  std::mutex fileMutex;
};

TEST_F(UserPresetFiles, SavedPresetLoadsIntoAFreshInstance) {
  Instance saver;
  Randomise(saver.plugin, 21);
  ASSERT_TRUE(zc::SaveUserPreset(saver.plugin, folder, "My Preset", fileMutex));
  const std::string file = ReadFile(PresetPath("My Preset"));
  // The checks below read the header: the size field at bytes 4 to 7, and the zero-terminated name
  // from byte 28, which holds the factory preset's name rather than the file's.
  ASSERT_GE(file.size(), 72u);
  EXPECT_EQ(file.substr(0, 4), "CcnK");
  EXPECT_EQ(file.substr(16, 4), "ZMCi");
  EXPECT_EQ(std::string(file.c_str() + 28), "Empty");
  // Big-endian 32-bit size: bytes 00 00 01 2C would give 300, which must equal the length of the
  // whole file.
  const auto byteSize =
      static_cast<std::size_t>(static_cast<unsigned char>(file[4]) << 24 | static_cast<unsigned char>(file[5]) << 16 |
                               static_cast<unsigned char>(file[6]) << 8 | static_cast<unsigned char>(file[7]));
  EXPECT_EQ(byteSize, file.size());

  Instance loader;
  EXPECT_TRUE(zc::LoadUserPreset(loader.plugin, folder, "My Preset"));
  EXPECT_TRUE(SameBits(loader.plugin.Values(), saver.plugin.Values()));
  // Applied once from the file, once more from the preset that now holds it.
  ASSERT_EQ(loader.plugin.changes.size(), 2u * 585u);
  // The last change is the last parameter with source 2, and only one UI refresh happens although
  // the values are applied twice.
  EXPECT_EQ(loader.plugin.changes.back(), std::make_pair(584, 2));
  EXPECT_EQ(loader.uiRefreshes, 1);
  // The factory preset keeps the name Empty, which is also the name stored in the file.
  EXPECT_EQ(loader.presets.PresetName(0), "Empty");

  // The factory preset now holds the loaded state.
  loader.plugin.GetParam(0)->Set(1.0 - loader.plugin.Value(0));
  EXPECT_TRUE(loader.plugin.RestorePresetByName("Empty"));
  EXPECT_TRUE(SameBits(loader.plugin.Values(), saver.plugin.Values()));
}

TEST_F(UserPresetFiles, SavingAgainReplacesTheFileAndListsItOnce) {
  Instance instance;
  ASSERT_TRUE(zc::SaveUserPreset(instance.plugin, folder, "Twice", fileMutex));
  instance.plugin.GetParam(BandParamIndex(0, BandParam::Freq))->Set(123.0);
  ASSERT_TRUE(zc::SaveUserPreset(instance.plugin, folder, "Twice", fileMutex));
  // The second save replaced the file, so the scan finds one preset, not two.
  EXPECT_EQ(zc::ScanUserPresets(folder), std::vector<std::string>{"Twice"});

  Instance loader;
  ASSERT_TRUE(zc::LoadUserPreset(loader.plugin, folder, "Twice"));
  EXPECT_EQ(loader.plugin.Value(BandParamIndex(0, BandParam::Freq)), 123.0);
}

TEST_F(UserPresetFiles, HostileNamesAndFailedWritesLeaveEveryFileIntact) {
  Instance instance;
  ASSERT_TRUE(zc::SaveUserPreset(instance.plugin, folder, "Keep", fileMutex));
  const std::string kept = ReadFile(PresetPath("Keep"));
  // A file directly under the root, beside the preset folder, where "../outside" plus .fxp would
  // land.
  WriteFile(root / "outside.fxp", "outside");
  // Changed values mean any save that slipped through would alter the bytes of Keep.fxp.
  Randomise(instance.plugin, 5);

  const char* hostile[] = {"../outside", "..", "", "/tmp/abs", "sub/Keep", "a\\b", "CON", "nul", "x\ny", "Keep\x01"};
  // The names cover parent and absolute paths, an empty name, both kinds of separator, reserved
  // device names and control characters; each must be refused for saving and for loading.
  for (const char* name : hostile) EXPECT_FALSE(zc::SaveUserPreset(instance.plugin, folder, name, fileMutex)) << name;
  for (const char* name : hostile) EXPECT_FALSE(zc::LoadUserPreset(instance.plugin, folder, name)) << name;
  {
    FileSizeLimit diskFullAfter(100);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(zc::SaveUserPreset(instance.plugin, folder, "Keep", fileMutex));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error 27 \n"); // EFBIG
  }
  // After the failed save under the size limit, Keep.fxp holds its earlier bytes and no partial or
  // temporary file is left in the folder.
  EXPECT_EQ(ReadFile(PresetPath("Keep")), kept);
  EXPECT_EQ(ReadFile(root / "outside.fxp"), "outside");
  EXPECT_EQ(FileNamesIn(folder), std::vector<std::string>{"Keep.fxp"});
  EXPECT_EQ(FileNamesIn(root).size(), 2u); // the folder and outside.fxp
}

TEST_F(UserPresetFiles, ForeignOrMissingFilesChangeNothing) {
  Instance saver;
  ASSERT_TRUE(zc::SaveUserPreset(saver.plugin, folder, "Good", fileMutex));
  const std::string good = ReadFile(PresetPath("Good"));
  struct Case {
    const char* name;
    std::size_t offset;
    char byte;
  };
  // Each case copies the good file and changes one byte: the last byte of the tag at 16, the last
  // byte of the field at 12, the first byte at 8, and the C of CcnK turned to lower case.
  const Case cases[] = {{"WrongId", 19, 'j'}, {"Version2", 15, '\x02'}, {"OtherKind", 8, 'Q'}, {"NotCcnK", 0, 'c'}};
  for (const Case& c : cases) {
    std::string file = good;
    file[c.offset] = c.byte;
    WriteFile(PresetPath(c.name), file);
  }
  // Cut inside the tag that starts at byte 16.
  WriteFile(PresetPath("Short"), good.substr(0, 19));

  Instance loader;
  Randomise(loader.plugin, 9);
  const auto before = loader.plugin.Values();
  loader.plugin.changes.clear();
  for (const char* name : {"WrongId", "Version2", "OtherKind", "NotCcnK", "Short", "Missing"})
    EXPECT_FALSE(zc::LoadUserPreset(loader.plugin, folder, name)) << name;
  EXPECT_EQ(loader.plugin.Values(), before);
  EXPECT_TRUE(loader.plugin.changes.empty());
  EXPECT_EQ(loader.uiRefreshes, 0);
}

// A preset file far larger than any preset, or one that is no file at all,
// is refused unread: no memory taken, no wait on the UI thread.
TEST_F(UserPresetFiles, OversizedOrNonRegularFilesAreRefusedUnread) {
  Instance saver;
  ASSERT_TRUE(zc::SaveUserPreset(saver.plugin, folder, "Good", fileMutex));
  std::string huge = ReadFile(PresetPath("Good"));
  WriteFile(PresetPath("Huge"), huge);
  std::filesystem::resize_file(PresetPath("Huge"), 2ull << 30); // sparse: 2 GB that cost no disk
  std::filesystem::create_symlink("/dev/zero", PresetPath("Endless"));
  // Opening a FIFO for reading blocks until some writer opens it, so a loader that opened this one
  // would hang.
  ASSERT_EQ(mkfifo(PresetPath("Pipe").c_str(), 0600), 0);
  // A directory named Folder.fxp, which has a preset's path but is no file.
  std::filesystem::create_directory(PresetPath("Folder"));

  Instance loader;
  Randomise(loader.plugin, 5);
  const auto values = loader.plugin.Values();
  loader.plugin.changes.clear();
  const long before = ResidentKiB();
  for (const char* name : {"Huge", "Endless", "Pipe", "Folder"})
    EXPECT_FALSE(zc::LoadUserPreset(loader.plugin, folder, name)) << name;
  EXPECT_LT(ResidentKiB() - before, 16L * 1024);
  EXPECT_EQ(loader.plugin.Values(), values);
  EXPECT_TRUE(loader.plugin.changes.empty());
  // The refusals leave the loader usable: a good file still loads afterwards.
  EXPECT_TRUE(zc::LoadUserPreset(loader.plugin, folder, "Good"));
}

TEST_F(UserPresetFiles, ChunkWithoutMarkerAndProgramNameAreRead) {
  Instance saver;
  saver.plugin.GetParam(BandParamIndex(2, BandParam::Gain))->Set(-7.5);
  iplug::ByteChunk state;
  saver.plugin.WriteStateChunk(state);
  // Builds the file directly around the raw state chunk, named Warm, with the header fields given
  // here, instead of taking what SaveUserPreset writes.
  const auto file = iplug::BuildChunkPresetFile({0x5A4D4369, 20004, 585}, "Warm",
                                                std::span(state.GetData(), static_cast<std::size_t>(state.Size())));
  WriteFile(PresetPath("NoMarker"), std::string(file.begin(), file.end()));

  Instance loader;
  ASSERT_TRUE(zc::LoadUserPreset(loader.plugin, folder, "NoMarker"));
  EXPECT_EQ(loader.plugin.Value(BandParamIndex(2, BandParam::Gain)), -7.5);
  // Loading renames the factory preset to the program name stored in the file.
  EXPECT_EQ(loader.presets.PresetName(0), "Warm");
  EXPECT_TRUE(loader.plugin.RestorePresetByName("Warm"));
}

TEST_F(UserPresetFiles, ParamListFileSetsNormalisedValuesAndSkipsNonFinite) {
  Instance source;
  ASSERT_TRUE(zc::SaveUserPreset(source.plugin, folder, "Base", fileMutex));
  // Keeps the first 56 bytes of a saved file as the header, writes FxCk into bytes 8 to 11, and
  // then appends one float per parameter.
  std::string file = ReadFile(PresetPath("Base")).substr(0, 56);
  file.replace(8, 4, "FxCk");
  auto putFloat = [&file](float v) {
    // Writes the float's bits high byte first: 1.0f, bits 0x3F800000, becomes 3F 80 00 00.
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<char>(bits >> shift));
  };
  putFloat(1.0f);                                    // Eq On/Off 0 -> on
  putFloat(1.0f);                                    // Eq Freq 0 -> maximum
  putFloat(std::numeric_limits<float>::quiet_NaN()); // Eq Gain 0 keeps its value
  putFloat(std::numeric_limits<float>::infinity());  // Eq Q 0 keeps its value
  // The file ends here: every later parameter keeps its value.
  WriteFile(PresetPath("List"), file);

  Instance loader;
  // Non-default values for the parameters the file skips or never reaches, so keeping them can be
  // told apart from a reset.
  loader.plugin.GetParam(BandParamIndex(0, BandParam::Gain))->Set(4.0);
  loader.plugin.GetParam(BandParamIndex(0, BandParam::Q))->Set(2.0);
  loader.plugin.GetParam(BandParamIndex(0, BandParam::Solo))->Set(1.0);
  ASSERT_TRUE(zc::LoadUserPreset(loader.plugin, folder, "List"));
  const iplug::IParam* freq = loader.plugin.GetParam(BandParamIndex(0, BandParam::Freq));
  EXPECT_EQ(loader.plugin.Value(BandParamIndex(0, BandParam::On)), 1.0);
  // A normalised 1.0 maps to the top of the frequency range.
  EXPECT_EQ(freq->Value(), freq->Max());
  EXPECT_EQ(loader.plugin.Value(BandParamIndex(0, BandParam::Gain)), 4.0);
  EXPECT_EQ(loader.plugin.Value(BandParamIndex(0, BandParam::Q)), 2.0);
  EXPECT_EQ(loader.plugin.Value(BandParamIndex(0, BandParam::Solo)), 1.0);
}

} // namespace
