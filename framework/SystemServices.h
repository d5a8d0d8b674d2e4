#pragma once

#include "framework/HostWindowServices.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// What the framework's own parts need from the operating system besides the
// web view. The framework owns these interfaces; a platform layer implements
// them and the plug-in hands them to its base (IPlugBase::SetSystemServices).
namespace iplug {

// Whole files, for the preset files. Called on the UI thread.
class FileAccess {
public:
  virtual ~FileAccess() = default;

  // The bytes of the regular file at path; nothing when the path names
  // anything else, the file cannot be read, or it holds more than maxBytes.
  virtual std::optional<std::vector<std::uint8_t>> ReadRegularFile(const std::string& path,
                                                                   std::size_t maxBytes) const = 0;
  // Replaces the file at path with bytes so that readers see either the old
  // file or the complete new one. On failure the old file stays as it was and
  // error is the system's error number.
  virtual bool ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes, int& error) const = 0;
};

// The services a plug-in's base hands to the framework's parts. Each may be
// absent: what needs it then fails.
struct SystemServices {
  // Reading and writing preset files.
  const FileAccess* files = nullptr;
  // The desktop's network state and browser, for the editor views the
  // framework makes itself (the Linux VST3 view): without it the view
  // reports no network and opens no link.
  HostWindowServices* desktop = nullptr;
};

} // namespace iplug
