/*
 * Routes the plug-in's notices to the host through one component handler. A thread-local hold
 * marks a thread as inside a host call. While it is held, value edits go into the process call's
 * output changes when there are any, gestures are not sent, and restart flags gather in an atomic
 * until DeliverPending runs outside a hold. The handler pointer is swapped under a mutex, and each
 * call uses a referenced copy taken outside the lock.
 */
#include "framework/vst3/Vst3HostConnection.h"

#include "framework/vst3/Vst3ParameterMap.h"

namespace iplug::vst3 {
namespace {

// The connection whose hold is alive on this thread, and the process call's
// output parameter changes if it has any.
thread_local const Vst3HostConnection* heldBy = nullptr;
thread_local v3_param_changes** heldOutput = nullptr;

} // namespace

Vst3HostConnection::Hold::Hold(Vst3HostConnection& connection, v3_param_changes** outputChanges)
    : previous(heldBy), previousOutput(heldOutput) {
  heldBy = &connection;
  heldOutput = outputChanges;
}

Vst3HostConnection::Hold::~Hold() {
  heldBy = previous;
  heldOutput = previousOutput;
}

Vst3HostConnection::Vst3HostConnection(IPlugBase& plugBase) : base(plugBase), latencyHostKnows(plugBase.GetLatency()) {}

Vst3HostConnection::~Vst3HostConnection() { SetHandler(nullptr); }

void Vst3HostConnection::SetHandler(v3_component_handler** newHandler) {
  // The new handler is referenced before the old one is released, so setting the same handler
  // again keeps it alive.
  if (newHandler != nullptr) AddRefOf(newHandler);
  v3_component_handler** old = nullptr;
  {
    std::lock_guard lock(handlerMutex);
    old = handler;
    handler = newHandler;
  }
  if (old != nullptr) ReleaseOf(old);
}

// Only this thread's hold on this connection counts; holds on other threads or other connections
// do not block it.
bool Vst3HostConnection::Held() const { return heldBy == this; }

int Vst3HostConnection::LatencyForHost() {
  const int latency = base.GetLatency();
  latencyHostKnows.store(latency, std::memory_order_release);
  return latency;
}

void Vst3HostConnection::Request(int32_t restartFlags) {
  // Flags are OR-ed, so several requests made while held merge into one restart call.
  pendingFlags.fetch_or(restartFlags, std::memory_order_acq_rel);
  if (!Held()) DeliverPending();
}

void Vst3HostConnection::DeliverPending() {
  if (Held()) return;
  // The exchange takes and clears the flags in one step, so two delivering threads never send the
  // same flags.
  int32_t flags = pendingFlags.exchange(0, std::memory_order_acq_rel);
  // For example, if the host knows 64, and the latency goes to 128 and back to 64 while held, the
  // latency flag is dropped.
  if ((flags & V3_RESTART_LATENCY_CHANGED) != 0 &&
      base.GetLatency() == latencyHostKnows.load(std::memory_order_acquire)) {
    flags &= ~V3_RESTART_LATENCY_CHANGED;
  }
  if (flags == 0) return;
  WithHandler([flags](v3_component_handler** h) { v3_cpp_obj(h)->restart_component(h, flags); });
}

void Vst3HostConnection::BeginEdit(v3_param_id id) {
  if (Held()) return;
  WithHandler([id](v3_component_handler** h) { v3_cpp_obj(h)->begin_edit(h, id); });
}

void Vst3HostConnection::PerformEdit(v3_param_id id, double normalised) {
  if (Held()) {
    // On the audio thread the host learns of the value through the call's output.
    if (v3_param_changes** out = heldOutput) {
      int32_t index = 0;
      // One queue per parameter id, with a point at sample offset 0.
      if (v3_param_value_queue** queue = v3_cpp_obj(out)->add_param_data(out, &id, &index)) {
        int32_t point = 0;
        v3_cpp_obj(queue)->add_point(queue, 0, normalised, &point);
      }
    }
    // With no output changes, an edit made while held is dropped.
    return;
  }
  WithHandler([id, normalised](v3_component_handler** h) { v3_cpp_obj(h)->perform_edit(h, id, normalised); });
}

void Vst3HostConnection::EndEdit(v3_param_id id) {
  if (Held()) return;
  WithHandler([id](v3_component_handler** h) { v3_cpp_obj(h)->end_edit(h, id); });
}

void Vst3HostConnection::BeginInformHostOfParamChange(int paramIdx) {
  // Negative indices are ignored; an index is used as the parameter id unchanged.
  if (paramIdx >= 0) BeginEdit(static_cast<v3_param_id>(paramIdx));
}

void Vst3HostConnection::InformHostOfParamChange(int paramIdx, double normalised) {
  if (paramIdx >= 0) PerformEdit(static_cast<v3_param_id>(paramIdx), normalised);
}

void Vst3HostConnection::EndInformHostOfParamChange(int paramIdx) {
  if (paramIdx >= 0) EndEdit(static_cast<v3_param_id>(paramIdx));
}

void Vst3HostConnection::InformHostOfBypassChange(bool bypassed) {
  BeginEdit(Vst3ParameterMap::kBypassId);
  // Bypass is sent as a full gesture, with values 1.0 or 0.0.
  PerformEdit(Vst3ParameterMap::kBypassId, bypassed ? 1.0 : 0.0);
  EndEdit(Vst3ParameterMap::kBypassId);
}

void Vst3HostConnection::InformHostOfLatencyChange(int samples) {
  if (samples == latencyHostKnows.load(std::memory_order_acquire)) return;
  Request(V3_RESTART_LATENCY_CHANGED);
}

void Vst3HostConnection::InformHostOfParamValuesChanged() { Request(V3_RESTART_PARAM_VALUES_CHANGED); }

} // namespace iplug::vst3
