#include "framework/X11EmbedWindow.h"

#if defined(__linux__)

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

namespace iplug {
namespace {

// At most this many X events are handled in one call; X events are small,
// and the rest wait for the next call.
constexpr int kMaxEventsPerCall = 256;

// Xlib has one error handler per process, and a host's (GTK's among them)
// may end the process on any error it did not expect. While our calls run,
// errors of our connection (a window that went away meanwhile) are counted
// here and those of any other connection go to the handler we displaced.
struct TrapState {
  Display* display = nullptr;
  XErrorHandler displaced = nullptr;
  int errors = 0;
};
TrapState trapState;

int OnXError(Display* display, XErrorEvent* error) {
  if (display == trapState.display) {
    ++trapState.errors;
    return 0;
  }
  return trapState.displaced != nullptr ? trapState.displaced(display, error) : 0;
}

class ErrorTrap {
public:
  explicit ErrorTrap(Display* display) : saved(trapState) {
    trapState.display = display;
    trapState.errors = 0;
    trapState.displaced = XSetErrorHandler(&OnXError);
  }
  ~ErrorTrap() {
    // Every error of our requests arrives before the host's handler is back.
    XSync(trapState.display, False);
    XSetErrorHandler(trapState.displaced);
    trapState = saved;
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  bool Failed() {
    XSync(trapState.display, False);
    return trapState.errors != 0;
  }

private:
  TrapState saved;
};

// Spreads an 8-bit component over a visual's colour mask.
unsigned long Scaled(unsigned component, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1UL) == 0) ++shift;
  const unsigned long max = mask >> shift;
  return ((component * max + 127) / 255) << shift;
}

// The pixel of colour 0xRRGGBB in the window's visual, opaque where the
// depth has bits beyond the colour's (an alpha channel).
unsigned long PixelOf(const XWindowAttributes& attributes, std::uint32_t rgb) {
  const Visual* visual = attributes.visual;
  if (visual == nullptr || (visual->c_class != TrueColor && visual->c_class != DirectColor)) {
    const int screen = XScreenNumberOfScreen(attributes.screen);
    return (rgb & 0xFF) + ((rgb >> 8) & 0xFF) + ((rgb >> 16) & 0xFF) > 3 * 128
               ? WhitePixel(DisplayOfScreen(attributes.screen), screen)
               : BlackPixel(DisplayOfScreen(attributes.screen), screen);
  }
  const unsigned long colourBits = visual->red_mask | visual->green_mask | visual->blue_mask;
  const unsigned long depthBits = attributes.depth >= 32 ? 0xFFFFFFFFUL : (1UL << attributes.depth) - 1;
  return Scaled((rgb >> 16) & 0xFF, visual->red_mask) | Scaled((rgb >> 8) & 0xFF, visual->green_mask) |
         Scaled(rgb & 0xFF, visual->blue_mask) | (depthBits & ~colourBits);
}

} // namespace

X11EmbedWindow::~X11EmbedWindow() { Close(); }

bool X11EmbedWindow::Open(std::uint64_t hostWindow, int width, int height, std::uint32_t background,
                          std::string& error) {
  Close();
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    error = "no X display (DISPLAY is not set)";
    return false;
  }
  if (hostWindow == 0 || width <= 0 || height <= 0) {
    error = "no window to show the editor in";
    return false;
  }
  display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    error = std::string("cannot open the X display ") + name;
    return false;
  }
  {
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    const Window parent = static_cast<Window>(hostWindow);
    if (XGetWindowAttributes(display, parent, &attributes) == 0 || trap.Failed()) {
      error = "no such window on the X display";
    } else {
      own = XCreateSimpleWindow(display, parent, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                0, PixelOf(attributes, background));
      XSelectInput(display, own, StructureNotifyMask);
      XMapWindow(display, own);
      if (trap.Failed()) error = "cannot make a window in the host's window";
    }
  }
  if (!error.empty()) {
    own = 0;
    Close();
    return false;
  }
  host = hostWindow;
  gone = false;
  WatchAncestors();
  UpdateShown();
  return true;
}

void X11EmbedWindow::Close() {
  if (display == nullptr) return;
  {
    ErrorTrap trap(display);
    for (const std::uint64_t window : ancestors) XSelectInput(display, static_cast<Window>(window), NoEventMask);
    if (own != 0 && !gone) XDestroyWindow(display, static_cast<Window>(own));
  }
  XCloseDisplay(display);
  display = nullptr;
  ancestors.clear();
  own = 0;
  host = 0;
  shown = false;
}

int X11EmbedWindow::ConnectionDescriptor() const { return display != nullptr ? ConnectionNumber(display) : -1; }

void X11EmbedWindow::Resize(int width, int height) {
  if (display == nullptr || gone || width <= 0 || height <= 0) return;
  ErrorTrap trap(display);
  XResizeWindow(display, static_cast<Window>(own), static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void X11EmbedWindow::WatchAncestors() {
  ErrorTrap trap(display);
  std::vector<std::uint64_t> chain;
  Window window = static_cast<Window>(own);
  while (true) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) break;
    if (children != nullptr) XFree(children);
    if (parent == 0 || parent == root) break;
    chain.push_back(parent);
    window = parent;
  }
  for (const std::uint64_t old : ancestors) {
    if (std::find(chain.begin(), chain.end(), old) == chain.end())
      XSelectInput(display, static_cast<Window>(old), NoEventMask);
  }
  // Only structure: this connection's own selection, beside the host's.
  for (const std::uint64_t above : chain) XSelectInput(display, static_cast<Window>(above), StructureNotifyMask);
  ancestors = std::move(chain);
}

void X11EmbedWindow::UpdateShown() {
  if (gone) {
    shown = false;
    return;
  }
  ErrorTrap trap(display);
  XWindowAttributes attributes{};
  shown = XGetWindowAttributes(display, static_cast<Window>(own), &attributes) != 0 && !trap.Failed() &&
          attributes.map_state == IsViewable;
}

bool X11EmbedWindow::ReadEvents() {
  if (display == nullptr) return false;
  const bool wasShown = shown;
  const bool wasGone = gone;
  bool mapped = false;
  bool moved = false;
  {
    ErrorTrap trap(display);
    for (int handled = 0; handled < kMaxEventsPerCall && XPending(display) > 0; ++handled) {
      XEvent event;
      XNextEvent(display, &event);
      switch (event.type) {
      case MapNotify:
      case UnmapNotify: mapped = true; break;
      case ReparentNotify: moved = true; break;
      case DestroyNotify: {
        const std::uint64_t window = event.xdestroywindow.window;
        if (window == own || window == host) gone = true;
        moved = true;
        break;
      }
      default: break;
      }
    }
  }
  if (moved && !gone) WatchAncestors();
  if (mapped || moved) UpdateShown();
  return shown != wasShown || gone != wasGone;
}

} // namespace iplug

#endif
