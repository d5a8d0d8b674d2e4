#pragma once
// The plug-in's editor as a VST3 host embeds it on Linux: a view for the
// platform type "X11EmbedWindowID" whose page is shown by the web-view helper
// process inside the host's window. All UI work runs on the host's UI thread
// through the host's run loop (queried from the plug-in frame): the 50 ms UI
// timer and the helper's socket are registered there while the view is
// attached. Only the native Linux bundle has this view.

#include "framework/HostWindowServices.h"
#include "framework/IPlugBase.h"
#include "framework/LineWebView.h"
#include "framework/SystemServices.h"
#include "framework/WebViewHelperProcess.h"
#include "framework/vst3/InterfaceSlot.h"
#include "framework/vst3/Vst3Api.h"

#include <travesty/view.h>

#include <atomic>
#include <cstdint>

namespace iplug::vst3 {

class Vst3EditorView {
public:
  // How long attached() waits for the helper to show its window: about a
  // second on a lightly loaded machine, tens of seconds on a badly
  // overloaded one.
  static constexpr std::chrono::milliseconds kStartTimeout{30000};
  static constexpr uint64_t kUiTimerMs = 50;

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
    void PostKeyDown(WindowHandle window, int virtualKey) override;
    bool IsOnline() override { return systemServices.desktop != nullptr && systemServices.desktop->IsOnline(); }
    bool OpenInBrowser(WindowHandle window, std::string_view uri) override {
      return systemServices.desktop != nullptr && systemServices.desktop->OpenInBrowser(window, uri);
    }

  private:
    WebViewHelperProcess& helper;
    WindowHandle& parent;
    const SystemServices& systemServices;
  };

  // The view's timer and descriptor handlers for the host's run loop. They
  // count their references apart from the view's: a host's run loop holds
  // them, and a view kept alive by its own registrations could never go
  // when a host lets go of it without removed().
  class LoopHandlers {
  public:
    explicit LoopHandlers(Vst3EditorView* owner) : view(owner) {}
    v3_event_handler** EventHandler() { return reinterpret_cast<v3_event_handler**>(eventSlot.AsInterface()); }
    v3_timer_handler** TimerHandler() { return reinterpret_cast<v3_timer_handler**>(timerSlot.AsInterface()); }
    void Forget() { view = nullptr; }
    uint32_t AddRef() { return references.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release();

  private:
    static v3_result V3_API QueryInterface(void* self, const v3_tuid iid, void** obj);
    static uint32_t V3_API Ref(void* self);
    static uint32_t V3_API Unref(void* self);
    static void V3_API OnFdIsSet(void* self, int fd);
    static void V3_API OnTimer(void* self);

    static const v3_event_handler_cpp eventTable;
    static const v3_timer_handler_cpp timerTable;
    InterfaceSlot<LoopHandlers> eventSlot{&eventTable, this};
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
  // The helper's events to the editor; a helper that has gone closes the page.
  void DrainEvents();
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
  WebViewHelperProcess helper;
  LineWebView page{helper};
  HelperWindowServices services{helper, parentWindow, base.GetSystemServices()};
  bool attached = false;
  bool eventHandlerRegistered = false;
  bool timerRegistered = false;
  bool pageOpen = false;
};

} // namespace iplug::vst3
