/*
 * Sets up the macOS variant of the editor. The configuration is built once as a function-local
 * static and kept for the program's life; ConfigureWebView registers its message handler and
 * routes each script by injection time. Posted messages go straight to the parser, and new-window
 * requests are always handled.
 */
#include "framework/WkWebViewEditorDelegate.h"

#include "framework/WebKitGtkEditorDelegate.h"

namespace iplug {

const WkWebViewConfiguration& EditorWkWebViewConfiguration() {
  static const WkWebViewConfiguration configuration{
      std::string(kWebKitMessageHandler),
      {
          {"function IPlugSendMsg(m) { webkit.messageHandlers.callback.postMessage(m); }",
           ScriptInjectionTime::AtDocumentStart, true},
          {"var meta = document.createElement('meta');"
           " meta.name = 'viewport';"
           " meta.content = 'width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no, "
           "shrink-to-fit=YES';"
           " document.getElementsByTagName('head')[0].appendChild(meta);",
           ScriptInjectionTime::AtDocumentEnd, true},
      },
      true,
      false};
  return configuration;
}

void WkWebViewEditorDelegate::OnWebMessage(std::string_view json) { ParseWebMessage(json); }

bool WkWebViewEditorDelegate::OnNewWindowRequested(std::string_view uri) {
  HostWindowServices* services = HostServices();
  // The browser's result is ignored; true is returned even without services or for other links, so
  // no window opens.
  if (services != nullptr && IsWebLink(uri)) services->OpenInBrowser(HostParentWindow(), uri);
  return true;
}

bool WkWebViewEditorDelegate::OnKeyDown(const KeyPress& /*key*/) { return false; }

bool WkWebViewEditorDelegate::OnKeyUp(const KeyPress& /*key*/) { return false; }

std::vector<std::string> WkWebViewEditorDelegate::DocumentCreationScripts() const { return {}; }

void WkWebViewEditorDelegate::ConfigureWebView(WebView& view) {
  const WkWebViewConfiguration& configuration = EditorWkWebViewConfiguration();
  view.AddScriptMessageHandler(configuration.messageHandlerName);
  // Scripts keep their list order within each injection time.
  for (const WkUserScript& script : configuration.userScripts) {
    if (script.injectionTime == ScriptInjectionTime::AtDocumentStart)
      view.AddScriptOnDocumentCreated(script.source);
    else
      view.AddScriptOnDocumentEnd(script.source);
  }
}

} // namespace iplug
