// Windows form of the per-user data folder: the shell's local application
// data folder, and the plug-in's folder inside it made as one directory.
#if defined(_WIN32)

#include "platform/UserDataFolder.h"
#include "platform/WideText.h"

#include <windows.h>
#include <shlobj.h>

namespace zc::platform {
namespace {

std::string LocalAppDataFolder() {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
  return Utf8FromWide(folder).value_or(std::string());
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// One directory, never its parents: the local application data folder is
// the system's to make.
class LocalAppDataRules final : public UserFolderRules {
public:
  std::string FolderPath(std::string_view name) const override { return UserDataFolderPath(name); }
  bool EnsureFolderExists(const std::string& path) const override { return platform::EnsureFolderExists(path); }
};

} // namespace

std::string ApplicationSupportFolder() { return LocalAppDataFolder(); }

std::string UserDataFolderPath(std::string_view name) {
  std::string folder = LocalAppDataFolder();
  if (folder.empty()) return {};
  folder += '\\';
  folder += name;
  return folder;
}

bool EnsureFolderExists(const std::string& path) {
  const std::optional<std::wstring> wide = WideFromUtf8(path);
  if (path.empty() || !wide) return false;
  if (GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES) return IsFolder(*wide);
  // Made by another thread or process meanwhile is as good as made here.
  return (CreateDirectoryW(wide->c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS) && IsFolder(*wide);
}

// Both Windows deliverables use the same folder; the macOS rules have no
// Windows form, so a profile asking for them gets the same folder.
const UserFolderRules& NativeUserFolder() {
  static const LocalAppDataRules rules;
  return rules;
}

const UserFolderRules& ApplicationSupportUserFolder() { return NativeUserFolder(); }

} // namespace zc::platform

#endif
