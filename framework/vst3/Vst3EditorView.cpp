#include "framework/vst3/Vst3EditorView.h"

#if defined(__linux__)

#include "framework/WebViewEditorDelegate.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace iplug::vst3 {
namespace {

Vst3EditorView* Self(void* self) { return OwnerOf<Vst3EditorView>(self); }

} // namespace

const v3_plugin_view_cpp Vst3EditorView::viewTable = {
    {&Vst3EditorView::QueryInterface, &Vst3EditorView::Ref, &Vst3EditorView::Unref},
    {&Vst3EditorView::IsPlatformTypeSupported, &Vst3EditorView::Attached, &Vst3EditorView::Removed,
     &Vst3EditorView::OnWheel, &Vst3EditorView::OnKeyDown, &Vst3EditorView::OnKeyUp, &Vst3EditorView::GetSize,
     &Vst3EditorView::OnSize, &Vst3EditorView::OnFocus, &Vst3EditorView::SetFrameCall, &Vst3EditorView::CanResize,
     &Vst3EditorView::CheckSizeConstraint},
};

const v3_event_handler_cpp Vst3EditorView::LoopHandlers::eventTable = {
    {&LoopHandlers::QueryInterface, &LoopHandlers::Ref, &LoopHandlers::Unref},
    {&LoopHandlers::OnFdIsSet},
};

const v3_timer_handler_cpp Vst3EditorView::LoopHandlers::timerTable = {
    {&LoopHandlers::QueryInterface, &LoopHandlers::Ref, &LoopHandlers::Unref},
    {&LoopHandlers::OnTimer},
};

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
  if (SameId(iid, v3_funknown_iid)) {
    *obj = self;
  } else if (SameId(iid, v3_event_handler_iid)) {
    *obj = handlers->eventSlot.AsInterface();
  } else if (SameId(iid, v3_timer_handler_iid)) {
    *obj = handlers->timerSlot.AsInterface();
  } else {
    return V3_NO_INTERFACE;
  }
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

void V3_API Vst3EditorView::LoopHandlers::OnFdIsSet(void* self, int /*fd*/) {
  LoopHandlers* handlers = OwnerOf<LoopHandlers>(self);
  if (handlers == nullptr || handlers->view == nullptr) return;
  try {
    handlers->view->DrainEvents();
  } catch (...) {
    // Nothing may cross into the host; the event is lost.
  }
}

void V3_API Vst3EditorView::LoopHandlers::OnTimer(void* self) {
  LoopHandlers* handlers = OwnerOf<LoopHandlers>(self);
  if (handlers == nullptr || handlers->view == nullptr) return;
  try {
    handlers->view->OnTimer();
  } catch (...) {
  }
}

void Vst3EditorView::HelperWindowServices::PostKeyDown(WindowHandle window, int virtualKey) {
  // Only the host's own window takes keys from here (a post to no window
  // has nowhere to go), and only the space bar is ever passed on; its X11
  // key symbol is the same number as its virtual key.
  if (window == 0 || window != parent || virtualKey != kSpaceKey) return;
  helper.Send({{"type", "hostKey"}, {"keysym", virtualKey}});
}

v3_plugin_view** Vst3EditorView::Create(IPlugBase& base, void* owner) {
  auto* view = new Vst3EditorView(base, owner);
  return reinterpret_cast<v3_plugin_view**>(view->viewSlot.AsInterface());
}

Vst3EditorView::Vst3EditorView(IPlugBase& plugBase, void* ownerInterface) : base(plugBase), owner(ownerInterface) {
  AddRefOf(owner);
  const PluginConfiguration& configuration = base.GetConfiguration();
  size = {0, 0, configuration.editorWidth, configuration.editorHeight};
}

Vst3EditorView::~Vst3EditorView() {
  // A host may let go of the view without removing it first.
  Detach();
  SetFrame(nullptr);
  ReleaseOf(owner);
}

uint32_t Vst3EditorView::AddRef() { return references.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t Vst3EditorView::Release() {
  const uint32_t count = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  return count;
}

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

v3_result Vst3EditorView::Attach(void* parent, const char* platformType) {
  if (attached || parent == nullptr || platformType == nullptr ||
      std::strcmp(platformType, V3_VIEW_PLATFORM_TYPE_X11) != 0) {
    return kInvalidArgument;
  }
  WebViewEditorDelegate& editor = base.GetEditorDelegate();
  // One page per plug-in: another view of this plug-in already shows it.
  if (editor.HasWebView()) return V3_FALSE;
  // Linux hosts hand their run loop over through the frame; without it
  // nothing could run the page on the host's UI thread.
  void* loop = nullptr;
  if (frame == nullptr || QueryOf(frame, v3_run_loop_iid, &loop) != V3_OK || loop == nullptr) {
    std::fprintf(stderr, "ZendraCorvaneMK2: editor not opened: the host offers no run loop\n");
    return V3_FALSE;
  }
  runLoop = static_cast<v3_run_loop**>(loop);

  const auto window = reinterpret_cast<std::uintptr_t>(parent);
  std::string error;
  const std::string program = WebViewHelperProcess::ProgramBesideModule();
  if (program.empty()) {
    error = "cannot find the plug-in's module";
  } else if (helper.Start(program, window, size.right - size.left, size.bottom - size.top, kStartTimeout, error)) {
    error.clear();
  }
  if (!error.empty()) {
    std::fprintf(stderr, "ZendraCorvaneMK2: editor not opened: %s\n", error.c_str());
    ReleaseOf(runLoop);
    runLoop = nullptr;
    return V3_FALSE;
  }
  attached = true;
  parentWindow = window;
  handlers = new LoopHandlers(this);
  auto* loopTable = v3_cpp_obj(runLoop);
  eventHandlerRegistered =
      loopTable->register_event_handler(runLoop, handlers->EventHandler(), helper.EventDescriptor()) == V3_OK;
  timerRegistered = loopTable->register_timer(runLoop, handlers->TimerHandler(), kUiTimerMs) == V3_OK;

  editor.SetHostWindowServices(&services);
  base.SetEditorResizeHandler([this](int width, int height) { return RequestSize(width, height); });
  editor.OpenWebView(page, {0, 0, size.right - size.left, size.bottom - size.top}, parentWindow);
  pageOpen = true;
  return V3_OK;
}

void Vst3EditorView::Detach() {
  if (!attached) return;
  WebViewEditorDelegate& editor = base.GetEditorDelegate();
  if (pageOpen) {
    editor.CloseWebView();
    pageOpen = false;
  }
  editor.SetHostWindowServices(nullptr);
  base.SetEditorResizeHandler(nullptr);
  auto* loopTable = v3_cpp_obj(runLoop);
  if (eventHandlerRegistered) loopTable->unregister_event_handler(runLoop, handlers->EventHandler());
  if (timerRegistered) loopTable->unregister_timer(runLoop, handlers->TimerHandler());
  eventHandlerRegistered = false;
  timerRegistered = false;
  // A host that still holds the handlers reaches nothing through them.
  handlers->Forget();
  handlers->Release();
  handlers = nullptr;
  ReleaseOf(runLoop);
  runLoop = nullptr;
  helper.Stop();
  parentWindow = 0;
  attached = false;
}

void Vst3EditorView::SetFrame(v3_plugin_frame** newFrame) {
  if (newFrame != nullptr) AddRefOf(newFrame);
  if (frame != nullptr) ReleaseOf(frame);
  frame = newFrame;
}

bool Vst3EditorView::RequestSize(int width, int height) {
  if (frame == nullptr || width <= 0 || height <= 0) return false;
  v3_view_rect wanted{0, 0, width, height};
  // A host that agrees calls on_size with the size it gives (usually from
  // inside this call); the page follows that.
  return v3_cpp_obj(frame)->resize_view(frame, reinterpret_cast<v3_plugin_view**>(viewSlot.AsInterface()), &wanted) ==
         V3_OK;
}

void Vst3EditorView::SetSize(const v3_view_rect& rect) {
  size = rect;
  // The page is laid out at the size the host gave.
  if (pageOpen) page.SetBounds({0, 0, rect.right - rect.left, rect.bottom - rect.top});
}

void Vst3EditorView::DrainEvents() {
  if (!pageOpen) return;
  for (const nlohmann::json& event : helper.ReadEvents()) {
    page.DeliverEvent(event);
    if (!pageOpen) return; // the page closed while handling an event
  }
  if (!helper.HungUp()) return;
  // The helper has gone (crashed or killed): the editor is closed, and the
  // socket no longer watched; removed() tidies up the rest.
  std::fprintf(stderr, "ZendraCorvaneMK2: the editor's web-view helper has ended\n");
  base.GetEditorDelegate().CloseWebView();
  pageOpen = false;
  if (eventHandlerRegistered) {
    v3_cpp_obj(runLoop)->unregister_event_handler(runLoop, handlers->EventHandler());
    eventHandlerRegistered = false;
  }
}

void Vst3EditorView::OnTimer() {
  // Events are read here too, for hosts whose descriptor watch is slow.
  DrainEvents();
  if (pageOpen) base.GetTimer().Tick();
}

// ---- FUnknown ----

v3_result V3_API Vst3EditorView::QueryInterface(void* self, const v3_tuid iid, void** obj) {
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
  return std::strcmp(platformType, V3_VIEW_PLATFORM_TYPE_X11) == 0 ? V3_TRUE : V3_FALSE;
}

v3_result V3_API Vst3EditorView::Attached(void* self, void* parent, const char* platformType) {
  Vst3EditorView* view = Self(self);
  if (view == nullptr) return kInvalidArgument;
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

v3_result V3_API Vst3EditorView::GetSize(void* self, v3_view_rect* rect) {
  Vst3EditorView* view = Self(self);
  if (view == nullptr || rect == nullptr) return kInvalidArgument;
  *rect = view->size;
  return V3_OK;
}

v3_result V3_API Vst3EditorView::OnSize(void* self, v3_view_rect* rect) {
  Vst3EditorView* view = Self(self);
  if (view == nullptr || rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top) {
    return kInvalidArgument;
  }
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

v3_result V3_API Vst3EditorView::CheckSizeConstraint(void* self, v3_view_rect* rect) {
  Vst3EditorView* view = Self(self);
  if (view == nullptr || rect == nullptr) return kInvalidArgument;
  *rect = view->size;
  return V3_OK;
}

} // namespace iplug::vst3

#endif
