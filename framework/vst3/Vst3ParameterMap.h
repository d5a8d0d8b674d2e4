#pragma once
// The parameters a VST3 host sees: the plug-in's own, identified by their index,
// followed by the layer's bypass parameter. Infos and the conversions between
// normalised values, plain values and display texts.

#include "framework/IPlugBase.h"
#include "framework/vst3/Vst3Api.h"

#include <optional>
#include <string>

namespace iplug::vst3 {

class Vst3ParameterMap {
public:
  static constexpr v3_param_id kBypassId = 65536;

  explicit Vst3ParameterMap(IPlugBase& plugBase) : base(plugBase) {}

  int32_t Count() const { return base.NParams() + 1; }
  bool IsKnown(v3_param_id id) const { return id == kBypassId || ParamIndex(id) >= 0; }
  // The plug-in's parameter index for a host id, or -1 (also for the bypass).
  int ParamIndex(v3_param_id id) const;

  bool Info(int32_t listIndex, v3_param_info& info) const;

  // NaN for an unknown id.
  double ToPlain(v3_param_id id, double normalised) const;
  double ToNormalised(v3_param_id id, double plain) const;
  double CurrentNormalised(v3_param_id id) const;

  std::optional<std::string> TextFor(v3_param_id id, double normalised) const;
  std::optional<double> NormalisedFor(v3_param_id id, std::string_view text) const;

private:
  IPlugBase& base;
};

} // namespace iplug::vst3
