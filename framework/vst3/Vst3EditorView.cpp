/*
 * Implements the editor view a host embeds, on Linux with X11 only. Attach opens a child window in
 * the host's window, registers that window's connection descriptor and a UI timer with the host's
 * run loop, and starts a separate web-view helper process whose event descriptor is registered as
 * well. Run-loop callbacks reach the view through a separately reference-counted LoopHandlers
 * object, which Detach cuts off from the view so later host calls through it do nothing. Helper
 * events open the page once the helper is ready; failed health checks stop the helper and restart
 * it within a restart budget, and showing the window again restarts a helper that stayed stopped.
 * Detach reverses Attach and also runs from the destructor.
 */
#include "framework/vst3/Vst3EditorView.h"

#if defined(__linux__)

#include "framework/WebViewEditorDelegate.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace iplug::vst3 {
namespace {

// Null for a null interface pointer; every host-facing entry checks this before touching the view.
Vst3EditorView* Self(void* self) { return OwnerOf<Vst3EditorView>(self); }

// A size the view can take: both sides positive and no larger than the
// helper shows, worked out without overflow whatever the corners.
bool Holdable(const v3_view_rect& rect) {
  // Widening before subtracting keeps extreme corners from overflowing: left INT32_MIN and right
  // INT32_MAX give a width near 2^32, which int32 cannot hold, and is then rejected by the
  // kMaxSide bound.
  const int64_t width = static_cast<int64_t>(rect.right) - rect.left;
  const int64_t height = static_cast<int64_t>(rect.bottom) - rect.top;
  return width > 0 && height > 0 && width <= WebViewHelperProcess::kMaxSide && height <= WebViewHelperProcess::kMaxSide;
}

} // namespace

// Aggregate initialization fills the table's fields in declaration order, so each function must
// sit at the position of the call it answers.
const v3_plugin_view_cpp Vst3EditorView::viewTable = {
    {&Vst3EditorView::QueryInterface, &Vst3EditorView::Ref, &Vst3EditorView::Unref},
    {&Vst3EditorView::IsPlatformTypeSupported, &Vst3EditorView::Attached, &Vst3EditorView::Removed,
     &Vst3EditorView::OnWheel, &Vst3EditorView::OnKeyDown, &Vst3EditorView::OnKeyUp, &Vst3EditorView::GetSize,
     &Vst3EditorView::OnSize, &Vst3EditorView::OnFocus, &Vst3EditorView::SetFrameCall, &Vst3EditorView::CanResize,
     &Vst3EditorView::CheckSizeConstraint},
};

// Two event-handler tables let one LoopHandlers be registered for two descriptors; which table the
// host calls through decides between helper events and window events.
const v3_event_handler_cpp Vst3EditorView::LoopHandlers::helperTable = {
    {&LoopHandlers::QueryInterface, &LoopHandlers::Ref, &LoopHandlers::Unref},
    {&LoopHandlers::OnHelperFd},
};

const v3_event_handler_cpp Vst3EditorView::LoopHandlers::windowTable = {
    {&LoopHandlers::QueryInterface, &LoopHandlers::Ref, &LoopHandlers::Unref},
    {&LoopHandlers::OnWindowFd},
};

const v3_timer_handler_cpp Vst3EditorView::LoopHandlers::timerTable = {
    {&LoopHandlers::QueryInterface, &LoopHandlers::Ref, &LoopHandlers::Unref},
    {&LoopHandlers::OnTimer},
};

// The object is deleted at the last release, which may come from the host after the view itself is
// gone.
uint32_t Vst3EditorView::LoopHandlers::Release() {
  const uint32_t count = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  return count;
}

v3_result V3_API Vst3EditorView::LoopHandlers::QueryInterface(void* self, const v3_tuid iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  LoopHandlers* handlers = OwnerOf<LoopHandlers>(self);
  if (handlers == nullptr || iid == nullptr) return kInvalidArgument;
  // The unknown id answers with the same slot that was asked.
  if (SameId(iid, v3_funknown_iid)) {
    *obj = self;
  } else if (SameId(iid, v3_event_handler_iid)) {
    *obj = self == handlers->windowSlot.AsInterface() ? self : handlers->helperSlot.AsInterface();
  } else if (SameId(iid, v3_timer_handler_iid)) {
    *obj = handlers->timerSlot.AsInterface();
  } else {
    // On failure *obj stays null and no reference is taken.
    return V3_NO_INTERFACE;
  }
  // Each successful query adds a reference that the caller owns.
  handlers->AddRef();
  return V3_OK;
}

uint32_t V3_API Vst3EditorView::LoopHandlers::Ref(void* self) {
  LoopHandlers* handlers = OwnerOf<LoopHandlers>(self);
  return handlers == nullptr ? 0 : handlers->AddRef();
}

uint32_t V3_API Vst3EditorView::LoopHandlers::Unref(void* self) {
  LoopHandlers* handlers = OwnerOf<LoopHandlers>(self);
  return handlers == nullptr ? 0 : handlers->Release();
}

// Does nothing when the handlers hold no view, and swallows every exception so none reaches the
// host's run loop.
template <class Call> void Vst3EditorView::LoopHandlers::Run(void* self, Call call) {
  LoopHandlers* handlers = OwnerOf<LoopHandlers>(self);
  if (handlers == nullptr || handlers->view == nullptr) return;
  try {
    call(*handlers->view);
  } catch (...) {
    // Nothing may cross into the host; what was being handled is lost.
  }
}

void V3_API Vst3EditorView::LoopHandlers::OnHelperFd(void* self, int /*fd*/) {
  // Events are read before the health check, because the check may stop the helper.
  Run(self, [](Vst3EditorView& editor) {
    editor.HandleHelperEvents();
    editor.CheckHelper();
  });
}

void V3_API Vst3EditorView::LoopHandlers::OnWindowFd(void* self, int /*fd*/) {
  Run(self, [](Vst3EditorView& editor) { editor.FollowWindow(); });
}

void V3_API Vst3EditorView::LoopHandlers::OnTimer(void* self) {
  Run(self, [](Vst3EditorView& editor) { editor.OnTimer(); });
}

void Vst3EditorView::HelperWindowServices::PostKeyDown(WindowHandle target, int virtualKey) {
  // Only the host's own window takes keys from here (a post to no window
  // has nowhere to go), and only the space bar is ever passed on; its X11
  // key symbol is the same number as its virtual key.
  if (target == 0 || target != parent || virtualKey != kSpaceKey) return;
  helper.Send({{"type", "hostKey"}, {"keysym", virtualKey}});
}

// The host holds the view slot's address as its view interface.
v3_plugin_view** Vst3EditorView::Create(IPlugBase& base, void* owner) {
  auto* view = new Vst3EditorView(base, owner);
  return reinterpret_cast<v3_plugin_view**>(view->viewSlot.AsInterface());
}

// The owner interface is held for the view's whole life and released in the destructor; the first
// size comes from the configuration.
Vst3EditorView::Vst3EditorView(IPlugBase& plugBase, void* ownerInterface) : base(plugBase), owner(ownerInterface) {
  AddRefOf(owner);
  const PluginConfiguration& configuration = base.GetConfiguration();
  size = {0, 0, configuration.editorWidth, configuration.editorHeight};
}

Vst3EditorView::~Vst3EditorView() {
  // A host may let go of the view without removing it first.
  Detach();
  // Releases any frame still held.
  SetFrame(nullptr);
  ReleaseOf(owner);
}

// Relaxed ordering is enough to add a reference; the decrement uses acquire-release so every write
// made before the last release is visible to the delete.
uint32_t Vst3EditorView::AddRef() { return references.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t Vst3EditorView::Release() {
  const uint32_t count = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  return count;
}

// Only the unknown and plug-in view ids answer, both with the single view slot.
v3_result Vst3EditorView::Query(const v3_tuid iid, void** obj) {
  InterfaceSlot<Vst3EditorView>* slot = nullptr;
  if (SameId(iid, v3_funknown_iid) || SameId(iid, v3_plugin_view_iid)) {
    slot = &viewSlot;
  }
  if (slot == nullptr) return V3_NO_INTERFACE;
  AddRef();
  *obj = slot->AsInterface();
  return V3_OK;
}

// Steps run in order: argument checks, the one-page check, the run loop from the frame, the child
// window, then registrations and the helper. Before attached is set only the run loop needs
// undoing; after it, failures go through Detach.
v3_result Vst3EditorView::Attach(void* parent, const char* platformType) {
  if (attached || parent == nullptr || platformType == nullptr ||
      std::strcmp(platformType, V3_VIEW_PLATFORM_TYPE_X11) != 0) {
    return kInvalidArgument;
  }
  // One page per plug-in: another view of this plug-in already shows it.
  if (base.GetEditorDelegate().HasWebView()) return V3_FALSE;
  // Linux hosts hand their run loop over through the frame; without it
  // nothing could run the page on the host's UI thread.
  void* loop = nullptr;
  // A successful query adds a reference to the run loop, released below on failure or in Detach.
  if (frame == nullptr || QueryOf(frame, v3_run_loop_iid, &loop) != V3_OK || loop == nullptr) {
    std::fprintf(stderr, "ZendraCorvaneMK2: editor not opened: the host offers no run loop\n");
    return V3_FALSE;
  }
  runLoop = static_cast<v3_run_loop**>(loop);

  // The parent handed over for X11 is the host window's id carried as a pointer.
  const auto host = reinterpret_cast<std::uintptr_t>(parent);
  std::string error;
  if (!window.Open(host, Width(), Height(), base.GetConfiguration().editorBackground, error)) {
    std::fprintf(stderr, "ZendraCorvaneMK2: editor not opened: %s\n", error.c_str());
    ReleaseOf(runLoop);
    runLoop = nullptr;
    return V3_FALSE;
  }
  // Set before anything is registered, so the Detach below, on helper failure, undoes the
  // registrations too.
  attached = true;
  parentWindow = host;
  handlers = new LoopHandlers(this);
  auto* loopTable = v3_cpp_obj(runLoop);
  // A failed registration does not stop the attach; the flags record what succeeded so Detach
  // unregisters only that, and the timer still reads window events.
  windowWatched =
      loopTable->register_event_handler(runLoop, handlers->WindowEvents(), window.ConnectionDescriptor()) == V3_OK;
  timerRegistered = loopTable->register_timer(runLoop, handlers->TimerHandler(), kUiTimerMs) == V3_OK;
  base.GetEditorDelegate().SetHostWindowServices(&services);
  base.SetEditorResizeHandler([this](int width, int height) { return RequestSize(width, height); });
  // Each attach starts with a fresh restart budget.
  restarts.Reset();
  if (!StartHelper(error)) {
    std::fprintf(stderr, "ZendraCorvaneMK2: editor not opened: %s\n", error.c_str());
    Detach();
    return V3_FALSE;
  }
  return V3_OK;
}

// The helper is stopped first, because StopHelper unregisters through the handlers and the run
// loop; the handlers go before the run loop is released, and the window closes last.
void Vst3EditorView::Detach() {
  if (!attached) return;
  StopHelper();
  base.GetEditorDelegate().SetHostWindowServices(nullptr);
  base.SetEditorResizeHandler(nullptr);
  auto* loopTable = v3_cpp_obj(runLoop);
  if (windowWatched) loopTable->unregister_event_handler(runLoop, handlers->WindowEvents());
  if (timerRegistered) loopTable->unregister_timer(runLoop, handlers->TimerHandler());
  windowWatched = false;
  timerRegistered = false;
  // A host that still holds the handlers reaches nothing through them.
  handlers->Forget();
  handlers->Release();
  handlers = nullptr;
  ReleaseOf(runLoop);
  runLoop = nullptr;
  window.Close();
  parentWindow = 0;
  attached = false;
}

// The helper is parented to our child window at the current size; its event descriptor is watched
// when the host accepts it, and otherwise only the timer reads its events.
bool Vst3EditorView::StartHelper(std::string& error) {
  WebViewHelperProcess::Launch launch;
  launch.program = WebViewHelperProcess::ProgramBesideModule();
  if (launch.program.empty()) {
    error = "cannot find the plug-in's module";
    return false;
  }
  launch.parent = window.Id();
  launch.width = Width();
  launch.height = Height();
  launch.background = base.GetConfiguration().editorBackground;
  if (!helper.Start(launch, error)) return false;
  helperWatched =
      v3_cpp_obj(runLoop)->register_event_handler(runLoop, handlers->HelperEvents(), helper.EventDescriptor()) == V3_OK;
  return true;
}

// pageOpen and helperWatched are cleared, so a second call repeats neither the close nor the
// unregistration.
void Vst3EditorView::StopHelper() {
  if (pageOpen) {
    base.GetEditorDelegate().CloseWebView();
    pageOpen = false;
  }
  if (helperWatched) v3_cpp_obj(runLoop)->unregister_event_handler(runLoop, handlers->HelperEvents());
  helperWatched = false;
  helper.Stop();
}

// The failure is counted before deciding; a gone host window gets no restart since removal
// follows, and a spent budget leaves the helper stopped until FollowWindow sees the window shown
// again.
void Vst3EditorView::HelperFailed(const char* why) {
  std::fprintf(stderr, "ZendraCorvaneMK2: the editor's web-view helper %s\n", why);
  StopHelper();
  const auto now = RestartBudget::Clock::now();
  restarts.RecordFailure(now);
  if (window.HostWindowGone()) return;
  if (!restarts.AllowsRestart(now)) {
    std::fprintf(stderr,
                 "ZendraCorvaneMK2: the editor's web-view helper failed %zu times within %lld s; it starts "
                 "again when the editor is shown or opened again\n",
                 RestartBudget::kFailures, static_cast<long long>(RestartBudget::kWindow.count()));
    return;
  }
  std::string error;
  if (!StartHelper(error)) std::fprintf(stderr, "ZendraCorvaneMK2: editor not restarted: %s\n", error.c_str());
}

// The delegate tracks the one web view shared by every view of this plug-in.
void Vst3EditorView::OpenPage() {
  WebViewEditorDelegate& editor = base.GetEditorDelegate();
  // Another view of this plug-in took the page meanwhile.
  if (pageOpen || editor.HasWebView()) return;
  pageOpen = true;
  editor.OpenWebView(page, {0, 0, Width(), Height()}, parentWindow);
  // The shown state is applied at once, so a page opened in a hidden window starts hidden.
  ApplyShown();
}

// Runs after each window event and when the page opens, so the page's visibility and the helper's
// HoldLatest setting follow the window's shown state.
void Vst3EditorView::ApplyShown() {
  const bool shown = window.Shown();
  helper.HoldLatest(!shown);
  if (pageOpen) page.SetVisible(shown);
}

// Events are read only until kEventBudget passes, so one callback cannot hold the host's UI
// thread; the rest wait for the next wake or timer tick. Events read while no page is open are
// dropped.
void Vst3EditorView::HandleHelperEvents() {
  if (!helper.Started()) return;
  const auto deadline = std::chrono::steady_clock::now() + kEventBudget;
  nlohmann::json event;
  while (helper.NextEvent(event)) {
    if (pageOpen) page.DeliverEvent(event);
    if (!helper.Started() || std::chrono::steady_clock::now() >= deadline) break;
  }
  // The page opens on the first pass that finds the helper ready.
  if (helper.Ready() && !pageOpen) OpenPage();
}

void Vst3EditorView::CheckHelper() {
  if (!helper.Started()) return;
  // Running needs nothing; each other state stops the helper through HelperFailed with a matching
  // message.
  switch (helper.Check(WebViewHelperProcess::Clock::now())) {
  case WebViewHelperProcess::Health::Running: return;
  case WebViewHelperProcess::Health::Ended: HelperFailed("has ended"); return;
  case WebViewHelperProcess::Health::NeverReady: HelperFailed("did not show its window in time"); return;
  case WebViewHelperProcess::Health::Stalled: HelperFailed("stopped reading"); return;
  case WebViewHelperProcess::Health::Overflowed: HelperFailed("fell too far behind"); return;
  }
}

// Nothing to do when no new window events were read.
void Vst3EditorView::FollowWindow() {
  if (!window.ReadEvents()) return;
  if (window.HostWindowGone()) {
    // The host destroyed its window; removed() is to follow.
    StopHelper();
    return;
  }
  ApplyShown();
  // A window shown while no helper runs gets a new helper with a fresh budget.
  if (window.Shown() && !helper.Started()) {
    // Shown again after the helper failed for good: a reopen always ends
    // in a live page.
    restarts.Reset();
    std::string error;
    if (!StartHelper(error)) std::fprintf(stderr, "ZendraCorvaneMK2: editor not restarted: %s\n", error.c_str());
  }
}

void Vst3EditorView::OnTimer() {
  // Events are read here too, for hosts whose descriptor watch is slow (and
  // for X events already read into the connection's queue).
  FollowWindow();
  HandleHelperEvents();
  CheckHelper();
  // The plug-in's timer is ticked after the editor's own work on each timer call.
  base.GetTimer().Tick();
}

// The new frame is referenced before the old one is released, so passing the same frame again
// never drops it to zero.
void Vst3EditorView::SetFrame(v3_plugin_frame** newFrame) {
  if (newFrame != nullptr) AddRefOf(newFrame);
  if (frame != nullptr) ReleaseOf(frame);
  frame = newFrame;
}

// Uses the same bounds as Holdable and returns only whether the host agreed; the size itself
// changes when the host calls on_size.
bool Vst3EditorView::RequestSize(int width, int height) {
  if (frame == nullptr || width <= 0 || height <= 0 || width > WebViewHelperProcess::kMaxSide ||
      height > WebViewHelperProcess::kMaxSide)
    return false;
  v3_view_rect wanted{0, 0, width, height};
  // A host that agrees calls on_size with the size it gives (usually from
  // inside this call); the page follows that.
  return v3_cpp_obj(frame)->resize_view(frame, reinterpret_cast<v3_plugin_view**>(viewSlot.AsInterface()), &wanted) ==
         V3_OK;
}

// Width and Height are derived from the stored rect, so the window and page use the new size
// immediately.
void Vst3EditorView::SetSize(const v3_view_rect& rect) {
  size = rect;
  // The window and the page are laid out at the size the host gave.
  window.Resize(Width(), Height());
  if (pageOpen) page.SetBounds({0, 0, Width(), Height()});
}

// ---- FUnknown ----

v3_result V3_API Vst3EditorView::QueryInterface(void* self, const v3_tuid iid, void** obj) {
  // *obj is cleared first so every failure leaves it null.
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  Vst3EditorView* view = Self(self);
  if (view == nullptr || iid == nullptr) return kInvalidArgument;
  return view->Query(iid, obj);
}

uint32_t V3_API Vst3EditorView::Ref(void* self) {
  Vst3EditorView* view = Self(self);
  return view == nullptr ? 0 : view->AddRef();
}

uint32_t V3_API Vst3EditorView::Unref(void* self) {
  Vst3EditorView* view = Self(self);
  return view == nullptr ? 0 : view->Release();
}

// ---- IPlugView ----

v3_result V3_API Vst3EditorView::IsPlatformTypeSupported(void* self, const char* platformType) {
  if (Self(self) == nullptr || platformType == nullptr) return kInvalidArgument;
  // Only the X11 platform type is accepted, the same test Attach makes.
  return std::strcmp(platformType, V3_VIEW_PLATFORM_TYPE_X11) == 0 ? V3_TRUE : V3_FALSE;
}

v3_result V3_API Vst3EditorView::Attached(void* self, void* parent, const char* platformType) {
  Vst3EditorView* view = Self(self);
  if (view == nullptr) return kInvalidArgument;
  // After an exception, Detach undoes whatever was attached; when attached was never set it
  // returns at once.
  try {
    return view->Attach(parent, platformType);
  } catch (...) {
    view->Detach();
    return V3_INTERNAL_ERR;
  }
}

v3_result V3_API Vst3EditorView::Removed(void* self) {
  Vst3EditorView* view = Self(self);
  if (view == nullptr) return kInvalidArgument;
  // A view that is not attached answers false without changing anything.
  if (!view->attached) return V3_FALSE;
  view->Detach();
  return V3_OK;
}

v3_result V3_API Vst3EditorView::OnWheel(void* self, float /*distance*/) {
  // The page takes the wheel itself.
  return Self(self) == nullptr ? kInvalidArgument : kResultFalse;
}

v3_result V3_API Vst3EditorView::OnKeyDown(void* self, int16_t /*keyChar*/, int16_t /*keyCode*/,
                                           int16_t /*modifiers*/) {
  // Keys reach the page through its own window.
  return Self(self) == nullptr ? kInvalidArgument : kResultFalse;
}

v3_result V3_API Vst3EditorView::OnKeyUp(void* self, int16_t /*keyChar*/, int16_t /*keyCode*/, int16_t /*modifiers*/) {
  return Self(self) == nullptr ? kInvalidArgument : kResultFalse;
}

// Before any on_size this reports the configured editor size.
v3_result V3_API Vst3EditorView::GetSize(void* self, v3_view_rect* rect) {
  Vst3EditorView* view = Self(self);
  if (view == nullptr || rect == nullptr) return kInvalidArgument;
  *rect = view->size;
  return V3_OK;
}

v3_result V3_API Vst3EditorView::OnSize(void* self, v3_view_rect* rect) {
  Vst3EditorView* view = Self(self);
  // Empty, inverted or oversized rects are refused before the view is touched.
  if (view == nullptr || rect == nullptr || !Holdable(*rect)) return kInvalidArgument;
  try {
    view->SetSize(*rect);
  } catch (...) {
    return V3_INTERNAL_ERR;
  }
  return V3_OK;
}

v3_result V3_API Vst3EditorView::OnFocus(void* self, v3_bool /*state*/) {
  return Self(self) == nullptr ? kInvalidArgument : kResultOk;
}

// A null frame releases the current one.
v3_result V3_API Vst3EditorView::SetFrameCall(void* self, v3_plugin_frame** frame) {
  Vst3EditorView* view = Self(self);
  if (view == nullptr) return kInvalidArgument;
  view->SetFrame(frame);
  return V3_OK;
}

v3_result V3_API Vst3EditorView::CanResize(void* self) {
  // The host may not resize the editor; the page's own handle asks it to.
  return Self(self) == nullptr ? kInvalidArgument : kResultFalse;
}

// Any proposal is answered with the current size, in line with CanResize refusing host resizing.
v3_result V3_API Vst3EditorView::CheckSizeConstraint(void* self, v3_view_rect* rect) {
  Vst3EditorView* view = Self(self);
  if (view == nullptr || rect == nullptr) return kInvalidArgument;
  *rect = view->size;
  return V3_OK;
}

} // namespace iplug::vst3

#endif
