/*
 * Pins the exact script text that WebViewEditorDelegate writes to an open view for each kind of
 * send: parameter values, control values, base64-wrapped arbitrary, control and JSON messages, and
 * MIDI. It checks which inputs send nothing at all, and the cut at kMaxScriptLength that keeps
 * multi-byte UTF-8 characters whole. It also checks the order of a full value sweep and that a
 * closed editor stays silent. Every test uses three linear parameters on a FakePlug with a
 * RecordingWebView, and the view's scripts are cleared before a send so that only its own output
 * is checked.
 */
#include "EditorTestDoubles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

using editor_test::FakePlug;
using iplug::WebViewEditorDelegate;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class Envelope : public ::testing::Test {
protected:
  // Sets up Level from 10 to 20 at 0.5, Mix from 0 to 1 at 0.25 and Width from 0 to 2 at 1.0. Only
  // indices 0, 1 and 2 are valid, so -1 and 3 probe the range check.
  Envelope() {
    plug.AddParam(editor_test::LinearParam("Level", 10.0, 20.0, 15.0), 0.5);
    plug.AddParam(editor_test::LinearParam("Mix", 0.0, 1.0, 0.0), 0.25);
    plug.AddParam(editor_test::LinearParam("Width", 0.0, 2.0, 1.0), 1.0);
    editor.OpenWebView(view, {0, 0, 1024, 471});
  }

  FakePlug plug;
  iplug::RecordingWebView view;
  WebViewEditorDelegate editor{plug};
};

// Pairs one send with the single script it must produce.
struct ScriptCase {
  const char* what;
  std::function<void(WebViewEditorDelegate&)> send;
  const char* script; // nullptr: nothing reaches the page
};

TEST_F(Envelope, EachSenderWritesItsExactScriptOrNothing) {
  static const char kLearnDone[] = R"({"msg":1685024357})";
  // Normalised values are clamped to 0..1, infinity included, while NaN and out-of-range indices
  // send nothing. Plain values go through the plug-in's linear mapping first, so 12.5 on Level
  // becomes 0.25 and 99 clamps to 1. Control values pass through unclamped but must be finite. The
  // 18-byte learn payload becomes 24 base64 characters, so its size field reads 25; a null payload
  // of size 0 still sends an empty string with size 1.
  const ScriptCase cases[] = {
      {"normalised value", [](auto& e) { e.SendParamValueToUi(1, 0.5, true); }, "SPVFD(1, 0.500000)"},
      {"value above 1", [](auto& e) { e.SendParamValueToUi(1, 1.7, true); }, "SPVFD(1, 1.000000)"},
      {"value below 0", [](auto& e) { e.SendParamValueToUi(1, -0.2, true); }, "SPVFD(1, 0.000000)"},
      {"infinite value", [](auto& e) { e.SendParamValueToUi(2, kInf, true); }, "SPVFD(2, 1.000000)"},
      {"plain value", [](auto& e) { e.SendParamValueToUi(0, 12.5, false); }, "SPVFD(0, 0.250000)"},
      {"plain value beyond range", [](auto& e) { e.SendParamValueToUi(0, 99.0, false); }, "SPVFD(0, 1.000000)"},
      {"NaN value", [](auto& e) { e.SendParamValueToUi(1, kNaN, true); }, nullptr},
      {"index below range", [](auto& e) { e.SendParamValueToUi(-1, 0.5, true); }, nullptr},
      {"index beyond range", [](auto& e) { e.SendParamValueToUi(3, 0.5, true); }, nullptr},
      {"meter floor", [](auto& e) { e.SendControlValueToUi(101, -120.0); }, "SCVFD(101, -120.000000)"},
      {"meter value", [](auto& e) { e.SendControlValueToUi(104, 3.25); }, "SCVFD(104, 3.250000)"},
      {"meter at -infinity", [](auto& e) { e.SendControlValueToUi(101, -kInf); }, nullptr},
      {"meter NaN", [](auto& e) { e.SendControlValueToUi(101, kNaN); }, nullptr},
      {"learn finished", [](auto& e) { e.SendArbitraryMsgToUi(-900, 18, kLearnDone); },
       R"(SAMFD(-900, 25, "eyJtc2ciOjE2ODUwMjQzNTd9"))"},
      {"empty payload", [](auto& e) { e.SendArbitraryMsgToUi(200, 0, nullptr); }, R"(SAMFD(200, 1, ""))"},
      {"negative size", [](auto& e) { e.SendArbitraryMsgToUi(200, -1, kLearnDone); }, nullptr},
      {"size without data", [](auto& e) { e.SendArbitraryMsgToUi(200, 4, nullptr); }, nullptr},
      {"control message", [](auto& e) { e.SendControlMsgToUi(5, -1, 3, "abc"); }, R"(SCMFD(5, -1, 5, "YWJj"))"},
      {"MIDI message", [](auto& e) { e.SendMidiMsgToUi(144, 60, 127); }, "SMMFD(144, 60, 127)"},
  };
  // The ASSERT on the count stops the test at the first case with the wrong number of scripts,
  // before element 0 is read.
  for (const auto& c : cases) {
    view.ClearScripts();
    c.send(editor);
    if (c.script == nullptr) {
      EXPECT_TRUE(view.Scripts().empty()) << c.what;
    } else {
      ASSERT_EQ(view.Scripts().size(), 1u) << c.what;
      EXPECT_EQ(view.Scripts()[0], c.script) << c.what;
    }
  }
}

// The size field counts the base64 text plus one: 0 bytes give 1, 1 to 3 bytes give 5, and 7 bytes
// give 4*3+1 = 13.
TEST_F(Envelope, ArbitraryMessageSizeIsTheBase64LengthPlusOne) {
  const std::string payload = "abcdefg";
  for (std::size_t n = 0; n <= payload.size(); ++n) {
    view.ClearScripts();
    editor.SendArbitraryMsgToUi(7, static_cast<int>(n), payload.data());
    const auto parts = editor_test::ReadArbitraryScript(view.Scripts().at(0));
    ASSERT_TRUE(parts.valid) << view.Scripts()[0];
    EXPECT_EQ(parts.size, 4 * ((n + 2) / 3) + 1) << n;
    EXPECT_EQ(parts.Payload(), payload.substr(0, n));
  }
}

TEST_F(Envelope, ScriptsAreCutAtTheLimitWithoutSplittingACharacter) {
  const std::size_t limit = WebViewEditorDelegate::kMaxScriptLength;
  ASSERT_EQ(limit, 1048576u);
  struct CutCase {
    std::string script;
    std::size_t sentLength;
  };
  // When the limit would fall inside a multi-byte character, the whole character is dropped and
  // the script ends before it. In the last case the character ends exactly at the limit, so it is
  // kept and only what follows is cut.
  const CutCase cases[] = {
      {std::string(limit, 'x'), limit},
      {std::string(limit + 24, 'x'), limit},
      {std::string(limit - 1, 'x') + "\xc3\xa9", limit - 1},     // two-byte character across the limit
      {std::string(limit - 2, 'x') + "\xe2\x82\xac", limit - 2}, // three-byte character across it
      {std::string(limit - 2, 'x') + "\xc3\xa9yz", limit},       // ends right after a whole character
  };
  for (const auto& c : cases) {
    view.ClearScripts();
    editor.EvaluateJavaScript(c.script);
    ASSERT_EQ(view.Scripts().size(), 1u);
    EXPECT_EQ(view.Scripts()[0].size(), c.sentLength);
    EXPECT_EQ(view.Scripts()[0], c.script.substr(0, c.sentLength));
  }

  // A payload too large for one script arrives cut as well.
  view.ClearScripts();
  // 1048576 bytes encode to 4*349526 = 1398104 base64 characters, so the size field says 1398105
  // even though the script itself is cut to the limit; for that reason only the prefix is
  // compared.
  const std::string big(limit, 'a');
  editor.SendArbitraryMsgToUi(1, static_cast<int>(big.size()), big.data());
  ASSERT_EQ(view.Scripts().size(), 1u);
  EXPECT_EQ(view.Scripts()[0].size(), limit);
  EXPECT_EQ(view.Scripts()[0].rfind("SAMFD(1, 1398105, \"YWFh", 0), 0u);
}

TEST_F(Envelope, JsonGoesOutCompactSortedWithShortNumbersAndNullForNonFinite) {
  nlohmann::json value = nlohmann::json::object();
  value["z"] = 1;
  value["a"] = {20.0, 0.707, -999.0, kNaN, kInf};
  value["m"] = "caf\xc3\xa9";
  value["bad"] = "\xff"; // not UTF-8: replaced, not thrown
  editor.SendJsonToUi(value);
  ASSERT_EQ(view.Scripts().size(), 1u);
  const auto parts = editor_test::ReadArbitraryScript(view.Scripts()[0]);
  ASSERT_TRUE(parts.valid);
  EXPECT_EQ(parts.msgTag, -1);
  // Keys come out sorted, whole-valued floats keep their .0, NaN and infinity become null, and the
  // invalid byte becomes the replacement character U+FFFD. The JSON travels as an arbitrary
  // message with tag -1.
  EXPECT_EQ(parts.Payload(),
            "{\"a\":[20.0,0.707,-999.0,null,null],\"bad\":\"\xef\xbf\xbd\",\"m\":\"caf\xc3\xa9\",\"z\":1}");
}

TEST_F(Envelope, AllValuesGoOutInIndexOrder) {
  // Sends one SPVFD per parameter, in index order, each carrying that parameter's stored
  // normalised value.
  editor.SendAllParamValuesToUi();
  EXPECT_EQ(view.Scripts(),
            (std::vector<std::string>{"SPVFD(0, 0.500000)", "SPVFD(1, 0.250000)", "SPVFD(2, 1.000000)"}));
}

TEST_F(Envelope, ClosedEditorSendsNothingAndRaisesNoError) {
  // Closing clears the view's receiver and notifies the plug-in once.
  editor.CloseWebView();
  EXPECT_EQ(plug.log, (std::vector<std::string>{"closed"}));
  EXPECT_EQ(view.Receiver(), nullptr);
  view.ClearScripts();

  // After close, each sender does nothing: no script, no loaded document and no plug-in call, and
  // ResizeEditor reports false.
  editor.EvaluateJavaScript("x()");
  editor.SendParamValueToUi(1, 0.5, true);
  editor.SendControlValueToUi(101, -120.0);
  editor.SendArbitraryMsgToUi(90, 3, "abc");
  editor.SendJsonToUi(nlohmann::json::array());
  editor.SendAllParamValuesToUi();
  editor.LoadHtmlString("<p>");
  EXPECT_FALSE(editor.ResizeEditor(800, 368));

  EXPECT_TRUE(view.Scripts().empty());
  EXPECT_TRUE(view.LoadedDocuments().empty());
  EXPECT_EQ(plug.log, (std::vector<std::string>{"closed"}));

  editor.CloseWebView(); // a second close is not a second notification
  EXPECT_EQ(plug.log.size(), 1u);
}

} // namespace
