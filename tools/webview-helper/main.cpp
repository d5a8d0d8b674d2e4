// zc-webview: shows the plug-in's editor page inside a host's X11 window.
// The plug-in starts it (never through a shell) with the id of the window to
// show the page in, the editor size and the page's background colour, joined
// to it by one socket on standard input and output: commands come in as the
// web view's lines (see framework/LineWebView.h), the page's events go out
// the same way. GTK 3 and WebKitGTK live only in this process, so a host
// built on another toolkit never loads them.
//
// The window is undecorated, painted in the page's background colour,
// realized, reparented into the given window before it is mapped, then
// shown. It quits on "quit", at the end of its input, and when that window
// is destroyed.

#include "framework/JsonLines.h"
#include "framework/WebViewHelperProcess.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

using nlohmann::json;

constexpr int kMaxSide = iplug::WebViewHelperProcess::kMaxSide;

struct Options {
  Window parent = 0;
  int width = 0;
  int height = 0;
  unsigned background = 0xFFFFFF; // 0xRRGGBB
};

[[noreturn]] void Usage(const char* problem) {
  std::fprintf(stderr,
               "zc-webview: %s\n"
               "usage: zc-webview --parent X11_WINDOW_ID --width PIXELS --height PIXELS [--background RRGGBB]\n"
               "(started by the plug-in; commands on standard input, events on standard output)\n",
               problem);
  std::exit(2);
}

unsigned long long PositiveNumber(const char* text, unsigned long long max) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || value == 0 || value > max) Usage("expected a positive whole number");
  return value;
}

unsigned Colour(const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 16);
  if (std::strlen(text) != 6 || end != text + 6 || errno != 0) Usage("expected a colour as six hexadecimal digits");
  return static_cast<unsigned>(value);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--background")
      options.background = Colour(argv[i + 1]);
    else if (name == "--parent")
      options.parent = static_cast<Window>(PositiveNumber(argv[i + 1], 0xFFFFFFFFull));
    else if (name == "--width")
      options.width = static_cast<int>(PositiveNumber(argv[i + 1], kMaxSide));
    else if (name == "--height")
      options.height = static_cast<int>(PositiveNumber(argv[i + 1], kMaxSide));
    else
      Usage("unknown option");
  }
  if (argc % 2 == 0 || options.parent == 0 || options.width == 0 || options.height == 0)
    Usage("--parent, --width and --height are needed");
  return options;
}

class Helper {
public:
  Helper(const Options& opts, int plugInChannel) : options(opts), channel(plugInChannel) {}

  // The window embedded and shown; false (with the reason on stderr) when
  // the host's window does not exist.
  bool Open() {
    display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    XWindowAttributes attributes;
    gdk_x11_display_error_trap_push(gdkDisplay);
    const Status found = XGetWindowAttributes(display, options.parent, &attributes);
    // Destruction of the host's window ends this process.
    XSelectInput(display, options.parent, StructureNotifyMask);
    if (gdk_x11_display_error_trap_pop(gdkDisplay) != 0 || found == 0) {
      std::fprintf(stderr, "zc-webview: no window 0x%lx on this display\n", options.parent);
      return false;
    }
    gdk_window_add_filter(nullptr, &Helper::FilterEvent, this);

    // The window first, embedded and shown: the plug-in waits for that
    // much; the web view (the slower part) follows.
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
    PaintBackground();
    // GTK destroys the window itself when the host's window (and so ours)
    // goes first.
    g_signal_connect(window, "destroy", G_CALLBACK(&Helper::OnWindowDestroyed), this);
    gtk_widget_realize(window);
    own = gdk_x11_window_get_xid(gtk_widget_get_window(window));
    XReparentWindow(display, own, options.parent, 0, 0);
    XSync(display, False);
    gtk_widget_show(window);
    gdk_display_sync(gdkDisplay);
    Emit({{"type", "ready"}});

    content = webkit_user_content_manager_new();
    view = NewWebView(content);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(view, "load-changed", G_CALLBACK(&Helper::OnLoadChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(&Helper::OnLoadFailed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&Helper::OnWebProcessTerminated), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(&Helper::OnDecidePolicy), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(&Helper::OnContextMenu), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(&Helper::OnScriptDialog), this);
    g_signal_connect(view, "button-press-event", G_CALLBACK(&Helper::OnButtonPress), this);
    gtk_widget_show(GTK_WIDGET(view));

    g_unix_fd_add(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &Helper::OnInput, this);
    return true;
  }

  bool Failed() const { return failed; }

  void Close() {
    if (window != nullptr) gtk_widget_destroy(window);
    window = nullptr;
    if (content != nullptr) g_object_unref(content);
    content = nullptr;
  }

private:
  // One local document that never navigates, on any machine, with or
  // without a GPU: the smallest caches, no page kept for going back, and the
  // page painted without accelerated compositing. Under software GL that
  // compositing redraws the whole page through the GL rasterizer on every
  // frame the chart draws, and costs its start-up and memory besides; without
  // it only what changed is painted, and GL serves the chart's canvas alone.
  static WebKitWebView* NewWebView(WebKitUserContentManager* content) {
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitWebView* made = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
    WebKitSettings* settings = webkit_web_view_get_settings(made);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    return made;
  }

  // The page's own background under the (transparent) web view until the
  // page draws, instead of the toolkit theme's grey.
  void PaintBackground() {
    char rule[64];
    std::snprintf(rule, sizeof rule, "window { background-color: #%06X; }", options.background & 0xFFFFFFu);
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, rule, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
  }

  void Emit(const json& event) {
    std::string line = event.dump(-1, ' ', false, json::error_handler_t::replace);
    line.push_back('\n');
    std::size_t written = 0;
    while (written < line.size()) {
      const ssize_t n = ::write(channel, line.data() + written, line.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Quit(); // the plug-in has gone
        return;
      }
      written += static_cast<std::size_t>(n);
    }
  }

  void Quit() {
    if (!quitting) gtk_main_quit();
    quitting = true;
  }

  static gboolean OnInput(gint fd, GIOCondition condition, gpointer self) {
    auto* helper = static_cast<Helper*>(self);
    char chunk[65536];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0 && !(n < 0 && errno == EINTR)) {
      helper->Quit();
      return G_SOURCE_REMOVE;
    }
    if (n > 0) {
      for (const json& command : helper->input.Append(std::string_view(chunk, static_cast<std::size_t>(n))))
        helper->Handle(command);
    }
    (void)condition;
    return helper->quitting ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
  }

  static std::string Text(const json& command, const char* key) {
    const auto it = command.find(key);
    return it != command.end() && it->is_string() ? it->get<std::string>() : std::string();
  }

  static int Number(const json& command, const char* key, int fallback) {
    const auto it = command.find(key);
    return it != command.end() && it->is_number_integer() ? it->get<int>() : fallback;
  }

  static bool Flag(const json& command, const char* key, bool fallback) {
    const auto it = command.find(key);
    return it != command.end() && it->is_boolean() ? it->get<bool>() : fallback;
  }

  void Handle(const json& command) {
    const std::string type = Text(command, "type");
    if (type == "addScript") {
      WebKitUserScript* script =
          webkit_user_script_new(Text(command, "script").c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, script);
      webkit_user_script_unref(script);
    } else if (type == "messageHandler") {
      const std::string name = Text(command, "name");
      if (name.empty()) return;
      const std::string signal = "script-message-received::" + name;
      g_signal_connect(content, signal.c_str(), G_CALLBACK(&Helper::OnScriptMessage), this);
      webkit_user_content_manager_register_script_message_handler(content, name.c_str());
    } else if (type == "load") {
      // The document as a string: no file and no URL to read it from.
      webkit_web_view_load_html(view, Text(command, "html").c_str(), nullptr);
    } else if (type == "execute") {
      const std::string script = Text(command, "script");
      webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    } else if (type == "bounds") {
      const int left = Number(command, "left", 0);
      const int top = Number(command, "top", 0);
      const int width = Number(command, "right", 0) - left;
      const int height = Number(command, "bottom", 0) - top;
      if (window != nullptr && width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide) {
        gtk_window_resize(GTK_WINDOW(window), width, height);
        XMoveWindow(display, own, left, top);
      }
    } else if (type == "visible") {
      if (window == nullptr) return;
      if (Flag(command, "visible", true))
        gtk_widget_show(window);
      else
        gtk_widget_hide(window);
    } else if (type == "settings") {
      WebKitSettings* settings = webkit_web_view_get_settings(view);
      webkit_settings_set_enable_javascript(settings, Flag(command, "scriptEnabled", true));
      webkit_settings_set_enable_developer_extras(settings, Flag(command, "devToolsEnabled", false));
      scriptDialogs = Flag(command, "defaultScriptDialogsEnabled", true);
      webMessages = Flag(command, "webMessageEnabled", true);
      contextMenus = Flag(command, "defaultContextMenusEnabled", false);
    } else if (type == "background") {
      const GdkRGBA colour{Number(command, "red", 0) / 255.0, Number(command, "green", 0) / 255.0,
                           Number(command, "blue", 0) / 255.0, Number(command, "alpha", 255) / 255.0};
      webkit_web_view_set_background_color(view, &colour);
    } else if (type == "hostKey") {
      SendKeyToParent(static_cast<KeySym>(Number(command, "keysym", XK_space)));
    } else if (type == "quit") {
      Quit();
    } else {
      std::fprintf(stderr, "zc-webview: unknown command \"%s\"\n", type.c_str());
    }
  }

  // A key the page passes on to the host: press and release, to the host's
  // window, as the host would receive it from the keyboard.
  void SendKeyToParent(KeySym keysym) {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (code == 0) return;
    XKeyEvent key{};
    key.display = display;
    key.window = options.parent;
    key.root = DefaultRootWindow(display);
    key.subwindow = None;
    key.time = CurrentTime;
    key.same_screen = True;
    key.keycode = code;
    key.type = KeyPress;
    XSendEvent(display, options.parent, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
    key.type = KeyRelease;
    XSendEvent(display, options.parent, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
    XFlush(display);
  }

  static void OnWindowDestroyed(GtkWidget* /*widget*/, gpointer self) {
    auto* helper = static_cast<Helper*>(self);
    helper->window = nullptr;
    helper->Quit();
  }

  static GdkFilterReturn FilterEvent(GdkXEvent* xevent, GdkEvent* /*event*/, gpointer self) {
    auto* helper = static_cast<Helper*>(self);
    const auto* x = static_cast<const XEvent*>(xevent);
    if (x->type == DestroyNotify && x->xdestroywindow.window == helper->options.parent) helper->Quit();
    return GDK_FILTER_CONTINUE;
  }

  // Keys need the X focus, which a host or window manager keeps otherwise.
  static gboolean OnButtonPress(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
    auto* helper = static_cast<Helper*>(self);
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    XSetInputFocus(helper->display, helper->own, RevertToParent, CurrentTime);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    return FALSE;
  }

  static void OnScriptMessage(WebKitUserContentManager* /*manager*/, WebKitJavascriptResult* result, gpointer self) {
    auto* helper = static_cast<Helper*>(self);
    if (!helper->webMessages) return;
    gchar* text = jsc_value_to_json(webkit_javascript_result_get_js_value(result), 0);
    if (text == nullptr) return;
    helper->Emit({{"type", "message"}, {"json", text}});
    g_free(text);
  }

  static void OnLoadChanged(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer self) {
    auto* helper = static_cast<Helper*>(self);
    if (event == WEBKIT_LOAD_STARTED)
      helper->loadFailed = false;
    else if (event == WEBKIT_LOAD_FINISHED)
      helper->Emit({{"type", "navigationCompleted"}, {"success", !helper->loadFailed}});
  }

  // The page is gone with its process: this helper ends too, so that the
  // plug-in starts a new one with the page and its whole state.
  static void OnWebProcessTerminated(WebKitWebView* /*view*/, WebKitWebProcessTerminationReason reason, gpointer self) {
    std::fprintf(stderr, "zc-webview: the page's process ended (%s)\n",
                 reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "stopped");
    auto* helper = static_cast<Helper*>(self);
    helper->failed = true;
    helper->Quit();
  }

  static gboolean OnLoadFailed(WebKitWebView* /*view*/, WebKitLoadEvent /*event*/, gchar* /*uri*/, GError* /*error*/,
                               gpointer self) {
    static_cast<Helper*>(self)->loadFailed = true;
    return FALSE;
  }

  // A page that opens a window: reported to the plug-in, which decides what
  // to do with the link; no second web view is ever made here.
  static gboolean OnDecidePolicy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    static_cast<Helper*>(self)->Emit({{"type", "newWindow"}, {"uri", uri != nullptr ? uri : ""}});
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self) {
    return static_cast<Helper*>(self)->contextMenus ? FALSE : TRUE;
  }

  static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer self) {
    return static_cast<Helper*>(self)->scriptDialogs ? FALSE : TRUE;
  }

  const Options options;
  const int channel;
  Display* display = nullptr;
  Window own = 0;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  iplug::JsonLineBuffer input;
  bool quitting = false;
  bool failed = false;
  bool loadFailed = false;
  bool scriptDialogs = true;
  bool webMessages = true;
  bool contextMenus = false;
};

} // namespace

// The socket to the plug-in moves off standard input and output, which then
// read nothing and write to standard error: WebKit's processes inherit those,
// and must neither hold the plug-in's socket (its end would not see this
// process go while they live) nor write into it.
int TakePlugInChannel() {
  const int channel = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (channel < 0 || nothing < 0 || ::dup2(nothing, STDIN_FILENO) < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::fprintf(stderr, "zc-webview: cannot set up the plug-in's socket\n");
    std::exit(1);
  }
  ::close(nothing);
  return channel;
}

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const int channel = TakePlugInChannel();
  std::signal(SIGPIPE, SIG_IGN);
  // The host's window is an X11 window, whatever the desktop's session is.
  g_setenv("GDK_BACKEND", "x11", TRUE);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "zc-webview: cannot open the X display\n");
    return 1;
  }
  Helper helper(options, channel);
  if (!helper.Open()) return 1;
  gtk_main();
  helper.Close();
  return helper.Failed() ? 1 : 0;
}
