#pragma once

#include "framework/WebView.h"

#include <nlohmann/json.hpp>

namespace iplug {

// Where a LineWebView's lines go: one JSON object for each call.
class LineSink {
public:
  virtual ~LineSink() = default;
  virtual void Send(const nlohmann::json& line) = 0;
  // A line that only carries the newest state of key: a sink whose reader
  // has fallen behind may keep just the newest of them (see WebView::
  // ExecuteLatestScript). By default it is sent like any other.
  virtual void SendLatest(std::string_view /*key*/, const nlohmann::json& line) { Send(line); }
};

// The web view as another process shows it: every call becomes one line for
// that process, which shows the page (a browser driver, or the web-view helper
// inside a host's window) and reports the page's side back (see Deliver*).
class LineWebView final : public WebView {
public:
  explicit LineWebView(LineSink& out) : channel(out) {}

  void SetEventReceiver(WebViewEvents* newReceiver) override { receiver = newReceiver; }
  void AddScriptOnDocumentCreated(std::string_view script) override;
  void AddScriptMessageHandler(std::string_view name) override;
  void LoadHtmlString(std::string_view html) override;
  void ExecuteScript(std::string_view script) override;
  void ExecuteLatestScript(std::string_view key, std::string_view script) override;
  void SetBounds(const WebViewBounds& bounds) override;
  void SetVisible(bool visible) override;
  void ApplySettings(const WebViewSettings& settings) override;
  void SetDefaultBackgroundColour(const WebViewColour& colour) override;

  // The page's side, as the other process reports it.
  void DeliverMessage(std::string_view json);
  void DeliverNavigationCompleted(bool success);
  bool DeliverNewWindowRequest(std::string_view uri);
  // One event line: {"type": "message", "json"}, {"type":
  // "navigationCompleted", "success"} or {"type": "newWindow", "uri"}. False
  // for a line that is none of these or lacks its field.
  bool DeliverEvent(const nlohmann::json& event);

private:
  LineSink& channel;
  WebViewEvents* receiver = nullptr;
};

} // namespace iplug
