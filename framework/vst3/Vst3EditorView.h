#pragma once
// The plug-in's editor as a VST3 host embeds it on Linux: a view for the
// platform type "X11EmbedWindowID" whose page is shown by the web-view helper
// process in a window of the view's own inside the host's window. All UI work
// runs on the host's UI thread through the host's run loop (queried from the
// plug-in frame), and none of it waits on the helper: the 50 ms UI timer, the
// helper's socket and the view's X connection are registered there while the
// view is attached.
//
// Lifecycle while attached: a helper is started; once it says its window is
// embedded, the page opens on it (as at every opening: set-up, document, the
// plug-in's whole state). While the host does not show the window the page
// sleeps (no frames drawn; the newest spectrum and meters wait for it), and
// is brought up to date when shown. A helper that ends, never gets ready,
// stops reading or falls too far behind is stopped and reaped, and a new one
// starts into the same window, unless three have failed within ten seconds;
// the host showing the window again, or a new attachment, starts one then.
// Only the native Linux bundle has this view.

#include "framework/HostWindowServices.h"
#include "framework/IPlugBase.h"
#include "framework/LineWebView.h"
#include "framework/RestartBudget.h"
#include "framework/SystemServices.h"
#include "framework/WebViewHelperProcess.h"
#include "framework/X11EmbedWindow.h"
#include "framework/vst3/InterfaceSlot.h"
#include "framework/vst3/Vst3Api.h"

#include <travesty/view.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace iplug::vst3 {

class Vst3EditorView {
public:
  static constexpr uint64_t kUiTimerMs = 50;
  // The helper's events are handled for at most this long in one run-loop
  // callback; the rest wait for the next.
  static constexpr std::chrono::milliseconds kEventBudget{4};

  // A new view holding one reference. It keeps owner (an interface of the
  // plug-in object that base belongs to) referenced while it lives.
  static v3_plugin_view** Create(IPlugBase& base, void* owner);

  Vst3EditorView(const Vst3EditorView&) = delete;
  Vst3EditorView& operator=(const Vst3EditorView&) = delete;

private:
  // The host's window services as this view provides them: the space key
  // goes to the host's window through the helper; the network state and
  // links to the desktop's services that the plug-in gave its base.
  class HelperWindowServices final : public HostWindowServices {
  public:
    HelperWindowServices(WebViewHelperProcess& helperProcess, WindowHandle& hostWindow, const SystemServices& system)
        : helper(helperProcess), parent(hostWindow), systemServices(system) {}
    void PostKeyDown(WindowHandle target, int virtualKey) override;
    bool IsOnline() override { return systemServices.desktop != nullptr && systemServices.desktop->IsOnline(); }
    bool OpenInBrowser(WindowHandle linkWindow, std::string_view uri) override {
      return systemServices.desktop != nullptr && systemServices.desktop->OpenInBrowser(linkWindow, uri);
    }

  private:
    WebViewHelperProcess& helper;
    WindowHandle& parent;
    const SystemServices& systemServices;
  };

  // The view's descriptor and timer handlers for the host's run loop: one
  // for the helper's socket, one for the view's X connection, the timer.
  // They count their references apart from the view's: a host's run loop
  // holds them, and a view kept alive by its own registrations could never
  // go when a host lets go of it without removed().
  class LoopHandlers {
  public:
    explicit LoopHandlers(Vst3EditorView* owner) : view(owner) {}
    v3_event_handler** HelperEvents() { return reinterpret_cast<v3_event_handler**>(helperSlot.AsInterface()); }
    v3_event_handler** WindowEvents() { return reinterpret_cast<v3_event_handler**>(windowSlot.AsInterface()); }
    v3_timer_handler** TimerHandler() { return reinterpret_cast<v3_timer_handler**>(timerSlot.AsInterface()); }
    void Forget() { view = nullptr; }
    uint32_t AddRef() { return references.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release();

  private:
    static v3_result V3_API QueryInterface(void* self, const v3_tuid iid, void** obj);
    static uint32_t V3_API Ref(void* self);
    static uint32_t V3_API Unref(void* self);
    static void V3_API OnHelperFd(void* self, int fd);
    static void V3_API OnWindowFd(void* self, int fd);
    static void V3_API OnTimer(void* self);
    template <class Call> static void Run(void* self, Call call);

    static const v3_event_handler_cpp helperTable;
    static const v3_event_handler_cpp windowTable;
    static const v3_timer_handler_cpp timerTable;
    InterfaceSlot<LoopHandlers> helperSlot{&helperTable, this};
    InterfaceSlot<LoopHandlers> windowSlot{&windowTable, this};
    InterfaceSlot<LoopHandlers> timerSlot{&timerTable, this};
    std::atomic<uint32_t> references{1};
    Vst3EditorView* view;
  };

  Vst3EditorView(IPlugBase& base, void* owner);
  ~Vst3EditorView();

  uint32_t AddRef();
  uint32_t Release();
  v3_result Query(const v3_tuid iid, void** obj);

  v3_result Attach(void* parent, const char* platformType);
  void Detach();
  void SetFrame(v3_plugin_frame** newFrame);
  bool RequestSize(int width, int height);
  void SetSize(const v3_view_rect& rect);
  int Width() const { return size.right - size.left; }
  int Height() const { return size.bottom - size.top; }

  bool StartHelper(std::string& error);
  // The page closed, the helper stopped and reaped, its socket unwatched.
  void StopHelper();
  void HelperFailed(const char* why);
  void OpenPage();
  // The page follows whether the host shows the window.
  void ApplyShown();
  void HandleHelperEvents();
  void CheckHelper();
  void FollowWindow();
  void OnTimer();

  // FUnknown
  static v3_result V3_API QueryInterface(void* self, const v3_tuid iid, void** obj);
  static uint32_t V3_API Ref(void* self);
  static uint32_t V3_API Unref(void* self);
  // IPlugView
  static v3_result V3_API IsPlatformTypeSupported(void* self, const char* platformType);
  static v3_result V3_API Attached(void* self, void* parent, const char* platformType);
  static v3_result V3_API Removed(void* self);
  static v3_result V3_API OnWheel(void* self, float distance);
  static v3_result V3_API OnKeyDown(void* self, int16_t keyChar, int16_t keyCode, int16_t modifiers);
  static v3_result V3_API OnKeyUp(void* self, int16_t keyChar, int16_t keyCode, int16_t modifiers);
  static v3_result V3_API GetSize(void* self, v3_view_rect* rect);
  static v3_result V3_API OnSize(void* self, v3_view_rect* rect);
  static v3_result V3_API OnFocus(void* self, v3_bool state);
  static v3_result V3_API SetFrameCall(void* self, v3_plugin_frame** frame);
  static v3_result V3_API CanResize(void* self);
  static v3_result V3_API CheckSizeConstraint(void* self, v3_view_rect* rect);

  static const v3_plugin_view_cpp viewTable;

  InterfaceSlot<Vst3EditorView> viewSlot{&viewTable, this};
  std::atomic<uint32_t> references{1};

  IPlugBase& base;
  void* owner;
  v3_plugin_frame** frame = nullptr;
  v3_run_loop** runLoop = nullptr;
  LoopHandlers* handlers = nullptr; // while attached
  v3_view_rect size{};
  WindowHandle parentWindow = 0;
  X11EmbedWindow window;
  WebViewHelperProcess helper;
  LineWebView page{helper};
  HelperWindowServices services{helper, parentWindow, base.GetSystemServices()};
  RestartBudget restarts;
  bool attached = false;
  bool helperWatched = false;
  bool windowWatched = false;
  bool timerRegistered = false;
  bool pageOpen = false;
};

} // namespace iplug::vst3
