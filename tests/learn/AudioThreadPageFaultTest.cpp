// The audio thread never waits for the kernel to supply a page: every block
// after the first is processed without a single minor or major page fault on
// its thread (getrusage(RUSAGE_THREAD)), whatever the instance does meanwhile
// -- plain processing, the editor's feed, constant loudness and a whole learn
// run. A fault is a first touch of fresh memory (or of memory the kernel took
// back), which no allocation counter sees. The UI thread's work between the
// blocks (timer ticks, the learn request) runs on this same test thread but
// is not counted.

#include "../editor_feed/FeedFixture.h"
#include "ResonantNoise.h"

#include "plugin/EditorMessages.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

namespace {

using feed_test::PluginWithEditor;
using zc::BandParam;
using zc::BandParamIndex;
using zc::GlobalParam;
using zc::GlobalParamIndex;

constexpr int kBlock = 64;
// 50 ms of 64-frame blocks at 44.1 kHz between two timer ticks.
constexpr int kBlocksPerTick = 34;

long ThreadPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

struct Setting {
  const char* what;
  bool editorOpen;
  bool constantLoudness;
};

void PrintTo(const Setting& setting, std::ostream* out) { *out << setting.what; }

// One instance and its audio, blocks counted as they are processed.
class CountedSession {
public:
  explicit CountedSession(const Setting& setting) {
    if (setting.editorOpen) {
      p.OpenEditor();
    }
    // A busy set-up: every band on, some dynamic.
    for (int band = 0; band < zc::kBandCount; ++band) {
      SetFromUi(BandParamIndex(band, BandParam::On), 1.0);
      SetFromUi(BandParamIndex(band, BandParam::Freq), 40.0 + 500.0 * band);
      SetFromUi(BandParamIndex(band, BandParam::DynOn), band % 4 == 0 ? 1.0 : 0.0);
    }
    SetFromUi(GlobalParamIndex(GlobalParam::ConstantLoudness), setting.constantLoudness ? 1.0 : 0.0);
    Block(); // the first block builds the filters for the host rate: not counted
    faults = 0;
  }

  void SetFromUi(int paramIdx, double value) {
    p.plugin->GetParam(paramIdx)->Set(value);
    p.plugin->HandleParameterChange(paramIdx, 3, -1);
  }

  // One block, its faults counted; the UI thread's timer ticks in between.
  void Block() {
    source.Next(left, right);
    double* channels[2] = {left.data(), right.data()};
    const long before = ThreadPageFaults();
    p.plugin->ProcessBuffers(channels, channels, kBlock);
    faults += ThreadPageFaults() - before;
    if (++blocks % kBlocksPerTick == 0) {
      p.plugin->OnUiTimer();
      p.view.ClearScripts();
    }
  }

  // Asks for a learn run and processes until it has ended; the number of
  // blocks it took, or -1 when it never ended.
  int WholeLearnRun() {
    for (int i = 0; i < 200; ++i) { // the analyser's history fills
      Block();
    }
    p.plugin->HandleUiMessage(zc::kTagLearn, -1, 1, "1");
    const int audioLimit = static_cast<int>(60 * learn_test::kRate / kBlock);
    int runBlocks = 0;
    for (int waits = 0; (runBlocks == 0 || p.plugin->IsLearnRunActive()) && waits < 4000; ++runBlocks) {
      Block();
      if (runBlocks > audioLimit) { // the learner's worker analyses on its own time
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ++waits;
      }
    }
    return p.plugin->IsLearnRunActive() ? -1 : runBlocks;
  }

  feed_test::ScratchDataHome home;
  PluginWithEditor p{learn_test::kRate, kBlock};
  learn_test::ResonantNoise source;
  std::vector<double> left = std::vector<double>(kBlock);
  std::vector<double> right = std::vector<double>(kBlock);
  long blocks = 0;
  long faults = 0;
};

class AudioThreadPageFaults : public ::testing::TestWithParam<Setting> {
protected:
  static void SetUpTestSuite() {
    // A fixed threshold: large blocks always come fresh from the kernel, as
    // in a host's busy process. (By default the C library raises the
    // threshold after a large block is freed, so a later instance could be
    // handed pages an earlier one had touched, hiding the first touch.)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Code runs from pages of the program's files, mapped into the process
    // on first use; a host has run every path of the plug-in's code long
    // before any one instance's run. One instance does that here, so that
    // what is counted is the instances' own memory.
    CountedSession earlier(Setting{"earlier instance", true, true});
    earlier.WholeLearnRun();
  }

  CountedSession session{GetParam()};
};

TEST_P(AudioThreadPageFaults, NoneWhileProcessing) {
  for (int i = 0; i < static_cast<int>(10 * learn_test::kRate / kBlock); ++i) {
    session.Block();
  }
  EXPECT_EQ(session.faults, 0) << "over " << session.blocks << " blocks";
}

// The run's objects are made on the UI thread when it is asked for; the
// audio thread only writes into memory already touched there.
TEST_P(AudioThreadPageFaults, NoneOverAWholeLearnRun) {
  const int runBlocks = session.WholeLearnRun();
  ASSERT_GE(runBlocks, 0) << "the learn run never finished";
  int bandsOn = 0;
  for (int band = 0; band < zc::kBandCount; ++band) {
    bandsOn += session.p.Value(BandParamIndex(band, BandParam::On)) >= 0.5 ? 1 : 0;
  }
  EXPECT_GT(bandsOn, 0) << "the run wrote no bands";
  EXPECT_EQ(session.faults, 0) << "over " << session.blocks << " blocks, " << runBlocks << " of them the run's";
}

// The editor's spectra are made and first touched on the UI thread when it
// opens; the audio thread takes them up, history and all, and lets go.
TEST_P(AudioThreadPageFaults, NoneAsEditorsOpenAndClose) {
  for (int round = 0; round < 3; ++round) {
    session.p.CloseEditor();
    for (int i = 0; i < 50; ++i) {
      session.Block();
    }
    session.p.OpenEditor();
    for (int i = 0; i < 50; ++i) {
      session.Block();
    }
  }
  EXPECT_EQ(session.faults, 0) << "over " << session.blocks << " blocks";
}

INSTANTIATE_TEST_SUITE_P(Settings, AudioThreadPageFaults,
                         ::testing::Values(Setting{"Plain", false, false}, Setting{"EditorOpen", true, false},
                                           Setting{"EditorOpenConstantLoudness", true, true}),
                         [](const auto& setting) { return std::string(setting.param.what); });

} // namespace
