// Resident memory and load times of 1 and 50 instances, made through the
// built bundle's factory as a host loading a session makes them: create and
// initialize, a 36-band state, set-up and activation, then one second of
// audio each. Run it on one core: taskset -c 3 build/bench/instances/bench_instances
// [bundle [count]] (another bundle; only that many instances).

#include "InstanceFigures.h"
#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/LoadedModule.h"
#include "tools/vst3host/PluginInstance.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zc::vst3host;

constexpr int kBands = 36;
constexpr int kParamsPerBand = 16;
constexpr v3_param_id kOn = 0, kFreq = 1, kGain = 2;
constexpr double kRate = 48000.0;
constexpr int kBlock = 1024;

struct Session {
  std::unique_ptr<LoadedModule> module;
  HostApplication host{"zc instance benchmark"};
  v3_tuid classId{};
};

std::unique_ptr<PluginInstance> Create(Session& session) {
  std::string error;
  auto instance = PluginInstance::Create(session.module->Factory(), session.classId, session.host.Interface(), error);
  if (!instance) std::fprintf(stderr, "create: %s\n", error.c_str());
  return instance;
}

// Every band on, spread from 30 Hz to 16 kHz at +3 dB, saved as a host saves it.
std::vector<uint8_t> ThirtySixBandState(Session& session) {
  auto plugin = Create(session);
  std::vector<uint8_t> state;
  if (!plugin) return state;
  v3_edit_controller** c = plugin->Controller();
  for (int band = 0; band < kBands; ++band) {
    const auto id = [band](v3_param_id k) { return static_cast<v3_param_id>(band * kParamsPerBand) + k; };
    const double hz = 30.0 * std::pow(16000.0 / 30.0, band / (kBands - 1.0));
    v3_cpp_obj(c)->set_parameter_normalised(c, id(kOn), 1.0);
    v3_cpp_obj(c)->set_parameter_normalised(c, id(kFreq),
                                            v3_cpp_obj(c)->plain_parameter_to_normalised(c, id(kFreq), hz));
    v3_cpp_obj(c)->set_parameter_normalised(c, id(kGain),
                                            v3_cpp_obj(c)->plain_parameter_to_normalised(c, id(kGain), 3.0));
  }
  plugin->SaveState(state);
  return state;
}

// One second of quiet noise through every instance, block by block.
void PlayOneSecond(std::vector<std::unique_ptr<PluginInstance>>& instances) {
  std::vector<double> left(kBlock), right(kBlock), out0(kBlock), out1(kBlock);
  unsigned seed = 1;
  for (int i = 0; i < kBlock; ++i) {
    seed = seed * 1664525u + 1013904223u;
    left[static_cast<std::size_t>(i)] = 0.1 * (static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
    right[static_cast<std::size_t>(i)] = -left[static_cast<std::size_t>(i)];
  }
  double* in[2] = {left.data(), right.data()};
  double* out[2] = {out0.data(), out1.data()};
  for (int block = 0; block < static_cast<int>(kRate) / kBlock; ++block) {
    for (auto& instance : instances) instance->Process(in, out, 2, kBlock);
  }
}

bool Run(Session& session, const std::vector<uint8_t>& state, int count, bench::Figures& f) {
  std::vector<std::unique_ptr<PluginInstance>> instances;
  const long residentBefore = bench::ResidentKiB();
  const int threadsBefore = bench::ThreadCount();
  for (int i = 0; i < count; ++i) {
    const long residentBeforeCreate = bench::ResidentKiB();
    bench::Stopwatch create;
    instances.push_back(Create(session));
    create.Add(f.createWall, f.createCpu);
    f.residentAfterCreateKiB += bench::ResidentKiB() - residentBeforeCreate;
    if (!instances.back()) return false;

    bench::Stopwatch load;
    const bool loaded = instances.back()->LoadState(state);
    load.Add(f.stateWall, f.stateCpu);

    std::string error;
    bench::Stopwatch activate;
    const bool started = instances.back()->Start(kRate, kBlock, 2, error);
    activate.Add(f.activateWall, f.activateCpu);
    if (!loaded || !started) {
      std::fprintf(stderr, "instance %d: %s\n", i, loaded ? error.c_str() : "the state was refused");
      return false;
    }
  }
  f.residentAfterActivateKiB = bench::ResidentKiB() - residentBefore;
  f.threadsAdded = bench::ThreadCount() - threadsBefore;
  const double audioStart = bench::NowMs();
  PlayOneSecond(instances);
  f.firstBlocksWall = bench::NowMs() - audioStart;
  f.residentAfterAudioKiB = bench::ResidentKiB() - residentBefore;
  return true;
}

} // namespace

int main(int argc, char** argv) {
  Session session;
  std::string error;
  const std::vector<std::string> args = bench::Positional(argc, argv);
  session.module = LoadedModule::Load(!args.empty() ? args[0] : ZC_VST3_BUNDLE_PATH, error);
  const int onlyCount = args.size() > 1 ? std::atoi(args[1].c_str()) : 0;
  if (!session.module) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  v3_class_info_2 info{};
  if (FindEffectClass(session.module->Factory(), info) < 0) {
    std::fprintf(stderr, "the bundle has no audio effect class\n");
    return 1;
  }
  std::copy(std::begin(info.class_id), std::end(info.class_id), std::begin(session.classId));
  // Made and dropped first, as a host's scan would: what the module sets up
  // once is not charged to the instances measured.
  const std::vector<uint8_t> state = ThirtySixBandState(session);
  if (state.empty()) {
    std::fprintf(stderr, "no state could be saved\n");
    return 1;
  }

  bench::PrintHeader("ZendraCorvaneMK2");
  const bool ok =
      bench::RunOneAndFifty([&](int count, bench::Figures& f) { return Run(session, state, count, f); }, onlyCount);
  return ok ? 0 : 1;
}
