#include "framework/Fft.h"

#include <kiss_fft.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>

namespace iplug {
namespace {

static_assert(sizeof(FftComplex) == sizeof(kiss_fft_cpx), "bins must match the library's layout");
static_assert(offsetof(FftComplex, im) == offsetof(kiss_fft_cpx, i));

// A size's read-only twiddle tables. `points` is published last (release), so
// a reader that sees it (acquire) sees both tables complete.
struct PlanSlot {
  std::atomic<int> points{0};
  kiss_fft_cfg forward = nullptr;
  kiss_fft_cfg inverse = nullptr;
};

class PlanRegistry {
public:
  ~PlanRegistry() {
    for (auto& slot : slots_) {
      kiss_fft_free(slot.forward);
      kiss_fft_free(slot.inverse);
    }
  }

  bool Add(int points) {
    std::lock_guard<std::mutex> lock(addMutex_);
    if (Find(points) != nullptr) return true;
    for (auto& slot : slots_) {
      if (slot.points.load(std::memory_order_relaxed) != 0) continue;
      kiss_fft_cfg forward = kiss_fft_alloc(points, 0, nullptr, nullptr);
      kiss_fft_cfg inverse = kiss_fft_alloc(points, 1, nullptr, nullptr);
      if (forward == nullptr || inverse == nullptr) {
        kiss_fft_free(forward);
        kiss_fft_free(inverse);
        return false;
      }
      slot.forward = forward;
      slot.inverse = inverse;
      slot.points.store(points, std::memory_order_release);
      return true;
    }
    return false;
  }

  const PlanSlot* Find(int points) const {
    for (const auto& slot : slots_) {
      const int stored = slot.points.load(std::memory_order_acquire);
      if (stored == points) return &slot;
      if (stored == 0) break; // slots fill in order
    }
    return nullptr;
  }

private:
  std::array<PlanSlot, 32> slots_;
  std::mutex addMutex_;
};

PlanRegistry& Registry() {
  static PlanRegistry registry;
  return registry;
}

bool Overlap(const FftComplex* a, const FftComplex* b, int points) {
  const std::less<const FftComplex*> before;
  return !(before(a + points - 1, b) || before(b + points - 1, a));
}

} // namespace

bool FftInit(int points) {
  if (points < 1) return false;
  return Registry().Add(points);
}

bool FftTransform(const FftComplex* input, FftComplex* output, int points, bool inverse) {
  if (points < 1 || input == nullptr || output == nullptr) return false;
  if (Overlap(input, output, points)) return false;
  const PlanSlot* plan = Registry().Find(points);
  if (plan == nullptr) return false;
  // The library's bin type has the same layout; its code lives in a separate
  // shared object, so no aliasing assumption of ours reaches it.
  kiss_fft(inverse ? plan->inverse : plan->forward, reinterpret_cast<const kiss_fft_cpx*>(input),
           reinterpret_cast<kiss_fft_cpx*>(output));
  return true;
}

int FftPermutedIndex(int points, int bin) {
  // The library writes bins in natural order.
  if (bin < 0 || bin >= points) return -1;
  return bin;
}

} // namespace iplug
