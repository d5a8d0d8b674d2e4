/*
 * Tests what the plug-in sends its editor's web view by reading the scripts a recording view
 * collects. Each test builds a PluginWithEditor over a scratch data folder and opens the editor.
 * Most tests then drain the first timer tick and drive the plug-in with posted page messages,
 * processed audio blocks and OnUiTimer ticks. Classify and PayloadOf sort each recorded script
 * into a value, a control value or an arbitrary message, and parse an arbitrary message's JSON
 * payload. Most tests assert the exact order of scripts within a tick, so any change to what the
 * feed sends, or in which order, fails here.
 */
#include "FeedFixture.h"

#include "plugin/EditorMessages.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using feed_test::kParams;
using feed_test::PluginWithEditor;
using feed_test::ReadArbitraryScript;
using json = nlohmann::json;

// How a recorded script reads: an SPVFD for which parameter, or an arbitrary
// message with which tag, or a meter.
struct ScriptKind {
  // Stays '?' when no pattern matches, so a script of any other form is told apart from all three
  // kinds.
  char kind = '?'; // 'V' value, 'A' arbitrary message, 'C' control value
  int id = 0;
};

// sscanf counts a match only when both the index and the value are read; the value is parsed just
// to complete the pattern and is then dropped. A script that fits neither numeric form falls
// through to the arbitrary-message reader.
ScriptKind Classify(const std::string& script) {
  ScriptKind k;
  double value = 0.0;
  if (std::sscanf(script.c_str(), "SPVFD(%d, %lf)", &k.id, &value) == 2) {
    k.kind = 'V';
  } else if (std::sscanf(script.c_str(), "SCVFD(%d, %lf)", &k.id, &value) == 2) {
    k.kind = 'C';
  } else if (const auto parts = ReadArbitraryScript(script); parts.valid) {
    k.kind = 'A';
    k.id = parts.msgTag;
  }
  return k;
}

// json::parse throws when the payload is not JSON, which fails the calling test.
json PayloadOf(const std::string& script) { return json::parse(ReadArbitraryScript(script).Payload()); }

class EditorFeed : public ::testing::Test {
protected:
  const std::vector<std::string>& Scripts() { return p.view.Scripts(); }
  void Tick() { p.plugin->OnUiTimer(); }

  // Declared before p so the data folder is redirected before the plug-in is built and still
  // exists while it is destroyed, since members are destroyed in reverse order.
  feed_test::ScratchDataHome home;
  PluginWithEditor p;
};

TEST_F(EditorFeed, OpeningSendsDescriptionsThenEveryValueThenInfoAndPresets) {
  p.OpenEditor();
  const auto& scripts = Scripts();
  // One description list, one value script per parameter in index order, then the plug-in info and
  // the user preset list.
  ASSERT_EQ(scripts.size(), 1u + kParams + 2u);

  ASSERT_EQ(Classify(scripts[0]).kind, 'A');
  EXPECT_EQ(Classify(scripts[0]).id, zc::kTagParameterList);
  const json list = PayloadOf(scripts[0]);
  EXPECT_EQ(list["id"], "params");
  ASSERT_EQ(list["params"].size(), static_cast<std::size_t>(kParams));
  // Parameter 1's description is compared as dumped text, so key order and number formatting are
  // checked too.
  EXPECT_EQ(list["params"][1].dump(),
            R"({"default":1000.0,"displayType":1,"id":1,"label":"Hz","max":20000.0,"min":20.0,)"
            R"("name":"Eq Freq 0","rate":"control","step":1.0,"type":"float"})");

  for (int i = 0; i < kParams; ++i) {
    char expected[64];
    // The same %f format yields six decimals, matching how the feed prints values, for example
    // "SPVFD(5, 1.000000)".
    std::snprintf(expected, sizeof expected, "SPVFD(%i, %f)", i, p.plugin->ToNormalisedValue(i));
    ASSERT_EQ(scripts[1 + static_cast<std::size_t>(i)], expected);
  }

  const std::string& infoScript = scripts[1 + kParams];
  ASSERT_EQ(Classify(infoScript).id, zc::kTagPlugInfo);
  const json info = PayloadOf(infoScript);
  EXPECT_EQ(info["name"], "ZendraCorvaneMK2");
  EXPECT_EQ(info["manufacturer"], "Zendra");
  EXPECT_EQ(info["version"], "2.0.4");
  EXPECT_EQ(info["buildDate"], "Jul 31 2025");
  EXPECT_EQ(info["width"], 1024);
  EXPECT_EQ(info["height"], 471);
  EXPECT_EQ(info["numChans"], 2);
  EXPECT_EQ(info["factoryPresets"], json::array({"Empty"}));
  EXPECT_EQ(info["trackname"], "");
  EXPECT_EQ(info["dbRange"], -120);

  EXPECT_EQ(Classify(scripts[2 + kParams]).id, zc::kTagUserPresets);
  // With an empty scratch folder the user preset list is an empty array.
  EXPECT_EQ(PayloadOf(scripts[2 + kParams]), json::array());
}

TEST_F(EditorFeed, EveryTickSendsQueuedValuesThenSpectrumThenFourMeters) {
  p.OpenEditor();
  p.DrainQueue();
  p.plugin->QueueParamToUi(5, 1.0, true);
  p.plugin->QueueParamToUi(7, 0.0, true);
  Tick();
  const auto& scripts = Scripts();
  // Queued values come first in queue order, then one spectrum, then four meter control values.
  ASSERT_EQ(scripts.size(), 2u + 1u + 4u);
  EXPECT_EQ(scripts[0], "SPVFD(5, 1.000000)");
  EXPECT_EQ(scripts[1], "SPVFD(7, 0.000000)");
  EXPECT_EQ(Classify(scripts[2]).id, zc::kTagSpectrum);
  // No audio yet: silence everywhere, and every band off gives flat curves.
  const json spectrum = PayloadOf(scripts[2]);
  // Each curve has 256 points, matching the spectrum's fixed point count.
  for (std::size_t i = 0; i < 256; ++i) {
    ASSERT_EQ(spectrum["in"][i], -999.0) << i;
    ASSERT_EQ(spectrum["eq"][i], 0.0) << i;
    ASSERT_EQ(spectrum["dynEq"][i], 0.0) << i;
  }
  // The frequency axis hits both endpoints exactly, whether or not audio has run.
  EXPECT_EQ(spectrum["freqs"][0], 20.0);
  EXPECT_EQ(spectrum["freqs"][255], 20000.0);
  for (int k = 0; k < 4; ++k) {
    char expected[40];
    // On silence each meter control from 101 to 104 reads the -120 floor.
    std::snprintf(expected, sizeof expected, "SCVFD(%i, -120.000000)", 101 + k);
    EXPECT_EQ(scripts[3 + static_cast<std::size_t>(k)], expected);
  }
}

TEST_F(EditorFeed, CurvesAndMetersFollowBandsAndAudio) {
  p.OpenEditor();
  // Band 3: a 6 dB bell at 1 kHz, set from the document.
  p.view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":48,"value":1.0})");
  // Each parameter is set directly, then handed to SetParamFromPlugin as its normalised value.
  p.plugin->GetParam(50)->Set(6.0);
  p.plugin->SetParamFromPlugin(50, p.plugin->ToNormalisedValue(50));
  p.plugin->GetParam(49)->Set(1000.0);
  p.plugin->SetParamFromPlugin(49, p.plugin->ToNormalisedValue(49));
  std::vector<double> left(512, 0.5);
  std::vector<double> right(512, -0.25);
  p.Process(left, right);
  p.DrainQueue();
  Tick();
  const auto& scripts = Scripts();
  // Nothing was queued after the drain, so this tick sends only the spectrum and four meters.
  ASSERT_EQ(scripts.size(), 5u);
  const json spectrum = PayloadOf(scripts[0]);
  // Finds the point closest to 1 kHz; because the comparison is strict, a tie keeps the lower
  // index.
  std::size_t nearest = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    if (std::abs(spectrum["freqs"][i].get<double>() - 1000.0) <
        std::abs(spectrum["freqs"][nearest].get<double>() - 1000.0))
      nearest = i;
  }
  // The bell shows about 6 dB at its centre and none at 20 Hz, while the dynamic curve stays at 0
  // there.
  EXPECT_NEAR(spectrum["eq"][nearest].get<double>(), 6.0, 0.3);
  EXPECT_NEAR(spectrum["eq"][0].get<double>(), 0.0, 0.1);
  EXPECT_EQ(spectrum["dynEq"][nearest], 0.0);
  // A constant 0.5 and -0.25 read as 20·log10 of their magnitudes: -6.0206 and -12.0412 dB.
  EXPECT_EQ(scripts[1], "SCVFD(101, -6.020600)");
  EXPECT_EQ(scripts[2], "SCVFD(102, -12.041200)");
}

TEST_F(EditorFeed, NothingIsSentWhileClosedOrBeforeARateIsKnown) {
  p.OpenEditor();
  p.CloseEditor();
  p.view.ClearScripts();
  // A value queued while the editor is closed produces no script on the next tick.
  p.plugin->QueueParamToUi(1, 0.5, true);
  Tick();
  EXPECT_TRUE(Scripts().empty());

  // A rate of 0 makes the fixture skip SetSampleRate and SetBlockSize, so even with the editor
  // open a tick sends nothing.
  PluginWithEditor withoutRate(0.0);
  withoutRate.OpenEditor();
  withoutRate.DrainQueue();
  withoutRate.plugin->OnUiTimer();
  EXPECT_TRUE(withoutRate.view.Scripts().empty());
}

TEST_F(EditorFeed, LearnStopAnswersOnceWithEveryValueBeforeTheDoneMessage) {
  p.OpenEditor();
  p.DrainQueue();
  // Payload "0" ends a learn run; the tick answers after its spectrum and meters with every value
  // in index order, then the done message.
  p.PostMessage(zc::kTagLearn, "0");
  Tick();
  const auto& scripts = Scripts();
  // Spectrum, meters, then every value and the answer.
  ASSERT_EQ(scripts.size(), 1u + 4u + kParams + 1u);
  for (int i = 0; i < kParams; ++i) {
    ASSERT_EQ(Classify(scripts[5 + static_cast<std::size_t>(i)]).kind, 'V');
    ASSERT_EQ(Classify(scripts[5 + static_cast<std::size_t>(i)]).id, i);
  }
  // The done message is compared as the exact script text, payload already encoded.
  EXPECT_EQ(scripts.back(), R"(SAMFD(-900, 25, "eyJtc2ciOjE2ODUwMjQzNTd9"))");
  p.view.ClearScripts();
  // A second tick sends only the spectrum and meters, so the answer goes out once.
  Tick();
  EXPECT_EQ(Scripts().size(), 5u);
}

TEST_F(EditorFeed, ALearnRunEndingWhileClosedIsAnsweredAfterTheNextOpening) {
  p.DrainQueue();
  // The stop is handled directly while no editor is open; the tick that follows has no view to
  // answer in.
  p.plugin->HandleUiMessage(zc::kTagLearn, -1, 1, "0");
  Tick();
  p.OpenEditor();
  const std::size_t openingScripts = Scripts().size();
  Tick();
  EXPECT_EQ(Scripts().back(), R"(SAMFD(-900, 25, "eyJtc2ciOjE2ODUwMjQzNTd9"))");
  // The first tick after opening adds spectrum, four meters, every value and the answer after the
  // opening's own scripts.
  EXPECT_EQ(Scripts().size(), openingScripts + 5u + kParams + 1u);
}

// The process's threads, as Linux lists them; 0 elsewhere (Wine's list is
// not the Windows process's).
long ThreadCount() {
#ifdef __linux__
  // Each entry under /proc/self/task is one thread of this process.
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<long>(std::distance(begin(tasks), end(tasks)));
#else
  return 0;
#endif
}

// The editor's spectra and their worker thread exist only while an editor
// shows them: made on the opening, released on the tick after the audio
// thread has let go of them, and never kept by an opening that no audio
// followed.
TEST_F(EditorFeed, TheSpectraAndTheirThreadLiveOnlyWhileAnEditorIsOpen) {
  const std::vector<double> silence(512, 0.0);
  const long idleThreads = ThreadCount();
  EXPECT_EQ(p.plugin->LiveEditorSpectra(), 0);

  p.OpenEditor();
  EXPECT_EQ(p.plugin->LiveEditorSpectra(), 1);
  // Opening adds one worker thread; where ThreadCount reports 0 the check reduces to 0 equals 0.
  EXPECT_EQ(ThreadCount(), idleThreads + (idleThreads > 0 ? 1 : 0));
  p.Process(silence, silence); // the audio thread takes them

  p.CloseEditor();
  Tick();
  EXPECT_EQ(p.plugin->LiveEditorSpectra(), 1) << "the audio thread still holds them";
  // This block lets the audio thread let go; the tick after it releases the spectra and the thread
  // count falls back to idle.
  p.Process(silence, silence);
  Tick();
  EXPECT_EQ(p.plugin->LiveEditorSpectra(), 0);
  EXPECT_EQ(ThreadCount(), idleThreads);

  p.OpenEditor();
  p.CloseEditor();
  EXPECT_EQ(p.plugin->LiveEditorSpectra(), 0) << "an offer the audio thread never took";

  p.OpenEditor();
  p.Process(silence, silence);
  p.CloseEditor();
  p.OpenEditor(); // before the audio thread let go of the first
  p.Process(silence, silence);
  Tick();
  // After overlapping openings, once the audio thread has taken the second offer and a tick has
  // run, exactly one set is live.
  EXPECT_EQ(p.plugin->LiveEditorSpectra(), 1);
}

TEST_F(EditorFeed, EachOpeningRescansTheUserPresets) {
  p.OpenEditor();
  EXPECT_EQ(PayloadOf(Scripts().back()), json::array());
  p.CloseEditor();
  // A file placed directly in the folder is listed by its stem alone; SaveUserPreset adds Bright
  // the usual way.
  std::ofstream(home.PluginFolder() / "Warm.fxp") << "not read by the scan";
  ASSERT_TRUE(p.plugin->SaveUserPreset("Bright"));
  p.view.ClearScripts();
  p.OpenEditor();
  const auto& scripts = Scripts();
  // The reopening sends the same number of scripts as the first opening, with the preset list
  // last.
  ASSERT_EQ(scripts.size(), 1u + kParams + 2u);
  const json names = PayloadOf(scripts.back());
  EXPECT_NE(std::find(names.begin(), names.end(), "Bright"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Warm"), names.end());
}

} // namespace
