/*
 * Runs the web-view helper as a child process and talks to it in JSON lines over one socket. Start
 * spawns it and resets the per-helper state, then starts a writer thread; Send and SendLatest size
 * and queue lines under outputMutex, and WriteLines writes them out. NextEvent reads without
 * blocking on the UI thread, and Check turns the shared flags and times into a Health. Start and
 * the destructor both call Stop first, and Stop ends the writer before the process goes.
 */
#include "framework/WebViewHelperProcess.h"

#if !defined(_WIN32)

#include <dlfcn.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace iplug {
namespace {

// About the bytes a line holds and takes on the socket: its texts, and a
// little for everything else. Lines are flat objects of texts and numbers.
std::size_t LineSize(const nlohmann::json& line) {
  // A fixed cost per line and per key; numbers and booleans add only their key's cost. Example:
  // {"type":"load","html":<ten chars>} gives 16 + (4+8+4) + (4+8+10) = 54.
  std::size_t size = 16;
  for (const auto& [key, value] : line.items()) {
    size += key.size() + 8;
    if (value.is_string())
      size += value.get_ref<const std::string&>().size();
    else if (value.is_structured())
      size += value.dump().size();
  }
  return size;
}

} // namespace

WebViewHelperProcess::WebViewHelperProcess() = default;

WebViewHelperProcess::~WebViewHelperProcess() { Stop(); }

std::string WebViewHelperProcess::ProgramBesideModule() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&WebViewHelperProcess::ProgramBesideModule), &info) == 0 ||
      info.dli_fname == nullptr)
    return {};
  char resolved[PATH_MAX];
  // The path is resolved through links, so the helper is looked for beside the real file:
  // /p/lib/plug.so gives /p/lib/zc-webview.
  if (::realpath(info.dli_fname, resolved) == nullptr) return {};
  std::string path(resolved);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1) + kProgramName;
}

bool WebViewHelperProcess::Start(const Launch& launch, std::string& error) {
  Stop();
  // The window and size are checked before anything is spawned, so a bad launch leaves no process
  // behind.
  if (launch.parent == 0 || launch.width <= 0 || launch.height <= 0 || launch.width > kMaxSide ||
      launch.height > kMaxSide) {
    error = "no window to show the editor in";
    return false;
  }
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    error = "no X display (DISPLAY is not set)";
    return false;
  }
  char background[8];
  // Masked to 24 bits and written as six hex digits, e.g. 0xFF336699 gives "336699"; eight bytes
  // hold those and the terminator.
  std::snprintf(background, sizeof background, "%06X", static_cast<unsigned>(launch.background & 0xFFFFFF));
  if (!process.Start(launch.program,
                     {"--parent", std::to_string(launch.parent), "--width", std::to_string(launch.width), "--height",
                      std::to_string(launch.height), "--background", background},
                     error))
    return false;
  // Reset only after a successful spawn; a fresh input buffer drops any partial line the previous
  // helper left.
  started = Clock::now();
  ready = false;
  hungUp = false;
  loadsUnanswered = 0;
  input = JsonLineBuffer(kMaxEventLine);
  events.clear();
  {
    std::lock_guard lock(outputMutex);
    output.Clear();
    writing = false;
    stopWriting = false;
    writeFailed = false;
    overflowed = false;
    lastProgress = started;
  }
  writer = std::thread([this] { WriteLines(); });
  return true;
}

void WebViewHelperProcess::Send(const nlohmann::json& line) { Enqueue(line, {}); }

void WebViewHelperProcess::SendLatest(std::string_view key, const nlohmann::json& line) { Enqueue(line, key); }

void WebViewHelperProcess::Enqueue(const nlohmann::json& line, std::string_view key) {
  if (!process.Started() || hungUp) return;
  const auto type = line.find("type");
  const bool load = type != line.end() && type->is_string() && *type == "load";
  const std::size_t size = LineSize(line);
  {
    std::lock_guard lock(outputMutex);
    if (overflowed || writeFailed) return;
    if (output.Bytes() + size > kMaxWaitingBytes) {
      // Nothing is dropped from the middle of what the page is told: the
      // helper is let go instead, and a new one starts from the whole state.
      overflowed = true;
      return;
    }
    // The time a line waits for an idle writer counts from now.
    if (!writing && output.Empty()) lastProgress = Clock::now();
    if (key.empty())
      output.Push(line, size);
    else
      output.PushLatest(key, line, size);
  }
  if (load) ++loadsUnanswered;
  outputReady.notify_one();
}

void WebViewHelperProcess::HoldLatest(bool hold) {
  {
    std::lock_guard lock(outputMutex);
    // As in Enqueue, an idle writer restarts the stall clock; the notify wakes the writer when a
    // release lets held lines go.
    if (!writing && output.Empty()) lastProgress = Clock::now();
    output.Hold(hold);
  }
  outputReady.notify_one();
}

void WebViewHelperProcess::WriteLines() {
  std::unique_lock lock(outputMutex);
  while (true) {
    outputReady.wait(lock, [this] { return stopWriting || !output.Empty(); });
    if (stopWriting) return;
    nlohmann::json line;
    output.Pop(line);
    // Set while locked, so Check counts a line in flight as waiting; the dump and send run
    // unlocked, so Enqueue and Check on the UI thread never wait on the socket.
    writing = true;
    lock.unlock();
    // Invalid UTF-8 is replaced instead of throwing, which would end this thread.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line = nullptr;
    const bool written = WriteText(text.data(), text.size()) && WriteText("\n", 1);
    lock.lock();
    writing = false;
    if (!written) {
      // The helper has gone: nothing more can reach it.
      writeFailed = true;
      output.Clear();
      return;
    }
  }
}

bool WebViewHelperProcess::WriteText(const char* data, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
    const ssize_t n = ::send(process.Socket(), data + written, size - written, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
    std::lock_guard lock(outputMutex);
    // Stamped on each partial send, so a helper reading slowly but steadily is not reported
    // Stalled.
    lastProgress = Clock::now();
  }
  return true;
}

bool WebViewHelperProcess::NextEvent(nlohmann::json& event) {
  while (events.empty()) {
    if (!process.Started() || hungUp) return false;
    // Never blocks: EAGAIN means nothing has arrived yet, while zero bytes or another error mean
    // the helper closed its end.
    const ssize_t n = ::recv(process.Socket(), chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n <= 0) {
      hungUp = true;
      return false;
    }
    for (nlohmann::json& line : input.Append(std::string_view(chunk.data(), static_cast<std::size_t>(n)))) {
      const auto type = line.find("type");
      const bool typed = type != line.end() && type->is_string();
      if (typed && *type == "ready") {
        ready = true;
        continue;
      }
      if (typed && *type == "navigationCompleted") {
        // With one load outstanding, the first completion passes and any further one is dropped.
        if (loadsUnanswered == 0) continue;
        --loadsUnanswered;
      }
      events.push_back(std::move(line));
    }
    // One read per call at most when it brought no event: the rest waits
    // for the next call.
    if (events.empty()) return false;
  }
  event = std::move(events.front());
  events.pop_front();
  return true;
}

WebViewHelperProcess::Health WebViewHelperProcess::Check(Clock::time_point now) {
  if (!process.Started() || process.Reaped()) return Health::Ended;
  // A hung-up helper is not Ended until the events already read have been taken, so none are lost.
  if (hungUp && events.empty()) return Health::Ended;
  if (!ready && now - started > kStartTimeout) return Health::NeverReady;
  std::lock_guard lock(outputMutex);
  if (writeFailed) return Health::Ended;
  if (overflowed) return Health::Overflowed;
  // Stalled needs pending output: a helper with nothing to read never times out.
  if ((writing || !output.Empty()) && now - lastProgress > kStallTimeout) return Health::Stalled;
  return Health::Running;
}

void WebViewHelperProcess::Stop() {
  if (writer.joinable()) {
    // The socket is shut, not closed, until the writer has gone: a blocked
    // send returns, and the descriptor cannot be reused under it.
    ::shutdown(process.Socket(), SHUT_RDWR);
    {
      std::lock_guard lock(outputMutex);
      stopWriting = true;
    }
    outputReady.notify_all();
    writer.join();
  }
  {
    std::lock_guard lock(outputMutex);
    output.Clear();
  }
  process.Stop();
  events.clear();
  hungUp = false;
  ready = false;
}

} // namespace iplug

#endif
