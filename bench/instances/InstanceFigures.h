#pragma once
// Shared by the instance benchmarks: clocks, the process's resident memory and
// thread count, and the table they print.

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

namespace bench {

inline double NowMs(clockid_t clock = CLOCK_MONOTONIC) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Wall and CPU time of one stretch of work.
struct Stopwatch {
  double wall = NowMs();
  double cpu = NowMs(CLOCK_PROCESS_CPUTIME_ID);
  void Add(double& wallSum, double& cpuSum) {
    wallSum += NowMs() - wall;
    cpuSum += NowMs(CLOCK_PROCESS_CPUTIME_ID) - cpu;
  }
};

// VmRSS of this process in KiB.
inline long ResidentKiB() {
  long kib = -1;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
    }
    std::fclose(status);
  }
  return kib;
}

inline int ThreadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(tasks);
  }
  return count;
}

// The arguments that are not options (the smoke run of every benchmark passes
// Google Benchmark's options, which these programs do not take).
inline std::vector<std::string> Positional(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--", 2) != 0) args.emplace_back(argv[i]);
  }
  return args;
}

// One run of N instances: summed phase times (ms) and what they added.
struct Figures {
  int instances = 0;
  double createWall = 0, createCpu = 0;
  double stateWall = 0, stateCpu = 0;
  double activateWall = 0, activateCpu = 0;
  double firstBlocksWall = 0;
  long residentAfterCreateKiB = 0; // summed over the instances' creation
  long residentAfterActivateKiB = 0;
  long residentAfterAudioKiB = 0;
  int threadsAdded = 0;
};

inline void PrintHeader(const char* product) {
  std::printf("%s (48 kHz, 1024-frame blocks, stereo; times summed over the instances, wall / CPU ms)\n", product);
  std::printf("%9s %17s %17s %17s %11s %12s %10s %12s %14s %8s\n", "instances", "create+init", "state", "activate",
              "total wall", "1 s audio", "MB created", "MB activated", "MB after audio", "threads");
}

inline void PrintRow(const Figures& f) {
  auto pair = [](double wall, double cpu) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f / %.2f", wall, cpu);
    return std::string(text);
  };
  const double total = f.createWall + f.stateWall + f.activateWall;
  std::printf("%9d %17s %17s %17s %11.1f %12.1f %10.2f %12.2f %14.2f %8d\n", f.instances,
              pair(f.createWall, f.createCpu).c_str(), pair(f.stateWall, f.stateCpu).c_str(),
              pair(f.activateWall, f.activateCpu).c_str(), total, f.firstBlocksWall,
              static_cast<double>(f.residentAfterCreateKiB) / 1024.0,
              static_cast<double>(f.residentAfterActivateKiB) / 1024.0,
              static_cast<double>(f.residentAfterAudioKiB) / 1024.0, f.threadsAdded);
  if (f.instances > 1) {
    std::printf("%9s %17.2f %17.2f %17.2f %11.1f %12.1f %10.2f %12.2f %14.2f %8.1f\n", "per inst.",
                f.createWall / f.instances, f.stateWall / f.instances, f.activateWall / f.instances,
                total / f.instances, f.firstBlocksWall / f.instances,
                static_cast<double>(f.residentAfterCreateKiB) / 1024.0 / f.instances,
                static_cast<double>(f.residentAfterActivateKiB) / 1024.0 / f.instances,
                static_cast<double>(f.residentAfterAudioKiB) / 1024.0 / f.instances,
                static_cast<double>(f.threadsAdded) / f.instances);
  }
}

// Runs `run(count, figures)` for 1 and 50 instances (or only `onlyCount`
// when above 0), each in a fresh child process so that one run's freed
// memory cannot lower the next run's figures, and prints a row for each.
// False when a run failed.
template <typename Run> bool RunOneAndFifty(Run&& run, int onlyCount = 0) {
  for (int count : {1, 50}) {
    if (onlyCount > 0) count = onlyCount;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      Figures figures;
      figures.instances = count;
      const bool ok = run(count, figures);
      if (ok) PrintRow(figures);
      std::fflush(stdout);
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return false;
    }
    if (onlyCount > 0) break;
  }
  return true;
}

} // namespace bench
