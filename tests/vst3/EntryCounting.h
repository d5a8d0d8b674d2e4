#pragma once
// A module's entry and exit, as loaded once by the host tool's loader: exits
// are counted against entries and one beyond them is refused.

#include "tools/vst3host/LoadedModule.h"

#include <gtest/gtest.h>

inline void ExpectExitCountedAgainstEntries(const zc::vst3host::LoadedModule& module) {
  // The loader entered once.
  EXPECT_TRUE(module.Enter());
  EXPECT_TRUE(module.Exit());
  EXPECT_TRUE(module.Exit());
  EXPECT_FALSE(module.Exit());
  EXPECT_TRUE(module.Enter()); // back to the loader's count
}
