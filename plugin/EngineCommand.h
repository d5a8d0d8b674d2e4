#pragma once

#include <cstdint>

namespace zc {

// The engine object set that a setter call is meant for. Main, detector and
// dynamics objects belong to the audio thread; display bands (and the UI's
// mirror of the main bands) to the user-interface thread.
enum class EngineTarget : std::uint8_t {
  MainBand,
  DisplayBand,
  DetectorBand,
  Dynamics,
};

// The engine setters that parameter changes drive.
enum class EngineSetter : std::uint8_t {
  Enabled,
  FrequencyHz,
  GainDb,
  Q,
  Shape,
  Muted,
  ListenMode,
  Analog,
  Saturation,
  SaturationAmount,
  Source,
  DynamicsAuto, // automatic attack, release and threshold together
  DynamicsThresholdDb,
  DynamicsAttackMs,
  DynamicsReleaseMs,
};

// One setter call handed from one thread to the other.
struct EngineCommand {
  EngineTarget target = EngineTarget::MainBand;
  std::uint8_t band = 0;
  EngineSetter setter = EngineSetter::Enabled;
  double value = 0.0;
};

} // namespace zc
