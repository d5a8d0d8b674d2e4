// The plug-in's editor in a host's X11 window: the built bundle's view, the
// real web-view helper and page, an X server of the test's own (Xvfb), the
// host tool's window, frame and run loop, and real X input from xdotool.
// The hostile cases run the view against small stand-in helpers: shell
// scripts in the helper's place in a copy of the bundle.

// Google Test first: Xlib's macros (None, Bool) would break its names.
#include <gtest/gtest.h>

#include "framework/WebViewHelperProcess.h"
#include "tools/vst3host/EditorHost.h"
#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/LoadedModule.h"
#include "tools/vst3host/PluginInstance.h"
#include "tools/vst3host/ProcessTree.h"
#include "tools/vst3host/XvfbServer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace zc::vst3host;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kXdotool = "/usr/bin/xdotool";
// Timing and memory bounds are checked only where the code runs at its own
// speed and frees memory at once: not under a sanitizer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// The web-view helpers this process has started and not yet reaped.
std::vector<ProcessReading> Helpers() { return ChildrenNamed(getpid(), iplug::WebViewHelperProcess::kProgramName); }

// CPU seconds used so far by the helpers and the processes they started.
double HelperTreeCpuSeconds() {
  double seconds = 0.0;
  for (const ProcessReading& helper : Helpers()) {
    seconds += helper.cpuSeconds;
    for (const ProcessReading& below : ReadDescendants(helper.pid)) seconds += below.cpuSeconds;
  }
  return seconds;
}

double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0.0;
}

// The page's background as the plug-in gives it to the editor's window.
constexpr uint8_t kBackground[3] = {0xFF, 0xFF, 0xFF};

bool IsBackground(const uint8_t* rgb) {
  return rgb[0] == kBackground[0] && rgb[1] == kBackground[1] && rgb[2] == kBackground[2];
}

// A copy of the built bundle whose helper is a shell script of the test's.
class StandInBundle {
public:
  explicit StandInBundle(const std::string& script) {
    char pattern[] = "/tmp/zc-standin-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) return;
    root = made;
    const fs::path module = LoadedModule::ModulePath(ZC_VST3_BUNDLE_PATH);
    const fs::path contents = root / "ZendraCorvaneMK2.vst3" / "Contents" / module.parent_path().filename();
    fs::create_directories(contents);
    // A copy, not a link: the plug-in finds its helper beside its module's
    // real path.
    fs::copy_file(module, contents / module.filename());
    std::ofstream(contents / iplug::WebViewHelperProcess::kProgramName) << "#!/bin/sh\n" << script << "\n";
    fs::permissions(contents / iplug::WebViewHelperProcess::kProgramName, fs::perms::owner_all);
  }
  ~StandInBundle() {
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
  }
  StandInBundle(const StandInBundle&) = delete;
  StandInBundle& operator=(const StandInBundle&) = delete;

  std::string Path() const { return (root / "ZendraCorvaneMK2.vst3").string(); }
  // The real helper of the built bundle, for scripts that end up running it.
  static std::string RealHelper() {
    return (fs::path(LoadedModule::ModulePath(ZC_VST3_BUNDLE_PATH)).parent_path() /
            iplug::WebViewHelperProcess::kProgramName)
        .string();
  }

private:
  fs::path root;
};

class EditorInHost : public ::testing::Test {
protected:
  struct Instance {
    HostComponentHandler handler;
    std::unique_ptr<PluginInstance> plugin;
    std::unique_ptr<AudioFeed> audio;
    std::unique_ptr<EditorFrame> frame;
  };

  // One X server for the whole suite.
  static void SetUpTestSuite() {
    if (access(kXdotool, X_OK) != 0) return;
    xvfb = std::make_unique<XvfbServer>();
    std::string error;
    if (!xvfb->Start(error)) xvfb.reset();
  }

  static void TearDownTestSuite() { xvfb.reset(); }

  void SetUp() override {
    if (!xvfb) GTEST_SKIP() << "needs Xvfb and xdotool";
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "DISPLAY=" << (getenv("DISPLAY") ? getenv("DISPLAY") : "(none)");
    loop = std::make_unique<HostRunLoop>(display);
    ASSERT_NO_FATAL_FAILURE(LoadModule(ZC_VST3_BUNDLE_PATH));
  }

  void TearDown() override {
    instances.clear();
    if (loop) {
      EXPECT_EQ(loop->Registrations(), 0u) << "the view left handlers in the host's run loop";
      EXPECT_EQ(loop->References(), 1u) << "the view kept the host's run loop";
    }
    EXPECT_TRUE(Helpers().empty()) << "a helper was left running or unreaped";
    loop.reset();
    module.reset();
    if (display != nullptr) XCloseDisplay(display);
  }

  // The bundle the next instances come from.
  void LoadModule(const std::string& bundle) {
    instances.clear();
    module.reset();
    std::string error;
    module = LoadedModule::Load(bundle, error);
    ASSERT_TRUE(module) << error;
    ASSERT_GE(FindEffectClass(module->Factory(), classInfo), 0);
  }

  Instance& NewInstance() {
    auto instance = std::make_unique<Instance>();
    std::string error;
    instance->plugin = PluginInstance::Create(module->Factory(), classInfo.class_id, host.Interface(), error);
    EXPECT_TRUE(instance->plugin) << error;
    v3_edit_controller** controller = instance->plugin->Controller();
    v3_cpp_obj(controller)->set_component_handler(controller, instance->handler.Interface());
    instance->audio = std::make_unique<AudioFeed>(*instance->plugin);
    EXPECT_TRUE(instance->audio->Start(error)) << error;
    // One above the other, so that neither covers the other on the screen.
    instance->frame = std::make_unique<EditorFrame>(display, *loop, 0, static_cast<int>(instances.size()) * 500);
    instances.push_back(std::move(instance));
    return *instances.back();
  }

  void Open(Instance& instance, bool shown = true) {
    std::string error;
    ASSERT_TRUE(instance.frame->Open(instance.plugin->Controller(), error, shown)) << error;
  }

  // Generous: a loaded machine draws the page slowly.
  void WaitDrawn(Instance& instance, const char* when) {
    ASSERT_TRUE(WaitForDrawnPage(*loop, *instance.frame, 60s)) << "the page was not drawn " << when;
  }

  void OpenAndWait(Instance& instance) {
    Open(instance);
    WaitDrawn(instance, "after attached");
  }

  // xdotool with window coordinates made screen ones, the host's loop served
  // meanwhile (the page answers through it).
  void Xdotool(const EditorFrame& frame, std::vector<std::string> args) {
    int x = 0;
    int y = 0;
    frame.ScreenOrigin(x, y);
    for (std::size_t i = 0; i + 2 < args.size(); ++i) {
      if (args[i] == "mousemove") {
        args[i + 1] = std::to_string(std::stoi(args[i + 1]) + x);
        args[i + 2] = std::to_string(std::stoi(args[i + 2]) + y);
      }
    }
    args.insert(args.begin(), kXdotool);
    const pid_t pid = Spawn(args);
    ASSERT_GT(pid, 0);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) loop->Run(20ms);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool failed";
  }

  bool ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    loop->Run(timeout, done);
    return done();
  }

  // The helpers' CPU time over a while of serving the host's loop, as a
  // share of one core.
  double HelperLoadOver(std::chrono::milliseconds span) {
    const double before = HelperTreeCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    loop->Run(span);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (HelperTreeCpuSeconds() - before) / seconds;
  }

  std::string ParamTitle(Instance& instance, v3_param_id id) {
    v3_edit_controller** controller = instance.plugin->Controller();
    const int32_t count = v3_cpp_obj(controller)->get_parameter_count(controller);
    for (int32_t i = 0; i < count; ++i) {
      v3_param_info info{};
      if (v3_cpp_obj(controller)->get_parameter_info(controller, i, &info) == V3_OK && info.param_id == id) {
        return iplug::vst3::ToUtf8(info.title, 128);
      }
    }
    return {};
  }

  static inline std::unique_ptr<XvfbServer> xvfb;
  Display* display = nullptr;
  std::unique_ptr<HostRunLoop> loop;
  std::unique_ptr<LoadedModule> module;
  v3_class_info_2 classInfo{};
  HostApplication host{"editor-x11-test"};
  std::vector<std::unique_ptr<Instance>> instances;
};

// The footer's "PH. INV." button (phase invert, parameter 579) and a spot
// inside it clear of its text, in the page's 1024 x 471 layout.
constexpr int kPhaseButtonX = 566;
constexpr int kPhaseButtonY = 430;
constexpr v3_param_id kPhaseInvertId = 579;
// Spots of the page's bare background: beside the footer's buttons.
constexpr int kBareSpots[][2] = {{110, 455}, {895, 420}};

bool IsFooterYellow(const uint8_t* rgb) { return rgb[0] > 200 && rgb[1] > 150 && rgb[2] < 120; }

TEST_F(EditorInHost, ShowsThePageAndAnswersTheHostAndRealInput) {
  Instance& instance = NewInstance();
  ASSERT_NO_FATAL_FAILURE(OpenAndWait(instance));
  const v3_view_rect size = instance.frame->ViewSize();
  EXPECT_EQ(size.right - size.left, 1024);
  EXPECT_EQ(size.bottom - size.top, 471);

  // Drawn: the chart (many colours, its grid and spectrum), the meters and
  // the footer's buttons, not an empty window or an error page.
  ASSERT_TRUE(ServeUntil([&] {
    const RgbImage shot = instance.frame->Capture();
    RgbImage chart{300, 200, {}};
    for (int y = 100; y < 300; ++y)
      for (int x = 300; x < 600; ++x) chart.rgb.insert(chart.rgb.end(), shot.At(x, y), shot.At(x, y) + 3);
    return DistinctColours(shot) >= 400 && DistinctColours(chart) >= 20;
  })) << "chart not drawn";
  const RgbImage shot = instance.frame->Capture();
  ASSERT_EQ(shot.width, 1024);
  EXPECT_TRUE(IsFooterYellow(shot.At(20, 300))) << "input meter";
  EXPECT_FALSE(IsFooterYellow(shot.At(kPhaseButtonX, kPhaseButtonY))) << "phase invert starts off";
  // The window's colour before the page draws is the page's own.
  for (const auto& spot : kBareSpots)
    EXPECT_TRUE(IsBackground(shot.At(spot[0], spot[1]))) << "page background at " << spot[0] << "," << spot[1];

  // A value the host sets shows in the page: as a DAW plays automation,
  // to the controller and through the process call.
  v3_edit_controller** controller = instance.plugin->Controller();
  v3_cpp_obj(controller)->set_parameter_normalised(controller, kPhaseInvertId, 1.0);
  instance.audio->QueueParameter(kPhaseInvertId, 1.0);
  EXPECT_TRUE(ServeUntil([&] { return IsFooterYellow(instance.frame->Capture().At(kPhaseButtonX, kPhaseButtonY)); }))
      << "the host's value did not reach the page";

  // A double-click on the chart switches a band on: the host hears of it as
  // one gesture with the band's on switch at 1.
  instance.handler.edits.clear();
  Xdotool(*instance.frame, {"mousemove", "500", "150", "click", "--repeat", "2", "--delay", "80", "1"});
  const auto bandSwitchedOn = [&] {
    const auto& edits = instance.handler.edits;
    for (std::size_t i = 0; i < edits.size(); ++i) {
      if (edits[i].kind != 'p' || edits[i].value != 1.0 ||
          ParamTitle(instance, edits[i].id).rfind("Eq On/Off ", 0) != 0)
        continue;
      bool begun = false;
      bool ended = false;
      for (std::size_t j = 0; j < i; ++j) begun |= edits[j].kind == 'b' && edits[j].id == edits[i].id;
      for (std::size_t j = i + 1; j < edits.size(); ++j) ended |= edits[j].kind == 'e' && edits[j].id == edits[i].id;
      if (begun && ended) return true;
    }
    return false;
  };
  EXPECT_TRUE(ServeUntil(bandSwitchedOn))
      << "no begin/perform/end switching a band on (" << instance.handler.edits.size() << " edits)";

  // The resize handle in the bottom-right corner: dragged to x = 900, the
  // host is asked for 900 wide at the page's aspect, and the view follows.
  Xdotool(*instance.frame, {"mousemove", "1018", "466", "mousedown", "1", "mousemove", "960", "440", "mousemove", "900",
                            "420", "mouseup", "1"});
  ASSERT_TRUE(ServeUntil([&] { return !instance.frame->ResizeRequests().empty(); })) << "no resizeView";
  const v3_view_rect asked = instance.frame->ResizeRequests().back();
  EXPECT_EQ(asked.right - asked.left, 900);
  EXPECT_NEAR(asked.bottom - asked.top, 900.0 * 471.0 / 1024.0, 1.0);
  const v3_view_rect given = instance.frame->ViewSize();
  EXPECT_EQ(given.right - given.left, asked.right - asked.left);
  EXPECT_EQ(given.bottom - given.top, asked.bottom - asked.top);

  instance.frame->Close();
  EXPECT_TRUE(Helpers().empty());
}

TEST_F(EditorInHost, OpensClosesReopensSeveralAndSurvivesAnInstanceDestroyedWithItsEditorOpen) {
  Instance& first = NewInstance();
  Instance& second = NewInstance();
  ASSERT_NO_FATAL_FAILURE(OpenAndWait(first));
  ASSERT_NO_FATAL_FAILURE(Open(second)); // closed again below while its page may still be loading
  loop->Run(300ms);
  EXPECT_EQ(Helpers().size(), 2u);

  first.frame->Close();
  EXPECT_EQ(Helpers().size(), 1u);
  Open(first);
  loop->Run(300ms);
  EXPECT_EQ(Helpers().size(), 2u);

  // The second instance goes first, its editor attached; the host lets go
  // of the view afterwards without removed().
  second.audio->Stop();
  second.plugin.reset();
  loop->Run(200ms);
  second.frame->DropView();
  EXPECT_EQ(Helpers().size(), 1u);

  first.frame->Close();
  EXPECT_TRUE(Helpers().empty());
  for (const auto& instance : instances) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, instance->frame->XWindow(), &root, &parent, &children, &count);
    if (children != nullptr) XFree(children);
    EXPECT_EQ(count, 0u) << "the editor's window was left in the host's window";
    EXPECT_EQ(instance->frame->References(), 1u) << "the view kept the host's frame";
  }
}

TEST_F(EditorInHost, AttachFailsCleanlyWithoutADisplayOrWindow) {
  Instance& instance = NewInstance();
  v3_edit_controller** controller = instance.plugin->Controller();
  struct Case {
    const char* what;
    bool display;
    uintptr_t window;
  };
  const Case cases[] = {
      {"no DISPLAY", false, 0},
      {"a window that does not exist", true, 0x3fffffe},
  };
  const std::string displayName = getenv("DISPLAY");
  for (const Case& c : cases) {
    v3_plugin_view** view = v3_cpp_obj(controller)->create_view(controller, "editor");
    ASSERT_NE(view, nullptr);
    v3_cpp_obj(view)->set_frame(view, instance.frame->Interface());
    if (!c.display) unsetenv("DISPLAY");
    const uintptr_t window = c.window != 0 ? c.window : 0x1234;
    EXPECT_NE(v3_cpp_obj(view)->attached(view, reinterpret_cast<void*>(window), V3_VIEW_PLATFORM_TYPE_X11), V3_OK)
        << c.what;
    setenv("DISPLAY", displayName.c_str(), 1);
    EXPECT_TRUE(Helpers().empty()) << c.what;
    EXPECT_EQ(loop->Registrations(), 0u) << c.what;
    v3_cpp_obj(view)->set_frame(view, nullptr);
    iplug::vst3::ReleaseOf(view);
  }
  // The host keeps working: the editor opens afterwards.
  Open(instance);
  EXPECT_EQ(Helpers().size(), 1u);
}

// As DAWs close and reopen a plug-in's window: hidden and shown again
// without removed(), and attached to a window not yet shown.
TEST_F(EditorInHost, AHiddenEditorSleepsAndIsDrawnAgainWhenShown) {
  // Share of one core the helper and its browser processes may use while
  // nothing of theirs is seen; far above what they use asleep, far below
  // what a page that goes on drawing costs.
  constexpr double kAsleep = 0.05;
  // Whether they go to sleep within a while (a page may still be loading).
  const auto settles = [&] {
    for (int tries = 0; tries < 15; ++tries) {
      if (HelperLoadOver(2s) < kAsleep) return true;
    }
    return false;
  };
  Instance& instance = NewInstance();
  ASSERT_NO_FATAL_FAILURE(Open(instance, false));
  // The page loads unseen, and once loaded costs next to nothing.
  EXPECT_TRUE(settles()) << "never shown";
  instance.frame->Show();
  ASSERT_NO_FATAL_FAILURE(WaitDrawn(instance, "when first shown"));

  instance.frame->Hide();
  EXPECT_TRUE(settles()) << "hidden";
  instance.frame->Show();
  ASSERT_NO_FATAL_FAILURE(WaitDrawn(instance, "when shown again"));
  EXPECT_EQ(Helpers().size(), 1u) << "the same helper all along";
}

// The helper, or the page's own process below it, killed while the view is
// attached: the helper is reaped at once and a new one shows the page.
TEST_F(EditorInHost, AKilledHelperOrPageProcessIsReapedAndANewHelperShowsThePageAgain) {
  Instance& instance = NewInstance();
  ASSERT_NO_FATAL_FAILURE(OpenAndWait(instance));
  const auto pageProcess = [](const ProcessReading& helper) {
    for (const ProcessReading& below : ReadDescendants(helper.pid))
      if (below.program == "WebKitWebProcess") return below.pid;
    return -1;
  };
  struct Case {
    const char* what;
    std::function<int(const ProcessReading&)> victim;
  };
  const Case cases[] = {
      {"the helper", [](const ProcessReading& helper) { return helper.pid; }},
      {"the page's process", pageProcess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ProcessReading> before = Helpers();
    ASSERT_EQ(before.size(), 1u);
    const int victim = c.victim(before[0]);
    ASSERT_GT(victim, 0);
    ASSERT_EQ(kill(victim, SIGKILL), 0);

    const auto gone = [&] {
      for (const ProcessReading& helper : Helpers())
        if (helper.pid == before[0].pid) return false;
      return true;
    };
    // The run loop checks its helper every 50 ms; the bound leaves room for a
    // loaded machine, and a helper never reaped stays a zombie for good.
    EXPECT_TRUE(ServeUntil(gone, 5s)) << "the helper was not reaped within 5 s";
    ASSERT_TRUE(ServeUntil([&] { return Helpers().size() == 1; }, 5s)) << "no new helper";
    // The window shows the background, then the page again.
    ASSERT_TRUE(ServeUntil([&] { return DistinctColours(instance.frame->Capture(), 400) < 400; }, 5s));
    ASSERT_NO_FATAL_FAILURE(WaitDrawn(instance, "by the new helper"));
  }
}

TEST_F(EditorInHost, AttachedReturnsAtOnceWhileTheHelperCannotStart) {
  StandInBundle bundle("kill -STOP $$\nexec '" + StandInBundle::RealHelper() + "' \"$@\"");
  ASSERT_NO_FATAL_FAILURE(LoadModule(bundle.Path()));
  Instance& instance = NewInstance();
  ASSERT_NO_FATAL_FAILURE(Open(instance));
  // A wait on the held helper would last until a timeout of a second or
  // more; the bound is far above what attaching costs, even on a loaded
  // machine (its time is measured in bench/editor).
  if (!kSanitized) {
    EXPECT_LT(instance.frame->AttachTime(), 500ms);
  }
  ASSERT_TRUE(ServeUntil([&] {
    const std::vector<ProcessReading> helpers = Helpers();
    return helpers.size() == 1 && helpers[0].state == 'T';
  })) << "the stand-in did not stop itself";

  // While the helper is held the host goes on, and its window shows the
  // page's own background, nothing else.
  loop->Run(500ms);
  const RgbImage waiting = instance.frame->Capture();
  ASSERT_EQ(waiting.width, 1024);
  std::size_t other = 0;
  for (int y = 0; y < waiting.height; ++y)
    for (int x = 0; x < waiting.width; ++x) other += IsBackground(waiting.At(x, y)) ? 0 : 1;
  EXPECT_EQ(other, 0u) << "pixels other than the page's background before the page";

  kill(Helpers().at(0).pid, SIGCONT);
  ASSERT_NO_FATAL_FAILURE(WaitDrawn(instance, "once the helper went on"));
}

// Helpers that misbehave: no run-loop callback may keep the host's thread
// busy longer than a few milliseconds (its CPU time: on a busy machine the
// time between its start and end is mostly other programs' turns), and the
// host's memory stays bounded and returns after removed().
TEST_F(EditorInHost, MisbehavingHelpersNeitherStallNorGrowTheHost) {
  constexpr auto kLongestCallback = 20ms;
  constexpr double kGrowthMegabytes = 32.0;
  struct Case {
    const char* what;
    std::string script;
    std::chrono::milliseconds serve;
    bool replaced; // treated as dead and started again meanwhile
  };
  // The floods write a thousand lines a time, as fast as the socket takes
  // them; a stopped helper takes nothing. The scripts stay the helper's
  // process, by its name, throughout.
  const auto flood = [](const std::string& line) {
    return "l='" + line + "'\nb=\"$l\"\nfor i in 1 2 3 4 5 6 7 8 9 10; do b=\"$b\n$b\"; done\n" +
           "printf '{\"type\":\"ready\"}\\n'\nwhile printf '%s\\n' \"$b\" 2>/dev/null; do :; done";
  };
  const Case cases[] = {
      {"a flood of page set-up requests", flood(R"({"type":"navigationCompleted","success":true})"), 2s, false},
      {"a flood of messages", flood(R"({"type":"message","json":"{}"})"), 2s, false},
      {"a helper that stops reading", "printf '{\"type\":\"ready\"}\\n'\nkill -STOP $$",
       iplug::WebViewHelperProcess::kStallTimeout + 2s, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandInBundle bundle(c.script);
    ASSERT_NO_FATAL_FAILURE(LoadModule(bundle.Path()));
    Instance& instance = NewInstance();
    loop->Run(200ms);
    const double before = ResidentMegabytes();
    ASSERT_NO_FATAL_FAILURE(Open(instance));
    ASSERT_EQ(Helpers().size(), 1u);
    const int first = Helpers()[0].pid;
    // The page's one set-up, which every opening costs, comes first.
    loop->Run(500ms);
    loop->ResetLongestCallback();
    double peak = ResidentMegabytes();
    const auto end = std::chrono::steady_clock::now() + c.serve;
    while (std::chrono::steady_clock::now() < end) {
      loop->Run(100ms);
      peak = std::max(peak, ResidentMegabytes());
    }
    if (!kSanitized) {
      EXPECT_LT(loop->LongestCallbackCpu(), kLongestCallback);
      EXPECT_LT(peak - before, kGrowthMegabytes) << "grew while the helper misbehaved";
    }
    const std::vector<ProcessReading> now = Helpers();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].pid != first, c.replaced) << "helper " << first << " then " << now[0].pid;
    instance.frame->Close();
    EXPECT_TRUE(Helpers().empty());
    if (!kSanitized) {
      EXPECT_LT(ResidentMegabytes() - before, kGrowthMegabytes / 4) << "kept after removed()";
    }
    instances.clear();
  }
}

} // namespace
