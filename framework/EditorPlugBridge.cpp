/*
 * Builds the editor's parameter descriptions by translating the base's parameter types and shapes
 * into the editor's own enums. Each call that takes an index first asks the base for that
 * parameter. An unknown index yields false, 0 or no host call.
 */
#include "framework/EditorPlugBridge.h"

#include <cmath>

namespace iplug {
namespace {

EditorParamInfo::Type TypeOf(IParam::EParamType type) {
  switch (type) {
  case IParam::kTypeBool: return EditorParamInfo::Type::Bool;
  case IParam::kTypeEnum: return EditorParamInfo::Type::Enum;
  case IParam::kTypeDouble: return EditorParamInfo::Type::Float;
  case IParam::kTypeNone: break;
  }
  // kTypeNone, and any value outside the listed ones, maps to None.
  return EditorParamInfo::Type::None;
}

EditorParamInfo::Shape ShapeOf(IParam::EShapeKind kind) {
  switch (kind) {
  case IParam::EShapeKind::Exp: return EditorParamInfo::Shape::Exp;
  case IParam::EShapeKind::PowCurve: return EditorParamInfo::Shape::PowCurve;
  case IParam::EShapeKind::Linear: break;
  }
  // Exp and PowCurve keep their kind; every other kind becomes Linear.
  return EditorParamInfo::Shape::Linear;
}

} // namespace

bool EditorPlugBridge::GetParamInfo(int paramIdx, EditorParamInfo& info) const {
  const IParam* param = plugBase.GetParam(paramIdx);
  // An unknown index leaves info as it was.
  if (param == nullptr) return false;
  info.name = param->Name();
  info.unit = param->Label();
  info.type = TypeOf(param->Type());
  info.min = param->Min();
  info.max = param->Max();
  info.defaultValue = param->Default();
  info.step = param->Step();
  info.shape = ShapeOf(param->GetShape().kind);
  info.shapeExponent = param->GetShape().exponent;
  // Only the current value, truncated toward zero, is tried: 2.7 asks about 2. So this tells only
  // whether that one value has display text.
  info.hasDisplayTextForValue = param->DisplayText(std::trunc(param->Value())) != nullptr;
  return true;
}

double EditorPlugBridge::ToNormalised(int paramIdx, double value) const {
  const IParam* param = plugBase.GetParam(paramIdx);
  return param == nullptr ? 0.0 : param->ToNormalised(value);
}

void EditorPlugBridge::BeginParamGestureFromUi(int paramIdx) {
  // A gesture for an unknown index, or one made before a host is set, is dropped.
  if (host != nullptr && plugBase.GetParam(paramIdx) != nullptr) host->BeginInformHostOfParamChange(paramIdx);
}

void EditorPlugBridge::EndParamGestureFromUi(int paramIdx) {
  if (host != nullptr && plugBase.GetParam(paramIdx) != nullptr) host->EndInformHostOfParamChange(paramIdx);
}

} // namespace iplug
