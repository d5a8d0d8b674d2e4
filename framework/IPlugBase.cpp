/*
 * Implements the plug-in base, which owns the parameter list, the editor bridge and its delegate,
 * and the channel, rate and bypass settings the host gives. Host values arrive through
 * ApplyHostParamChange or the state readers, and plug-in values through SetParamFromPlugin; each
 * path calls HandleParameterChange. Values bound for the editor go either into uiQueue, which the
 * UI timer drains, or straight to the delegate. ProcessBuffers places the connected channels into
 * fixed input slots and hands them to bypassPath with a callback into ProcessBlock. The state is
 * one raw double per parameter, followed in component state by a 32-bit bypass word.
 */
#include "framework/IPlugBase.h"

#include "framework/EditorPlugBridge.h"
#include "framework/WebViewEditorDelegate.h"
#include "framework/WebKitGtkEditorDelegate.h"
#include "framework/WkWebViewEditorDelegate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace iplug {

namespace {

// Swaps a reversed pair, so a configuration giving min 800 and max 400 becomes 400..800.
void OrderPair(int& low, int& high) {
  if (low > high) {
    std::swap(low, high);
  }
}

} // namespace

// The parameter count and the channel-I/O list are checked before any parameter or editor object
// exists, so a bad configuration throws early. The timer's callback captures this, which is why
// the destructor stops the timer first.
IPlugBase::IPlugBase(const PluginConfiguration& config) : configuration(config), timer([this] { OnUiTimer(); }) {
  if (config.paramCount < 0) {
    throw std::invalid_argument("negative parameter count");
  }
  auto parsed = ParseChannelIOList(config.channelIOList);
  if (!parsed.Ok()) {
    throw std::invalid_argument("channel-I/O list: " + parsed.error);
  }
  channelIOConfigs = std::move(parsed.configs);
  OrderPair(configuration.minWidth, configuration.maxWidth);
  OrderPair(configuration.minHeight, configuration.maxHeight);
  latency.store(config.latency);
  params.reserve(static_cast<std::size_t>(config.paramCount));
  for (int i = 0; i < config.paramCount; ++i) {
    // Each parameter lives on the heap because IParam can be neither copied nor moved, and the
    // unique_ptr keeps every address fixed.
    params.push_back(std::make_unique<IParam>());
  }
  // The bridge is made before the delegate, which takes it by reference; webViewHost picks the
  // delegate kind.
  editorBridge = std::make_unique<EditorPlugBridge>(*this);
  if (configuration.webViewHost == WebViewHost::WkWebView)
    editorDelegate = std::make_unique<WkWebViewEditorDelegate>(*editorBridge);
  else if (configuration.webViewHost == WebViewHost::WebKitGtk)
    editorDelegate = std::make_unique<WebKitGtkEditorDelegate>(*editorBridge);
  else
    editorDelegate = std::make_unique<WebViewEditorDelegate>(*editorBridge);
  // These are the width and height limits after OrderPair, not the raw config values.
  editorDelegate->SetEditorSizeLimits(
      {configuration.minWidth, configuration.minHeight, configuration.maxWidth, configuration.maxHeight});
  SetEditorConnection(editorDelegate.get());
}

// The timer is stopped first, so no OnUiTimer call runs against an object being destroyed. The
// editor connection is then cleared before the delegate it points to is destroyed with the
// members.
IPlugBase::~IPlugBase() {
  timer.Stop();
  SetEditorConnection(nullptr);
}

// Output c copies input c when that input exists, and is silenced otherwise; outputs past the
// connected count are left alone. Identical pointers skip the copy, and memmove tolerates buffers
// that overlap in part.
void IPlugBase::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  if (nFrames <= 0 || outputs == nullptr) {
    return;
  }
  const int nIn = inputs == nullptr ? 0 : ConnectedChannelCount(ERoute::Input);
  const int nOut = ConnectedChannelCount(ERoute::Output);
  const auto bytes = static_cast<std::size_t>(nFrames) * sizeof(double);
  for (int c = 0; c < nOut; ++c) {
    double* out = outputs[c];
    if (out == nullptr) {
      continue;
    }
    const double* in = c < nIn ? inputs[c] : nullptr;
    if (in == nullptr) {
      std::memset(out, 0, bytes);
    } else if (in != out) {
      std::memmove(out, in, bytes);
    }
  }
}

// Writes one double per parameter in list order. The result is false only when the chunk is still
// empty afterwards, which means no parameters and an empty chunk to start with.
bool IPlugBase::WriteStateChunk(ByteChunk& chunk) {
  for (const auto& param : params) {
    chunk.Put(param->Value());
  }
  return chunk.Size() > 0;
}

int IPlugBase::ReadStateChunk(const ByteChunk& chunk, int startPos) { return ReadRawParamValues(chunk, startPos); }

// Each Define call returns false for an index outside the list, while an invalid definition still
// throws from IParam.
bool IPlugBase::DefineBoolParam(int paramIdx, std::string_view name, bool defaultValue, std::string_view label,
                                int flags, std::string_view group, std::string_view offText, std::string_view onText) {
  IParam* param = GetParam(paramIdx);
  if (param == nullptr) {
    return false;
  }
  param->InitBool(name, defaultValue, label, flags, group, offText, onText);
  return true;
}

bool IPlugBase::DefineEnumParam(int paramIdx, std::string_view name, int defaultValue, int count,
                                std::string_view label, int flags, std::string_view group) {
  IParam* param = GetParam(paramIdx);
  if (param == nullptr) {
    return false;
  }
  param->InitEnum(name, defaultValue, count, label, flags, group);
  return true;
}

bool IPlugBase::AddParamDisplayText(int paramIdx, double value, std::string_view text) {
  IParam* param = GetParam(paramIdx);
  if (param == nullptr) {
    return false;
  }
  param->SetDisplayText(value, text);
  return true;
}

bool IPlugBase::DefineDoubleParam(int paramIdx, std::string_view name, double defaultValue, double min, double max,
                                  double step, std::string_view label, int flags, std::string_view group,
                                  const IParam::Shape& shape, int unit) {
  IParam* param = GetParam(paramIdx);
  if (param == nullptr) {
    return false;
  }
  param->InitDouble(name, defaultValue, min, max, step, label, flags, group, shape, unit);
  return true;
}

// The exponential shape gives equal ratios for equal control travel, and it needs min above zero
// or InitDouble throws.
bool IPlugBase::DefineFrequencyParam(int paramIdx, std::string_view name, double defaultValue, double min, double max,
                                     double step, int flags, std::string_view group) {
  constexpr int kUnitFrequency = 12;
  return DefineDoubleParam(paramIdx, name, defaultValue, min, max, step, "Hz", flags, group, IParam::ShapeExp(),
                           kUnitFrequency);
}

bool IPlugBase::DefineGainParam(int paramIdx, std::string_view name, double defaultValue, double min, double max,
                                double step, int flags, std::string_view group) {
  constexpr int kUnitDecibels = 4;
  return DefineDoubleParam(paramIdx, name, defaultValue, min, max, step, "dB", flags, group, IParam::ShapeLinear(),
                           kUnitDecibels);
}

bool IPlugBase::DefineTimeParam(int paramIdx, std::string_view name, double defaultValue, double min, double max,
                                int flags, std::string_view group) {
  constexpr int kUnitMilliseconds = 2;
  // The step is 1, but InitDouble adds no stepped flag, so Constrain rounds to whole milliseconds
  // only when flags includes kFlagStepped.
  return DefineDoubleParam(paramIdx, name, defaultValue, min, max, 1.0, "ms", flags, group, IParam::ShapeLinear(),
                           kUnitMilliseconds);
}

IParam* IPlugBase::GetParam(int paramIdx) {
  return paramIdx >= 0 && paramIdx < NParams() ? params[static_cast<std::size_t>(paramIdx)].get() : nullptr;
}

const IParam* IPlugBase::GetParam(int paramIdx) const {
  return paramIdx >= 0 && paramIdx < NParams() ? params[static_cast<std::size_t>(paramIdx)].get() : nullptr;
}

double IPlugBase::ToNormalisedValue(int paramIdx) const {
  const IParam* param = GetParam(paramIdx);
  return param == nullptr ? 0.0 : param->GetNormalised();
}

// The value is stored first, and the host then gets it after Constrain, so it sees the stepped
// value rather than the raw request. NaN or a bad index returns false and nothing is sent.
bool IPlugBase::SetParamFromPlugin(int paramIdx, double normalised) {
  IParam* param = GetParam(paramIdx);
  if (param == nullptr || !param->SetNormalised(normalised)) {
    return false;
  }
  InformHostOfParam(paramIdx, param->GetNormalised());
  HandleParameterChange(paramIdx, static_cast<int>(ParamSource::PluginOrEditor), -1);
  return true;
}

// Sends one value as a complete begin/value/end gesture, with the value limited to 0..1. Nothing
// is sent for NaN, a bad index or a missing host connection.
void IPlugBase::InformHostOfParam(int paramIdx, double normalised) {
  IHostConnection* connection = host.load(std::memory_order_acquire);
  if (connection == nullptr || GetParam(paramIdx) == nullptr || std::isnan(normalised)) {
    return;
  }
  connection->BeginInformHostOfParamChange(paramIdx);
  connection->InformHostOfParamChange(paramIdx, std::clamp(normalised, 0.0, 1.0));
  connection->EndInformHostOfParamChange(paramIdx);
}

// Returns the queue's Push result; false means this value was not queued.
bool IPlugBase::QueueParamToUi(int paramIdx, double value, bool isNormalised) {
  return uiQueue.Push(QueuedParamValue{paramIdx, value, isNormalised});
}

void IPlugBase::DefaultParamValues() {
  for (auto& param : params) {
    param->SetToDefault();
  }
}

// In index order, the plug-in's handler runs for each parameter before its editor notification.
void IPlugBase::NotifyAllParamsChanged(int source) {
  for (int i = 0; i < NParams(); ++i) {
    HandleParameterChange(i, source, -1);
    NotifyParamChangeUi(i, source);
  }
}

// HostChangeHandOver calls this after a change found no room. Every stored value is then taken up
// with Recall as the source.
void IPlugBase::HandleHostChangesDropped() { NotifyAllParamsChanged(static_cast<int>(ParamSource::Recall)); }

// Reads one double per parameter from startPos. A non-finite value keeps the current value. When
// the chunk runs out, that parameter is set to 0 (then constrained), later ones keep their values,
// and the result is -1. The notification runs either way.
int IPlugBase::ReadRawParamValues(const ByteChunk& chunk, int startPos) {
  int pos = startPos;
  for (auto& param : params) {
    double value = 0.0;
    const int next = chunk.Get(value, pos);
    if (next < 0) {
      param->Set(0.0);
      pos = -1;
      break;
    }
    if (std::isfinite(value)) {
      param->Set(value);
    }
    pos = next;
  }
  NotifyAllParamsChanged(static_cast<int>(ParamSource::Recall));
  return pos;
}

bool IPlugBase::HoldsRawParamValues(const ByteChunk& chunk, int startPos) const {
  int pos = startPos;
  for (const auto& param : params) {
    double value = 0.0;
    pos = chunk.Get(value, pos);
    if (pos < 0) return false;
    if (!std::isfinite(value)) continue;
    if (value < param->Min() || value > param->Max()) return false;
    if (param->Stepped() && param->Step() > 0.0 && std::round(value / param->Step()) * param->Step() != value) {
      return false;
    }
  }
  return true;
}

void IPlugBase::PushParamValuesToHost() {
  if (IHostConnection* connection = host.load(std::memory_order_acquire)) {
    connection->InformHostOfParamValuesChanged();
  }
}

// Sends every current value, normalised, straight to the editor connection rather than through
// uiQueue.
void IPlugBase::SendAllParamValuesToUi() {
  if (IEditorConnection* connection = editor.load(std::memory_order_acquire)) {
    for (int i = 0; i < NParams(); ++i) {
      connection->SendParamValueToUi(i, ToNormalisedValue(i), true);
    }
  }
}

void IPlugBase::SendParamValueToUi(int paramIdx, double value, bool isNormalised) {
  editorDelegate->SendParamValueToUi(paramIdx, value, isNormalised);
}

void IPlugBase::SendControlValueToUi(int ctrlTag, double value) {
  editorDelegate->SendControlValueToUi(ctrlTag, value);
}

void IPlugBase::SendArbitraryMsgToUi(int msgTag, int dataSize, const void* data, UiDelivery delivery) {
  editorDelegate->SendArbitraryMsgToUi(msgTag, dataSize, data, delivery);
}

void IPlugBase::EvaluateJavaScript(std::string_view script) { editorDelegate->EvaluateJavaScript(script); }

bool IPlugBase::ResizeEditor(int width, int height) { return editorDelegate->ResizeEditor(width, height); }

void IPlugBase::SetEditorResizeHandler(EditorResizeHandler handler) {
  editorBridge->SetResizeHandler(std::move(handler));
}

void IPlugBase::SetHostConnection(IHostConnection* connection) {
  host.store(connection, std::memory_order_release);
  editorBridge->SetHostConnection(connection);
}

// Runs the handler once per parameter with Initialisation as the source.
void IPlugBase::InitialiseParameters() {
  for (int i = 0; i < NParams(); ++i) {
    HandleParameterChange(i, static_cast<int>(ParamSource::Initialisation), -1);
  }
}

void IPlugBase::SetHostName(std::string_view hostName) {
  hostId.store(LookUpHostId(hostName), std::memory_order_release);
}

// Rates that are not finite or not above zero are ignored. HandlePendingSetUp gets the new rate
// while HostSampleRate still returns the old one.
void IPlugBase::SetSampleRate(double rate) {
  if (std::isfinite(rate) && rate > 0.0) {
    HandlePendingSetUp(rate);
    sampleRate.store(rate, std::memory_order_release);
  }
}

// HandlePendingSetUp runs with the current rate before the new size is stored.
void IPlugBase::SetBlockSize(int size) {
  if (size > 0) {
    HandlePendingSetUp(HostSampleRate());
    blockSize.store(size, std::memory_order_release);
  }
}

// Side-chain channels count as inputs too: 2 main and 2 side give inputsConnected 4 and
// sideChainConnected 2. Negative counts become 0.
void IPlugBase::SetChannelConnections(int nMainInputs, int nSideChainInputs, int nOutputs) {
  HandlePendingSetUp(HostSampleRate());
  const int main = std::max(nMainInputs, 0);
  const int side = std::max(nSideChainInputs, 0);
  sideChainConnected.store(side, std::memory_order_release);
  inputsConnected.store(main + side, std::memory_order_release);
  outputsConnected.store(std::max(nOutputs, 0), std::memory_order_release);
}

// The first two inputs are main and any further ones are side-chain: 5 inputs give 2 main and 3
// side, and 1 input gives 1 main and none.
void IPlugBase::SetChannelConnections(int nInputs, int nOutputs) {
  const int inputs = std::max(nInputs, 0);
  SetChannelConnections(std::min(inputs, 2), inputs - std::min(inputs, 2), nOutputs);
}

int IPlugBase::ConnectedChannelCount(ERoute route) const {
  return (route == ERoute::Input ? inputsConnected : outputsConnected).load(std::memory_order_acquire);
}

// A bad index or NaN is dropped without calling the handler; otherwise the handler gets the Host
// source and the sample offset.
void IPlugBase::ApplyHostParamChange(int paramIdx, double normalised, int sampleOffset) {
  IParam* param = GetParam(paramIdx);
  if (param != nullptr && param->SetNormalised(normalised)) {
    HandleParameterChange(paramIdx, static_cast<int>(ParamSource::Host), sampleOffset);
  }
}

// Main inputs fill the slots from 0, while side-chain inputs keep their host index from
// kSideChainSlot on. For example, 4 inputs with 2 side give nMain 4 - 2 = 2, capped at
// kSideChainSlot. Channels past the slots are not passed on.
void IPlugBase::ProcessBuffers(double** inputs, double** outputs, int nFrames) {
  if (outputs == nullptr) {
    return;
  }
  const int frames = std::max(nFrames, 0);
  const int nOut = ConnectedChannelCount(ERoute::Output);
  const int nSide = std::min(ConnectedSideChainChannels(), kInputSlots - kSideChainSlot);
  const int nMain = std::min(ConnectedChannelCount(ERoute::Input) - ConnectedSideChainChannels(), kSideChainSlot);
  double* in[kInputSlots] = {};
  if (inputs != nullptr) {
    for (int c = 0; c < nMain; ++c) in[c] = inputs[c];
    for (int c = 0; c < nSide; ++c) in[kSideChainSlot + c] = inputs[kSideChainSlot + c];
  }
  // The main input is made as wide as the output, in the output's own
  // buffers (always ours to write): no channel is lost either way.
  if (nMain == 1 && nOut >= 2 && outputs[1] != nullptr && in[0] != nullptr) {
    // With mono input and stereo output, the input is copied into output 1 and slot 1 points
    // there, so processing sees the same signal on both channels.
    if (outputs[1] != in[0]) std::memmove(outputs[1], in[0], static_cast<std::size_t>(frames) * sizeof(double));
    in[1] = outputs[1];
  } else if (nMain == 2 && nOut == 1 && outputs[0] != nullptr) {
    // With stereo input and mono output, the mean goes to output 0 and becomes slot 0, and slot 1
    // is cleared. A missing channel counts as silence, so left 1.0 with no right gives 0.5.
    for (int i = 0; i < frames; ++i) {
      const double left = in[0] != nullptr ? in[0][i] : 0.0;
      const double right = in[1] != nullptr ? in[1][i] : 0.0;
      outputs[0][i] = 0.5 * (left + right);
    }
    in[0] = outputs[0];
    in[1] = nullptr;
  }
  // bypassPath gets the bypass flag and the latency on every call, and it calls back into
  // ProcessBlock with the buffers of each piece.
  bypassPath->Run(
      in, kInputSlots, outputs, nOut, frames, GetBypassed(), GetLatency(),
      [this](double** pieceIn, double** pieceOut, int pieceFrames) { ProcessBlock(pieceIn, pieceOut, pieceFrames); });
}

// For a host-driven change, the flag is stored and the plug-in's handler runs, but the host is not
// told back.
void IPlugBase::ApplyHostBypass(bool bypass) {
  SetBypassed(bypass);
  HandleHostBypassChange(bypass);
}

// The exchange makes setting the current state again a no-op, so the host hears only real changes.
void IPlugBase::SetBypassedFromPlugin(bool bypass) {
  if (bypassed.exchange(bypass, std::memory_order_acq_rel) == bypass) {
    return;
  }
  if (IHostConnection* connection = host.load(std::memory_order_acquire)) {
    connection->InformHostOfBypassChange(bypass);
  }
}

// Activation resets the processing; deactivation does nothing here.
void IPlugBase::OnActivate(bool active) {
  if (active) {
    HandleReset();
  }
}

void IPlugBase::SetReportedLatency(int samples) {
  latency.store(samples, std::memory_order_release);
  if (IHostConnection* connection = host.load(std::memory_order_acquire)) {
    connection->InformHostOfLatencyChange(samples);
  }
}

// Writes the parameter doubles first, then the 32-bit bypass word; no bypass word is written when
// WriteStateChunk fails.
bool IPlugBase::WriteComponentState(ByteChunk& chunk) {
  if (!WriteStateChunk(chunk)) {
    return false;
  }
  chunk.Put(static_cast<std::int32_t>(GetBypassed() ? 1 : 0));
  return true;
}

// When the bypass word is missing, the result is -1 and the bypass, host and editor are left
// untouched, even though the parameters have already been read.
int IPlugBase::ReadComponentState(const ByteChunk& chunk, int startPos) {
  const int pos = ReadStateChunk(chunk, startPos);
  std::int32_t bypassWord = 0;
  const int end = chunk.Get(bypassWord, pos);
  if (end < 0) {
    return -1;
  }
  // The host's word decides; a bypass parameter of the plug-in's follows it.
  ApplyHostBypass(bypassWord != 0);
  // After the bypass is applied, the host re-reads every value and the editor receives each one,
  // so both match the recalled state.
  PushParamValuesToHost();
  SendAllParamValuesToUi();
  return end;
}

// The whole queue is drained even without an editor connection, so old values are dropped rather
// than kept. The idle handler then runs once per tick.
void IPlugBase::OnUiTimer() {
  IEditorConnection* connection = editor.load(std::memory_order_acquire);
  QueuedParamValue entry;
  while (uiQueue.Pop(entry)) {
    if (connection != nullptr) {
      connection->SendParamValueToUi(entry.paramIdx, entry.value, entry.isNormalised);
    }
  }
  HandleIdleTick();
}

} // namespace iplug
