// The choice of instruction set behind every kernel (dspkit/Isa.h): each
// component runs the widest set it has kernels for that the processor and a
// test's limit allow, never one it lacks; and a test's limit holds, nested,
// until it ends.
#include <gtest/gtest.h>

#include <algorithm>

#include "dspkit/Isa.h"

namespace {

using Dsp::Isa;
using Dsp::IsaSet;

TEST(IsaChoice, TheWidestSetAComponentHasWithinTheLimit) {
  struct Case {
    IsaSet built;
    Isa widest;
    Isa chosen;
  };
  const IsaSet kit{Isa::Plain, Isa::Avx, Isa::Avx512};
  const IsaSet oversampler{Isa::Plain, Isa::Avx, Isa::Avx2Fma};
  const IsaSet lone{Isa::Plain, Isa::Avx2Fma};
  const Case cases[] = {
      {kit, Isa::Plain, Isa::Plain},
      {kit, Isa::Avx, Isa::Avx},
      {kit, Isa::Avx2Fma, Isa::Avx},
      {kit, Isa::Avx512, Isa::Avx512},
      {oversampler, Isa::Avx, Isa::Avx},
      {oversampler, Isa::Avx2Fma, Isa::Avx2Fma},
      {oversampler, Isa::Avx512, Isa::Avx2Fma},
      {lone, Isa::Avx, Isa::Plain},
      {lone, Isa::Avx512, Isa::Avx2Fma},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.built.WidestUpTo(c.widest), c.chosen) << Dsp::IsaName(c.widest);
    Dsp::IsaLimit limit(c.widest);
    EXPECT_EQ(Dsp::ChooseIsa(c.built), c.built.WidestUpTo(std::min(c.widest, Dsp::ProcessorIsa())))
        << Dsp::IsaName(c.widest);
  }
}

TEST(IsaChoice, ALimitHoldsUntilItEndsAndWhatRanUnderAnInnerOneCountsForTheOuter) {
  const IsaSet every{Isa::Plain, Isa::Avx, Isa::Avx2Fma, Isa::Avx512};
  EXPECT_EQ(Dsp::ChooseIsa(every), Dsp::ProcessorIsa());
  {
    Dsp::IsaLimit outer(Isa::Avx);
    EXPECT_EQ(outer.WidestRan(), std::nullopt);
    EXPECT_EQ(Dsp::ChooseIsa(every), std::min(Isa::Avx, Dsp::ProcessorIsa()));
    {
      Dsp::IsaLimit inner(Isa::Plain);
      EXPECT_EQ(Dsp::ChooseIsa(every), Isa::Plain);
      Dsp::NoteKernelRan(Isa::Plain);
      EXPECT_EQ(inner.WidestRan(), Isa::Plain);
    }
    EXPECT_EQ(Dsp::ChooseIsa(every), std::min(Isa::Avx, Dsp::ProcessorIsa()));
    EXPECT_EQ(outer.WidestRan(), Isa::Plain);
    Dsp::NoteKernelRan(Isa::Avx);
    EXPECT_EQ(outer.WidestRan(), Isa::Avx);
  }
  EXPECT_EQ(Dsp::ChooseIsa(every), Dsp::ProcessorIsa());
}

} // namespace
