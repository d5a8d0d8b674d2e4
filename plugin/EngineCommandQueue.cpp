#include "plugin/EngineCommandQueue.h"

namespace zc {

namespace {
std::size_t RoundUpToPowerOfTwo(std::size_t n) {
  std::size_t p = 2;
  while (p < n) {
    p <<= 1;
  }
  return p;
}
} // namespace

EngineCommandQueue::EngineCommandQueue(std::size_t capacity)
    : slots(RoundUpToPowerOfTwo(capacity)), mask(slots.size() - 1) {}

bool EngineCommandQueue::Push(const EngineCommand& command) {
  const std::size_t write = writePos.load(std::memory_order_relaxed);
  const std::size_t read = readPos.load(std::memory_order_acquire);
  if (write - read >= slots.size()) {
    overflowed.store(true, std::memory_order_release);
    return false;
  }
  slots[write & mask] = command;
  writePos.store(write + 1, std::memory_order_release);
  if (write + 1 - read > mostHeld.load(std::memory_order_relaxed)) {
    mostHeld.store(write + 1 - read, std::memory_order_relaxed);
  }
  return true;
}

bool EngineCommandQueue::Pop(EngineCommand& command) {
  const std::size_t read = readPos.load(std::memory_order_relaxed);
  const std::size_t write = writePos.load(std::memory_order_acquire);
  if (read == write) {
    return false;
  }
  command = slots[read & mask];
  readPos.store(read + 1, std::memory_order_release);
  return true;
}

} // namespace zc
