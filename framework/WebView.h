#pragma once

#include <cstdint>
#include <string_view>

namespace iplug {

// Editor area inside the host's window, in device pixels.
struct WebViewBounds {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  friend bool operator==(const WebViewBounds&, const WebViewBounds&) = default;
};

// How a web view lets its page behave.
struct WebViewSettings {
  bool scriptEnabled = true;
  bool defaultScriptDialogsEnabled = true;
  bool webMessageEnabled = true;
  bool defaultContextMenusEnabled = false;
  bool devToolsEnabled = false;

  friend bool operator==(const WebViewSettings&, const WebViewSettings&) = default;
};

// A colour with alpha, 0..255 each; alpha 0 is fully transparent.
struct WebViewColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;

  friend bool operator==(const WebViewColour&, const WebViewColour&) = default;
};

// What a web view reports back to its owner. Every event arrives on the UI
// thread, the thread that created the web view.
class WebViewEvents {
public:
  virtual ~WebViewEvents() = default;

  // A value the page posted, as its JSON text: posting the string kp32 arrives
  // as the six characters "kp32" with the quotes, an object as its JSON form.
  virtual void OnWebMessage(std::string_view json) = 0;
  // The document given to LoadHtmlString has finished loading (or failed).
  virtual void OnNavigationCompleted(bool success) = 0;
  // The page asked to open uri in a new window. Returning true marks the
  // request handled; otherwise the web view applies its own default.
  virtual bool OnNewWindowRequested(std::string_view uri) = 0;
};

// The browser engine that shows the editor's document. The interface carries
// only what crosses between the plug-in and a page, so it can sit in front of
// an in-process engine or one driven from another process. Every call is made
// on the UI thread and none waits for the page.
class WebView {
public:
  virtual ~WebView() = default;

  // Where events go; nullptr stops them.
  virtual void SetEventReceiver(WebViewEvents* receiver) = 0;
  // A script that runs in every document loaded from now on, before the
  // document's own scripts, in the order the scripts were added.
  virtual void AddScriptOnDocumentCreated(std::string_view script) = 0;
  // A script that runs in every document loaded from now on once the document
  // has been parsed, before its images and other resources have loaded. An
  // engine without that moment of its own runs it from a document-created
  // script on DOMContentLoaded (the script then runs inside a function).
  virtual void AddScriptOnDocumentEnd(std::string_view script);
  // Gives the page `webkit.messageHandlers.<name>.postMessage`, the WebKit
  // channel to the plug-in: what the page posts there reaches OnWebMessage
  // as its JSON text. Engines without such handlers ignore it.
  virtual void AddScriptMessageHandler(std::string_view /*name*/) {}
  // Replaces the page with this UTF-8 document (no base URL).
  virtual void LoadHtmlString(std::string_view html) = 0;
  // Runs a UTF-8 script in the page without waiting for its result.
  virtual void ExecuteScript(std::string_view script) = 0;
  // The same for a script that only carries the newest state of key (a
  // meter, a spectrum): a web view that cannot hand scripts to its page as
  // fast as they come, or whose page is not seen, may run only the newest
  // of each key. By default every one runs.
  virtual void ExecuteLatestScript(std::string_view /*key*/, std::string_view script) { ExecuteScript(script); }
  virtual void SetBounds(const WebViewBounds& bounds) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void ApplySettings(const WebViewSettings& settings) = 0;
  // What shows where the page draws nothing (behind a transparent page).
  virtual void SetDefaultBackgroundColour(const WebViewColour& colour) = 0;
};

} // namespace iplug
