#pragma once

#include "LineChannel.h"
#include "framework/WebView.h"

namespace editor_host {

// The web view as a driver process sees it: every call becomes one line for
// the driver, which shows the page in a browser and reports the page's side
// back (see Deliver*).
class LineWebView final : public iplug::WebView {
public:
  explicit LineWebView(LineChannel& out) : channel(out) {}

  void SetEventReceiver(iplug::WebViewEvents* newReceiver) override { receiver = newReceiver; }
  void AddScriptOnDocumentCreated(std::string_view script) override;
  void AddScriptMessageHandler(std::string_view name) override;
  void LoadHtmlString(std::string_view html) override;
  void ExecuteScript(std::string_view script) override;
  void SetBounds(const iplug::WebViewBounds& bounds) override;
  void SetVisible(bool visible) override;
  void ApplySettings(const iplug::WebViewSettings& settings) override;
  void SetDefaultBackgroundColour(const iplug::WebViewColour& colour) override;

  // The page's side, as the driver reports it.
  void DeliverMessage(std::string_view json);
  void DeliverNavigationCompleted(bool success);
  bool DeliverNewWindowRequest(std::string_view uri);

private:
  LineChannel& channel;
  iplug::WebViewEvents* receiver = nullptr;
};

} // namespace editor_host
