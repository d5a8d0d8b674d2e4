// The VST3 layer's own decisions, seen through its binary interface with a
// small recording plug-in behind it: where blocks are cut for parameter
// changes, how latency reaches the host, which calls are refused.

#include "framework/IPlugBase.h"
#include "framework/vst3/Vst3Plugin.h"
#include "tools/vst3host/HostObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using namespace zc::vst3host;
using iplug::vst3::QueryOf;
using iplug::vst3::ReleaseOf;

// paramCount must cover both parameters the constructor defines, at indices 0 and 1.
iplug::PluginConfiguration RecordingConfig() {
  iplug::PluginConfiguration config;
  config.paramCount = 2;
  config.channelIOList = "1-1 1.1-1 1.2-1 1.2-2 2.1-1 2.1-2 2-2 2.2-2";
  return config;
}

// Doubles its input when parameter 1 is on; records what the layer hands it.
class RecordingPlugin : public iplug::IPlugBase {
public:
  // Gain (index 0) runs from -30 to 15 with a default of 0, so a normalized 1.0 from the host
  // lands on 15; Double (index 1) is the switch ProcessBlock reads. Reserving means the pushes
  // made from ProcessBlock and HandleParameterChange do not reallocate within the first 64
  // entries, which is more than any test records.
  RecordingPlugin() : IPlugBase(RecordingConfig()) {
    DefineGainParam(0, "Gain", 0.0, -30.0, 15.0, 0.1, 0, "");
    DefineBoolParam(1, "Double", false, "", 0, "", "off", "on");
    blocks.reserve(64);
    changes.reserve(64);
  }

  // Records each sub-block length the layer hands over, so a block cut at parameter offsets shows
  // up as several entries. The exchange resets latencyToReport to -1, so a requested latency is
  // reported by exactly one call.
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override {
    blocks.push_back(nFrames);
    if (latencyToReport >= 0) SetReportedLatency(std::exchange(latencyToReport, -1));
    // editFromAudio makes the plug-in edit parameter 0 from inside processing; the edit test
    // expects that edit in the process call's output parameter queue rather than at the handler.
    if (editFromAudio) SetParamFromPlugin(0, 0.25);
    // The switch counts as on from 0.5 upward, so the all-ones test input comes out as 2.0 when on
    // and 1.0 when off.
    const double factor = GetParam(1)->Value() >= 0.5 ? 2.0 : 1.0;
    for (int c = 0; c < ConnectedChannelCount(iplug::ERoute::Output); ++c) {
      for (int i = 0; i < nFrames; ++i) outputs[c][i] = inputs[c][i] * factor;
    }
  }
  // Each entry is the triple (parameter index, source, sample offset); every host-driven change in
  // these tests arrives with source 1.
  void HandleParameterChange(int paramIdx, int source, int sampleOffset) override {
    changes.emplace_back(paramIdx, source, sampleOffset);
  }
  // Lets a test make process calls from inside setup_processing. Exchanging in nullptr before the
  // call means the action runs once and is already cleared while it runs.
  void HandlePendingSetUp(double /*sampleRate*/) override {
    if (duringSetUp) std::exchange(duringSetUp, nullptr)();
  }
  // Counts how often the layer reports that held host changes were lost rather than delivered one
  // by one.
  void HandleHostChangesDropped() override { ++droppedTakenUp; }

  std::vector<int> blocks;
  std::vector<std::tuple<int, int, int>> changes;
  // -1 means no latency is waiting to be reported.
  int latencyToReport = -1;
  bool editFromAudio = false;
  std::function<void()> duringSetUp; // once, inside the next set-up call
  int droppedTakenUp = 0;
};

// Each test gets a fresh plug-in wrapped as a VST3 processor and initialized with the recording
// host and handler, but neither set up nor active.
class Vst3Layer : public ::testing::Test {
protected:
  void SetUp() override {
    auto owned = std::make_unique<RecordingPlugin>();
    // The raw pointer is taken before ownership moves into the processor; it stays valid until the
    // processor's last reference goes in TearDown.
    plugin = owned.get();
    processor = static_cast<v3_audio_processor**>(iplug::vst3::Vst3Plugin::CreateAudioProcessor(std::move(owned)));
    // Both interfaces are queried off the processor, and TearDown releases each queried reference
    // before releasing the processor itself.
    ASSERT_EQ(QueryOf(processor, v3_component_iid, reinterpret_cast<void**>(&component)), V3_OK);
    ASSERT_EQ(QueryOf(processor, v3_edit_controller_iid, reinterpret_cast<void**>(&controller)), V3_OK);
    ASSERT_EQ(v3_cpp_obj_initialize(component, host.Interface()), V3_OK);
    ASSERT_EQ(v3_cpp_obj(controller)->set_component_handler(controller, handler.Interface()), V3_OK);
  }
  // Deactivate, terminate, then drop the queried interfaces. After that the processor's count must
  // fall to zero, and the host and handler must be back to a single reference each, which shows
  // the layer released everything it took.
  void TearDown() override {
    v3_cpp_obj(component)->set_active(component, 0);
    v3_cpp_obj_terminate(component);
    ReleaseOf(controller);
    ReleaseOf(component);
    EXPECT_EQ(ReleaseOf(processor), 0u);
    EXPECT_EQ(handler.References(), 1u);
    EXPECT_EQ(host.References(), 1u);
  }

  // Real-time set-up at 48 kHz. The default maximum of 64 frames matches the Block buffers, so a
  // 65-frame call exceeds it.
  v3_result SetUpProcessing(int32_t sampleSize = V3_SAMPLE_64, int32_t maxBlock = 64) {
    v3_process_setup setup{V3_REALTIME, sampleSize, maxBlock, 48000.0};
    return v3_cpp_obj(processor)->setup_processing(processor, &setup);
  }
  // Recordings are cleared after activation, so expectations see only what the test's own calls
  // produce.
  void Start(int32_t sampleSize = V3_SAMPLE_64) {
    ASSERT_EQ(SetUpProcessing(sampleSize), V3_OK);
    ASSERT_EQ(v3_cpp_obj(component)->set_active(component, 1), V3_OK);
    plugin->blocks.clear();
    plugin->changes.clear();
  }

  // One stereo block of 64-bit audio.
  struct Block {
    // The vectors are declared before ins and outs because members are initialized in declaration
    // order, so the pointer arrays take data() from vectors that are already built. Inputs are all
    // 1.0 and outputs start at 0.0.
    std::vector<double> in0 = std::vector<double>(64, 1.0), in1 = std::vector<double>(64, 1.0);
    std::vector<double> out0 = std::vector<double>(64), out1 = std::vector<double>(64);
    double* ins[2] = {in0.data(), in1.data()};
    double* outs[2] = {out0.data(), out1.data()};
    // Two channels per bus and no silence flags; the constructor fills in the 64-bit channel
    // pointers.
    v3_audio_bus_buffers inBus{2, 0, {}};
    v3_audio_bus_buffers outBus{2, 0, {}};
    v3_process_data data{};

    // Wires one input and one output bus into the process data; the parameter queues are optional
    // and stay null when not given.
    explicit Block(int32_t frames, v3_param_changes** params = nullptr, v3_param_changes** outParams = nullptr) {
      inBus.channel_buffers_64 = ins;
      outBus.channel_buffers_64 = outs;
      data.symbolic_sample_size = V3_SAMPLE_64;
      data.nframes = frames;
      data.num_input_buses = 1;
      data.num_output_buses = 1;
      data.inputs = &inBus;
      data.outputs = &outBus;
      data.input_params = params;
      data.output_params = outParams;
    }
  };
  v3_result Process(Block& block) { return v3_cpp_obj(processor)->process(processor, &block.data); }

  HostApplication host{"layer test"};
  HostComponentHandler handler;
  RecordingPlugin* plugin = nullptr;
  v3_audio_processor** processor = nullptr;
  v3_component** component = nullptr;
  v3_edit_controller** controller = nullptr;
};

// Worked trace: points at 10 and 40 on parameter 1, points at 10 and -5 on parameter 0, and the
// bypass at 50 cut the 64 frames at 10, 40 and 50. That gives sub-blocks of 10, 30, 10 and 14
// frames.
TEST_F(Vst3Layer, ParameterChangesCutTheBlockAtTheirOffsets) {
  Start();
  HostParamChanges changes;
  changes.QueueFor(1)->Add(10, 1.0);
  changes.QueueFor(1)->Add(40, 0.0);
  changes.QueueFor(0)->Add(10, 0.5);
  changes.QueueFor(0)->Add(-5, 0.25);    // out of order and before the block: held at 10
  changes.QueueFor(65536)->Add(50, 1.0); // bypass from frame 50 on
  changes.QueueFor(7)->Add(10, 1.0);     // unknown id: ignored
  Block block(64, changes.Interface());
  ASSERT_EQ(Process(block), V3_OK);

  // Bypassed from frame 50: the plug-in processes on while the switch fades.
  EXPECT_EQ(plugin->blocks, (std::vector<int>{10, 30, 10, 14}));
  using C = std::tuple<int, int, int>;
  // Changes at the same offset come queue by queue: parameter 1's point at 10, then both of
  // parameter 0's points with the -5 one held at 10. Neither the bypass nor the unknown id 7 adds
  // an entry.
  EXPECT_EQ(plugin->changes, (std::vector<C>{{1, 1, 10}, {0, 1, 10}, {0, 1, 10}, {1, 1, 40}}));
  // Only frames 10 to 39 have the switch on, so only they are 2.0. Every other frame passes the
  // 1.0 input unchanged, so any bypass fade after frame 50 does not show in this output.
  for (int i = 0; i < 64; ++i) {
    const double want = i >= 10 && i < 40 ? 2.0 : 1.0;
    ASSERT_EQ(block.out0[static_cast<std::size_t>(i)], want) << i;
  }
  EXPECT_TRUE(plugin->GetBypassed());
  EXPECT_EQ(block.in0[20], 1.0) << "the host's input buffers are left alone";
}

// A zero-frame call needs no set-up: it applies the change to the parameter value and never calls
// ProcessBlock.
TEST_F(Vst3Layer, ZeroFrameCallsOnlyCarryParameterChanges) {
  HostParamChanges changes;
  changes.QueueFor(1)->Add(0, 1.0);
  Block block(0, changes.Interface());
  ASSERT_EQ(Process(block), V3_OK); // even before set-up
  EXPECT_TRUE(plugin->blocks.empty());
  EXPECT_EQ(plugin->GetParam(1)->Value(), 1.0);
}

// A block that arrives while the plug-in is not set up, inactive or being
// set up is answered at once with silence; its changes, like those of a call
// without audio, wait for the next call that passes, their values stored at
// once.
TEST_F(Vst3Layer, CallsDuringASetUpOrWhileInactiveAreAnsweredAtOnce) {
  // True only when every sample of both output channels is exactly zero.
  const auto silent = [](const Block& b) {
    return std::all_of(b.out0.begin(), b.out0.end(), [](double v) { return v == 0.0; }) &&
           std::all_of(b.out1.begin(), b.out1.end(), [](double v) { return v == 0.0; });
  };
  // The outputs start at zero, so they are first filled with 9.0; silence afterwards shows the
  // layer wrote the zeros itself.
  const auto unwritten = [](Block& b) {
    std::fill(b.out0.begin(), b.out0.end(), 9.0);
    std::fill(b.out1.begin(), b.out1.end(), 9.0);
  };
  Block early(64);
  unwritten(early);
  EXPECT_EQ(Process(early), iplug::vst3::kNotInitialized);
  EXPECT_TRUE(silent(early)) << "before set-up";

  HostParamChanges during;
  during.QueueFor(1)->Add(0, 1.0);
  Block duringBlock(64), duringChanges(0, during.Interface());
  unwritten(duringBlock);
  // The starting values differ from the expected ones, so the checks below fail if the set-up
  // never ran the action.
  v3_result blockResult = V3_OK, changesResult = V3_FALSE;
  // Both calls are made from inside the set-up: one carries audio, the other only a change to
  // parameter 1.
  plugin->duringSetUp = [&] {
    blockResult = Process(duringBlock);
    changesResult = Process(duringChanges);
  };
  Start();
  EXPECT_EQ(blockResult, iplug::vst3::kNotInitialized);
  EXPECT_TRUE(silent(duringBlock)) << "during the set-up";
  EXPECT_EQ(changesResult, V3_OK);
  EXPECT_EQ(plugin->GetParam(1)->Value(), 1.0) << "stored at once";
  EXPECT_TRUE(plugin->changes.empty()) << "handled only by a call that passes";

  // The first call that passes hands over the change held from the set-up at offset 0, so the
  // whole block is doubled.
  Block first(64);
  ASSERT_EQ(Process(first), V3_OK);
  using C = std::tuple<int, int, int>;
  EXPECT_EQ(plugin->changes, (std::vector<C>{{1, 1, 0}}));
  EXPECT_EQ(first.out0[0], 2.0);

  // After deactivation, a block carrying a change at offset 10 is turned away with silence.
  // ProcessBlock has still run only for the earlier 64-frame block, yet parameter 1's value is
  // already 0.0.
  ASSERT_EQ(v3_cpp_obj(component)->set_active(component, 0), V3_OK);
  HostParamChanges turnedAway;
  turnedAway.QueueFor(1)->Add(10, 0.0);
  Block inactive(64, turnedAway.Interface());
  unwritten(inactive);
  EXPECT_EQ(Process(inactive), iplug::vst3::kNotInitialized);
  EXPECT_TRUE(silent(inactive)) << "inactive";
  EXPECT_EQ(plugin->blocks, (std::vector<int>{64}));
  EXPECT_EQ(plugin->GetParam(1)->Value(), 0.0) << "a block turned away keeps its changes";

  // More changes than are held during a set-up: the next call takes up the
  // stored values instead.
  HostParamChanges many;
  // Adds 100 points for parameter 0 with values 0, 1/99 and so on up to 1.0. The last point,
  // normalized 1.0, maps to the top of the -30 to 15 range, which is 15.
  for (int i = 0; i < 100; ++i) many.QueueFor(0)->Add(0, i / 99.0);
  Block manyChanges(0, many.Interface());
  plugin->duringSetUp = [&] { changesResult = Process(manyChanges); };
  // A second set-up while inactive runs the stored action, so the change-only call lands inside
  // it.
  ASSERT_EQ(SetUpProcessing(), V3_OK);
  EXPECT_EQ(changesResult, V3_OK);
  EXPECT_EQ(plugin->GetParam(0)->Value(), 15.0);
  // Cleared so the check below sees only what the following block delivers.
  plugin->changes.clear();
  ASSERT_EQ(v3_cpp_obj(component)->set_active(component, 1), V3_OK);
  Block next(64);
  // Instead of one change per point, the layer reports the loss once through
  // HandleHostChangesDropped and delivers no individual changes.
  ASSERT_EQ(Process(next), V3_OK);
  EXPECT_EQ(plugin->droppedTakenUp, 1);
  EXPECT_TRUE(plugin->changes.empty());
}

// A latency requested before activation must be known to get_latency_samples right after
// set_active returns, with no process call in between, and activation sends no restart request.
TEST_F(Vst3Layer, LatencyIsKnownAfterActivationAndLaterChangesReachTheHostOutsideProcessing) {
  plugin->latencyToReport = 5;
  ASSERT_EQ(SetUpProcessing(), V3_OK);
  ASSERT_EQ(v3_cpp_obj(component)->set_active(component, 1), V3_OK);
  EXPECT_EQ(v3_cpp_obj(processor)->get_latency_samples(processor), 5u);
  EXPECT_TRUE(handler.restarts.empty()) << "no restart from inside the host's own activation";

  // A latency change made during processing is held back. The restart with the latency-changed
  // flag goes out exactly once, on the next controller call, here get_parameter_normalised.
  plugin->latencyToReport = 0;
  Block block(64);
  ASSERT_EQ(Process(block), V3_OK);
  EXPECT_TRUE(handler.restarts.empty()) << "never from the audio thread";
  v3_cpp_obj(controller)->get_parameter_normalised(controller, 0);
  ASSERT_EQ(handler.restarts.size(), 1u);
  EXPECT_EQ(handler.restarts[0], V3_RESTART_LATENCY_CHANGED);
  EXPECT_EQ(v3_cpp_obj(processor)->get_latency_samples(processor), 0u);
}

// An edit made outside processing reaches the handler as three calls: begin, perform with the
// value 0.75, then end.
TEST_F(Vst3Layer, PlugInEditsGoToTheHandlerOrTheProcessOutput) {
  Start();
  plugin->SetParamFromPlugin(0, 0.75);
  ASSERT_EQ(handler.edits.size(), 3u);
  EXPECT_EQ(handler.edits[0].kind, 'b');
  EXPECT_EQ(handler.edits[1].kind, 'p');
  EXPECT_EQ(handler.edits[1].value, 0.75);
  EXPECT_EQ(handler.edits[2].kind, 'e');

  // An edit made inside ProcessBlock leaves the handler untouched and appears as one point of
  // value 0.25 in the output queue for id 0.
  plugin->editFromAudio = true;
  HostParamChanges output;
  Block block(64, nullptr, output.Interface());
  ASSERT_EQ(Process(block), V3_OK);
  EXPECT_EQ(handler.edits.size(), 3u) << "nothing reaches the handler from the audio thread";
  ASSERT_EQ(output.Count(), 1u);
  EXPECT_EQ(output.At(0).Id(), 0u);
  ASSERT_EQ(output.At(0).Points().size(), 1u);
  EXPECT_EQ(output.At(0).Points()[0].value, 0.25);
}

// With a 32-bit set-up and parameter 1 switched on, the 0.25 float input must come back as 0.5, so
// the layer converts to and from the 64-bit ProcessBlock.
TEST_F(Vst3Layer, ThirtyTwoBitHostsAreServedThroughConversion) {
  Start(V3_SAMPLE_32);
  plugin->GetParam(1)->Set(1.0);
  std::vector<float> in(64, 0.25f), out0(64), out1(64);
  // Both input channels share one buffer; only the second output channel is checked.
  float* ins[2] = {in.data(), in.data()};
  float* outs[2] = {out0.data(), out1.data()};
  v3_audio_bus_buffers inBus{2, 0, {}}, outBus{2, 0, {}};
  inBus.channel_buffers_32 = ins;
  outBus.channel_buffers_32 = outs;
  v3_process_data data{};
  data.symbolic_sample_size = V3_SAMPLE_32;
  data.nframes = 64;
  data.num_input_buses = data.num_output_buses = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  ASSERT_EQ(v3_cpp_obj(processor)->process(processor, &data), V3_OK);
  for (float v : out1) ASSERT_EQ(v, 0.5f);
}

// Each bad call must return an error before reaching ProcessBlock, so blocks stays empty; a good
// call afterwards must still work.
TEST_F(Vst3Layer, BadProcessCallsAreRefusedAndLeaveTheInstanceUsable) {
  Block early(64);
  EXPECT_EQ(Process(early), iplug::vst3::kNotInitialized);
  // An unknown sample size is answered with V3_FALSE, and a maximum block of zero with
  // kInvalidArgument.
  EXPECT_EQ(SetUpProcessing(V3_SAMPLE_64 + 5), V3_FALSE);
  EXPECT_EQ(SetUpProcessing(V3_SAMPLE_64, 0), iplug::vst3::kInvalidArgument);
  Start();

  EXPECT_EQ(v3_cpp_obj(processor)->process(processor, nullptr), iplug::vst3::kInvalidArgument);
  // 65 frames exceed the set-up maximum of 64. Every channel points at a 65-long vector, so the
  // buffers are long enough and only the frame count is over the limit.
  Block tooLong(65);
  std::vector<double> longer(65);
  tooLong.ins[0] = tooLong.ins[1] = tooLong.outs[0] = tooLong.outs[1] = longer.data();
  EXPECT_EQ(Process(tooLong), iplug::vst3::kInvalidArgument);
  // A null channel pointer, a null bus array, a sample size other than the one set up, and a
  // negative frame count are each refused in turn.
  Block nullChannel(64);
  nullChannel.ins[1] = nullptr;
  EXPECT_EQ(Process(nullChannel), iplug::vst3::kInvalidArgument);
  Block nullBuses(64);
  nullBuses.data.inputs = nullptr;
  EXPECT_EQ(Process(nullBuses), iplug::vst3::kInvalidArgument);
  Block wrongSize(64);
  wrongSize.data.symbolic_sample_size = V3_SAMPLE_32;
  EXPECT_EQ(Process(wrongSize), iplug::vst3::kInvalidArgument);
  Block negative(-1);
  EXPECT_EQ(Process(negative), iplug::vst3::kInvalidArgument);
  EXPECT_TRUE(plugin->blocks.empty()) << "refused calls process nothing";

  Block fine(64);
  EXPECT_EQ(Process(fine), V3_OK);
  EXPECT_EQ(plugin->blocks, (std::vector<int>{64}));
}

// Each case is tried in turn, and the layout read back must always be the last accepted one,
// starting from stereo main, stereo side and stereo out.
TEST_F(Vst3Layer, OnlyTheConfiguredChannelLayoutsAreAccepted) {
  constexpr v3_speaker_arrangement none = 0, mono = V3_SPEAKER_M, stereo = V3_SPEAKER_L | V3_SPEAKER_R;
  struct Case {
    v3_speaker_arrangement main, side, out;
    v3_result expected;
  };
  const Case cases[] = {
      {mono, none, mono, V3_OK},
      {mono, mono, mono, V3_OK},
      {mono, stereo, mono, V3_OK},
      {mono, stereo, stereo, V3_OK},
      {stereo, mono, mono, V3_OK},
      {stereo, mono, stereo, V3_OK},
      {stereo, none, stereo, V3_OK},
      {stereo, stereo, stereo, V3_OK},
      {stereo, none, mono, V3_FALSE},
      {mono, none, stereo, V3_FALSE},
      {stereo | V3_SPEAKER_C, none, stereo, V3_FALSE},
      {none, none, stereo, V3_FALSE},
  };
  Case accepted{stereo, stereo, stereo, V3_OK}; // the starting layout
  for (const Case& c : cases) {
    v3_speaker_arrangement ins[2] = {c.main, c.side};
    v3_speaker_arrangement outs[1] = {c.out};
    EXPECT_EQ(v3_cpp_obj(processor)->set_bus_arrangements(processor, ins, 2, outs, 1), c.expected)
        << c.main << " " << c.side << " " << c.out;
    // accepted holds the layout that the following read-back must show.
    if (c.expected == V3_OK) accepted = c;
    // A refused layout leaves the previous one in place.
    v3_speaker_arrangement main = 0, side = 0, out = 0;
    ASSERT_EQ(v3_cpp_obj(processor)->get_bus_arrangement(processor, V3_INPUT, 0, &main), V3_OK);
    ASSERT_EQ(v3_cpp_obj(processor)->get_bus_arrangement(processor, V3_INPUT, 1, &side), V3_OK);
    ASSERT_EQ(v3_cpp_obj(processor)->get_bus_arrangement(processor, V3_OUTPUT, 0, &out), V3_OK);
    EXPECT_EQ(std::tuple(main, side, out), std::tuple(accepted.main, accepted.side, accepted.out));
  }
  // An input count of 3 and a null input array are both answered with V3_FALSE; asking for output
  // bus index 1, past the single output set, gives kInvalidArgument.
  v3_speaker_arrangement ins[2] = {stereo, none};
  EXPECT_EQ(v3_cpp_obj(processor)->set_bus_arrangements(processor, ins, 3, ins, 1), V3_FALSE);
  EXPECT_EQ(v3_cpp_obj(processor)->set_bus_arrangements(processor, nullptr, 1, ins, 1), V3_FALSE);
  v3_speaker_arrangement any = 0;
  EXPECT_EQ(v3_cpp_obj(processor)->get_bus_arrangement(processor, V3_OUTPUT, 1, &any), iplug::vst3::kInvalidArgument);
}

} // namespace
