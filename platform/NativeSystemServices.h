#pragma once

#include "framework/SystemServices.h"

namespace zc::platform {

// The framework's file access on this system: ReadBoundedRegularFile and
// ReplaceFileAtomically. Keeps no state.
class SystemFileAccess final : public iplug::FileAccess {
public:
  std::optional<std::vector<std::uint8_t>> ReadRegularFile(const std::string& path,
                                                           std::size_t maxBytes) const override;
  bool ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes, int& error) const override;
};

// This system's services for the framework's own parts: SystemFileAccess and
// DesktopHostWindowServices. They keep no state, so every plug-in instance
// shares the same ones.
iplug::SystemServices NativeSystemServices();

} // namespace zc::platform
