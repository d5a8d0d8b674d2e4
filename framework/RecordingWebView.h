#pragma once

#include "framework/WebView.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace iplug {

// A web view without a browser: it keeps everything it is asked to do, and a
// test plays the page's part by posting messages and firing events.
class RecordingWebView final : public WebView {
public:
  void SetEventReceiver(WebViewEvents* newReceiver) override;
  void AddScriptOnDocumentCreated(std::string_view script) override;
  void AddScriptOnDocumentEnd(std::string_view script) override { documentEndScripts.emplace_back(script); }
  void AddScriptMessageHandler(std::string_view name) override {
    setupCalls.emplace_back("messageHandler");
    messageHandlers.emplace_back(name);
  }
  void LoadHtmlString(std::string_view html) override;
  void ExecuteScript(std::string_view script) override;
  void SetBounds(const WebViewBounds& newBounds) override;
  void SetVisible(bool isVisible) override;
  void ApplySettings(const WebViewSettings& newSettings) override;
  void SetDefaultBackgroundColour(const WebViewColour& colour) override;

  // The page's side. Each reaches the receiver, when one is set, the way a
  // browser would deliver it; without a receiver nothing happens.
  void PostFromPage(std::string_view json);
  void CompleteNavigation(bool success);
  // Returns whether the receiver handled the request.
  bool RequestNewWindow(std::string_view uri);

  // The name of every set-up call (all calls but ExecuteScript), in order:
  // "receiver", "script", "load", "bounds", "visible", "settings",
  // "background".
  const std::vector<std::string>& SetupCalls() const { return setupCalls; }
  const std::vector<std::string>& DocumentCreationScripts() const { return documentScripts; }
  const std::vector<std::string>& DocumentEndScripts() const { return documentEndScripts; }
  const std::vector<std::string>& MessageHandlers() const { return messageHandlers; }
  const std::vector<std::string>& LoadedDocuments() const { return documents; }
  const std::vector<std::string>& Scripts() const { return scripts; }
  void ClearScripts() { scripts.clear(); }
  const WebViewBounds& Bounds() const { return bounds; }
  bool Visible() const { return visible; }
  // Each unset (nullopt) until the owner chooses.
  const std::optional<WebViewSettings>& Settings() const { return settings; }
  const std::optional<WebViewColour>& Background() const { return background; }
  WebViewEvents* Receiver() const { return receiver; }

private:
  WebViewEvents* receiver = nullptr;
  std::vector<std::string> setupCalls;
  std::vector<std::string> documentScripts;
  std::vector<std::string> documentEndScripts;
  std::vector<std::string> messageHandlers;
  std::vector<std::string> documents;
  std::vector<std::string> scripts;
  WebViewBounds bounds;
  bool visible = false;
  std::optional<WebViewSettings> settings;
  std::optional<WebViewColour> background;
};

} // namespace iplug
