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

// The user's Application Support folder: on macOS the first entry that
// NSSearchPathForDirectoriesInDomains gives for the user's domain; elsewhere
// the data home above stands in for it. Empty when it cannot be found.
std::string ApplicationSupportFolder();

// Where a deliverable keeps its per-user files and how it makes that folder.
// Listing is the same on every POSIX system (FolderListing.h).
class UserFolderRules {
public:
  virtual ~UserFolderRules() = default;
  // The folder of the plug-in called `name`; empty when the system cannot tell.
  virtual std::string FolderPath(std::string_view name) const = 0;
  // Creates `path` when it is missing; true when it is a folder afterwards.
  virtual bool EnsureFolderExists(const std::string& path) const = 0;
};

// This system's own rules: UserDataFolderPath and EnsureFolderExists.
const UserFolderRules& NativeUserFolder();

// The macOS deliverable's rules: ApplicationSupportFolder() + "/" + name, made
// as one folder (never its parents) when stat reports it missing, with
// kApplicationSupportFolderMode whatever the process umask.
const UserFolderRules& ApplicationSupportUserFolder();

// Everybody may read and search the folder, only its owner may write: a folder
// that other local users could write would let them plant presets and
// preferences that the plug-in parses.
inline constexpr unsigned kApplicationSupportFolderMode = 0755;

} // namespace zc::platform
