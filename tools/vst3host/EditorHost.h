#pragma once
// The host's side of a plug-in editor on Linux, as a desktop DAW provides it:
// an X11 window of its own for each editor, a plug-in frame that grants size
// requests, and one run loop (IRunLoop) that serves every editor's timers and
// descriptors from a poll loop on the host's UI thread.

#include "framework/vst3/InterfaceSlot.h"
#include "framework/vst3/Vst3Api.h"

#include <travesty/view.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <string>
#include <thread>
#include <vector>

namespace zc::vst3host {

using iplug::vst3::InterfaceSlot;

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb; // width * height * 3, rows top to bottom

  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

bool WritePng(const RgbImage& image, const std::string& path);

class HostRunLoop {
public:
  explicit HostRunLoop(Display* x) : display(x) {}
  ~HostRunLoop();
  HostRunLoop(const HostRunLoop&) = delete;
  HostRunLoop& operator=(const HostRunLoop&) = delete;

  v3_run_loop** Interface() { return reinterpret_cast<v3_run_loop**>(slot.AsInterface()); }
  uint32_t AddRef() { return ++references; }
  uint32_t References() const { return references.load(); }
  // Handlers and timers registered now.
  std::size_t Registrations() const { return handlers.size() + timers.size(); }
  // The longest a single descriptor or timer callback has taken since the
  // last reset, in time and in CPU time of this (the host's UI) thread: how
  // long the plug-in kept the host waiting, and how much of that was its
  // own work rather than other programs' turns on a busy machine.
  std::chrono::microseconds LongestCallback() const { return longest; }
  std::chrono::microseconds LongestCallbackCpu() const { return longestCpu; }
  void ResetLongestCallback() { longest = longestCpu = {}; }

  // Serves X events, descriptors and timers for up to duration, or until
  // done() (checked after each round) is true.
  void Run(std::chrono::milliseconds duration, const std::function<bool()>& done = {});

private:
  struct Handler {
    v3_event_handler** handler;
    int fd;
  };
  struct TimerEntry {
    v3_timer_handler** handler;
    std::chrono::milliseconds interval;
    std::chrono::steady_clock::time_point due;
  };
  static v3_result V3_API QueryInterface(void* self, const v3_tuid iid, void** obj);
  static uint32_t V3_API Ref(void* self);
  static uint32_t V3_API Unref(void* self);
  static v3_result V3_API RegisterEventHandler(void* self, v3_event_handler** handler, int fd);
  static v3_result V3_API UnregisterEventHandler(void* self, v3_event_handler** handler);
  static v3_result V3_API RegisterTimer(void* self, v3_timer_handler** handler, uint64_t ms);
  static v3_result V3_API UnregisterTimer(void* self, v3_timer_handler** handler);

  template <class Call> void Timed(Call call);

  static const v3_run_loop_cpp table;
  InterfaceSlot<HostRunLoop> slot{&table, this};
  std::atomic<uint32_t> references{1};
  Display* display;
  std::vector<Handler> handlers;
  std::vector<TimerEntry> timers;
  std::chrono::microseconds longest{};
  std::chrono::microseconds longestCpu{};
};

// One editor window: the host's X11 window and the plug-in frame for the
// view shown in it.
class EditorFrame {
public:
  // The window goes at (x, y) on the screen: editors open side by side must
  // not cover each other, or a screenshot would show the wrong one.
  EditorFrame(Display* display, HostRunLoop& loop, int x = 0, int y = 0);
  ~EditorFrame();
  EditorFrame(const EditorFrame&) = delete;
  EditorFrame& operator=(const EditorFrame&) = delete;

  // Creates view from controller, sizes the window and maps it (unless not
  // shown, as a host that attaches before it shows), attaches the view.
  // False (with the reason) when the plug-in gives no view or refuses.
  bool Open(v3_edit_controller** controller, std::string& error, bool shown = true);
  // removed() and the view released.
  void Close();
  // The window unmapped and mapped again, as a host hides a plug-in's
  // window when it is closed and shows it when it is opened again, without
  // removed().
  void Hide();
  void Show();
  // The view released without removed(), as a host that is torn down might.
  void DropView();
  bool IsOpen() const { return view != nullptr; }
  Window XWindow() const { return window; }
  // Where the window's top-left corner is on the screen.
  void ScreenOrigin(int& x, int& y) const;
  v3_plugin_frame** Interface() { return reinterpret_cast<v3_plugin_frame**>(slot.AsInterface()); }
  // The sizes the view asked for through resizeView, in order.
  const std::vector<v3_view_rect>& ResizeRequests() const { return resizeRequests; }
  v3_view_rect ViewSize() const;
  // The window as it shows on screen now.
  RgbImage Capture() const;
  // Time from attached() being called to its return.
  std::chrono::milliseconds AttachTime() const { return attachTime; }
  uint32_t References() const { return references.load(); }

private:
  static v3_result V3_API QueryInterface(void* self, const v3_tuid iid, void** obj);
  static uint32_t V3_API Ref(void* self);
  static uint32_t V3_API Unref(void* self);
  static v3_result V3_API ResizeView(void* self, v3_plugin_view** view, v3_view_rect* rect);

  static const v3_plugin_frame_cpp table;
  InterfaceSlot<EditorFrame> slot{&table, this};
  std::atomic<uint32_t> references{1};
  Display* display;
  HostRunLoop& loop;
  int left;
  int top;
  Window window = 0;
  v3_plugin_view** view = nullptr;
  std::vector<v3_view_rect> resizeRequests;
  std::chrono::milliseconds attachTime{0};
};

class PluginInstance;

// Audio as a DAW plays it while the editor is open: blocks of 512 frames at
// 48 kHz, stereo, paced in real time on a thread of their own, carrying
// three tones over noise so the page's meters and spectra have something
// to show.
class AudioFeed {
public:
  explicit AudioFeed(PluginInstance& plugin);
  ~AudioFeed();
  AudioFeed(const AudioFeed&) = delete;
  AudioFeed& operator=(const AudioFeed&) = delete;
  bool Start(std::string& error);
  void Stop();
  // A parameter change as a DAW sends one: through the next block's input
  // parameter changes.
  void QueueParameter(v3_param_id id, double normalised);

private:
  void Run();

  PluginInstance& plugin;
  std::mutex pendingMutex;
  std::vector<std::pair<v3_param_id, double>> pending;
  std::atomic<bool> running{false};
  std::thread thread;
};

// Waits (serving the loop) until the window shows a drawn page (many
// colours), looking every 50 ms. False on timeout.
bool WaitForDrawnPage(HostRunLoop& loop, const EditorFrame& frame, std::chrono::milliseconds timeout);
// Distinct colours in the image, counted up to limit.
std::size_t DistinctColours(const RgbImage& image, std::size_t limit = 100000);

} // namespace zc::vst3host
