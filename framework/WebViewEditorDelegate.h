#pragma once

#include "framework/IHostConnection.h"
#include "framework/WebView.h"
#include "framework/WebView2Host.h"
#include "framework/HostWindowServices.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace iplug {

// What the document needs to know about one parameter, as plain data.
struct EditorParamInfo {
  enum class Type { None, Bool, Int, Enum, Float };
  enum class Shape { Linear, Exp, PowCurve };

  std::string name;
  std::string unit; // "Hz", "dB", "ms" or empty
  Type type = Type::None;
  double min = 0.0;
  double max = 1.0;
  double defaultValue = 0.0;
  double step = 1.0;
  Shape shape = Shape::Linear;
  double shapeExponent = 1.0; // PowCurve only
  // The parameter shows a text of its own for its current value.
  bool hasDisplayTextForValue = false;
};

// A key event from the page, with the key code in the framework's codes.
struct KeyPress {
  static constexpr std::size_t kTextCapacity = 4;

  int keyCode = 0;
  char utf8[kTextCapacity + 1] = {}; // always zero-terminated
  bool shift = false;
  bool control = false;
  bool alt = false;
};

// The plug-in as the editor delegate sees it. Everything is called on the UI
// thread.
class IEditorPlug {
public:
  virtual ~IEditorPlug() = default;

  virtual int NParams() const = 0;
  // False for an index outside 0 .. NParams() - 1.
  virtual bool GetParamInfo(int paramIdx, EditorParamInfo& info) const = 0;
  // The parameter's current value, normalised.
  virtual double ToNormalisedValue(int paramIdx) const = 0;
  // A plain value normalised with the parameter's step, range and shape.
  virtual double ToNormalised(int paramIdx, double value) const = 0;

  // A value set by the user: stored, host informed, change handled.
  virtual void SetParamFromUi(int paramIdx, double normalised) = 0;
  virtual void BeginParamGestureFromUi(int paramIdx) = 0;
  virtual void EndParamGestureFromUi(int paramIdx) = 0;
  virtual bool HandleUiMessage(int msgTag, int ctrlTag, int dataSize, const void* data) = 0;
  // The plug-in takes no MIDI, so dropping it is the default.
  virtual void HandleMidiMsgFromUi(int /*statusByte*/, int /*dataByte1*/, int /*dataByte2*/) {}

  virtual void HandleEditorOpened() = 0;
  virtual void HandleEditorClosed() = 0;

  // Asks the host for an editor of this size in device pixels.
  virtual bool RequestEditorSize(int width, int height) = 0;
};

// Configured editor size limits, in CSS pixels.
struct EditorSizeLimits {
  int minWidth = 1;
  int minHeight = 1;
  int maxWidth = 1 << 15;
  int maxHeight = 1 << 15;
};

// The framework's editor: drives one web view at a time and carries messages
// between the document and the plug-in. Lifecycle: OpenWebView -> (document
// loads) -> messages both ways, and the plug-in's UI timer draining its queue
// into SendParamValueToUi -> CloseWebView. All calls are made on the UI
// thread.
class WebViewEditorDelegate : public WebViewEvents, public IEditorConnection {
public:
  // The longest script handed to the web view; longer ones are cut.
  static constexpr std::size_t kMaxScriptLength = 1048576;
  explicit WebViewEditorDelegate(IEditorPlug& plug);
  ~WebViewEditorDelegate() override;
  WebViewEditorDelegate(const WebViewEditorDelegate&) = delete;
  WebViewEditorDelegate& operator=(const WebViewEditorDelegate&) = delete;

  // Configuration.
  void SetEditorInitFunction(std::function<void()> init) { editorInit = std::move(init); }
  void SetEditorSizeLimits(const EditorSizeLimits& limits);
  void SetScreenScale(double scale);

  // The operating system's side of the web-view host (keys for the host's
  // window, the system browser); none by default. Must outlive its use.
  void SetHostWindowServices(HostWindowServices* services) { host.SetServices(services); }

  // Editor lifecycle. The view must outlive its use: until CloseWebView, a
  // later OpenWebView or the delegate's destruction. parent is the host's
  // window that the editor area belongs to.
  void OpenWebView(WebView& view, const WebViewBounds& bounds, WindowHandle parent = 0);
  void CloseWebView();
  bool HasWebView() const { return webView != nullptr; }
  void NotifyWebViewReady();
  void LoadHtmlString(std::string_view html);
  void OnDocumentLoaded();
  // Sizes the editor to width x height CSS pixels, each kept within the
  // limits, and asks the host for it. False without a web view or when the
  // host refuses.
  bool ResizeEditor(int width, int height);
  int EditorWidth() const { return editorWidth; }
  int EditorHeight() const { return editorHeight; }

  // Plug-in to document. Dropped while no web view exists. A control value
  // is a state: only the newest of each control needs to reach the page.
  void EvaluateJavaScript(std::string_view script);
  void SendParamValueToUi(int paramIdx, double value, bool isNormalised) override;
  void SendControlValueToUi(int ctrlTag, double value);
  void SendArbitraryMsgToUi(int msgTag, int dataSize, const void* data, UiDelivery delivery = UiDelivery::Every);
  void SendControlMsgToUi(int ctrlTag, int msgTag, int dataSize, const void* data);
  void SendMidiMsgToUi(int statusByte, int dataByte1, int dataByte2);
  void SendJsonToUi(const nlohmann::json& value);
  void SendAllParamValuesToUi();

  // Document to plug-in: one posted JSON text. Anything malformed is ignored.
  void ParseWebMessage(std::string_view jsonText);

  // One parameter's description as a JSON object text; false for an index
  // that names no parameter.
  bool WriteParamDescription(int paramIdx, std::string& json) const;

  // The scripts every document gets before its own, in order. A platform's
  // editor may add its own.
  virtual std::vector<std::string> DocumentCreationScripts() const;
  // Whether those scripts include the one that posts "kp32" for the space
  // bar (on by default). A posted "kp32" is recognised either way.
  void SetSpaceKeyScript(bool inject) { spaceKeyScript = inject; }
  // The platform's part of setting up a newly opened web view, between its
  // settings and its events (see WebView2Host): by default,
  // DocumentCreationScripts. A platform's editor may do more.
  virtual void ConfigureWebView(WebView& view);

  // WebViewEvents, by default the web-view host's handling: a posted "kp32"
  // is a space key-down for the host's window, any other message goes to
  // ParseWebMessage; a loaded document gets OnDocumentLoaded; new windows go
  // to the system's browser (WebView2Host::OpenNewWindowInBrowser).
  void OnWebMessage(std::string_view json) override;
  void OnNavigationCompleted(bool success) override;
  bool OnNewWindowRequested(std::string_view uri) override;

  // A space key-down from the page also goes to the key-target window as a
  // key-down; true for the space bar.
  bool ForwardSpaceKeyDown(const KeyPress& key);

protected:
  // Key handlers for key events the page reports. Key-down defaults to
  // ForwardSpaceKeyDown; key-up reports every key handled.
  virtual bool OnKeyDown(const KeyPress& key);
  virtual bool OnKeyUp(const KeyPress& key);

  IEditorPlug& Plug() { return plug; }
  // The web-view host's operating-system services (nullptr when none) and the
  // host's window the editor sits in.
  HostWindowServices* HostServices() const { return host.Services(); }
  WindowHandle HostParentWindow() const { return host.ParentWindow(); }

private:
  void DispatchWebMessage(const nlohmann::json& message);
  // key empty: every script runs; otherwise only the newest of that key
  // needs to (WebView::ExecuteLatestScript).
  void Evaluate(std::string_view script, std::string_view key);

  IEditorPlug& plug;
  WebView2Host host{*this};
  // The window that forwarded keys go to; nothing here assigns one, so they
  // go to the UI thread's queue.
  WindowHandle keyTargetWindow = 0;
  bool spaceKeyScript = true;
  WebView* webView = nullptr;
  WebViewBounds webViewBounds;
  std::function<void()> editorInit;
  EditorSizeLimits sizeLimits;
  double screenScale = 1.0;
  int editorWidth = 0;
  int editorHeight = 0;
};

// The document's display code for a parameter's shape.
int ParamDisplayType(EditorParamInfo::Shape shape, double exponent);

// Key codes of the page mapped to the framework's key codes; 0 when unknown.
int MapWebKeyCode(int keyCode);

} // namespace iplug
