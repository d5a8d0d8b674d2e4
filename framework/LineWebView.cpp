/*
 * Turns each web-view call into one JSON line for the LineSink, with "type" naming the action and
 * the arguments as sibling fields. The reverse path runs from DeliverEvent, which reads the other
 * process's event lines, through the Deliver* methods to the receiver set by SetEventReceiver.
 * While no receiver is set, events are dropped.
 */
#include "framework/LineWebView.h"

namespace iplug {

void LineWebView::AddScriptOnDocumentCreated(std::string_view script) {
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

void LineWebView::ExecuteLatestScript(std::string_view key, std::string_view script) {
  // This is the same line ExecuteScript sends, but passed with its key through SendLatest.
  channel.SendLatest(key, {{"type", "execute"}, {"script", std::string(script)}});
}

void LineWebView::SetBounds(const WebViewBounds& bounds) {
  channel.Send({{"type", "bounds"},
                {"left", bounds.left},
                {"top", bounds.top},
                {"right", bounds.right},
                {"bottom", bounds.bottom}});
}

void LineWebView::SetVisible(bool visible) { channel.Send({{"type", "visible"}, {"visible", visible}}); }

void LineWebView::ApplySettings(const WebViewSettings& settings) {
  channel.Send({{"type", "settings"},
                {"scriptEnabled", settings.scriptEnabled},
                {"defaultScriptDialogsEnabled", settings.defaultScriptDialogsEnabled},
                {"webMessageEnabled", settings.webMessageEnabled},
                {"defaultContextMenusEnabled", settings.defaultContextMenusEnabled},
                {"devToolsEnabled", settings.devToolsEnabled}});
}

void LineWebView::SetDefaultBackgroundColour(const WebViewColour& colour) {
  channel.Send({{"type", "background"},
                {"red", colour.red},
                {"green", colour.green},
                {"blue", colour.blue},
                {"alpha", colour.alpha}});
}

void LineWebView::DeliverMessage(std::string_view json) {
  if (receiver) receiver->OnWebMessage(json);
}

void LineWebView::DeliverNavigationCompleted(bool success) {
  if (receiver) receiver->OnNavigationCompleted(success);
}

bool LineWebView::DeliverNewWindowRequest(std::string_view uri) {
  // With no receiver, this reports false.
  return receiver != nullptr && receiver->OnNewWindowRequested(uri);
}

bool LineWebView::DeliverEvent(const nlohmann::json& event) {
  const auto type = event.find("type");
  // A line without a string "type", or with an unknown one, returns false, so the caller can tell
  // it from a handled event.
  if (type == event.end() || !type->is_string()) return false;
  if (*type == "message") {
    const auto json = event.find("json");
    if (json == event.end() || !json->is_string()) return false;
    // get_ref hands the stored string over by reference, without a copy.
    DeliverMessage(json->get_ref<const std::string&>());
    return true;
  }
  if (*type == "navigationCompleted") {
    const auto success = event.find("success");
    // A missing or non-boolean "success" counts as true; only an explicit false reports a failed
    // navigation.
    DeliverNavigationCompleted(success == event.end() || !success->is_boolean() || success->get<bool>());
    return true;
  }
  if (*type == "newWindow") {
    const auto uri = event.find("uri");
    if (uri == event.end() || !uri->is_string()) return false;
    // The receiver's answer is discarded: a well-formed line returns true whatever the receiver
    // decides.
    DeliverNewWindowRequest(uri->get_ref<const std::string&>());
    return true;
  }
  return false;
}

} // namespace iplug
