#pragma once
// The part of ReadBoundedRegularFile every system shares: read what the file
// announced and one byte more, and keep it only when it did not grow past
// the announcement or the bound.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zc::platform {

// readSome(destination, count) -> bytes read, 0 at the end, below 0 on failure.
template <class ReadSome>
std::optional<std::vector<std::uint8_t>> ReadUpToAnnouncedSize(unsigned long long announced, std::size_t maxBytes,
                                                               ReadSome&& readSome) {
  if (announced > maxBytes) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(announced) + 1);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const long long n = readSome(bytes.data() + done, bytes.size() - done);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  // A file that grew past what it announced is read no further.
  if (done > maxBytes || done == bytes.size()) return std::nullopt;
  bytes.resize(done);
  return bytes;
}

} // namespace zc::platform
