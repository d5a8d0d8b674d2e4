#pragma once
// A test of one build of a component's kernels (dspkit/Isa.h), one test per
// instruction set the component has kernels for:
//
//   class KitOnEachBuild : public zc_test::IsaTest {};
//   TEST_P(KitOnEachBuild, ...) { ... }
//   ZC_INSTANTIATE_ISA_TEST(KitOnEachBuild, Dsp::kStereoSectionsIsas);
//
// The kernels are held to the test's set while it runs; where the processor
// lacks the set the test is skipped, and saying so. When the test ends, the
// widest kernels that ran must be those of its set (ExpectWidestRan changes
// that where a path has no kernel of the set), so that a test can never pass
// on narrower kernels under a wider set's name.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "dspkit/Isa.h"

namespace zc_test {

class IsaTest : public ::testing::TestWithParam<Dsp::Isa> {
protected:
  void SetUp() override {
    if (!limit_.ProcessorHasIt()) {
      GTEST_SKIP() << "this processor has no " << Dsp::IsaName(GetParam()) << ", so those kernels never run here";
    }
  }
  void TearDown() override {
    if (IsSkipped()) return;
    const std::optional<Dsp::Isa> ran = limit_.WidestRan();
    EXPECT_TRUE(ran == expected_) << "the widest kernels that ran: " << (ran ? Dsp::IsaName(*ran) : "none")
                                  << ", expected " << Dsp::IsaName(expected_);
  }
  void ExpectWidestRan(Dsp::Isa isa) { expected_ = isa; }

private:
  Dsp::IsaLimit limit_{GetParam()};
  Dsp::Isa expected_ = GetParam();
};

// "Plain", "Avx", "Avx2Fma", "Avx512": the test's name suffix.
inline std::string IsaTestName(const ::testing::TestParamInfo<Dsp::Isa>& info) {
  switch (info.param) {
  case Dsp::Isa::Plain: return "Plain";
  case Dsp::Isa::Avx: return "Avx";
  case Dsp::Isa::Avx2Fma: return "Avx2Fma";
  case Dsp::Isa::Avx512: return "Avx512";
  }
  return "Unknown";
}

} // namespace zc_test

namespace Dsp {
// How GoogleTest names a set in a test's description.
inline void PrintTo(Isa isa, std::ostream* out) { *out << IsaName(isa); }
} // namespace Dsp

#define ZC_INSTANTIATE_ISA_TEST(suite, isaSet)                                                                         \
  INSTANTIATE_TEST_SUITE_P(EachBuild, suite, ::testing::ValuesIn((isaSet).Members()), ::zc_test::IsaTestName)
