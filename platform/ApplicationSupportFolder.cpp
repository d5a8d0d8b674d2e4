// The macOS deliverable's per-user folder rules, built on the POSIX calls the
// deliverable makes (stat, umask, mkdir); only the folder's location comes
// from a system-specific source.
#if !defined(_WIN32)

#include "platform/UserDataFolder.h"

#include <cerrno>
#include <sys/stat.h>

namespace zc::platform {
namespace {

class ApplicationSupportRules final : public UserFolderRules {
public:
  std::string FolderPath(std::string_view name) const override {
    std::string folder = ApplicationSupportFolder();
    if (folder.empty()) return {};
    folder += '/';
    folder += name;
    return folder;
  }

  bool EnsureFolderExists(const std::string& path) const override {
    if (path.empty()) return false;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    // The umask is cleared around mkdir so that the folder gets exactly its
    // mode whatever the host set; the previous umask is restored at once.
    const mode_t previous = umask(0);
    const int made = mkdir(path.c_str(), kApplicationSupportFolderMode);
    const int error = errno;
    umask(previous);
    if (made == 0) return true;
    return error == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
};

class NativeRules final : public UserFolderRules {
public:
  std::string FolderPath(std::string_view name) const override { return UserDataFolderPath(name); }
  bool EnsureFolderExists(const std::string& path) const override { return platform::EnsureFolderExists(path); }
};

} // namespace

const UserFolderRules& NativeUserFolder() {
  static const NativeRules rules;
  return rules;
}

const UserFolderRules& ApplicationSupportUserFolder() {
  static const ApplicationSupportRules rules;
  return rules;
}

} // namespace zc::platform

#endif
