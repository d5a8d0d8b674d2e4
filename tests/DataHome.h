#pragma once
// Where a test's plug-ins keep presets and preferences: a fresh folder of the
// test's own, never the user's.

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zc_test {

// A new empty folder under the system's temporary folder, unique to this
// process and call.
inline std::filesystem::path MakeScratchFolder(const std::string& prefix) {
  static std::atomic<int> counter{0};
#if defined(_WIN32)
  const unsigned long process = GetCurrentProcessId();
#else
  const long process = static_cast<long>(::getpid());
#endif
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / (prefix + std::to_string(process) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(folder);
  return folder;
}

// Points this process's per-user data folder at `root`. Linux: the data home
// ($XDG_DATA_HOME). Windows: the shell's local application data folder, which
// the test Wine prefix takes from ZC_LOCAL_APPDATA (scripts/wine-prefix.sh).
inline void PointDataHomeAt(const std::filesystem::path& root) {
#if defined(_WIN32)
  SetEnvironmentVariableW(L"ZC_LOCAL_APPDATA", root.wstring().c_str());
#else
  ::setenv("XDG_DATA_HOME", root.c_str(), 1);
#endif
}

} // namespace zc_test
