/*
 * Keeps the bytes in a vector that grows only through Resize and PutBytes, and checks every read
 * against the current size.
 */
#include "framework/ByteChunk.h"

namespace iplug {

void ByteChunk::Resize(int newSize) { bytes.resize(newSize > 0 ? static_cast<std::size_t>(newSize) : 0u, 0); }

int ByteChunk::PutBytes(const void* data, int size) {
  if (size <= 0 || data == nullptr) {
    return Size();
  }
  const auto* first = static_cast<const std::uint8_t*>(data);
  bytes.insert(bytes.end(), first, first + size);
  return Size();
}

int ByteChunk::GetBytes(void* out, int size, int startPos) const {
  if (startPos < 0 || size < 0 || out == nullptr) {
    return -1;
  }
  // Compared in 64 bits so that startPos + size cannot overflow.
  if (static_cast<std::int64_t>(startPos) + size > static_cast<std::int64_t>(bytes.size())) {
    return -1;
  }
  if (size > 0) {
    std::memcpy(out, bytes.data() + startPos, static_cast<std::size_t>(size));
  }
  return startPos + size;
}

} // namespace iplug
