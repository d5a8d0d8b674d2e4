/*
 * Tests of the Windows editor's web-view set-up and message routing. WebView2Host configures a web
 * view for a WebViewEditorDelegate, and recording host window services capture the key and browser
 * calls that follow. The tests cover set-up order and settings, the host's handling of a missing
 * or repeated controller, the space-bar paths to the host window, and the rules for opening
 * new-window links in the browser.
 */
#include "EditorTestDoubles.h"

#include "framework/WebView2Host.h"
#include "platform/HostWindowServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using editor_test::FakePlug;
using Call = zc::platform::RecordingHostWindowServices::Call;

// An arbitrary handle; the tests check only that calls carry it unchanged.
constexpr zc::platform::WindowHandle kHostWindow = 0x5150;

// The key text is inserted without JSON escaping, so the callers here pass only a space or a
// letter.
std::string SkpfuiKey(int keyCode, const char* key, bool isUp) {
  return std::string(R"({"msg":"SKPFUI","keyCode":)") + std::to_string(keyCode) + R"(,"utf8":")" + key +
         R"(","S":false,"C":false,"A":false,"isUp":)" + (isUp ? "true" : "false") + "}";
}

class WebView2HostTest : public editor_test::DelegateFixture<iplug::WebViewEditorDelegate> {};

// Unlike the Linux set-up there is no message handler step: visibility and settings come first,
// and the load comes last, after the four scripts, receiver, background and bounds. Dev tools and
// default context menus stay off, and the background is fully transparent.
TEST_F(WebView2HostTest, ConfiguresTheViewCompletelyBeforeTheDocumentLoads) {
  editor.OpenWebView(view, {0, 0, 1024, 471}, kHostWindow);
  EXPECT_EQ(view.SetupCalls(), (std::vector<std::string>{"visible", "settings", "script", "script", "script", "script",
                                                         "receiver", "background", "bounds", "load"}));
  EXPECT_TRUE(view.Visible());
  ASSERT_TRUE(view.Settings().has_value());
  EXPECT_TRUE(view.Settings()->scriptEnabled);
  EXPECT_TRUE(view.Settings()->defaultScriptDialogsEnabled);
  EXPECT_TRUE(view.Settings()->webMessageEnabled);
  EXPECT_FALSE(view.Settings()->defaultContextMenusEnabled);
  EXPECT_FALSE(view.Settings()->devToolsEnabled);
  EXPECT_EQ(view.Background(), (iplug::WebViewColour{0, 0, 0, 0}));
}

TEST(WebView2HostAlone, OpaqueViewKeepsItsBackgroundAndNoViewMeansNoSetUp) {
  FakePlug plug;
  iplug::WebViewEditorDelegate editor{plug};
  iplug::WebView2Host host{editor};
  // Without a new controller and with none kept from before, the call has nothing to configure.
  host.ConfigureWebViewController(nullptr); // no controller and none before: nothing happens

  iplug::RecordingWebView view;
  host.SetOpaque(true);
  host.ConfigureWebViewController(&view);
  // An opaque host leaves the view's background colour unset.
  EXPECT_FALSE(view.Background().has_value());
  EXPECT_EQ(view.Receiver(), &editor);
  // Given no new controller, the one set up before is set up again.
  host.ConfigureWebViewController(nullptr);
  // Set-up adds four document scripts, so the count of 8 shows the scripts were added again on top
  // of the first set-up's.
  EXPECT_EQ(view.DocumentCreationScripts().size(), 8u);
  host.Release();
  // Release detaches the editor as the view's event receiver.
  EXPECT_EQ(view.Receiver(), nullptr);
}

TEST_F(WebView2HostTest, SpaceBarMessagesBecomeKeyDownsForTheHostWindow) {
  editor.OpenWebView(view, {0, 0, 1024, 471}, kHostWindow);
  // The navigation is completed first, so the cases run against a loaded page.
  view.CompleteNavigation(true);
  struct Case {
    const char* name;
    std::string json;
    std::vector<Call> calls;
  };
  const Call toHostWindow{Call::Kind::KeyDown, kHostWindow, 32, {}};
  const Call toKeyTarget{Call::Kind::KeyDown, 0, 32, {}}; // the delegate's key target: no window
  // Only the exact quoted string "kp32" reaches the host window. A space key-down SKPFUI goes to
  // the delegate's key target with window 0, and a key-up or any other key produces no call.
  const Case cases[] = {
      {"posted string kp32", "\"kp32\"", {toHostWindow}},
      {"kp32 without its quotes", "kp32", {}},
      {"kp32 with a blank behind", "\"kp32\" ", {}},
      {"kp32 inside an object", R"({"msg":"kp32"})", {}},
      {"space key-down", SkpfuiKey(32, " ", false), {toKeyTarget}},
      {"space key-up", SkpfuiKey(32, " ", true), {}},
      {"another key-down", SkpfuiKey(65, "a", false), {}},
  };
  for (const Case& c : cases) {
    services.calls.clear();
    view.PostFromPage(c.json);
    EXPECT_EQ(services.calls, c.calls) << c.name;
  }
  // The space bar's message never reaches the plug-in's message handling.
  EXPECT_TRUE(plug.uiMessages.empty());
}

TEST_F(WebView2HostTest, NewWindowLinksOpenInTheBrowserOnlyWhenOnlineAndOnlyForWebLinks) {
  editor.OpenWebView(view, {0, 0, 1024, 471}, kHostWindow);
  struct Case {
    const char* uri;
    bool online;
    bool browserStarts;
    bool handled;
    bool opened;
  };
  // Only http or https links, with the scheme in any case, are opened, and only while online. When
  // offline, or when the browser fails to start, the request is reported unhandled so the web view
  // deals with it; a failed start still records its attempt. Any other link, or one containing a
  // blank, is reported handled with no call, so no window opens.
  const Case cases[] = {
      {"https://example.org/page", true, true, true, true},
      {"http://example.org/", true, true, true, true},
      {"HTTPS://EXAMPLE.ORG/", true, true, true, true},
      {"https://example.org/", false, true, false, false}, // offline: left to the web view
      {"https://example.org/", true, false, false, true},  // the browser failed: left to the web view
      {"file:///etc/passwd", true, true, true, false},     // refused, and no window for it either
      {"javascript:alert(1)", true, true, true, false},
      {"zc-custom://open", true, true, true, false},
      {"https://example.org/a b", true, true, true, false}, // a blank could split the argument
      {"https", true, true, true, false},
      {"", true, true, true, false},
  };
  for (const Case& c : cases) {
    services.calls.clear();
    services.online = c.online;
    services.browserStarts = c.browserStarts;
    EXPECT_EQ(view.RequestNewWindow(c.uri), c.handled) << c.uri;
    const std::vector<Call> expected =
        c.opened ? std::vector<Call>{{Call::Kind::OpenInBrowser, kHostWindow, 0, c.uri}} : std::vector<Call>{};
    EXPECT_EQ(services.calls, expected) << c.uri;
  }
}

// The desktop services themselves refuse the same kinds of links, even with no window handle.
TEST(DesktopHostWindowServices, RefusesToStartTheBrowserForAnythingButAWebLink) {
  zc::platform::DesktopHostWindowServices desktop;
  for (const char* uri : {"file:///etc/passwd", "javascript:alert(1)", "--help", "https://a b", ""})
    EXPECT_FALSE(desktop.OpenInBrowser(0, uri)) << uri;
}

} // namespace
