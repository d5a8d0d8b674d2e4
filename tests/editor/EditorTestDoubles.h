/*
 * Shared doubles for the editor tests. FakePlug implements IEditorPlug over linear parameters and
 * records each call as a formatted log line, and LinearParam builds such a parameter.
 * ReadArbitraryScript splits a SAMFD script into its tag, size and base64 text. DelegateFixture
 * wires one delegate type to a FakePlug, a RecordingWebView and recording host-window services.
 * The fake keeps a pointer to the view so it can note how many scripts had run when the editor
 * reported itself opened.
 */
#pragma once

#include "framework/Base64.h"
#include "framework/RecordingWebView.h"
#include "framework/WebViewEditorDelegate.h"
#include "platform/HostWindowServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace editor_test {

// A plug-in stand-in: a few parameters with linear ranges and a log of every
// call the editor makes into it.
class FakePlug final : public iplug::IEditorPlug {
public:
  // Holds a copy of each message's bytes so tests can inspect them after HandleUiMessage returns.
  struct UiMessage {
    int msgTag;
    int ctrlTag;
    std::vector<unsigned char> data;
  };

  // Runs in parallel with normalisedValues: AddParam appends to both, so one index names the same
  // parameter in each.
  std::vector<iplug::EditorParamInfo> params;
  std::vector<double> normalisedValues;
  // Filled in by the calls below.
  std::vector<std::string> log;
  std::vector<UiMessage> uiMessages;
  // Scripts the web view had run when the plug-in's callbacks were reached.
  const iplug::RecordingWebView* view = nullptr;
  std::vector<std::size_t> scriptsAtEditorOpened;
  // Sets what RequestEditorSize answers, so a test can make the host refuse a size.
  bool hostAcceptsSize = true;

  void AddParam(const iplug::EditorParamInfo& info, double normalised) {
    params.push_back(info);
    normalisedValues.push_back(normalised);
  }

  int NParams() const override { return static_cast<int>(params.size()); }
  bool GetParamInfo(int idx, iplug::EditorParamInfo& info) const override {
    if (idx < 0 || idx >= NParams()) return false;
    info = params[static_cast<std::size_t>(idx)];
    return true;
  }
  // An index out of range throws through at(), whereas GetParamInfo returns false for the same
  // index.
  double ToNormalisedValue(int idx) const override { return normalisedValues.at(static_cast<std::size_t>(idx)); }
  double ToNormalised(int idx, double value) const override {
    const auto& p = params.at(static_cast<std::size_t>(idx));
    // Maps linearly with no clamping: on a range of 10 to 20, 12.5 gives (12.5-10)/10 = 0.25, and
    // values outside the range give results outside 0 to 1.
    return (value - p.min) / (p.max - p.min);
  }
  void SetParamFromUi(int idx, double normalised) override { Log("set %d %g", idx, normalised); }
  void BeginParamGestureFromUi(int idx) override { Log("begin %d", idx); }
  void EndParamGestureFromUi(int idx) override { Log("end %d", idx); }
  bool HandleUiMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Copies dataSize bytes starting at data, so data must point to at least that many.
    uiMessages.push_back({msgTag, ctrlTag, std::vector<unsigned char>(bytes, bytes + dataSize)});
    Log("message %d %d %d", msgTag, ctrlTag, dataSize);
    return true;
  }
  void HandleMidiMsgFromUi(int status, int data1, int data2) override { Log("midi %d %d %d", status, data1, data2); }
  void HandleEditorOpened() override {
    // Records zero when no view is attached.
    scriptsAtEditorOpened.push_back(view ? view->Scripts().size() : 0);
    log.emplace_back("opened");
  }
  void HandleEditorClosed() override { log.emplace_back("closed"); }
  bool RequestEditorSize(int width, int height) override {
    Log("size %d %d", width, height);
    return hostAcceptsSize;
  }

private:
  // Formats into a 128-byte buffer; snprintf truncates longer lines instead of writing past the
  // buffer.
  template <typename First, typename... Rest> void Log(const char* format, First first, Rest... rest) {
    char line[128];
    std::snprintf(line, sizeof line, format, first, rest...);
    log.emplace_back(line);
  }
};

// Builds a float parameter with step 0.1; all other fields keep EditorParamInfo's defaults.
inline iplug::EditorParamInfo LinearParam(const char* name, double min, double max, double def) {
  iplug::EditorParamInfo info;
  info.name = name;
  info.type = iplug::EditorParamInfo::Type::Float;
  info.min = min;
  info.max = max;
  info.defaultValue = def;
  info.step = 0.1;
  return info;
}

// The parts of one SAMFD(tag, size, "base64") script.
struct ArbitraryScript {
  bool valid = false;
  int msgTag = 0;
  unsigned long size = 0;
  std::string base64;
  // Decodes into a buffer as long as the base64 text, which is enough because decoded data is
  // never longer than its encoding, then trims it to the length Base64Decode returns.
  std::string Payload() const {
    std::string bytes(base64.size(), '\0');
    bytes.resize(iplug::Base64Decode(base64, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()));
    return bytes;
  }
};

inline ArbitraryScript ReadArbitraryScript(const std::string& script) {
  ArbitraryScript parts;
  int consumed = 0;
  // %n records how far the fixed prefix matched, up to and including the opening quote, and sscanf
  // does not count it as a conversion. A result of 2 with consumed still 0 therefore means the
  // text stopped before the quote.
  if (std::sscanf(script.c_str(), "SAMFD(%d, %lu, \"%n", &parts.msgTag, &parts.size, &consumed) != 2 || consumed == 0)
    return parts;
  const std::size_t end = script.find('"', static_cast<std::size_t>(consumed));
  // The first quote after the base64 text must be followed by exactly the closing parenthesis and
  // nothing else, or the script is invalid.
  if (end == std::string::npos || script.compare(end, std::string::npos, "\")") != 0) return parts;
  parts.base64 = script.substr(static_cast<std::size_t>(consumed), end - static_cast<std::size_t>(consumed));
  parts.valid = true;
  return parts;
}

// An editor delegate of one kind on a fake plug-in with one parameter, its
// view recorded and its host-window services recorded.
template <typename Delegate> class DelegateFixture : public ::testing::Test {
protected:
  DelegateFixture() {
    // Adds a single parameter, Gain from -12 to 12, at normalised 0.5.
    plug.AddParam(LinearParam("Gain", -12.0, 12.0, 0.0), 0.5);
    plug.view = &view;
    // The init function is set in the constructor so it can capture this; it loads a minimal HTML
    // string whenever the delegate runs it.
    editor.SetEditorInitFunction([this] { editor.LoadHtmlString("<html></html>"); });
    editor.SetHostWindowServices(&services);
  }

  FakePlug plug;
  iplug::RecordingWebView view;
  Delegate editor{plug};
  zc::platform::RecordingHostWindowServices services;
};

} // namespace editor_test
