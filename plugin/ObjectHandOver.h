#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace zc {

// Carries objects from the user-interface thread, which makes and destroys
// them, to the audio thread, which uses them, and back again. The audio side
// neither allocates, frees, locks nor waits. T keeps the link of the list of
// objects given back: a public `T* nextGivenBack`.
template <class T> class ObjectHandOver {
public:
  ObjectHandOver() = default;
  ~ObjectHandOver() {
    // No audio thread runs any more: every object left is destroyed here.
    const std::lock_guard<std::mutex> lock(makers);
    for (T* object : live) {
      delete object;
    }
  }
  ObjectHandOver(const ObjectHandOver&) = delete;
  ObjectHandOver& operator=(const ObjectHandOver&) = delete;

  // UI thread: offers an object to the audio thread; an earlier offer it has
  // not taken yet is destroyed.
  void Offer(std::unique_ptr<T> object) {
    const std::lock_guard<std::mutex> lock(makers);
    live.reserve(live.size() + 1);
    T* made = object.release();
    live.push_back(made);
    // Whoever exchanges an object out of the slot owns it: an offer not yet
    // taken is only ever replaced or withdrawn here.
    Destroy(offered.exchange(made, std::memory_order_acq_rel));
  }
  // UI thread: destroys an offer the audio thread has not taken.
  void WithdrawOffer() {
    const std::lock_guard<std::mutex> lock(makers);
    Destroy(offered.exchange(nullptr, std::memory_order_acq_rel));
  }
  // UI thread: destroys the objects the audio thread gave back.
  void DestroyGivenBack() {
    T* object = givenBack.exchange(nullptr, std::memory_order_acquire);
    if (object == nullptr) {
      return;
    }
    const std::lock_guard<std::mutex> lock(makers);
    while (object != nullptr) {
      T* next = object->nextGivenBack;
      Destroy(object);
      object = next;
    }
  }
  // UI thread: calls f on every object made and not yet destroyed, oldest
  // first, while none can be destroyed.
  template <class F> void ForEachLive(F&& f) const {
    const std::lock_guard<std::mutex> lock(makers);
    for (T* object : live) {
      f(*object);
    }
  }
  // UI thread: calls f on the object made last, if one is live.
  template <class F> void WithNewest(F&& f) const {
    const std::lock_guard<std::mutex> lock(makers);
    if (!live.empty()) {
      f(*live.back());
    }
  }
  // Objects made and not yet destroyed (for inspection).
  int LiveCount() const {
    const std::lock_guard<std::mutex> lock(makers);
    return static_cast<int>(live.size());
  }

  // Audio thread: the object offered since the last call, or null.
  T* Take() { return offered.exchange(nullptr, std::memory_order_acq_rel); }
  // Audio thread: an object it no longer uses (null is ignored).
  void GiveBack(T* object) {
    if (object == nullptr) {
      return;
    }
    // A list pushed onto by the audio thread alone and taken whole by the UI
    // thread: a plain compare-and-swap loop, no allocation.
    T* head = givenBack.load(std::memory_order_relaxed);
    do {
      object->nextGivenBack = head;
    } while (!givenBack.compare_exchange_weak(head, object, std::memory_order_release, std::memory_order_relaxed));
  }

private:
  // The caller holds `makers`.
  void Destroy(T* object) {
    if (object == nullptr) {
      return;
    }
    live.erase(std::remove(live.begin(), live.end(), object), live.end());
    delete object;
  }

  std::atomic<T*> offered{nullptr};
  std::atomic<T*> givenBack{nullptr};
  mutable std::mutex makers; // never taken by the audio thread
  std::vector<T*> live;
};

} // namespace zc
