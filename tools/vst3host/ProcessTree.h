#pragma once
// What the processes below one process cost, read from /proc: the editor's
// helper and the browser engine's processes it starts, as a host sees them.

#include <string>
#include <vector>

namespace zc::vst3host {

struct ProcessReading {
  int pid = 0;
  int parent = 0;
  std::string name;          // the kernel's short name (comm, 15 characters at most)
  std::string program;       // its executable's file name where it can be read, else name
  char state = '?';          // 'Z' for a child that has ended and is not yet reaped
  double cpuSeconds = 0.0;   // user + system time so far
  double pssMegabytes = 0.0; // proportional set size (smaps_rollup), when read; 0 once ended
};

// One process, or false when it does not exist (any more). Its memory is
// read only when asked for (the kernel walks its page tables for that).
bool ReadProcess(int pid, ProcessReading& reading, bool withMemory = false);
// Every process below pid (children, their children, ...), parents first,
// with their memory.
std::vector<ProcessReading> ReadDescendants(int pid);
// The children of pid named name, ended ones not yet reaped included.
std::vector<ProcessReading> ChildrenNamed(int pid, const std::string& name);

} // namespace zc::vst3host
