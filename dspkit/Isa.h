#pragma once
// Which instruction set the processor-specific kernels run with. The filter
// kit's series kernels, the oversampler and the plug-in's block passes each
// have kernels built for several sets, each set's in a file of its own (see
// zc_kernel_sources in cmake/ProjectOptions.cmake), and pick, per call, the
// widest one they have that the processor has and no test limit holds back;
// each kernel tells NoteKernelRan when it runs, so that a test knows what ran.
//
// It lives in the kit, the lowest layer, which depends on nothing: the
// framework's oversampler and the plug-in use it from above. (In the
// framework it would put the kit under the plug-in framework.)
#include <atomic>
#include <bit>
#include <initializer_list>
#include <optional>
#include <vector>

namespace Dsp {

// Each includes the ones before it: a processor counts as having a set only
// when it has every set before it as well.
enum class Isa : unsigned char {
  Plain,   // what every processor of the target has (SSE2 on x86-64)
  Avx,     // 256-bit vectors
  Avx2Fma, // AVX2 and fused multiply-add
  Avx512,  // AVX-512F
};

// "plain", "AVX", "AVX2 + FMA", "AVX-512": for messages.
const char* IsaName(Isa isa);

// A set of instruction sets: those a component has kernels for.
class IsaSet {
public:
  constexpr IsaSet(std::initializer_list<Isa> sets) {
    for (Isa isa : sets) bits_ |= Bit(isa);
  }
  constexpr bool Has(Isa isa) const { return (bits_ & Bit(isa)) != 0; }
  // The widest member no wider than `widest` (Plain when there is none).
  constexpr Isa WidestUpTo(Isa widest) const {
    const unsigned upTo = bits_ & ((Bit(widest) << 1) - 1);
    return upTo == 0 ? Isa::Plain : static_cast<Isa>(std::bit_width(upTo) - 1);
  }
  // The members, narrowest first.
  std::vector<Isa> Members() const;

private:
  static constexpr unsigned Bit(Isa isa) { return 1u << static_cast<unsigned>(isa); }
  unsigned bits_ = 0;
};

// The widest set this processor and its system let programs use, found when
// the program starts (Plain before then).
Isa ProcessorIsa();

namespace isa_detail {
// The widest set kernels may use now (the processor's, or a test's limit
// below it) in the low bits; kRecording while a test asks what ran.
inline constexpr unsigned kWidestMask = 0x3;
inline constexpr unsigned kRecording = 0x4;
static_assert(static_cast<unsigned>(Isa::Avx512) <= kWidestMask);
extern std::atomic<unsigned> state;
void RecordRan(Isa isa);
} // namespace isa_detail

// The set a component whose kernels are built for `built` runs with now.
inline Isa ChooseIsa(IsaSet built) {
  return built.WidestUpTo(
      static_cast<Isa>(isa_detail::state.load(std::memory_order_relaxed) & isa_detail::kWidestMask));
}

// Called where a kernel of `isa` is about to run: tells a test's IsaLimit.
inline void NoteKernelRan(Isa isa) {
  if (isa_detail::state.load(std::memory_order_relaxed) & isa_detail::kRecording) [[unlikely]] {
    isa_detail::RecordRan(isa);
  }
}

// For tests: holds every kernel to `widest` at most while it lives and
// records which sets' kernels ran meanwhile, so that a test can run each
// build of the kernels on one machine and know that it did. Process-wide,
// made on the thread that runs the kernels (or before it starts them); a
// limit made while another lives holds until it ends, and what ran under it
// counts for the outer one too.
class IsaLimit {
public:
  explicit IsaLimit(Isa widest);
  ~IsaLimit();
  IsaLimit(const IsaLimit&) = delete;
  IsaLimit& operator=(const IsaLimit&) = delete;

  // Whether the processor has `widest`: where it has not, kernels run
  // narrower and a test of that set has nothing to test.
  bool ProcessorHasIt() const { return ProcessorIsa() >= widest_; }
  // The widest set whose kernels ran since the limit began (none: no kernel
  // ran).
  std::optional<Isa> WidestRan() const;

private:
  Isa widest_;
  unsigned outerState_;
  unsigned outerRan_;
};

} // namespace Dsp
