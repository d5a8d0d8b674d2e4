// Every channel configuration of the bundle as a host arranges its buses:
// where each input channel is heard, and side-chain buses handed over
// without buffers.

#include "BundleFixture.h"
#include "tests/ChannelLayouts.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace zc::vst3host;
using namespace zc::vst3host::testing;
using namespace zc_test::layouts;

// A mono input is heard on every output, a stereo one on a mono output as
// the mean of both channels, the side-chain on none; with the side-chain bus
// active and inactive.
TEST_F(Vst3Binary, EveryLayoutHearsEachInputChannelWhereItBelongs) {
  for (const Layout& layout : kLayouts) {
    const int mainCount = layout.main, sideCount = layout.side, outCount = layout.out;
    const int32_t channels[3] = {mainCount, sideCount, outCount};
    for (const bool keyActive : {true, false}) {
      if (!keyActive && sideCount == 0) continue;
      SCOPED_TRACE(std::string(layout.name) + (keyActive ? "" : " with its side-chain inactive"));
      auto plugin = NewInstance();
      ASSERT_TRUE(plugin);
      std::string error;
      ASSERT_TRUE(plugin->Start(kRate, kBlock, channels, error, keyActive)) << error;
      std::vector<std::vector<double>> out(static_cast<std::size_t>(outCount));
      long frame = 0;
      for (int b = 0; b < 16; ++b) {
        std::vector<std::vector<double>> in(static_cast<std::size_t>(mainCount + sideCount),
                                            std::vector<double>(kBlock));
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
          whole.insert(whole.end(), block[static_cast<std::size_t>(c)].begin(),
                       block[static_cast<std::size_t>(c)].end());
        }
      }
      for (int o = 0; o < outCount; ++o) {
        const ToneAmplitudes want = ExpectedTones(mainCount, outCount, o);
        const auto& x = out[static_cast<std::size_t>(o)];
        EXPECT_NEAR(Amplitude(x, kLeftHz), want.left, 0.005) << "output " << o;
        EXPECT_NEAR(Amplitude(x, kRightHz), want.right, 0.005) << "output " << o;
        EXPECT_LT(Amplitude(x, kKeyHz), 1e-4) << "output " << o << " hears the key";
      }
    }
  }
}

// A side-chain bus that comes without usable buffers is silence: the main
// path is processed and the output written every time, whether the bus is
// active or not.
TEST_F(Vst3Binary, SideChainBusWithoutBuffersIsSilenceAndTheOutputIsWritten) {
  struct Case {
    const char* name;
    int32_t busCount;     // input buses handed over
    int32_t sideChannels; // what the side-chain bus announces
    bool nullArray;       // no channel array
    bool nullChannel;     // the array holds a null channel
  };
  const Case cases[] = {
      {"bus absent", 1, 0, false, false},
      {"zero channels", 2, 0, false, false},
      {"null channel array", 2, 2, true, false},
      {"null channel pointer", 2, 2, false, true},
  };
  for (const bool keyActive : {false, true}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.name) + (keyActive ? ", side-chain active" : ", side-chain inactive"));
      auto plugin = NewInstance();
      ASSERT_TRUE(plugin);
      std::string error;
      const int32_t layout[3] = {2, 2, 2};
      ASSERT_TRUE(plugin->Start(kRate, kBlock, layout, error, keyActive)) << error;
      long frame = 0;
      std::vector<double> heard0, heard1;
      for (int b = 0; b < 8; ++b) {
        std::vector<double> left(kBlock), right(kBlock), key(kBlock, 0.5);
        for (int i = 0; i < kBlock; ++i, ++frame) {
          left[static_cast<std::size_t>(i)] = InputSample(0, 2, frame);
          right[static_cast<std::size_t>(i)] = InputSample(1, 2, frame);
        }
        // Stale contents the host left in its output buffers.
        std::vector<double> out0(kBlock, 9.0), out1(kBlock, 9.0);
        double* mainChannels[2] = {left.data(), right.data()};
        double* keyChannels[2] = {key.data(), k.nullChannel ? nullptr : key.data()};
        double* outChannels[2] = {out0.data(), out1.data()};
        v3_audio_bus_buffers inputs[2]{};
        inputs[0].num_channels = 2;
        inputs[0].channel_buffers_64 = mainChannels;
        inputs[1].num_channels = k.sideChannels;
        inputs[1].channel_buffers_64 = k.nullArray ? nullptr : keyChannels;
        v3_audio_bus_buffers output{};
        output.num_channels = 2;
        output.channel_buffers_64 = outChannels;
        v3_process_data data{};
        data.process_mode = V3_OFFLINE;
        data.symbolic_sample_size = V3_SAMPLE_64;
        data.nframes = kBlock;
        data.num_input_buses = k.busCount;
        data.num_output_buses = 1;
        data.inputs = inputs;
        data.outputs = &output;
        ASSERT_EQ(v3_cpp_obj(plugin->Processor())->process(plugin->Processor(), &data), V3_OK);
        heard0.insert(heard0.end(), out0.begin(), out0.end());
        heard1.insert(heard1.end(), out1.begin(), out1.end());
      }
      // All bands off: the main input comes back, nothing of the old contents stays.
      EXPECT_EQ(std::count(heard0.begin(), heard0.end(), 9.0) + std::count(heard1.begin(), heard1.end(), 9.0), 0);
      EXPECT_NEAR(Amplitude(heard0, kLeftHz), 0.25, 0.005);
      EXPECT_NEAR(Amplitude(heard1, kRightHz), 0.25, 0.005);
    }
  }
}

} // namespace
