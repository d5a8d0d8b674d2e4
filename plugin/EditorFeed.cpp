// What the document is sent: everything it needs when it has loaded, and on
// every UI timer tick the spectrum, the curves, the meters and the answer to
// a finished learn run. All of it runs on the UI thread.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/PresetStore.h"
#include "plugin/EditorMessages.h"
#include "plugin/PluginIdentity.h"
#include "plugin/SpectrumPoints.h"
#include "plugin/ZendraCorvaneMK2.h"

namespace zc {

namespace {

void SendText(iplug::IPlugBase& plugin, int msgTag, const std::string& text,
              iplug::UiDelivery delivery = iplug::UiDelivery::Every) {
  plugin.SendArbitraryMsgToUi(msgTag, static_cast<int>(text.size()), text.data(), delivery);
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
  // document shows them; the form decides only what the ticks send. The
  // flag is set before the offer, so that the audio thread never gives back
  // the spectra of an editor that is open. A document loaded again keeps
  // the spectra it had.
  if (!editorOpen.exchange(true)) {
    editorSpectraHandOver.DestroyGivenBack();
    editorSpectraHandOver.Offer(std::make_unique<SpectrumWorker>());
  }
  if (profile.editorFeed == EditorFeedForm::WhenRateKnown) {
    // The first curves and meters go out now rather than with the next tick.
    HandleIdleTick();
  }
}

void ZendraCorvaneMK2::HandleEditorClosed() {
  // The spectra the audio thread holds go with its next block, then with
  // the next tick; an offer it has not taken goes now. The form that sends
  // while closed goes on sending them as they were.
  editorOpen.store(false);
  if (profile.editorFeed == EditorFeedForm::WhenRateKnown) {
    closedInputSpectrum.resize(SpectrumAnalyser::kBins);
    closedOutputSpectrum.resize(SpectrumAnalyser::kBins);
    ReadInputMagnitudes(closedInputSpectrum);
    ReadOutputMagnitudes(closedOutputSpectrum);
  }
  editorSpectraHandOver.WithdrawOffer();
  editorSpectraHandOver.DestroyGivenBack();
}

void ZendraCorvaneMK2::HandleIdleTick() {
  // The UI-side band copies follow the audio side even while nobody looks,
  // so that the hand-over ring never fills up.
  SyncUiBands();
  // A learn run's objects go as soon as the audio thread is done with them.
  learnRuns.DestroyGivenBack();
  editorSpectraHandOver.DestroyGivenBack();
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

namespace {

// The newest worker's spectrum, else the one kept at closing, else zeros.
template <class Read>
void ReadSpectrum(const ObjectHandOver<SpectrumWorker>& workers, const std::vector<double>& kept, std::span<double> out,
                  Read read) {
  if (kept.size() == out.size()) {
    std::copy(kept.begin(), kept.end(), out.begin());
  } else {
    std::fill(out.begin(), out.end(), 0.0);
  }
  workers.WithNewest([out, read](const SpectrumWorker& spectra) { read(spectra, out); });
}

} // namespace

void ZendraCorvaneMK2::ReadInputMagnitudes(std::span<double> out) const {
  ReadSpectrum(editorSpectraHandOver, closedInputSpectrum, out,
               [](const SpectrumWorker& spectra, std::span<double> to) { spectra.ReadInput(to); });
}

void ZendraCorvaneMK2::ReadOutputMagnitudes(std::span<double> out) const {
  ReadSpectrum(editorSpectraHandOver, closedOutputSpectrum, out,
               [](const SpectrumWorker& spectra, std::span<double> to) { spectra.ReadOutput(to); });
}

bool ZendraCorvaneMK2::SpectraSettled() const {
  bool settled = true;
  editorSpectraHandOver.ForEachLive(
      [&settled](const SpectrumWorker& spectra) { settled = settled && spectra.Settled(); });
  return settled;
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
  // Each spectrum replaces the one before it whole.
  SendText(*this, kTagSpectrum, SpectrumMessage(curves), iplug::UiDelivery::LatestOnly);
}

void ZendraCorvaneMK2::SendMeters() {
  constexpr int kMeterTags[] = {kTagMeterInLeft, kTagMeterInRight, kTagMeterOutLeft, kTagMeterOutRight};
  for (int k = 0; k < 4; ++k) {
    SendControlValueToUi(kMeterTags[k], MeterLevelDb(MeterLevel(k)));
  }
}

} // namespace zc
