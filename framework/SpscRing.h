#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace iplug {

// A bounded ring that carries items from one producer thread to one consumer
// thread. The constructor makes the storage and writes every slot, so that no
// page of it is touched for the first time later (on the audio thread); after
// that nothing allocates, locks or waits. Items that do not fit are refused
// whole and nothing is stored: what a full ring means (drop them, raise a
// flag that makes the consumer resync, wait) is the owner's to decide.
//
// Items go one at a time (Push, Pop) or in bulk, written and read in place in
// the at most two runs of slots they occupy. The consumer may keep using an
// item in its slot until it releases it; only then may the producer reuse it.
//
// The producer publishes items with a release store of its position, which
// the consumer loads with acquire before reading them; released slots go back
// the same way. Positions count items since construction (64 bits do not wrap).
template <class T> class SpscRing {
public:
  // Consecutive items: `first` runs from the oldest towards the end of the
  // storage, `second` goes on from its start (empty unless the items wrap).
  template <class Item> struct Runs {
    std::span<Item> first;
    std::span<Item> second;
    std::size_t size() const { return first.size() + second.size(); }
  };

  // The capacity is rounded up to a power of two (at least 2).
  explicit SpscRing(std::size_t capacity) : slots(RoundUpToPowerOfTwo(capacity)), mask(slots.size() - 1) {}
  SpscRing(const SpscRing&) = delete;
  SpscRing& operator=(const SpscRing&) = delete;

  std::size_t Capacity() const { return slots.size(); }

  // Producer: whether `count` more items fit now.
  bool Fits(std::size_t count) const {
    return written.load(std::memory_order_relaxed) + count - read.load(std::memory_order_acquire) <= slots.size();
  }
  // Producer: one item; false (nothing stored) when the ring is full.
  bool Push(const T& item) {
    const std::uint64_t at = written.load(std::memory_order_relaxed);
    if (at - read.load(std::memory_order_acquire) >= slots.size()) return false;
    slots[at & mask] = item;
    written.store(at + 1, std::memory_order_release);
    return true;
  }
  // Producer: the slots of the next `count` items to write in place, then
  // Publish(count); no slots at all when they do not all fit.
  Runs<T> WriteRuns(std::size_t count) {
    if (!Fits(count)) return {};
    return RunsAt<T>(slots.data(), written.load(std::memory_order_relaxed), count);
  }
  // Producer: hands the next `count` items to the consumer.
  void Publish(std::size_t count) {
    written.store(written.load(std::memory_order_relaxed) + count, std::memory_order_release);
  }

  // Consumer: the oldest item, copied out and released; false when empty.
  bool Pop(T& item) {
    const std::uint64_t at = read.load(std::memory_order_relaxed);
    if (at == written.load(std::memory_order_acquire)) return false;
    item = slots[at & mask];
    read.store(at + 1, std::memory_order_release);
    return true;
  }
  // Consumer: the oldest item in place, until Release(1); null when empty.
  const T* Front() const {
    const std::uint64_t at = read.load(std::memory_order_relaxed);
    return at == written.load(std::memory_order_acquire) ? nullptr : &slots[at & mask];
  }
  // Consumer: the oldest items in place, at most `most`, until released.
  Runs<const T> ReadRuns(std::size_t most) const {
    const std::uint64_t at = read.load(std::memory_order_relaxed);
    const std::uint64_t available = written.load(std::memory_order_acquire) - at;
    return RunsAt<const T>(slots.data(), at, static_cast<std::size_t>(std::min<std::uint64_t>(most, available)));
  }
  // Consumer: the oldest `count` items are done with; their slots go back.
  void Release(std::size_t count) {
    read.store(read.load(std::memory_order_relaxed) + count, std::memory_order_release);
  }
  // Consumer: items released since construction.
  std::uint64_t Released() const { return read.load(std::memory_order_relaxed); }

  // Any thread: items published since construction, and those not yet
  // released, as they stood a moment ago.
  std::uint64_t Written() const { return written.load(std::memory_order_relaxed); }
  std::uint64_t Unread() const {
    // The release position first, and acquired: the consumer released it
    // only after seeing that many published, so the count read next is at
    // least as far and the difference never wraps, on any thread.
    const std::uint64_t released = read.load(std::memory_order_acquire);
    return written.load(std::memory_order_relaxed) - released;
  }
  // Any thread: every item published so far has been released, and what the
  // consumer did before releasing it is visible to the caller.
  bool Drained() const { return read.load(std::memory_order_acquire) == written.load(std::memory_order_acquire); }

private:
  static std::size_t RoundUpToPowerOfTwo(std::size_t n) {
    std::size_t p = 2;
    while (p < n) p <<= 1;
    return p;
  }
  template <class Item> Runs<Item> RunsAt(Item* storage, std::uint64_t position, std::size_t count) const {
    const auto at = static_cast<std::size_t>(position & mask);
    const std::size_t head = std::min(count, slots.size() - at);
    return {std::span<Item>(storage + at, head), std::span<Item>(storage, count - head)};
  }

  std::vector<T> slots;
  std::uint64_t mask = 0;
  // Each position on its own cache line: the two threads write one each.
  alignas(64) std::atomic<std::uint64_t> written{0};
  alignas(64) std::atomic<std::uint64_t> read{0};
};

} // namespace iplug
