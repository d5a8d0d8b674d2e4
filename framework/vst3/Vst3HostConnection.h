#pragma once
// Carries the plug-in's calls to the host: parameter edits and restart requests
// through the host's component handler, edits made on the audio thread through
// the process call's output parameter changes. Requests raised while a process
// call (or another host call that must not be re-entered) runs are held back and
// delivered on the next call that may reach the host.

#include "framework/IHostConnection.h"
#include "framework/IPlugBase.h"
#include "framework/vst3/Vst3Api.h"

#include <atomic>
#include <mutex>

namespace iplug::vst3 {

class Vst3HostConnection final : public IHostConnection {
public:
  explicit Vst3HostConnection(IPlugBase& base);
  ~Vst3HostConnection() override;
  Vst3HostConnection(const Vst3HostConnection&) = delete;
  Vst3HostConnection& operator=(const Vst3HostConnection&) = delete;

  // Keeps a reference to the handler (nullptr drops the current one).
  void SetHandler(v3_component_handler** handler);

  // While a hold is alive on this thread, nothing reaches the handler directly.
  class Hold {
  public:
    Hold(Vst3HostConnection& connection, v3_param_changes** outputChanges = nullptr);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

  private:
    const Vst3HostConnection* previous;
    v3_param_changes** previousOutput;
  };

  // The host read the latency: it needs no restart for this value.
  int LatencyForHost();
  // Sends what was held back, unless this thread is inside a hold.
  void DeliverPending();

  void BeginInformHostOfParamChange(int paramIdx) override;
  void InformHostOfParamChange(int paramIdx, double normalised) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  void InformHostOfLatencyChange(int samples) override;
  void InformHostOfBypassChange(bool bypassed) override;
  void InformHostOfParamValuesChanged() override;

private:
  bool Held() const;
  // One step of an edit gesture on a host parameter, by its id.
  void BeginEdit(v3_param_id id);
  void PerformEdit(v3_param_id id, double normalised);
  void EndEdit(v3_param_id id);
  // Calls fn with the handler, outside the lock (the host may call back into us).
  template <class Fn> void WithHandler(Fn&& fn) {
    v3_component_handler** h = nullptr;
    {
      std::lock_guard lock(handlerMutex);
      h = handler;
      if (h != nullptr) AddRefOf(h);
    }
    if (h == nullptr) return;
    fn(h);
    ReleaseOf(h);
  }
  void Request(int32_t restartFlags);

  IPlugBase& base;
  std::mutex handlerMutex; // guards the pointer only; never taken on the audio thread
  v3_component_handler** handler = nullptr;
  std::atomic<int32_t> pendingFlags{0};
  std::atomic<int> latencyHostKnows;
};

} // namespace iplug::vst3
