#include "plugin/Preferences.h"

#include "platform/AtomicFileWrite.h"
#include "platform/BoundedFileRead.h"
#include "platform/UserDataFolder.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

namespace zc {
namespace {

using nlohmann::json;

// An integer keeps its low 32 bits, a floating number is truncated toward
// zero, a boolean is 0 or 1. A floating number beyond the int range cannot be
// converted and counts as unreadable, like any other type.
std::optional<int> ReadInt(const json& root, const char* key) {
  const auto member = root.find(key);
  if (member == root.end()) return std::nullopt;
  switch (member->type()) {
  case json::value_t::number_integer: return static_cast<int>(static_cast<std::uint32_t>(member->get<std::int64_t>()));
  case json::value_t::number_unsigned:
    return static_cast<int>(static_cast<std::uint32_t>(member->get<std::uint64_t>()));
  case json::value_t::number_float: {
    const double value = std::trunc(member->get<double>());
    if (!(value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(value);
  }
  case json::value_t::boolean: return member->get<bool>() ? 1 : 0;
  default: return std::nullopt;
  }
}

std::optional<double> ReadDouble(const json& root, const char* key) {
  const auto member = root.find(key);
  if (member == root.end() || !member->is_number()) return std::nullopt;
  return member->get<double>();
}

} // namespace

Preferences ParsePreferences(std::string_view text) {
  const Preferences defaults;
  json root = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                          /*ignore_comments=*/false);
  if (root.is_null() || !root.is_object()) return defaults; // discarded, null or not an object

  // Values are taken in the order dark, tilt, dbRange; an unreadable one ends
  // the read, resets dark and leaves the later ones at their defaults.
  Preferences result = defaults;
  const std::optional<int> dark = ReadInt(root, "dark");
  if (!dark) return defaults;
  result.dark = *dark;
  const std::optional<double> tilt = ReadDouble(root, "tilt");
  if (!tilt) return defaults;
  result.tilt = *tilt;
  const std::optional<int> dbRange = ReadInt(root, "dbRange");
  if (!dbRange) {
    result.dark = defaults.dark;
    return result;
  }
  result.dbRange = *dbRange;
  return result;
}

std::string SerializePreferences(const Preferences& preferences) {
  json root = json::object();
  root["dark"] = preferences.dark;
  root["tilt"] = preferences.tilt;
  root["dbRange"] = preferences.dbRange;
  return root.dump();
}

Preferences ReadPreferences(const std::string& folder, const platform::UserFolderRules& folderRules) {
  folderRules.EnsureFolderExists(folder);
  // Ours is some 40 bytes; anything beyond this bound is no preferences file.
  constexpr std::size_t kMaxPreferencesFileBytes = 64 * 1024;
  const auto bytes =
      platform::ReadBoundedRegularFile(folder + "/" + std::string(kPreferencesFileName), kMaxPreferencesFileBytes);
  if (!bytes) return Preferences{};
  return ParsePreferences(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

bool WritePreferences(const std::string& folder, const Preferences& preferences, std::mutex& fileMutex) {
  const std::lock_guard<std::mutex> lock(fileMutex);
  if (folder.empty()) return false;
  const std::string text = SerializePreferences(preferences);
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return platform::ReplaceFileAtomically(folder + "/" + std::string(kPreferencesFileName), bytes).ok;
}

} // namespace zc
