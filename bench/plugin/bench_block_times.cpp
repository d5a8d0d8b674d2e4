// Distribution of single-block times of ProcessBlock: what a host's audio
// thread feels is the worst block, not the mean. Each case processes 20 s of
// stereo music-like audio (tones and noise) through 36 bands of mixed shapes,
// 8 of them dynamic, timing every block on its own.
//
// features 0: nothing else. 1: constant loudness on and the editor open (its
// 50 ms timer ticking on a UI thread, the analysers running). 2: the same and
// a learn run going on. Starting a learn run returns every band to its defaults, so the
// bands are set after it; a run that finishes is restarted, and the bands set
// again, between two timed blocks (with untimed blocks for the rebuild).
//
// Counters, in microseconds: median, p99, p99.9 and max of the block times;
// worst_over_median; budget = the block's real-time length. Give the program
// two cores (taskset -c a,b): the audio thread runs on the first, the UI
// timer on the second, as in a host (on one core the timer's work would be
// counted into the block it interrupts). The audio thread asks for real-time
// scheduling, as a host's audio thread has, so that the plug-in's own worker
// threads and other programs cannot preempt it (counter rt = 1 when granted).
// Blocks are paced in real time, each started at its due time as a host's
// audio callback is, so that the plug-in's workers and the UI timer get the
// time between blocks they get in a host (and a real-time thread never runs
// long enough for the kernel's real-time throttling to stop it mid-block);
// ZC_BENCH_UNPACED=1 runs the blocks back to back instead. Given two cores
// the audio thread sleeps until shortly before each block is due and spins
// the rest of the way (an idle virtual core is slow to wake, which would be
// timed into the block); on one core it only sleeps. It must sleep most of
// the time: a real-time thread that keeps its core busy makes the kernel stop
// it for up to 50 ms a second so that starved ordinary threads run (the
// plug-in's workers among them) — a 50 ms "block" that no host would see.
// Compare repeated runs: the maximum of a single run is as noisy as the
// machine.
//
// ControlBlockTimes paces and times a fixed piece of arithmetic the same way
// (a cascade of 36 bare biquads over both channels at twice the block's
// length, the same work in every block): whatever its worst block shows
// beyond its median is the machine's, not the plug-in's.
//
// Under callgrind (scripts/block-instructions.sh) each timed block's
// instructions are collected and dumped on their own: a count of the work in
// each block that no other guest of the machine can disturb.

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "plugin/EditorMessages.h"
#include "plugin/ZendraCorvaneMK2.h"

namespace {

using zc::BandParam;
using zc::BandParamIndex;

// Audio per case; ZC_BENCH_SECONDS shortens it (the test script's smoke run).
double AudioSeconds() {
  const char* text = std::getenv("ZC_BENCH_SECONDS");
  const double seconds = text != nullptr ? std::atof(text) : 20.0;
  return seconds > 0.0 ? seconds : 20.0;
}

// The n-th core this process may run on, or -1.
int AllowedCore(int n) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed) && n-- == 0) return cpu;
  }
  return -1;
}

void PinThisThread(int cpu) {
  if (cpu < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

// Real-time (FIFO) scheduling for the calling thread; false when refused.
bool MakeThisThreadRealTime() {
  sched_param param{};
  param.sched_priority = 70;
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

void MakeThisThreadNormal() {
  sched_param param{};
  pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
}

bool Paced() {
  const char* text = std::getenv("ZC_BENCH_UNPACED");
  return text == nullptr || std::atoi(text) == 0;
}

double Percentile(const std::vector<double>& sorted, double fraction) {
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1));
  return sorted[index];
}

// Starts each block at its due time as a host's audio callback comes, times
// it, and reports the distribution. Runs on the audio core, in real time
// when the system grants it.
class BlockTimer {
public:
  BlockTimer(double rate, int block, std::size_t blocks, bool spinWhileWaiting)
      : period(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(static_cast<double>(block) / rate))),
        budget(1e6 * block / rate), spin(spinWhileWaiting), paced(Paced()), micros(blocks) {
    PinThisThread(AllowedCore(0));
    realTime = MakeThisThreadRealTime();
    due = std::chrono::steady_clock::now();
  }
  ~BlockTimer() {
    if (realTime) {
      MakeThisThreadNormal();
    }
  }

  void WaitForBlock() {
    if (!paced) {
      return;
    }
    if (spin) {
      std::this_thread::sleep_until(due - kSpinBeforeDue);
      while (std::chrono::steady_clock::now() < due) {
      }
    } else {
      std::this_thread::sleep_until(due);
    }
    due += period;
  }
  // After untimed work between blocks: the next block is due now.
  void Restart() { due = std::chrono::steady_clock::now(); }

  template <class Process> void Time(std::size_t index, Process&& process) {
    const auto begin = std::chrono::steady_clock::now();
    CALLGRIND_TOGGLE_COLLECT;
    process();
    CALLGRIND_TOGGLE_COLLECT;
    const auto end = std::chrono::steady_clock::now();
    CALLGRIND_DUMP_STATS;
    micros[index] = std::chrono::duration<double, std::micro>(end - begin).count();
  }

  void Report(benchmark::State& state) {
    std::sort(micros.begin(), micros.end());
    const double median = Percentile(micros, 0.5);
    state.counters["median"] = median;
    state.counters["p99"] = Percentile(micros, 0.99);
    state.counters["p99.9"] = Percentile(micros, 0.999);
    state.counters["max"] = micros.back();
    state.counters["worst_over_median"] = micros.back() / median;
    state.counters["budget"] = budget;
    state.counters["rt"] = realTime ? 1.0 : 0.0;
  }

private:
  static constexpr std::chrono::microseconds kSpinBeforeDue{150};

  const std::chrono::steady_clock::duration period;
  const double budget;
  const bool spin;
  const bool paced;
  bool realTime = false;
  std::chrono::steady_clock::time_point due;
  std::vector<double> micros;
};

void BlockTimes(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  const int block = static_cast<int>(state.range(1));
  const bool everything = state.range(2) != 0;
  const bool learning = state.range(2) > 1;
  const int audioCore = AllowedCore(0);
  const int uiCore = AllowedCore(1) >= 0 ? AllowedCore(1) : audioCore;

  auto plugin = std::make_unique<zc::ZendraCorvaneMK2>(iplug::InstanceInfo{});
  plugin->SetSampleRate(rate);
  plugin->SetBlockSize(block);
  plugin->SetChannelConnections(2, 2);
  plugin->InitialiseParameters();
  plugin->OnReset();
  auto set = [&](int index, double value) {
    plugin->GetParam(index)->Set(value);
    plugin->HandleParameterChange(index, 3, -1);
  };
  auto setBands = [&] {
    for (int band = 0; band < zc::kBandCount; ++band) {
      set(BandParamIndex(band, BandParam::Shape), static_cast<double>(band % zc::kBandShapeCount));
      set(BandParamIndex(band, BandParam::Freq), 40.0 * std::pow(400.0, band / 36.0));
      set(BandParamIndex(band, BandParam::Gain), band % 2 ? 6.0 : -6.0);
      set(BandParamIndex(band, BandParam::Q), 1.0);
      set(BandParamIndex(band, BandParam::DynOn), band % 4 == 0 && band < 32 ? 1.0 : 0.0);
      set(BandParamIndex(band, BandParam::On), 1.0);
    }
  };
  if (everything) {
    set(zc::GlobalParamIndex(zc::GlobalParam::ConstantLoudness), 1.0);
    plugin->HandleEditorOpened();
  }

  // The whole input, made before timing starts.
  const auto frames = static_cast<std::size_t>(AudioSeconds() * rate);
  std::vector<double> inputLeft(frames), inputRight(frames);
  std::minstd_rand random(7);
  std::uniform_real_distribution<double> noise(-0.05, 0.05);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double swell = 0.6 + 0.4 * std::sin(2.0 * 3.141592653589793 * 0.3 * t);
    const double tones = 0.3 * std::sin(2.0 * 3.141592653589793 * 110.0 * t) +
                         0.1 * std::sin(2.0 * 3.141592653589793 * 1077.0 * t) +
                         0.05 * std::sin(2.0 * 3.141592653589793 * 3300.0 * t);
    inputLeft[i] = swell * tones + noise(random);
    inputRight[i] = swell * tones + noise(random);
  }
  std::vector<double> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
  double* channels[] = {left.data(), right.data()};
  const std::size_t blocks = frames / static_cast<std::size_t>(block);

  // The editor's timer, on its own thread as in a host.
  std::atomic<bool> uiRunning{everything};
  std::thread ui([&] {
    PinThisThread(uiCore);
    while (uiRunning.load()) {
      plugin->OnUiTimer();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });

  int restarts = 0;
  {
    BlockTimer timer(rate, block, blocks, uiCore != audioCore);
    for (auto _ : state) {
      for (std::size_t b = 0; b < blocks; ++b) {
        timer.WaitForBlock();
        const std::size_t start = b * static_cast<std::size_t>(block);
        std::copy_n(inputLeft.begin() + static_cast<std::ptrdiff_t>(start), block, left.begin());
        std::copy_n(inputRight.begin() + static_cast<std::ptrdiff_t>(start), block, right.begin());
        if (b == 0 || (learning && !plugin->IsLearnRunActive())) {
          if (learning) {
            plugin->HandleUiMessage(zc::kTagLearn, -1, 1, "1"); // taken by the next block
          }
          setBands();
          // Untimed: the blocks that take the run and the 800 parameter
          // changes of the restart and the new bands (more than one block's
          // share of the change queue), which no user makes at once.
          for (int settle = 0; settle < 16; ++settle) {
            plugin->ProcessBuffers(channels, channels, block);
          }
          ++restarts;
          timer.Restart();
        }
        timer.Time(b, [&] { plugin->ProcessBuffers(channels, channels, block); });
      }
    }
    timer.Report(state);
  }
  uiRunning.store(false);
  ui.join();
  state.counters["learn_runs"] = learning ? restarts : 0;
}

// The same pacing and timing around work that is the same in every block.
void ControlBlockTimes(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  const int block = static_cast<int>(state.range(1));
  const auto blocks = static_cast<std::size_t>(AudioSeconds() * rate) / static_cast<std::size_t>(block);
  constexpr int kSections = 36;
  // A gentle low-pass biquad, stable, so the signal neither dies nor grows.
  constexpr double b0 = 0.2, b1 = 0.4, b2 = 0.2, a1 = -0.3, a2 = 0.1;
  std::vector<double> samples(static_cast<std::size_t>(2 * block));
  std::vector<double> states(4 * kSections, 0.0);
  std::minstd_rand random(7);
  std::uniform_real_distribution<double> noise(-0.5, 0.5);
  auto work = [&] {
    for (double& x : samples) {
      x = noise(random);
    }
    for (int channel = 0; channel < 2; ++channel) {
      for (int s = 0; s < kSections; ++s) {
        double* w = &states[static_cast<std::size_t>(4 * s + 2 * channel)];
        for (double& x : samples) {
          const double w0 = x - a1 * w[0] - a2 * w[1];
          x = b0 * w0 + b1 * w[0] + b2 * w[1];
          w[1] = w[0];
          w[0] = w0;
        }
      }
    }
    benchmark::DoNotOptimize(samples.data());
  };
  BlockTimer timer(rate, block, blocks, AllowedCore(1) >= 0);
  for (auto _ : state) {
    for (std::size_t b = 0; b < blocks; ++b) {
      timer.WaitForBlock();
      timer.Time(b, work);
    }
  }
  timer.Report(state);
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"rate", "block", "features"});
  for (long rate : {48000L, 96000L}) {
    for (long block : {64L, 512L}) {
      for (long features : {0L, 1L, 2L}) {
        b->Args({rate, block, features});
      }
    }
  }
}

void ControlCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"rate", "block"});
  for (long rate : {48000L, 96000L}) {
    for (long block : {64L, 512L}) {
      b->Args({rate, block});
    }
  }
}

BENCHMARK(BlockTimes)->Apply(Cases)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ControlBlockTimes)->Apply(ControlCases)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
