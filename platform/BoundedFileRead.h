#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zc::platform {

// The bytes of the regular file at `path` (a link is followed to it), or
// nothing when the path names anything else (a device, a pipe, a folder), the
// file cannot be read, or it holds more than `maxBytes`. A file that keeps
// growing is read no further than maxBytes + 1, so neither a device that
// never ends nor a huge file can take memory or time.
std::optional<std::vector<std::uint8_t>> ReadBoundedRegularFile(const std::string& path, std::size_t maxBytes);

} // namespace zc::platform
