/*
 * Replaces the first base script with one that posts through the WebKit message handler, and
 * registers that handler before the base adds the scripts to the view.
 */
#include "framework/WebKitGtkEditorDelegate.h"

namespace iplug {

std::vector<std::string> WebKitGtkEditorDelegate::DocumentCreationScripts() const {
  std::vector<std::string> scripts = WebViewEditorDelegate::DocumentCreationScripts();
  scripts.front() = "function IPlugSendMsg(m) {window.webkit.messageHandlers." + std::string(kWebKitMessageHandler) +
                    ".postMessage(m)};";
  return scripts;
}

void WebKitGtkEditorDelegate::ConfigureWebView(WebView& view) {
  view.AddScriptMessageHandler(kWebKitMessageHandler);
  WebViewEditorDelegate::ConfigureWebView(view);
}

} // namespace iplug
