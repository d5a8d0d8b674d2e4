#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace iplug {

// A growable byte buffer for state and preset data. Positions and sizes are
// ints because the state formats address bytes with 32-bit offsets.
// Reads never run past the end: a read that does not fit returns -1 and
// leaves the destination untouched.
class ByteChunk {
public:
  int Size() const { return static_cast<int>(bytes.size()); }
  const std::uint8_t* GetData() const { return bytes.data(); }
  std::uint8_t* GetData() { return bytes.data(); }

  // Negative sizes count as 0. New bytes are zero.
  void Resize(int newSize);
  void Clear() { bytes.clear(); }

  // Appends size bytes; returns the new size. Nothing happens for a negative
  // size or a null source with a positive size.
  int PutBytes(const void* data, int size);
  int PutChunk(const ByteChunk& other) { return PutBytes(other.GetData(), other.Size()); }

  // Copies size bytes from startPos; returns the position after them, or -1
  // when startPos is negative or the bytes do not all lie inside the chunk.
  int GetBytes(void* out, int size, int startPos) const;

  template <typename T> int Put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return PutBytes(&value, static_cast<int>(sizeof(T)));
  }

  template <typename T> int Get(T& value, int startPos) const {
    static_assert(std::is_trivially_copyable_v<T>);
    return GetBytes(&value, static_cast<int>(sizeof(T)), startPos);
  }

private:
  std::vector<std::uint8_t> bytes;
};

} // namespace iplug
