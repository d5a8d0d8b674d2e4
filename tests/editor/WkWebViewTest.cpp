// The macOS editor's web-view set-up through the web-view interface, and the
// platform's hand-over of links to the browser.
#include "framework/WkWebViewEditorDelegate.h"
#include "platform/BrowserLink.h"
#include "platform/HostWindowServices.h"

#include "tests/editor/EditorTestDoubles.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/stat.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using iplug::KeyPress;
using iplug::RecordingWebView;
using iplug::WkWebViewEditorDelegate;
using Call = zc::platform::RecordingHostWindowServices::Call;

constexpr const char* kSendScript = "function IPlugSendMsg(m) { webkit.messageHandlers.callback.postMessage(m); }";

// The key handlers, reachable from the test.
class OpenKeys : public WkWebViewEditorDelegate {
public:
  using WkWebViewEditorDelegate::OnKeyDown;
  using WkWebViewEditorDelegate::OnKeyUp;
  using WkWebViewEditorDelegate::WkWebViewEditorDelegate;
};

class WkEditor : public ::testing::Test {
protected:
  void SetUp() override {
    plug.AddParam(editor_test::LinearParam("Gain", 0.0, 1.0, 0.5), 0.5);
    editor.SetEditorInitFunction([this] { editor.LoadHtmlString("<html>doc</html>"); });
    editor.SetHostWindowServices(&services);
  }

  editor_test::FakePlug plug;
  RecordingWebView view;
  zc::platform::RecordingHostWindowServices services;
  OpenKeys editor{plug};
};

TEST_F(WkEditor, OpeningSetsUpHandlerAndBothScriptsThenLoads) {
  editor.OpenWebView(view, {0, 0, 1024, 471});
  EXPECT_EQ(view.MessageHandlers(), std::vector<std::string>{"callback"});
  // Only the sender at document start: no key scripts.
  EXPECT_EQ(view.DocumentCreationScripts(), std::vector<std::string>{kSendScript});
  ASSERT_EQ(view.DocumentEndScripts().size(), 1u);
  const std::string& viewport = view.DocumentEndScripts()[0];
  for (const char* part :
       {"'meta'", "'viewport'", "appendChild",
        "width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no, shrink-to-fit=YES"})
    EXPECT_NE(viewport.find(part), std::string::npos) << part;
  EXPECT_EQ(view.LoadedDocuments(), std::vector<std::string>{"<html>doc</html>"});

  const iplug::WkWebViewConfiguration& c = iplug::EditorWkWebViewConfiguration();
  EXPECT_TRUE(c.allowUniversalAccessFromFileUrls);
  EXPECT_FALSE(c.allowsMagnification);
  for (const iplug::WkUserScript& script : c.userScripts) EXPECT_TRUE(script.forMainFrameOnly);
}

TEST_F(WkEditor, PageMessagesReachThePlugIn) {
  editor.OpenWebView(view, {0, 0, 1024, 471});
  view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":0,"value":0.25})");
  EXPECT_EQ(plug.log, std::vector<std::string>{"set 0 0.25"});
  // The space key message of the Windows host is just another unknown text here.
  view.PostFromPage("\"kp32\"");
  EXPECT_EQ(plug.log.size(), 1u);
  EXPECT_TRUE(services.calls.empty());
}

TEST_F(WkEditor, KeysAreNeverHandledNorForwarded) {
  editor.OpenWebView(view, {0, 0, 1024, 471}, 0x1234);
  KeyPress space;
  space.keyCode = 32;
  EXPECT_FALSE(editor.OnKeyDown(space));
  EXPECT_FALSE(editor.OnKeyUp(space));
  view.PostFromPage(R"({"msg":"SKPFUI","keyCode":32,"utf8":" ","S":false,"C":false,"A":false,"isUp":false})");
  EXPECT_TRUE(services.calls.empty());
}

TEST_F(WkEditor, NewWindowLinksGoToTheBrowserOfflineTooAndNoSecondView) {
  services.online = false;
  editor.OpenWebView(view, {0, 0, 1024, 471}, 0x1234);
  EXPECT_TRUE(view.RequestNewWindow("https://zendra-audio.example/manual"));
  // Anything but a web link stays here, and still opens no second view.
  EXPECT_TRUE(view.RequestNewWindow("file:///etc/passwd"));
  EXPECT_EQ(services.calls,
            (std::vector<Call>{{Call::Kind::OpenInBrowser, 0x1234, 0, "https://zendra-audio.example/manual"}}));
  EXPECT_EQ(view.LoadedDocuments().size(), 1u);
}

// An engine without a document-end moment of its own runs the script when the
// document has been parsed.
TEST(WebViewInterface, DocumentEndScriptWaitsForTheParsedDocument) {
  class CreatedOnly final : public iplug::WebView {
  public:
    void SetEventReceiver(iplug::WebViewEvents*) override {}
    void AddScriptOnDocumentCreated(std::string_view script) override { created.emplace_back(script); }
    void LoadHtmlString(std::string_view) override {}
    void ExecuteScript(std::string_view) override {}
    void SetBounds(const iplug::WebViewBounds&) override {}
    void SetVisible(bool) override {}
    void ApplySettings(const iplug::WebViewSettings&) override {}
    void SetDefaultBackgroundColour(const iplug::WebViewColour&) override {}
    std::vector<std::string> created;
  } engine;
  engine.AddScriptOnDocumentEnd("work();");
  ASSERT_EQ(engine.created.size(), 1u);
  EXPECT_EQ(engine.created[0], "document.addEventListener('DOMContentLoaded', function() {\nwork();\n});");
}

TEST(BrowserLink, OnlyWebLinksLeaveThePlugIn) {
  for (const char* good : {"https://zendra-audio.example/", "http://x.example/a?b=c#d", "HTTPS://X.EXAMPLE"})
    EXPECT_TRUE(zc::platform::IsWebLink(good)) << good;
  for (const char* bad : {"", "https://", "http:///etc/passwd", "file:///etc/passwd", "javascript:alert(1)",
                          "ftp://x.example/", "mailto:a@b.example", "https://x.example/a b", "https://x.example/\n",
                          "//x.example", "x-apple-helpviewer://x", "httpsx://x.example"})
    EXPECT_FALSE(zc::platform::IsWebLink(bad)) << bad;
}

#if defined(__linux__)
// The Linux hand-over starts xdg-open with the link as its one argument, the
// link never read as shell text; a stand-in xdg-open on PATH records what it
// was given.
TEST(BrowserLink, LinuxHandsTheLinkToXdgOpenAsOneArgument) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zc-link-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  const auto record = folder / "opened.txt";
  {
    std::ofstream script(folder / "xdg-open");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << record.string() << ".part\"\n"
           << "mv \"" << record.string() << ".part\" \"" << record.string() << "\"\n";
  }
  chmod((folder / "xdg-open").c_str(), 0700);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (folder.string() + ":" + path).c_str(), 1);

  EXPECT_FALSE(zc::platform::OpenLinkInBrowser("file:///etc/passwd"));
  // Shell text in the link would create these files if it were ever run.
  const std::string planted = (folder / "planted").string();
  const std::string link =
      "https://zendra-audio.example/a?x=1&y=$(touch${IFS}" + planted + ");b=`touch${IFS}" + planted + "2`";
  ASSERT_TRUE(zc::platform::IsWebLink(link));
  EXPECT_TRUE(zc::platform::OpenLinkInBrowser(link));
  // The stand-in runs on its own; give it a few seconds at most.
  for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(record);
  const std::string got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(got, link + "\n");
  EXPECT_FALSE(std::filesystem::exists(planted));
  EXPECT_FALSE(std::filesystem::exists(planted + "2"));

  // Without a hand-over program the link is reported not opened.
  std::filesystem::remove(folder / "xdg-open");
  setenv("PATH", folder.c_str(), 1);
  EXPECT_FALSE(zc::platform::OpenLinkInBrowser("https://zendra-audio.example/"));
  setenv("PATH", path.c_str(), 1);
  std::filesystem::remove_all(folder);
}
#endif

} // namespace
