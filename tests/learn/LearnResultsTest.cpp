// Whole learn runs on a deterministic render in 64-frame blocks (most blocks
// fall between two analysis passes), checked against the band values the
// resonance search and the balance learner gave when the whole search ran
// inside the audio block of each pass. Moving work off the audio thread must
// leave every value the runs set as it was (the balance gains within rounding,
// see kRoundingDb).

#include "../editor_feed/FeedFixture.h"
#include "ResonantNoise.h"

#include "plugin/EditorMessages.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using feed_test::PluginWithEditor;
using zc::BandParam;
using zc::BandParamIndex;

constexpr int kBlock = 64;
// The balance learner's loudness meter sums its 400 ms gating blocks from
// 10 ms pieces, in another order than the library sums them whole: its gains
// may differ from the recorded ones by rounding only. The values were recorded
// with glibc's libm; Windows's C runtime (Wine's here) gives log10 and pow a
// few ulp apart, which the learner's loudness integration carries into the
// gains as a few 1e-9 dB.
#if defined(_WIN32)
constexpr double kRoundingDb = 1e-8;
#else
constexpr double kRoundingDb = 1e-9;
#endif

struct LearnedBand {
  int band;
  double shape;
  double freq;
  double gain;
  double q;
};

// A render with the editor open. The editor's timer ticks while the
// analyser's history fills and is then left alone unless a test starts it on
// its own thread: learn runs are driven by the audio alone.
class LearnResults {
public:
  explicit LearnResults(const zc::DeliverableProfile& profile) : p(learn_test::kRate, kBlock, profile) {
    p.OpenEditor();
    for (int i = 0; i < 1000; ++i) {
      Block();
      if (i % 16 == 0) {
        p.DrainQueue();
      }
    }
  }

  void Blocks(int count) {
    for (int i = 0; i < count; ++i) {
      Block();
    }
  }
  void Post(const char* payload) { p.PostMessage(zc::kTagLearn, payload); }

  // The editor's timer from here on ticks on a thread of its own, as in a
  // host, far more often than its 50 ms.
  void StartTimerThread() {
    timer = std::thread([this] {
      while (timerRunning.load()) {
        p.DrainQueue();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
  }
  ~LearnResults() {
    timerRunning.store(false);
    if (timer.joinable()) {
      timer.join();
    }
  }

  // Feeds the render until the run has ended (the learner analyses on its own
  // thread: once plenty of audio has gone by, the loop waits for it too) and
  // returns the bands switched on.
  std::vector<LearnedBand> Finish() {
    const int audioLimit = static_cast<int>(60 * learn_test::kRate / kBlock);
    Block();
    for (int blocks = 0, waits = 0; p.plugin->IsLearnRunActive() && waits < 4000; ++blocks) {
      Block();
      if (blocks > audioLimit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++waits;
      }
    }
    std::vector<LearnedBand> on;
    for (int band = 0; band < zc::kBandCount; ++band) {
      if (p.Value(BandParamIndex(band, BandParam::On)) >= 0.5) {
        on.push_back({band, p.Value(BandParamIndex(band, BandParam::Shape)), p.Value(BandParamIndex(band, BandParam::Freq)),
                      p.Value(BandParamIndex(band, BandParam::Gain)), p.Value(BandParamIndex(band, BandParam::Q))});
      }
    }
    return on;
  }

private:
  void Block() {
    source.Next(left, right);
    p.Process(left, right);
  }

  feed_test::ScratchDataHome home;
  PluginWithEditor p;
  learn_test::ResonantNoise source;
  std::vector<double> left = std::vector<double>(kBlock);
  std::vector<double> right = std::vector<double>(kBlock);
  std::atomic<bool> timerRunning{true};
  std::thread timer;
};

void ExpectBands(const std::vector<LearnedBand>& got, const std::vector<LearnedBand>& want, const char* run) {
  ASSERT_EQ(got.size(), want.size()) << run;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].band, want[i].band) << run << " " << i;
    EXPECT_EQ(got[i].shape, want[i].shape) << run << " band " << got[i].band;
    EXPECT_EQ(got[i].freq, want[i].freq) << run << " band " << got[i].band;
    EXPECT_NEAR(got[i].gain, want[i].gain, kRoundingDb) << run << " band " << got[i].band;
    EXPECT_EQ(got[i].q, want[i].q) << run << " band " << got[i].band;
  }
}

// The values of the synchronous search, per start offset in the analysis
// cadence (a pass falls every fourth block): band, shape, frequency, gain, Q
// of every band on.
const std::vector<std::vector<LearnedBand>> kRunsByOffset = {
  {
    {0, 4, 999.99999999999977, -9.3318428404271998, 6.666666666666667},
    {1, 4, 2784.9999999999986, -8.0306941306978814, 7.9571428571428564},
    {2, 6, 200.00000000000011, 2.9842436985268002, 0.69999999999999996},
    {3, 2, 180, 0, 0.69999999999999996},
    {4, 4, 399.99999999999989, 2.6642886566451267, 0.50000000000000011},
    {5, 4, 799.99999999999989, 3.178927261075529, 0.50000000000000011},
    {6, 4, 1599.9999999999984, 2.0012813606510278, 0.50000000000000011},
    {7, 4, 3199.9999999999973, 1.8192998656385839, 0.50000000000000011},
  },
  {
    {0, 4, 999.99999999999977, -9.3317113572785839, 6.666666666666667},
    {1, 4, 2784.9999999999986, -8.0305626475492637, 7.9571428571428564},
    {2, 6, 200.00000000000011, 2.9854613122691234, 0.69999999999999996},
    {3, 2, 180, 0, 0.69999999999999996},
    {4, 4, 399.99999999999989, 2.6650321582447702, 0.50000000000000011},
    {5, 4, 799.99999999999989, 3.1805913589625732, 0.50000000000000011},
    {6, 4, 1599.9999999999984, 2.001590318732319, 0.50000000000000011},
    {7, 4, 3199.9999999999973, 1.8139289283615838, 0.50000000000000011},
  },
  {
    {0, 4, 999.99999999999977, -9.3317113572785839, 6.666666666666667},
    {1, 4, 2784.9999999999986, -8.0305626475492637, 7.9571428571428564},
    {2, 6, 200.00000000000011, 2.9846067703091173, 0.69999999999999996},
    {3, 2, 180, 0, 0.69999999999999996},
    {4, 4, 399.99999999999989, 2.6646459577133754, 0.50000000000000011},
    {5, 4, 799.99999999999989, 3.1791730432858785, 0.50000000000000011},
    {6, 4, 1599.9999999999984, 1.9980268838450215, 0.50000000000000011},
    {7, 4, 3199.9999999999973, 1.8150959164739788, 0.50000000000000011},
  },
  {
    {0, 4, 999.99999999999977, -9.331338460747487, 6.666666666666667},
    {1, 4, 2784.9999999999986, -8.0312443414684633, 7.9571428571428564},
    {2, 6, 200.00000000000011, 2.9848329216621821, 0.69999999999999996},
    {3, 2, 180, 0, 0.69999999999999996},
    {4, 4, 399.99999999999989, 2.6647727109225485, 0.50000000000000011},
    {5, 4, 799.99999999999989, 3.1802862395107496, 0.50000000000000011},
    {6, 4, 1599.9999999999984, 2.0027764350190722, 0.50000000000000011},
    {7, 4, 3199.9999999999973, 1.8178561095365282, 0.50000000000000011},
  }};

TEST(LearnResults, WholeRunsInSixtyFourFrameBlocksSetTheSameBandsAsTheSynchronousSearch) {
  for (int offset : {0, 1, 2, 3}) {
    LearnResults render(zc::kLinuxVst3Profile);
    render.Blocks(offset);
    render.Post("1");
    ExpectBands(render.Finish(), kRunsByOffset[static_cast<std::size_t>(offset)], "run");
  }
}

// A run started again in its resonance search, keeping what the resonance
// finder holds (and the count it last saw); and a run stopped there.
TEST(LearnResults, RestartedAndStoppedRunsSetTheSameBandsAsTheSynchronousSearch) {
  LearnResults keeping(zc::kAaxProfile);
  keeping.Post("1");
  keeping.Blocks(1201);
  keeping.Post("1");
  ExpectBands(keeping.Finish(), {
      {0, 4, 999.99999999999977, -9.2898853003945874, 6.666666666666667},
      {1, 4, 2784.9999999999986, -7.988736590665269, 7.9571428571428564},
      {2, 6, 200.00000000000011, 2.987985830609599, 0.69999999999999996},
      {3, 2, 180, 0, 0.69999999999999996},
      {4, 4, 399.99999999999989, 2.6674347114244412, 0.50000000000000011},
      {5, 4, 799.99999999999989, 3.1928693972886322, 0.50000000000000011},
      {6, 4, 1599.9999999999984, 2.0076872542686601, 0.50000000000000011},
      {7, 4, 3199.9999999999973, 1.8110459726700086, 0.50000000000000011},
  }, "restarted run");

  LearnResults stopped(zc::kLinuxVst3Profile);
  stopped.Post("1");
  stopped.Blocks(1201);
  stopped.Post("0");
  stopped.Blocks(302);
  stopped.Post("1");
  ExpectBands(stopped.Finish(), {
      {0, 4, 999.99999999999977, -9.3367591229624178, 6.666666666666667},
      {1, 4, 2784.9999999999986, -8.033810412692473, 7.9571428571428564},
      {2, 6, 200.00000000000011, 2.9813364506954834, 0.69999999999999996},
      {3, 2, 180, 0, 0.69999999999999996},
      {4, 4, 399.99999999999989, 2.6641358788932124, 0.50000000000000011},
      {5, 4, 799.99999999999989, 3.1910550381471623, 0.50000000000000011},
      {6, 4, 1599.9999999999984, 2.0084252977800219, 0.50000000000000011},
      {7, 4, 3199.9999999999973, 1.8231188723796805, 0.50000000000000011},
  }, "run after a stop");
}

// What the editor's timer does (the values it sends the document, the
// spectra it asks for) reaches no learn result, whenever it runs.
TEST(LearnResults, TheEditorsTimerTickingOnItsOwnThreadChangesNoLearnedValue) {
  for (int offset : {0, 2}) {
    LearnResults render(zc::kLinuxVst3Profile);
    render.Blocks(offset);
    render.StartTimerThread();
    render.Post("1");
    ExpectBands(render.Finish(), kRunsByOffset[static_cast<std::size_t>(offset)], "run with the timer ticking");
  }
}

} // namespace
