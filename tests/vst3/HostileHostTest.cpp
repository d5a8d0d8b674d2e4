// Faults a hostile host found through the bundle's binary interface: each
// case drives the built plug-in the way such a host did.

#include "BundleFixture.h"
#include "tests/ResidentMemory.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

namespace {

using namespace zc::vst3host;
using namespace zc::vst3host::testing;

constexpr int kParamsPerBand = 16;
constexpr v3_param_id SoloId(int band) { return static_cast<v3_param_id>(band * kParamsPerBand + 4); }

double Normalised(PluginInstance& plugin, v3_param_id id) {
  return v3_cpp_obj(plugin.Controller())->get_parameter_normalised(plugin.Controller(), id);
}

std::vector<int> SoloedBands(PluginInstance& plugin) {
  std::vector<int> soloed;
  for (int band = 0; band < 36; ++band) {
    if (Normalised(plugin, SoloId(band)) >= 0.5) soloed.push_back(band);
  }
  return soloed;
}

// However a solo arrives, one band at most holds it, and the saved state
// reads back as it was.
TEST_F(Vst3Binary, OneSoloAtMostOnEveryPathAndThroughTheState) {
  auto plugin = NewInstance();
  ASSERT_TRUE(plugin);
  v3_edit_controller** c = plugin->Controller();

  // The controller's own path.
  ASSERT_EQ(v3_cpp_obj(c)->set_parameter_normalised(c, SoloId(3), 1.0), V3_OK);
  ASSERT_EQ(v3_cpp_obj(c)->set_parameter_normalised(c, SoloId(7), 1.0), V3_OK);
  EXPECT_EQ(SoloedBands(*plugin), std::vector<int>{7});

  std::vector<uint8_t> state;
  ASSERT_TRUE(plugin->SaveState(state));
  auto restored = NewInstance();
  ASSERT_TRUE(restored);
  ASSERT_TRUE(restored->LoadState(state));
  EXPECT_EQ(SoloedBands(*restored), std::vector<int>{7});

  // The process call, two solos in one block.
  std::string error;
  ASSERT_TRUE(plugin->Start(48000.0, 64, 2, error)) << error;
  HostParamChanges changes;
  changes.QueueFor(SoloId(12))->Add(0, 1.0);
  changes.QueueFor(SoloId(20))->Add(10, 1.0);
  std::vector<double> silence(64, 0.0), out0(64), out1(64);
  double* in[2] = {silence.data(), silence.data()};
  double* out[2] = {out0.data(), out1.data()};
  ASSERT_EQ(plugin->Process(in, out, 2, 64, changes.Interface()), V3_OK);
  EXPECT_EQ(SoloedBands(*plugin), std::vector<int>{20});

  // Released through the controller: no solo is left.
  ASSERT_EQ(v3_cpp_obj(c)->set_parameter_normalised(c, SoloId(20), 0.0), V3_OK);
  EXPECT_TRUE(SoloedBands(*plugin).empty());
}

// A host may announce any largest block; what the plug-in holds for it stays
// a piece's worth, and blocks longer than a piece still come out whole, with
// parameter changes landing on their frame.
TEST_F(Vst3Binary, HugeAnnouncedBlockCostsLittleAndLongBlocksPassInPieces) {
  auto plugin = NewInstance();
  ASSERT_TRUE(plugin);
  const long before = ResidentKiB();
  std::string error;
  ASSERT_TRUE(plugin->Start(96000.0, 16777216, 2, error)) << error;
  EXPECT_LT(ResidentKiB() - before, 64L * 1024) << "KiB taken for the announced block";

  constexpr int kFrames = 20000; // more than two pieces
  constexpr int kChangeAt = 17000;
  std::vector<double> left(kFrames), right(kFrames), out0(kFrames), out1(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    left[static_cast<std::size_t>(i)] = 0.5 * std::sin(0.01 * i);
    right[static_cast<std::size_t>(i)] = 0.25 * std::cos(0.013 * i);
  }
  HostParamChanges changes;
  changes.QueueFor(581)->Add(kChangeAt, 0.0); // output gain to its lowest, -30 dB
  double* in[2] = {left.data(), right.data()};
  double* out[2] = {out0.data(), out1.data()};
  ASSERT_EQ(plugin->Process(in, out, 2, kFrames, changes.Interface()), V3_OK);
  for (int i = 0; i < kFrames; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const double gain = i < kChangeAt ? 1.0 : std::pow(10.0, -30.0 / 20.0);
    ASSERT_NEAR(out0[k], gain * left[k], 1e-9) << i;
    ASSERT_NEAR(out1[k], gain * right[k], 1e-9) << i;
  }
}

std::vector<double> AllNormalised(PluginInstance& plugin) {
  std::vector<double> values;
  for (int32_t i = 0; i < 586; ++i) {
    v3_param_info info{};
    v3_cpp_obj(plugin.Controller())->get_parameter_info(plugin.Controller(), i, &info);
    values.push_back(Normalised(plugin, info.param_id));
  }
  return values;
}

// A component state as the host stores it: the chunk, then the bypass word.
std::vector<uint8_t> ComponentState(const std::string& text, int32_t bypass) {
  std::vector<uint8_t> bytes(4);
  const auto length = static_cast<int32_t>(text.size());
  std::memcpy(bytes.data(), &length, 4);
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.resize(bytes.size() + 4);
  std::memcpy(bytes.data() + bytes.size() - 4, &bypass, 4);
  return bytes;
}

// Damaged project states are refused whole, the host hears of it, and every
// parameter and the bypass stay as they were; the stored forms still load.
TEST_F(Vst3Binary, DamagedProjectStatesAreRefusedAndStoredFormsStillLoad) {
  auto source = NewInstance();
  ASSERT_TRUE(source);
  v3_edit_controller** c = source->Controller();
  for (v3_param_id id : {1u, 6u, 17u, 300u}) ASSERT_EQ(v3_cpp_obj(c)->set_parameter_normalised(c, id, 0.3), V3_OK);
  std::vector<uint8_t> stored;
  ASSERT_TRUE(source->SaveState(stored));
  const std::string text(stored.begin() + 4, stored.end() - 4);
  const auto damaged = [&](const std::string& what, const std::string& with) {
    std::string copy = text;
    return copy.replace(copy.find(what), what.size(), with);
  };
  const std::string freq = "\"name\":\"Eq Freq 2\",\"value\":";
  const std::pair<const char*, std::string> cases[] = {
      {"last brace cut", text.substr(0, text.size() - 1)},
      {"number beyond double", damaged(freq, freq + "1e400,\"x\":")},
      {"boolean for a number", damaged(freq, freq + "true,\"x\":")},
  };
  for (const auto& [what, bytes] : cases) {
    auto plugin = NewInstance();
    ASSERT_TRUE(plugin);
    const std::vector<double> before = AllNormalised(*plugin);
    HostStream stream(ComponentState(bytes, 1));
    EXPECT_NE(v3_cpp_obj(plugin->Component())->set_state(plugin->Component(), stream.Interface()), V3_OK) << what;
    EXPECT_EQ(AllNormalised(*plugin), before) << what;
  }

  // The state as stored, and the framework's plain list of values.
  auto fromDocument = NewInstance();
  ASSERT_TRUE(fromDocument);
  ASSERT_TRUE(fromDocument->LoadState(stored));
  EXPECT_EQ(AllNormalised(*fromDocument), AllNormalised(*source));
  std::vector<uint8_t> plainList;
  for (int32_t i = 0; i < 585; ++i) {
    const double plain = v3_cpp_obj(c)->normalised_parameter_to_plain(c, static_cast<v3_param_id>(i),
                                                                      Normalised(*source, static_cast<v3_param_id>(i)));
    const auto* raw = reinterpret_cast<const uint8_t*>(&plain);
    plainList.insert(plainList.end(), raw, raw + 8);
  }
  plainList.insert(plainList.end(), {1, 0, 0, 0}); // bypassed
  auto fromPlainList = NewInstance();
  ASSERT_TRUE(fromPlainList);
  ASSERT_TRUE(fromPlainList->LoadState(plainList));
  std::vector<double> expected = AllNormalised(*source);
  // The bypass word decides, and "Bypass" follows it.
  expected.back() = 1.0;
  expected[584] = 1.0;
  const std::vector<double> loaded = AllNormalised(*fromPlainList);
  ASSERT_EQ(loaded.size(), expected.size());
  for (std::size_t i = 0; i < loaded.size(); ++i) EXPECT_NEAR(loaded[i], expected[i], 1e-12) << i;
}

double ToNormalised(PluginInstance& plugin, v3_param_id id, double plain) {
  return v3_cpp_obj(plugin.Controller())->plain_parameter_to_normalised(plugin.Controller(), id, plain);
}

// Band 0 as a dynamic bell at 1 kHz cutting by up to 12 dB, its detector on
// the side-chain ("External"), set through the first process call.
void MakeKeyedCut(PluginInstance& plugin, HostParamChanges& changes) {
  const std::pair<v3_param_id, double> plain[] = {{0, 1.0},  {1, 1000.0}, {2, -12.0}, {10, 1.0},
                                                  {11, 0.0}, {12, -40.0}, {13, 1.0},  {15, 3.0}};
  for (const auto& [id, value] : plain) changes.QueueFor(id)->Add(0, ToNormalised(plugin, id, value));
}

// Renders `blocks` stereo blocks of 256 frames of a 1 kHz tone at -12 dBFS
// with `changes` in the first; the level of the last quarter, in dBFS.
double ToneLevelDb(PluginInstance& plugin, int blocks, HostParamChanges* changes = nullptr) {
  constexpr int kBlock = 256;
  std::vector<double> heard;
  for (int b = 0; b < blocks; ++b) {
    std::vector<double> in0(kBlock), in1(kBlock), out0(kBlock), out1(kBlock);
    for (int i = 0; i < kBlock; ++i) {
      in0[static_cast<std::size_t>(i)] = in1[static_cast<std::size_t>(i)] =
          0.25 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(b * kBlock + i) / 48000.0);
    }
    double* in[2] = {in0.data(), in1.data()};
    double* out[2] = {out0.data(), out1.data()};
    EXPECT_EQ(plugin.Process(in, out, 2, kBlock, b == 0 && changes != nullptr ? changes->Interface() : nullptr), V3_OK);
    heard.insert(heard.end(), out0.begin(), out0.end());
  }
  double sum = 0.0;
  const std::size_t from = heard.size() * 3 / 4;
  for (std::size_t i = from; i < heard.size(); ++i) sum += heard[i] * heard[i];
  return 10.0 * std::log10(sum / static_cast<double>(heard.size() - from));
}

// A solo that a recall switches off, or moves, leaves nothing behind: after
// the recall the plug-in plays what a fresh instance given the same state
// plays, with constant loudness off and on.
TEST_F(Vst3Binary, RecallPlaysTheRecalledStateWhateverWasSoloedBefore) {
  struct Case {
    int soloBefore;  // band soloed before the recall
    int soloInState; // band soloed in the recalled state, -1 for none
  };
  const Case cases[] = {{0, -1}, {1, -1}, {0, 1}, {1, 0}};
  constexpr int kBlocks = 600; // 3.2 s: constant loudness settles
  for (const bool constantLoudness : {false, true}) {
    for (const Case& k : cases) {
      SCOPED_TRACE("solo " + std::to_string(k.soloBefore) + " before, " + std::to_string(k.soloInState) +
                   " in the state" + (constantLoudness ? ", constant loudness" : ""));
      // The state: a -18 dB cut at 1 kHz in band 0 and a +6 dB bell at 4 kHz
      // in band 1.
      auto author = NewInstance();
      ASSERT_TRUE(author);
      std::string error;
      ASSERT_TRUE(author->Start(48000.0, 256, 2, error)) << error;
      const std::pair<v3_param_id, double> plain[] = {
          {0, 1.0}, {1, 1000.0}, {2, -18.0}, {16, 1.0}, {17, 4000.0}, {18, 6.0}, {583, constantLoudness ? 1.0 : 0.0}};
      HostParamChanges settings;
      for (const auto& [id, value] : plain) settings.QueueFor(id)->Add(0, ToNormalised(*author, id, value));
      if (k.soloInState >= 0) settings.QueueFor(SoloId(k.soloInState))->Add(0, 1.0);
      ToneLevelDb(*author, 2, &settings);
      std::vector<uint8_t> state;
      ASSERT_TRUE(author->SaveState(state));

      auto fresh = NewInstance();
      ASSERT_TRUE(fresh);
      ASSERT_TRUE(fresh->Start(48000.0, 256, 2, error)) << error;
      ASSERT_TRUE(fresh->LoadState(state));
      const double expectedDb = ToneLevelDb(*fresh, kBlocks);

      auto recalled = NewInstance();
      ASSERT_TRUE(recalled);
      ASSERT_TRUE(recalled->Start(48000.0, 256, 2, error)) << error;
      HostParamChanges soloed;
      for (const auto& [id, value] : plain) soloed.QueueFor(id)->Add(0, ToNormalised(*recalled, id, value));
      soloed.QueueFor(SoloId(k.soloBefore))->Add(0, 1.0);
      ToneLevelDb(*recalled, 40, &soloed);
      ASSERT_TRUE(recalled->LoadState(state));
      EXPECT_NEAR(ToneLevelDb(*recalled, kBlocks), expectedDb, 0.2);
      EXPECT_EQ(SoloedBands(*recalled), SoloedBands(*fresh));
    }
  }
}

double RmsDb(const std::vector<double>& x, std::size_t from) {
  double sum = 0.0;
  for (std::size_t i = from; i < x.size(); ++i) sum += x[i] * x[i];
  return 10.0 * std::log10(sum / static_cast<double>(x.size() - from));
}

// A 1 kHz tone at -12 dBFS through the keyed cut while the side-chain carries
// `key` in every channel; the tone's change in dB over the last half.
class KeyedCut {
public:
  KeyedCut(PluginInstance& instance, const int32_t (&layout)[3])
      : plugin(instance), channels(layout[0], layout[1], layout[2]) {}

  double Run(double keyAmplitude, int blocks, bool poisonFirstKeyBlock = false) {
    constexpr int kBlock = 256;
    const auto [mainCount, sideCount, outCount] = channels;
    std::vector<double> toneIn, toneOut;
    for (int b = 0; b < blocks; ++b) {
      std::vector<std::vector<double>> in(static_cast<std::size_t>(mainCount), std::vector<double>(kBlock));
      std::vector<std::vector<double>> key(static_cast<std::size_t>(sideCount), std::vector<double>(kBlock));
      std::vector<std::vector<double>> out(static_cast<std::size_t>(outCount), std::vector<double>(kBlock));
      for (int i = 0; i < kBlock; ++i, ++frame) {
        const double phase = 2.0 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / 48000.0;
        for (auto& channel : in) channel[static_cast<std::size_t>(i)] = 0.25 * std::sin(phase);
        for (auto& channel : key) channel[static_cast<std::size_t>(i)] = keyAmplitude * std::sin(3.0 * phase);
      }
      if (poisonFirstKeyBlock && b == 0) {
        for (auto& channel : key) channel[7] = std::nan("");
      }
      std::vector<double*> inPointers, keyPointers, outPointers;
      for (auto& channel : in) inPointers.push_back(channel.data());
      for (auto& channel : key) keyPointers.push_back(channel.data());
      for (auto& channel : out) outPointers.push_back(channel.data());
      HostParamChanges changes;
      if (frame == kBlock) MakeKeyedCut(plugin, changes);
      EXPECT_EQ(plugin.Process(inPointers.data(), keyPointers.data(), outPointers.data(), kBlock, changes.Interface()),
                V3_OK);
      toneIn.insert(toneIn.end(), in[0].begin(), in[0].end());
      toneOut.insert(toneOut.end(), out[0].begin(), out[0].end());
    }
    for (double x : toneOut) EXPECT_TRUE(std::isfinite(x));
    return RmsDb(toneOut, toneOut.size() / 2) - RmsDb(toneIn, toneIn.size() / 2);
  }

private:
  PluginInstance& plugin;
  std::tuple<int32_t, int32_t, int32_t> channels;
  long frame = 0;
};

// Every layout with a side-chain bus: "External" hears that bus, mono or
// stereo, beside a mono or stereo main path.
TEST_F(Vst3Binary, ExternalDynamicsHearTheSideChainInEveryLayout) {
  const int32_t layouts[][3] = {{1, 1, 1}, {1, 2, 1}, {1, 2, 2}, {2, 1, 1}, {2, 1, 2}, {2, 2, 2}};
  for (const auto& layout : layouts) {
    const std::string name =
        std::to_string(layout[0]) + "." + std::to_string(layout[1]) + "-" + std::to_string(layout[2]);
    for (const double key : {0.0, 0.7}) {
      auto plugin = NewInstance();
      ASSERT_TRUE(plugin);
      std::string error;
      ASSERT_TRUE(plugin->Start(48000.0, 256, layout, error)) << name << ": " << error;
      KeyedCut cut(*plugin, layout);
      const double changeDb = cut.Run(key, 80);
      if (key > 0.0) {
        EXPECT_NEAR(changeDb, -12.0, 0.5) << name;
      } else {
        EXPECT_NEAR(changeDb, 0.0, 0.2) << name;
      }
    }
  }
}

// A side-chain sample that is not a number is silence, like one on the main
// input: the key that pulled the band down does so again right after.
TEST_F(Vst3Binary, NonFiniteSideChainLeavesExternalDynamicsWorking) {
  for (const auto& layout : {std::to_array<int32_t>({2, 2, 2}), std::to_array<int32_t>({1, 1, 1})}) {
    const int32_t channels[3] = {layout[0], layout[1], layout[2]};
    auto plugin = NewInstance();
    ASSERT_TRUE(plugin);
    std::string error;
    ASSERT_TRUE(plugin->Start(48000.0, 256, channels, error)) << error;
    KeyedCut cut(*plugin, channels);
    EXPECT_NEAR(cut.Run(0.7, 60), -12.0, 0.5);
    EXPECT_NEAR(cut.Run(0.7, 60, true), -12.0, 0.5) << "after a NaN in the side-chain";
    plugin->Stop();
    ASSERT_TRUE(plugin->Start(48000.0, 256, channels, error)) << error;
    EXPECT_NEAR(cut.Run(0.7, 60), -12.0, 0.5) << "after re-activation";
  }
}

// Low host rates run the bands at twice the rate, yet far below the band
// frequencies the parameters allow. Every shape, swept past the band rate's
// Nyquist at a moderate and at the highest Q, must keep a -12 dBFS tone
// bounded (by the highest resonance, Q 8 times the tone): the designs stay
// below Nyquist.
TEST_F(Vst3Binary, EveryShapeStaysBoundedAtLowHostRates) {
  constexpr int kBlock = 512;
  constexpr int kBlocksPerStep = 24;
  for (const double rate : {8000.0, 11025.0, 16000.0, 22050.0}) {
    const double sweep[] = {rate / 2.0, rate * 0.9, 12000.0, 18000.0, 20000.0};
    constexpr int kSteps = 2 * 5;
    for (int shape = 0; shape < 15; ++shape) {
      auto plugin = NewInstance();
      ASSERT_TRUE(plugin);
      std::string error;
      ASSERT_TRUE(plugin->Start(rate, kBlock, 1, error)) << error;
      double peak = 0.0;
      long frame = 0;
      for (int block = 0; block < kSteps * kBlocksPerStep; ++block) {
        HostParamChanges changes;
        const int step = block / kBlocksPerStep;
        if (block == 0) {
          changes.QueueFor(0)->Add(0, 1.0);
          changes.QueueFor(6)->Add(0, ToNormalised(*plugin, 6, shape));
        }
        if (block % kBlocksPerStep == 0) {
          changes.QueueFor(1)->Add(0, ToNormalised(*plugin, 1, sweep[step % 5]));
          changes.QueueFor(3)->Add(0, ToNormalised(*plugin, 3, step < 5 ? 0.707 : 8.0));
        }
        std::vector<double> in(kBlock), out(kBlock);
        for (double& x : in)
          x = 0.25 * std::sin(2.0 * std::numbers::pi * (rate / 8.0) * static_cast<double>(frame++) / rate);
        double* inputs[1] = {in.data()};
        double* outputs[1] = {out.data()};
        ASSERT_EQ(plugin->Process(inputs, outputs, 1, kBlock, changes.Interface()), V3_OK);
        for (double y : out) peak = std::isfinite(y) ? std::max(peak, std::abs(y)) : HUGE_VAL;
      }
      EXPECT_LT(peak, 0.25 * 8.0) << "shape " << shape << " at " << rate << " Hz";
    }
  }
}
// Runs `blocks` stereo blocks of 256 frames of `signal(frame)` in both
// channels; the bypass switches to `bypass[b]` at the start of block b.
std::vector<double> RunWithBypass(PluginInstance& plugin, int blocks, const std::vector<int>& bypass,
                                  double (*signal)(long)) {
  constexpr int kBlock = 256;
  std::vector<double> output;
  long frame = 0;
  for (int b = 0; b < blocks; ++b) {
    std::vector<double> in(kBlock), out0(kBlock), out1(kBlock);
    for (double& x : in) x = signal(frame++);
    HostParamChanges changes;
    if (b == 0 || bypass[static_cast<std::size_t>(b)] != bypass[static_cast<std::size_t>(b - 1)]) {
      changes.QueueFor(kBypassId)->Add(0, bypass[static_cast<std::size_t>(b)]);
    }
    double* inputs[2] = {in.data(), in.data()};
    double* outputs[2] = {out0.data(), out1.data()};
    EXPECT_EQ(plugin.Process(inputs, outputs, 2, kBlock, changes.Interface()), V3_OK);
    output.insert(output.end(), out0.begin(), out0.end());
  }
  return output;
}

// Bypassed, an impulse leaves the plug-in as late as the latency it reports,
// so a bypassed track stays where the host's delay compensation puts it.
TEST_F(Vst3Binary, BypassedSignalIsDelayedByTheReportedLatency) {
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    auto plugin = NewInstance();
    ASSERT_TRUE(plugin);
    std::string error;
    ASSERT_TRUE(plugin->Start(rate, 256, 2, error)) << error;
    const auto latency = static_cast<long>(v3_cpp_obj(plugin->Processor())->get_latency_samples(plugin->Processor()));
    EXPECT_EQ(latency, rate > 48000.0 ? 0 : 5);
    // An impulse in the fourth block, well after the switch has faded.
    const std::vector<double> out = RunWithBypass(*plugin, 6, std::vector<int>(6, 1),
                                                  [](long frame) { return frame == 3 * 256 + 100 ? 1.0 : 0.0; });
    std::vector<double> expected(out.size(), 0.0);
    expected[static_cast<std::size_t>(3 * 256 + 100 + latency)] = 1.0;
    EXPECT_EQ(out, expected) << rate;
  }
}

// Switching the bypass on and off in the middle of a tone neither jumps in
// time nor clicks: no step between samples is much larger than the tone's
// own (the processed path's phase is not quite a pure delay).
TEST_F(Vst3Binary, BypassSwitchesWithoutAJump) {
  for (const double rate : {48000.0, 96000.0}) {
    auto plugin = NewInstance();
    ASSERT_TRUE(plugin);
    std::string error;
    ASSERT_TRUE(plugin->Start(rate, 256, 2, error)) << error;
    double (*tone)(long) = [](long frame) {
      return 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / 48000.0);
    };
    if (rate > 48000.0) {
      tone = [](long frame) {
        return 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / 96000.0);
      };
    }
    const std::vector<double> out = RunWithBypass(*plugin, 16, {0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0}, tone);
    const double toneStep = 0.5 * 2.0 * std::numbers::pi * 1000.0 / rate;
    double largest = 0.0;
    for (std::size_t i = 2 * 256; i < out.size(); ++i) largest = std::max(largest, std::abs(out[i] - out[i - 1]));
    EXPECT_LT(largest, 1.25 * toneStep) << rate;
  }
}

} // namespace
