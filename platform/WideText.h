#pragma once
// UTF-8 <-> UTF-16 for the Windows forms of the platform calls (the wide-
// character calls take UTF-16; the rest of the plug-in keeps UTF-8).
#if defined(_WIN32)

#include <optional>
#include <string>
#include <string_view>

namespace zc::platform {

// Nothing for text that is not valid UTF-8 (no replacement characters: a
// path must not silently become another one).
std::optional<std::wstring> WideFromUtf8(std::string_view utf8);
// Nothing for text that is not valid UTF-16 (a lone surrogate).
std::optional<std::string> Utf8FromWide(std::wstring_view wide);

} // namespace zc::platform

#endif
