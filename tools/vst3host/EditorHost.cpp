/*
 * Hosts a VST3 plug-in editor in an X11 window and checks what it draws. EditorFrame::Open creates
 * the view, creates or resizes the host window, hands the view this frame and attaches it. Through
 * the frame's QueryInterface the plug-in reaches HostRunLoop, whose timers and descriptors are
 * called only while Run is being served on the calling thread. WaitForDrawnPage alternates Run
 * with Capture until enough colours appear, and WritePng saves a capture. AudioFeed drives
 * processing on its own thread and shares with the caller only the pending parameter list, which
 * sits under a mutex.
 */
#include "tools/vst3host/EditorHost.h"

#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/PluginInstance.h"

#include <X11/Xutil.h>
#include <png.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <cstring>
#include <unordered_set>

namespace zc::vst3host {

using iplug::vst3::kInvalidArgument;
using iplug::vst3::OwnerOf;
using iplug::vst3::SameId;

// ---- PNG ----

bool WritePng(const RgbImage& image, const std::string& path) {
  // An empty image is rejected and no file is written.
  if (image.width <= 0 || image.height <= 0) return false;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  // The row stride is width * 3 because the rows are packed RGB with no padding; libpng reports
  // success as nonzero.
  return png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), image.width * 3, nullptr) != 0;
}

// Each pixel becomes a 24-bit key, e.g. (255, 0, 16) gives 0xFF0010. Counting stops once limit is
// reached, so the result never exceeds limit and a caller testing >= limit gets an early exit; a
// trailing partial pixel is ignored.
std::size_t DistinctColours(const RgbImage& image, std::size_t limit) {
  std::unordered_set<uint32_t> colours;
  for (std::size_t i = 0; i + 2 < image.rgb.size() && colours.size() < limit; i += 3) {
    colours.insert(static_cast<uint32_t>(image.rgb[i]) << 16 | static_cast<uint32_t>(image.rgb[i + 1]) << 8 |
                   image.rgb[i + 2]);
  }
  return colours.size();
}

// ---- Run loop ----

const v3_run_loop_cpp HostRunLoop::table = {
    {&HostRunLoop::QueryInterface, &HostRunLoop::Ref, &HostRunLoop::Unref},
    {&HostRunLoop::RegisterEventHandler, &HostRunLoop::UnregisterEventHandler, &HostRunLoop::RegisterTimer,
     &HostRunLoop::UnregisterTimer},
};

// Releases the reference taken at registration for every handler and timer still registered.
HostRunLoop::~HostRunLoop() {
  for (const Handler& h : handlers) iplug::vst3::ReleaseOf(h.handler);
  for (const TimerEntry& t : timers) iplug::vst3::ReleaseOf(t.handler);
}

// Answers only for FUnknown and IRunLoop, adding a reference; obj is cleared first, so a failed
// query leaves it null.
v3_result V3_API HostRunLoop::QueryInterface(void* self, const v3_tuid iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (!SameId(iid, v3_funknown_iid) && !SameId(iid, v3_run_loop_iid)) return V3_NO_INTERFACE;
  OwnerOf<HostRunLoop>(self)->AddRef();
  *obj = self;
  return V3_OK;
}

uint32_t V3_API HostRunLoop::Ref(void* self) { return OwnerOf<HostRunLoop>(self)->AddRef(); }
// Reaching zero does not destroy the loop; its owner's scope decides its lifetime, and the count
// is only read through References().
uint32_t V3_API HostRunLoop::Unref(void* self) { return --OwnerOf<HostRunLoop>(self)->references; }

// Takes a reference that UnregisterEventHandler or the destructor releases. The same handler may
// be registered twice; unregistering removes only the first match.
v3_result V3_API HostRunLoop::RegisterEventHandler(void* self, v3_event_handler** handler, int fd) {
  if (handler == nullptr || fd < 0) return kInvalidArgument;
  iplug::vst3::AddRefOf(handler);
  OwnerOf<HostRunLoop>(self)->handlers.push_back({handler, fd});
  return V3_OK;
}

v3_result V3_API HostRunLoop::UnregisterEventHandler(void* self, v3_event_handler** handler) {
  auto& list = OwnerOf<HostRunLoop>(self)->handlers;
  const auto it = std::find_if(list.begin(), list.end(), [&](const Handler& h) { return h.handler == handler; });
  if (it == list.end()) return kInvalidArgument;
  list.erase(it);
  iplug::vst3::ReleaseOf(handler);
  return V3_OK;
}

// Zero is rejected so that every interval is positive; the first call falls due one interval after
// registration.
v3_result V3_API HostRunLoop::RegisterTimer(void* self, v3_timer_handler** handler, uint64_t ms) {
  if (handler == nullptr || ms == 0) return kInvalidArgument;
  iplug::vst3::AddRefOf(handler);
  const std::chrono::milliseconds interval(static_cast<int64_t>(ms));
  OwnerOf<HostRunLoop>(self)->timers.push_back({handler, interval, std::chrono::steady_clock::now() + interval});
  return V3_OK;
}

v3_result V3_API HostRunLoop::UnregisterTimer(void* self, v3_timer_handler** handler) {
  auto& list = OwnerOf<HostRunLoop>(self)->timers;
  const auto it = std::find_if(list.begin(), list.end(), [&](const TimerEntry& t) { return t.handler == handler; });
  if (it == list.end()) return kInvalidArgument;
  list.erase(it);
  iplug::vst3::ReleaseOf(handler);
  return V3_OK;
}

namespace {

// CPU time the calling thread has used: what a callback costs whatever else
// the machine runs.
std::chrono::microseconds ThreadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  // Whole seconds plus nanoseconds truncated to microseconds.
  return std::chrono::seconds(now.tv_sec) +
         std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(now.tv_nsec));
}

} // namespace

// Wall and thread CPU time around one callback; only the maxima since the last
// ResetLongestCallback are kept.
template <class Call> void HostRunLoop::Timed(Call call) {
  const auto start = std::chrono::steady_clock::now();
  const auto cpuStart = ThreadCpuTime();
  call();
  const auto cpu = ThreadCpuTime() - cpuStart;
  const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  longest = std::max(longest, wall);
  longestCpu = std::max(longestCpu, cpu);
}

// Each round polls, calls ready descriptors, then due timers, then drains X events and checks
// done.
void HostRunLoop::Run(std::chrono::milliseconds duration, const std::function<bool()>& done) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + duration;
  while (Clock::now() < end) {
    auto wake = end;
    // An overdue timer makes wait negative, which the clamp turns into 0 so poll returns at once;
    // the 1000 ms cap bounds each round.
    for (const TimerEntry& t : timers) wake = std::min(wake, t.due);
    std::vector<pollfd> fds;
    // The X connection is entry 0, so the dispatch loop below starts at 1.
    fds.push_back({ConnectionNumber(display), POLLIN, 0});
    for (const Handler& h : handlers) fds.push_back({h.fd, POLLIN, 0});
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
    // Sends requests queued by the last round's callbacks before the thread may sleep in poll.
    XFlush(display);
    ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<int64_t>(wait, 0, 1000)));
    // A handler may unregister itself or others: look each one up again.
    for (std::size_t i = 1; i < fds.size(); ++i) {
      // Hang-up and error also call the handler, so it can see its descriptor closed.
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const auto it =
          std::find_if(handlers.begin(), handlers.end(), [&](const Handler& h) { return h.fd == fds[i].fd; });
      if (it != handlers.end()) {
        // Copied before the call because the callback may erase from handlers and invalidate it.
        v3_event_handler** handler = it->handler;
        Timed([&] { v3_cpp_obj(handler)->on_fd_is_set(handler, fds[i].fd); });
      }
    }
    const auto now = Clock::now();
    // Due handlers are collected and rescheduled first, then called, because a callback may
    // register or unregister timers and so change the vector.
    std::vector<v3_timer_handler**> due;
    for (TimerEntry& t : timers) {
      if (t.due <= now) {
        due.push_back(t.handler);
        // Rescheduled from now, not from the old due time, so a late timer does not fire in a
        // burst: interval 16 ms, due at 100, now 130 gives next due 146.
        t.due = now + t.interval;
      }
    }
    for (v3_timer_handler** handler : due) {
      // A timer unregistered by an earlier callback in this round is skipped.
      const bool stillThere =
          std::any_of(timers.begin(), timers.end(), [&](const TimerEntry& t) { return t.handler == handler; });
      if (stillThere) Timed([&] { v3_cpp_obj(handler)->on_timer(handler); });
    }
    // Events on the host's connection are read and discarded.
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
    }
    // Checked after each round's callbacks, so with a positive duration at least one round runs.
    if (done && done()) return;
  }
}

// ---- Frame ----

const v3_plugin_frame_cpp EditorFrame::table = {
    {&EditorFrame::QueryInterface, &EditorFrame::Ref, &EditorFrame::Unref},
    {&EditorFrame::ResizeView},
};

EditorFrame::EditorFrame(Display* x, HostRunLoop& runLoop, int screenX, int screenY)
    : display(x), loop(runLoop), left(screenX), top(screenY) {}

// Close comes first so the view gets removed() while its window still exists.
EditorFrame::~EditorFrame() {
  Close();
  if (window != 0) XDestroyWindow(display, window);
  XFlush(display);
}

// Besides itself, the frame hands out the run loop, which is how the plug-in gets IRunLoop; that
// reference goes to the loop.
v3_result V3_API EditorFrame::QueryInterface(void* self, const v3_tuid iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  EditorFrame* frame = OwnerOf<EditorFrame>(self);
  if (SameId(iid, v3_funknown_iid) || SameId(iid, v3_plugin_frame_iid)) {
    ++frame->references;
    *obj = self;
    return V3_OK;
  }
  if (SameId(iid, v3_run_loop_iid)) {
    frame->loop.AddRef();
    *obj = frame->loop.Interface();
    return V3_OK;
  }
  return V3_NO_INTERFACE;
}

uint32_t V3_API EditorFrame::Ref(void* self) { return ++OwnerOf<EditorFrame>(self)->references; }
uint32_t V3_API EditorFrame::Unref(void* self) { return --OwnerOf<EditorFrame>(self)->references; }

v3_result V3_API EditorFrame::ResizeView(void* self, v3_plugin_view** view, v3_view_rect* rect) {
  EditorFrame* frame = OwnerOf<EditorFrame>(self);
  // Only the view currently open may resize.
  if (view == nullptr || rect == nullptr || view != frame->view) return kInvalidArgument;
  // Every request is recorded, including ones then refused for a non-positive size.
  frame->resizeRequests.push_back(*rect);
  const int width = rect->right - rect->left;
  const int height = rect->bottom - rect->top;
  if (width <= 0 || height <= 0) return V3_FALSE;
  // Granted as asked: the window follows, then the view is told.
  XResizeWindow(frame->display, frame->window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // E.g. rect {10, 20, 810, 620} resizes the window to 800x600 and the view is told {0, 0, 800,
  // 600}.
  v3_view_rect given{0, 0, width, height};
  v3_cpp_obj(view)->on_size(view, &given);
  return V3_OK;
}

bool EditorFrame::Open(v3_edit_controller** controller, std::string& error, bool shown) {
  // Reopening first gives any earlier view removed() and releases it.
  Close();
  view = v3_cpp_obj(controller)->create_view(controller, "editor");
  if (view == nullptr) {
    error = "the plug-in offers no editor view";
    return false;
  }
  if (v3_cpp_obj(view)->is_platform_type_supported(view, V3_VIEW_PLATFORM_TYPE_X11) != V3_TRUE) {
    error = "the editor view does not take an X11 window";
    DropView();
    return false;
  }
  v3_view_rect size{};
  v3_cpp_obj(view)->get_size(view, &size);
  // Clamped to at least 1 because X does not accept a zero-sized window.
  const int width = std::max(1, size.right - size.left);
  const int height = std::max(1, size.bottom - size.top);
  // The window outlives views and is reused, resized to each new view.
  if (window == 0) {
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), left, top, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, 0, 0x202020);
    XStoreName(display, window, "zc-vst3host editor");
  } else {
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  }
  if (shown)
    XMapWindow(display, window);
  else
    XUnmapWindow(display, window);
  // Makes sure the window exists on the server before its id goes to the plug-in.
  XSync(display, False);
  // The frame is set before attached so the plug-in can already reach the run loop inside
  // attached.
  v3_cpp_obj(view)->set_frame(view, Interface());
  const auto start = std::chrono::steady_clock::now();
  const v3_result attached =
      v3_cpp_obj(view)->attached(view, reinterpret_cast<void*>(window), V3_VIEW_PLATFORM_TYPE_X11);
  attachTime = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // A refused view never attached, so it is dropped without removed().
  if (attached != V3_OK) {
    error = "the editor view refused the window (attached returned " + std::to_string(attached) + ")";
    DropView();
    return false;
  }
  return true;
}

void EditorFrame::Close() {
  if (view == nullptr) return;
  v3_cpp_obj(view)->removed(view);
  DropView();
}

// Only the mapping changes; the view stays attached, and XSync makes the change take effect before
// returning.
void EditorFrame::Hide() {
  if (window == 0) return;
  XUnmapWindow(display, window);
  XSync(display, False);
}

void EditorFrame::Show() {
  if (window == 0) return;
  XMapWindow(display, window);
  XSync(display, False);
}

void EditorFrame::DropView() {
  if (view == nullptr) return;
  // The frame is taken back before the release so the view no longer holds it.
  v3_cpp_obj(view)->set_frame(view, nullptr);
  iplug::vst3::ReleaseOf(view);
  view = nullptr;
}

// All zeros when no view is open.
v3_view_rect EditorFrame::ViewSize() const {
  v3_view_rect size{};
  if (view != nullptr) v3_cpp_obj(view)->get_size(view, &size);
  return size;
}

// Zeros when there is no window.
void EditorFrame::ScreenOrigin(int& x, int& y) const {
  Window child = 0;
  x = 0;
  y = 0;
  if (window != 0) XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
}

RgbImage EditorFrame::Capture() const {
  RgbImage image;
  XWindowAttributes attributes{};
  // Returns an empty image when there is no window or its attributes cannot be read.
  if (window == 0 || XGetWindowAttributes(display, window, &attributes) == 0) return image;
  // Read from the screen, where the embedded window's pixels are, whatever
  // its depth.
  int x = 0;
  int y = 0;
  ScreenOrigin(x, y);
  const Window root = DefaultRootWindow(display);
  // Reads the root at the window's position, so the capture holds whatever covers that area,
  // including the plug-in's child windows.
  XImage* shot = XGetImage(display, root, x, y, static_cast<unsigned>(attributes.width),
                           static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (shot == nullptr) return image;
  // Finds the mask's lowest set bit and scales the field to 0-255: with red mask 0xF800, shift is
  // 11 and max is 31, so 31 gives 255 and 16 gives 131.
  auto channel = [](unsigned long pixel, unsigned long mask) {
    if (mask == 0) return uint8_t{0};
    int shift = 0;
    while (((mask >> shift) & 1UL) == 0) ++shift;
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long max = mask >> shift;
    return static_cast<uint8_t>(value * 255 / max);
  };
  image.width = attributes.width;
  image.height = attributes.height;
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  for (int row = 0; row < image.height; ++row) {
    for (int col = 0; col < image.width; ++col) {
      const unsigned long pixel = XGetPixel(shot, col, row);
      uint8_t* out = &image.rgb[(static_cast<std::size_t>(row) * image.width + col) * 3];
      out[0] = channel(pixel, shot->red_mask);
      out[1] = channel(pixel, shot->green_mask);
      out[2] = channel(pixel, shot->blue_mask);
    }
  }
  // Frees the image and its pixel data.
  XDestroyImage(shot);
  return image;
}

// ---- Audio ----

AudioFeed::AudioFeed(PluginInstance& instance) : plugin(instance) {}

AudioFeed::~AudioFeed() { Stop(); }

bool AudioFeed::Start(std::string& error) {
  // Calling Start while running does nothing.
  if (running) return true;
  // Uses the same 48000 and 512 that Run uses for its blocks; the thread starts only if this
  // succeeds.
  if (!plugin.Start(48000.0, 512, 2, error)) return false;
  // Set before the thread starts so Run's loop does not exit at once.
  running = true;
  thread = std::thread([this] { Run(); });
  return true;
}

void AudioFeed::Stop() {
  // The exchange lets only one caller join; the plug-in is stopped after the thread ends, so no
  // Process call overlaps Stop.
  if (!running.exchange(false)) return;
  thread.join();
  plugin.Stop();
}

// Safe to call from any thread; the value reaches the plug-in in the next block at sample offset
// 0.
void AudioFeed::QueueParameter(v3_param_id id, double normalised) {
  std::lock_guard lock(pendingMutex);
  pending.emplace_back(id, normalised);
}

void AudioFeed::Run() {
  HostParamChanges changes;
  constexpr int kFrames = 512;
  constexpr double kRate = 48000.0;
  std::vector<double> left(kFrames), right(kFrames), outLeft(kFrames), outRight(kFrames);
  double* inputs[2] = {left.data(), right.data()};
  double* outputs[2] = {outLeft.data(), outRight.data()};
  // A fixed seed gives the same noise every run.
  std::minstd_rand noise(12345);
  std::uniform_real_distribution<double> white(-0.05, 0.05);
  int64_t frame = 0;
  // 512 * 1e6 / 48000 = 10666.67, truncated to 10666 µs per block.
  const auto blockTime = std::chrono::microseconds(static_cast<int64_t>(kFrames * 1e6 / kRate));
  auto next = std::chrono::steady_clock::now();
  while (running) {
    for (int i = 0; i < kFrames; ++i, ++frame) {
      const double t = static_cast<double>(frame) / kRate;
      // Three tones of amplitude 0.06 plus noise within ±0.05 keep each sample within ±0.23.
      const double v =
          0.06 * (std::sin(2 * M_PI * 100 * t) + std::sin(2 * M_PI * 1000 * t) + std::sin(2 * M_PI * 5000 * t)) +
          white(noise);
      left[i] = v;
      right[i] = v;
    }
    // Cleared each block so a change is delivered only once.
    changes.Clear();
    {
      std::lock_guard lock(pendingMutex);
      for (const auto& [id, value] : pending) {
        // When QueueFor gives null, the change is dropped; several changes to one id in a block
        // all land at offset 0.
        if (HostParamValueQueue* queue = changes.QueueFor(id)) queue->Add(0, value);
      }
      pending.clear();
    }
    plugin.Process(inputs, outputs, 2, kFrames, changes.Interface());
    // Advancing by a fixed step keeps pacing from drifting; after an overrun sleep_until returns
    // at once and later blocks catch up.
    next += blockTime;
    std::this_thread::sleep_until(next);
  }
}

bool WaitForDrawnPage(HostRunLoop& loop, const EditorFrame& frame, std::chrono::milliseconds timeout) {
  // A drawn page has hundreds of colours (chart, text, meters); the empty
  // window, the toolkit's grey and an error page have a handful.
  constexpr std::size_t kDrawnColours = 400;
  const auto end = std::chrono::steady_clock::now() + timeout;
  // A zero timeout returns false without serving the loop.
  while (std::chrono::steady_clock::now() < end) {
    loop.Run(std::chrono::milliseconds(50));
    if (DistinctColours(frame.Capture(), kDrawnColours) >= kDrawnColours) return true;
  }
  return false;
}

} // namespace zc::vst3host
