// The document's arbitrary messages: presets, preferences, learn control and
// editor size. Everything here runs on the UI thread, and every payload is
// untrusted: what cannot be read is ignored, never answered.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "plugin/EditorMessages.h"
#include "plugin/ZendraCorvaneMK2.h"

namespace zc {

namespace {

using json = nlohmann::json;

constexpr int kSourceRecall = static_cast<int>(iplug::ParamSource::Recall);

// The payload bytes up to the first zero, never more than dataSize: a base64
// text without padding leaves no terminating zero in the buffer.
std::string_view PayloadText(int dataSize, const void* data) {
  if (data == nullptr || dataSize <= 0) {
    return {};
  }
  const auto* bytes = static_cast<const char*>(data);
  const auto size = static_cast<std::size_t>(dataSize);
  const void* zero = std::memchr(bytes, 0, size);
  return {bytes, zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : size};
}

// C's atoi: leading white space, an optional sign, then digits; 0 when there
// are none. Values beyond int saturate rather than overflow.
int LeadingInt(std::string_view text) {
  const std::string copy(text);
  errno = 0;
  const long value = std::strtol(copy.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// C's atof on a copy (strtod reads past the view otherwise).
double LeadingDouble(std::string_view text) {
  const std::string copy(text);
  return std::strtod(copy.c_str(), nullptr);
}

bool ParseObject(std::string_view text, json& out) {
  try {
    out = json::parse(text);
  } catch (const json::exception&) {
    return false;
  }
  return out.is_object();
}

const std::string* StringMember(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// A JSON number as an int, a fraction truncated toward zero; false for
// anything else, including numbers beyond int.
bool IntMember(const json& object, const char* key, int& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) {
    return false;
  }
  const double value = std::trunc(it->get<double>());
  if (!(value >= INT_MIN && value <= INT_MAX)) {
    return false;
  }
  out = static_cast<int>(value);
  return true;
}

} // namespace

// A new case here is a new entry of kTagsFromDocument, so that it is fuzzed.
bool ZendraCorvaneMK2::HandleUiMessage(int msgTag, int /*ctrlTag*/, int dataSize, const void* data) {
  const std::string_view text = PayloadText(dataSize, data);
  switch (msgTag) {
  case kTagLoadFactoryPreset: LoadFactoryPreset(text); break;
  case kTagLoadUserPreset: LoadUserPreset(text); break;
  case kTagSaveUserPreset: SaveUserPresetFromUi(text); break;
  case kTagPreferences: StorePreferencesFromUi(text); break;
  case kTagLearn:
    if (profile.learnMessage == LearnMessageForm::StartSwitchingOff) {
      StartLearnRunSwitchingBandsOff();
      break;
    }
    switch (LeadingInt(text)) {
    case 0: StopLearnRun(); break;
    case 1: StartLearnRun(); break;
    default: break;
    }
    break;
  case kTagResize: ResizeFromUi(text); break;
  default: break;
  }
  return true;
}

void ZendraCorvaneMK2::LoadFactoryPreset(std::string_view name) {
  if (name != "Empty") {
    RestorePresetByName(name);
    return;
  }
  // The defaults reach the engine as a recall does, without cross-parameter
  // rules; the host is not told.
  DefaultParamValues();
  NotifyAllParamsChanged(kSourceRecall);
  SendAllParamValuesToUi();
}

void ZendraCorvaneMK2::SaveUserPresetFromUi(std::string_view name) {
  // A refused name or a failed write saves nothing, and the document hears
  // so; the list shows what the folder holds either way.
  if (!SaveUserPreset(name)) {
    SendPresetSaveFailed(name);
  }
  ScanUserPresets();
  SendUserPresetList();
}

void ZendraCorvaneMK2::StorePreferencesFromUi(std::string_view text) {
  json message;
  if (!ParseObject(text, message)) {
    return;
  }
  const std::string* dark = StringMember(message, "dark");
  const std::string* tilt = StringMember(message, "tilt");
  const std::string* dbRange = StringMember(message, "dbRange");
  if (dark == nullptr || tilt == nullptr || dbRange == nullptr) {
    return;
  }
  const double tiltValue = LeadingDouble(*tilt);
  // "inf" or "1e999" would be stored as null and spoil the preferences file.
  if (!std::isfinite(tiltValue)) {
    return;
  }
  try {
    StorePreferences({LeadingInt(*dark), tiltValue, LeadingInt(*dbRange)});
  } catch (const json::exception&) {
    // The values are kept for this instance; the file stays as it was.
  }
}

void ZendraCorvaneMK2::ResizeFromUi(std::string_view text) {
  json message;
  int height = 0;
  int width = 0;
  if (ParseObject(text, message) && IntMember(message, "y", height) && IntMember(message, "x", width)) {
    ResizeEditor(width, height);
  }
}

void ZendraCorvaneMK2::StartLearnRun() {
  // Every band parameter returns to its default through the set-value path;
  // the globals keep their values.
  for (int i = 0; i < kBandCount * kParamsPerBand; ++i) {
    iplug::IParam* param = GetParam(i);
    param->SetToDefault();
    const double normalised = std::clamp(ToNormalisedValue(i), 0.0, 1.0);
    SetParamFromPlugin(i, normalised);
    QueueParamToUi(i, normalised, true);
  }
  // The audio thread restarts the learner and the resonance finder at the
  // start of its next block, so neither is touched while it feeds them.
  OfferLearnRun();
  learnRequest.store(kLearnStartRequest);
}

void ZendraCorvaneMK2::StartLearnRunSwitchingBandsOff() {
  // Every band goes off through the set-value path and the document hears
  // each at once, before any learned band can arrive; the other band values
  // and the resonances found by earlier runs stay.
  for (int band = 0; band < kBandCount; ++band) {
    const int onOff = BandParamIndex(band, BandParam::On);
    SetParamFromPlugin(onOff, 0.0);
    SendParamValueToUi(onOff, 0.0, true);
  }
  OfferLearnRun();
  learnRequest.store(kLearnStartKeepingFinderRequest);
}

void ZendraCorvaneMK2::StopLearnRun() {
  // The audio thread clears the run's flags at its next block; the answer
  // goes out with the next tick even when no audio is running.
  learnRequest.store(kLearnStopRequest);
  learnFinished.store(true);
}

} // namespace zc
