#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zc::platform {

struct FileWriteResult {
  bool ok = false;
  int error = 0; // the C library's error number when !ok
};

// Replaces the file at `path` with `bytes` so that readers see either the old
// file or the complete new one, never a part: the bytes go to a temporary file
// in the same folder, are flushed to disk, and the temporary file is renamed
// over `path`. On any failure the temporary file is removed and the old file
// stays as it was. Does not create the folder.
FileWriteResult ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

} // namespace zc::platform
