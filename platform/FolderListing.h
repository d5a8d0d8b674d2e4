#pragma once

#include <string>
#include <vector>

namespace zc::platform {

// Every entry name of a folder in the order the file system returns it,
// "." and ".." and subfolders included. Empty when the folder cannot be read.
std::vector<std::string> ListFolderEntries(const std::string& folderPath);

} // namespace zc::platform
