/*
 * Tests that turn page-posted JSON into plug-in effects or key events, and that refuse everything
 * else. Each test posts text through a recording web view into a WebViewEditorDelegate wired to a
 * FakePlug. It then checks what the plug logged, the bytes of any arbitrary message, or the key
 * presses the editor's key handlers saw. The fixture opens the web view once, so every test starts
 * with the page connected and an empty log.
 */
#include "EditorTestDoubles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using editor_test::FakePlug;

// Keeps the key events that reach the editor's key handlers.
class KeyRecordingEditor final : public iplug::WebViewEditorDelegate {
public:
  using WebViewEditorDelegate::WebViewEditorDelegate;

  // One key event as the handler saw it; isUp tells which of the two handlers recorded it.
  struct KeyEvent {
    bool isUp;
    iplug::KeyPress key;
  };
  std::vector<KeyEvent> keys;

protected:
  // Records the press, then defers to the base handler, so the delegate's own key handling still
  // runs during the tests.
  bool OnKeyDown(const iplug::KeyPress& key) override {
    keys.push_back({false, key});
    return WebViewEditorDelegate::OnKeyDown(key);
  }
  bool OnKeyUp(const iplug::KeyPress& key) override {
    keys.push_back({true, key});
    return WebViewEditorDelegate::OnKeyUp(key);
  }
};

// Three linear parameters, so indices 0 to 2 are valid; an index of 3 is already out of range.
class WebMessages : public ::testing::Test {
protected:
  WebMessages() {
    for (const char* name : {"A", "B", "C"}) plug.AddParam(editor_test::LinearParam(name, 0.0, 1.0, 0.0), 0.0);
    editor.OpenWebView(view, {0, 0, 100, 100});
    // Opening the view can log effects of its own, so the log is cleared and the tests count only
    // what their posts cause.
    plug.log.clear();
  }

  // Posted as the page would, through the web view.
  void Post(const std::string& json) { view.PostFromPage(json); }

  // plug and view are declared before editor, so both exist when editor is constructed with plug
  // and when the constructor opens view.
  FakePlug plug;
  iplug::RecordingWebView view;
  KeyRecordingEditor editor{plug};
};

TEST_F(WebMessages, MalformedOrMistypedMessagesChangeNothing) {
  // Among these are trailing text after the object, a leading comment, non-object JSON, a
  // wrong-case or unknown msg, a missing field, fields of the wrong JSON type, indices outside
  // 0..2 or beyond the integer range, and SKPFUI without isUp. Each must leave both the plug's log
  // and the key list empty.
  const char* const ignored[] = {
      "",
      "not json",
      "{",
      R"({"msg":"SPVFUI","paramIdx":1,"value":0.5} x)",
      R"(/* c */ {"msg":"BPCFUI","paramIdx":1})",
      "[1,2]",
      R"(["SPVFUI",1,0.5])",
      R"("kp32")",
      "42",
      "null",
      "{}",
      R"({"msg":5})",
      R"({"msg":null})",
      R"({"msg":"XYZ"})",
      R"({"msg":"spvfui","paramIdx":1,"value":0.5})",
      R"({"msg":"SSMFUI","data":"x"})",
      // SPVFUI
      R"({"msg":"SPVFUI","paramIdx":1})",
      R"({"msg":"SPVFUI","paramIdx":1,"value":"0.5"})",
      R"({"msg":"SPVFUI","paramIdx":1,"value":null})",
      R"({"msg":"SPVFUI","paramIdx":1,"value":true})",
      R"({"msg":"SPVFUI","value":0.5})",
      R"({"msg":"SPVFUI","paramIdx":"1","value":0.5})",
      R"({"msg":"SPVFUI","paramIdx":true,"value":0.5})",
      R"({"msg":"SPVFUI","paramIdx":3,"value":0.5})",
      R"({"msg":"SPVFUI","paramIdx":-1,"value":0.5})",
      R"({"msg":"SPVFUI","paramIdx":4294967297,"value":0.5})",
      R"({"msg":"SPVFUI","paramIdx":18446744073709551615,"value":0.5})",
      R"({"msg":"SPVFUI","paramIdx":1e300,"value":0.5})",
      R"({"msg":"SPVFUI","paramIdx":-1e300,"value":0.5})",
      R"({"msg":"SPVFUI","paramIdx":1,"value":1e400})",
      R"({"msg":"SPVFUI","paramIdx":[1],"value":0.5})",
      // gestures
      R"({"msg":"BPCFUI"})",
      R"({"msg":"EPCFUI","paramIdx":99})",
      R"({"msg":"BPCFUI","paramIdx":{}})",
      // SAMFUI
      R"({"msg":"SAMFUI","msgTag":-900,"ctrlTag":-1})",
      R"({"msg":"SAMFUI","msgTag":-900,"ctrlTag":-1,"data":5})",
      R"({"msg":"SAMFUI","msgTag":-900,"ctrlTag":-1,"data":null})",
      R"({"msg":"SAMFUI","ctrlTag":-1,"data":"MQ=="})",
      R"({"msg":"SAMFUI","msgTag":-900,"ctrlTag":"x","data":"MQ=="})",
      R"({"msg":"SAMFUI","msgTag":1e20,"ctrlTag":-1,"data":"MQ=="})",
      // SMMFUI
      R"({"msg":"SMMFUI","statusByte":256,"dataByte1":0,"dataByte2":0})",
      R"({"msg":"SMMFUI","statusByte":144,"dataByte1":-1,"dataByte2":0})",
      R"({"msg":"SMMFUI","statusByte":144,"dataByte1":60})",
      // SKPFUI
      R"({"msg":"SKPFUI","keyCode":65,"utf8":"a","S":false,"C":false,"A":false})",
      R"({"msg":"SKPFUI","keyCode":65,"utf8":5,"S":false,"C":false,"A":false,"isUp":false})",
      R"({"msg":"SKPFUI","keyCode":65,"utf8":"a","S":"true","C":false,"A":false,"isUp":false})",
      R"({"msg":"SKPFUI","keyCode":1.5e10,"utf8":"a","S":false,"C":false,"A":false,"isUp":false})",
      R"({"msg":"SKPFUI","utf8":"a","S":false,"C":false,"A":false,"isUp":false})",
  };
  for (const char* text : ignored) {
    Post(text);
    // The streamed message is only built when the expectation fails, so front() is only reached on
    // a non-empty log.
    EXPECT_TRUE(plug.log.empty()) << text << " -> " << plug.log.front();
    EXPECT_TRUE(editor.keys.empty()) << text;
    // Both records are cleared on every pass, so a failure names only the text that caused it.
    plug.log.clear();
    editor.keys.clear();
  }
}

// Each case expects exactly one logged effect: key order and extra fields are ignored, and JSON
// escapes in msg are decoded. Values are clamped into 0..1, so 7 becomes 1 and -3.5 becomes 0, and
// a fractional index is truncated, so 1.9 becomes 1. The SAMFUI effect ends with the data size: 4
// characters give 3 bytes.
TEST_F(WebMessages, WellFormedMessagesReachThePlugIn) {
  struct Case {
    const char* text;
    const char* effect;
  };
  const Case cases[] = {
      {R"({"msg":"SPVFUI","paramIdx":2,"value":0.25})", "set 2 0.25"},
      {R"({"value":0.25,"paramIdx":2,"msg":"SPVFUI","extra":[1]})", "set 2 0.25"},
      {R"({"msg":"SPV\u0046UI","paramIdx":0,"value":1})", "set 0 1"},
      {R"({"msg":"SPVFUI","paramIdx":2,"value":7})", "set 2 1"}, // kept within 0..1
      {R"({"msg":"SPVFUI","paramIdx":2,"value":-3.5})", "set 2 0"},
      {R"({"msg":"SPVFUI","paramIdx":1.9,"value":0.5})", "set 1 0.5"}, // index truncated
      {R"({"msg":"BPCFUI","paramIdx":1})", "begin 1"},
      {R"({"msg":"EPCFUI","paramIdx":1})", "end 1"},
      {R"({"msg":"SMMFUI","statusByte":144,"dataByte1":60,"dataByte2":127})", "midi 144 60 127"},
      {R"({"msg":"SAMFUI","msgTag":-900,"ctrlTag":-1,"data":"MQ=="})", "message -900 -1 3"},
  };
  for (const auto& c : cases) {
    plug.log.clear();
    Post(c.text);
    EXPECT_EQ(plug.log, (std::vector<std::string>{c.effect})) << c.text;
  }
}

TEST_F(WebMessages, ArbitraryMessageBufferIsSizedFromTheTextLength) {
  struct Case {
    std::string data;
    std::vector<unsigned char> bytes;
  };
  // The buffer holds 3 bytes for every 4 characters of text, rounded down, whatever the decoding
  // yields. "MQ" gives 2*3/4 = 1 byte, "M" gives 0, and "YWJjZA==" gives 6, of which 4 are decoded
  // and 2 stay zero. In "Y*Jj" nothing before the foreign character fills a byte, so all 3 stay
  // zero.
  const Case cases[] = {
      {"MQ==", {'1', 0, 0}},     // "1": padding leaves zero bytes
      {"YWJj", {'a', 'b', 'c'}}, // "abc": no terminating zero
      {"", {}},
      {"YWJjZA==", {'a', 'b', 'c', 'd', 0, 0}},
      {"MQ", {'1'}}, // unpadded
      {"M", {}},
      {"Y*Jj", {0, 0, 0}}, // decoding stops at the foreign character
      {"YWJj====", {'a', 'b', 'c', 0, 0, 0}},
  };
  for (const auto& c : cases) {
    plug.uiMessages.clear();
    Post(R"({"msg":"SAMFUI","msgTag":999,"ctrlTag":7,"data":")" + c.data + "\"}");
    ASSERT_EQ(plug.uiMessages.size(), 1u) << c.data;
    EXPECT_EQ(plug.uiMessages[0].msgTag, 999);
    EXPECT_EQ(plug.uiMessages[0].ctrlTag, 7);
    EXPECT_EQ(plug.uiMessages[0].data, c.bytes) << c.data;
  }
}

TEST_F(WebMessages, KeyCodesMapToTheFrameworkCodes) {
  // Codes 8, 9, 13, 16..20, 27, 32..40, 45, 46, 48..57, 65..90 and 112..123 pass unchanged. Codes
  // 96..105 move down by 48 onto 48..57, and every other code shown, negatives included, becomes
  // 0.
  const std::pair<int, int> cases[] = {
      {8, 8},    {9, 9},   {13, 13},   {16, 16},   {20, 20}, {21, 0}, {27, 27}, {32, 32}, {40, 40},  {41, 0},
      {45, 45},  {46, 46}, {47, 0},    {48, 48},   {57, 57}, {58, 0}, {65, 65}, {90, 90}, {91, 0},   {96, 48},
      {105, 57}, {106, 0}, {112, 112}, {123, 123}, {124, 0}, {0, 0},  {-5, 0},  {7, 0},   {1000, 0},
  };
  for (const auto& [code, mapped] : cases) {
    editor.keys.clear();
    Post(R"({"msg":"SKPFUI","keyCode":)" + std::to_string(code) +
         R"(,"utf8":"k","S":false,"C":false,"A":false,"isUp":false})");
    ASSERT_EQ(editor.keys.size(), 1u) << code;
    EXPECT_EQ(editor.keys[0].key.keyCode, mapped) << code;
    // The mapping function is checked on its own too, so it and the message path cannot drift
    // apart.
    EXPECT_EQ(iplug::MapWebKeyCode(code), mapped);
  }
}

TEST_F(WebMessages, KeyTextIsCutToFourBytesOfWholeCharacters) {
  struct Case {
    const char* utf8;
    const char* kept;
    bool shift, control, alt, isUp;
  };
  // At most four bytes are kept, and never a partial UTF-8 sequence. "aaa" plus a two-byte
  // character is five bytes, so it is cut back to "aaa"; two three-byte characters keep only the
  // first.
  const Case cases[] = {
      {"ArrowLeft", "Arro", true, false, false, false},
      {"a", "a", false, true, false, true},
      {"", "", false, false, true, false},
      {"Ente", "Ente", true, true, true, true},
      {"aa\xc3\xa9", "aa\xc3\xa9", false, false, false, false}, // exactly four bytes
      {"aaa\xc3\xa9", "aaa", false, false, false, false},       // the fifth byte would split a character
      {"\xe2\x82\xac\xe2\x82\xac", "\xe2\x82\xac", false, false, false, true},
      {"\xf0\x9f\x98\x80x", "\xf0\x9f\x98\x80", true, false, true, false},
  };
  for (const auto& c : cases) {
    editor.keys.clear();
    const nlohmann::json message = {{"msg", "SKPFUI"}, {"keyCode", 65}, {"utf8", c.utf8}, {"S", c.shift},
                                    {"C", c.control},  {"A", c.alt},    {"isUp", c.isUp}};
    Post(message.dump());
    ASSERT_EQ(editor.keys.size(), 1u) << c.utf8;
    const auto& [isUp, key] = editor.keys[0];
    EXPECT_STREQ(key.utf8, c.kept);
    // The slot at kTextCapacity must hold the terminator even when all four bytes are used.
    EXPECT_EQ(key.utf8[iplug::KeyPress::kTextCapacity], '\0');
    EXPECT_EQ(isUp, c.isUp);
    EXPECT_EQ(key.shift, c.shift);
    EXPECT_EQ(key.control, c.control);
    EXPECT_EQ(key.alt, c.alt);
  }
}

} // namespace
