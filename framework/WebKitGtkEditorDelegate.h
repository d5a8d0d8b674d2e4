#pragma once
// The editor as the Linux deliverable sets up its WebKitGTK web view: the
// Windows deliverable's behaviour (the same four document scripts in the same
// order, "kp32" as a space key for the host's window, links to the system's
// browser when online), with the page's messages travelling through WebKit's
// script message handler instead of WebView2's channel.

#include "framework/WebViewEditorDelegate.h"

#include <string>
#include <string_view>
#include <vector>

namespace iplug {

// The script message handler WebKit pages post to, on Linux and macOS.
inline constexpr std::string_view kWebKitMessageHandler = "callback";

class WebKitGtkEditorDelegate : public WebViewEditorDelegate {
public:
  explicit WebKitGtkEditorDelegate(IEditorPlug& editorPlug) : WebViewEditorDelegate(editorPlug) {}

  // The framework's scripts, the first one defining IPlugSendMsg over the
  // message handler.
  std::vector<std::string> DocumentCreationScripts() const override;
  // The message handler first, so the scripts find it, then the scripts.
  void ConfigureWebView(WebView& view) override;
};

} // namespace iplug
