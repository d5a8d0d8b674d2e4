#pragma once

#include <ebur128.h>

#include <vector>

#include "engine/AutoGainBase.h"

// EBU R128 meter on libebur128; owns the library state. The concrete meters
// choose the measurement mode and how loudness is read.
class AutoGainLUFS : public AutoGainBase {
 public:
  explicit AutoGainLUFS(int libraryMode) : mode(libraryMode) {}
  ~AutoGainLUFS() override;

  void Init(int sampleRate) override;
  void Reset() override;

 protected:
  // Feeds frames to the library; the caller holds the meter mutex.
  void FeedLocked(const double* const* channels, int firstFrame, int frames);

  ebur128_state* state = nullptr;
  const int mode;

 private:
  void SetChannelMap();

  // Interleaved copy handed to the library, sized in Init so that feeding
  // does not allocate.
  std::vector<double> interleaved;
};
