#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../DataHome.h"
#include "../editor/EditorTestDoubles.h"
#include "framework/Base64.h"
#include "framework/IHostConnection.h"
#include "framework/RecordingWebView.h"
#include "framework/WebViewEditorDelegate.h"
#include "plugin/ZendraCorvaneMK2.h"

namespace feed_test {

constexpr int kParams = zc::kParamCount;

// Counts what the plug-in tells the host.
struct HostRecorder : iplug::IHostConnection {
  std::vector<int> informed;
  std::vector<bool> bypassInformed; // the host's own bypass parameter
  void BeginInformHostOfParamChange(int) override {}
  void InformHostOfParamChange(int paramIdx, double) override { informed.push_back(paramIdx); }
  void EndInformHostOfParamChange(int) override {}
  void InformHostOfLatencyChange(int) override {}
  void InformHostOfParamValuesChanged() override {}
  void InformHostOfBypassChange(bool bypassed) override { bypassInformed.push_back(bypassed); }
};

// A per-test user folder, so presets and preferences never touch the real one.
class ScratchDataHome {
public:
  ScratchDataHome() : root(zc_test::MakeScratchFolder("zc-feed-")) { zc_test::PointDataHomeAt(root); }
  ~ScratchDataHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  std::filesystem::path PluginFolder() const { return root / "ZendraCorvaneMK2"; }
  const std::filesystem::path& Root() const { return root; }

private:
  std::filesystem::path root;
};

// A plug-in set up as a host would (rate, block size, stereo), with its
// editor shown in a recording web view.
class PluginWithEditor {
public:
  explicit PluginWithEditor(double sampleRate = 44100.0, int blockSize = 512,
                            const zc::DeliverableProfile& profile = zc::BuildProfile())
      : plugin(std::make_unique<zc::ZendraCorvaneMK2>(iplug::InstanceInfo{}, profile)) {
    plugin->SetHostConnection(&host);
    plugin->SetHostName("Test Host");
    if (sampleRate > 0.0) {
      plugin->SetSampleRate(sampleRate);
      plugin->SetBlockSize(blockSize);
    }
    plugin->SetChannelConnections(2, 2);
    plugin->InitialiseParameters();
    plugin->OnReset();
  }
  ~PluginWithEditor() {
    plugin->GetEditorDelegate().CloseWebView();
    plugin->SetHostConnection(nullptr);
  }

  // Opens the editor and lets the document finish loading.
  void OpenEditor() {
    plugin->GetEditorDelegate().OpenWebView(view, {0, 0, 1024, 471});
    view.CompleteNavigation(true);
  }
  void CloseEditor() { plugin->GetEditorDelegate().CloseWebView(); }
  // One timer tick whose scripts are forgotten: empties the queue of values
  // (the initialisation pass queues the global-to-band copies).
  void DrainQueue() {
    plugin->OnUiTimer();
    view.ClearScripts();
  }

  // One arbitrary message as the document posts it.
  void PostMessage(int msgTag, const std::string& payload) {
    const std::string data = iplug::Base64Encode(payload.data(), payload.size());
    view.PostFromPage(R"({"msg":"SAMFUI","msgTag":)" + std::to_string(msgTag) + R"(,"ctrlTag":-1,"data":")" + data +
                      "\"}");
  }

  // Processes one block of stereo input (copied, so the caller's is kept).
  void Process(const std::vector<double>& left, const std::vector<double>& right) {
    std::vector<double> l = left;
    std::vector<double> r = right;
    double* channels[2] = {l.data(), r.data()};
    plugin->ProcessBuffers(channels, channels, static_cast<int>(l.size()));
  }

  double Value(int paramIdx) const { return plugin->GetParam(paramIdx)->Value(); }

  HostRecorder host;
  iplug::RecordingWebView view;
  std::unique_ptr<zc::ZendraCorvaneMK2> plugin;
};

using editor_test::ArbitraryScript;
using editor_test::ReadArbitraryScript;

} // namespace feed_test
