// zc-editor-host: runs the real plug-in with live audio and opens its editor
// for a driver process that shows the page in a browser. One JSON object a
// line in each direction (see tests/ui/README.md for the protocol).
#include "AudioRunner.h"
#include "LineChannel.h"
#include "SignalSource.h"

#include "framework/IHostConnection.h"
#include "framework/IParam.h"
#include "framework/LineWebView.h"
#include "framework/WebViewEditorDelegate.h"
#include "plugin/NewPluginInstance.h"
#include "plugin/ZendraCorvaneMK2.h"
#include "platform/HostWindowServices.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using editor_host::AudioRunner;
using nlohmann::json;

// One block of 512 frames is about 10.67 ms of audio at this rate.
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
// The plug-in's timer is ticked from the UI loop at this interval.
constexpr auto kUiTick = std::chrono::milliseconds(50);
// The handle the editor's web-view host is given for the host's window.
constexpr zc::platform::WindowHandle kHostWindow = 0x2A;

// The defaults are used when an option is not given.
struct Options {
  int channels = 2;
  int sideChain = 0;
  std::string wav;
  int width = 1024;
  int height = 471;
  double scale = 1.0;
  bool desktop = false;
  // The deliverable the plug-in is built as: this machine's own, the macOS
  // one with its WKWebView set-up, or the AAX one (2.0.1, its own document).
  const zc::DeliverableProfile* deliverable = &zc::BuildProfile();
};

// Exit status 2 marks a usage error; main returns 1 when the audio file cannot be used.
[[noreturn]] void Usage(const std::string& problem) {
  std::fprintf(stderr,
               "zc-editor-host: %s\n"
               "usage: zc-editor-host [--channels 1|2] [--sidechain 0|1|2] [--wav FILE]\n"
               "                      [--width CSS_PX] [--height CSS_PX] [--scale FACTOR] [--desktop]\n"
               "                      [--deliverable native|macos|aax]\n"
               "--desktop opens links the page asks for in the desktop's browser; without it\n"
               "key posts and links are only recorded (platformCalls)\n",
               problem.c_str());
  std::exit(2);
}

double NumberArg(const std::string& name, const char* text) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // The whole text must be a finite number: "", "12abc" and "inf" are all rejected.
  if (end == text || *end != '\0' || !std::isfinite(value)) Usage(name + " needs a number, got \"" + text + "\"");
  return value;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--desktop") {
      options.desktop = true;
      continue;
    }
    // Every option except --desktop takes the next argument as its value; a trailing --help prints
    // only the usage.
    if (i + 1 >= argc) Usage(name == "--help" ? "options" : "missing value after " + name);
    const char* value = argv[++i];
    if (name == "--channels") {
      // The cast truncates, so "1.9" passes as 1.
      options.channels = static_cast<int>(NumberArg(name, value));
      if (options.channels != 1 && options.channels != 2) Usage("--channels is 1 or 2");
    } else if (name == "--sidechain") {
      options.sideChain = static_cast<int>(NumberArg(name, value));
      if (options.sideChain < 0 || options.sideChain > 2) Usage("--sidechain is 0, 1 or 2");
    } else if (name == "--wav") {
      options.wav = value;
    } else if (name == "--width") {
      options.width = static_cast<int>(NumberArg(name, value));
    } else if (name == "--height") {
      options.height = static_cast<int>(NumberArg(name, value));
    } else if (name == "--scale") {
      options.scale = NumberArg(name, value);
      if (options.scale <= 0.0) Usage("--scale must be above 0");
    } else if (name == "--deliverable") {
      const std::string deliverable = value;
      if (deliverable == "macos")
        options.deliverable = &zc::kMacVst3Profile;
      else if (deliverable == "aax")
        options.deliverable = &zc::kAaxProfile;
      else if (deliverable != "native")
        Usage("--deliverable is native, macos or aax");
    } else {
      Usage("unknown option " + name);
    }
  }
  // Checked after the loop, so the order of the options does not matter.
  if (options.width <= 0 || options.height <= 0) Usage("--width and --height must be above 0");
  return options;
}

// The DAW's side of the plug-in: it keeps what the plug-in tells it.
class DawConnection final : public iplug::IHostConnection {
public:
  // Only individual parameter informs are recorded; the other notifications are ignored.
  void BeginInformHostOfParamChange(int) override {}
  void InformHostOfParamChange(int paramIdx, double normalised) override {
    // The lock lets any thread inform while the UI thread takes the list.
    std::lock_guard lock(mutex);
    informs.push_back({{"index", paramIdx}, {"normalised", normalised}});
  }
  void EndInformHostOfParamChange(int) override {}
  void InformHostOfLatencyChange(int) override {}
  void InformHostOfParamValuesChanged() override {}

  json TakeInforms() {
    std::lock_guard lock(mutex);
    // Moving the list out and resetting it reports each inform exactly once.
    json list = std::move(informs);
    informs = json::array();
    return list;
  }

private:
  std::mutex mutex;
  json informs = json::array();
};

// JSON has no infinity, so silence at -inf goes out as null.
json DbOrNull(double db) { return std::isfinite(db) ? json(db) : json(nullptr); }

json DbList(const std::vector<double>& levels) {
  json list = json::array();
  for (const double db : levels) list.push_back(DbOrNull(db));
  return list;
}

class EditorHost {
public:
  EditorHost(const Options& opts, zc::ZendraCorvaneMK2& plugin, AudioRunner& audioRunner, DawConnection& dawSide)
      : options(opts), plug(plugin), audio(audioRunner), daw(dawSide), view(channel) {}

  int Run() {
    iplug::WebViewEditorDelegate& editor = plug.GetEditorDelegate();
    if (options.desktop)
      editor.SetHostWindowServices(&desktopServices);
    else
      editor.SetHostWindowServices(&recordedServices);
    editor.SetScreenScale(options.scale);
    // The CSS size is scaled to pixels and rounded: 1024 × 471 at scale 1.5 gives 1536 × 707.
    const int pixelWidth = static_cast<int>(std::lround(options.width * options.scale));
    const int pixelHeight = static_cast<int>(std::lround(options.height * options.scale));
    editor.OpenWebView(view, {0, 0, pixelWidth, pixelHeight}, kHostWindow);

    using Clock = std::chrono::steady_clock;
    auto nextTick = Clock::now() + kUiTick;
    while (!quit && !channel.InputClosed()) {
      const auto now = Clock::now();
      // This is negative when the loop is late; the max below clamps it to 0.
      int timeoutMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - now).count());
      // While sets wait on the audio thread, input is polled at least every 2 ms so their replies
      // go out soon after a block applies them.
      if (!pendingSets.empty()) timeoutMs = std::min(timeoutMs, 2);
      for (json& message : channel.Receive(std::max(timeoutMs, 0))) Handle(message);
      // Runs after the input is handled, so a set queued now can finish in this same pass if the
      // audio thread has already applied it.
      FinishAppliedSets();
      if (Clock::now() >= nextTick) {
        plug.GetTimer().Tick();
        nextTick += kUiTick;
        // After a long stall, missed ticks are skipped rather than run back to back.
        if (nextTick < Clock::now()) nextTick = Clock::now() + kUiTick;
        // These replies go out only after the first tick that follows each request.
        for (const json& id : afterTick) Reply(id, json::object());
        afterTick.clear();
      }
    }
    // Closes the view and detaches the services before the host's members are destroyed.
    editor.CloseWebView();
    editor.SetHostWindowServices(nullptr);
    return 0;
  }

private:
  struct PendingSet {
    json id;
    std::uint64_t ticket;
    int paramIdx;
    double normalised;
  };

  void Reply(const json& id, json body) {
    // type and id overwrite any keys of the same name in body.
    body["type"] = "reply";
    body["id"] = id;
    channel.Send(body);
  }

  void Fail(const json& id, const std::string& error) { Reply(id, {{"error", error}}); }

  static bool ReadIndex(const json& message, int count, int& index) {
    const auto it = message.find("index");
    // Only an integer JSON number in range is accepted; 1.0 or "1" is refused.
    if (it == message.end() || !it->is_number_integer()) return false;
    const auto value = it->get<long long>();
    if (value < 0 || value >= count) return false;
    index = static_cast<int>(value);
    return true;
  }

  json ParamReading(int index) const {
    const iplug::IParam* param = plug.GetParam(index);
    return {{"index", index},
            {"name", param->Name()},
            {"value", param->Value()},
            {"normalised", plug.ToNormalisedValue(index)}};
  }

  void Handle(const json& message) {
    // A message without an id is answered with a null id.
    const json id = message.value("id", json(nullptr));
    const std::string type = message.value("type", std::string());
    try {
      if (type == "message") {
        // Page messages get no reply.
        view.DeliverMessage(message.at("json").get<std::string>());
      } else if (type == "navigationCompleted") {
        // A missing success flag counts as success.
        view.DeliverNavigationCompleted(message.value("success", true));
        Reply(id, json::object());
      } else if (type == "newWindow") {
        const bool handled = view.DeliverNewWindowRequest(message.at("uri").get<std::string>());
        Reply(id, {{"handled", handled}});
      } else if (type == "setParam") {
        // SetParam replies later, once the audio thread has applied the change.
        SetParam(id, message);
      } else if (type == "getParam") {
        int index = 0;
        if (!ReadIndex(message, plug.NParams(), index))
          return Fail(id, "getParam needs an index from 0 to " + std::to_string(plug.NParams() - 1));
        Reply(id, ParamReading(index));
      } else if (type == "getParams") {
        json list = json::array();
        for (int i = 0; i < plug.NParams(); ++i) list.push_back(ParamReading(i));
        Reply(id, {{"params", std::move(list)}});
      } else if (type == "hostInforms") {
        Reply(id, {{"informs", daw.TakeInforms()}});
      } else if (type == "level") {
        const double frequency = message.at("frequency").get<double>();
        // Accepts 0 < frequency < 24000 at 48 kHz.
        if (!(frequency > 0.0 && frequency < kSampleRate / 2))
          return Fail(id, "level needs a frequency between 0 and half the sample rate");
        const AudioRunner::Levels levels = audio.LevelAt(frequency);
        Reply(id, {{"input", DbList(levels.input)}, {"output", DbList(levels.output)}});
      } else if (type == "platformCalls") {
        Reply(id, {{"hostWindow", kHostWindow}, {"calls", TakePlatformCalls()}});
      } else if (type == "setOnline") {
        recordedServices.online = message.at("online").get<bool>();
        Reply(id, json::object());
      } else if (type == "sync") {
        Reply(id, json::object());
      } else if (type == "afterTick") {
        // No reply now; Run answers after the next timer tick.
        afterTick.push_back(id);
      } else if (type == "close") {
        // The loop ends after the current batch of messages has been handled.
        quit = true;
        Reply(id, json::object());
      } else {
        Fail(id, "unknown message type \"" + type + "\"");
      }
    } catch (const json::exception& e) {
      // Missing keys or wrong types from at() and get() become an error reply that names the
      // message type.
      Fail(id, std::string("malformed ") + type + ": " + e.what());
    }
  }

  // As a DAW's automation: the value reaches the plug-in in the audio
  // thread's next block; once it has, the DAW's controller side shows it in
  // the open editor.
  void SetParam(const json& id, const json& message) {
    int index = 0;
    if (!ReadIndex(message, plug.NParams(), index))
      return Fail(id, "setParam needs an index from 0 to " + std::to_string(plug.NParams() - 1));
    double normalised = 0.0;
    if (message.contains("normalised")) {
      normalised = message.at("normalised").get<double>();
    } else if (message.contains("value")) {
      // A plain value is converted with the parameter's own mapping.
      normalised = plug.GetParam(index)->ToNormalised(message.at("value").get<double>());
    } else {
      return Fail(id, "setParam needs a value or a normalised value");
    }
    // NaN and infinity are refused before clamping; a finite value such as 1.3 is clamped to 1.0.
    if (!std::isfinite(normalised)) return Fail(id, "setParam needs a finite value");
    normalised = std::clamp(normalised, 0.0, 1.0);
    // The reply is deferred and stored with the ticket that FinishAppliedSets waits for.
    pendingSets.push_back({id, audio.QueueParamChange(index, normalised), index, normalised});
  }

  json TakePlatformCalls() {
    using Kind = zc::platform::RecordingHostWindowServices::Call::Kind;
    json list = json::array();
    for (const auto& call : recordedServices.calls) {
      if (call.kind == Kind::KeyDown)
        list.push_back({{"call", "keyDown"}, {"window", call.window}, {"key", call.virtualKey}});
      else
        list.push_back({{"call", "openInBrowser"}, {"window", call.window}, {"uri", call.uri}});
    }
    // Each recorded call is reported once.
    recordedServices.calls.clear();
    return list;
  }

  void FinishAppliedSets() {
    const std::uint64_t applied = audio.AppliedTicket();
    // Tickets rise in queue order, so the front is always the next one to complete.
    while (!pendingSets.empty() && pendingSets.front().ticket <= applied) {
      const PendingSet set = pendingSets.front();
      pendingSets.pop_front();
      // The value is read back from the plug-in rather than taken from set.normalised, so the
      // editor and the reply show what the plug-in now holds.
      plug.SendParamValueToUi(set.paramIdx, plug.ToNormalisedValue(set.paramIdx), true);
      Reply(set.id, ParamReading(set.paramIdx));
    }
  }

  const Options& options;
  zc::ZendraCorvaneMK2& plug;
  AudioRunner& audio;
  DawConnection& daw;
  // channel is declared before view, so it is built first; view's initializer takes a reference to
  // it.
  editor_host::LineChannel channel;
  iplug::LineWebView view;
  zc::platform::RecordingHostWindowServices recordedServices;
  zc::platform::DesktopHostWindowServices desktopServices;
  std::deque<PendingSet> pendingSets;
  std::vector<json> afterTick;
  bool quit = false;
};

std::unique_ptr<editor_host::SignalSource> MainSignal(const Options& options) {
  // FileSignal may throw; main reports the error and exits with status 1.
  if (!options.wav.empty()) return std::make_unique<editor_host::FileSignal>(options.wav, kSampleRate);
  // About -20 dBFS of pink noise with three tones at -24 dBFS.
  return std::make_unique<editor_host::TestSignal>(
      kSampleRate, 0.1, std::vector<editor_host::TestSignal::Tone>{{100.0, 0.063}, {1000.0, 0.063}, {5000.0, 0.063}},
      12345u);
}

std::unique_ptr<editor_host::SignalSource> SideChainSignal(const Options& options) {
  if (options.sideChain == 0) return nullptr;
  // A different signal from the main one, so a detector on it is told apart.
  return std::make_unique<editor_host::TestSignal>(kSampleRate, 0.05,
                                                   std::vector<editor_host::TestSignal::Tone>{{250.0, 0.25}}, 777u);
}

} // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  std::unique_ptr<editor_host::SignalSource> mainSignal;
  try {
    mainSignal = MainSignal(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zc-editor-host: %s\n", e.what());
    return 1;
  }

  // The DAW's side outlives the plug-in's use of it.
  DawConnection daw;
  // The plug-in outlives the block below, whose runner and host hold references to it.
  std::unique_ptr<zc::ZendraCorvaneMK2> plugin(zc::NewPluginInstance(iplug::InstanceInfo{}, *options.deliverable));
  {
    // Declared before host, so host is destroyed first and audio after it; audio's destructor also
    // stops its thread.
    AudioRunner audio(*plugin, {options.channels, options.sideChain}, kSampleRate, kBlockSize, std::move(mainSignal),
                      SideChainSignal(options));
    EditorHost host(options, *plugin, audio, daw);
    // The plug-in is configured here, before audio.Start, so the first block runs on a fully
    // set-up plug-in.
    plugin->SetHostConnection(&daw);
    plugin->SetHostName("ZendraCorvaneMK2 editor host");
    plugin->SetSampleRate(kSampleRate);
    plugin->SetBlockSize(kBlockSize);
    plugin->SetChannelConnections(options.channels, options.sideChain, options.channels);
    plugin->InitialiseParameters();
    plugin->OnReset();
    audio.Start();
    const int status = host.Run();
    // The audio thread is joined before the connection is cleared, so no block runs against a
    // detached connection.
    audio.Stop();
    plugin->SetHostConnection(nullptr);
    return status;
  }
}
