#if !defined(_WIN32)

#include "platform/BoundedFileRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zc::platform {

std::optional<std::vector<std::uint8_t>> ReadBoundedRegularFile(const std::string& path, std::size_t maxBytes) {
  // Non-blocking, so that opening a pipe with no writer returns at once.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> result;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
      static_cast<unsigned long long>(info.st_size) <= maxBytes) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t done = 0;
    bool failed = false;
    while (done < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed = true;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // A file that grew past what it announced is read no further.
    if (!failed && done <= maxBytes && done < bytes.size()) {
      bytes.resize(done);
      result = std::move(bytes);
    }
  }
  close(fd);
  return result;
}

} // namespace zc::platform

#endif
