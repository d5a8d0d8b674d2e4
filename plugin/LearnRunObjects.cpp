#include "plugin/LearnRunObjects.h"

#include <algorithm>

namespace zc {

LearnRunObjects::LearnRunObjects(const engine::EngineProfile& profile, int sampleRate)
    : learner(profile), madeForRate(sampleRate) {
  if (sampleRate > 0) {
    learner.PrepareSampleRate(sampleRate);
    learner.SetSampleRate(sampleRate);
  }
}

LearnRunHandOver::~LearnRunHandOver() {
  // No audio thread runs any more: every run left is destroyed here.
  const std::lock_guard<std::mutex> lock(makers);
  for (LearnRunObjects* run : live) {
    delete run;
  }
}

void LearnRunHandOver::Offer(std::unique_ptr<LearnRunObjects> run) {
  const std::lock_guard<std::mutex> lock(makers);
  live.reserve(live.size() + 1);
  LearnRunObjects* made = run.release();
  live.push_back(made);
  // Whoever exchanges a run out of the slot owns it: an offer not yet taken
  // is only ever replaced here.
  Destroy(offered.exchange(made, std::memory_order_acq_rel));
}

void LearnRunHandOver::GiveBack(LearnRunObjects* run) {
  if (run == nullptr) {
    return;
  }
  // A list pushed onto by the audio thread alone and taken whole by the UI
  // thread: a plain compare-and-swap loop, no allocation.
  LearnRunObjects* head = givenBack.load(std::memory_order_relaxed);
  do {
    run->nextGivenBack = head;
  } while (!givenBack.compare_exchange_weak(head, run, std::memory_order_release, std::memory_order_relaxed));
}

void LearnRunHandOver::DestroyGivenBack() {
  LearnRunObjects* run = givenBack.exchange(nullptr, std::memory_order_acquire);
  if (run == nullptr) {
    return;
  }
  const std::lock_guard<std::mutex> lock(makers);
  while (run != nullptr) {
    LearnRunObjects* next = run->nextGivenBack;
    Destroy(run);
    run = next;
  }
}

void LearnRunHandOver::PrepareSampleRate(int sampleRate) {
  const std::lock_guard<std::mutex> lock(makers);
  for (LearnRunObjects* run : live) {
    run->learner.PrepareSampleRate(sampleRate);
  }
}

int LearnRunHandOver::LiveRuns() const {
  const std::lock_guard<std::mutex> lock(makers);
  return static_cast<int>(live.size());
}

// The caller holds `makers`. The learner's destructor waits for an analysis
// still running on its worker, which stops at its next step.
void LearnRunHandOver::Destroy(LearnRunObjects* run) {
  if (run == nullptr) {
    return;
  }
  live.erase(std::remove(live.begin(), live.end(), run), live.end());
  delete run;
}

} // namespace zc
