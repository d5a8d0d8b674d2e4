#pragma once
// One-pole level follower with separate rise (attack) and fall (release)
// coefficients: state <- k*state + (1-k)*x, k = attack while x is above state.

namespace zc::engine {

struct EnvelopeFollower {
  double state = 0.0;
  int sampleRate = 0;
  double attack = 0.0;
  double release = 0.0;

  double Step(double x) {
    const double k = x > state ? attack : release;
    state = k * state + (1.0 - k) * x;
    return state;
  }
};

} // namespace zc::engine
