/*
 * Hosts one web view for the editor delegate: SetParentWindow stores the window and area,
 * ConfigureWebViewController applies settings, the delegate's scripts and this object as event
 * receiver, then tells the delegate the view is ready. Posted messages and new-window requests are
 * routed from here.
 */
#include "framework/WebViewHost.h"

#include "framework/WebViewEditorDelegate.h"

#include <string>

namespace iplug {

WebViewHost::~WebViewHost() {
  Release();
}

void WebViewHost::SetParentWindow(zc::platform::WindowHandle window, const WebViewBounds& area) {
  parent = window;
  bounds = area;
}

void WebViewHost::ConfigureWebViewController(WebView* controller) {
  // A different controller replaces the current one after detaching it; null or the same one keeps
  // the current view.
  if (controller != nullptr && controller != view) {
    Release();
    view = controller;
  }
  if (view == nullptr)
    return;
  view->SetVisible(true);
  WebViewSettings settings;
  settings.scriptEnabled = true;
  settings.defaultScriptDialogsEnabled = true;
  settings.webMessageEnabled = true;
  settings.defaultContextMenusEnabled = false; // follows developer tools, which are off
  settings.devToolsEnabled = false;
  view->ApplySettings(settings);
  for (const std::string& script : delegate.DocumentCreationScripts())
    view->AddScriptOnDocumentCreated(script);
  view->SetEventReceiver(this);
  // A non-opaque host gets a fully transparent background.
  if (!opaque)
    view->SetDefaultBackgroundColour({0, 0, 0, 0});
  view->SetBounds(bounds);
  delegate.NotifyWebViewReady();
}

void WebViewHost::Release() {
  // Detached so the released view no longer calls into this host.
  if (view != nullptr)
    view->SetEventReceiver(nullptr);
  view = nullptr;
}

void WebViewHost::HandleWebMessage(std::string_view json) {
  // The space message becomes a key-down for the parent window and is never parsed; without
  // services it is dropped.
  if (json == kSpaceKeyMessage) {
    if (services != nullptr)
      services->PostKeyDown(parent, zc::platform::HostWindowServices::kSpaceKey);
    return;
  }
  delegate.ParseWebMessage(json);
}

bool WebViewHost::OpenNewWindowInBrowser(std::string_view uri) {
  // The page's links are outside input: only web links reach the browser. A
  // refused link is marked handled so that no window opens for it either.
  if (!zc::platform::IsWebLink(uri))
    return true;
  if (services == nullptr || !services->IsOnline())
    return false;
  return services->OpenInBrowser(parent, uri);
}

void WebViewHost::OnNavigationCompleted(bool success) {
  // A failed navigation does not count as a loaded document.
  if (success)
    delegate.OnDocumentLoaded();
}

} // namespace iplug
