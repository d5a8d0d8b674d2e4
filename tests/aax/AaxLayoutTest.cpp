// Every channel configuration through the AAX module, as a host on a mono or
// stereo track with or without a key input prepares it: where each input
// channel is heard, and the side-chain keying "External" dynamics.

#include "AaxModuleFixture.h"
#include "tests/ChannelLayouts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using aax_test::AaxModule;
namespace aax = iplug::aax;
using namespace zc_test::layouts;

// Renders `blocks` blocks through `effect` prepared as main.side-out: the
// left (or only) main channel carries 0.25 at kLeftHz, the right 0.25 at
// kRightHz, every side-chain channel `key` at kKeyHz. Returns each output.
std::vector<std::vector<float>> RenderLayout(aax::AAX_IEffectParameters& effect, const Layout& layout, double key,
                                             int blocks, long& frame) {
  std::vector<std::vector<float>> out(static_cast<std::size_t>(layout.out));
  std::vector<std::vector<float>> in(static_cast<std::size_t>(layout.main + layout.side), std::vector<float>(kBlock));
  std::vector<std::vector<float>> block(static_cast<std::size_t>(layout.out), std::vector<float>(kBlock));
  // Exactly as many pointers as the host has channels: a read past them is
  // a read outside the host's array.
  std::vector<const float*> inputs;
  std::vector<float*> outputs;
  for (auto& channel : in) inputs.push_back(channel.data());
  for (auto& channel : block) outputs.push_back(channel.data());
  for (int b = 0; b < blocks; ++b) {
    for (int i = 0; i < kBlock; ++i, ++frame) {
      for (int c = 0; c < layout.main + layout.side; ++c) {
        in[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
            static_cast<float>(InputSample(c, layout.main, frame, key));
      }
    }
    effect.RenderAudio(inputs.data(), outputs.data(), kBlock);
    for (int c = 0; c < layout.out; ++c) {
      out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(),
                                              block[static_cast<std::size_t>(c)].begin(),
                                              block[static_cast<std::size_t>(c)].end());
    }
  }
  return out;
}

// A mono input is heard on every output, a stereo one on a mono output as
// the mean of both channels, the side-chain on none; with and without the
// side-chain connected.
TEST_F(AaxModule, EveryLayoutHearsEachInputChannelWhereItBelongs) {
  for (const Layout& layout : kLayouts) {
    for (const bool keyConnected : {true, false}) {
      if (!keyConnected && layout.side == 0) continue;
      const Layout run{layout.name, layout.main, keyConnected ? layout.side : 0, layout.out};
      SCOPED_TRACE(std::string(layout.name) + (keyConnected ? "" : " without its side-chain"));
      auto effect = NewEffect();
      ASSERT_NE(effect, nullptr);
      ASSERT_EQ(effect->Prepare(kRate, kBlock, run.main, run.side, run.out), aax::kSuccess);
      long frame = 0;
      const auto out = RenderLayout(*effect, run, 0.5, 16, frame);
      // Expected amplitude of each main tone on each output.
      for (int o = 0; o < run.out; ++o) {
        const double left = Amplitude(out[static_cast<std::size_t>(o)], kLeftHz);
        const double right = Amplitude(out[static_cast<std::size_t>(o)], kRightHz);
        const ToneAmplitudes want = ExpectedTones(run.main, run.out, o);
        EXPECT_NEAR(left, want.left, 0.005) << "output " << o;
        EXPECT_NEAR(right, want.right, 0.005) << "output " << o;
        EXPECT_LT(Amplitude(out[static_cast<std::size_t>(o)], kKeyHz), 1e-4) << "output " << o << " hears the key";
      }
    }
  }
}

// Band 0 as a dynamic bell at the left tone's frequency cutting by up to
// 12 dB, keyed by the side-chain: a loud key pulls the tone on the first
// output down by 12 dB, a silent one leaves it.
TEST_F(AaxModule, ExternalDynamicsDuckFromTheSideChainInEveryLayoutThatHasOne) {
  for (const Layout& layout : kLayouts) {
    if (layout.side == 0) continue;
    for (const double key : {0.0, 0.7}) {
      SCOPED_TRACE(std::string(layout.name) + (key > 0.0 ? " keyed" : " silent key"));
      auto effect = NewEffect();
      ASSERT_NE(effect, nullptr);
      ASSERT_EQ(effect->Prepare(kRate, kBlock, layout.main, layout.side, layout.out), aax::kSuccess);
      const std::pair<int, double> plain[] = {{0, 1.0},  {1, kLeftHz}, {2, -12.0}, {10, 1.0},
                                              {11, 0.0}, {12, -40.0},  {13, 1.0},  {15, 3.0}};
      for (const auto& [index, value] : plain) {
        ASSERT_EQ(effect->SetParameterNormalizedValue(index, Normalised(*effect, index, value)), aax::kSuccess);
      }
      long frame = 0;
      const auto out = RenderLayout(*effect, layout, key, 40, frame);
      const double tone = ExpectedTones(layout.main, layout.out, 0).left;
      const double changeDb = 20.0 * std::log10(Amplitude(out[0], kLeftHz) / tone);
      EXPECT_NEAR(changeDb, key > 0.0 ? -12.0 : 0.0, 0.5);
    }
  }
}

} // namespace
