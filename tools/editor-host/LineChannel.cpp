#include "LineChannel.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace editor_host {

LineChannel::LineChannel() {
  // Large pages of output: let stdio buffer them and flush once a line.
  std::setvbuf(stdout, nullptr, _IOFBF, 1 << 20);
}

void LineChannel::Send(const nlohmann::json& message) {
  const std::string line = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::vector<nlohmann::json> LineChannel::Receive(int timeoutMs) {
  std::vector<nlohmann::json> messages;
  if (closed)
    return messages;
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  const int ready = ::poll(&fd, 1, timeoutMs);
  if (ready <= 0)
    return messages;
  char chunk[65536];
  const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
  if (n <= 0) {
    if (n == 0 || errno != EINTR)
      closed = true;
    return messages;
  }
  pending.append(chunk, static_cast<std::size_t>(n));
  std::size_t start = 0;
  for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
    const std::string_view line(pending.data() + start, end - start);
    start = end + 1;
    if (line.empty())
      continue;
    try {
      nlohmann::json message = nlohmann::json::parse(line);
      if (message.is_object())
        messages.push_back(std::move(message));
      else
        std::fprintf(stderr, "editor-host: ignoring a line that is not an object\n");
    } catch (const nlohmann::json::exception& e) {
      std::fprintf(stderr, "editor-host: ignoring a malformed line: %s\n", e.what());
    }
  }
  pending.erase(0, start);
  return messages;
}

} // namespace editor_host
