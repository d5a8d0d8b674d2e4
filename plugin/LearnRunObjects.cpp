/*
 * Builds a learn run, setting the learner's rate only when a rate (above 0) is known.
 */
#include "plugin/LearnRunObjects.h"

namespace zc {

LearnRunObjects::LearnRunObjects(const engine::EngineProfile& profile, int sampleRate)
    : learner(profile), madeForRate(sampleRate) {
  if (sampleRate > 0) {
    learner.PrepareSampleRate(sampleRate);
    learner.SetSampleRate(sampleRate);
  }
}

} // namespace zc
