/*
 * Keeps a per-thread flag that each scope sets on entry and puts back on exit.
 */
#include "plugin/AudioThreadScope.h"

namespace zc {

namespace {
thread_local bool insideAudioScope = false;
}

AudioThreadScope::AudioThreadScope(bool audioThread) : previous(insideAudioScope) {
  // ORing with the saved value means a scope opened with false inside an audio scope leaves the
  // thread marked.
  insideAudioScope = previous || audioThread;
}

AudioThreadScope::~AudioThreadScope() { insideAudioScope = previous; }

bool AudioThreadScope::OnAudioThread() { return insideAudioScope; }

} // namespace zc
