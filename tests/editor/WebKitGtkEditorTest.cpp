// The Linux editor's set-up and the line protocol its web-view helper speaks.
#include "EditorTestDoubles.h"

#include "framework/JsonLines.h"
#include "framework/LineWebView.h"
#include "framework/WebKitGtkEditorDelegate.h"
#include "platform/HostWindowServices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using editor_test::FakePlug;
using nlohmann::json;
using Call = zc::platform::RecordingHostWindowServices::Call;

// An arbitrary handle; the tests only check that key and link calls carry it through unchanged.
constexpr zc::platform::WindowHandle kHostWindow = 0x3A00007;

// The shared fixture provides the editor under test, its view, plug and recording host services.
class WebKitGtkEditorTest : public editor_test::DelegateFixture<iplug::WebKitGtkEditorDelegate> {};

// Unlike the base delegate's set-up, a message handler named "callback" is registered before the
// four document scripts, so the first script can post to it.
TEST_F(WebKitGtkEditorTest, KeepsTheWindowsScriptsWithMessagesThroughTheWebKitHandler) {
  editor.OpenWebView(view, {0, 0, 1024, 471}, kHostWindow);
  EXPECT_EQ(view.MessageHandlers(), (std::vector<std::string>{"callback"}));
  // The handler exists before any script that posts to it.
  EXPECT_EQ(view.SetupCalls(),
            (std::vector<std::string>{"visible", "settings", "messageHandler", "script", "script", "script", "script",
                                      "receiver", "background", "bounds", "load"}));
  FakePlug otherPlug;
  // A throwaway base delegate on a separate plug yields the reference scripts without touching the
  // editor under test.
  const std::vector<std::string> windows = iplug::WebViewEditorDelegate(otherPlug).DocumentCreationScripts();
  const std::vector<std::string>& scripts = view.DocumentCreationScripts();
  ASSERT_EQ(scripts.size(), windows.size());
  EXPECT_EQ(scripts[0], "function IPlugSendMsg(m) {window.webkit.messageHandlers.callback.postMessage(m)};");
  // Only the first script differs, sending through the WebKit handler; the rest must match the
  // base delegate's scripts one for one.
  for (std::size_t i = 1; i < scripts.size(); ++i) EXPECT_EQ(scripts[i], windows[i]) << "script " << i + 1;
}

TEST_F(WebKitGtkEditorTest, SpaceFromThePageGoesToTheHostWindowAndOtherMessagesToTheParser) {
  editor.OpenWebView(view, {0, 0, 1024, 471}, kHostWindow);
  // The quoted string "kp32" becomes a key-down of 32 on the host window and produces no parameter
  // effect.
  view.PostFromPage("\"kp32\"");
  EXPECT_EQ(services.calls, (std::vector<Call>{{Call::Kind::KeyDown, kHostWindow, 32, {}}}));
  plug.log.clear();
  view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":0,"value":0.25})");
  EXPECT_EQ(plug.log, (std::vector<std::string>{"set 0 0.25"}));
}

// Keeps the lines a LineWebView sends, in order.
class SentLines final : public iplug::LineSink {
public:
  void Send(const json& line) override { lines.push_back(line); }
  std::vector<json> lines;
};

class RecordingEvents final : public iplug::WebViewEvents {
public:
  void OnWebMessage(std::string_view text) override { got.push_back("message " + std::string(text)); }
  void OnNavigationCompleted(bool success) override { got.push_back(success ? "loaded" : "failed"); }
  // Returns true, so the request counts as handled by the receiver.
  bool OnNewWindowRequested(std::string_view uri) override {
    got.push_back("window " + std::string(uri));
    return true;
  }
  std::vector<std::string> got;
};

TEST(LineWebViewEvents, EachEventLineReachesTheReceiverAndMalformedOnesAreRefused) {
  SentLines sink;
  iplug::LineWebView page(sink);
  RecordingEvents events;
  page.SetEventReceiver(&events);
  struct Case {
    const char* line;
    bool accepted;
    const char* delivered; // nullptr: nothing
  };
  // A known type with a missing or wrong-typed field, an unknown type or no type at all is
  // refused, and nothing reaches the receiver.
  const Case cases[] = {
      {R"({"type":"message","json":"\"kp32\""})", true, "message \"kp32\""},
      {R"({"type":"navigationCompleted","success":true})", true, "loaded"},
      {R"({"type":"navigationCompleted","success":false})", true, "failed"},
      {R"({"type":"newWindow","uri":"https://example.com/"})", true, "window https://example.com/"},
      {R"({"type":"message","json":42})", false, nullptr},
      {R"({"type":"newWindow"})", false, nullptr},
      {R"({"type":"ready"})", false, nullptr},
      {R"({"json":"x"})", false, nullptr},
  };
  for (const Case& c : cases) {
    events.got.clear();
    EXPECT_EQ(page.DeliverEvent(json::parse(c.line)), c.accepted) << c.line;
    EXPECT_EQ(events.got, c.delivered ? std::vector<std::string>{c.delivered} : std::vector<std::string>{}) << c.line;
  }
}

// A line without its newline is held across calls. Of the three complete lines after the first,
// "[1,2]" and "not json" are dropped, making the count of 2, while the empty line is skipped
// without being counted. The held "{\"c\"" completes with the next chunk.
TEST(JsonLineBuffer, JoinsLinesAcrossChunksAndDropsWhatIsNotAnObject) {
  iplug::JsonLineBuffer buffer;
  EXPECT_TRUE(buffer.Append(R"({"a":)").empty());
  std::vector<json> got = buffer.Append("1}\n\n[1,2]\nnot json\n{\"b\":2}\n{\"c\"");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], json({{"a", 1}}));
  EXPECT_EQ(got[1], json({{"b", 2}}));
  EXPECT_EQ(buffer.DroppedLines(), 2u);
  got = buffer.Append(":3}\n");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], json({{"c", 3}}));
}

TEST(JsonLineBuffer, ALineBeyondTheLimitIsDroppedWholeAndTheNextOneIsRead) {
  iplug::JsonLineBuffer buffer;
  const std::string piece(1 << 20, 'x');
  // The loop runs while sent <= kMaxLineLength, so more than the limit has gone in, all without a
  // newline.
  for (std::size_t sent = 0; sent <= iplug::JsonLineBuffer::kMaxLineLength; sent += piece.size())
    EXPECT_TRUE(buffer.Append(piece).empty());
  // The newline ends the over-long line, which is dropped as one line, so the following object is
  // still parsed.
  const std::vector<json> got = buffer.Append("tail of the long line\n{\"next\":true}\n");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], json({{"next", true}}));
  EXPECT_EQ(buffer.DroppedLines(), 1u);
}

} // namespace
