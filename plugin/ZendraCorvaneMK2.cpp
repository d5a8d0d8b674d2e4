#include "plugin/ZendraCorvaneMK2.h"

#include "framework/WebViewEditorDelegate.h"
#include "plugin/LoadEmbeddedHtml.h"
#include "plugin/PluginIdentity.h"
#include "platform/NativeSystemServices.h"

#include <string_view>
#include <utility>

namespace zc {

namespace {

const platform::UserFolderRules& UserFolderFor(const DeliverableProfile& deliverable) {
  return deliverable.userFolder == UserFolderForm::ApplicationSupport ? platform::ApplicationSupportUserFolder()
                                                                      : platform::NativeUserFolder();
}

// Bounds of the automatic attack and release of every band's dynamics, in ms.
constexpr double kAutoAttackLowMs = 10.0;
constexpr double kAutoUpperMs = 100.0;
constexpr double kAutoReleaseLowMs = 100.0;
// The resonance finder looks at the analysers' 4096 bins.
constexpr int kPeakDetectorHarmonics = 30;
constexpr double kPeakDetectorWidthDivisor = 8.0;

} // namespace

ZendraCorvaneMK2::ZendraCorvaneMK2(const iplug::InstanceInfo& info, const DeliverableProfile& deliverable)
    : PluginFormatBase(MakePluginConfiguration(deliverable), info), profile(deliverable),
      userFolder(UserFolderFor(deliverable)), engineProfile(*deliverable.engine),
      oversampler(iplug::Oversampler::Factor::k1x, true, 4, 2), uiToAudio(kCommandQueueCapacity),
      audioToUi(kCommandQueueCapacity) {
  SetSystemServices(platform::NativeSystemServices());
  GetEditorDelegate().SetEditorInitFunction(
      LoadEmbeddedHtml(*this, profile.editorDocument == EditorDocument::Release201));
  GetEditorDelegate().SetSpaceKeyScript(profile.spaceKeyScript);
  const Preferences preferences = ReadPreferences(PluginDataFolder(), userFolder);
  uiDark = preferences.dark;
  uiTilt = preferences.tilt;
  uiDbRange = preferences.dbRange;
  // The analysers size their buffers in their constructors.

  for (int band = 0; band < kBandCount; ++band) {
    DefineBandParameters(*this, band, profile);
    dynamicsOn[band].store(false);
  }
  DefineGlobalParameters(*this);

  using engine::eqBand;
  constexpr int kDetectorChannels = 1; // one side-chain channel
  const std::size_t mainRoom = eqBand::AnyShapeRoomBytes(eqBand::kMaxChannels);
  const std::size_t detectorRoom = eqBand::AnyShapeRoomBytes(kDetectorChannels);
  bandDesignRooms = iplug::ResidentPages(kBandCount * (mainRoom + detectorRoom));
  auto* room = static_cast<unsigned char*>(bandDesignRooms.data());
  for (int band = 0; band < kBandCount; ++band) {
    mainBands[band] = std::make_unique<eqBand>(engineProfile, eqBand::kMaxChannels, room);
    room += mainRoom;
    bandGainDb[band].store(0.0);
    // The UI thread's copies may allocate: they make room for the designs
    // of the shapes they take, not for the largest.
    constexpr auto kUiRoom = engine::eqBand::DesignRoom::AsNeeded;
    displayBands[band] = std::make_unique<engine::eqBand>(engineProfile, engine::eqBand::kMaxChannels, kUiRoom);
    detectorBands[band] = std::make_unique<eqBand>(engineProfile, kDetectorChannels, room);
    room += detectorRoom;
    detectorBands[band]->SetChannelCount(kDetectorChannels);
    detectorBands[band]->SetListenMode(true);
    bandDynamics[band] = std::make_unique<engine::BandDynamics>(kAutoAttackLowMs, kAutoUpperMs, kAutoReleaseLowMs);
    bandDynamics[band]->SetChannelCount(1);
    bandDynamics[band]->SetLimitMode(true);
    // The UI's copy only draws the curve, which is channel 0's.
    uiMainBands[band] = std::make_unique<engine::eqBand>(engineProfile, 1, kUiRoom);
  }
  // Work storage for the largest piece the band pass is ever given, so that a
  // set-up change met inside ProcessBlock only resizes within it.
  detectorBuffer.reserve(kMaxProcessingPiece);
  sideBuffer.reserve(kMaxProcessingPiece);
  silence.reserve(kMaxProcessingPiece);
  oversampler.SetFactor(iplug::Oversampler::Factor::k2x);
  oversampler.Reset(kMaxProcessingPiece);
  oversampler.SetFactor(iplug::Oversampler::Factor::k1x); // keeps the storage

  MakeDefaultPreset("Empty", FreshState(deliverable));
}

// The resonance search is made with the first run (and kept, with what its
// finder holds, for the next runs); its thread starts then.
void ZendraCorvaneMK2::OfferLearnRun() {
  if (!resonanceSearch) {
    resonanceSearch = std::make_unique<ResonanceSearch>(kPeakDetectorHarmonics, kPeakDetectorWidthDivisor);
  }
  resonanceSearch->StartWorker();
  learnRuns.DestroyGivenBack();
  learnRuns.Offer(std::make_unique<LearnRunObjects>(engineProfile, CurrentSampleRate()));
}

ZendraCorvaneMK2::~ZendraCorvaneMK2() {
  // The learn run first: its learner's destructor waits for a running
  // analysis.
  learnRuns.GiveBack(std::exchange(learnRun, nullptr));
  learnRuns.DestroyGivenBack();
  resonanceSearch.reset();
  for (int band = 0; band < kBandCount; ++band) {
    mainBands[band].reset();
    displayBands[band].reset();
    detectorBands[band].reset();
    bandDynamics[band].reset();
    uiMainBands[band].reset();
  }
}

} // namespace zc
