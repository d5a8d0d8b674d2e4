#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/BoundedQueue.h"
#include "framework/BypassPath.h"
#include "framework/ByteChunk.h"
#include "framework/HostId.h"
#include "framework/IHostConnection.h"
#include "framework/IParam.h"
#include "framework/PluginConfiguration.h"
#include "framework/PresetStore.h"
#include "framework/SystemServices.h"
#include "framework/Timer.h"

namespace iplug {

class EditorPlugBridge;
class WebViewEditorDelegate;

// Why HandleParameterChange is called (its second argument).
enum class ParamSource : int {
  Initialisation = 0, // the host initialises the plug-in: every parameter once, in index order
  Host = 1,           // a host change inside the audio process call
  Recall = 2,         // state or preset recall
  PluginOrEditor = 3, // the document or the plug-in itself, through SetParamFromPlugin
};

enum class ERoute { Input, Output };

// The plug-in base: parameters, identity, host facts and the callbacks a
// plug-in overrides. Format layers (VST3, AAX) own a base by composition:
// they install an IHostConnection, forward the host's calls to the
// operations under "Called by the format layer", and implement what the base
// asks of the host.
class IPlugBase {
public:
  // Where the side-chain's channels start in an input array, and how many
  // slots the array ProcessBlock gets has (two main, two side-chain).
  static constexpr int kSideChainSlot = 2;
  static constexpr int kInputSlots = 4;
  // Capacity of the queue of parameter values waiting for the UI timer.
  static constexpr std::size_t kUiQueueCapacity = 512;

  // Creates config.paramCount undefined parameters and parses the channel-I/O
  // list; a malformed list throws std::invalid_argument.
  explicit IPlugBase(const PluginConfiguration& config);
  virtual ~IPlugBase();
  IPlugBase(const IPlugBase&) = delete;
  IPlugBase& operator=(const IPlugBase&) = delete;

  // ---- Callbacks a plug-in overrides (framework behaviour by default) ----

  // Default: copies the inputs to the outputs.
  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames);
  virtual void HandleReset() {}
  virtual void HandleParameterChange(int /*paramIdx*/, int /*source*/, int /*sampleOffset*/) {}
  virtual void HandleEditorOpened() {}
  virtual void HandleEditorClosed() {}
  virtual bool HandleUiMessage(int /*msgTag*/, int /*ctrlTag*/, int /*dataSize*/, const void* /*data*/) {
    return false;
  }
  // Default: appends every parameter value as a plain list of doubles.
  virtual bool WriteStateChunk(ByteChunk& chunk);
  // Default: ReadRawParamValues.
  virtual int ReadStateChunk(const ByteChunk& chunk, int startPos);
  virtual void HandleIdleTick() {}
  // Called on the thread that sets the host's sample rate, block size or
  // channel connections, before the new value is stored (so before a
  // processing call can see it), with the sample rate in force after it: the
  // place to make ready, off the audio thread, what a reset met inside
  // processing will need.
  virtual void HandlePendingSetUp(double /*sampleRate*/) {}
  // UI-side notice after a parameter was set by a recall; empty by default.
  virtual void NotifyParamChangeUi(int /*paramIdx*/, int /*source*/) {}
  // The host switched its own bypass parameter (the flag is already set):
  // the place to keep a bypass parameter of the plug-in's own in step.
  // Nothing by default.
  virtual void HandleHostBypassChange(bool /*bypassed*/) {}
  // The host's edit controller stored a value (UI thread). The audio path
  // hears of the change through the process call; rules that tie parameters'
  // values together must hold here too. Nothing by default.
  virtual void HandleControllerParamSet(int /*paramIdx*/) {}
  // More host changes came than could be handed to the audio thread one by
  // one; their values are stored. Called where host changes are applied (the
  // audio thread, or while no block can run): the plug-in takes up every
  // parameter's stored value as after a recall. Default:
  // NotifyAllParamsChanged with the recall source.
  virtual void HandleHostChangesDropped();

  // ---- Parameter definition (used by the plug-in's constructor) ----
  // Each returns false and does nothing when paramIdx is outside the list.

  bool DefineBoolParam(int paramIdx, std::string_view name, bool defaultValue, std::string_view label, int flags,
                       std::string_view group, std::string_view offText, std::string_view onText);
  bool DefineEnumParam(int paramIdx, std::string_view name, int defaultValue, int count, std::string_view label,
                       int flags, std::string_view group);
  bool AddParamDisplayText(int paramIdx, double value, std::string_view text);
  bool DefineDoubleParam(int paramIdx, std::string_view name, double defaultValue, double min, double max, double step,
                         std::string_view label, int flags, std::string_view group, const IParam::Shape& shape,
                         int unit);
  // Label "Hz", exponential shape.
  bool DefineFrequencyParam(int paramIdx, std::string_view name, double defaultValue, double min, double max,
                            double step, int flags, std::string_view group);
  // Label "dB", linear shape.
  bool DefineGainParam(int paramIdx, std::string_view name, double defaultValue, double min, double max, double step,
                       int flags, std::string_view group);
  // Step 1, label "ms", linear shape.
  bool DefineTimeParam(int paramIdx, std::string_view name, double defaultValue, double min, double max, int flags,
                       std::string_view group);

  // ---- Parameter values ----

  IParam* GetParam(int paramIdx);
  const IParam* GetParam(int paramIdx) const;
  int NParams() const { return static_cast<int>(params.size()); }
  // The current value rounded, limited and mapped to 0..1; 0 outside the list.
  double ToNormalisedValue(int paramIdx) const;
  // Stores a normalised value, informs the host, then
  // HandleParameterChange(paramIdx, 3, -1). NaN or an index outside the list
  // changes nothing and returns false.
  bool SetParamFromPlugin(int paramIdx, double normalised);
  // One complete edit gesture to the host (no effect without a connection).
  void InformHostOfParam(int paramIdx, double normalised);
  // Queues a value for the document; false when the queue is full (dropped).
  bool QueueParamToUi(int paramIdx, double value, bool isNormalised);
  // Every parameter takes its default; nothing is notified.
  void DefaultParamValues();
  // HandleParameterChange(i, source, -1) then NotifyParamChangeUi(i, source)
  // for every parameter in index order.
  void NotifyAllParamsChanged(int source);
  // Sets parameter i from the i-th double at startPos + 8i; a non-finite
  // double keeps the parameter's value. At the first parameter whose 8 bytes
  // do not fit it is set to 0.0 (limited to its range) and reading stops
  // with result -1. Then NotifyAllParamsChanged(2). Returns the position
  // after the last value read, or -1.
  int ReadRawParamValues(const ByteChunk& chunk, int startPos);
  // True when the chunk holds, from startPos, the plain list that
  // WriteStateChunk's default form writes: one double per parameter, each a
  // value the parameter can hold (within its range, on its steps when
  // stepped) or not a finite number. Other bytes, such as a damaged text,
  // are no plain list.
  bool HoldsRawParamValues(const ByteChunk& chunk, int startPos) const;
  // The host's parameter objects take the current values (and the bypass flag).
  void PushParamValuesToHost();
  // Every parameter's normalised value to the editor (nothing without one).
  void SendAllParamValuesToUi();

  // ---- Presets (UI thread; see PresetStore) ----

  bool MakeDefaultPreset(std::string_view name) { return presets.MakeDefaultPreset(name); }
  bool MakeDefaultPreset(std::string_view name, const ByteChunk& state) {
    return presets.MakeDefaultPreset(name, state);
  }
  bool RestorePreset(int index) { return presets.RestorePreset(index); }
  bool RestorePresetByName(std::string_view name) { return presets.RestorePresetByName(name); }
  void StoreStateInCurrentPreset(std::string_view name) { presets.StoreStateInCurrentPreset(name); }
  bool WriteUserPresetFile(const std::string& path) { return presets.WriteUserPresetFile(path); }
  bool ReadUserPresetFile(const std::string& path) { return presets.ReadUserPresetFile(path); }
  bool ApplyUserPresetFile(std::span<const std::uint8_t> bytes) { return presets.ApplyUserPresetFile(bytes); }
  const PresetStore& GetPresets() const { return presets; }

  // ---- Operating-system services (set by the plug-in's constructor) ----

  void SetSystemServices(const SystemServices& services) { systemServices = services; }
  const SystemServices& GetSystemServices() const { return systemServices; }

  // ---- Editor (UI thread). Scripts go nowhere while no web view is open. ----

  // The base's own web-view editor, installed as the editor connection at
  // construction; a format layer opens and closes its web view through it.
  WebViewEditorDelegate& GetEditorDelegate() { return *editorDelegate; }
  void SendParamValueToUi(int paramIdx, double value, bool isNormalised);
  void SendControlValueToUi(int ctrlTag, double value);
  void SendArbitraryMsgToUi(int msgTag, int dataSize, const void* data, UiDelivery delivery = UiDelivery::Every);
  void EvaluateJavaScript(std::string_view script);
  // Sizes the editor to width x height CSS pixels within the configured
  // minimum and maximum and asks the host's window for it.
  bool ResizeEditor(int width, int height);
  // How the format layer's view asks the host's window for a new size, in
  // device pixels; without one a resize changes only the web view.
  using EditorResizeHandler = std::function<bool(int width, int height)>;
  void SetEditorResizeHandler(EditorResizeHandler handler);
  // The name of the track the host has put the plug-in on; empty when none.
  void SetTrackName(std::string_view name) { trackName = name; }
  const std::string& GetTrackName() const { return trackName; }

  // ---- Called by the format layer ----

  void SetHostConnection(IHostConnection* connection);
  void SetEditorConnection(IEditorConnection* connection) { editor.store(connection, std::memory_order_release); }

  // The source-0 pass: HandleParameterChange(i, 0, -1) for i in index order.
  void InitialiseParameters();
  void SetHostName(std::string_view hostName);
  int GetHostId() const { return hostId.load(std::memory_order_acquire); }
  void SetSampleRate(double sampleRate);
  void SetBlockSize(int blockSize);
  double HostSampleRate() const { return sampleRate.load(std::memory_order_acquire); }
  int HostBlockSize() const { return blockSize.load(std::memory_order_acquire); }
  // Connected channels. Inputs are the main input's (slots 0 and 1) and then
  // the side-chain's (from kSideChainSlot, whatever the main input's width);
  // the input count is their sum. The two-number form takes inputs beyond two
  // as the side-chain.
  void SetChannelConnections(int nMainInputs, int nSideChainInputs, int nOutputs);
  void SetChannelConnections(int nInputs, int nOutputs);
  int ConnectedChannelCount(ERoute route) const;
  int ConnectedSideChainChannels() const { return sideChainConnected.load(std::memory_order_acquire); }
  // Host automation: stores the normalised value, then
  // HandleParameterChange(paramIdx, 1, sampleOffset). NaN or an index
  // outside the list is ignored.
  void ApplyHostParamChange(int paramIdx, double normalised, int sampleOffset);
  // ProcessBlock, or while bypassed the inputs delayed by the reported
  // latency; a switch cross-fades (BypassPath). A block of no frames always
  // reaches ProcessBlock, so the plug-in can settle its set-up.
  // `inputs` holds the main channels in slots 0 and 1 and the side-chain's
  // from kSideChainSlot; only connected slots are read. ProcessBlock always
  // gets kInputSlots slots (unconnected ones null), its main input as wide as
  // its output: a mono input feeds both outputs, a stereo input on a mono
  // output is heard as the mean of its channels.
  void ProcessBuffers(double** inputs, double** outputs, int nFrames);
  void OnActivate(bool active);
  void OnReset() { HandleReset(); }
  // The flag alone, told to nobody.
  void SetBypassed(bool bypass) { bypassed.store(bypass, std::memory_order_release); }
  // The host's bypass parameter changed: the flag, then HandleHostBypassChange.
  void ApplyHostBypass(bool bypass);
  // The plug-in switches the bypass: the flag, and the host's bypass
  // parameter is told when the flag changed.
  void SetBypassedFromPlugin(bool bypass);
  bool GetBypassed() const { return bypassed.load(std::memory_order_acquire); }
  // Stores the latency and tells the host, every time.
  void SetReportedLatency(int samples);
  int GetLatency() const { return latency.load(std::memory_order_acquire); }
  void SetTailLength(int samples) { tailLength.store(samples, std::memory_order_release); }
  int GetTailLength() const { return tailLength.load(std::memory_order_acquire); }
  // Identity and sizes as configured, minimum/maximum pairs ordered.
  const PluginConfiguration& GetConfiguration() const { return configuration; }
  const std::vector<ChannelIOConfig>& GetChannelIOConfigs() const { return channelIOConfigs; }

  // WriteStateChunk followed by the bypass flag as a 32-bit integer.
  bool WriteComponentState(ByteChunk& chunk);
  // ReadStateChunk, then the bypass word. Returns the position after it, or
  // a negative value when either part could not be read; the host's
  // parameters and the editor are refreshed only when both were read.
  int ReadComponentState(const ByteChunk& chunk, int startPos);

  // The 50 ms UI timer. Nothing starts it here: the format layer either calls
  // Tick() from the host's run loop or Start()s its thread, and stops it
  // before the plug-in is destroyed.
  Timer& GetTimer() { return timer; }
  // Each tick: sends the queued parameter values to the editor connection
  // (dropping them when there is none), then HandleIdleTick.
  void OnUiTimer();

private:
  struct QueuedParamValue {
    int paramIdx = 0;
    double value = 0.0;
    bool isNormalised = false;
  };

  PluginConfiguration configuration;
  std::vector<ChannelIOConfig> channelIOConfigs;
  std::vector<std::unique_ptr<IParam>> params;
  std::atomic<IHostConnection*> host{nullptr};
  std::atomic<IEditorConnection*> editor{nullptr};
  std::atomic<int> hostId{kHostUninit};
  std::atomic<double> sampleRate{0.0};
  std::atomic<int> blockSize{0};
  std::atomic<int> inputsConnected{0};
  std::atomic<int> outputsConnected{0};
  std::atomic<int> sideChainConnected{0};
  std::atomic<bool> bypassed{false};
  std::atomic<int> latency{0};
  std::atomic<int> tailLength{0};
  BoundedQueue<QueuedParamValue, kUiQueueCapacity> uiQueue;
  SystemServices systemServices;
  PresetStore presets{*this, configuration.presetCount};
  std::unique_ptr<EditorPlugBridge> editorBridge;
  std::unique_ptr<WebViewEditorDelegate> editorDelegate;
  std::unique_ptr<BypassPath> bypassPath = std::make_unique<BypassPath>();
  std::string trackName;
  Timer timer;
};

} // namespace iplug
