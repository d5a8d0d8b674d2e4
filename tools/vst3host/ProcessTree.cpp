/*
 * Reads process facts from Linux /proc: name, program, state, parent, CPU time and, on request,
 * proportional memory. AllProcesses takes a light reading of every numeric /proc entry.
 * ReadDescendants and ChildrenNamed filter that snapshot by parent, and the descendant walk
 * re-reads each match with memory.
 */
#include "tools/vst3host/ProcessTree.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zc::vst3host {

bool ReadProcess(int pid, ProcessReading& reading, bool withMemory) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  // The name is in parentheses and may hold blanks: the fields follow the
  // last closing one.
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  reading.pid = pid;
  reading.name = text.substr(open + 1, close - open - 1);
  std::error_code failed;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", failed);
  // The program is the executable's file name; when the exe link cannot be read, the name from
  // stat stands in.
  reading.program = failed ? reading.name : exe.filename().string();
  std::istringstream fields(text.substr(close + 1));
  // state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime
  std::string skip;
  unsigned long long user = 0;
  unsigned long long system = 0;
  fields >> reading.state >> reading.parent;
  for (int i = 0; i < 9; ++i) fields >> skip;
  fields >> user >> system;
  // Fails if any field up to stime is missing or not a number.
  if (!fields) return false;
  // utime and stime are in clock ticks; e.g. 150 + 100 ticks at 100 ticks per second gives 2.5
  // seconds.
  reading.cpuSeconds = static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  reading.pssMegabytes = 0.0;
  if (!withMemory) return true;
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.rfind("Pss:", 0) == 0) {
      // The Pss line is in kB, e.g. "Pss: 2048 kB" gives 2.0; it stays 0 when the file cannot be
      // read or has no such line.
      reading.pssMegabytes = std::strtod(line.c_str() + 4, nullptr) / 1024.0;
      break;
    }
  }
  return true;
}

namespace {

std::vector<ProcessReading> AllProcesses() {
  std::vector<ProcessReading> all;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return all;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    ProcessReading reading;
    // Only positive, all-digit names are processes; a process that ends before its stat is read is
    // skipped.
    if (pid > 0 && *end == '\0' && ReadProcess(static_cast<int>(pid), reading)) all.push_back(reading);
  }
  ::closedir(proc);
  return all;
}

} // namespace

std::vector<ProcessReading> ReadDescendants(int pid) {
  const std::vector<ProcessReading> all = AllProcesses();
  std::vector<ProcessReading> tree;
  std::vector<int> parents{pid};
  // Breadth-first: each found process is appended to parents, and its own children are looked up
  // later in the same snapshot. The starting pid itself is not in the result.
  for (std::size_t next = 0; next < parents.size(); ++next) {
    for (const ProcessReading& reading : all) {
      if (reading.parent != parents[next]) continue;
      tree.push_back(reading);
      // Adds memory to the snapshot reading; if the stat file is gone by now, the snapshot reading
      // stays.
      ReadProcess(reading.pid, tree.back(), true);
      parents.push_back(reading.pid);
    }
  }
  return tree;
}

std::vector<ProcessReading> ChildrenNamed(int pid, const std::string& name) {
  std::vector<ProcessReading> children;
  for (const ProcessReading& reading : AllProcesses()) {
    // Only direct children are returned, matched by the name from stat.
    if (reading.parent == pid && reading.name == name) children.push_back(reading);
  }
  return children;
}

} // namespace zc::vst3host
