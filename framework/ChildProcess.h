#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace iplug {

// A helper program of ours, run beside the host. It is started directly (no
// shell, no search of PATH: the path must be absolute), with a clean signal
// set-up, and with nothing of the host's open files but its standard input
// and output, which are both one end of a socket pair whose other end we
// keep. A socket rather than pipes: writing to a program that has gone then
// fails with an error instead of raising SIGPIPE in the host.
class ChildProcess {
public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts path with args (argv[0] is path). False, with the reason in
  // error, when it could not be started; nothing is left open then.
  bool Start(const std::string& path, const std::vector<std::string>& args, std::string& error);
  bool Started() const { return pid > 0; }
  // Our end of the socket (close-on-exec, blocking); -1 when not started.
  int Socket() const { return socket; }
  int Pid() const { return pid; }

  // Closes our end (the program reads end of input), gives it up to grace
  // to exit, then kills it; it is always reaped before this returns.
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(1000));

private:
  int pid = -1;
  int socket = -1;
};

} // namespace iplug
