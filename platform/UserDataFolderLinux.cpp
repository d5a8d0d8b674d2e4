// Linux form of the per-user data folder. The Windows form (local application
// data) and the macOS form (Application Support) go in files of their own.
#if defined(__linux__)

#include "platform/UserDataFolder.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zc::platform {
namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}

// Without trailing slashes; empty when unknown.
std::string DataHome() {
  std::string root;
  // A relative XDG_DATA_HOME is invalid and must be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    root = xdg;
  } else if (const std::string home = HomeFolder(); !home.empty()) {
    root = home + "/.local/share";
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

// No Application Support here: the macOS deliverable built for Linux keeps its
// folder in the data home, where tests point XDG_DATA_HOME.
std::string ApplicationSupportFolder() { return DataHome(); }

std::string UserDataFolderPath(std::string_view name) {
  std::string root = DataHome();
  if (root.empty()) return {};
  root += '/';
  root += name;
  return root;
}

bool EnsureFolderExists(const std::string& path) {
  if (path.empty()) return false;
  if (IsFolder(path)) return true;
  // Parents first (owner-only, as the XDG rules ask for the data home).
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string parent = path.substr(0, slash);
    if (!IsFolder(parent) && mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
  return IsFolder(path);
}

} // namespace zc::platform

#endif
