#pragma once

#include "engine/EngineProfile.h"
#include "engine/TonalBalanceLearner.h"
#include "plugin/ObjectHandOver.h"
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

// Made and destroyed on the UI thread, used by the audio thread.
using LearnRunHandOver = ObjectHandOver<LearnRunObjects>;

} // namespace zc
