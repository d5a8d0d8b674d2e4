// Parameter values becoming engine state, and the hand-over of engine setter
// calls between the audio thread and the user-interface thread.
//
// Every engine object has one owning thread: main bands, detector bands and
// band dynamics belong to the audio thread; display bands and the UI's mirror
// of the main bands to the UI thread. The handler's own logic runs on the
// calling thread; each engine setter call goes through Route, which applies
// it at once to objects of the calling thread and queues it for the other.

#include <algorithm>
#include <cmath>
#include <mutex>

#include "plugin/AudioThreadScope.h"
#include "plugin/LevelRules.h"
#include "plugin/ZendraCorvaneMK2.h"

namespace zc {

namespace {

constexpr int kSourceHost = static_cast<int>(iplug::ParamSource::Host);
constexpr int kSourceRecall = static_cast<int>(iplug::ParamSource::Recall);
constexpr int kFirstGlobalParam = kBandCount * kParamsPerBand;

bool IsOn(double value) { return value >= 0.5; }
double Flag(bool on) { return on ? 1.0 : 0.0; }
// Whole-number parameters (frequency, shape, source) take the nearest whole
// number: a value mapped from its normalised form lands a hair beside the
// integer it stands for (999.9999... for 1000 Hz), and truncating that would
// run the band 1 Hz low. Every value reaching here lies within its range.
int AsWholeNumber(double value) { return static_cast<int>(std::lround(value)); }

void ApplyToBand(engine::eqBand& band, EngineSetter setter, double value) {
  switch (setter) {
  case EngineSetter::Enabled: band.SetEnabled(IsOn(value)); break;
  case EngineSetter::FrequencyHz: band.SetFrequencyHz(AsWholeNumber(value)); break;
  case EngineSetter::GainDb: band.SetGainDb(value); break;
  case EngineSetter::Q: band.SetQ(value); break;
  case EngineSetter::Shape: band.SetShape(AsWholeNumber(value)); break;
  case EngineSetter::Muted: band.SetMuted(IsOn(value)); break;
  case EngineSetter::ListenMode: band.SetListenMode(IsOn(value)); break;
  case EngineSetter::Analog: band.SetAnalog(IsOn(value)); break;
  case EngineSetter::Saturation: band.SetSaturation(IsOn(value)); break;
  case EngineSetter::SaturationAmount: band.SetSaturationAmount(value); break;
  case EngineSetter::Source: band.SetSource(AsWholeNumber(value)); break;
  default: break;
  }
}

void ApplyToDynamics(engine::BandDynamics& dynamics, EngineSetter setter, double value) {
  switch (setter) {
  case EngineSetter::DynamicsAuto:
    dynamics.SetAutoAttack(IsOn(value));
    dynamics.SetAutoRelease(IsOn(value));
    dynamics.SetAutoThreshold(IsOn(value));
    break;
  case EngineSetter::DynamicsThresholdDb: dynamics.SetThresholdDb(value); break;
  case EngineSetter::DynamicsAttackMs: dynamics.SetAttackMs(value); break;
  case EngineSetter::DynamicsReleaseMs: dynamics.SetReleaseMs(value); break;
  default: break;
  }
}

} // namespace

double ZendraCorvaneMK2::ParamValue(int paramIdx) const {
  const iplug::IParam* param = GetParam(paramIdx);
  return param != nullptr ? param->Value() : 0.0;
}

void ZendraCorvaneMK2::HandleParameterChange(int paramIdx, int source, int /*sampleOffset*/) {
  if (paramIdx < 0 || paramIdx >= kParamCount) {
    return;
  }
  // Host changes arrive on the audio thread; so do the copies they trigger.
  const AudioThreadScope scope(source == kSourceHost);
  const double value = ParamValue(paramIdx);
  if (paramIdx >= kFirstGlobalParam) {
    HandleGlobalChange(paramIdx, value, source);
  } else {
    HandleBandChange(paramIdx / kParamsPerBand, static_cast<BandParam>(paramIdx % kParamsPerBand), value, source);
  }
}

void ZendraCorvaneMK2::HandleHostChangesDropped() {
  // Called where host changes are applied, so the engine commands belong to
  // the audio side as a host change's do.
  const AudioThreadScope scope(true);
  NotifyAllParamsChanged(kSourceRecall);
}

void ZendraCorvaneMK2::HandleControllerParamSet(int paramIdx) {
  // Only the solos tie stored values together; the rest waits for the
  // process call as the host means it to.
  if (paramIdx >= 0 && paramIdx < kFirstGlobalParam &&
      static_cast<BandParam>(paramIdx % kParamsPerBand) == BandParam::Solo) {
    HandleParameterChange(paramIdx, static_cast<int>(iplug::ParamSource::PluginOrEditor), -1);
  }
}

void ZendraCorvaneMK2::HandleGlobalChange(int paramIdx, double value, int source) {
  const auto global = static_cast<GlobalParam>(paramIdx);
  switch (global) {
  case GlobalParam::Saturation:
  case GlobalParam::SaturationAmount:
  case GlobalParam::Analog:
    if (source != kSourceRecall) {
      const BandParam k = global == GlobalParam::Saturation         ? BandParam::SatOn
                          : global == GlobalParam::SaturationAmount ? BandParam::SatAmount
                                                                    : BandParam::Analog;
      CopyGlobalIntoBands(global, k);
    }
    break;
  case GlobalParam::PhaseInvert: phaseInvert.store(IsOn(value), std::memory_order_relaxed); break;
  case GlobalParam::InputGain:
    inputGain.store(DbToLinear(value), std::memory_order_relaxed);
    if (source != kSourceRecall && IsOn(ParamValue(GlobalParamIndex(GlobalParam::LinkGains)))) {
      LinkOutputGain(value);
    }
    break;
  case GlobalParam::OutputGain: outputGain.store(DbToLinear(value), std::memory_order_relaxed); break;
  case GlobalParam::LinkGains: break;
  case GlobalParam::ConstantLoudness: constantLoudness.store(IsOn(value), std::memory_order_relaxed); break;
  case GlobalParam::Bypass:
    // A recall tells the host afterwards, with every other value.
    if (source == kSourceRecall) {
      SetBypassed(IsOn(value));
    } else {
      SetBypassedFromPlugin(IsOn(value));
    }
    if (source == kSourceHost) {
      QueueParamToUi(paramIdx, ToNormalisedValue(paramIdx), true); // the page's button follows the host
    }
    break;
  }
}

void ZendraCorvaneMK2::HandleHostBypassChange(bool hostBypassed) {
  // "Bypass" and the host's own bypass are one switch: whichever moved, the
  // other, the host's view of it and the page's button follow.
  const int index = GlobalParamIndex(GlobalParam::Bypass);
  iplug::IParam* bypass = GetParam(index);
  if (bypass == nullptr || IsOn(bypass->Value()) == hostBypassed) {
    return;
  }
  const double value = hostBypassed ? 1.0 : 0.0;
  bypass->Set(value);
  InformHostOfParam(index, value);
  QueueParamToUi(index, value, true);
}

void ZendraCorvaneMK2::CopyGlobalIntoBands(GlobalParam global, BandParam k) {
  const double normalised = ToNormalisedValue(GlobalParamIndex(global));
  for (int band = 0; band < kBandCount; ++band) {
    const int index = BandParamIndex(band, k);
    SetParamFromPlugin(index, normalised);
    QueueParamToUi(index, normalised, true);
  }
}

void ZendraCorvaneMK2::LinkOutputGain(double inputGainDb) {
  const int index = GlobalParamIndex(GlobalParam::OutputGain);
  iplug::IParam* output = GetParam(index);
  if (output == nullptr) {
    return;
  }
  output->Set(-inputGainDb); // limited to the output gain's range
  InformHostOfParam(index, ToNormalisedValue(index));
  QueueParamToUi(index, output->Value(), false);
  outputGain.store(DbToLinear(output->Value()), std::memory_order_relaxed);
}

void ZendraCorvaneMK2::HandleBandChange(int band, BandParam k, double value, int source) {
  switch (k) {
  case BandParam::Gain: bandGainDb[band].store(value, std::memory_order_relaxed); break;
  case BandParam::DynOn: dynamicsOn[band].store(IsOn(value), std::memory_order_relaxed); break;
  case BandParam::Solo: HandleSolo(band, IsOn(value), source); return;
  default: break;
  }
  ForEachBandCommand(band, k, value, [this, band](EngineTarget target, EngineSetter setter, double v) {
    Route(target, band, setter, v);
  });
}

template <typename Emit>
void ZendraCorvaneMK2::ForEachBandCommand(int band, BandParam k, double value, Emit&& emit) const {
  using enum EngineTarget;
  switch (k) {
  case BandParam::On:
    emit(MainBand, EngineSetter::Enabled, value);
    emit(DisplayBand, EngineSetter::Enabled, value);
    emit(DetectorBand, EngineSetter::Enabled, value);
    break;
  case BandParam::Freq:
    emit(MainBand, EngineSetter::FrequencyHz, value);
    emit(DetectorBand, EngineSetter::FrequencyHz, value);
    emit(DisplayBand, EngineSetter::FrequencyHz, value);
    break;
  case BandParam::Gain:
    emit(DetectorBand, EngineSetter::GainDb, value);
    emit(DisplayBand, EngineSetter::GainDb, value);
    // While the band is dynamic its main gain belongs to the band pass.
    if (!dynamicsOn[band].load(std::memory_order_relaxed)) {
      emit(MainBand, EngineSetter::GainDb, value);
    }
    break;
  case BandParam::Q:
    emit(MainBand, EngineSetter::Q, value);
    emit(DetectorBand, EngineSetter::Q, value);
    emit(DisplayBand, EngineSetter::Q, value);
    break;
  case BandParam::Solo: break;
  case BandParam::Mute: emit(MainBand, EngineSetter::Muted, value); break;
  case BandParam::Shape:
    emit(MainBand, EngineSetter::Shape, value);
    emit(DisplayBand, EngineSetter::Shape, value);
    emit(DetectorBand, EngineSetter::Shape, value);
    break;
  case BandParam::Analog: emit(MainBand, EngineSetter::Analog, value); break;
  case BandParam::SatOn: emit(MainBand, EngineSetter::Saturation, value); break;
  case BandParam::SatAmount: emit(MainBand, EngineSetter::SaturationAmount, value); break;
  case BandParam::DynOn:
    if (!IsOn(value)) {
      const double gain = bandGainDb[band].load(std::memory_order_relaxed);
      emit(MainBand, EngineSetter::GainDb, gain);
      emit(DisplayBand, EngineSetter::GainDb, gain);
    }
    break;
  case BandParam::DynAuto: emit(Dynamics, EngineSetter::DynamicsAuto, value); break;
  case BandParam::DynThreshold: emit(Dynamics, EngineSetter::DynamicsThresholdDb, value); break;
  case BandParam::DynAttack: emit(Dynamics, EngineSetter::DynamicsAttackMs, value); break;
  case BandParam::DynRelease: emit(Dynamics, EngineSetter::DynamicsReleaseMs, value); break;
  case BandParam::Source: emit(MainBand, EngineSetter::Source, value); break;
  }
}

void ZendraCorvaneMK2::HandleSolo(int band, bool on, int source) {
  const int hostCode = GetHostId();
  // These hosts are not sent the solo values.
  const bool tellHost = hostCode != iplug::kHostReaper && hostCode != iplug::kHostNuendo;
  if (on) {
    soloActive.store(true, std::memory_order_relaxed);
    for (int other = 0; other < kBandCount; ++other) {
      if (other == band) {
        continue;
      }
      const int soloIndex = BandParamIndex(other, BandParam::Solo);
      if (iplug::IParam* solo = GetParam(soloIndex)) {
        solo->Set(0.0);
      }
      if (tellHost) {
        InformHostOfParam(soloIndex, 0.0);
      }
      Route(EngineTarget::MainBand, other, EngineSetter::Muted, 1.0);
      Route(EngineTarget::MainBand, other, EngineSetter::ListenMode, 0.0);
    }
    Route(EngineTarget::MainBand, band, EngineSetter::Muted, 0.0);
    Route(EngineTarget::MainBand, band, EngineSetter::ListenMode, 1.0);
    if (tellHost) {
      InformHostOfParam(BandParamIndex(band, BandParam::Solo), 1.0);
    }
    return;
  }
  if (!soloActive.load(std::memory_order_relaxed)) {
    return;
  }
  if (source == kSourceRecall) {
    // A recall sets every value before any is handled: while another band's
    // recalled solo is on, that band's own call sets the solo up. Only when
    // the recalled state has no solo at all is the old one released, so that
    // the audio is what the state says and not what was soloed before it.
    for (int other = 0; other < kBandCount; ++other) {
      if (IsOn(ParamValue(BandParamIndex(other, BandParam::Solo)))) {
        return;
      }
    }
  }
  for (int other = 0; other < kBandCount; ++other) {
    // A band whose own mute is on stays muted.
    if (!IsOn(ParamValue(BandParamIndex(other, BandParam::Mute)))) {
      Route(EngineTarget::MainBand, other, EngineSetter::Muted, 0.0);
    }
  }
  if (source == kSourceRecall) {
    // The band that listened is not necessarily the one handled here.
    for (int other = 0; other < kBandCount; ++other) {
      Route(EngineTarget::MainBand, other, EngineSetter::ListenMode, 0.0);
    }
  }
  Route(EngineTarget::MainBand, band, EngineSetter::ListenMode, 0.0);
  soloActive.store(false, std::memory_order_relaxed);
}

void ZendraCorvaneMK2::Route(EngineTarget target, int band, EngineSetter setter, double value) {
  const EngineCommand command{target, static_cast<std::uint8_t>(band), setter, value};
  const bool forMainOrDisplay = target == EngineTarget::MainBand || target == EngineTarget::DisplayBand;
  if (AudioThreadScope::OnAudioThread()) {
    if (target != EngineTarget::DisplayBand) {
      ApplyOnAudioSide(command);
    }
    if (forMainOrDisplay) {
      audioToUi.Push(command); // a dropped command makes the UI side resync
    }
    return;
  }
  const std::lock_guard lock(uiSideMutex);
  if (forMainOrDisplay) {
    ApplyOnUiSide(command);
  }
  if (target != EngineTarget::DisplayBand) {
    uiToAudio.Push(command); // a dropped command makes the audio side resync
  }
}

void ZendraCorvaneMK2::ApplyOnAudioSide(const EngineCommand& command) {
  switch (command.target) {
  case EngineTarget::MainBand: ApplyToBand(*mainBands[command.band], command.setter, command.value); break;
  case EngineTarget::DetectorBand: ApplyToBand(*detectorBands[command.band], command.setter, command.value); break;
  case EngineTarget::Dynamics: ApplyToDynamics(*bandDynamics[command.band], command.setter, command.value); break;
  case EngineTarget::DisplayBand: break;
  }
}

void ZendraCorvaneMK2::ApplyOnUiSide(const EngineCommand& command) {
  switch (command.target) {
  case EngineTarget::MainBand: ApplyToBand(*uiMainBands[command.band], command.setter, command.value); break;
  case EngineTarget::DisplayBand: ApplyToBand(*displayBands[command.band], command.setter, command.value); break;
  case EngineTarget::DetectorBand:
  case EngineTarget::Dynamics: break;
  }
}

template <typename Apply> void ZendraCorvaneMK2::ReapplyBandState(int band, Apply&& apply) const {
  for (int k = 0; k < kParamsPerBand; ++k) {
    const auto param = static_cast<BandParam>(k);
    if (param == BandParam::Solo || param == BandParam::Mute) {
      continue;
    }
    ForEachBandCommand(band, param, ParamValue(BandParamIndex(band, param)),
                       [&](EngineTarget target, EngineSetter setter, double value) {
                         apply(EngineCommand{target, static_cast<std::uint8_t>(band), setter, value});
                       });
  }
  // Mute and listen mode as the solo rules leave them.
  const bool soloed = IsOn(ParamValue(BandParamIndex(band, BandParam::Solo)));
  const bool anySolo = soloActive.load(std::memory_order_relaxed);
  const bool muted = anySolo ? !soloed : IsOn(ParamValue(BandParamIndex(band, BandParam::Mute)));
  const auto index = static_cast<std::uint8_t>(band);
  apply(EngineCommand{EngineTarget::MainBand, index, EngineSetter::Muted, Flag(muted)});
  apply(EngineCommand{EngineTarget::MainBand, index, EngineSetter::ListenMode, Flag(anySolo && soloed)});
}

void ZendraCorvaneMK2::ResyncAudioSide() {
  for (int band = 0; band < kBandCount; ++band) {
    ReapplyBandState(band, [this](const EngineCommand& command) { ApplyOnAudioSide(command); });
  }
}

void ZendraCorvaneMK2::ResyncUiSide() {
  for (int band = 0; band < kBandCount; ++band) {
    ReapplyBandState(band, [this](const EngineCommand& command) { ApplyOnUiSide(command); });
  }
}

void ZendraCorvaneMK2::DrainUiCommands() {
  EngineCommand command;
  if (uiToAudio.TakeOverflow()) {
    while (uiToAudio.Pop(command)) {
    }
    ResyncAudioSide();
    return;
  }
  while (uiToAudio.Pop(command)) {
    ApplyOnAudioSide(command);
  }
}

void ZendraCorvaneMK2::SyncUiBands() {
  const std::lock_guard lock(uiSideMutex);
  // The UI copies describe the bands at the rate the audio runs them.
  const int rate = bandSampleRate.load(std::memory_order_relaxed);
  if (rate > 0 && rate != uiMainBands[0]->GetSampleRate()) {
    for (int band = 0; band < kBandCount; ++band) {
      uiMainBands[band]->SetSampleRate(rate);
      displayBands[band]->SetSampleRate(rate);
    }
  }
  EngineCommand command;
  if (audioToUi.TakeOverflow()) {
    while (audioToUi.Pop(command)) {
    }
    ResyncUiSide();
  } else {
    while (audioToUi.Pop(command)) {
      ApplyOnUiSide(command);
    }
  }
  for (int band = 0; band < kBandCount; ++band) {
    if (dynamicsOn[band].load(std::memory_order_relaxed)) {
      uiMainBands[band]->SetGainDb(dynamicGainDb[band].load(std::memory_order_relaxed));
    }
  }
}

double ZendraCorvaneMK2::EqCurveDb(double frequencyHz) {
  const std::lock_guard lock(uiSideMutex);
  double product = 1.0;
  for (const auto& band : uiMainBands) {
    product *= band->MagnitudeAt(frequencyHz);
  }
  return std::log(std::abs(product)) * kLogToDb;
}

double ZendraCorvaneMK2::DynEqCurveDb(double frequencyHz) {
  const std::lock_guard lock(uiSideMutex);
  double product = 1.0;
  for (int band = 0; band < kBandCount; ++band) {
    if (dynamicsOn[band].load(std::memory_order_relaxed)) {
      product *= displayBands[band]->MagnitudeAt(frequencyHz);
    }
  }
  return std::log(std::abs(product)) * kLogToDb;
}

} // namespace zc
