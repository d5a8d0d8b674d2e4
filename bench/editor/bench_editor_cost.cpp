// What the editor costs a Linux host, measured as a host would see it: the
// built bundle's view in an X11 window of the host tool, on an X server of
// our own (Xvfb: software GL), with audio playing through the plug-in.
//  - open time: attached() returning, then the page live (drawn, and its
//    meters showing the audio, so its set-up has arrived), looked at every
//    50 ms; the median of several openings;
//  - for each process below the host (the helper, WebKit's web and network
//    processes): CPU as a share of one core (from /proc, user + system time
//    over the interval) and PSS (smaps_rollup), with the editor visible and
//    idle, then with its window hidden (unmapped, as DAWs close a plug-in's
//    window without removing the view).
// Usage: bench_editor_cost [openings] [seconds] [bundle]   (defaults 5, 10
// and the built bundle; with ZC_BENCH_SECONDS set, a short run: 1 opening,
// that many seconds). Prints a table, with the load average beside it.
// Skipped without Xvfb.

#include "tools/vst3host/EditorHost.h"
#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/LoadedModule.h"
#include "tools/vst3host/PluginInstance.h"
#include "tools/vst3host/ProcessTree.h"
#include "tools/vst3host/XvfbServer.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zc::vst3host;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The page is live: drawn, and the input meter lit by the audio.
bool Live(const EditorFrame& frame) {
  const RgbImage shot = frame.Capture();
  if (shot.width < 30 || shot.height < 310 || DistinctColours(shot, 400) < 400) return false;
  const uint8_t* meter = shot.At(20, 300);
  return meter[0] > 200 && meter[1] > 150 && meter[2] < 120;
}

bool WaitLive(HostRunLoop& loop, const EditorFrame& frame, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    loop.Run(50ms);
    if (Live(frame)) return true;
  }
  return false;
}

struct Usage {
  double cpuShare = 0.0; // of one core
  double pssMegabytes = 0.0;
};

// Each process below this one, by name (several of a name add up), over a
// while of serving the host's loop.
std::map<std::string, Usage> Measure(HostRunLoop& loop, std::chrono::milliseconds span) {
  std::map<int, ProcessReading> before;
  for (const ProcessReading& reading : ReadDescendants(::getpid())) before[reading.pid] = reading;
  const auto start = Clock::now();
  loop.Run(span);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::map<std::string, Usage> usage;
  for (const ProcessReading& reading : ReadDescendants(::getpid())) {
    if (reading.program == "Xvfb") continue;
    const auto old = before.find(reading.pid);
    const double cpu = reading.cpuSeconds - (old != before.end() ? old->second.cpuSeconds : 0.0);
    Usage& entry = usage[reading.program];
    entry.cpuShare += cpu / seconds;
    entry.pssMegabytes += reading.pssMegabytes;
  }
  return usage;
}

template <class T> T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    // The benchmark runner's own flags are not ours.
    if (std::strncmp(argv[i], "--", 2) != 0) args.emplace_back(argv[i]);
  }
  const char* smoke = std::getenv("ZC_BENCH_SECONDS");
  int openings = args.size() > 0 ? std::atoi(args[0].c_str()) : 5;
  double seconds = args.size() > 1 ? std::atof(args[1].c_str()) : 10.0;
  if (smoke != nullptr) {
    openings = 1;
    seconds = std::max(0.5, std::atof(smoke));
  }
  if (openings < 1 || !(seconds > 0.0)) {
    std::fprintf(stderr, "usage: bench_editor_cost [openings] [seconds] [bundle]\n");
    return 2;
  }
  XvfbServer xvfb;
  std::string error;
  if (!xvfb.Start(error)) {
    std::printf("bench_editor_cost: skipped (%s)\n", error.c_str());
    return 0;
  }
  const std::string loadAtStart = LoadAverage();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "bench_editor_cost: cannot open the X display\n");
    return 1;
  }
  int status = 0;
  {
    HostRunLoop loop(display);
    std::unique_ptr<LoadedModule> module = LoadedModule::Load(args.size() > 2 ? args[2] : ZC_VST3_BUNDLE_PATH, error);
    v3_class_info_2 info{};
    if (!module || FindEffectClass(module->Factory(), info) < 0) {
      std::fprintf(stderr, "bench_editor_cost: %s\n", module ? "no audio effect class" : error.c_str());
      return 1;
    }
    HostApplication host{"bench_editor_cost"};
    std::unique_ptr<PluginInstance> plugin =
        PluginInstance::Create(module->Factory(), info.class_id, host.Interface(), error);
    if (!plugin) {
      std::fprintf(stderr, "bench_editor_cost: %s\n", error.c_str());
      return 1;
    }
    AudioFeed audio(*plugin);
    EditorFrame frame(display, loop);
    if (!audio.Start(error)) {
      std::fprintf(stderr, "bench_editor_cost: %s\n", error.c_str());
      return 1;
    }

    std::vector<double> attachMs;
    std::vector<double> liveMs;
    for (int i = 0; i < openings && status == 0; ++i) {
      if (!frame.Open(plugin->Controller(), error)) {
        std::fprintf(stderr, "bench_editor_cost: %s\n", error.c_str());
        status = 1;
        break;
      }
      const auto attached = Clock::now();
      if (!WaitLive(loop, frame, 60s)) {
        std::fprintf(stderr, "bench_editor_cost: the page was not live within 60 s\n");
        status = 1;
        break;
      }
      attachMs.push_back(static_cast<double>(frame.AttachTime().count()));
      liveMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - attached).count());
      if (i + 1 < openings) {
        frame.Close();
        loop.Run(300ms);
      }
    }
    if (status == 0) {
      const auto span = std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
      const auto settle = std::min<std::chrono::milliseconds>(3s, span);
      loop.Run(settle);
      const std::map<std::string, Usage> visible = Measure(loop, span);
      frame.Hide();
      loop.Run(settle);
      const std::map<std::string, Usage> hidden = Measure(loop, span);
      frame.Close();

      std::printf("editor cost: Xvfb 1920x1080x24 (software GL), audio playing at 48 kHz; load average %s at the "
                  "start, %s at the end\n",
                  loadAtStart.c_str(), LoadAverage().c_str());
      std::printf(
          "open (%d openings): attached() returned in %.0f ms (median; %.0f to %.0f), the page was live %.0f ms "
          "after (median; %.0f to %.0f)\n",
          openings, Median(attachMs), *std::min_element(attachMs.begin(), attachMs.end()),
          *std::max_element(attachMs.begin(), attachMs.end()), Median(liveMs),
          *std::min_element(liveMs.begin(), liveMs.end()), *std::max_element(liveMs.begin(), liveMs.end()));
      std::printf("| process (%.0f s each) | visible: CPU %% of one core | visible: PSS MB | hidden: CPU %% of one "
                  "core | hidden: PSS MB |\n|---|---|---|---|---|\n",
                  seconds);
      Usage visibleTotal;
      Usage hiddenTotal;
      for (const auto& [name, seen] : visible) {
        const auto away = hidden.find(name);
        const Usage unseen = away != hidden.end() ? away->second : Usage{};
        std::printf("| %s | %.1f | %.0f | %.1f | %.0f |\n", name.c_str(), seen.cpuShare * 100.0, seen.pssMegabytes,
                    unseen.cpuShare * 100.0, unseen.pssMegabytes);
        visibleTotal.cpuShare += seen.cpuShare;
        visibleTotal.pssMegabytes += seen.pssMegabytes;
        hiddenTotal.cpuShare += unseen.cpuShare;
        hiddenTotal.pssMegabytes += unseen.pssMegabytes;
      }
      std::printf("| all of them | %.1f | %.0f | %.1f | %.0f |\n", visibleTotal.cpuShare * 100.0,
                  visibleTotal.pssMegabytes, hiddenTotal.cpuShare * 100.0, hiddenTotal.pssMegabytes);
    }
    audio.Stop();
  }
  XCloseDisplay(display);
  return status;
}
