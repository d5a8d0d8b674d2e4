/*
 * Carries JSON messages as lines over stdout and stdin. Send writes one complete line and flushes
 * it. Receive polls stdin once, reads one chunk and passes it to a line buffer that keeps partial
 * lines across calls, so a message split over two reads is returned once its newline arrives.
 * After end of input or a read error, closed stays set and every later Receive returns nothing.
 */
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
  // An indent of -1 keeps the message on one line; the replace handler substitutes invalid UTF-8
  // instead of throwing.
  const std::string line = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  // Flushing each line makes it visible to the driver at once despite the full buffering.
  std::fflush(stdout);
}

std::vector<nlohmann::json> LineChannel::Receive(int timeoutMs) {
  std::vector<nlohmann::json> messages;
  if (closed) return messages;
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  const int ready = ::poll(&fd, 1, timeoutMs);
  if (ready <= 0) return messages;
  char chunk[65536];
  const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
  if (n <= 0) {
    // An interrupted read leaves the channel open for the next call.
    if (n == 0 || errno != EINTR) closed = true;
    return messages;
  }
  const std::size_t droppedBefore = lines.DroppedLines();
  messages = lines.Append(std::string_view(chunk, static_cast<std::size_t>(n)));
  if (lines.DroppedLines() != droppedBefore)
    std::fprintf(stderr, "editor-host: ignoring input lines that are not JSON objects\n");
  return messages;
}

} // namespace editor_host
