#pragma once

#include "tests/state/StatePlugin.h"

#include <cmath>
#include <cstdlib>

// Whatever the input, every parameter must hold a finite value inside its range.
inline void RequireParamsInRange(const StatePlugin& plugin) {
  for (int i = 0; i < plugin.NParams(); ++i) {
    const iplug::IParam* param = plugin.GetParam(i);
    const double v = param->Value();
    if (!std::isfinite(v) || v < param->Min() || v > param->Max()) std::abort();
  }
}
