#pragma once

#include "framework/WebView.h"
#include "framework/HostWindowServices.h"

#include <string_view>

namespace iplug {

class WebViewEditorDelegate;

// The WebView2 host side of one editor's web view inside the host's window: sets a
// newly created view up (settings, the editor's scripts, the editor as the
// receiver of its events, background, bounds) and then tells the editor it is
// ready, which loads the document. Its handlers serve the editor's events: a
// posted "kp32" becomes a space key-down for the host's window, so the host
// gets the space bar while the editor has the keyboard; every other message
// goes to the editor; links the page opens in a new window go to the system's
// browser when online. UI thread only.
class WebView2Host {
public:
  // The exact JSON text a page posts for the space bar.
  static constexpr std::string_view kSpaceKeyMessage = "\"kp32\"";

  explicit WebView2Host(WebViewEditorDelegate& editor) : delegate(editor) {}
  ~WebView2Host();
  WebView2Host(const WebView2Host&) = delete;
  WebView2Host& operator=(const WebView2Host&) = delete;

  // Without services (the default) nothing is posted, the machine counts as
  // offline and no browser is started.
  void SetServices(HostWindowServices* hostServices) { services = hostServices; }
  HostWindowServices* Services() const { return services; }
  // An opaque view keeps the web view's own background colour.
  void SetOpaque(bool isOpaque) { opaque = isOpaque; }

  // Where the next view goes: the host's window and the editor area in it.
  void SetParentWindow(WindowHandle window, const WebViewBounds& area);
  WindowHandle ParentWindow() const { return parent; }

  // Sets up controller (or, given none, the view set up before) and ends with
  // the editor's ready notification. Without any view it does nothing.
  void ConfigureWebViewController(WebView* controller);
  // Stops the view's events; the view is forgotten.
  void Release();

  void HandleWebMessage(std::string_view json);
  // True when the link was dealt with here: opened in the system's browser,
  // or refused because it is not a web link. False leaves the request to the
  // web view's own default (offline, or the browser did not start).
  bool OpenNewWindowInBrowser(std::string_view uri);

private:
  WebViewEditorDelegate& delegate;
  HostWindowServices* services = nullptr;
  WebView* view = nullptr;
  WindowHandle parent = 0;
  WebViewBounds bounds;
  bool opaque = false;
};

} // namespace iplug
