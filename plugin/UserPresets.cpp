/*
 * Turns preset names from the user interface into file paths in a preset folder, and refuses any
 * name that could not be one portable file name there. IsValidPresetName combines a length limit,
 * a UTF-8 check, a character check and a device-name check. UserPresetPath builds every path and
 * both save and load go through it, so a refused name never reaches the file system.
 * ScanUserPresets applies the same check to each folder entry, so every listed name can be loaded
 * back by name.
 */
#include "plugin/UserPresets.h"

#include "framework/IPlugBase.h"
#include "platform/FolderListing.h"
#include "platform/UserDataFolder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace zc {
namespace {

// Limit for one file name in bytes; the check counts the name plus ".fxp", so a name may have at
// most 251 bytes.
constexpr std::size_t kMaxFileNameBytes = 255;

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 0;
    std::uint32_t codePoint = 0;
    // ASCII bytes form one-byte sequences and need no further check.
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      codePoint = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      codePoint = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      codePoint = lead & 0x07u;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused rather than read past the end.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    // Smallest code point each sequence length may encode, indexed by length; for example, C0 80
    // decodes to 0, which is below 0x80, so it is refused as overlong.
    constexpr std::array<std::uint32_t, 5> kSmallest{0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kSmallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
      return false; // overlong, beyond Unicode, or a surrogate
    i += length;
  }
  return true;
}

// For example, "com3.txt" has the stem "COM3" and is a device, while "COM0" and "COM10" are not.
bool IsDeviceName(std::string_view name) {
  // Windows treats these as devices whatever follows a dot, and ignores
  // trailing spaces before it.
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  std::transform(stem.begin(), stem.end(), stem.begin(),
                 [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

} // namespace

bool IsValidPresetName(std::string_view name) {
  if (name.empty() || name.size() + kUserPresetExtension.size() > kMaxFileNameBytes) return false;
  if (!IsValidUtf8(name)) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) return false;
  }
  // A name made only of dots and spaces, such as "..", is refused.
  if (name.find_first_not_of(". ") == std::string_view::npos) return false;
  return !IsDeviceName(name);
}

std::optional<std::string> UserPresetPath(const std::string& folder, std::string_view name) {
  if (folder.empty() || !IsValidPresetName(name)) return std::nullopt;
  std::string path = folder;
  path += '/';
  path += name;
  path += kUserPresetExtension;
  return path;
}

std::vector<std::string> ScanUserPresets(const std::string& folder, const platform::UserFolderRules& folderRules) {
  std::vector<std::string> names;
  if (folder.empty()) return names;
  folderRules.EnsureFolderExists(folder);
  for (const std::string& entry : platform::ListFolderEntries(folder)) {
    // An entry named just ".fxp" leaves an empty name, which the check below refuses.
    if (!entry.ends_with(kUserPresetExtension)) continue;
    std::string name = entry.substr(0, entry.size() - kUserPresetExtension.size());
    if (IsValidPresetName(name)) names.push_back(std::move(name));
  }
  return names;
}

bool SaveUserPreset(iplug::IPlugBase& plugin, const std::string& folder, std::string_view name, std::mutex& fileMutex) {
  const std::optional<std::string> path = UserPresetPath(folder, name);
  if (!path) return false;
  // The lock is taken only after the name check, so a refused name returns without waiting.
  const std::lock_guard<std::mutex> lock(fileMutex);
  return plugin.WriteUserPresetFile(*path);
}

bool LoadUserPreset(iplug::IPlugBase& plugin, const std::string& folder, std::string_view name) {
  const std::optional<std::string> path = UserPresetPath(folder, name);
  // Short-circuits, so ReadUserPresetFile is never called for a refused name.
  return path && plugin.ReadUserPresetFile(*path);
}

} // namespace zc
