#if defined(_WIN32)

#include "platform/FolderListing.h"
#include "platform/WideText.h"

#include <windows.h>

namespace zc::platform {
namespace {

// The entry's name in UTF-8, the form preset names and paths take everywhere
// else (a name listed here must lead back to the same file); its short 8.3
// name when the long one is not valid UTF-16; "?" when neither converts.
std::string EntryName(const WIN32_FIND_DATAW& entry) {
  if (std::optional<std::string> name = Utf8FromWide(entry.cFileName)) return *name;
  if (entry.cAlternateFileName[0] != L'\0') {
    if (std::optional<std::string> shortName = Utf8FromWide(entry.cAlternateFileName)) return *shortName;
  }
  return "?";
}

} // namespace

std::vector<std::string> ListFolderEntries(const std::string& folderPath) {
  std::vector<std::string> names;
  std::string pattern = folderPath;
  if (pattern.empty() || (pattern.back() != '\\' && pattern.back() != '/' && pattern.back() != ':')) pattern += '\\';
  pattern += '*';
  const std::optional<std::wstring> widePattern = WideFromUtf8(pattern);
  if (!widePattern) return names;
  WIN32_FIND_DATAW entry{};
  const HANDLE search =
      FindFirstFileExW(widePattern->c_str(), FindExInfoStandard, &entry, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(EntryName(entry));
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
}

} // namespace zc::platform

#endif
