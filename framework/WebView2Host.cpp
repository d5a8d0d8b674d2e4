#include "framework/WebView2Host.h"

#include "framework/WebViewEditorDelegate.h"

namespace iplug {

WebView2Host::~WebView2Host() { Release(); }

void WebView2Host::SetParentWindow(WindowHandle window, const WebViewBounds& area) {
  parent = window;
  bounds = area;
}

void WebView2Host::ConfigureWebViewController(WebView* controller) {
  if (controller != nullptr && controller != view) {
    Release();
    view = controller;
  }
  if (view == nullptr) return;
  view->SetVisible(true);
  WebViewSettings settings;
  settings.scriptEnabled = true;
  settings.defaultScriptDialogsEnabled = true;
  settings.webMessageEnabled = true;
  settings.defaultContextMenusEnabled = false; // follows developer tools, which are off
  settings.devToolsEnabled = false;
  view->ApplySettings(settings);
  delegate.ConfigureWebView(*view);
  view->SetEventReceiver(&delegate);
  if (!opaque) view->SetDefaultBackgroundColour({0, 0, 0, 0});
  view->SetBounds(bounds);
  delegate.NotifyWebViewReady();
}

void WebView2Host::Release() {
  if (view != nullptr) view->SetEventReceiver(nullptr);
  view = nullptr;
}

void WebView2Host::HandleWebMessage(std::string_view json) {
  if (json == kSpaceKeyMessage) {
    if (services != nullptr) services->PostKeyDown(parent, HostWindowServices::kSpaceKey);
    return;
  }
  delegate.ParseWebMessage(json);
}

bool WebView2Host::OpenNewWindowInBrowser(std::string_view uri) {
  // The page's links are outside input: only web links reach the browser. A
  // refused link is marked handled so that no window opens for it either.
  if (!IsWebLink(uri)) return true;
  if (services == nullptr || !services->IsOnline()) return false;
  return services->OpenInBrowser(parent, uri);
}

} // namespace iplug
