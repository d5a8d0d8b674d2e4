#pragma once
// A window of the plug-in's own inside a host's X11 window, on an X
// connection of its own, that the web-view helper's window sits in:
// - it outlives any one helper, so that a host which follows what is embedded
//   in its window (a GTK socket adopts the first window put into it, and is
//   destroyed when that window goes) only ever sees this one, made at
//   attachment and destroyed at removal, while helpers come and go inside it;
// - it shows the page's background colour from its first frame;
// - it tells whether the host shows it: mapped, and every window above it
//   mapped (a host hides, withdraws or iconifies its window by unmapping it
//   or a window above it).
// UI thread only. Xlib's error handler is the process's, so every call runs
// with a handler of ours that keeps this connection's errors from the host's.

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

namespace iplug {

class X11EmbedWindow {
public:
  X11EmbedWindow() = default;
  ~X11EmbedWindow();
  X11EmbedWindow(const X11EmbedWindow&) = delete;
  X11EmbedWindow& operator=(const X11EmbedWindow&) = delete;

  // A window of width x height in hostWindow, filled with background
  // (0xRRGGBB). False, with the reason, when there is no X display or no
  // such window; nothing is left open then.
  bool Open(std::uint64_t hostWindow, int width, int height, std::uint32_t background, std::string& error);
  void Close();
  bool IsOpen() const { return display != nullptr; }
  std::uint64_t Id() const { return own; }
  // The connection, for the host's run loop to watch; -1 when closed.
  int ConnectionDescriptor() const;
  void Resize(int width, int height);

  // Handles what the X server has sent (a bounded number of events at a
  // time; the rest stays for the next call) and follows changes above the
  // window. True when Shown() or HostWindowGone() changed.
  bool ReadEvents();
  bool Shown() const { return shown; }
  // The host has destroyed its window (and so this one).
  bool HostWindowGone() const { return gone; }

private:
  // Watches the structure of every window from this one up to the root's
  // child, so that a map, unmap or reparent anywhere above is seen.
  void WatchAncestors();
  void UpdateShown();

  _XDisplay* display = nullptr;
  std::uint64_t host = 0;
  std::uint64_t own = 0;
  std::vector<std::uint64_t> ancestors;
  bool shown = false;
  bool gone = false;
};

} // namespace iplug
