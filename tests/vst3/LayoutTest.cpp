// Every channel configuration of the bundle as a host arranges its buses:
// where each input channel is heard, and side-chain buses handed over
// without buffers.

#include "BundleFixture.h"

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

using namespace zc::vst3host;
using namespace zc::vst3host::testing;

struct Layout {
  const char* name;
  int32_t channels[3]; // main, side-chain, output
};

constexpr Layout kLayouts[] = {{"1-1", {1, 0, 1}},   {"1.1-1", {1, 1, 1}}, {"1.2-1", {1, 2, 1}},
                               {"1.2-2", {1, 2, 2}}, {"2.1-1", {2, 1, 1}}, {"2.1-2", {2, 1, 2}},
                               {"2-2", {2, 0, 2}},   {"2.2-2", {2, 2, 2}}};

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
// Whole periods in an analysed stretch of 4096 frames.
constexpr double kLeftHz = 375.0;
constexpr double kRightHz = 1500.0;
constexpr double kKeyHz = 3000.0;

double Amplitude(const std::vector<double>& x, double hz)
{
  constexpr std::size_t kSpan = 4096;
  std::complex<double> sum = 0.0;
  for (std::size_t n = x.size() - kSpan; n < x.size(); ++n) {
    sum += x[n] * std::polar(1.0, -2.0 * M_PI * hz * static_cast<double>(n) / kRate);
  }
  return 2.0 * std::abs(sum) / static_cast<double>(kSpan);
}

// The left (or only) main channel carries 0.25 at kLeftHz, the right 0.25 at
// kRightHz, each side-chain channel 0.5 at kKeyHz.
double InputSample(int channel, int mainChannels, long frame)
{
  const double t = static_cast<double>(frame) / kRate;
  if (channel >= mainChannels) return 0.5 * std::sin(2.0 * M_PI * kKeyHz * t);
  return 0.25 * std::sin(2.0 * M_PI * (channel == 0 ? kLeftHz : kRightHz) * t);
}

// A mono input is heard on every output, a stereo one on a mono output as
// the mean of both channels, the side-chain on none; with the side-chain bus
// active and inactive.
TEST_F(Vst3Binary, EveryLayoutHearsEachInputChannelWhereItBelongs)
{
  for (const Layout& layout : kLayouts) {
    const auto [mainCount, sideCount, outCount] = layout.channels;
    for (const bool keyActive : {true, false}) {
      if (!keyActive && sideCount == 0) continue;
      SCOPED_TRACE(std::string(layout.name) + (keyActive ? "" : " with its side-chain inactive"));
      auto plugin = NewInstance();
      ASSERT_TRUE(plugin);
      std::string error;
      ASSERT_TRUE(plugin->Start(kRate, kBlock, layout.channels, error, keyActive)) << error;
      std::vector<std::vector<double>> out(static_cast<std::size_t>(outCount));
      long frame = 0;
      for (int b = 0; b < 16; ++b) {
        std::vector<std::vector<double>> in(static_cast<std::size_t>(mainCount + sideCount), std::vector<double>(kBlock));
        std::vector<std::vector<double>> block(static_cast<std::size_t>(outCount), std::vector<double>(kBlock));
        for (int i = 0; i < kBlock; ++i, ++frame) {
          for (int c = 0; c < mainCount + sideCount; ++c) {
            in[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = InputSample(c, mainCount, frame);
          }
        }
        std::vector<double*> mainPointers, keyPointers, outPointers;
        for (int c = 0; c < mainCount + sideCount; ++c) {
          (c < mainCount ? mainPointers : keyPointers).push_back(in[static_cast<std::size_t>(c)].data());
        }
        for (auto& channel : block) outPointers.push_back(channel.data());
        ASSERT_EQ(plugin->Process(mainPointers.data(), keyPointers.data(), outPointers.data(), kBlock), V3_OK);
        for (int c = 0; c < outCount; ++c) {
          auto& whole = out[static_cast<std::size_t>(c)];
          whole.insert(whole.end(), block[static_cast<std::size_t>(c)].begin(), block[static_cast<std::size_t>(c)].end());
        }
      }
      for (int o = 0; o < outCount; ++o) {
        double wantLeft = 0.25;
        double wantRight = 0.0;
        if (mainCount == 2 && outCount == 1) {
          wantLeft = wantRight = 0.125;
        } else if (mainCount == 2) {
          wantLeft = o == 0 ? 0.25 : 0.0;
          wantRight = o == 1 ? 0.25 : 0.0;
        }
        const auto& x = out[static_cast<std::size_t>(o)];
        EXPECT_NEAR(Amplitude(x, kLeftHz), wantLeft, 0.005) << "output " << o;
        EXPECT_NEAR(Amplitude(x, kRightHz), wantRight, 0.005) << "output " << o;
        EXPECT_LT(Amplitude(x, kKeyHz), 1e-4) << "output " << o << " hears the key";
      }
    }
  }
}

}  // namespace
