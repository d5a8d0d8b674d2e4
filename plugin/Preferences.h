#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "platform/UserDataFolder.h"

namespace zc {

// The user's interface preferences, shared by every instance through
// "preferences.json" in the plug-in's per-user folder.
struct Preferences {
  int dark = 0;       // colour mode: 0 automatic, 1 light, 2 dark
  double tilt = 0.0;  // spectrum tilt, dB per octave
  int dbRange = -120; // lower end of the analyser's dB scale
};

inline constexpr std::string_view kPreferencesFileName = "preferences.json";

// Reads the preferences from JSON text. A damaged text gives the defaults,
// except that a good "tilt" read before a bad "dbRange" is kept.
Preferences ParsePreferences(std::string_view text);

// Compact JSON with sorted keys, e.g. {"dark":2,"dbRange":-90,"tilt":4.5}.
std::string SerializePreferences(const Preferences& preferences);

// Reads `folder`/preferences.json, creating `folder` by `folderRules` when it
// is missing. Never fails: without a usable file the result is the defaults.
Preferences ReadPreferences(const std::string& folder,
                            const platform::UserFolderRules& folderRules = platform::NativeUserFolder());

// Replaces `folder`/preferences.json as a whole while holding `fileMutex`
// (the lock that also serialises preset writes). Does not create the folder.
// False when the file could not be written; an earlier file is then intact.
bool WritePreferences(const std::string& folder, const Preferences& preferences, std::mutex& fileMutex);

} // namespace zc
