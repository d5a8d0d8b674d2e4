#pragma once

#include "engine/AutoGainLUFSShortTerm.h"
#include "engine/BandChain.h"
#include "engine/BandDynamics.h"
#include "engine/EngineProfile.h"
#include "engine/SpectralPeakDetector.h"
#include "engine/eqBand.h"
#if defined(ZC_DELIVERABLE_AAX)
#include "framework/aax/IPlugAAX.h"
#else
#include "framework/IPlugVST3.h"
#endif
#include "framework/Oversampler.h"
#include "framework/ResidentPages.h"
#include "plugin/DeliverableProfile.h"
#include "plugin/EngineCommandQueue.h"
#include "plugin/LearnRunObjects.h"
#include "plugin/Parameters.h"
#include "plugin/Preferences.h"
#include "plugin/SpectrumAnalyser.h"
#include "plugin/ResonanceSearch.h"
#include "plugin/ObjectHandOver.h"
#include "plugin/SpectrumWorker.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zc {

// The framework base of this build's plug-in format: the AAX build's plug-in
// object is also its AAX effect-parameters object.
#if defined(ZC_DELIVERABLE_AAX)
using PluginFormatBase = iplug::IPlugAAX;
#else
using PluginFormatBase = iplug::IPlugVST3;
#endif

// The plug-in: one object per instance. It owns the whole engine: per band a
// main, a display and a detector band filter and a dynamics computer, the
// resonance finder, two loudness meters, the oversampler and the two spectrum
// analysers; the tonal-balance learner exists only for a learn run.
//
// Threads: the audio thread owns the main, detector and dynamics objects, the
// meters, analysers, peak detector and learner; the UI thread owns the
// display bands and a mirror of the main bands for the curves. Engine setter
// calls cross between them through two bounded lock-free command rings
// (Route); values shared without a ring are atomics.
class ZendraCorvaneMK2 : public PluginFormatBase {
public:
  // Capacity of each command ring: kRecallsHeld complete recalls of a full
  // state (one queues 768 commands; a test keeps the two in step). A ring
  // that overflows still loses nothing: its consumer rebuilds its side from
  // the parameter values.
  static constexpr int kRecallsHeld = 4;
  static constexpr std::size_t kCommandQueueCapacity = 4096;
  // Most frames the band pass handles at once; longer blocks are split.
  static constexpr int kMaxProcessingPiece = 8192;

  explicit ZendraCorvaneMK2(const iplug::InstanceInfo& info, const DeliverableProfile& profile = BuildProfile());
  ~ZendraCorvaneMK2() override;

  const DeliverableProfile& Profile() const { return profile; }

#if defined(ZC_DELIVERABLE_AAX)
  // The view the AAX user-interface object attaches.
  iplug::IPlugAAXView_Interface* GetEmbeddedAaxView() override { return &EmbeddedAaxView; }
#endif

  // ---- Audio thread ----
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  void HandleReset() override;
  void HandlePendingSetUp(double sampleRate) override;
  // Takes up every stored value as a recall does, on the audio side.
  void HandleHostChangesDropped() override;

  // ---- Any thread: applies a parameter's stored value (see EngineCommand.h
  // for how engine setters reach the thread that owns each object) ----
  void HandleParameterChange(int paramIdx, int source, int sampleOffset) override;

  // ---- User-interface thread ----
  // A solo set through the host's controller keeps the exclusive-solo rule.
  void HandleControllerParamSet(int paramIdx) override;
  // Either thread, as the host switches its own bypass: "Bypass" follows.
  void HandleHostBypassChange(bool hostBypassed) override;
  void HandleEditorOpened() override;
  void HandleEditorClosed() override;
  void HandleIdleTick() override;
  // Applies what the audio thread handed over for the UI-side band copies
  // (display bands and the mirror of the main bands) and follows the bands'
  // sample rate. The timer tick runs it before the curves are computed.
  void SyncUiBands();
  // The "eq" curve (main bands) and the "dynEq" curve (display bands of the
  // dynamic bands) in dB at a frequency, from the UI-side copies.
  double EqCurveDb(double frequencyHz);
  double DynEqCurveDb(double frequencyHz);
  // Latest block peaks: input 0, input 1, output 0, output 1 (linear).
  double MeterLevel(int index) const { return meterLevels[index].load(std::memory_order_relaxed); }
  // Latest magnitude spectra (4096 values each); may mix two passes.
  // The spectra of the editor's latest feed; zeros while none was made.
  void ReadInputMagnitudes(std::span<double> out) const;
  void ReadOutputMagnitudes(std::span<double> out) const;
  // Every analysis pass of the processed blocks has reached the spectra above.
  bool SpectraSettled() const;

  // ---- Set-up facts, readable from any thread ----
  int ChannelCount() const { return channelCount.load(std::memory_order_relaxed); }
  int CurrentSampleRate() const { return currentSampleRate.load(std::memory_order_relaxed); }
  int CurrentBlockSize() const { return currentBlockSize.load(std::memory_order_relaxed); }
  // Rate the main and detector bands run at (0 before the first re-initialisation).
  int BandSampleRate() const { return bandSampleRate.load(std::memory_order_relaxed); }
  bool IsSoloActive() const { return soloActive.load(std::memory_order_relaxed); }
  double InputGain() const { return inputGain.load(std::memory_order_relaxed); }
  double OutputGain() const { return outputGain.load(std::memory_order_relaxed); }

  // ---- Engine objects, for their owning thread (audio: main, detector,
  // dynamics; UI: display). Tests use them while no audio runs. ----
  engine::eqBand& MainBand(int band) { return *mainBands[band]; }
  engine::eqBand& DisplayBand(int band) { return *displayBands[band]; }
  engine::eqBand& DetectorBand(int band) { return *detectorBands[band]; }
  engine::BandDynamics& Dynamics(int band) { return *bandDynamics[band]; }
  // Applies the UI thread's pending engine commands now (the audio thread
  // does this at the start of every block).
  void DrainUiCommands();
  // The most engine commands the UI thread's ring has held at once.
  std::size_t MostUiCommandsHeld() const { return uiToAudio.MostHeld(); }

  // The state as a JSON document inside the chunk (host projects, presets).
  bool WriteStateChunk(iplug::ByteChunk& chunk) override;
  int ReadStateChunk(const iplug::ByteChunk& chunk, int startPos) override;

  // User presets and preferences, on the UI thread.
  // Refills the user preset names from the preset folder.
  void ScanUserPresets();
  const std::vector<std::string>& UserPresetNames() const { return userPresetNames; }
  // Saves the current state as preset `name`, or loads it; false for a name
  // that could address a file outside the preset folder, or a failed file.
  bool SaveUserPreset(std::string_view name);
  bool LoadUserPreset(std::string_view name);
  // Keeps the preferences for this instance and writes them for the next ones.
  void StorePreferences(const Preferences& preferences);
  Preferences CurrentPreferences() const { return {uiDark, uiTilt, uiDbRange}; }
  // The per-user folder of presets and preferences, by the deliverable's rules.
  std::string PluginDataFolder() const;

private:
  DeliverableProfile profile;
  const platform::UserFolderRules& userFolder;
  // Preset names found in the preset folder; fileMutex serialises this
  // instance's preset and preferences writes.
  std::vector<std::string> userPresetNames;
  std::mutex fileMutex;
  int uiDark = 0;
  double uiTilt = 0.0;
  int uiDbRange = -120;

  // ---- Engine and audio path ----
  // Parameter changes.
  void HandleGlobalChange(int paramIdx, double value, int source);
  void HandleBandChange(int band, BandParam k, double value, int source);
  void HandleSolo(int band, bool on, int source);
  void CopyGlobalIntoBands(GlobalParam global, BandParam k);
  void LinkOutputGain(double inputGainDb);
  // Sends one engine setter call to the thread that owns the target object.
  void Route(EngineTarget target, int band, EngineSetter setter, double value);
  // The engine setter calls one band parameter value stands for, as the
  // handler's table gives them (solo excluded).
  template <typename Emit> void ForEachBandCommand(int band, BandParam k, double value, Emit&& emit) const;
  void ApplyOnAudioSide(const EngineCommand& command);
  void ApplyOnUiSide(const EngineCommand& command);
  // Rebuilds one side's objects from the current parameter values (after a
  // dropped command), without cross-parameter rules.
  void ResyncAudioSide();
  void ResyncUiSide();
  template <typename Apply> void ReapplyBandState(int band, Apply&& apply) const;
  double ParamValue(int paramIdx) const;

  // Block processing.
  void ResetLoudnessMeters();
  void Reinitialise();
  void ProcessBandDynamics(double** inputs, double** outputs, int nFrames);
  // A dynamic band's step of the band pass before its filter: its detector
  // and the gain that sets.
  void RunBandDetector(int b, double** inputs, double** sidechain, int nFrames);
  void ProcessBandPass(double** inputs, double** outputs, int nFrames);

  const engine::EngineProfile& engineProfile;

  // Members in the order of the plug-in object's data model. Values shared
  // between the audio and UI threads are atomics (relaxed: each is an
  // independent value).
  std::atomic<int> channelCount{2};
  std::atomic<int> currentBlockSize{0};
  std::atomic<int> currentSampleRate{0};
  std::atomic<bool> reinitPending{true};
  std::atomic<bool> phaseInvert{false};
  std::atomic<bool> learnFinished{false};
  // From the document's loading to the editor's closing, in every form: the
  // audio thread analyses the editor's spectra only then.
  std::atomic<bool> editorOpen{false};
  std::atomic<double> inputGain{1.0};
  std::atomic<double> outputGain{1.0};
  std::array<std::atomic<double>, 4> meterLevels{};
  std::array<std::atomic<double>, kBandCount> bandGainDb{};
  iplug::Oversampler oversampler;
  std::array<std::atomic<bool>, kBandCount> dynamicsOn{};
  // Made by the UI thread with the first learn run, before the audio thread
  // takes that run's start request; null until then.
  std::unique_ptr<ResonanceSearch> resonanceSearch;
  // Where the main and detector bands make any shape's designs, one request
  // for all of them; outlives the bands.
  iplug::ResidentPages bandDesignRooms;
  std::array<std::unique_ptr<engine::eqBand>, kBandCount> mainBands;
  std::array<std::unique_ptr<engine::eqBand>, kBandCount> displayBands;
  std::array<std::unique_ptr<engine::eqBand>, kBandCount> detectorBands;
  std::array<std::unique_ptr<engine::BandDynamics>, kBandCount> bandDynamics;
  // One band's detector and side signal: their contents matter only within
  // that band's detector step, so the bands share one pair.
  std::vector<double> detectorBuffer;
  std::vector<double> sideBuffer;
  engine::BandChain bandChain{kBandCount}; // the main bands' filtering (audio thread)
  // The input history on the audio thread, from which a learn run's
  // resonance search starts; the editor's spectra of input and output and
  // the search's analyses are made on workers' threads from the same audio.
  SpectrumHistory inputHistory;
  // The editor's spectra: made by the UI thread when an editor opens, used
  // by the audio thread (null while it has none), given back after the
  // editor closed.
  ObjectHandOver<SpectrumWorker> editorSpectraHandOver;
  SpectrumWorker* editorSpectra = nullptr;
  // UI thread: the spectra at the editor's closing, sent on by the form that
  // sends while closed (empty until then and in the other forms).
  std::vector<double> closedInputSpectrum;
  std::vector<double> closedOutputSpectrum;
  int analyserNewSamples = 0;
  int inputValuesSincePass = 0;
  engine::AutoGainLUFSShortTerm inputLoudness;
  engine::AutoGainLUFSShortTerm outputLoudness;
  std::atomic<bool> soloActive{false};
  std::atomic<bool> constantLoudness{false};
  std::atomic<bool> peakLearnActive{false};
  std::atomic<bool> balanceLearnActive{false};
  // The learn run the audio thread works with (its learner, and its input
  // kept while the resonance search runs and until the balance phase has
  // caught up with it); null between runs. Made by the UI thread for each
  // run and handed over with the start request; given back once the run has
  // ended and its learner is idle, and destroyed on the UI thread's next tick.
  LearnRunObjects* learnRun = nullptr;
  LearnRunHandOver learnRuns;
  // The next kept block the balance phase takes; -1 when it takes each block
  // as it comes.
  std::int64_t balanceBacklogNext = -1;
  // Unchanged blocks the search waits for after a new rate or block size; -1
  // when none is pending.
  std::atomic<int> pendingSearchCountdown{-1};

  // Thread hand-over of engine setter calls and what the UI-side copies need.
  EngineCommandQueue uiToAudio;
  EngineCommandQueue audioToUi;
  std::recursive_mutex uiSideMutex; // serialises UI-side threads; never taken by the audio thread
  std::array<std::unique_ptr<engine::eqBand>, kBandCount> uiMainBands; // UI mirror of mainBands
  std::array<std::atomic<double>, kBandCount> dynamicGainDb{};         // main bands' current dynamic gain
  std::atomic<int> bandSampleRate{0};
  std::atomic<int> bandChannelCount{2};
  double hostRateSeen = 0.0;   // the host rate HandleReset stored, untruncated
  int meterChannelCount = 0;   // channels the loudness meters were set up for
  std::vector<double> silence; // side-chain stand-in when none is connected

  // ---- Editor feed, messages from the document and learn runs ----
public:
  // The document's arbitrary messages (UI thread): presets, preferences,
  // learn start and stop, resize. True for every tag.
  bool HandleUiMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override;
  // Whether a learn run holds the audio path (audio thread's view).
  bool IsLearnRunActive() const {
    return peakLearnActive.load(std::memory_order_relaxed) || balanceLearnActive.load(std::memory_order_relaxed);
  }
  // Learn-run objects in existence (made and not yet destroyed).
  int LiveLearnRuns() const { return learnRuns.LiveCount(); }
  int LiveEditorSpectra() const { return editorSpectraHandOver.LiveCount(); }

private:
  // A learn start or stop handed from the UI thread to the audio thread,
  // which alone feeds and resets the resonance finder and the learner.
  enum LearnRequest : int {
    kLearnNoRequest = 0,
    kLearnStartRequest = 1,
    kLearnStopRequest = 2,
    kLearnStartKeepingFinderRequest = 3, // the resonance finder keeps what it holds
  };

  // UI thread.
  void LoadFactoryPreset(std::string_view name);
  void SaveUserPresetFromUi(std::string_view name);
  void StorePreferencesFromUi(std::string_view text);
  void ResizeFromUi(std::string_view text);
  void StartLearnRun();
  void StartLearnRunSwitchingBandsOff();
  void StopLearnRun();
  // Makes the objects of a run (and the resonance search with the first
  // run) and hands them to the audio thread.
  void OfferLearnRun();
  // The state chunk of a newly made instance of `deliverable`, the "Empty"
  // preset: the same for every instance of a deliverable (its parameters'
  // names and defaults, its version), so written once per process.
  iplug::ByteChunk FreshState(const DeliverableProfile& deliverable);
  void SendUserPresetList();
  void SendPresetSaveFailed(std::string_view name);
  void SendSpectrum();
  void SendMeters();

  // Audio thread, before the block's audio reaches the analysers: takes the
  // editor's spectra offered, or gives them back once no editor is open.
  void FollowEditorSpectra();
  // Audio thread, ProcessBlock step 7: the input after the input gain.
  void RunLearnPhases(double* const* inputs, int channels, int nFrames, bool analysisPass);
  // True when a run started in this block.
  bool TakeLearnRequest();
  // The run's objects: the offered ones, or the current ones while their
  // learner still analyses; false when there are none.
  bool TakeLearnRunObjects();
  // Gives back the objects of a run that has ended, once its learner is idle.
  void GiveBackEndedLearnRun();
  void RunPeakPhase(double* const* inputs, int channels, int nFrames, bool analysisPass, bool started);
  void WritePeaks(const ResonanceSearch::Outcome& outcome);
  // The balance phase of kept blocks, a few per block, until it has caught
  // up with the input.
  void CatchUpBalancePhase(int nFrames);
  void RunBalancePhase(const double* const* inputs, int channels, int nFrames);
  void PlaceBalanceResults();
  void SwitchBandOnFromLearn(int band);
  void WriteLearnedValue(int paramIdx, double value);

  std::atomic<int> learnRequest{kLearnNoRequest};

#if defined(ZC_DELIVERABLE_AAX)
  iplug::IPlugAAXView_Interface EmbeddedAaxView{*this};
#endif
};

} // namespace zc
