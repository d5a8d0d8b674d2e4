#include "framework/RecordingWebView.h"

namespace iplug {

void RecordingWebView::AddScriptOnDocumentCreated(std::string_view script) {
  documentScripts.emplace_back(script);
}

void RecordingWebView::LoadHtmlString(std::string_view html) {
  documents.emplace_back(html);
}

void RecordingWebView::ExecuteScript(std::string_view script) {
  scripts.emplace_back(script);
}

void RecordingWebView::PostFromPage(std::string_view json) {
  if (receiver)
    receiver->OnWebMessage(json);
}

void RecordingWebView::CompleteNavigation(bool success) {
  if (receiver)
    receiver->OnNavigationCompleted(success);
}

bool RecordingWebView::RequestNewWindow(std::string_view uri) {
  return receiver != nullptr && receiver->OnNewWindowRequested(uri);
}

} // namespace iplug
