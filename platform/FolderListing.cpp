/*
 * Lists a folder's entry names on POSIX systems with opendir and readdir, closing the stream
 * before returning.
 */
#if !defined(_WIN32)

#include "platform/FolderListing.h"

#include <dirent.h>

namespace zc::platform {

std::vector<std::string> ListFolderEntries(const std::string& folderPath) {
  std::vector<std::string> names;
  DIR* folder = opendir(folderPath.c_str());
  if (!folder) return names;
  while (const dirent* entry = readdir(folder)) names.emplace_back(entry->d_name);
  closedir(folder);
  return names;
}

} // namespace zc::platform

#endif
