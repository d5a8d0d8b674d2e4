#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace iplug {

// One automatable parameter: its definition (type, range, step, shape, texts)
// and its current value. The value is a 64-bit double replaced atomically, so
// the audio thread, the UI thread and host threads may read and write it
// concurrently. The definition is written once, before other threads see it.
class IParam {
public:
  enum EParamType { kTypeNone, kTypeBool, kTypeEnum, kTypeDouble };

  // Flag bits as hosts and the document see them.
  enum EFlags : int {
    kFlagsNone = 0,
    kFlagCannotAutomate = 1,
    kFlagStepped = 2,
    kFlagNegateDisplay = 4,
    kFlagSignDisplay = 8,
    kFlagMeta = 16,
  };

  // Unit code given to plain double definitions ("custom unit").
  static constexpr int kUnitCustom = 21;

  enum class EShapeKind { Linear, Exp, PowCurve };

  // The mapping between a normalised 0..1 value and the parameter's range.
  // Plain data, copied into the parameter by its definition.
  struct Shape {
    EShapeKind kind = EShapeKind::Linear;
    double exponent = 1.0; // PowCurve only
  };
  struct ShapeLinear : Shape {
    ShapeLinear() : Shape{EShapeKind::Linear, 1.0} {}
  };
  struct ShapeExp : Shape {
    ShapeExp() : Shape{EShapeKind::Exp, 1.0} {}
  };
  struct ShapePowCurve : Shape {
    explicit ShapePowCurve(double curveExponent) : Shape{EShapeKind::PowCurve, curveExponent} {}
  };

  IParam() = default;
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // Definitions. Each replaces any earlier definition and stores the default
  // as the current value. Invalid definitions (an exponential shape whose
  // range is not above zero, a non-positive curve exponent, an enum without
  // values, a non-finite number, a negative step) throw std::invalid_argument.
  void InitBool(std::string_view name, bool defaultValue, std::string_view label, int flags, std::string_view group,
                std::string_view offText, std::string_view onText);
  void InitEnum(std::string_view name, int defaultValue, int count, std::string_view label, int flags,
                std::string_view group);
  void InitDouble(std::string_view name, double defaultValue, double min, double max, double step,
                  std::string_view label, int flags, std::string_view group, const Shape& shape, int unit);

  // Adds (or replaces) the text shown for one value.
  void SetDisplayText(double value, std::string_view text);

  // Stores value rounded to the step (when stepped) and limited to the range.
  // NaN is rejected: the value is kept and false returned. Infinities are
  // limited to the range like any other value.
  bool Set(double value);
  // Stores FromNormalised(normalised). NaN is rejected as in Set.
  bool SetNormalised(double normalised);
  void SetToDefault() { Set(defaultValue); }

  double Value() const { return value.load(std::memory_order_acquire); }
  double GetNormalised() const { return ToNormalised(Value()); }

  // Rounded to the step when stepped (halves away from zero), then limited
  // to [min, max]. NaN passes through unchanged for Set to reject.
  double Constrain(double v) const;
  // Value -> 0..1 through the shape's inverse, after Constrain.
  double ToNormalised(double v) const;
  // 0..1 (limited first) -> value through the shape, then Constrain.
  double FromNormalised(double normalised) const;

  EParamType Type() const { return type; }
  const std::string& Name() const { return name; }
  const std::string& Label() const { return label; }
  const std::string& Group() const { return group; }
  int Flags() const { return flags; }
  bool Stepped() const { return (flags & kFlagStepped) != 0; }
  bool CanAutomate() const { return (flags & kFlagCannotAutomate) == 0; }
  double Min() const { return min; }
  double Max() const { return max; }
  double Step() const { return step; }
  double Default() const { return defaultValue; }
  double DefaultNormalised() const { return ToNormalised(defaultValue); }
  const Shape& GetShape() const { return shape; }
  int Unit() const { return unit; }
  // Decimals of the step: 0 for 1, 1 for 0.1.
  int DisplayPrecision() const { return displayPrecision; }

  int NDisplayTexts() const { return static_cast<int>(displayTexts.size()); }
  // The text for exactly this value, or nullptr.
  const char* DisplayText(double v) const;
  const std::pair<double, std::string>& DisplayTextAt(int i) const {
    return displayTexts.at(static_cast<std::size_t>(i));
  }

private:
  void Define(EParamType newType, std::string_view newName, double def, double newMin, double newMax, double newStep,
              std::string_view newLabel, int newFlags, std::string_view newGroup, const Shape& newShape, int newUnit);
  double ShapeToValue(double normalised) const;
  double ShapeToNormalised(double v) const;

  EParamType type = kTypeNone;
  std::string name;
  std::string label;
  std::string group;
  int flags = kFlagsNone;
  int unit = kUnitCustom;
  double min = 0.0;
  double max = 1.0;
  double step = 1.0;
  double defaultValue = 0.0;
  int displayPrecision = 0;
  Shape shape;
  // Exponential shape, prepared from the range: v = exp(x * expMul + expAdd).
  double expAdd = 0.0;
  double expMul = 0.0;
  std::vector<std::pair<double, std::string>> displayTexts;
  std::atomic<double> value{0.0};

  static_assert(std::atomic<double>::is_always_lock_free);
};

} // namespace iplug
