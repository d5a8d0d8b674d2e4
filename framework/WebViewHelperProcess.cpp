#include "framework/WebViewHelperProcess.h"

#if !defined(_WIN32)

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace iplug {

WebViewHelperProcess::~WebViewHelperProcess() { Stop(); }

std::string WebViewHelperProcess::ProgramBesideModule() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&WebViewHelperProcess::ProgramBesideModule), &info) == 0 ||
      info.dli_fname == nullptr)
    return {};
  char resolved[PATH_MAX];
  if (::realpath(info.dli_fname, resolved) == nullptr) return {};
  std::string path(resolved);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1) + kProgramName;
}

bool WebViewHelperProcess::Start(const std::string& program, std::uint64_t parent, int width, int height,
                                 std::chrono::milliseconds timeout, std::string& error) {
  Stop();
  if (parent == 0 || width <= 0 || height <= 0) {
    error = "no window to show the editor in";
    return false;
  }
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    error = "no X display (DISPLAY is not set)";
    return false;
  }
  if (!process.Start(
          program,
          {"--parent", std::to_string(parent), "--width", std::to_string(width), "--height", std::to_string(height)},
          error))
    return false;
  hungUp = false;
  input = JsonLineBuffer();

  // The helper reports {"type": "ready"} once its window sits in the parent.
  // Nothing else comes before it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool ready = false;
  while (!ready) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      error = "the web-view helper did not start in time";
      break;
    }
    pollfd fd{process.Socket(), POLLIN, 0};
    const int polled = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno != EINTR) {
      error = "cannot wait for the web-view helper";
      break;
    }
    if (polled <= 0) continue;
    std::vector<nlohmann::json> events;
    const bool open = ReadAvailable(events);
    for (const nlohmann::json& event : events) ready = ready || event.value("type", std::string()) == "ready";
    if (!open && !ready) {
      error = "the web-view helper ended before showing a window (no display, or no such window)";
      break;
    }
  }
  if (!ready) {
    process.Stop(std::chrono::milliseconds(0));
    return false;
  }
  stopWriting = false;
  writer = std::thread([this] { WriteLines(); });
  return true;
}

void WebViewHelperProcess::Send(const nlohmann::json& line) {
  if (!process.Started() || hungUp) return;
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text.push_back('\n');
  {
    std::lock_guard lock(outputMutex);
    output.push_back(std::move(text));
  }
  outputReady.notify_one();
}

void WebViewHelperProcess::WriteLines() {
  std::unique_lock lock(outputMutex);
  while (true) {
    outputReady.wait(lock, [this] { return stopWriting || !output.empty(); });
    if (output.empty()) return;
    std::string text = std::move(output.front());
    output.pop_front();
    lock.unlock();
    std::size_t written = 0;
    bool failed = false;
    while (written < text.size()) {
      const ssize_t n = ::send(process.Socket(), text.data() + written, text.size() - written, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed = true;
        break;
      }
      written += static_cast<std::size_t>(n);
    }
    lock.lock();
    outputReady.notify_all(); // Stop may be waiting for the last line to go
    if (failed) {
      // The helper has gone: nothing more can reach it.
      output.clear();
      return;
    }
  }
}

bool WebViewHelperProcess::ReadAvailable(std::vector<nlohmann::json>& events) {
  char chunk[65536];
  while (true) {
    const ssize_t n = ::recv(process.Socket(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      for (nlohmann::json& event : input.Append(std::string_view(chunk, static_cast<std::size_t>(n))))
        events.push_back(std::move(event));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

std::vector<nlohmann::json> WebViewHelperProcess::ReadEvents() {
  std::vector<nlohmann::json> events;
  if (!process.Started() || hungUp) return events;
  if (!ReadAvailable(events)) hungUp = true;
  return events;
}

void WebViewHelperProcess::Stop() {
  if (!process.Started()) return;
  if (writer.joinable()) {
    Send({{"type", "quit"}});
    {
      // Give the quit line a moment to go out; a stuck helper is cut off below.
      std::unique_lock lock(outputMutex);
      stopWriting = true;
      outputReady.notify_all();
      outputReady.wait_for(lock, std::chrono::milliseconds(200), [this] { return output.empty(); });
    }
    ::shutdown(process.Socket(), SHUT_RDWR);
    writer.join();
  }
  {
    std::lock_guard lock(outputMutex);
    output.clear();
  }
  process.Stop();
  hungUp = false;
}

} // namespace iplug

#endif
