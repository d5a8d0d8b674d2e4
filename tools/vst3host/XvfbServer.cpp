#include "tools/vst3host/XvfbServer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

extern char** environ;

namespace zc::vst3host {

XvfbServer::~XvfbServer() { Stop(); }

bool XvfbServer::Start(std::string& error) {
  Stop();
  if (::access(kProgram, X_OK) != 0) {
    error = std::string(kProgram) + " is not installed";
    return false;
  }
  ::unsetenv("DISPLAY");
  // A display number of its own (other servers may run on this machine);
  // the server writes it to the pipe once it takes connections.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::string number = std::to_string(200 + (::getpid() + attempt * 7) % 700);
    if (::access(("/tmp/.X" + number + "-lock").c_str(), F_OK) == 0) continue;
    int ends[2];
    if (::pipe(ends) != 0) break;
    // A large screen: the page asks for a smaller editor on short screens.
    std::vector<std::string> args{kProgram,       ":" + number, "-displayfd", std::to_string(ends[1]), "-screen", "0",
                                  "1920x1080x24", "-nolisten",  "tcp"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    if (::posix_spawn(&child, kProgram, nullptr, nullptr, argv.data(), environ) != 0) child = -1;
    ::close(ends[1]);
    char written[16] = {};
    const ssize_t n = child > 0 ? ::read(ends[0], written, sizeof written - 1) : 0;
    ::close(ends[0]);
    if (n > 1) {
      pid = child;
      ::setenv("DISPLAY", (":" + number).c_str(), 1);
      return true;
    }
    if (child > 0) ::waitpid(child, nullptr, 0);
  }
  error = "no X server started";
  return false;
}

void XvfbServer::Stop() {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

} // namespace zc::vst3host
