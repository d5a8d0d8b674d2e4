#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UserDataFolder.h"

namespace iplug {
class IPlugBase;
}

namespace zc {

inline constexpr std::string_view kUserPresetExtension = ".fxp";

// A preset name arrives from the user interface and becomes a file name in the
// preset folder. It is accepted only when that file can lie nowhere else and
// means the same on every platform the presets are shared with: not empty,
// valid UTF-8, no control characters, no path separator or other character
// that Windows refuses (< > : " / \ | ? *), not only dots and spaces, no
// device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, also with an extension),
// and short enough for one file name.
bool IsValidPresetName(std::string_view name);

// `folder` + "/" + name + ".fxp"; nullopt for a name that IsValidPresetName
// refuses or an unknown folder.
std::optional<std::string> UserPresetPath(const std::string& folder, std::string_view name);

// The preset names in `folder` (entries ending in ".fxp", without it), in the
// order the folder lists them; entries that could not be loaded by name are
// left out. Creates `folder` by `folderRules` when it is missing.
std::vector<std::string> ScanUserPresets(const std::string& folder,
                                         const platform::UserFolderRules& folderRules = platform::NativeUserFolder());

// Saves the current state as preset `name` in `folder`, holding `fileMutex`
// while the file is written. False for a refused name or a failed write; an
// earlier file of that name is then intact.
bool SaveUserPreset(iplug::IPlugBase& plugin, const std::string& folder, std::string_view name, std::mutex& fileMutex);

// Loads preset `name` from `folder`. False for a refused name or a file that
// is missing or not ours (nothing changes then).
bool LoadUserPreset(iplug::IPlugBase& plugin, const std::string& folder, std::string_view name);

} // namespace zc
