#pragma once

#include "framework/WebView.h"

#include <string>
#include <string_view>
#include <vector>

namespace iplug {

// A web view without a browser: it keeps everything it is asked to do, and a
// test plays the page's part by posting messages and firing events.
class RecordingWebView final : public WebView {
public:
  void SetEventReceiver(WebViewEvents* newReceiver) override { receiver = newReceiver; }
  void AddScriptOnDocumentCreated(std::string_view script) override;
  void AddScriptOnDocumentEnd(std::string_view script) override { documentEndScripts.emplace_back(script); }
  void AddScriptMessageHandler(std::string_view name) override { messageHandlers.emplace_back(name); }
  void LoadHtmlString(std::string_view html) override;
  void ExecuteScript(std::string_view script) override;
  void SetBounds(const WebViewBounds& newBounds) override { bounds = newBounds; }
  void SetVisible(bool isVisible) override { visible = isVisible; }

  // The page's side. Each reaches the receiver, when one is set, the way a
  // browser would deliver it; without a receiver nothing happens.
  void PostFromPage(std::string_view json);
  void CompleteNavigation(bool success);
  // Returns whether the receiver handled the request.
  bool RequestNewWindow(std::string_view uri);

  const std::vector<std::string>& DocumentCreationScripts() const { return documentScripts; }
  const std::vector<std::string>& DocumentEndScripts() const { return documentEndScripts; }
  const std::vector<std::string>& MessageHandlers() const { return messageHandlers; }
  const std::vector<std::string>& LoadedDocuments() const { return documents; }
  const std::vector<std::string>& Scripts() const { return scripts; }
  void ClearScripts() { scripts.clear(); }
  const WebViewBounds& Bounds() const { return bounds; }
  bool Visible() const { return visible; }
  WebViewEvents* Receiver() const { return receiver; }

private:
  WebViewEvents* receiver = nullptr;
  std::vector<std::string> documentScripts;
  std::vector<std::string> documentEndScripts;
  std::vector<std::string> messageHandlers;
  std::vector<std::string> documents;
  std::vector<std::string> scripts;
  WebViewBounds bounds;
  bool visible = false;
};

} // namespace iplug
