// What the document is sent: everything it needs when it has loaded, and on
// every UI timer tick the spectrum, the curves, the meters and the answer to
// a finished learn run. All of it runs on the UI thread.

#include <string>
#include <vector>

#include "framework/PresetStore.h"
#include "plugin/EditorMessages.h"
#include "plugin/PluginIdentity.h"
#include "plugin/SpectrumPoints.h"
#include "plugin/ZendraCorvaneMK2.h"

namespace zc {

namespace {

void SendText(iplug::IPlugBase& plugin, int msgTag, const std::string& text) {
  plugin.SendArbitraryMsgToUi(msgTag, static_cast<int>(text.size()), text.data());
}

void SendEveryParamValue(iplug::IPlugBase& plugin) {
  for (int i = 0; i < plugin.NParams(); ++i) {
    plugin.SendParamValueToUi(i, plugin.ToNormalisedValue(i), true);
  }
}

} // namespace

void ZendraCorvaneMK2::HandleEditorOpened() {
  SendEveryParamValue(*this);

  PlugInfo info;
  info.buildDate = profile.release.buildDate;
  info.copyright = kCopyrightText;
  info.dark = uiDark;
  info.dbRange = uiDbRange;
  for (int i = 0; i < GetPresets().NPresets(); ++i) {
    info.factoryPresets.push_back(GetPresets().PresetName(i));
  }
  info.width = GetConfiguration().editorWidth;
  info.height = GetConfiguration().editorHeight;
  info.manufacturer = kMakerName;
  info.name = kPluginName;
  info.numChans = ChannelCount();
  info.tilt = uiTilt;
  info.trackname = GetTrackName();
  info.version = profile.release.versionText;
  SendText(*this, kTagPlugInfo, PlugInfoMessage(info));

  ScanUserPresets();
  SendUserPresetList();
  // In either form the audio thread analyses the spectra only while a
  // document shows them; the form decides only what the ticks send.
  editorOpen.store(true);
  if (profile.editorFeed == EditorFeedForm::WhenRateKnown) {
    // The first curves and meters go out now rather than with the next tick.
    HandleIdleTick();
  }
}

void ZendraCorvaneMK2::HandleEditorClosed() { editorOpen.store(false); }

void ZendraCorvaneMK2::HandleIdleTick() {
  // The UI-side band copies follow the audio side even while nobody looks,
  // so that the hand-over ring never fills up.
  SyncUiBands();
  // A learn run's objects go as soon as the audio thread is done with them.
  learnRuns.DestroyGivenBack();
  // The form without an open flag builds the messages on every tick, open
  // or not; the framework drops them while no web view exists.
  const bool sendsToEditor = profile.editorFeed == EditorFeedForm::WhenRateKnown || editorOpen.load();
  if (!sendsToEditor || CurrentSampleRate() == 0) {
    return;
  }
  SendSpectrum();
  SendMeters();
  if (learnFinished.exchange(false)) {
    SendEveryParamValue(*this);
    SendText(*this, kTagLearn, LearnFinishedMessage());
  }
}

void ZendraCorvaneMK2::SendUserPresetList() {
  SendText(*this, kTagUserPresets, UserPresetListMessage(userPresetNames));
}

void ZendraCorvaneMK2::SendPresetSaveFailed(std::string_view name) {
  SendText(*this, kTagSaveUserPreset, PresetSaveFailedMessage(std::string(name)));
}

void ZendraCorvaneMK2::SendSpectrum() {
  std::vector<double> inputMagnitudes(SpectrumAnalyser::kBins);
  std::vector<double> outputMagnitudes(SpectrumAnalyser::kBins);
  ReadInputMagnitudes(inputMagnitudes);
  ReadOutputMagnitudes(outputMagnitudes);
  SpectrumCurves curves;
  FillSpectrumLevels(inputMagnitudes, outputMagnitudes, CurrentSampleRate(), curves);
  for (std::size_t i = 0; i < curves.freqs.size(); ++i) {
    curves.eq[i] = EqCurveDb(curves.freqs[i]);
    curves.dynEq[i] = DynEqCurveDb(curves.freqs[i]);
  }
  SendText(*this, kTagSpectrum, SpectrumMessage(curves));
}

void ZendraCorvaneMK2::SendMeters() {
  constexpr int kMeterTags[] = {kTagMeterInLeft, kTagMeterInRight, kTagMeterOutLeft, kTagMeterOutRight};
  for (int k = 0; k < 4; ++k) {
    SendControlValueToUi(kMeterTags[k], MeterLevelDb(MeterLevel(k)));
  }
}

} // namespace zc
