/*
 * Tests how the plug-in handles messages the editor document posts: factory and user preset loads
 * and saves, preferences, resize requests and learn control. The fixture opens the editor and
 * drains the first tick in its constructor, so each test starts with an empty script record and no
 * queued values. Messages go in either as raw posted text through the view or as encoded arbitrary
 * messages through PostMessage. Results are read back from parameter values, the host recorder's
 * informed list, files under the scratch root and the newest recorded reply of a given tag.
 */
#include "FeedFixture.h"

#include "plugin/EditorMessages.h"
#include "plugin/Parameters.h"
#include "plugin/Preferences.h"
#if !defined(_WIN32)
#include "tests/state/FileLimit.h"
#endif

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using feed_test::kParams;
using feed_test::PluginWithEditor;
using feed_test::ReadArbitraryScript;
using json = nlohmann::json;
namespace fs = std::filesystem;

// The learn tests treat every index below this count as a band parameter.
constexpr int kBandParams = zc::kBandCount * zc::kParamsPerBand;

class UiMessages : public ::testing::Test {
protected:
  // The body runs after home and p are built, so the editor opens with the scratch folder already
  // in place.
  UiMessages() {
    p.OpenEditor();
    p.DrainQueue();
  }

  // Every regular file below the scratch root, so a write anywhere shows.
  std::vector<fs::path> FilesWritten() const {
    // Paths come in directory iteration order, which is unspecified; callers compare against at
    // most one file.
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(home.Root())) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
  }

  std::vector<double> AllValues() const {
    std::vector<double> values;
    for (int i = 0; i < kParams; ++i) values.push_back(p.Value(i));
    return values;
  }

  // Scans from the newest script so it finds the latest reply; returns JSON null when no script
  // carries the tag, which callers compare against json(nullptr).
  json LastMessage(int msgTag) {
    const auto& scripts = p.view.Scripts();
    for (auto it = scripts.rbegin(); it != scripts.rend(); ++it) {
      const auto parts = ReadArbitraryScript(*it);
      if (parts.valid && parts.msgTag == msgTag) return json::parse(parts.Payload());
    }
    return nullptr;
  }
  json LastPresetList() { return LastMessage(zc::kTagUserPresets); }

  feed_test::ScratchDataHome home;
  PluginWithEditor p;
};

TEST_F(UiMessages, EmptyFactoryPresetRestoresDefaultsWithoutTellingTheHost) {
  const int bandGain = zc::BandParamIndex(2, zc::BandParam::Gain);
  const int inputGain = zc::GlobalParamIndex(zc::GlobalParam::InputGain);
  // Parameter 32 is set through raw posted text so its value script after the reset can be
  // checked.
  p.view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":32,"value":1.0})");
  p.view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":)" + std::to_string(bandGain) + R"(,"value":0.9})");
  p.view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":)" + std::to_string(inputGain) + R"(,"value":0.8})");
  ASSERT_NE(p.Value(bandGain), p.plugin->GetParam(bandGain)->Default());
  p.view.ClearScripts();
  p.host.informed.clear();

  // Loading Empty puts every parameter at its default without telling the host, and the document
  // gets one value script per parameter.
  p.PostMessage(zc::kTagLoadFactoryPreset, "Empty");
  for (int i = 0; i < kParams; ++i) ASSERT_EQ(p.Value(i), p.plugin->GetParam(i)->Default()) << i;
  EXPECT_TRUE(p.host.informed.empty());
  EXPECT_FALSE(p.plugin->DisplayBand(2).IsEnabled());
  ASSERT_EQ(p.view.Scripts().size(), static_cast<std::size_t>(kParams));
  // Parameter 32's default normalises to 0, so its reset script reads 0.000000.
  EXPECT_EQ(p.view.Scripts()[32], "SPVFD(32, 0.000000)");
}

TEST_F(UiMessages, UnknownFactoryPresetAndUnknownTagsChangeNothing) {
  p.view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":16,"value":1.0})");
  const std::vector<double> before = AllValues();
  p.view.ClearScripts();
  p.PostMessage(zc::kTagLoadFactoryPreset, "Bright");
  // The handler takes no action on tag 7: HandleUiMessage still returns true, no value changes and
  // no script goes out.
  p.PostMessage(7, "1");
  EXPECT_TRUE(p.plugin->HandleUiMessage(7, -1, 1, "1"));
  EXPECT_EQ(AllValues(), before);
  EXPECT_TRUE(p.view.Scripts().empty());
}

TEST_F(UiMessages, SavingWritesOnlyInsideThePresetFolderAndAnswersWithTheList) {
  // "abc" arrives as YWJj: a buffer of exactly three bytes, no zero after.
  p.PostMessage(zc::kTagSaveUserPreset, "abc");
  EXPECT_TRUE(fs::exists(home.PluginFolder() / "abc.fxp"));
  EXPECT_EQ(LastPresetList(), json::array({"abc"}));

  // The names try a parent escape, an absolute path, separators, an empty name, a reserved device
  // name and a line break; none may add a file or change the list.
  const char* const hostileNames[] = {"../escaped", "..", "/tmp/zc-absolute", "sub/dir", "a\\b", "", "CON", "x\ny"};
  for (const char* name : hostileNames) {
    p.view.ClearScripts();
    p.PostMessage(zc::kTagSaveUserPreset, name);
    EXPECT_EQ(FilesWritten(), std::vector<fs::path>{home.PluginFolder() / "abc.fxp"}) << name;
    EXPECT_EQ(LastPresetList(), json::array({"abc"})) << name;
  }
  // The absolute name must not have been written outside the folder either.
  EXPECT_FALSE(fs::exists("/tmp/zc-absolute.fxp"));
}

// Every name the check lets through is saved, up to the longest file name;
// a save that fails, refused or cut short, is told to the document.
TEST_F(UiMessages, EveryAcceptedNameIsSavedAndAFailedSaveIsReported) {
  // Lengths 236 to 252 straddle the 255-byte file name limit: with the four bytes of ".fxp", 251
  // is the longest that fits.
  for (std::size_t length = 236; length <= 252; ++length) {
    const std::string name(length, 'n');
    p.view.ClearScripts();
    p.PostMessage(zc::kTagSaveUserPreset, name);
    const bool fits = length + 4 <= 255; // with ".fxp"
    std::error_code tooLong;
    // exists with an error_code returns false instead of throwing when the name is too long for
    // the file system.
    EXPECT_EQ(fs::exists(home.PluginFolder() / (name + ".fxp"), tooLong), fits) << length;
    const json failed = {{"name", name}, {"saved", false}};
    // A successful save sends no save reply; a failed one replies with its name and saved set to
    // false.
    EXPECT_EQ(LastMessage(zc::kTagSaveUserPreset), fits ? json(nullptr) : failed) << length;
    // Each fitting save adds one name: at length L the list holds L - 235 names, one fewer once a
    // save has failed, so 251 and 252 both give 16.
    EXPECT_EQ(LastPresetList().size(), length - 235 - (fits ? 0 : 1)) << length;
  }
#if !defined(_WIN32) // a full disk is made with a per-process file-size limit, which Windows lacks
  p.view.ClearScripts();
  {
    // The limit caps written files at 100 bytes for this block's scope, so the save is cut short;
    // captured stdout is dropped.
    FileSizeLimit diskFullAfter(100);
    testing::internal::CaptureStdout();
    p.PostMessage(zc::kTagSaveUserPreset, "Full");
    testing::internal::GetCapturedStdout();
  }
  EXPECT_EQ(LastMessage(zc::kTagSaveUserPreset), (json{{"name", "Full"}, {"saved", false}}));
  // The truncated file is not left in the folder.
  EXPECT_FALSE(fs::exists(home.PluginFolder() / "Full.fxp"));
#endif
}

TEST_F(UiMessages, LoadingAUserPresetRestoresItsValues) {
  const int freq = zc::BandParamIndex(4, zc::BandParam::Freq);
  p.view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":)" + std::to_string(freq) + R"(,"value":0.25})");
  const double saved = p.Value(freq);
  p.PostMessage(zc::kTagSaveUserPreset, "Mix 1");
  p.view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":)" + std::to_string(freq) + R"(,"value":0.75})");

  // Neither a name with a path part nor a name with no file restores the saved value.
  p.PostMessage(zc::kTagLoadUserPreset, "../Mix 1");
  p.PostMessage(zc::kTagLoadUserPreset, "Missing");
  EXPECT_NE(p.Value(freq), saved);
  p.PostMessage(zc::kTagLoadUserPreset, "Mix 1");
  EXPECT_EQ(p.Value(freq), saved);
}

TEST_F(UiMessages, PreferencesAreStoredOnlyWhenAllThreeAreStrings) {
  struct Case {
    const char* payload;
    bool stored;
    zc::Preferences expected;
  };
  // A field is read as the number that begins its text, after leading blanks; a field with no
  // number gives 0, and an out-of-range dbRange is clamped to the int maximum. A missing or
  // non-string field, a non-finite tilt or a payload that is not a complete JSON object stores
  // nothing.
  const Case cases[] = {
      {R"({"dark":"2","tilt":"4.5","dbRange":"-96"})", true, {2, 4.5, -96}},
      {R"({"dark":" +1x","tilt":"3abc","dbRange":"-60 dB"})", true, {1, 3.0, -60}},
      {R"({"dark":"","tilt":"x","dbRange":"99999999999999"})", true, {0, 0.0, 2147483647}},
      {R"({"dark":2,"tilt":"4.5","dbRange":"-96"})", false, {}},
      {R"({"dark":"2","tilt":"4.5"})", false, {}},
      {R"({"dark":"2","tilt":"1e999","dbRange":"-96"})", false, {}},
      {R"({"dark":"2","tilt":"nan","dbRange":"-96"})", false, {}},
      {R"(["2","4.5","-96"])", false, {}},
      {R"({"dark":"2",)", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    // A distinct marker is stored first each time, so an ignored payload shows as the marker
    // surviving both in memory and in the preferences file.
    const zc::Preferences marker{1, 1.5, -33};
    p.plugin->StorePreferences(marker);
    p.PostMessage(zc::kTagPreferences, c.payload);
    const zc::Preferences now = p.plugin->CurrentPreferences();
    const zc::Preferences& want = c.stored ? c.expected : marker;
    EXPECT_EQ(now.dark, want.dark) << c.payload;
    EXPECT_EQ(now.tilt, want.tilt) << c.payload;
    EXPECT_EQ(now.dbRange, want.dbRange) << c.payload;
    const zc::Preferences onDisk = zc::ReadPreferences(home.PluginFolder().string());
    EXPECT_EQ(onDisk.dbRange, want.dbRange) << c.payload;
  }
}

TEST_F(UiMessages, ResizeKeepsWithinTheConfiguredLimits) {
  std::vector<std::pair<int, int>> requested;
  p.plugin->SetEditorResizeHandler([&](int w, int h) {
    requested.emplace_back(w, h);
    return true;
  });
  struct Case {
    const char* payload;
    int width; // 0: ignored
    int height;
  };
  // x and y are truncated to integers and clamped, so 10 by 10 becomes 341 by 157 and 99999 by
  // 99999 becomes 3072 by 1413. A huge negative x, a string, a missing or null field, an array or
  // malformed JSON sends no request at all.
  const Case cases[] = {
      {R"({"x":800,"y":368.5})", 800, 368},
      {R"({"x":10,"y":10})", 341, 157},
      {R"({"x":99999,"y":99999})", 3072, 1413},
      {R"({"x":-5e300,"y":400})", 0, 0},
      {R"({"x":"800","y":400})", 0, 0},
      {R"({"x":800})", 0, 0},
      {R"({"x":800,"y":null})", 0, 0},
      {"[800,400]", 0, 0},
      {"{\"x\":800,", 0, 0},
  };
  for (const Case& c : cases) {
    requested.clear();
    p.PostMessage(zc::kTagResize, c.payload);
    if (c.width == 0) {
      EXPECT_TRUE(requested.empty()) << c.payload;
    } else {
      ASSERT_EQ(requested.size(), 1u) << c.payload;
      EXPECT_EQ(requested[0], std::make_pair(c.width, c.height)) << c.payload;
      // A granted request also updates the delegate's width and the view's bounds.
      EXPECT_EQ(p.plugin->GetEditorDelegate().EditorWidth(), c.width);
      EXPECT_EQ(p.view.Bounds().bottom - p.view.Bounds().top, c.height);
    }
  }
}

TEST_F(UiMessages, LearnStartResetsTheBandsAndTellsTheHost) {
  const int inputGain = zc::GlobalParamIndex(zc::GlobalParam::InputGain);
  p.view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":0,"value":1.0})");
  p.view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":)" + std::to_string(inputGain) + R"(,"value":0.9})");
  const double inputGainValue = p.Value(inputGain);
  p.host.informed.clear();
  p.DrainQueue();

  // Payload "1" resets every band parameter and reports each to the host in index order, while
  // globals keep their values.
  p.PostMessage(zc::kTagLearn, "1");
  // Defaults pass through the normalised form, so they come back within
  // rounding of the shape.
  for (int i = 0; i < kBandParams; ++i)
    ASSERT_NEAR(p.Value(i), p.plugin->GetParam(i)->Default(), 1e-9 * (1.0 + std::abs(p.Value(i)))) << i;
  EXPECT_EQ(p.Value(inputGain), inputGainValue);
  // One report per band parameter, the last for the highest band index.
  ASSERT_EQ(p.host.informed.size(), static_cast<std::size_t>(kBandParams));
  EXPECT_EQ(p.host.informed.back(), kBandParams - 1);

  // The run itself begins on the audio thread.
  EXPECT_FALSE(p.plugin->IsLearnRunActive());
  std::vector<double> silence(512, 0.0);
  p.Process(silence, silence);
  EXPECT_TRUE(p.plugin->IsLearnRunActive());

  // The queue to the document holds 512 values: bands 32 .. 35 reach it only
  // with the learn answer.
  p.view.ClearScripts();
  p.plugin->OnUiTimer();
  // The tick's first 512 scripts are queued band values in index order, and the spectrum follows
  // directly.
  EXPECT_EQ(p.view.Scripts().front(), "SPVFD(0, 0.000000)");
  EXPECT_EQ(p.view.Scripts()[511].rfind("SPVFD(511, ", 0), 0u);
  EXPECT_EQ(ReadArbitraryScript(p.view.Scripts()[512]).msgTag, zc::kTagSpectrum);
}

TEST_F(UiMessages, LearnControlTextsReadAsIntegers) {
  struct Case {
    const char* text;
    bool starts;
    bool stops;
  };
  // 1 starts a run and 0 or text with no number stops it; 2, -1 and an out-of-range number do
  // neither.
  const Case cases[] = {{"1", true, false},  {" +1", true, false}, {"1abc", true, false},
                        {"0", false, true},  {"", false, true},    {"abc", false, true},
                        {"2", false, false}, {"-1", false, false}, {"99999999999999999999", false, false}};
  std::vector<double> silence(512, 0.0);
  for (const Case& c : cases) {
    // Each case first stops any run and takes its answer, so it starts stopped with a clear
    // record.
    p.PostMessage(zc::kTagLearn, "0");
    p.Process(silence, silence);
    p.plugin->OnUiTimer(); // takes the stop's answer
    p.view.ClearScripts();
    p.host.informed.clear();

    p.PostMessage(zc::kTagLearn, c.text);
    p.Process(silence, silence);
    EXPECT_EQ(p.plugin->IsLearnRunActive(), c.starts) << c.text;
    EXPECT_EQ(p.host.informed.size(), c.starts ? static_cast<std::size_t>(kBandParams) : 0u) << c.text;
    p.plugin->OnUiTimer();
    // Only a stop leaves a learn answer as the tick's last script.
    const bool answered = ReadArbitraryScript(p.view.Scripts().back()).msgTag == zc::kTagLearn;
    EXPECT_EQ(answered, c.stops) << c.text;
  }
}

} // namespace
