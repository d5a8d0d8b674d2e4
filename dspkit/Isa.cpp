/*
 * Detects at start-up the widest instruction set the processor and system allow, and keeps it in
 * the shared atomic state that ChooseIsa and NoteKernelRan read. An IsaLimit saves the outer state
 * and run bits, lowers the limit and turns recording on. RecordRan sets one bit per set in ran.
 * The destructor restores the state and merges its bits into the outer limit's.
 */
#include "dspkit/Isa.h"

#include <algorithm>

namespace Dsp {

namespace {

Isa Detect() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // The compiler's checks ask the system too: a set counts only where it
  // saves the set's registers on a switch.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx") == 0) return Isa::Plain;
  if (__builtin_cpu_supports("avx2") == 0 || __builtin_cpu_supports("fma") == 0) return Isa::Avx;
  if (__builtin_cpu_supports("avx512f") == 0) return Isa::Avx2Fma;
  return Isa::Avx512;
#else
  return Isa::Plain;
#endif
}

const Isa kProcessorIsa = Detect();

std::atomic<unsigned> ran{0};

} // namespace

namespace isa_detail {
// This is initialised after kProcessorIsa, which comes earlier in this file, so it starts at the
// detected set with recording off.
std::atomic<unsigned> state{static_cast<unsigned>(kProcessorIsa)};

void RecordRan(Isa isa) { ran.fetch_or(1u << static_cast<unsigned>(isa), std::memory_order_relaxed); }
} // namespace isa_detail

const char* IsaName(Isa isa) {
  switch (isa) {
  case Isa::Plain: return "plain";
  case Isa::Avx: return "AVX";
  case Isa::Avx2Fma: return "AVX2 + FMA";
  case Isa::Avx512: return "AVX-512";
  }
  return "?";
}

std::vector<Isa> IsaSet::Members() const {
  std::vector<Isa> members;
  for (Isa isa : {Isa::Plain, Isa::Avx, Isa::Avx2Fma, Isa::Avx512})
    if (Has(isa)) members.push_back(isa);
  return members;
}

Isa ProcessorIsa() { return kProcessorIsa; }

IsaLimit::IsaLimit(Isa widest)
    : widest_(widest), outerState_(isa_detail::state.load(std::memory_order_relaxed)),
      outerRan_(ran.exchange(0, std::memory_order_relaxed)) {
  isa_detail::state.store(static_cast<unsigned>(std::min(kProcessorIsa, widest)) | isa_detail::kRecording,
                          std::memory_order_relaxed);
}

IsaLimit::~IsaLimit() {
  isa_detail::state.store(outerState_, std::memory_order_relaxed);
  ran.fetch_or(outerRan_, std::memory_order_relaxed);
}

std::optional<Isa> IsaLimit::WidestRan() const {
  const unsigned bits = ran.load(std::memory_order_relaxed);
  if (bits == 0) return std::nullopt;
  // Highest set bit: bits 0b101 (Plain and Avx2Fma ran) give bit_width 3, so the result is
  // Avx2Fma.
  return static_cast<Isa>(std::bit_width(bits) - 1);
}

} // namespace Dsp
