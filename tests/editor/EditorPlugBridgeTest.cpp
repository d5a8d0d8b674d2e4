/*
 * Checks the bridge that lets a web-view editor delegate drive an IPlugBase plug-in: the parameter
 * descriptions the page receives once navigation completes, and how page messages become host
 * notifications and plug-in callbacks. SmallPlug is also its own host connection, so plug-in
 * callbacks, host notifications and the fixture's resize handler all write to one log in call
 * order.
 */
#include "EditorTestDoubles.h"

#include "framework/EditorPlugBridge.h"
#include "framework/IPlugBase.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

// A base with four kinds of parameters that logs the callbacks the editor reaches.
class SmallPlug final : public iplug::IPlugBase, public iplug::IHostConnection {
public:
  // Defines one parameter with each helper; indices 0 to 3 must stay below the paramCount that
  // Config sets.
  SmallPlug() : IPlugBase(Config()) {
    DefineBoolParam(0, "Eq On/Off 0", false, "", 0, "", "OFF", "ON");
    DefineFrequencyParam(1, "Eq Freq 0", 1000.0, 20.0, 20000.0, 1.0, 0, "");
    DefineDoubleParam(2, "Eq Q 0", 0.707, 0.1, 18.0, 0.001, "", 0, "", iplug::IParam::ShapePowCurve(2.0),
                      iplug::IParam::kUnitCustom);
    DefineGainParam(3, "Gain", 0.4, -30.0, 30.0, 0.1, 0, "");
    AddParamDisplayText(3, 0.0, "Off");
  }
  std::vector<std::string> log;

  void HandleParameterChange(int idx, int source, int) override { Log("change", idx, source); }
  bool HandleUiMessage(int msgTag, int ctrlTag, int dataSize, const void*) override {
    Log("message", msgTag, ctrlTag, dataSize);
    return true;
  }
  void HandleEditorOpened() override { log.push_back("opened"); }
  void HandleEditorClosed() override { log.push_back("closed"); }

  void BeginInformHostOfParamChange(int idx) override { Log("host begin", idx); }
  void InformHostOfParamChange(int idx, double) override { Log("host value", idx); }
  void EndInformHostOfParamChange(int idx) override { Log("host end", idx); }
  void InformHostOfLatencyChange(int) override {}
  void InformHostOfParamValuesChanged() override {}

private:
  static iplug::PluginConfiguration Config() {
    iplug::PluginConfiguration config;
    config.paramCount = 4;
    config.channelIOList = "2-2";
    return config;
  }
  // Builds a line such as "message -99 -1 3" by appending each integer after a space, in argument
  // order.
  template <typename... Ints> void Log(const char* what, Ints... values) {
    std::string line = what;
    ((line += " " + std::to_string(values)), ...);
    log.push_back(line);
  }
};

class EditorPlugBridgeTest : public ::testing::Test {
protected:
  EditorPlugBridgeTest() {
    // The plug-in and the bridge both take the plug-in as their host connection, so host-side
    // calls are logged alongside the plug-in callbacks.
    plug.SetHostConnection(&plug);
    bridge.SetHostConnection(&plug);
    // Accepts every size and logs it, so ResizeEditor succeeds in these tests.
    bridge.SetResizeHandler([this](int w, int h) {
      plug.log.push_back("resize " + std::to_string(w) + "x" + std::to_string(h));
      return true;
    });
    editor.OpenWebView(view, {0, 0, 1024, 471});
  }

  // Completing navigation makes the editor send the descriptions as its first script, a SAMFD
  // whose base64 payload is JSON with a params array.
  nlohmann::json Descriptions() {
    view.CompleteNavigation(true);
    const auto parts = editor_test::ReadArbitraryScript(view.Scripts().at(0));
    return nlohmann::json::parse(parts.Payload())["params"];
  }

  // Declaration order matters here: the bridge refers to plug and the editor to bridge, so each
  // must be built after what it refers to.
  SmallPlug plug;
  iplug::EditorPlugBridge bridge{plug};
  iplug::RecordingWebView view;
  iplug::WebViewEditorDelegate editor{bridge};
};

TEST_F(EditorPlugBridgeTest, DescriptionsComeFromTheParameters) {
  const auto params = Descriptions();
  ASSERT_EQ(params.size(), 4u);
  EXPECT_EQ(params[0]["type"], "bool");
  EXPECT_EQ(params[1].dump(),
            R"({"default":1000.0,"displayType":1,"id":1,"label":"Hz","max":20000.0,"min":20.0,"name":"Eq Freq 0",)"
            R"("rate":"control","step":1.0,"type":"float"})");
  EXPECT_EQ(params[2]["displayType"], 4);
  EXPECT_EQ(params[2]["default"], 0.707);
  // 0.4 truncates to 0, which has a text of its own: no unit then.
  EXPECT_EQ(params[3]["label"], "");
  // Sending the descriptions reaches no plug-in callback except the one for opening.
  EXPECT_EQ(plug.log, (std::vector<std::string>{"opened"}));

  // Once the value moves away from 0, which has its own display text, the label carries the unit
  // again.
  plug.GetParam(3)->Set(5.0);
  std::string text;
  ASSERT_TRUE(editor.WriteParamDescription(3, text));
  EXPECT_EQ(nlohmann::json::parse(text)["label"], "dB");
}

TEST_F(EditorPlugBridgeTest, PageChangesTakeTheBasesValuePath) {
  view.PostFromPage(R"({"msg":"BPCFUI","paramIdx":1})");
  view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":1,"value":0.5})");
  view.PostFromPage(R"({"msg":"EPCFUI","paramIdx":1})");
  view.PostFromPage(R"({"msg":"SAMFUI","msgTag":-99,"ctrlTag":-1,"data":"YWJj"})");
  // Each page gesture start informs the host, and a set value is wrapped in its own begin, value
  // and end before it reaches HandleParameterChange with source 3. The four base64 characters
  // arrive as three data bytes.
  EXPECT_EQ(plug.log, (std::vector<std::string>{"host begin 1", "host begin 1", "host value 1", "host end 1",
                                                "change 1 3", "host end 1", "message -99 -1 3"}));
  // Normalised 0.5 on the 20 to 20000 range lands at the geometric midpoint, the square root of
  // 400000, which is about 632.456.
  EXPECT_NEAR(plug.GetParam(1)->Value(), 632.455, 0.5);

  plug.log.clear();
  editor.SendParamValueToUi(1, 1000.0, false);
  // 1000 Hz maps back to log(1000/20)/log(20000/20) = 1.699/3, which is about 0.566323.
  EXPECT_EQ(view.Scripts().back(), "SPVFD(1, 0.566323)");
  EXPECT_TRUE(editor.ResizeEditor(800, 368));
  editor.CloseWebView();
  // Closing notifies the plug-in once, after the resize.
  EXPECT_EQ(plug.log, (std::vector<std::string>{"resize 800x368", "closed"}));
}

} // namespace
