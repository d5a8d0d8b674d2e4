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

constexpr int kResultsBlock = 64;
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
  explicit LearnResults(const zc::DeliverableProfile& profile) : p(learn_test::kRate, kResultsBlock, profile) {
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
    const int audioLimit = static_cast<int>(60 * learn_test::kRate / kResultsBlock);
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
        on.push_back({band, p.Value(BandParamIndex(band, BandParam::Shape)),
                      p.Value(BandParamIndex(band, BandParam::Freq)), p.Value(BandParamIndex(band, BandParam::Gain)),
                      p.Value(BandParamIndex(band, BandParam::Q))});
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
  std::vector<double> left = std::vector<double>(kResultsBlock);
  std::vector<double> right = std::vector<double>(kResultsBlock);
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
        {0, 4, 1077, -9.3318428404271998, 6.666666666666667},
        {1, 4, 2997.9999999999977, -8.0306941306978814, 7.9571428571428564},
        {2, 6, 200.00000000000011, 3.5483870884897684, 0.69999999999999996},
        {3, 2, 194.00000000000003, 0, 0.69999999999999996},
        {4, 4, 399.99999999999989, 2.9366997667403041, 0.50000000000000011},
        {5, 4, 799.99999999999989, 3.1626083192432262, 0.50000000000000011},
        {6, 4, 1599.9999999999984, 1.9446866630472641, 0.50000000000000011},
        {7, 4, 3199.9999999999973, 1.8343649318040178, 0.50000000000000011},
    },
    {
        {0, 4, 1077, -9.3317113572785839, 6.666666666666667},
        {1, 4, 2997.9999999999977, -8.0305626475492637, 7.9571428571428564},
        {2, 6, 200.00000000000011, 3.5495211720558331, 0.69999999999999996},
        {3, 2, 194.00000000000003, 0, 0.69999999999999996},
        {4, 4, 399.99999999999989, 2.9374394253820242, 0.50000000000000011},
        {5, 4, 799.99999999999989, 3.163964713771577, 0.50000000000000011},
        {6, 4, 1599.9999999999984, 1.9448972230973709, 0.50000000000000011},
        {7, 4, 3199.9999999999973, 1.8294198509361976, 0.50000000000000011},
        {8, 8, 6399.9999999999945, 4.4734141319112624, 0.69999999999999996},
    },
    {
        {0, 4, 1077, -9.3317113572785839, 6.666666666666667},
        {1, 4, 2997.9999999999977, -8.0305626475492637, 7.9571428571428564},
        {2, 6, 200.00000000000011, 3.5487248471979385, 0.69999999999999996},
        {3, 2, 194.00000000000003, 0, 0.69999999999999996},
        {4, 4, 399.99999999999989, 2.9370779735514105, 0.50000000000000011},
        {5, 4, 799.99999999999989, 3.1628278677118971, 0.50000000000000011},
        {6, 4, 1599.9999999999984, 1.9418469793827953, 0.50000000000000011},
        {7, 4, 3199.9999999999973, 1.8303829268199436, 0.50000000000000011},
    },
    {
        {0, 4, 1077, -9.331338460747487, 6.666666666666667},
        {1, 4, 2997.9999999999977, -8.0312443414684633, 7.9571428571428564},
        {2, 6, 200.00000000000011, 3.5489326440373681, 0.69999999999999996},
        {3, 2, 194.00000000000003, 0, 0.69999999999999996},
        {4, 4, 399.99999999999989, 2.9371655641346806, 0.50000000000000011},
        {5, 4, 799.99999999999989, 3.1637907915061234, 0.50000000000000011},
        {6, 4, 1599.9999999999984, 1.9458147994602939, 0.50000000000000011},
        {7, 4, 3199.9999999999973, 1.8330492189685899, 0.50000000000000011},
        {8, 8, 6399.9999999999945, 4.5217086092901155, 0.69999999999999996},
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
  ExpectBands(keeping.Finish(),
              {
                  {0, 4, 1077, -9.2898853003945874, 6.666666666666667},
                  {1, 4, 2997.9999999999977, -7.988736590665269, 7.9571428571428564},
                  {2, 6, 200.00000000000011, 3.5520519004334332, 0.69999999999999996},
                  {3, 2, 194.00000000000003, 0, 0.69999999999999996},
                  {4, 4, 399.99999999999989, 2.939898354659725, 0.50000000000000011},
                  {5, 4, 799.99999999999989, 3.1764480344842596, 0.50000000000000011},
                  {6, 4, 1599.9999999999984, 1.9507779476727976, 0.50000000000000011},
                  {7, 4, 3199.9999999999973, 1.826469579516683, 0.50000000000000011},
                  {8, 8, 6399.9999999999945, 4.4922492485411354, 0.69999999999999996},
              },
              "restarted run");

  LearnResults stopped(zc::kLinuxVst3Profile);
  stopped.Post("1");
  stopped.Blocks(1201);
  stopped.Post("0");
  stopped.Blocks(302);
  stopped.Post("1");
  ExpectBands(stopped.Finish(),
              {
                  {0, 4, 1077, -9.3367591229624178, 6.666666666666667},
                  {1, 4, 2997.9999999999977, -8.033810412692473, 7.9571428571428564},
                  {2, 6, 200.00000000000011, 3.54547675630036, 0.69999999999999996},
                  {3, 2, 194.00000000000003, 0, 0.69999999999999996},
                  {4, 4, 399.99999999999989, 2.9365912789898587, 0.50000000000000011},
                  {5, 4, 799.99999999999989, 3.1749179726914605, 0.50000000000000011},
                  {6, 4, 1599.9999999999984, 1.9515157850474125, 0.50000000000000011},
                  {7, 4, 3199.9999999999973, 1.8381748775481768, 0.50000000000000011},
                  {8, 8, 6399.9999999999945, 4.5304113469405252, 0.69999999999999996},
              },
              "run after a stop");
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
