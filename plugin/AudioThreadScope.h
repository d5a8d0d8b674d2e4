#pragma once

namespace zc {

// Marks the calling thread as the host's audio thread while the scope lives.
// The processing entry point and host parameter changes open one, so that
// everything they call (learn results written from inside a block, copies
// made by cross-parameter rules) knows which thread it runs on. Scopes nest.
class AudioThreadScope {
public:
  explicit AudioThreadScope(bool audioThread);
  ~AudioThreadScope();
  AudioThreadScope(const AudioThreadScope&) = delete;
  AudioThreadScope& operator=(const AudioThreadScope&) = delete;

  // True inside a scope opened for the audio thread on this thread.
  static bool OnAudioThread();

private:
  bool previous;
};

} // namespace zc
