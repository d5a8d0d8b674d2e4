// The AAX module's effect driven from two threads, as AAX hosts do: the audio
// thread renders without pause while another thread sets parameters,
// prepares the effect again or gives it a new controller. The audio objects
// change only on the audio thread or while no block runs; every block comes
// out as audio or silence. The sanitizer trees run this suite, and the
// Windows stage runs it against the Windows DLL under Wine.

#include "AaxModuleFixture.h"
#include "plugin/Parameters.h"
#include "tests/HostThreads.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using aax_test::AaxModule;
using zc::BandParam;
using zc::BandParamIndex;
namespace aax = iplug::aax;

constexpr int kLargestBlock = 512;
constexpr float kUnwritten = 9.0f; // in the output buffers before each render

// A controller that may be called from any thread.
struct LatencyController : aax::AAX_IController {
  std::atomic<int> latency{-1};
  aax::Result SetSignalLatency(int samples) override {
    latency.store(samples);
    return aax::kSuccess;
  }
  aax::Result GetSignalLatency(int* samples) const override {
    *samples = latency.load();
    return aax::kSuccess;
  }
};

// The audio thread: stereo with a stereo side-chain, blocks of 64 frames and
// now and then one longer than a small preparation allows.
class Renders {
public:
  explicit Renders(aax::AAX_IEffectParameters& audioEffect) : effect(audioEffect) {}

  void Step() {
    const long long n = renders.fetch_add(1);
    const int frames = n % 8 == 7 ? kLargestBlock : 64;
    for (int i = 0; i < frames; ++i) {
      const auto s = static_cast<float>(0.25 * std::sin(0.05 * static_cast<double>(n * 64 + i)));
      in[0][static_cast<std::size_t>(i)] = in[1][static_cast<std::size_t>(i)] = s;
      in[2][static_cast<std::size_t>(i)] = in[3][static_cast<std::size_t>(i)] = 0.5f * s;
    }
    for (auto& channel : out) std::fill(channel.begin(), channel.end(), kUnwritten);
    const float* inputs[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    effect.RenderAudio(inputs, outputs, frames);
    for (const auto& channel : out) {
      for (int i = 0; i < frames; ++i) {
        const float v = channel[static_cast<std::size_t>(i)];
        if ((!std::isfinite(v) || v == kUnwritten) && fault.empty()) {
          fault = "render " + std::to_string(n) + " frame " + std::to_string(i) + ": " + std::to_string(v);
        }
      }
    }
  }

  std::atomic<long long> renders{0};
  std::string fault; // the first sample neither audio nor silence

private:
  aax::AAX_IEffectParameters& effect;
  std::vector<std::vector<float>> in = std::vector<std::vector<float>>(4, std::vector<float>(kLargestBlock));
  std::vector<std::vector<float>> out = std::vector<std::vector<float>>(2, std::vector<float>(kLargestBlock));
};

// The host's other thread.
class HostCalls {
public:
  explicit HostCalls(aax::AAX_IEffectParameters& parameters) : effect(parameters) {}

  double Value() { return std::uniform_real_distribution<double>(0.0, 1.0)(random); }
  void SetAnyParameter() {
    const int index = static_cast<int>(random() % static_cast<unsigned>(effect.NumberOfParameters()));
    effect.SetParameterNormalizedValue(index, Value());
  }
  // What rebuilds a band's filters and analog offsets.
  void SetBandFilter() {
    static constexpr BandParam kParams[] = {BandParam::On,   BandParam::Shape, BandParam::Analog,
                                            BandParam::Freq, BandParam::SatOn, BandParam::Q};
    const int band = static_cast<int>(random() % 8);
    const BandParam param = kParams[random() % std::size(kParams)];
    effect.SetParameterNormalizedValue(BandParamIndex(band, param), param == BandParam::On ? 1.0 : Value());
  }
  // A rate between 16 and 192 kHz, a largest block of 32 or 512 frames.
  void PrepareAnew() {
    const double rate = std::uniform_real_distribution<double>(16000.0, 192000.0)(random);
    effect.Prepare(rate, random() % 2 == 0 ? 32 : kLargestBlock, 2, 2, 2);
  }
  void InitializeAnew() { effect.Initialize(&controllers[calls++ % 2]); }

  LatencyController controllers[2];

private:
  aax::AAX_IEffectParameters& effect;
  std::mt19937 random{35};
  long long calls = 0;
};

TEST_F(AaxModule, CallsFromAnotherThreadReachTheAudioOnlyBetweenRenders) {
  struct Row {
    const char* calls;
    void (*make)(HostCalls&);
    // Renders let through after each call: after a set-up, two, the second
    // of which starts once the gate is open again.
    long long rendersBetween;
  };
  const Row rows[] = {
      {"set any parameter to any value", [](HostCalls& h) { h.SetAnyParameter(); }, 0},
      {"switch bands on, set their shapes, analog emulation, saturation", [](HostCalls& h) { h.SetBandFilter(); }, 0},
      {"prepare at a new rate and largest block", [](HostCalls& h) { h.PrepareAnew(); }, 2},
      {"initialize with another controller", [](HostCalls& h) { h.InitializeAnew(); }, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.calls);
    auto effect = NewEffect();
    ASSERT_NE(effect, nullptr);
    HostCalls host(*effect);
    ASSERT_EQ(effect->Initialize(&host.controllers[0]), aax::kSuccess);
    ASSERT_EQ(effect->Prepare(48000.0, kLargestBlock, 2, 2, 2), aax::kSuccess);
    for (int band = 0; band < 4; ++band) effect->SetParameterNormalizedValue(BandParamIndex(band, BandParam::On), 1.0);
    Renders audio(*effect);
    zc_test::RunBesideAudio([&] { audio.Step(); },
                            [&] {
                              row.make(host);
                              zc_test::LetAudioThrough(audio.renders, row.rendersBetween);
                            });
    EXPECT_EQ(audio.fault, "");
    std::printf("%s: %lld renders\n", row.calls, audio.renders.load());

    // On one thread again: a value reads back at once and the effect renders.
    const int gain = BandParamIndex(0, BandParam::Gain);
    const double sixDb = Normalised(*effect, gain, 6.0);
    ASSERT_EQ(effect->SetParameterNormalizedValue(gain, sixDb), aax::kSuccess);
    EXPECT_EQ(effect->GetParameterNormalizedValue(gain), sixDb);
    ASSERT_EQ(effect->Prepare(48000.0, kLargestBlock, 2, 2, 2), aax::kSuccess);
    for (int block = 0; block < 4; ++block) audio.Step();
    EXPECT_EQ(audio.fault, "");
  }
}

} // namespace
