#if defined(_WIN32)

#include "platform/BoundedFileRead.h"
#include "platform/ReadUpToAnnouncedSize.h"
#include "platform/WideText.h"

#include <algorithm>
#include <windows.h>

namespace zc::platform {

std::optional<std::vector<std::uint8_t>> ReadBoundedRegularFile(const std::string& path, std::size_t maxBytes) {
  const std::optional<std::wstring> wide = WideFromUtf8(path);
  if (path.empty() || !wide) return std::nullopt;
  // Others may go on writing or replacing the file meanwhile, as on Linux.
  const HANDLE file = CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> result;
  LARGE_INTEGER size{};
  // A disk file only: devices (NUL, CON, COM1) and pipes are refused, and a
  // folder cannot be opened this way at all.
  if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart >= 0) {
    result = ReadUpToAnnouncedSize(static_cast<unsigned long long>(size.QuadPart), maxBytes,
                                   [file](std::uint8_t* destination, std::size_t count) -> long long {
                                     DWORD read = 0;
                                     const auto chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
                                     return ReadFile(file, destination, chunk, &read, nullptr)
                                                ? static_cast<long long>(read)
                                                : -1LL;
                                   });
  }
  CloseHandle(file);
  return result;
}

} // namespace zc::platform

#endif
