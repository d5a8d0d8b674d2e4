#pragma once
// Sets flush-to-zero and denormals-are-zero for the scope of a processing call
// and restores the caller's mode afterwards, so decaying filter states never
// fall into the slow subnormal range.
#if defined(__SSE2__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace Dsp {

class ScopedFlushDenormals {
public:
#if defined(__SSE2__) || defined(__x86_64__)
  ScopedFlushDenormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
  ~ScopedFlushDenormals() { _mm_setcsr(saved_); }

private:
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  unsigned saved_;
#elif defined(__aarch64__)
  ScopedFlushDenormals() {
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(saved_));
    const unsigned long long flushed = saved_ | (1ULL << 24);
    __asm__ __volatile__("msr fpcr, %0" : : "r"(flushed));
  }
  ~ScopedFlushDenormals() { __asm__ __volatile__("msr fpcr, %0" : : "r"(saved_)); }

private:
  unsigned long long saved_;
#else
  ScopedFlushDenormals() = default;
#endif
  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;
};

} // namespace Dsp
