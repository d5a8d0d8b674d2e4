#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace iplug {

// Standard base64 (A-Z, a-z, 0-9, +, /) with = padding and no line breaks.
std::string Base64Encode(const void* data, std::size_t size);

// Decodes text into out until the first character outside the alphabet (the
// first = of the padding, for instance) or until capacity bytes are written,
// whichever comes first. Bytes of out beyond the result are left untouched.
// Returns the number of bytes written.
std::size_t Base64Decode(std::string_view text, unsigned char* out, std::size_t capacity);

} // namespace iplug
