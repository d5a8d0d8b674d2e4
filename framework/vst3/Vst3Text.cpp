/*
 * Converts text between UTF-8 and the UTF-16 held in int16_t buffers, and copies text into fixed
 * buffers that always end zero-terminated and zero-filled. The 16-bit CopyText goes through
 * ToUtf16. Malformed input in either direction becomes U+FFFD rather than an error. Speaker
 * arrangements are bit masks, one bit per channel.
 */
#include "framework/vst3/Vst3Api.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace iplug::vst3 {

void CopyText(char* dest, std::size_t capacity, std::string_view text) {
  if (dest == nullptr || capacity == 0) return;
  // One slot is kept for the terminator; memset then zeroes it and every byte after the text up to
  // capacity.
  const std::size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(dest, text.data(), n);
  std::memset(dest + n, 0, capacity - n);
}

void CopyText(int16_t* dest, std::size_t capacity, std::string_view utf8) {
  if (dest == nullptr || capacity == 0) return;
  const std::u16string wide = ToUtf16(utf8);
  // n leaves room for the terminator; e.g. capacity 3 with "a" plus one surrogate pair (3 units)
  // gives n = 2, then the high surrogate is dropped, leaving n = 1.
  std::size_t n = std::min(wide.size(), capacity - 1);
  // Never leave half of a surrogate pair at the end.
  if (n > 0 && n < wide.size() && (wide[n - 1] & 0xFC00u) == 0xD800u) --n;
  for (std::size_t i = 0; i < n; ++i) dest[i] = static_cast<int16_t>(wide[i]);
  std::fill(dest + n, dest + capacity, int16_t{0});
}

std::string ToUtf8(const int16_t* text, std::size_t capacity) {
  std::string out;
  if (text == nullptr) return out;
  // Stops at the first zero unit or after capacity units, so an unterminated buffer is read no
  // further than capacity.
  for (std::size_t i = 0; i < capacity && text[i] != 0; ++i) {
    char32_t c = static_cast<uint16_t>(text[i]);
    if ((c & 0xFC00u) == 0xD800u && i + 1 < capacity && (static_cast<uint16_t>(text[i + 1]) & 0xFC00u) == 0xDC00u) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, encoded below as four
      // bytes.
      c = 0x10000u + ((c - 0xD800u) << 10) + (static_cast<uint16_t>(text[i + 1]) - 0xDC00u);
      ++i;
    } else if ((c & 0xF800u) == 0xD800u) {
      c = 0xFFFDu; // unpaired surrogate
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string ToUtf16(std::string_view utf8) {
  std::u16string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    // c starts as U+FFFD, so a byte that begins no sequence, such as a stray continuation byte,
    // yields the replacement character and advances by one.
    char32_t c = 0xFFFD;
    std::size_t len = 1;
    if (b0 < 0x80) {
      c = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      len = 2;
      c = b0 & 0x1Fu;
    } else if ((b0 & 0xF0) == 0xE0) {
      len = 3;
      c = b0 & 0x0Fu;
    } else if ((b0 & 0xF8) == 0xF0) {
      len = 4;
      c = b0 & 0x07u;
    }
    if (len > 1) {
      // A truncated sequence or a non-continuation byte turns the lead byte alone into U+FFFD;
      // decoding resumes at the next byte.
      bool ok = i + len <= utf8.size();
      for (std::size_t k = 1; ok && k < len; ++k) {
        const auto b = static_cast<unsigned char>(utf8[i + k]);
        ok = (b & 0xC0) == 0x80;
        c = (c << 6) | (b & 0x3Fu);
      }
      if (!ok) {
        c = 0xFFFD;
        len = 1;
      }
    } else if (b0 >= 0x80) {
      c = 0xFFFD;
    }
    i += len;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

int32_t ChannelCountOf(v3_speaker_arrangement arrangement) { return static_cast<int32_t>(std::popcount(arrangement)); }

v3_speaker_arrangement ArrangementFor(int32_t channels) {
  if (channels <= 0) return kArrangementEmpty;
  switch (channels) {
  case 1: return kArrangementMono;
  case 2: return kArrangementStereo;
  // More than two channels sets the low n bits, e.g. 6 gives 0x3F; 64 or more sets every bit.
  default: return channels >= 64 ? ~v3_speaker_arrangement{0} : (v3_speaker_arrangement{1} << channels) - 1;
  }
}

} // namespace iplug::vst3
