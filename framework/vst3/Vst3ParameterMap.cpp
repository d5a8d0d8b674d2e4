/*
 * Maps host parameter ids and list indexes to the plug-in base's parameters, with one extra bypass
 * entry after the last plug-in parameter. It converts between normalised values, plain values and
 * display text. Unknown ids give NaN from the numeric conversions and nullopt from the text
 * conversions.
 */
#include "framework/vst3/Vst3ParameterMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <limits>

namespace iplug::vst3 {
namespace {

constexpr const char* kBypassTexts[2] = {"off", "on"};

double Limit01(double x) { return std::clamp(x, 0.0, 1.0); }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

} // namespace

int Vst3ParameterMap::ParamIndex(v3_param_id id) const {
  // Ids are the plug-in's indexes themselves, so any id at or above NParams gives -1. That
  // includes kBypassId while there are no more than 65536 parameters.
  return id < static_cast<v3_param_id>(base.NParams()) ? static_cast<int>(id) : -1;
}

bool Vst3ParameterMap::Info(int32_t listIndex, v3_param_info& info) const {
  if (listIndex < 0 || listIndex >= Count()) return false;
  info = v3_param_info{};
  info.unit_id = 0; // root unit
  // The bypass takes the list slot just past the plug-in's parameters, which is why Count() is one
  // more than NParams.
  if (listIndex == base.NParams()) {
    info.param_id = kBypassId;
    CopyText(info.title, 128, "Bypass");
    info.step_count = 1;
    info.default_normalised_value = 0.0;
    info.flags = V3_PARAM_CAN_AUTOMATE | V3_PARAM_IS_LIST | V3_PARAM_IS_BYPASS;
    return true;
  }
  const IParam* param = base.GetParam(listIndex);
  if (param == nullptr) return false;
  info.param_id = static_cast<v3_param_id>(listIndex);
  CopyText(info.title, 128, param->Name());
  CopyText(info.units, 128, param->Label());
  switch (param->Type()) {
  case IParam::kTypeBool: info.step_count = 1; break;
  case IParam::kTypeEnum:
    // An enum from 0 to 3 gives 3 steps, which is four entries, and lround turns a range stored as
    // 2.9999 into 3.
    info.step_count = static_cast<int32_t>(std::lround(param->Max() - param->Min()));
    info.flags |= V3_PARAM_IS_LIST;
    break;
  default: info.step_count = 0; break;
  }
  info.default_normalised_value = Limit01(param->DefaultNormalised());
  if (param->CanAutomate()) info.flags |= V3_PARAM_CAN_AUTOMATE;
  return true;
}

double Vst3ParameterMap::ToPlain(v3_param_id id, double normalised) const {
  // Clamped first, then switched at 0.5, so 0.49 gives 0.0 and 0.5 gives 1.0.
  if (id == kBypassId) return Limit01(normalised) >= 0.5 ? 1.0 : 0.0;
  const IParam* param = base.GetParam(ParamIndex(id));
  return param == nullptr ? std::numeric_limits<double>::quiet_NaN() : param->FromNormalised(normalised);
}

double Vst3ParameterMap::ToNormalised(v3_param_id id, double plain) const {
  if (id == kBypassId) return plain >= 0.5 ? 1.0 : 0.0;
  const IParam* param = base.GetParam(ParamIndex(id));
  return param == nullptr ? std::numeric_limits<double>::quiet_NaN() : Limit01(param->ToNormalised(plain));
}

double Vst3ParameterMap::CurrentNormalised(v3_param_id id) const {
  if (id == kBypassId) return base.GetBypassed() ? 1.0 : 0.0;
  const IParam* param = base.GetParam(ParamIndex(id));
  return param == nullptr ? std::numeric_limits<double>::quiet_NaN() : Limit01(param->GetNormalised());
}

std::optional<std::string> Vst3ParameterMap::TextFor(v3_param_id id, double normalised) const {
  // A NaN value has no text, for the bypass as well.
  if (std::isnan(normalised)) return std::nullopt;
  if (id == kBypassId) return std::string(kBypassTexts[ToPlain(id, normalised) >= 0.5 ? 1 : 0]);
  const IParam* param = base.GetParam(ParamIndex(id));
  if (param == nullptr) return std::nullopt;
  const double value = param->FromNormalised(normalised);
  if (const char* text = param->DisplayText(value)) return std::string(text);
  char buffer[64];
  // With no display text, the plain value is printed at the parameter's precision, so 3.14159 with
  // precision 2 gives 3.14.
  std::snprintf(buffer, sizeof buffer, "%.*f", param->DisplayPrecision(), value);
  return std::string(buffer);
}

std::optional<double> Vst3ParameterMap::NormalisedFor(v3_param_id id, std::string_view text) const {
  // Matching is exact and case-sensitive once outer whitespace is removed, so " on " matches but
  // "On" does not.
  text = Trim(text);
  if (id == kBypassId) {
    for (int i = 0; i < 2; ++i) {
      if (text == kBypassTexts[i]) return static_cast<double>(i);
    }
  } else {
    const IParam* param = base.GetParam(ParamIndex(id));
    if (param == nullptr) return std::nullopt;
    for (int i = 0; i < param->NDisplayTexts(); ++i) {
      const auto& [value, shown] = param->DisplayTextAt(i);
      if (text == shown) return Limit01(param->ToNormalised(value));
    }
  }
  // Otherwise a number, optionally followed by the unit label.
  const std::string copy(text);
  char* end = nullptr;
  const double plain = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str() || !std::isfinite(plain)) return std::nullopt;
  std::string_view rest = Trim(std::string_view(end));
  // A trailing unit must equal the label exactly: with label dB, "12.5 dB" passes and "12.5 Hz"
  // gives nullopt.
  if (id != kBypassId && !rest.empty() && rest != base.GetParam(ParamIndex(id))->Label()) return std::nullopt;
  if (id == kBypassId && !rest.empty()) return std::nullopt;
  // For the bypass a number is switched at 0.5, so "1" gives 1.0 and "0.3" gives 0.0.
  return ToNormalised(id, plain);
}

} // namespace iplug::vst3
