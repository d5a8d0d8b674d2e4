#pragma once
// An X server of our own (Xvfb) for the editor's tests and benchmark: a
// display number no other server on the machine uses, a large screen, no
// network. DISPLAY points at it while it runs.

#include <string>

namespace zc::vst3host {

class XvfbServer {
public:
  static constexpr const char* kProgram = "/usr/bin/Xvfb";

  XvfbServer() = default;
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts the server and sets DISPLAY; false, with the reason, when Xvfb is
  // missing or no server would start.
  bool Start(std::string& error);
  void Stop();
  bool Running() const { return pid > 0; }

private:
  int pid = -1;
};

} // namespace zc::vst3host
