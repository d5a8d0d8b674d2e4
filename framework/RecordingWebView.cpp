/*
 * Each set-up call appends its name to setupCalls before keeping its argument, so a test can check
 * both what was set and in which order. ExecuteScript is kept in scripts only. The page-side calls
 * record nothing and only forward to the receiver.
 */
#include "framework/RecordingWebView.h"

namespace iplug {

void RecordingWebView::SetEventReceiver(WebViewEvents* newReceiver) {
  setupCalls.emplace_back("receiver");
  receiver = newReceiver;
}

void RecordingWebView::AddScriptOnDocumentCreated(std::string_view script) {
  setupCalls.emplace_back("script");
  documentScripts.emplace_back(script);
}

void RecordingWebView::LoadHtmlString(std::string_view html) {
  setupCalls.emplace_back("load");
  documents.emplace_back(html);
}

void RecordingWebView::SetBounds(const WebViewBounds& newBounds) {
  setupCalls.emplace_back("bounds");
  bounds = newBounds;
}

void RecordingWebView::SetVisible(bool isVisible) {
  setupCalls.emplace_back("visible");
  visible = isVisible;
}

void RecordingWebView::ApplySettings(const WebViewSettings& newSettings) {
  setupCalls.emplace_back("settings");
  settings = newSettings;
}

void RecordingWebView::SetDefaultBackgroundColour(const WebViewColour& colour) {
  setupCalls.emplace_back("background");
  background = colour;
}

// Not a set-up call; ClearScripts empties this list between steps of a test.
void RecordingWebView::ExecuteScript(std::string_view script) { scripts.emplace_back(script); }

void RecordingWebView::PostFromPage(std::string_view json) {
  if (receiver) receiver->OnWebMessage(json);
}

void RecordingWebView::CompleteNavigation(bool success) {
  if (receiver) receiver->OnNavigationCompleted(success);
}

// Without a receiver no page may open a window, so the answer is false.
bool RecordingWebView::RequestNewWindow(std::string_view uri) {
  return receiver != nullptr && receiver->OnNewWindowRequested(uri);
}

} // namespace iplug
