/*
 * Wraps the script in a DOMContentLoaded listener and adds it as a document-created script.
 */
#include "framework/WebView.h"

#include <string>

namespace iplug {

void WebView::AddScriptOnDocumentEnd(std::string_view script) {
  std::string deferred = "document.addEventListener('DOMContentLoaded', function() {\n";
  deferred += script;
  deferred += "\n});";
  AddScriptOnDocumentCreated(deferred);
}

} // namespace iplug
