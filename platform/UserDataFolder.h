#pragma once

#include <string>
#include <string_view>

namespace zc::platform {

// The per-user folder where an application keeps its own files, followed by
// "/" and `name`. Linux: $XDG_DATA_HOME (when set to an absolute path) or
// ~/.local/share. Empty when the user's home cannot be found.
std::string UserDataFolderPath(std::string_view name);

// Makes sure `path` exists as a folder, creating it when missing. The parents
// that lead to it are created too, with owner-only access, as the user's data
// home may not exist yet on a fresh account. True when the folder exists.
bool EnsureFolderExists(const std::string& path);

} // namespace zc::platform
