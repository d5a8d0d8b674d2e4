/*
 * Reads a regular file on POSIX systems: its type and size come from fstat on the opened
 * descriptor, and ReadUpToAnnouncedSize drives the reads through a callback over that descriptor.
 */
#if !defined(_WIN32)

#include "platform/BoundedFileRead.h"
#include "platform/ReadUpToAnnouncedSize.h"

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
  // Testing the open descriptor rather than the path checks the very file that is read; anything
  // else leaves result empty.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0) {
    result = ReadUpToAnnouncedSize(static_cast<unsigned long long>(info.st_size), maxBytes,
                                   [fd](std::uint8_t* destination, std::size_t count) -> long long {
                                     // Returns read's count, 0 at end of file or -1 on error,
                                     // retrying when a signal interrupts the call.
                                     ssize_t n;
                                     do {
                                       n = read(fd, destination, count);
                                     } while (n < 0 && errno == EINTR);
                                     return n;
                                   });
  }
  // Closed on every path once open succeeded.
  close(fd);
  return result;
}

} // namespace zc::platform

#endif
