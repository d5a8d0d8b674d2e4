#if defined(_WIN32)

#include "platform/AtomicFileWrite.h"
#include "platform/WideText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <windows.h>

namespace zc::platform {
namespace {

// The C library's error number for the Win32 errors a replace meets, so that
// callers see the same kind of number on every system.
int ErrorNumberFor(DWORD error) {
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_DRIVE: return ENOENT;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION: return EACCES;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL: return ENOSPC;
  case ERROR_INVALID_NAME:
  case ERROR_BAD_PATHNAME:
  case ERROR_DIRECTORY: return EINVAL;
  case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
  default: return EIO;
  }
}

// Both separators occur: the folder path's own backslashes, then the "/" a
// preset path adds before the file name.
std::string FolderOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator == std::string::npos) return ".";
  return path.substr(0, separator == 0 ? 1 : separator);
}

bool WriteAll(HANDLE file, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    done += written;
  }
  return true;
}

// A hidden name unique to this process and call, as on Linux: a listing that
// looks for ".fxp" never matches it, and two writers never share it.
HANDLE CreateTemporaryFile(const std::string& folder, std::wstring& temporary) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::optional<std::wstring> name = WideFromUtf8(folder + "\\." + std::to_string(GetCurrentProcessId()) + "." +
                                                          std::to_string(counter.fetch_add(1)) + ".tmp");
    if (!name) {
      SetLastError(ERROR_INVALID_NAME);
      return INVALID_HANDLE_VALUE;
    }
    temporary = *name;
    const HANDLE file =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

} // namespace

FileWriteResult ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  if (path.empty() || path.back() == '/' || path.back() == '\\') return {false, EINVAL};
  const std::optional<std::wstring> target = WideFromUtf8(path);
  if (!target) return {false, EINVAL};
  std::wstring temporary;
  const HANDLE file = CreateTemporaryFile(FolderOf(path), temporary);
  if (file == INVALID_HANDLE_VALUE) return {false, ErrorNumberFor(GetLastError())};

  bool written = WriteAll(file, bytes) && FlushFileBuffers(file);
  DWORD error = written ? ERROR_SUCCESS : GetLastError();
  CloseHandle(file);
  // Write-through: the call returns once the rename is on disk.
  if (written && !MoveFileExW(temporary.c_str(), target->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    written = false;
    error = GetLastError();
  }
  if (!written) {
    DeleteFileW(temporary.c_str());
    return {false, ErrorNumberFor(error)};
  }
  return {true, 0};
}

} // namespace zc::platform

#endif
