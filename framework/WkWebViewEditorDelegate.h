#pragma once
// The editor as the macOS deliverable's WKWebView host sets it up. The web
// view's configuration is plain data (WkWebViewConfiguration); the framework's
// macOS layer turns it into a WKWebViewConfiguration with its user content
// controller, and any other engine receives it through the WebView interface.

#include "framework/WebViewEditorDelegate.h"

#include <functional>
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
  // Hands a link to the system's browser; true when it was opened.
  using LinkOpener = std::function<bool(std::string_view url)>;

  // `opener` defaults to the platform's browser hand-over.
  explicit WkWebViewEditorDelegate(IEditorPlug& editorPlug, LinkOpener opener = {});

  // A new-window request opens its link in the browser, with no connectivity
  // test, and never makes a second web view: the request is always handled.
  bool OnNewWindowRequested(std::string_view uri) override;

protected:
  // No key reaches the host through the document: no key script, and the
  // key handlers report every key as not handled.
  bool OnKeyDown(const KeyPress& key) override;
  bool OnKeyUp(const KeyPress& key) override;
  std::vector<std::string> DocumentCreationScripts() const override;
  void ConfigureWebView(WebView& view) override;

private:
  LinkOpener openLink;
};

} // namespace iplug
