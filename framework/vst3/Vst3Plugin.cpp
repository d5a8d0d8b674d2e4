/*
 * Implements one VST3 plug-in instance whose component, audio processor and edit controller tables
 * all route through static V3_API entry points to the same object and its shared reference count.
 * Each entry point resolves the object from its slot and checks pointers. Calls that reach plug-in
 * code are wrapped in Guarded so exceptions become result codes. Set-up calls take turns on
 * setUpMutex and change block state only through the gate. Process passes the gate for each call,
 * cuts the host block into buffer-sized pieces and applies parameter changes at their sample
 * offsets. Changes that arrive while blocks are refused are deferred and replayed at the start of
 * the next admitted call.
 */
#include "framework/vst3/Vst3Plugin.h"

#include "framework/vst3/Vst3EditorView.h"
#include "framework/vst3/Vst3StateStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace iplug::vst3 {
namespace {

// No exception may cross into the host.
template <class Call> v3_result Guarded(Call&& call) {
  // Any exception thrown by the call stops here, and the result code tells out-of-memory apart
  // from every other kind.
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kInternalError;
  }
}

// Maps an interface pointer back to its owning object; every entry point checks the result against
// null before using it.
Vst3Plugin* Self(void* self) { return OwnerOf<Vst3Plugin>(self); }

} // namespace

// The three tables share QueryInterface, Ref and Unref, so each interface pointer the host holds
// counts on the one object.
const v3_component_cpp Vst3Plugin::componentTable = {
    {&Vst3Plugin::QueryInterface, &Vst3Plugin::Ref, &Vst3Plugin::Unref},
    {&Vst3Plugin::InitializeCall, &Vst3Plugin::TerminateCall},
    {&Vst3Plugin::GetControllerClassId, &Vst3Plugin::SetIoMode, &Vst3Plugin::GetBusCount, &Vst3Plugin::GetBusInfo,
     &Vst3Plugin::GetRoutingInfo, &Vst3Plugin::ActivateBus, &Vst3Plugin::SetActiveCall, &Vst3Plugin::SetStateCall,
     &Vst3Plugin::GetStateCall},
};

const v3_audio_processor_cpp Vst3Plugin::processorTable = {
    {&Vst3Plugin::QueryInterface, &Vst3Plugin::Ref, &Vst3Plugin::Unref},
    {&Vst3Plugin::SetBusArrangements, &Vst3Plugin::GetBusArrangement, &Vst3Plugin::CanProcessSampleSize,
     &Vst3Plugin::GetLatencySamples, &Vst3Plugin::SetupProcessingCall, &Vst3Plugin::SetProcessing,
     &Vst3Plugin::ProcessCall, &Vst3Plugin::GetTailSamples},
};

const v3_edit_controller_cpp Vst3Plugin::controllerTable = {
    {&Vst3Plugin::QueryInterface, &Vst3Plugin::Ref, &Vst3Plugin::Unref},
    {&Vst3Plugin::InitializeCall, &Vst3Plugin::TerminateCall},
    {&Vst3Plugin::SetComponentState, &Vst3Plugin::SetControllerState, &Vst3Plugin::GetControllerState,
     &Vst3Plugin::GetParameterCount, &Vst3Plugin::GetParameterInfo, &Vst3Plugin::GetParameterStringForValue,
     &Vst3Plugin::GetParameterValueForString, &Vst3Plugin::NormalisedParameterToPlain,
     &Vst3Plugin::PlainParameterToNormalised, &Vst3Plugin::GetParameterNormalised,
     &Vst3Plugin::SetParameterNormalisedCall, &Vst3Plugin::SetComponentHandler, &Vst3Plugin::CreateView},
};

// The new object starts with one reference, which the returned processor pointer carries. A null
// base yields null and creates nothing.
void* Vst3Plugin::CreateAudioProcessor(std::unique_ptr<IPlugBase> base) {
  if (!base) return nullptr;
  auto* plugin = new Vst3Plugin(std::move(base));
  return plugin->processorSlot.AsInterface();
}

// Members are built in declaration order, so base is moved in before parameters, buses and
// hostConnection read from it. The schedule gets room for twice the host-visible parameter count
// plus 16 queues: 10 plug-in parameters give a count of 11, so 38 cursors.
Vst3Plugin::Vst3Plugin(std::unique_ptr<IPlugBase> plugBase)
    : base(std::move(plugBase)), parameters(*base), buses(base->GetChannelIOConfigs()), hostConnection(*base),
      schedule(static_cast<std::size_t>(parameters.Count()) * 2 + 16) {
  // From here the plug-in reaches the host through hostConnection, and the destructor detaches it
  // again before base is destroyed.
  base->SetHostConnection(&hostConnection);
}

Vst3Plugin::~Vst3Plugin() { base->SetHostConnection(nullptr); }

uint32_t Vst3Plugin::AddRef() { return references.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t Vst3Plugin::Release() {
  // fetch_sub returns the old count, so one less is the count left. acq_rel makes every earlier
  // use visible before the last release deletes the object.
  const uint32_t count = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  return count;
}

v3_result Vst3Plugin::Query(const v3_tuid iid, void** obj) {
  InterfaceSlot<Vst3Plugin>* slot = nullptr;
  // FUnknown and IPluginBase both resolve to the component table, which starts with their
  // functions.
  if (SameId(iid, v3_funknown_iid) || SameId(iid, v3_plugin_base_iid) || SameId(iid, v3_component_iid)) {
    slot = &componentSlot;
  } else if (SameId(iid, v3_audio_processor_iid)) {
    slot = &processorSlot;
  } else if (SameId(iid, v3_edit_controller_iid)) {
    slot = &controllerSlot;
  }
  if (slot == nullptr) return kNoInterface;
  // The reference taken here belongs to the pointer handed out.
  AddRef();
  *obj = slot->AsInterface();
  return V3_OK;
}

// ---- Lifecycle ----

v3_result Vst3Plugin::Initialize(v3_funknown** context) {
  // Only the first call reads the host name and sets up parameters; later calls only raise the
  // count that Terminate lowers.
  if (initializeCount++ > 0) return V3_OK;
  if (context != nullptr) {
    void* app = nullptr;
    // The host application interface is optional, and without it no name is set. The queried
    // reference is released once the name is read.
    if (QueryOf(context, v3_host_application_iid, &app) == V3_OK && app != nullptr) {
      auto** host = static_cast<v3_host_application**>(app);
      v3_str_128 name{};
      if (v3_cpp_obj(host)->get_name(host, name) == V3_OK) base->SetHostName(ToUtf8(name, 128));
      ReleaseOf(host);
    }
  }
  base->InitialiseParameters();
  return V3_OK;
}

v3_result Vst3Plugin::Terminate() {
  // Terminating without a prior Initialize is refused. Only the call that brings the count to zero
  // deactivates and drops the component handler.
  if (initializeCount == 0) return V3_FALSE;
  if (--initializeCount > 0) return V3_OK;
  if (active.load()) SetActive(false);
  processing = false;
  hostConnection.SetHandler(nullptr);
  return V3_OK;
}

v3_result Vst3Plugin::SetupProcessing(const v3_process_setup& setup) {
  const std::lock_guard lock(setUpMutex);
  if (active.load()) return V3_FALSE; // only while inactive
  if (setup.symbolic_sample_size != V3_SAMPLE_32 && setup.symbolic_sample_size != V3_SAMPLE_64) return V3_FALSE;
  // Written as !(rate > 0) so that a NaN rate is rejected too, while infinities fail isfinite.
  if (setup.max_block_size <= 0 || !(setup.sample_rate > 0.0) || !std::isfinite(setup.sample_rate)) {
    return kInvalidArgument;
  }
  // Inactive, so no block runs; a call with parameter changes only is
  // waited for, and one that comes meanwhile is deferred.
  const BlockGate::SetUp setUp(gate);
  // Buffers are sized for the largest channel counts the layout allows and for the host's maximum
  // block; Process refuses any longer block.
  buffers.Prepare(buses.MaxMainInputChannels(), buses.MaxSideChainChannels(), buses.MaxOutputChannels(),
                  setup.max_block_size);
  // Process refuses any block whose sample size differs from the one stored here.
  sampleSize = setup.symbolic_sample_size;
  base->SetSampleRate(setup.sample_rate);
  base->SetBlockSize(setup.max_block_size);
  return V3_OK;
}

v3_result Vst3Plugin::SetActive(bool state) {
  const std::lock_guard lock(setUpMutex);
  if (!state) {
    // exchange lets only the call that actually switches off run OnActivate(false), so a repeated
    // deactivation does nothing.
    if (active.exchange(false)) {
      // A block still running (not every host waits for it) finishes first.
      const BlockGate::SetUp setUp(gate);
      base->OnActivate(false);
    }
    return V3_OK;
  }
  // Activation needs a prior successful SetupProcessing, since that call prepares the buffers.
  if (!buffers.Prepared()) return V3_FALSE; // the host has not set up processing
  if (active.load()) return V3_OK;
  // The gate stays closed to blocks until OpenForBlocks below, so no block sees the channel
  // connections half applied.
  BlockGate::SetUp setUp(gate);
  base->SetChannelConnections(buses.MainInputChannels(), buses.SideChainChannels(), buses.OutputChannels());
  base->OnActivate(true);
  {
    // An empty block lets the plug-in settle its set-up (and its latency) before
    // the host asks; the host hears of it through the latency query, not from
    // inside its own activation call.
    Vst3HostConnection::Hold hold(hostConnection);
    // With zero frames the plug-in runs on offset-0 buffers and writes no samples.
    base->ProcessBuffers(buffers.Inputs(0), buffers.Outputs(0), 0);
  }
  // active is set before the gate opens, so any block admitted afterwards already finds the object
  // active.
  active = true;
  setUp.OpenForBlocks();
  return V3_OK;
}

v3_result Vst3Plugin::Process(v3_process_data& data) {
  const int32_t frames = data.nframes;
  // A negative count is refused, while zero is a legal call that only carries parameter changes.
  if (frames < 0) return kInvalidArgument;
  const BlockGate::Pass pass(gate, frames == 0 ? BlockGate::Call::ChangesOnly : BlockGate::Call::Block);
  if (!pass.Admitted()) {
    // A refused changes-only call still returns success, and its changes are kept for the next
    // admitted call.
    if (frames == 0) return DeferChanges(data);
    // Inactive or being set up: nothing of ours may be touched, but the
    // block's parameter changes are kept as those of a call without audio.
    Vst3AudioBuffers::WriteSilence(data);
    DeferChanges(data);
    // The host hears silence and learns from the result that nothing was processed.
    return kNotInitialized;
  }
  if (frames > 0) {
    // A block longer than the set-up's maximum, a sample size other than the set-up's, or invalid
    // buses refuse the call before any parameter change is applied.
    if (frames > buffers.MaxFrames()) return kInvalidArgument;
    if (data.symbolic_sample_size != sampleSize || !Vst3AudioBuffers::BusesValid(data)) return kInvalidArgument;
  }

  // The hold is tied to this call's output parameter list for as long as the call lasts.
  Vst3HostConnection::Hold hold(hostConnection, data.output_params);
  // Changes deferred from refused calls go in first, so this call's own changes come after them.
  deferredChanges.ApplyTo(*base);
  schedule.Begin(data.input_params, frames);
  auto apply = [this](const Vst3ParamChangeSchedule::Change& change) { ApplyChange(change); };
  if (frames == 0) {
    // A call without audio only carries parameter changes.
    while (schedule.Pending()) schedule.TakeChangesAt(schedule.NextOffset(), apply);
    return V3_OK;
  }

  // The block passes through our buffers one piece at a time, cut further at
  // each parameter change.
  const bool is64Bit = sampleSize == V3_SAMPLE_64;
  int32_t position = 0;
  // If PieceFrames were 128, a 300-frame block would run as pieces 0-128, 128-256 and 256-300.
  // Each piece is read in, rendered and written out before the next begins.
  for (int32_t piece = 0; piece < frames; piece += buffers.PieceFrames()) {
    const int32_t pieceEnd = std::min(frames, piece + buffers.PieceFrames());
    buffers.ReadInputs(data, piece, pieceEnd - piece, buses.MainInputChannels(), buses.SideChainChannels(), is64Bit);
    // position and the change offsets count from the block start, while Render takes offsets
    // relative to the piece start. Changes at or past pieceEnd wait for a later piece.
    while (schedule.Pending() && schedule.NextOffset() < pieceEnd) {
      const int32_t next = schedule.NextOffset();
      // next equals position for a change at the piece start, or right after another change at the
      // same offset. In that case nothing is rendered in between.
      if (next > position) {
        Render(position - piece, next - piece);
        position = next;
      }
      // Changes at one offset are applied before the audio from that offset is rendered.
      schedule.TakeChangesAt(position, apply);
    }
    // Renders the rest of the piece after its last change, or the whole piece when it has none.
    Render(position - piece, pieceEnd - piece);
    position = pieceEnd;
    buffers.WriteOutputs(data, piece, pieceEnd - piece, buses.OutputChannels(), is64Bit);
  }
  return V3_OK;
}

void Vst3Plugin::Render(int32_t from, int32_t to) {
  // An empty or reversed range renders nothing.
  if (to > from) base->ProcessBuffers(buffers.Inputs(from), buffers.Outputs(from), to - from);
}

template <class ToParam> void Vst3Plugin::Dispatch(const Vst3ParamChangeSchedule::Change& change, ToParam&& toParam) {
  // A NaN value is dropped, whatever the id.
  if (std::isnan(change.normalised)) return;
  if (change.id == Vst3ParameterMap::kBypassId) {
    // A flag the audio path reads: no audio object changes.
    base->ApplyHostBypass(change.normalised >= 0.5);
    return;
  }
  const int index = parameters.ParamIndex(change.id);
  // Ids that map to no plug-in parameter are dropped without a call.
  if (index >= 0) toParam(index, change.normalised, change.sampleOffset);
}

v3_result Vst3Plugin::DeferChanges(v3_process_data& data) {
  Vst3HostConnection::Hold hold(hostConnection, data.output_params);
  // With zero frames every offset clamps to 0, so changes come out in queue order, and the stored
  // change keeps no offset.
  schedule.Begin(data.input_params, 0);
  const auto defer = [this](const Vst3ParamChangeSchedule::Change& change) {
    // Even here the bypass is applied at once through Dispatch, and only the other parameters are
    // deferred.
    Dispatch(change, [this](int index, double normalised, int32_t) { deferredChanges.Add(*base, index, normalised); });
  };
  while (schedule.Pending()) schedule.TakeChangesAt(schedule.NextOffset(), defer);
  return V3_OK;
}

void Vst3Plugin::ApplyChange(const Vst3ParamChangeSchedule::Change& change) {
  Dispatch(change, [this](int index, double normalised, int32_t sampleOffset) {
    // The sample offset counts from the start of the whole host block, not from the current piece.
    base->ApplyHostParamChange(index, normalised, sampleOffset);
  });
}

// ---- State ----

v3_result Vst3Plugin::GetState(v3_bstream** stream) {
  ByteChunk chunk;
  // A failed write returns V3_FALSE before the stream is touched.
  if (!base->WriteComponentState(chunk)) return V3_FALSE;
  const v3_result result = WriteWholeChunk(stream, chunk) ? V3_OK : V3_FALSE;
  // Pending host notifications are delivered here, whether or not the write succeeded.
  hostConnection.DeliverPending();
  return result;
}

v3_result Vst3Plugin::SetState(v3_bstream** stream) {
  ByteChunk chunk;
  if (!ReadWholeStream(stream, chunk, base->GetHostId() == kHostWaveLab)) return V3_FALSE;
  if (chunk.Size() == 0) return V3_FALSE; // nothing to restore: keep everything as it is
  // Any negative result from ReadComponentState counts as failure.
  return base->ReadComponentState(chunk, 0) >= 0 ? V3_OK : V3_FALSE;
}

v3_result Vst3Plugin::SetParameterNormalised(v3_param_id id, double normalised) {
  // The bypass id counts as known, and a NaN value is refused for every id.
  if (!parameters.IsKnown(id) || std::isnan(normalised)) return kInvalidArgument;
  if (id == Vst3ParameterMap::kBypassId) {
    base->ApplyHostBypass(normalised >= 0.5);
  } else {
    // The host's view of the value; the audio path receives changes through process.
    const int index = parameters.ParamIndex(id);
    // The controller hook and the editor update run only when SetNormalised reports true.
    if (base->GetParam(index)->SetNormalised(normalised)) {
      base->HandleControllerParamSet(index);
      // The host shows its value (automation, a generic editor) in the open
      // editor too; nothing else tells the page of it.
      base->SendParamValueToUi(index, base->ToNormalisedValue(index), true);
    }
  }
  // Any pending host notifications are delivered before returning, for the bypass as well.
  hostConnection.DeliverPending();
  return V3_OK;
}

// ---- FUnknown ----

v3_result V3_API Vst3Plugin::QueryInterface(void* self, const v3_tuid iid, void** obj) {
  // obj is cleared before any other check, so on every later failure the caller finds null.
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr || iid == nullptr) return kInvalidArgument;
  return plugin->Query(iid, obj);
}

uint32_t V3_API Vst3Plugin::Ref(void* self) {
  Vst3Plugin* plugin = Self(self);
  return plugin == nullptr ? 0 : plugin->AddRef();
}

uint32_t V3_API Vst3Plugin::Unref(void* self) {
  Vst3Plugin* plugin = Self(self);
  return plugin == nullptr ? 0 : plugin->Release();
}

// ---- IPluginBase ----

v3_result V3_API Vst3Plugin::InitializeCall(void* self, v3_funknown** context) {
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr) return kInvalidArgument;
  return Guarded([&] { return plugin->Initialize(context); });
}

v3_result V3_API Vst3Plugin::TerminateCall(void* self) {
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr) return kInvalidArgument;
  return Guarded([&] { return plugin->Terminate(); });
}

// ---- IComponent ----

v3_result V3_API Vst3Plugin::GetControllerClassId(void* self, v3_tuid classId) {
  // V3_FALSE with a zeroed id answers that there is no controller class to create.
  if (Self(self) == nullptr || classId == nullptr) return kInvalidArgument;
  // The controller is this same object: there is no separate class.
  std::memset(classId, 0, sizeof(v3_tuid));
  return V3_FALSE;
}

v3_result V3_API Vst3Plugin::SetIoMode(void* self, int32_t /*mode*/) {
  // Every valid call gets kNotImplemented, and the mode is ignored.
  return Self(self) == nullptr ? kInvalidArgument : kNotImplemented;
}

int32_t V3_API Vst3Plugin::GetBusCount(void* self, int32_t mediaType, int32_t direction) {
  Vst3Plugin* plugin = Self(self);
  // A null object reports no buses.
  return plugin == nullptr ? 0 : plugin->buses.BusCount(mediaType, direction);
}

v3_result V3_API Vst3Plugin::GetBusInfo(void* self, int32_t mediaType, int32_t direction, int32_t index,
                                        v3_bus_info* info) {
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr || info == nullptr) return kInvalidArgument;
  return plugin->buses.Info(mediaType, direction, index, *info) ? kResultOk : kInvalidArgument;
}

v3_result V3_API Vst3Plugin::GetRoutingInfo(void* self, v3_routing_info* input, v3_routing_info* output) {
  if (Self(self) == nullptr || input == nullptr || output == nullptr) return kInvalidArgument;
  return kNotImplemented;
}

v3_result V3_API Vst3Plugin::ActivateBus(void* self, int32_t mediaType, int32_t direction, int32_t index,
                                         v3_bool state) {
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr) return kInvalidArgument;
  const std::lock_guard lock(plugin->setUpMutex);
  // Bus activation is refused while active. It runs under the same mutex as set-up and activation,
  // so it cannot interleave with them.
  if (plugin->active.load()) return V3_FALSE; // only while inactive
  return plugin->buses.SetBusActive(mediaType, direction, index, state != 0) ? kResultOk : kInvalidArgument;
}

v3_result V3_API Vst3Plugin::SetActiveCall(void* self, v3_bool state) {
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr) return kInvalidArgument;
  return Guarded([&] { return plugin->SetActive(state != 0); });
}

v3_result V3_API Vst3Plugin::SetStateCall(void* self, v3_bstream** stream) {
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr || stream == nullptr) return kInvalidArgument;
  return Guarded([&] { return plugin->SetState(stream); });
}

v3_result V3_API Vst3Plugin::GetStateCall(void* self, v3_bstream** stream) {
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr || stream == nullptr) return kInvalidArgument;
  return Guarded([&] { return plugin->GetState(stream); });
}

// ---- IAudioProcessor ----

v3_result V3_API Vst3Plugin::SetBusArrangements(void* self, v3_speaker_arrangement* inputs, int32_t numInputs,
                                                v3_speaker_arrangement* outputs, int32_t numOutputs) {
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr) return kInvalidArgument;
  const std::lock_guard lock(plugin->setUpMutex);
  if (plugin->active.load()) return V3_FALSE;
  // Refused while active; otherwise buses decides whether the offered arrangements are accepted.
  return plugin->buses.Negotiate(inputs, numInputs, outputs, numOutputs) ? V3_OK : V3_FALSE;
}

v3_result V3_API Vst3Plugin::GetBusArrangement(void* self, int32_t direction, int32_t index,
                                               v3_speaker_arrangement* arrangement) {
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr || arrangement == nullptr) return kInvalidArgument;
  return plugin->buses.Arrangement(direction, index, *arrangement) ? kResultOk : kInvalidArgument;
}

v3_result V3_API Vst3Plugin::CanProcessSampleSize(void* self, int32_t symbolicSize) {
  if (Self(self) == nullptr) return kInvalidArgument;
  // 64-bit is the plug-in's own precision; 32-bit hosts are served by conversion.
  return symbolicSize == V3_SAMPLE_64 || symbolicSize == V3_SAMPLE_32 ? V3_OK : V3_FALSE;
}

uint32_t V3_API Vst3Plugin::GetLatencySamples(void* self) {
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr) return 0;
  const int latency = plugin->hostConnection.LatencyForHost();
  // A negative latency from the plug-in is reported as 0.
  return latency > 0 ? static_cast<uint32_t>(latency) : 0;
}

v3_result V3_API Vst3Plugin::SetupProcessingCall(void* self, v3_process_setup* setup) {
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr || setup == nullptr) return kInvalidArgument;
  return Guarded([&] { return plugin->SetupProcessing(*setup); });
}

v3_result V3_API Vst3Plugin::SetProcessing(void* self, v3_bool state) {
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr) return kInvalidArgument;
  // Processing can only be switched on while active, and switching it off is always accepted.
  if (state != 0 && !plugin->active.load()) return V3_FALSE;
  plugin->processing = state != 0;
  return V3_OK;
}

v3_result V3_API Vst3Plugin::ProcessCall(void* self, v3_process_data* data) {
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr || data == nullptr) return kInvalidArgument;
  return Guarded([&] { return plugin->Process(*data); });
}

uint32_t V3_API Vst3Plugin::GetTailSamples(void* self) {
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr) return 0;
  const int tail = plugin->base->GetTailLength();
  // As with latency, a negative tail reads as 0.
  return tail > 0 ? static_cast<uint32_t>(tail) : 0;
}

// ---- IEditController ----

v3_result V3_API Vst3Plugin::SetComponentState(void* self, v3_bstream** stream) {
  // Component and controller share one set of values: nothing to copy.
  return Self(self) == nullptr || stream == nullptr ? kInvalidArgument : kResultOk;
}

v3_result V3_API Vst3Plugin::SetControllerState(void* self, v3_bstream** stream) {
  // Accepted without reading the stream.
  return Self(self) == nullptr || stream == nullptr ? kInvalidArgument : kResultOk;
}

v3_result V3_API Vst3Plugin::GetControllerState(void* self, v3_bstream** stream) {
  // The controller keeps nothing of its own; everything is in the component state.
  return Self(self) == nullptr || stream == nullptr ? kInvalidArgument : kResultOk;
}

int32_t V3_API Vst3Plugin::GetParameterCount(void* self) {
  Vst3Plugin* plugin = Self(self);
  // The count includes the bypass entry.
  return plugin == nullptr ? 0 : plugin->parameters.Count();
}

v3_result V3_API Vst3Plugin::GetParameterInfo(void* self, int32_t index, v3_param_info* info) {
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr || info == nullptr) return kInvalidArgument;
  return plugin->parameters.Info(index, *info) ? kResultOk : kInvalidArgument;
}

v3_result V3_API Vst3Plugin::GetParameterStringForValue(void* self, v3_param_id id, double normalised,
                                                        v3_str_128 output) {
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr || output == nullptr) return kInvalidArgument;
  return Guarded([&] {
    const auto text = plugin->parameters.TextFor(id, normalised);
    // An unknown id or a NaN value fails the call with kInvalidArgument.
    if (!text) return static_cast<v3_result>(kInvalidArgument);
    CopyText(output, 128, *text);
    return static_cast<v3_result>(V3_OK);
  });
}

v3_result V3_API Vst3Plugin::GetParameterValueForString(void* self, v3_param_id id, int16_t* input, double* output) {
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr || input == nullptr || output == nullptr) return kInvalidArgument;
  return Guarded([&] {
    // The host string is converted with a limit of 128 characters.
    const auto value = plugin->parameters.NormalisedFor(id, ToUtf8(input, 128));
    // Text that cannot be parsed gives V3_FALSE and leaves output untouched.
    if (!value) return static_cast<v3_result>(V3_FALSE);
    *output = *value;
    return static_cast<v3_result>(V3_OK);
  });
}

double V3_API Vst3Plugin::NormalisedParameterToPlain(void* self, v3_param_id id, double normalised) {
  Vst3Plugin* plugin = Self(self);
  const double plain = plugin == nullptr ? 0.0 : plugin->parameters.ToPlain(id, normalised);
  // The host receives no error code from this call, so an unknown id reads as 0.0.
  return std::isnan(plain) ? 0.0 : plain;
}

double V3_API Vst3Plugin::PlainParameterToNormalised(void* self, v3_param_id id, double plain) {
  Vst3Plugin* plugin = Self(self);
  const double normalised = plugin == nullptr ? 0.0 : plugin->parameters.ToNormalised(id, plain);
  return std::isnan(normalised) ? 0.0 : normalised;
}

double V3_API Vst3Plugin::GetParameterNormalised(void* self, v3_param_id id) {
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr) return 0.0;
  // Pending host notifications are delivered before the value is read.
  plugin->hostConnection.DeliverPending();
  const double value = plugin->parameters.CurrentNormalised(id);
  return std::isnan(value) ? 0.0 : value;
}

v3_result V3_API Vst3Plugin::SetParameterNormalisedCall(void* self, v3_param_id id, double normalised) {
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr) return kInvalidArgument;
  return Guarded([&] { return plugin->SetParameterNormalised(id, normalised); });
}

v3_result V3_API Vst3Plugin::SetComponentHandler(void* self, v3_component_handler** handler) {
  Vst3Plugin* plugin = Self(self);
  if (plugin == nullptr) return kInvalidArgument;
  // A null handler is passed on as it is, and Terminate clears the handler too.
  plugin->hostConnection.SetHandler(handler);
  return V3_OK;
}

v3_plugin_view** V3_API Vst3Plugin::CreateView(void* self, const char* name) {
  Vst3Plugin* plugin = Self(self);
  // Only the view named editor exists, and only for a plug-in configured with an editor.
  if (plugin == nullptr || name == nullptr || std::strcmp(name, "editor") != 0) return nullptr;
  if (!plugin->base->GetConfiguration().hasEditor) return nullptr;
#if defined(__linux__)
  try {
    // The view gets the controller interface, and any exception while building it yields no view.
    return Vst3EditorView::Create(*plugin->base, plugin->controllerSlot.AsInterface());
  } catch (...) {
    return nullptr;
  }
#else
  // The HWND and NSView forms of the view are not built here.
  return nullptr;
#endif
}

} // namespace iplug::vst3
