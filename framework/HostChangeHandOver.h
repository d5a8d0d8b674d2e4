#pragma once
// Host changes of parameter values that cannot reach the plug-in's audio
// objects where they arrive (outside the audio callback, or while a set-up
// runs), handed in the order they came to the next call that may apply them.
// Any thread adds; one thread at a time applies: the audio thread inside its
// call, or a thread that holds the block gate while no block can run.
//
// The value is stored in its parameter when the change arrives, so the host
// and the editor read it back at once. A change that finds no room is not
// lost for that: the next to apply has the plug-in take up every stored value
// instead, as a recall does (IPlugBase::HandleHostChangesDropped). So every
// value arrives, but what a host change sets off beyond its own value (the
// plug-in's rules between parameters) does not happen for those changes.

#include "framework/BoundedQueue.h"
#include "framework/IPlugBase.h"

#include <atomic>
#include <cstddef>

namespace iplug {

template <std::size_t Capacity> class HostChangeHandOver {
public:
  // Any thread: stores the value and hands the change on. False (nothing
  // done) for an index outside the list or NaN.
  bool Add(IPlugBase& plug, int paramIdx, double normalised) {
    IParam* param = plug.GetParam(paramIdx);
    if (param == nullptr || !param->SetNormalised(normalised)) return false;
    if (!changes.Push(Change{paramIdx, normalised})) dropped.store(true, std::memory_order_release);
    return true;
  }

  // Where host changes are applied: each through ApplyHostParamChange, in
  // the order they came.
  void ApplyTo(IPlugBase& plug) {
    Change change;
    if (dropped.load(std::memory_order_relaxed) && dropped.exchange(false, std::memory_order_acq_rel)) {
      while (changes.Pop(change)) {
      }
      plug.HandleHostChangesDropped();
      return;
    }
    while (changes.Pop(change)) plug.ApplyHostParamChange(change.paramIdx, change.normalised, 0);
  }

private:
  struct Change {
    int paramIdx = 0;
    double normalised = 0.0;
  };
  BoundedQueue<Change, Capacity> changes;
  std::atomic<bool> dropped{false};
};

} // namespace iplug
