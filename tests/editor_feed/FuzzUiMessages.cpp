// Feeds arbitrary page messages to the real plug-in: the dispatcher, then its
// handler of presets, preferences, learn control and resize. Preset and
// preferences files go to a scratch folder; nothing may land outside it.
// The plug-in is made once; the presets an input saved are removed after it,
// so that every input meets the same folder.
//
// First byte: 0x80 set, the rest is a whole posted text; otherwise the rest
// is the payload of the handled tag (low six bits) for the handler. 0x40 set:
// the UI timer runs after the message (the editor feed's answer).
#include "framework/RecordingWebView.h"
#include "framework/WebViewEditorDelegate.h"
#include "plugin/EditorMessages.h"
#include "plugin/ZendraCorvaneMK2.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace {

struct Instance {
  Instance() {
    plugin->SetSampleRate(44100.0);
    plugin->SetBlockSize(64);
    plugin->SetChannelConnections(2, 2);
    plugin->InitialiseParameters();
    plugin->OnReset();
    plugin->GetEditorDelegate().OpenWebView(view, {0, 0, 1024, 471});
  }
  iplug::RecordingWebView view;
  std::unique_ptr<zc::ZendraCorvaneMK2> plugin = std::make_unique<zc::ZendraCorvaneMK2>(iplug::InstanceInfo{});
};

Instance* instance = nullptr;
std::filesystem::path scratch;
std::filesystem::path presets;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch = std::filesystem::temp_directory_path() / ("zc-fuzz-ui-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  ::setenv("XDG_DATA_HOME", scratch.c_str(), 1);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  });
  instance = new Instance;
  presets = scratch / "ZendraCorvaneMK2";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 0x80) {
    // A whole posted text.
    instance->view.PostFromPage(rest);
  } else {
    // A decoded payload for one of the handled tags.
    const int tag = zc::kTagsFromDocument[(data[0] & 0x3f) % std::size(zc::kTagsFromDocument)];
    instance->plugin->HandleUiMessage(tag, -1, static_cast<int>(rest.size()), rest.data());
  }
  if (data[0] & 0x40) {
    instance->plugin->OnUiTimer();
  }
  instance->view.ClearScripts();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(presets, ignored)) {
    if (entry.path().extension() == ".fxp") {
      std::filesystem::remove(entry.path(), ignored);
    }
  }
  return 0;
}
