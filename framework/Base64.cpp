/*
 * Encodes bytes as standard Base64 with '=' padding and decodes such text into a caller's buffer.
 * Encoding turns each 3-byte group into four alphabet characters. Decoding gathers 6 bits per
 * character and emits a byte whenever 8 are held, stopping at the first character outside the
 * alphabet, '=' included.
 */
#include "framework/Base64.h"

#include <array>
#include <cstdint>

namespace iplug {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t kEndMark = -1;

// Byte -> 6-bit value; every byte outside the alphabet ends decoding.
constexpr std::array<std::int8_t, 256> MakeDecodeTable() {
  std::array<std::int8_t, 256> table{};
  table.fill(kEndMark);
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr auto kDecodeTable = MakeDecodeTable();

} // namespace

std::string Base64Encode(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string text;
  if (size == 0 || bytes == nullptr) return text;
  // Four characters per started group of three, e.g. 4 bytes reserve 8.
  text.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    text.push_back(kAlphabet[(group >> 18) & 63]);
    text.push_back(kAlphabet[(group >> 12) & 63]);
    text.push_back(kAlphabet[(group >> 6) & 63]);
    text.push_back(kAlphabet[group & 63]);
  }
  const std::size_t rest = size - i;
  // One leftover byte gives two characters and "==", two give three characters and "=".
  if (rest > 0) {
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
    text.push_back(kAlphabet[(group >> 18) & 63]);
    text.push_back(kAlphabet[(group >> 12) & 63]);
    text.push_back(rest == 2 ? kAlphabet[(group >> 6) & 63] : '=');
    text.push_back('=');
  }
  return text;
}

std::size_t Base64Decode(std::string_view text, unsigned char* out, std::size_t capacity) {
  std::size_t written = 0;
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (const char c : text) {
    // Writes at most capacity bytes; the rest of the text is ignored.
    if (written >= capacity) break;
    const std::int8_t value = kDecodeTable[static_cast<unsigned char>(c)];
    if (value == kEndMark) break;
    // The low 24 bits are kept, more than the 13 ever held at once.
    accumulator = ((accumulator << 6) | static_cast<std::uint32_t>(value)) & 0xFFFFFFu;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // The top 8 held bits form the byte; leftover bits, such as a final group's zero fill, are
      // dropped.
      out[written++] = static_cast<unsigned char>((accumulator >> bits) & 0xFFu);
    }
  }
  return written;
}

} // namespace iplug
