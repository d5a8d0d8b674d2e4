#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/EngineProfile.h"
#include "engine/TonalBalanceLearner.h"
#include "plugin/RecentBlocks.h"

namespace zc {

// What only a learn run needs: the tonal-balance learner (its capture of the
// run's audio, its loudness meter and its worker thread) and the run's recent
// input blocks. Made and first touched on the user-interface thread when a
// run is asked for, so the audio thread never allocates it nor first writes
// a page of it.
struct LearnRunObjects {
  // sampleRate: the audio set-up's rate when asked for (0: none yet).
  LearnRunObjects(const engine::EngineProfile& profile, int sampleRate);

  engine::TonalBalanceLearner learner;
  RecentBlocks searchedBlocks;
  // The rate the learner was set to here, which the audio thread compares
  // with the rate it runs at when it takes the run.
  const int madeForRate;
  // Link in the list of runs given back (see LearnRunHandOver).
  LearnRunObjects* nextGivenBack = nullptr;
};

// Carries learn-run objects from the user-interface thread, which makes and
// destroys them, to the audio thread, which uses them, and back again. The
// audio side neither allocates, frees, locks nor waits.
class LearnRunHandOver {
public:
  LearnRunHandOver() = default;
  ~LearnRunHandOver();
  LearnRunHandOver(const LearnRunHandOver&) = delete;
  LearnRunHandOver& operator=(const LearnRunHandOver&) = delete;

  // UI thread: offers a run to the audio thread; an earlier offer it has not
  // taken yet is destroyed.
  void Offer(std::unique_ptr<LearnRunObjects> run);
  // UI thread: destroys the runs the audio thread gave back.
  void DestroyGivenBack();
  // UI or set-up thread: makes each live run's loudness-meter states for a
  // rate the audio thread is about to take (see TonalBalanceLearner).
  void PrepareSampleRate(int sampleRate);
  // Runs made and not yet destroyed (for inspection).
  int LiveRuns() const;

  // Audio thread: the run offered since the last call, or null.
  LearnRunObjects* Take() { return offered.exchange(nullptr, std::memory_order_acq_rel); }
  // Audio thread: a run it no longer uses (null is ignored).
  void GiveBack(LearnRunObjects* run);

private:
  void Destroy(LearnRunObjects* run);

  std::atomic<LearnRunObjects*> offered{nullptr};
  std::atomic<LearnRunObjects*> givenBack{nullptr};
  mutable std::mutex makers; // never taken by the audio thread
  std::vector<LearnRunObjects*> live;
};

} // namespace zc
