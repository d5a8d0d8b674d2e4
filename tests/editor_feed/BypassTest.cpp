// The host's own bypass and the plug-in's "Bypass" are one switch: whichever
// the host or the page moves, both parameters, what the host is told, the
// page's button and the audio agree.

#include "FeedFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

using feed_test::PluginWithEditor;

constexpr int kBypass = 584;

// The value of the last SPVFD for `paramIdx` among the scripts, or -1.
double LastSentValue(const std::vector<std::string>& scripts, int paramIdx) {
  double value = -1.0;
  for (const std::string& script : scripts) {
    int id = 0;
    double v = 0.0;
    if (std::sscanf(script.c_str(), "SPVFD(%d, %lf)", &id, &v) == 2 && id == paramIdx) value = v;
  }
  return value;
}

// The level of a 1 kHz tone at -12 dBFS after `p`, over the last of 20 blocks, in dB relative to the input.
double ToneChangeDb(PluginWithEditor& p, long& frame) {
  constexpr int kBlock = 512;
  double in = 0.0;
  double out = 0.0;
  for (int b = 0; b < 20; ++b) {
    std::vector<double> l(kBlock);
    for (int i = 0; i < kBlock; ++i, ++frame) {
      l[static_cast<std::size_t>(i)] =
          0.25 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / 44100.0);
    }
    std::vector<double> r = l;
    double* channels[2] = {l.data(), r.data()};
    const std::vector<double> input = l;
    p.plugin->ProcessBuffers(channels, channels, kBlock);
    if (b == 19) {
      for (int i = 0; i < kBlock; ++i) {
        in += input[static_cast<std::size_t>(i)] * input[static_cast<std::size_t>(i)];
        out += l[static_cast<std::size_t>(i)] * l[static_cast<std::size_t>(i)];
      }
    }
  }
  return 10.0 * std::log10(out / in);
}

TEST(Bypass, BothParametersThePageAndTheAudioAgreeWhicheverWasSwitched) {
  enum class Switch { HostBypass, HostParameter, Page };
  struct Case {
    const char* name;
    Switch by;
  };
  const Case cases[] = {{"the host's bypass", Switch::HostBypass},
                        {"\"Bypass\" from the host", Switch::HostParameter},
                        {"the page's BYPASS", Switch::Page}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    feed_test::ScratchDataHome home;
    PluginWithEditor p;
    p.OpenEditor();
    // Band 0 as a +18 dB bell at 1 kHz: processing is plain to hear.
    const std::pair<int, double> band[] = {{0, 1.0}, {1, 1000.0}, {2, 18.0}};
    for (const auto& [index, plain] : band) {
      p.plugin->SetParamFromPlugin(index, p.plugin->GetParam(index)->ToNormalised(plain));
    }
    p.DrainQueue();
    long frame = 0;
    ASSERT_GT(ToneChangeDb(p, frame), 15.0);

    for (const bool on : {true, false, true}) {
      SCOPED_TRACE(on ? "switched on" : "switched off");
      p.host.informed.clear();
      p.host.bypassInformed.clear();
      const double normalised = on ? 1.0 : 0.0;
      switch (k.by) {
      case Switch::HostBypass: p.plugin->ApplyHostBypass(on); break;
      case Switch::HostParameter: p.plugin->ApplyHostParamChange(kBypass, normalised, 0); break;
      case Switch::Page:
        p.view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":584,"value":)" + std::to_string(normalised) + "}");
        break;
      }
      p.plugin->OnUiTimer();

      EXPECT_EQ(p.plugin->GetBypassed(), on);
      EXPECT_EQ(p.Value(kBypass), normalised);
      if (k.by != Switch::Page) {
        EXPECT_EQ(LastSentValue(p.view.Scripts(), kBypass), normalised) << "the page's button";
      }
      // The host hears of the parameter it did not move itself.
      if (k.by == Switch::HostBypass) {
        EXPECT_EQ(p.host.informed, std::vector<int>{kBypass});
        EXPECT_TRUE(p.host.bypassInformed.empty());
      } else {
        EXPECT_EQ(p.host.bypassInformed, std::vector<bool>{on});
      }
      EXPECT_NEAR(ToneChangeDb(p, frame), on ? 0.0 : 18.0, on ? 0.05 : 3.0);
      p.view.ClearScripts();
    }
  }
}

// A state whose "Bypass" and bypass word disagree (saved before they were
// kept together) loads as the word says, and "Bypass" follows it.
TEST(Bypass, ARecalledBypassWordDecidesAndBypassFollows) {
  for (const bool word : {true, false}) {
    feed_test::ScratchDataHome home;
    PluginWithEditor source;
    source.plugin->GetParam(kBypass)->Set(word ? 0.0 : 1.0);
    source.plugin->SetBypassed(word);
    iplug::ByteChunk chunk;
    ASSERT_TRUE(source.plugin->WriteComponentState(chunk));

    PluginWithEditor loaded;
    ASSERT_GE(loaded.plugin->ReadComponentState(chunk, 0), 0);
    EXPECT_EQ(loaded.plugin->GetBypassed(), word);
    EXPECT_EQ(loaded.Value(kBypass), word ? 1.0 : 0.0);
  }
}

} // namespace
