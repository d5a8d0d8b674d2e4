#include "EditorTestDoubles.h"

#include "framework/IPlugBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A plug-in base that notes how many scripts the page had when its idle tick ran.
class TickingPlug final : public iplug::IPlugBase {
public:
  explicit TickingPlug(const iplug::PluginConfiguration& config) : IPlugBase(config) {}
  const iplug::RecordingWebView* view = nullptr;
  std::vector<std::size_t> scriptsAtIdleTick;

  void HandleIdleTick() override { scriptsAtIdleTick.push_back(view->Scripts().size()); }
};

iplug::PluginConfiguration ThreeParams() {
  iplug::PluginConfiguration config;
  config.paramCount = 3;
  config.channelIOList = "1-1";
  return config;
}

TEST(UiTimerRoute, QueuedValuesReachThePageAsScriptsBeforeTheIdleTick) {
  TickingPlug base(ThreeParams());
  editor_test::FakePlug plug; // the same three linear ranges as the base's parameters
  for (int i = 0; i < 3; ++i) {
    base.DefineDoubleParam(i, "P", 15.0, 10.0, 20.0, 0.0, "", 0, "", iplug::IParam::ShapeLinear(),
                           iplug::IParam::kUnitCustom);
    plug.AddParam(editor_test::LinearParam("P", 10.0, 20.0, 15.0), 0.5);
  }
  iplug::RecordingWebView view;
  iplug::WebViewEditorDelegate editor(plug);
  editor.OpenWebView(view, {0, 0, 100, 100});
  base.view = &view;
  base.SetEditorConnection(&editor);

  base.QueueParamToUi(2, 0.75, true);
  base.QueueParamToUi(0, 20.0, false);
  base.QueueParamToUi(2, 0.125, true);
  base.OnUiTimer();
  EXPECT_EQ(view.Scripts(),
            (std::vector<std::string>{"SPVFD(2, 0.750000)", "SPVFD(0, 1.000000)", "SPVFD(2, 0.125000)"}));
  EXPECT_EQ(base.scriptsAtIdleTick, (std::vector<std::size_t>{3}));

  // Closed editor: the queue is still drained, nothing reaches the page.
  editor.CloseWebView();
  base.QueueParamToUi(1, 0.5, true);
  base.OnUiTimer();
  base.OnUiTimer();
  EXPECT_EQ(view.Scripts().size(), 3u);
  EXPECT_EQ(base.scriptsAtIdleTick, (std::vector<std::size_t>{3, 3, 3}));
}

} // namespace
