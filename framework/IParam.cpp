/*
 * Checks and stores parameter definitions, and converts values between a parameter's range and
 * 0..1. Each Init call checks its arguments and stores them through Define. Constrain, the shape
 * mappings and the normalised conversions then move values between the range and 0..1. Set and
 * SetNormalised pass every value they store through Constrain. NaN is rejected before anything is
 * stored, so the atomic value stays within the range.
 */
#include "framework/IParam.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace iplug {

namespace {

// NaN is passed on unchanged so that Set can still see it and reject it.
double Limit01(double x) { return std::isnan(x) ? x : std::clamp(x, 0.0, 1.0); }

// Counts a step's decimals by multiplying it by ten until it is whole within a relative 1e-9,
// stopping at 10. For 0.25 the steps are 2.5, then 25, which gives 2. A step of 0 gives 0.
int DecimalsOf(double step) {
  int decimals = 0;
  double scaled = step;
  while (decimals < 10 && std::fabs(scaled - std::round(scaled)) > 1e-9 * std::max(1.0, std::fabs(scaled))) {
    scaled *= 10.0;
    ++decimals;
  }
  return decimals;
}

} // namespace

// All checks run before any field is written, so a definition that throws leaves the previous one
// intact. As an example of raising max to one step, min 0, max 0 and step 0.5 give max 0.5, while
// a zero step leaves max as given.
void IParam::Define(EParamType newType, std::string_view newName, double def, double newMin, double newMax,
                    double newStep, std::string_view newLabel, int newFlags, std::string_view newGroup,
                    const Shape& newShape, int newUnit) {
  if (!std::isfinite(def) || !std::isfinite(newMin) || !std::isfinite(newMax) || !std::isfinite(newStep) ||
      newStep < 0.0) {
    throw std::invalid_argument("parameter definition with a non-finite number or negative step: " +
                                std::string(newName));
  }
  // The range always spans at least one step.
  newMax = std::max(newMax, newMin + newStep);
  // The exponential mapping takes log(min) and log(max / min), which need min above zero. Max is
  // then above zero too, because max >= min + step.
  if (newShape.kind == EShapeKind::Exp && newMin <= 0.0) {
    throw std::invalid_argument("exponential shape needs a range above zero: " + std::string(newName));
  }
  if (newShape.kind == EShapeKind::PowCurve && !(newShape.exponent > 0.0 && std::isfinite(newShape.exponent))) {
    throw std::invalid_argument("power-curve shape needs a positive exponent: " + std::string(newName));
  }

  type = newType;
  name = newName;
  label = newLabel;
  group = newGroup;
  flags = newFlags;
  unit = newUnit;
  min = newMin;
  max = newMax;
  step = newStep;
  shape = newShape;
  displayPrecision = DecimalsOf(newStep);
  displayTexts.clear();
  // These are prepared once so that ShapeToValue needs one exp per call. With min 20 and max
  // 20000, expAdd is ln 20 and expMul is ln 1000, so x = 0.5 maps to 20 * sqrt(1000), about 632.
  if (shape.kind == EShapeKind::Exp) {
    expAdd = std::log(min);
    expMul = std::log(max / min);
  }
  // The default is rounded and limited like any stored value before it becomes the current value.
  defaultValue = Constrain(def);
  value.store(defaultValue, std::memory_order_release);
}

void IParam::InitBool(std::string_view newName, bool def, std::string_view newLabel, int newFlags,
                      std::string_view newGroup, std::string_view offText, std::string_view onText) {
  // A bool is a stepped 0..1 range with step 1, so every value rounds to 0 or 1; for example, 0.5
  // rounds to 1.
  Define(kTypeBool, newName, def ? 1.0 : 0.0, 0.0, 1.0, 1.0, newLabel, newFlags | kFlagStepped, newGroup, ShapeLinear(),
         kUnitCustom);
  SetDisplayText(0.0, offText);
  SetDisplayText(1.0, onText);
}

void IParam::InitEnum(std::string_view newName, int def, int count, std::string_view newLabel, int newFlags,
                      std::string_view newGroup) {
  if (count < 1) {
    throw std::invalid_argument("enum parameter without values: " + std::string(newName));
  }
  // The count values become 0 .. count - 1 with step 1. With count 1, Define raises max to 1, so a
  // one-value enum still has two positions.
  Define(kTypeEnum, newName, def, 0.0, count - 1.0, 1.0, newLabel, newFlags | kFlagStepped, newGroup, ShapeLinear(),
         kUnitCustom);
}

void IParam::InitDouble(std::string_view newName, double def, double newMin, double newMax, double newStep,
                        std::string_view newLabel, int newFlags, std::string_view newGroup, const Shape& newShape,
                        int newUnit) {
  Define(kTypeDouble, newName, def, newMin, newMax, newStep, newLabel, newFlags, newGroup, newShape, newUnit);
}

// Values are matched by exact equality, so a computed value that is off by rounding gets an entry
// of its own.
void IParam::SetDisplayText(double v, std::string_view text) {
  for (auto& entry : displayTexts) {
    if (entry.first == v) {
      entry.second = text;
      return;
    }
  }
  displayTexts.emplace_back(v, std::string(text));
}

const char* IParam::DisplayText(double v) const {
  for (const auto& entry : displayTexts) {
    if (entry.first == v) {
      return entry.second.c_str();
    }
  }
  return nullptr;
}

double IParam::Constrain(double v) const {
  if (std::isnan(v)) {
    return v;
  }
  // A zero step skips rounding, even for a stepped parameter.
  if (Stepped() && step > 0.0) {
    // For example, with step 0.5, 1.25 becomes 2.5, which rounds to 3 and gives 1.5.
    v = std::round(v / step) * step; // std::round: halves away from zero
  }
  return std::clamp(v, min, max);
}

bool IParam::Set(double v) {
  if (std::isnan(v)) {
    return false;
  }
  value.store(Constrain(v), std::memory_order_release);
  return true;
}

bool IParam::SetNormalised(double normalised) { return Set(FromNormalised(normalised)); }

// With a power curve of exponent 2 over 0..100, x = 0.5 maps to 25.
double IParam::ShapeToValue(double x) const {
  // The ends map exactly, whatever rounding the shape's formula has.
  if (x <= 0.0) {
    return min;
  }
  if (x >= 1.0) {
    return max;
  }
  switch (shape.kind) {
  case EShapeKind::Exp: return std::exp(x * expMul + expAdd);
  case EShapeKind::PowCurve: return min + std::pow(x, shape.exponent) * (max - min);
  case EShapeKind::Linear: break;
  }
  return min + x * (max - min);
}

// This is the inverse of ShapeToValue for a value already in range; ToNormalised passes
// Constrain's result.
double IParam::ShapeToNormalised(double v) const {
  if (max <= min) {
    return 0.0; // a zero-width range has one value
  }
  switch (shape.kind) {
  case EShapeKind::Exp: return std::log(v / min) / expMul;
  case EShapeKind::PowCurve: return std::pow((v - min) / (max - min), 1.0 / shape.exponent);
  case EShapeKind::Linear: break;
  }
  return (v - min) / (max - min);
}

// Constraining first means that a value below min maps to 0 rather than to a negative normalised
// value.
double IParam::ToNormalised(double v) const { return Limit01(ShapeToNormalised(Constrain(v))); }

// Constrain after the shape puts the mapped value on the step, so a stepped exponential parameter
// still lands on a step.
double IParam::FromNormalised(double normalised) const { return Constrain(ShapeToValue(Limit01(normalised))); }

} // namespace iplug
