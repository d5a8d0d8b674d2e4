// Feeds arbitrary page messages to the editor's dispatcher.
#include "framework/RecordingWebView.h"
#include "framework/WebViewEditorDelegate.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// Every index the editor hands to the connection must fall in 0 to 584, or the connection traps.
constexpr int kParamCount = 585;

// Touches every byte it is given, so a buffer overrun shows up in the sanitizer.
class TouchingConnection final : public iplug::IEditorPlug {
public:
  unsigned checksum = 0;

  int NParams() const override { return kParamCount; }
  bool GetParamInfo(int, iplug::EditorParamInfo& info) const override {
    info.name = "p";
    return true;
  }
  double ToNormalisedValue(int) const override { return 0.5; }
  double ToNormalised(int, double value) const override { return value; }
  void SetParamFromUi(int idx, double normalised) override {
    // Traps unless the index is in range and the value lies in 0..1; NaN fails both comparisons
    // and traps as well.
    if (idx < 0 || idx >= kParamCount || !(normalised >= 0.0 && normalised <= 1.0)) __builtin_trap();
  }
  void BeginParamGestureFromUi(int idx) override { Check(idx); }
  void EndParamGestureFromUi(int idx) override { Check(idx); }
  bool HandleUiMessage(int, int, int dataSize, const void* data) override {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Reads every byte up to dataSize, so a size larger than the buffer shows up as an overrun.
    for (int i = 0; i < dataSize; ++i) checksum += bytes[i];
    return true;
  }
  void HandleEditorOpened() override {}
  void HandleEditorClosed() override {}
  bool RequestEditorSize(int, int) override { return true; }

private:
  static void Check(int idx) {
    if (idx < 0 || idx >= kParamCount) __builtin_trap();
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // These objects are static, so one editor is built and opened once and then reused for every
  // input; the immediately invoked lambda runs OpenWebView on the first call only.
  static TouchingConnection plug;
  static iplug::RecordingWebView view;
  static iplug::WebViewEditorDelegate editor(plug);
  static const bool opened = [] {
    editor.OpenWebView(view, {0, 0, 100, 100});
    return true;
  }();
  (void)opened;
  // Each input is handed over as raw bytes, with no terminator and no UTF-8 check.
  editor.ParseWebMessage(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
