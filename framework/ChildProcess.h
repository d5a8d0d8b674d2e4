#pragma once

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

  // Reaps the program if it has ended, without waiting; true once it has
  // (it is then no longer Started()). Our end of the socket stays open.
  bool Reaped();
  // Closes our end and kills the program, and reaps it: the wait is the
  // system's tearing down of a killed process, never the program's doing.
  void Stop();

private:
  int pid = -1;
  int socket = -1;
};

} // namespace iplug
