#pragma once
// The editor as the macOS deliverable's WKWebView host sets it up. The web
// view's configuration is plain data (WkWebViewConfiguration); the framework's
// macOS layer turns it into a WKWebViewConfiguration with its user content
// controller, and any other engine receives it through the WebView interface.

#include "framework/WebViewEditorDelegate.h"

#include <string>
#include <string_view>
#include <vector>

namespace iplug {

enum class ScriptInjectionTime { AtDocumentStart, AtDocumentEnd };

struct WkUserScript {
  std::string source;
  ScriptInjectionTime injectionTime = ScriptInjectionTime::AtDocumentStart;
  bool forMainFrameOnly = true;
};

struct WkWebViewConfiguration {
  // The script message handler the page posts its messages to.
  std::string messageHandlerName;
  std::vector<WkUserScript> userScripts;
  bool allowUniversalAccessFromFileUrls = false;
  bool allowsMagnification = true;
};

// The configuration of the editor's web view on macOS: the "callback" handler,
// IPlugSendMsg through it at document start, the viewport meta element at
// document end; universal file access on, magnification off.
const WkWebViewConfiguration& EditorWkWebViewConfiguration();

class WkWebViewEditorDelegate : public WebViewEditorDelegate {
public:
  explicit WkWebViewEditorDelegate(IEditorPlug& editorPlug) : WebViewEditorDelegate(editorPlug) {}

  // Every posted message goes to the framework's parser: nothing here turns a
  // message into a key for the host.
  void OnWebMessage(std::string_view json) override;
  // A new-window link goes to the system's browser (web links only) with no
  // connectivity test, and no second web view is ever made: the request is
  // always handled.
  bool OnNewWindowRequested(std::string_view uri) override;

protected:
  // No key reaches the host through the document: no key script, and the
  // key handlers report every key as not handled.
  bool OnKeyDown(const KeyPress& key) override;
  bool OnKeyUp(const KeyPress& key) override;
  std::vector<std::string> DocumentCreationScripts() const override;
  void ConfigureWebView(WebView& view) override;
};

} // namespace iplug
