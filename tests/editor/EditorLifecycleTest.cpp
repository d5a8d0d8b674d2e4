/*
 * Tests a web-view editor delegate against a fake plug-in and a recording web view. Opening the
 * view sets its bounds and installs four document-creation scripts, then loads the document from
 * the init function. Only a successful navigation sends the parameter list, and it goes out before
 * the plug-in hears that the editor opened. Other tests cover the six-decimal description text,
 * the display-type code for each shape and exponent, moving to a second view, and detaching on
 * destruction. The last test covers resizing, which is clamped to the limits and scaled by the
 * screen factor.
 */
#include "EditorTestDoubles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

using editor_test::FakePlug;
using iplug::EditorParamInfo;
using nlohmann::json;

// An exponential frequency parameter, which appears in the parameter list with displayType 1.
EditorParamInfo FrequencyParam() {
  EditorParamInfo info;
  info.name = "Eq Freq 0";
  info.unit = "Hz";
  info.type = EditorParamInfo::Type::Float;
  info.min = 20.0;
  info.max = 20000.0;
  info.defaultValue = 1000.0;
  info.step = 1.0;
  info.shape = EditorParamInfo::Shape::Exp;
  return info;
}

// Registers three parameters with ids 0, 1 and 2: a bool with display text, the frequency, and a
// power-curve parameter with awkward text and numbers.
class EditorLifecycle : public ::testing::Test {
protected:
  EditorLifecycle() {
    EditorParamInfo onOff;
    onOff.name = "Eq On/Off 0";
    onOff.type = EditorParamInfo::Type::Bool;
    onOff.unit = "dB"; // shown as its display text instead
    onOff.hasDisplayTextForValue = true;
    plug.AddParam(onOff, 0.0);
    plug.AddParam(FrequencyParam(), 0.5663);
    EditorParamInfo odd;
    odd.name = "Say \"hi\"\\"; // must survive as JSON
    odd.unit = "ms";
    odd.min = -1.5;
    odd.max = 2.25;
    odd.defaultValue = 1e-7; // below the six decimals of the description
    odd.step = 0.001;
    // An exponent of 2.0 maps to display-type code 4, as the parameter list shows for id 2.
    odd.shape = EditorParamInfo::Shape::PowCurve;
    odd.shapeExponent = 2.0;
    plug.AddParam(odd, 0.0);

    plug.view = &view;
    // OpenWebView runs this, which is why LoadedDocuments holds exactly this string.
    editor.SetEditorInitFunction([this] { editor.LoadHtmlString("<html>doc</html>"); });
  }

  // The list arrives as an arbitrary-message script with tag -1; its payload is the JSON.
  json ParameterList(const std::string& script) {
    const auto parts = editor_test::ReadArbitraryScript(script);
    EXPECT_TRUE(parts.valid) << script;
    EXPECT_EQ(parts.msgTag, -1);
    return json::parse(parts.Payload());
  }

  FakePlug plug;
  iplug::RecordingWebView view;
  // Declared after plug and view, so it is built after them and destroyed before them.
  iplug::WebViewEditorDelegate editor{plug};
};

// Bounds are left, top, right, bottom: 1034 − 10 gives a width of 1024 and 491 − 20 gives a height
// of 471.
TEST_F(EditorLifecycle, OpeningConfiguresTheViewAndLoadsTheDocument) {
  editor.OpenWebView(view, {10, 20, 1034, 491});
  EXPECT_TRUE(view.Visible());
  EXPECT_EQ(view.Bounds(), (iplug::WebViewBounds{10, 20, 1034, 491}));
  // In order: the message bridge, the keydown forwarder, the space-key script and the keyup
  // forwarder.
  ASSERT_EQ(view.DocumentCreationScripts().size(), 4u);
  EXPECT_EQ(view.DocumentCreationScripts()[0], "function IPlugSendMsg(m) {window.chrome.webview.postMessage(m)};");
  EXPECT_NE(view.DocumentCreationScripts()[1].find("'keydown'"), std::string::npos);
  EXPECT_NE(view.DocumentCreationScripts()[1].find("'isUp': false"), std::string::npos);
  EXPECT_NE(view.DocumentCreationScripts()[2].find("IPlugSendMsg('kp32')"), std::string::npos);
  EXPECT_NE(view.DocumentCreationScripts()[3].find("'keyup'"), std::string::npos);
  EXPECT_NE(view.DocumentCreationScripts()[3].find("'isUp': true"), std::string::npos);
  EXPECT_EQ(view.LoadedDocuments(), (std::vector<std::string>{"<html>doc</html>"}));
  // Nothing reaches the page before it has loaded.
  EXPECT_TRUE(view.Scripts().empty());
  EXPECT_TRUE(plug.log.empty());
  EXPECT_EQ(editor.EditorWidth(), 1024);
  EXPECT_EQ(editor.EditorHeight(), 471);
  EXPECT_FALSE(view.RequestNewWindow("https://example.org/")); // no browser here: left to the web view
}

TEST_F(EditorLifecycle, LoadedDocumentGetsDescriptionsBeforeTheEditorOpens) {
  editor.OpenWebView(view, {0, 0, 1024, 471});
  // A failed navigation sends nothing and does not report the editor as opened.
  view.CompleteNavigation(false);
  EXPECT_TRUE(view.Scripts().empty());
  EXPECT_TRUE(plug.log.empty());

  view.CompleteNavigation(true);
  ASSERT_EQ(view.Scripts().size(), 1u);
  // One script was already out when "opened" was reported, so the descriptions reach the page
  // first.
  EXPECT_EQ(plug.scriptsAtEditorOpened, (std::vector<std::size_t>{1}));
  EXPECT_EQ(plug.log, (std::vector<std::string>{"opened"}));

  const json list = ParameterList(view.Scripts()[0]);
  EXPECT_EQ(list["id"], "params");
  ASSERT_EQ(list["params"].size(), 3u);
  // dump orders the keys alphabetically. The bool's unit "dB" becomes an empty label because it
  // has display text.
  EXPECT_EQ(list["params"][0].dump(),
            R"({"default":0.0,"displayType":0,"id":0,"label":"","max":1.0,"min":0.0,"name":"Eq On/Off 0",)"
            R"("rate":"control","step":1.0,"type":"bool"})");
  EXPECT_EQ(list["params"][1].dump(),
            R"({"default":1000.0,"displayType":1,"id":1,"label":"Hz","max":20000.0,"min":20.0,"name":"Eq Freq 0",)"
            R"("rate":"control","step":1.0,"type":"float"})");
  EXPECT_EQ(list["params"][2].dump(),
            R"({"default":0.0,"displayType":4,"id":2,"label":"ms","max":2.25,"min":-1.5,"name":"Say \"hi\"\\",)"
            R"("rate":"control","step":0.001})");

  // A new document in the same view starts over.
  view.CompleteNavigation(true);
  // The second document gets its own list, so two scripts are out at the second opening.
  EXPECT_EQ(plug.scriptsAtEditorOpened, (std::vector<std::size_t>{1, 2}));
}

TEST_F(EditorLifecycle, DescriptionIsPrintedWithSixDecimals) {
  std::string text;
  ASSERT_TRUE(editor.WriteParamDescription(1, text));
  EXPECT_EQ(text, R"({"id":1, "name":"Eq Freq 0", "type":"float", "min":20.000000, "max":20000.000000, )"
                  R"("default":1000.000000, "step":1.000000, "label":"Hz", "displayType":1, "rate":"control"})");
  // Only ids 0 to 2 exist, so 3 and −1 both fail.
  EXPECT_FALSE(editor.WriteParamDescription(3, text));
  EXPECT_FALSE(editor.WriteParamDescription(-1, text));
}

TEST(ParamDisplayType, FollowsTheShapeAndItsExponent) {
  using Shape = EditorParamInfo::Shape;
  const struct {
    Shape shape;
    double exponent;
    int code;
  } cases[] = {
      {Shape::Linear, 3.0, 0},   {Shape::Exp, 1.0, 1},      {Shape::PowCurve, 3.0, 6}, {Shape::PowCurve, 2.5, 4},
      {Shape::PowCurve, 2.0, 4}, {Shape::PowCurve, 1.5, 0}, {Shape::PowCurve, 1.0, 0}, {Shape::PowCurve, 0.7, 0},
      {Shape::PowCurve, 0.6, 3}, {Shape::PowCurve, 0.4, 3}, {Shape::PowCurve, 0.3, 5},
  };
  // Linear gives 0 and Exp gives 1. For PowCurve: 3.0 gives 6, 2.0 to 2.5 give 4, 0.7 to 1.5 give
  // 0, 0.4 to 0.6 give 3, and 0.3 gives 5.
  for (const auto& c : cases) EXPECT_EQ(iplug::ParamDisplayType(c.shape, c.exponent), c.code) << c.exponent;
}

// The first view is closed and detached, so its BPCFUI is dropped and only the second view's
// EPCFUI is logged.
TEST_F(EditorLifecycle, ReopeningMovesToTheNewViewAndLeavesTheOldOneDeaf) {
  editor.OpenWebView(view, {0, 0, 1024, 471});
  iplug::RecordingWebView second;
  editor.OpenWebView(second, {0, 0, 1024, 471});
  EXPECT_EQ(plug.log, (std::vector<std::string>{"closed"}));
  EXPECT_EQ(view.Receiver(), nullptr);
  EXPECT_EQ(second.LoadedDocuments().size(), 1u);

  view.PostFromPage(R"({"msg":"BPCFUI","paramIdx":1})");
  second.PostFromPage(R"({"msg":"EPCFUI","paramIdx":1})");
  EXPECT_EQ(plug.log, (std::vector<std::string>{"closed", "end 1"}));
  editor.CloseWebView(); // before the second view goes
}

// After the delegate is destroyed the view has no receiver, and page messages reach nothing.
TEST_F(EditorLifecycle, DestroyedEditorDetachesFromItsView) {
  auto temporary = std::make_unique<iplug::WebViewEditorDelegate>(plug);
  temporary->OpenWebView(view, {0, 0, 10, 10});
  temporary.reset();
  EXPECT_EQ(view.Receiver(), nullptr);
  view.PostFromPage(R"({"msg":"BPCFUI","paramIdx":1})");
  EXPECT_TRUE(plug.log.empty());
}

// At scale 2, the opening bounds of 2048 by 942 pixels are 1024 by 471 CSS pixels.
TEST_F(EditorLifecycle, ResizeStaysWithinTheLimitsAndScalesToPixels) {
  editor.SetEditorSizeLimits({3072, 1413, 341, 157}); // given in the wrong order: kept ordered
  editor.SetScreenScale(2.0);
  editor.OpenWebView(view, {4, 6, 2052, 948});
  const struct {
    int width, height;
    int cssWidth, cssHeight;
  } cases[] = {
      {800, 368, 800, 368},
      {10, 10, 341, 157},
      {5000, 5000, 3072, 1413},
      {-1, INT_MAX, 341, 1413},
  };
  // Each size is clamped to 341–3072 by 157–1413, so −1 by INT_MAX becomes 341 by 1413. The host
  // is told twice that in pixels, and the view keeps its origin at 4, 6.
  for (const auto& c : cases) {
    plug.log.clear();
    EXPECT_TRUE(editor.ResizeEditor(c.width, c.height));
    EXPECT_EQ(editor.EditorWidth(), c.cssWidth);
    EXPECT_EQ(editor.EditorHeight(), c.cssHeight);
    EXPECT_EQ(plug.log, (std::vector<std::string>{"size " + std::to_string(2 * c.cssWidth) + " " +
                                                  std::to_string(2 * c.cssHeight)}));
    EXPECT_EQ(view.Bounds(), (iplug::WebViewBounds{4, 6, 4 + 2 * c.cssWidth, 6 + 2 * c.cssHeight}));
  }
  plug.hostAcceptsSize = false;
  // When the host refuses the size, the resize reports failure.
  EXPECT_FALSE(editor.ResizeEditor(800, 368));
}

} // namespace
