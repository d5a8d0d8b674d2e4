/*
 * Turns each web-view call into one typed JSON message on the channel, and routes what the driver
 * reports about the page back to the registered event receiver. Outgoing calls only send; none of
 * them waits for an answer. The Deliver methods run on whatever thread handles driver input.
 * Without a receiver, messages and navigation reports are dropped, and a new-window request counts
 * as not handled.
 */
#include "LineWebView.h"

namespace editor_host {



void LineWebView::AddScriptOnDocumentCreated(std::string_view script) {
  // The json value needs an owned string, so the view is copied.
  channel.Send({{"type", "addScript"}, {"script", std::string(script)}});
}

void LineWebView::AddScriptMessageHandler(std::string_view name) {
  channel.Send({{"type", "messageHandler"}, {"name", std::string(name)}});
}

void LineWebView::LoadHtmlString(std::string_view html) {
  channel.Send({{"type", "load"}, {"html", std::string(html)}});
}

void LineWebView::ExecuteScript(std::string_view script) {
  channel.Send({{"type", "execute"}, {"script", std::string(script)}});
}

void LineWebView::SetBounds(const iplug::WebViewBounds& bounds) {
  // The four edges are sent as given; the driver works out the size.
  channel.Send({{"type", "bounds"},
                {"left", bounds.left},
                {"top", bounds.top},
                {"right", bounds.right},
                {"bottom", bounds.bottom}});
}

void LineWebView::SetVisible(bool visible) {
  channel.Send({{"type", "visible"}, {"visible", visible}});
}

void LineWebView::ApplySettings(const iplug::WebViewSettings& settings) {
  // Each setting goes as its own boolean key, so the driver can apply them one by one.
  channel.Send({{"type", "settings"},
                {"scriptEnabled", settings.scriptEnabled},
                {"defaultScriptDialogsEnabled", settings.defaultScriptDialogsEnabled},
                {"webMessageEnabled", settings.webMessageEnabled},
                {"defaultContextMenusEnabled", settings.defaultContextMenusEnabled},
                {"devToolsEnabled", settings.devToolsEnabled}});
}

void LineWebView::SetDefaultBackgroundColour(const iplug::WebViewColour& colour) {
  channel.Send({{"type", "background"},
                {"red", colour.red},
                {"green", colour.green},
                {"blue", colour.blue},
                {"alpha", colour.alpha}});
}

void LineWebView::DeliverMessage(std::string_view json) {
  // A message that arrives before a receiver is set is dropped, not queued.
  if (receiver)
    receiver->OnWebMessage(json);
}

void LineWebView::DeliverNavigationCompleted(bool success) {
  if (receiver)
    receiver->OnNavigationCompleted(success);
}

bool LineWebView::DeliverNewWindowRequest(std::string_view uri) {
  // Without a receiver this returns false, reporting the request as not handled.
  return receiver != nullptr && receiver->OnNewWindowRequested(uri);
}

} // namespace editor_host
