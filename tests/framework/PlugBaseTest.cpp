/*
 * Drives IPlugBase through a recording subclass whose host and editor connections write into the
 * same log as its callbacks. Each test can then compare the exact order of host calls, handler
 * calls and UI messages. The cases cover parameter changes from the plug-in, from the host and
 * through a hand-over, and the UI queue that the timer drains. They also cover bypass with
 * latency, reading and writing of state and presets, host naming and bounded ByteChunk reads.
 */
#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/HostChangeHandOver.h"
#include "framework/IPlugBase.h"

using iplug::ByteChunk;
using iplug::IPlugBase;

namespace {

// Every callback and host call lands in one log, so tests can check order.
struct Event {
  // Names what happened: a host call, a callback or a UI message.
  std::string what;
  int idx;
  double value;
  // Holds per-event detail. For "change" it is the source times 1000 plus the sample offset, so
  // source 3 with offset -1 logs 2999. For "latency" it is the samples, for "toUi" it is 1 when
  // the value is normalised, and for "notifyUi" it is the source.
  int extra;
  // The defaulted comparison lets EXPECT_EQ compare whole logs.
  bool operator==(const Event&) const = default;
};

// gtest calls this to print an Event when a comparison fails.
void PrintTo(const Event& e, std::ostream* os) {
  *os << e.what << "(" << e.idx << ", " << e.value << ", " << e.extra << ")";
}

class RecordingHost : public iplug::IHostConnection {
public:
  explicit RecordingHost(std::vector<Event>& eventLog) : log(eventLog) {}
  void BeginInformHostOfParamChange(int idx) override { log.push_back({"begin", idx, 0, 0}); }
  void InformHostOfParamChange(int idx, double normalised) override { log.push_back({"inform", idx, normalised, 0}); }
  void EndInformHostOfParamChange(int idx) override { log.push_back({"end", idx, 0, 0}); }
  void InformHostOfLatencyChange(int samples) override { log.push_back({"latency", -1, 0, samples}); }
  void InformHostOfParamValuesChanged() override { log.push_back({"valuesChanged", -1, 0, 0}); }

private:
  // Refers to the plugin's log, so the host must not outlive the plugin it was built for.
  std::vector<Event>& log;
};

class RecordingEditor : public iplug::IEditorConnection {
public:
  explicit RecordingEditor(std::vector<Event>& eventLog) : log(eventLog) {}
  void SendParamValueToUi(int idx, double value, bool isNormalised) override {
    log.push_back({"toUi", idx, value, isNormalised ? 1 : 0});
  }

private:
  std::vector<Event>& log;
};

// Three parameters and a stereo layout are enough for every test; the constructor would reject a
// malformed list.
iplug::PluginConfiguration SmallConfig() {
  iplug::PluginConfiguration config;
  config.paramCount = 3;
  config.channelIOList = "2-2";
  return config;
}

class RecordingPlugin : public IPlugBase {
public:
  RecordingPlugin() : IPlugBase(SmallConfig()) {
    DefineBoolParam(0, "Switch", false, "", 16, "", "off", "on");
    DefineFrequencyParam(1, "Freq", 1000, 20, 20000, 1, 16, "");
    DefineGainParam(2, "Gain", 0, -18, 18, 0.1, 16, "");
  }
  void HandleParameterChange(int idx, int source, int offset) override {
    // Reads the value already stored, so the log shows what the handler sees at the moment it is
    // called.
    log.push_back({"change", idx, GetParam(idx)->Value(), source * 1000 + offset});
  }
  void NotifyParamChangeUi(int idx, int source) override { log.push_back({"notifyUi", idx, 0, source}); }
  void HandleIdleTick() override { log.push_back({"idle", -1, 0, 0}); }
  void ProcessBlock(double**, double**, int nFrames) override { log.push_back({"process", -1, 0, nFrames}); }

  std::vector<Event> log;
};

class PlugBase : public ::testing::Test {
protected:
  PlugBase() {
    plugin.SetHostConnection(&host);
    plugin.SetEditorConnection(&editor);
  }
  RecordingPlugin plugin;
  // Declared after plugin so that plugin.log exists when the reference is bound, since members are
  // built in declaration order.
  RecordingHost host{plugin.log};
  RecordingEditor editor{plugin.log};
};

TEST_F(PlugBase, LookupsOutsideTheListYieldNothing) {
  EXPECT_EQ(plugin.NParams(), 3);
  EXPECT_EQ(plugin.GetParam(-1), nullptr);
  EXPECT_EQ(plugin.GetParam(3), nullptr);
  // Index 3 is one past the three parameters declared, so defining it fails like any other
  // out-of-range lookup.
  EXPECT_FALSE(plugin.DefineBoolParam(3, "x", false, "", 0, "", "off", "on"));
  EXPECT_FALSE(plugin.AddParamDisplayText(-1, 0, "x"));
  EXPECT_EQ(plugin.ToNormalisedValue(99), 0.0);
  EXPECT_FALSE(plugin.SetParamFromPlugin(7, 0.5));
  // An out-of-range host change is dropped without calling the handler.
  plugin.ApplyHostParamChange(7, 0.5, 0);
  EXPECT_TRUE(plugin.log.empty());
}

TEST_F(PlugBase, SetParamFromPluginStoresInformsHostThenHandlesWithSource3) {
  // A bool stores 0.7 as 1.0, so the host is told 1.0 between begin and end. The handler then runs
  // with source 3 and offset -1.
  ASSERT_TRUE(plugin.SetParamFromPlugin(0, 0.7));
  const std::vector<Event> expected{
      {"begin", 0, 0, 0}, {"inform", 0, 1.0, 0}, {"end", 0, 0, 0}, {"change", 0, 1.0, 3000 - 1}};
  EXPECT_EQ(plugin.log, expected);
}

TEST_F(PlugBase, HostChangeUsesSource1WithItsOffsetAndDoesNotEchoToHost) {
  // Normalised 0.5 on the 20..20000 exponential range is sqrt(20*20000) ≈ 632.456. The host gets
  // no begin, inform or end back.
  plugin.ApplyHostParamChange(1, 0.5, 17);
  ASSERT_EQ(plugin.log.size(), 1u);
  EXPECT_EQ(plugin.log[0].what, "change");
  EXPECT_NEAR(plugin.log[0].value, 632.4555320336759, 1e-9);
  EXPECT_EQ(plugin.log[0].extra, 1000 + 17);
}

TEST_F(PlugBase, NaNFromHostOrPluginChangesNothing) {
  plugin.ApplyHostParamChange(2, std::numeric_limits<double>::quiet_NaN(), 0);
  EXPECT_FALSE(plugin.SetParamFromPlugin(2, std::numeric_limits<double>::quiet_NaN()));
  EXPECT_TRUE(plugin.log.empty());
  EXPECT_EQ(plugin.GetParam(2)->Value(), 0.0);
}

TEST_F(PlugBase, InitialisationPassVisitsEveryParameterInIndexOrderWithSource0) {
  // Each parameter is handled once at its default with source 0 and offset -1, hence extra -1.
  plugin.InitialiseParameters();
  const std::vector<Event> expected{{"change", 0, 0.0, -1}, {"change", 1, 1000.0, -1}, {"change", 2, 0.0, -1}};
  EXPECT_EQ(plugin.log, expected);
}

TEST_F(PlugBase, NotifyAllParamsChangedPairsHandlerAndUiNoticePerParameter) {
  // Source 2 gives extra 2000 - 1 for each handler call, and each call is followed by the UI
  // notice for the same index.
  plugin.NotifyAllParamsChanged(2);
  ASSERT_EQ(plugin.log.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(plugin.log[2 * i].what, "change");
    EXPECT_EQ(plugin.log[2 * i].idx, i);
    EXPECT_EQ(plugin.log[2 * i].extra, 2000 - 1);
    EXPECT_EQ(plugin.log[2 * i + 1], (Event{"notifyUi", i, 0, 2}));
  }
}

// Host changes from outside the audio call: each value is stored at once
// and handled, in the order the changes came, where they are applied; more
// than the hand-over holds are taken up as the stored values, as a recall
// takes them.
TEST_F(PlugBase, HandedOverHostChangesAreStoredAtOnceAndHandledInOrderWhereApplied) {
  // Each Add stores the value in the parameter at once, so parameter 0 already holds its last 0.0
  // and the gain holds -18 + 36*0.75 = 9. Index 3 and NaN are refused.
  iplug::HostChangeHandOver<4> handOver;
  EXPECT_TRUE(handOver.Add(plugin, 0, 1.0));
  EXPECT_TRUE(handOver.Add(plugin, 2, 0.75));
  EXPECT_TRUE(handOver.Add(plugin, 0, 0.0));
  EXPECT_FALSE(handOver.Add(plugin, 3, 0.5));
  EXPECT_FALSE(handOver.Add(plugin, 1, std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(plugin.GetParam(0)->Value(), 0.0);
  EXPECT_EQ(plugin.GetParam(2)->Value(), 9.0);
  EXPECT_TRUE(plugin.log.empty()) << "nothing handled before they are applied";

  // Stores each change's value again just before handling it, with source 1 and offset 0. That is
  // why the first change to parameter 0 logs 1.0, though 0.0 was stored last.
  handOver.ApplyTo(plugin);
  const std::vector<Event> inOrder{{"change", 0, 1.0, 1000}, {"change", 2, 9.0, 1000}, {"change", 0, 0.0, 1000}};
  EXPECT_EQ(plugin.log, inOrder);
  plugin.log.clear();
  // Applying empties the hand-over, so a second apply handles nothing.
  handOver.ApplyTo(plugin);
  EXPECT_TRUE(plugin.log.empty()) << "each change once";

  // Six changes are more than the four it holds. The last one still reaches the parameter, where
  // 1.0 normalised gives 20000.
  for (int i = 0; i <= 5; ++i) handOver.Add(plugin, 1, i / 5.0);
  EXPECT_EQ(plugin.GetParam(1)->Value(), 20000.0);
  // Once it has overflowed, applying runs a full pass of handler and UI notice pairs with source
  // 2, in place of the separate changes.
  handOver.ApplyTo(plugin);
  std::vector<Event> recall;
  for (int i = 0; i < 3; ++i) {
    recall.push_back({"change", i, plugin.GetParam(i)->Value(), 2000 - 1});
    recall.push_back({"notifyUi", i, 0, 2});
  }
  EXPECT_EQ(plugin.log, recall);
  plugin.log.clear();
  handOver.ApplyTo(plugin);
  EXPECT_TRUE(plugin.log.empty());
}

TEST_F(PlugBase, UiQueueDropsWhenFullAndTimerDrainsInOrderBeforeIdleTick) {
  const int capacity = static_cast<int>(IPlugBase::kUiQueueCapacity);
  for (int i = 0; i < capacity; ++i) {
    // The values queued are not normalised, so each toUi event carries extra 0.
    ASSERT_TRUE(plugin.QueueParamToUi(i % 3, i, false)) << i;
  }
  // A full queue refuses the new message and keeps the ones already queued.
  EXPECT_FALSE(plugin.QueueParamToUi(0, -1.0, true));
  // One tick sends every queued message in order, then calls the idle handler once.
  plugin.GetTimer().Tick();
  ASSERT_EQ(plugin.log.size(), static_cast<std::size_t>(capacity) + 1);
  for (int i = 0; i < capacity; ++i) {
    EXPECT_EQ(plugin.log[static_cast<std::size_t>(i)], (Event{"toUi", i % 3, static_cast<double>(i), 0}));
  }
  EXPECT_EQ(plugin.log.back().what, "idle");
  EXPECT_TRUE(plugin.QueueParamToUi(1, 0.25, true)); // room again after the drain
}

TEST_F(PlugBase, DefaultParamValuesRestoresDefaultsWithoutNotifying) {
  // Only the restored values are checked; the restore must write nothing to the log.
  plugin.GetParam(1)->Set(50);
  plugin.GetParam(2)->Set(3.3);
  plugin.DefaultParamValues();
  EXPECT_EQ(plugin.GetParam(1)->Value(), 1000.0);
  EXPECT_EQ(plugin.GetParam(2)->Value(), 0.0);
  EXPECT_TRUE(plugin.log.empty());
}

// Bypassed, the input comes out delayed by the reported latency, as the
// processed signal would; the switch fades over BypassPath::kFadeFrames,
// during which the plug-in still processes.
TEST_F(PlugBase, BypassPassesTheInputDelayedByTheLatencyAfterAFade) {
  // The fade covers kFade frames; after it the plug-in is not called at all.
  constexpr int kFade = iplug::BypassPath::kFadeFrames;
  plugin.SetChannelConnections(2, 2);
  // Reporting latency logs a host event, which is cleared so that only processing events show.
  plugin.SetReportedLatency(3);
  plugin.log.clear();
  const int n = kFade + 64;
  std::vector<double> inL(n), inR(n), outL(n, 0.0), outR(n, 0.0);
  for (int i = 0; i < n; ++i) {
    inL[i] = i + 1.0;
    inR[i] = -(i + 1.0);
  }
  double* in[] = {inL.data(), inR.data()};
  double* out[] = {outL.data(), outR.data()};
  plugin.SetBypassed(true);
  // Only the first kFade frames reach ProcessBlock, so the plug-in keeps running while the fade
  // lasts.
  plugin.ProcessBuffers(in, out, n);
  EXPECT_EQ(plugin.log, (std::vector<Event>{{"process", -1, 0, kFade}}));
  for (int i = kFade; i < n; ++i) {
    // With a delay of 3, output i is input i - 3, whose value is (i - 3) + 1 = i - 2.
    ASSERT_EQ(outL[i], i - 2.0) << i;
    ASSERT_EQ(outR[i], -(i - 2.0)) << i;
  }
  // Halfway through the fade, half of the delayed input (the recording
  // plug-in writes nothing itself).
  EXPECT_NEAR(outL[kFade / 2 - 1], 0.5 * (kFade / 2 - 3), 1e-9);

  // Later blocks, in place and shorter than the delay, continue the stream.
  plugin.log.clear();
  // Collects the left channel of ten two-frame blocks processed in place.
  std::vector<double> stream;
  for (int block = 0; block < 10; ++block) {
    double l[2] = {1000.0 + 2 * block, 1001.0 + 2 * block};
    double r[2] = {0.0, 0.0};
    double* io[] = {l, r};
    plugin.ProcessBuffers(io, io, 2);
    stream.insert(stream.end(), l, l + 2);
  }
  EXPECT_TRUE(plugin.log.empty());
  // The first three outputs are the last three inputs of the first call, n - 2 to n, which were
  // still in the delay. After them come 1000 onward, three frames late.
  const std::vector<double> expected{n - 2.0, n - 1.0, n + 0.0, 1000, 1001, 1002, 1003, 1004, 1005, 1006,
                                     1007,    1008,    1009,    1010, 1011, 1012, 1013, 1014, 1015, 1016};
  EXPECT_EQ(stream, expected);
}

// Repeating the same latency is not skipped: every call is passed on to the host.
TEST_F(PlugBase, EveryLatencyReportReachesTheHost) {
  plugin.SetReportedLatency(0);
  plugin.SetReportedLatency(5);
  plugin.SetReportedLatency(5);
  EXPECT_EQ(plugin.GetLatency(), 5);
  EXPECT_EQ(plugin.log, (std::vector<Event>{{"latency", -1, 0, 0}, {"latency", -1, 0, 5}, {"latency", -1, 0, 5}}));
}

TEST(HostIdentification, NamesMapToTheCodesBehaviourDependsOn) {
  struct Case {
    const char* name;
    int code;
  };
  // Names with words after the product name still map to that product's code.
  const Case cases[] = {{"REAPER", iplug::kHostReaper},     {"Nuendo 13", iplug::kHostNuendo},
                        {"Logic Pro X", iplug::kHostLogic}, {"WaveLab Pro 12", iplug::kHostWaveLab},
                        {"Ardour", iplug::kHostUnknown},    {"", iplug::kHostUnknown}};
  iplug::PluginConfiguration config = SmallConfig();
  IPlugBase base(config);
  // Before any name is given the id is kHostUninit; unknown and empty names both give
  // kHostUnknown.
  EXPECT_EQ(base.GetHostId(), iplug::kHostUninit);
  for (const auto& c : cases) {
    base.SetHostName(c.name);
    EXPECT_EQ(base.GetHostId(), c.code) << c.name;
  }
}

TEST_F(PlugBase, ComponentStateRoundTripsValuesAndBypass) {
  plugin.GetParam(0)->Set(1);
  plugin.GetParam(1)->Set(440.5);
  plugin.GetParam(2)->Set(-7.25);
  plugin.SetBypassed(true);
  ByteChunk chunk;
  // The state starts after these 4 bytes, hence the read from offset 4.
  chunk.Put(std::int32_t{42}); // data before the state
  ASSERT_TRUE(plugin.WriteComponentState(chunk));

  RecordingPlugin other;
  RecordingHost otherHost(other.log);
  other.SetHostConnection(&otherHost);
  // A full read returns the position after the state, here the chunk's end. Its last event tells
  // the host that the values changed.
  EXPECT_EQ(other.ReadComponentState(chunk, 4), chunk.Size());
  EXPECT_EQ(other.GetParam(0)->Value(), 1.0);
  EXPECT_EQ(other.GetParam(1)->Value(), 440.5);
  EXPECT_EQ(other.GetParam(2)->Value(), -7.25);
  EXPECT_TRUE(other.GetBypassed());
  EXPECT_EQ(other.log.back().what, "valuesChanged");
}

TEST_F(PlugBase, ComponentStateWithoutBypassWordFailsAndLeavesHostAlone) {
  ByteChunk chunk;
  plugin.GetParam(2)->Set(4.0);
  // Writes only the parameter values, without the bypass word that component state adds.
  plugin.WriteStateChunk(chunk); // no bypass word
  RecordingPlugin other;
  RecordingHost otherHost(other.log);
  other.SetHostConnection(&otherHost);
  // The read fails with a negative result yet keeps the parameter values it got. The host hears no
  // valuesChanged.
  EXPECT_LT(other.ReadComponentState(chunk, 0), 0);
  EXPECT_EQ(other.GetParam(2)->Value(), 4.0); // the parameters were still read
  for (const auto& e : other.log) {
    EXPECT_NE(e.what, "valuesChanged");
  }
}

TEST_F(PlugBase, ShortPlainListSetsTheFirstMissingValueToZeroAndFails) {
  ByteChunk chunk;
  // The single double fills only parameter 0, and the bool stores 3.0 as 1.0. Parameter 1 gets
  // 0.0, clamped to 20, and parameter 2 keeps its 0.0.
  chunk.Put(3.0); // only parameter 0 fits; parameter 1 gets 0.0, limited to 20
  EXPECT_EQ(plugin.ReadRawParamValues(chunk, 0), -1);
  EXPECT_EQ(plugin.GetParam(0)->Value(), 1.0);
  EXPECT_EQ(plugin.GetParam(1)->Value(), 20.0);
  EXPECT_EQ(plugin.GetParam(2)->Value(), 0.0);
  // A negative start offset also fails.
  EXPECT_EQ(plugin.ReadRawParamValues(chunk, -8), -1);
}

// Files kept in memory; a replace fails with failWith when it is not 0.
class MemoryFiles final : public iplug::FileAccess {
public:
  // Refuses missing files and files larger than maxBytes.
  std::optional<std::vector<std::uint8_t>> ReadRegularFile(const std::string& path,
                                                           std::size_t maxBytes) const override {
    const auto file = files.find(path);
    if (file == files.end() || file->second.size() > maxBytes) return std::nullopt;
    return file->second;
  }
  bool ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes, int& error) const override {
    // A failing replace reports failWith in error and leaves the stored files untouched.
    if (failWith != 0) {
      error = failWith;
      return false;
    }
    files[path].assign(bytes.begin(), bytes.end());
    return true;
  }

  // Mutable because the FileAccess methods are const.
  mutable std::map<std::string, std::vector<std::uint8_t>> files;
  int failWith = 0;
};

// The paths name no real folder: only the base's file access can hold them.
TEST_F(PlugBase, PresetFilesGoThroughTheFileAccessGivenAndFailWithoutOne) {
  plugin.GetParam(2)->Set(-7.25);
  // With no file access set, reading and writing both fail, whatever the path.
  EXPECT_FALSE(plugin.WriteUserPresetFile("/no such folder/a.fxp"));
  EXPECT_FALSE(plugin.ReadUserPresetFile("/no such folder/a.fxp"));

  MemoryFiles files;
  // Only the files member of the services is given.
  plugin.SetSystemServices({.files = &files});
  ASSERT_TRUE(plugin.WriteUserPresetFile("/no such folder/a.fxp"));
  EXPECT_EQ(files.files.size(), 1u);
  plugin.GetParam(2)->Set(3.0);
  ASSERT_TRUE(plugin.ReadUserPresetFile("/no such folder/a.fxp"));
  EXPECT_EQ(plugin.GetParam(2)->Value(), -7.25);
  EXPECT_FALSE(plugin.ReadUserPresetFile("/no such folder/b.fxp"));

  // ENOSPC makes the replace fail, so the write returns false and no file is created under the new
  // path.
  files.failWith = ENOSPC;
  EXPECT_FALSE(plugin.WriteUserPresetFile("/no such folder/b.fxp"));
  EXPECT_EQ(files.files.count("/no such folder/b.fxp"), 0u);
}

TEST(ByteChunkReads, NeverRunPastTheEnd) {
  ByteChunk chunk;
  chunk.Put(std::int32_t{7});
  std::int32_t value = 0;
  EXPECT_EQ(chunk.Get(value, 0), 4);
  EXPECT_EQ(value, 7);
  double d = 1.5;
  // A double needs more than the 4 bytes stored, and the failed read leaves d unchanged.
  EXPECT_EQ(chunk.Get(d, 0), -1);
  EXPECT_EQ(chunk.Get(value, 1), -1);
  EXPECT_EQ(chunk.Get(value, -1), -1);
  // An offset near the int maximum is expected to fail rather than wrap when the read size is
  // added to it.
  EXPECT_EQ(chunk.Get(value, 2147483647), -1);
  EXPECT_EQ(d, 1.5);
}

} // namespace
