// The bundle driven from two threads, as hosts do: the audio thread calls
// process without pause while another thread deactivates, sets up and
// arranges the plug-in, not waiting for the block in progress. Whatever the
// second thread does, a block finishes on what it started with, and a block
// that arrives while the plug-in is inactive or being set up is answered at
// once with silence. After each round the second thread lets a block
// through, as a host's audio runs between its calls, so that its next round
// meets the block after it in progress. The sanitizer trees run this suite.

#include "BundleFixture.h"
#include "plugin/Parameters.h"
#include "tests/HostThreads.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace zc::vst3host;
using namespace zc::vst3host::testing;
using zc::BandParam;
using zc::BandParamIndex;

constexpr int32_t kSmallBlock = 32;
constexpr int32_t kLargeBlock = 4096;
constexpr double kUnwritten = 9.0; // in the output buffers before each call

// The host's calls other than process, made on the second thread.
class HostCalls {
public:
  explicit HostCalls(PluginInstance& plugin) : component(plugin.Component()), processor(plugin.Processor()) {}

  void SetProcessing(bool on) { v3_cpp_obj(processor)->set_processing(processor, on ? 1 : 0); }
  void SetActive(bool on) { v3_cpp_obj(component)->set_active(component, on ? 1 : 0); }
  // A rate between 16 and 192 kHz, a largest block of 32 or 4096 frames.
  void SetUpAnew() {
    const double rate = std::uniform_real_distribution<double>(16000.0, 192000.0)(random);
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_64, random() % 2 == 0 ? kSmallBlock : kLargeBlock, rate};
    v3_cpp_obj(processor)->setup_processing(processor, &setup);
  }
  // Mono or stereo main input and output, no side-chain.
  void ArrangeAnew() {
    const v3_speaker_arrangement layout = iplug::vst3::ArrangementFor(random() % 2 == 0 ? 1 : 2);
    v3_speaker_arrangement in[2] = {layout, iplug::vst3::kArrangementEmpty};
    v3_speaker_arrangement out[1] = {layout};
    v3_cpp_obj(processor)->set_bus_arrangements(processor, in, 2, out, 1);
  }

private:
  v3_component** component;
  v3_audio_processor** processor;
  std::mt19937 random{35};
};

// The audio thread: stereo blocks, mostly small, now and then one larger than
// a small set-up allows and a call that only carries parameter changes, each
// with a change that rebuilds a band's filters.
class AudioCalls {
public:
  explicit AudioCalls(PluginInstance& instance) : plugin(instance) {}

  void Step() {
    const long long n = calls++;
    const int32_t frames = n % 16 == 15 ? 0 : n % 16 == 7 ? kLargeBlock : kSmallBlock;
    changes.Clear();
    const Change& change = kChanges[static_cast<std::size_t>(n) % std::size(kChanges)];
    changes.QueueFor(static_cast<v3_param_id>(BandParamIndex(change.band, change.param)))->Add(0, change.value);
    for (int32_t i = 0; i < frames; ++i) {
      in0[static_cast<std::size_t>(i)] = 0.25 * std::sin(0.05 * static_cast<double>(n * kSmallBlock + i));
      in1[static_cast<std::size_t>(i)] = -in0[static_cast<std::size_t>(i)];
    }
    std::fill(out0.begin(), out0.end(), kUnwritten);
    std::fill(out1.begin(), out1.end(), kUnwritten);
    double* in[2] = {in0.data(), in1.data()};
    double* out[2] = {out0.data(), out1.data()};
    const v3_result result = plugin.Process(in, out, 2, frames, changes.Interface());

    if (frames == 0) {
      Expect(result == V3_OK, "a call with parameter changes only was refused");
    } else if (result == V3_OK) {
      processed.fetch_add(1);
      Expect(Every(frames, [](double v) { return std::isfinite(v) && v != kUnwritten; }), "a block not written");
    } else if (result == iplug::vst3::kNotInitialized) {
      ++turnedAway;
      Expect(Every(frames, [](double v) { return v == 0.0; }), "a block turned away without silence");
    } else {
      Expect(result == iplug::vst3::kInvalidArgument && frames == kLargeBlock, "an unexpected answer");
    }
  }

  std::atomic<long long> processed{0}; // blocks with audio
  long long turnedAway = 0;
  std::string fault; // the first unexpected answer

private:
  struct Change {
    int band;
    BandParam param;
    double value;
  };
  static constexpr Change kChanges[] = {
      {0, BandParam::On, 1.0},    {0, BandParam::Shape, 0.0},  {1, BandParam::On, 1.0},    {1, BandParam::Analog, 1.0},
      {0, BandParam::Shape, 0.5}, {2, BandParam::On, 1.0},     {2, BandParam::SatOn, 1.0}, {1, BandParam::Freq, 0.8},
      {0, BandParam::Shape, 1.0}, {1, BandParam::Analog, 0.0}, {2, BandParam::DynOn, 1.0}, {1, BandParam::Shape, 0.3},
      {0, BandParam::Gain, 0.9},  {2, BandParam::DynOn, 0.0},  {1, BandParam::Freq, 0.2},
  };

  template <class Test> bool Every(int32_t frames, Test&& test) const {
    for (int32_t i = 0; i < frames; ++i) {
      if (!test(out0[static_cast<std::size_t>(i)]) || !test(out1[static_cast<std::size_t>(i)])) return false;
    }
    return true;
  }
  void Expect(bool holds, const char* what) {
    if (!holds && fault.empty()) fault = std::string(what) + " at call " + std::to_string(calls - 1);
  }

  PluginInstance& plugin;
  HostParamChanges changes{4};
  long long calls = 0;
  std::vector<double> in0 = std::vector<double>(kLargeBlock), in1 = std::vector<double>(kLargeBlock);
  std::vector<double> out0 = std::vector<double>(kLargeBlock), out1 = std::vector<double>(kLargeBlock);
};

TEST_F(Vst3Binary, SetUpCallsOnAnotherThreadNeverChangeTheBlockInProgress) {
  struct Row {
    const char* calls;
    void (*make)(HostCalls&);
  };
  const Row rows[] = {
      {"stop, deactivate, set up at a new rate and largest block, activate, start",
       [](HostCalls& h) {
         h.SetProcessing(false);
         h.SetActive(false);
         h.SetUpAnew();
         h.SetActive(true);
         h.SetProcessing(true);
       }},
      {"deactivate and activate again",
       [](HostCalls& h) {
         h.SetActive(false);
         h.SetActive(true);
       }},
      {"deactivate, arrange mono or stereo, set up, activate",
       [](HostCalls& h) {
         h.SetActive(false);
         h.ArrangeAnew();
         h.SetUpAnew();
         h.SetActive(true);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.calls);
    auto plugin = NewInstance();
    ASSERT_TRUE(plugin);
    std::string error;
    ASSERT_TRUE(plugin->Start(48000.0, kLargeBlock, 2, error)) << error;
    HostCalls calls(*plugin);
    AudioCalls audio(*plugin);
    zc_test::RunBesideAudio([&] { audio.Step(); },
                            [&] {
                              row.make(calls);
                              zc_test::LetAudioThrough(audio.processed, 1);
                            });
    EXPECT_EQ(audio.fault, "");
    EXPECT_GT(audio.processed.load(), 0);
    std::printf("%s: %lld blocks processed, %lld turned away\n", row.calls, audio.processed.load(), audio.turnedAway);

    // Set up again on one thread, the instance plays as before.
    calls.SetProcessing(false);
    calls.SetActive(false);
    plugin->Stop();
    ASSERT_TRUE(plugin->Start(48000.0, kLargeBlock, 2, error)) << error;
    std::vector<double> in(kSmallBlock, 0.1), out0(kSmallBlock), out1(kSmallBlock);
    double* ins[2] = {in.data(), in.data()};
    double* outs[2] = {out0.data(), out1.data()};
    ASSERT_EQ(plugin->Process(ins, outs, 2, kSmallBlock), V3_OK);
    for (double v : out0) ASSERT_TRUE(std::isfinite(v));
  }
}

} // namespace
