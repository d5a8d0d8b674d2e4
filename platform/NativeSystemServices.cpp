/*
 * Connects the framework's file and desktop interfaces to this system's own functions.
 * SystemFileAccess forwards each request to the bounded reader or the atomic replacer, and
 * NativeSystemServices hands out pointers to one shared instance of each.
 */
#include "platform/NativeSystemServices.h"

#include "platform/AtomicFileWrite.h"
#include "platform/BoundedFileRead.h"
#include "platform/HostWindowServices.h"

namespace zc::platform {

std::optional<std::vector<std::uint8_t>> SystemFileAccess::ReadRegularFile(const std::string& path,
                                                                           std::size_t maxBytes) const {
  return ReadBoundedRegularFile(path, maxBytes);
}

bool SystemFileAccess::ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes, int& error) const {
  const FileWriteResult result = ReplaceFileAtomically(path, bytes);
  // The error is copied out on success too, so the caller's variable always holds this call's
  // value.
  error = result.error;
  return result.ok;
}

iplug::SystemServices NativeSystemServices() {
  // Function-local statics are built once, on the first call, and live until the program exits, so
  // the returned pointers stay valid for every caller.
  static const SystemFileAccess files;
  static DesktopHostWindowServices desktop;
  return {.files = &files, .desktop = &desktop};
}

} // namespace zc::platform
