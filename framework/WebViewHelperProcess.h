#pragma once

#include "framework/ChildProcess.h"
#include "framework/JsonLines.h"
#include "framework/LineWebView.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace iplug {

// The web-view helper: a program of ours that shows the editor's page in a
// WebKitGTK view whose window it embeds into the host's X11 window, so that
// no GUI toolkit ever loads into the host's process. Commands go to it as
// LineWebView lines; the page's events come back as lines on the same socket.
// Writes are handed to a thread of ours (only ever touching the socket), so
// a large document never stalls the host's UI thread; everything else runs
// on the UI thread.
class WebViewHelperProcess final : public LineSink {
public:
  // The program's file name; it sits beside the plug-in's module.
  static constexpr const char* kProgramName = "zc-webview";

  WebViewHelperProcess() = default;
  ~WebViewHelperProcess() override;
  WebViewHelperProcess(const WebViewHelperProcess&) = delete;
  WebViewHelperProcess& operator=(const WebViewHelperProcess&) = delete;

  // The helper beside the module this code is linked into; empty when that
  // module cannot be found.
  static std::string ProgramBesideModule();

  // Starts program for the X11 window parent with an editor of width x
  // height pixels and waits up to timeout for it to report its window
  // embedded. False, with the reason, when it could not (no display, no
  // such window, the program missing or failing): nothing is left running.
  bool Start(const std::string& program, std::uint64_t parent, int width, int height, std::chrono::milliseconds timeout,
             std::string& error);
  bool Running() const { return process.Started() && !hungUp; }
  // Polled by the host's run loop for the helper's events.
  int EventDescriptor() const { return process.Socket(); }

  // Queues one command line; dropped once the helper has gone.
  void Send(const nlohmann::json& line) override;
  // The event lines that have arrived, without waiting. Once the helper has
  // gone (end of its output) HungUp() turns true.
  std::vector<nlohmann::json> ReadEvents();
  bool HungUp() const { return hungUp; }

  // Asks the helper to quit, and makes sure it has: see ChildProcess::Stop.
  void Stop();

private:
  void WriteLines();
  // Reads once without waiting; false at end of input or on an error.
  bool ReadAvailable(std::vector<nlohmann::json>& events);

  ChildProcess process;
  JsonLineBuffer input;
  bool hungUp = false;

  std::mutex outputMutex;
  std::condition_variable outputReady;
  std::deque<std::string> output;
  bool stopWriting = false;
  std::thread writer;
};

} // namespace iplug
