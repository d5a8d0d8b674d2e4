/*
 * Converts between UTF-8 and UTF-16 with the Windows conversion calls, each in two passes: one
 * pass measures, one writes. Invalid text yields nothing rather than substituted characters.
 */
#if defined(_WIN32)

#include "platform/WideText.h"

#include <climits>
#include <windows.h>

namespace zc::platform {

std::optional<std::wstring> WideFromUtf8(std::string_view utf8) {
  // The conversion calls reject a zero length, so empty text is answered here.
  if (utf8.empty()) return std::wstring();
  // The calls take an int length, so longer text cannot be passed to them.
  if (utf8.size() > INT_MAX) return std::nullopt;
  const int length = static_cast<int>(utf8.size());
  // Without a buffer the call returns the UTF-16 units needed. For example, the two UTF-8 bytes of
  // "é" need 1.
  const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (needed <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), needed) != needed)
    return std::nullopt;
  return wide;
}

std::optional<std::string> Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  if (wide.size() > INT_MAX) return std::nullopt;
  const int length = static_cast<int>(wide.size());
  const int needed =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr, 0, nullptr, nullptr);
  // Invalid UTF-16 makes the measuring pass return 0 because of WC_ERR_INVALID_CHARS.
  if (needed <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(needed), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, utf8.data(), needed, nullptr, nullptr) !=
      needed)
    return std::nullopt;
  return utf8;
}

} // namespace zc::platform

#endif
