// The plug-in's editor in a host's X11 window: the built bundle's view, the
// real web-view helper and page, an X server of the test's own (Xvfb), the
// host tool's window, frame and run loop, and real X input from xdotool.

// Google Test first: Xlib's macros (None, Bool) would break its names.
#include <gtest/gtest.h>

#include "tools/vst3host/EditorHost.h"
#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/LoadedModule.h"
#include "tools/vst3host/PluginInstance.h"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace zc::vst3host;
using namespace std::chrono_literals;

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kXdotool = "/usr/bin/xdotool";

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// The web-view helpers this process has started and not yet reaped.
int HelperChildren() {
  int count = 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  while (dirent* entry = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string pid, comm, state;
    long parent = 0;
    if (stat >> pid >> comm >> state >> parent && parent == getpid() && comm == "(zc-webview)") ++count;
  }
  closedir(proc);
  return count;
}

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
    if (access(kXvfb, X_OK) != 0 || access(kXdotool, X_OK) != 0) return;
    unsetenv("DISPLAY");
    // A display number of its own (other servers may run on this machine);
    // the server writes it to the pipe once it takes connections.
    for (int attempt = 0; attempt < 20; ++attempt) {
      const std::string number = std::to_string(200 + (getpid() + attempt * 7) % 700);
      if (access(("/tmp/.X" + number + "-lock").c_str(), F_OK) == 0) continue;
      int ends[2];
      if (pipe(ends) != 0) return;
      // A large screen: the page asks for a smaller editor on short screens.
      xvfb = Spawn({kXvfb, ":" + number, "-displayfd", std::to_string(ends[1]), "-screen", "0", "1920x1080x24",
                    "-nolisten", "tcp"});
      close(ends[1]);
      char written[16] = {};
      const ssize_t n = xvfb > 0 ? read(ends[0], written, sizeof written - 1) : 0;
      close(ends[0]);
      if (n > 1) {
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return;
      }
      if (xvfb > 0) waitpid(xvfb, nullptr, 0);
      xvfb = -1;
    }
  }

  static void TearDownTestSuite() {
    if (xvfb > 0) {
      kill(xvfb, SIGTERM);
      waitpid(xvfb, nullptr, 0);
    }
    xvfb = -1;
  }

  void SetUp() override {
    if (xvfb <= 0) GTEST_SKIP() << "needs Xvfb and xdotool";
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "DISPLAY=" << (getenv("DISPLAY") ? getenv("DISPLAY") : "(none)");
    loop = std::make_unique<HostRunLoop>(display);
    std::string error;
    module = LoadedModule::Load(ZC_VST3_BUNDLE_PATH, error);
    ASSERT_TRUE(module) << error;
    ASSERT_GE(FindEffectClass(module->Factory(), classInfo), 0);
  }

  void TearDown() override {
    instances.clear();
    if (loop) {
      EXPECT_EQ(loop->Registrations(), 0u) << "the view left handlers in the host's run loop";
      EXPECT_EQ(loop->References(), 1u) << "the view kept the host's run loop";
    }
    loop.reset();
    module.reset();
    if (display != nullptr) XCloseDisplay(display);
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

  void Open(Instance& instance) {
    std::string error;
    ASSERT_TRUE(instance.frame->Open(instance.plugin->Controller(), error)) << error;
  }

  void OpenAndWait(Instance& instance) {
    Open(instance);
    // Generous: a loaded machine draws the page slowly.
    ASSERT_TRUE(WaitForDrawnPage(*loop, *instance.frame, 60s)) << "the page was not drawn";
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

  static inline pid_t xvfb = -1;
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
  EXPECT_EQ(HelperChildren(), 0);
}

TEST_F(EditorInHost, OpensClosesReopensSeveralAndSurvivesAnInstanceDestroyedWithItsEditorOpen) {
  Instance& first = NewInstance();
  Instance& second = NewInstance();
  ASSERT_NO_FATAL_FAILURE(OpenAndWait(first));
  ASSERT_NO_FATAL_FAILURE(Open(second)); // closed again below while its page may still be loading
  loop->Run(300ms);
  EXPECT_EQ(HelperChildren(), 2);

  first.frame->Close();
  EXPECT_EQ(HelperChildren(), 1);
  Open(first);
  loop->Run(300ms);
  EXPECT_EQ(HelperChildren(), 2);

  // The second instance goes first, its editor attached; the host lets go
  // of the view afterwards without removed().
  second.audio->Stop();
  second.plugin.reset();
  loop->Run(200ms);
  second.frame->DropView();
  EXPECT_EQ(HelperChildren(), 1);

  first.frame->Close();
  EXPECT_EQ(HelperChildren(), 0);
  for (const auto& instance : instances) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, instance->frame->XWindow(), &root, &parent, &children, &count);
    if (children != nullptr) XFree(children);
    EXPECT_EQ(count, 0u) << "the helper's window was left in the host's window";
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
    EXPECT_EQ(HelperChildren(), 0) << c.what;
    EXPECT_EQ(loop->Registrations(), 0u) << c.what;
    v3_cpp_obj(view)->set_frame(view, nullptr);
    iplug::vst3::ReleaseOf(view);
  }
  // The host keeps working: the editor opens afterwards.
  Open(instance);
  EXPECT_EQ(HelperChildren(), 1);
}

} // namespace
