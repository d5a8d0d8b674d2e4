#pragma once

#include "framework/ChildProcess.h"
#include "framework/CoalescingQueue.h"
#include "framework/JsonLines.h"
#include "framework/LineWebView.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace iplug {

// The web-view helper: a program of ours that shows the editor's page in a
// WebKitGTK view whose window it embeds into an X11 window, so that no GUI
// toolkit ever loads into the host's process. Commands go to it as
// LineWebView lines; the page's events come back as lines on the same socket.
//
// Nothing here waits on the helper: Start only spawns it, the lines for it
// wait in a bounded queue that a thread of ours writes out (it turns them
// into text and only ever touches the socket, so that a large document costs
// the host's UI thread nothing), and the events are read a piece at a time
// without waiting. Check says when the helper has ended, never said it was ready,
// stopped reading or was sent more than it takes: the owner then stops it,
// and may start another. Everything but the writing runs on the UI thread.
class WebViewHelperProcess final : public LineSink {
public:
  using Clock = std::chrono::steady_clock;

  // The program's file name; it sits beside the plug-in's module.
  static constexpr const char* kProgramName = "zc-webview";
  // The largest editor side the helper shows, in pixels.
  static constexpr int kMaxSide = 16384;
  // How long a started helper may take to say its window is embedded: about
  // a second on a quiet machine, tens of seconds on a badly overloaded one.
  static constexpr std::chrono::seconds kStartTimeout{30};
  // How long the helper may leave waiting lines unread.
  static constexpr std::chrono::seconds kStallTimeout{5};
  // Bytes waiting for the helper beyond which it counts as stuck: the
  // document and a few seconds of anything else fit many times over.
  static constexpr std::size_t kMaxWaitingBytes = std::size_t{16} << 20;
  // An event line longer than this is dropped unread.
  static constexpr std::size_t kMaxEventLine = std::size_t{4} << 20;

  struct Launch {
    std::string program;
    std::uint64_t parent = 0; // X11 window
    int width = 0;
    int height = 0;
    std::uint32_t background = 0xFFFFFF; // 0xRRGGBB, shown until the page draws
  };

  enum class Health {
    Running,    // started, and nothing wrong seen
    Ended,      // exited, killed, or closed its end
    NeverReady, // did not say its window was embedded within kStartTimeout
    Stalled,    // left lines unread for kStallTimeout
    Overflowed, // was sent more than kMaxWaitingBytes that it had not taken
  };

  WebViewHelperProcess();
  ~WebViewHelperProcess() override;
  WebViewHelperProcess(const WebViewHelperProcess&) = delete;
  WebViewHelperProcess& operator=(const WebViewHelperProcess&) = delete;

  // The helper beside the module this code is linked into; empty when that
  // module cannot be found.
  static std::string ProgramBesideModule();

  // Spawns the helper; false, with the reason, when it could not be started
  // (no display, no window, the program missing). Stops a running one first.
  bool Start(const Launch& launch, std::string& error);
  bool Started() const { return process.Started(); }
  // Polled by the host's run loop for the helper's events; -1 when stopped.
  int EventDescriptor() const { return process.Socket(); }
  // The helper has said that its window sits in the parent.
  bool Ready() const { return ready; }

  // Queues one command line; dropped while no helper runs.
  void Send(const nlohmann::json& line) override;
  // Queues a line that a later line of the same key replaces.
  void SendLatest(std::string_view key, const nlohmann::json& line) override;
  // While held, the keyed lines wait (the newest of each) instead of going
  // out; releasing sends them.
  void HoldLatest(bool hold);

  // The next event without waiting: a waiting one, else what one read of
  // the socket brings. "ready" is taken here, and a "navigationCompleted"
  // that answers no "load" sent is dropped (a helper loads each document
  // once). False when nothing has arrived.
  bool NextEvent(nlohmann::json& event);

  // Reaps a helper that has ended, and says what is wrong with it, if
  // anything. The owner stops any helper that is not Running.
  Health Check(Clock::time_point now);

  // Kills the helper and reaps it (see ChildProcess::Stop), without
  // waiting for it; the lines not yet written go with it.
  void Stop();

private:
  void Enqueue(const nlohmann::json& line, std::string_view key);
  void WriteLines();
  bool WriteText(const char* data, std::size_t size);

  ChildProcess process;
  Clock::time_point started;
  bool ready = false;
  bool hungUp = false;
  unsigned loadsUnanswered = 0;
  JsonLineBuffer input{kMaxEventLine};
  std::deque<nlohmann::json> events;
  std::array<char, 65536> chunk{};

  // Shared with the writer thread.
  std::mutex outputMutex;
  std::condition_variable outputReady;
  CoalescingQueue<nlohmann::json> output;
  bool writing = false;
  bool stopWriting = false;
  bool writeFailed = false;
  bool overflowed = false;
  Clock::time_point lastProgress;
  std::thread writer;
};

} // namespace iplug
