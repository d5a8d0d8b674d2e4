#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace editor_host {

// What the host plays into the plug-in, block by block.
class SignalSource {
public:
  virtual ~SignalSource() = default;
  // Fills channels[c][0 .. frames-1] for every channel given.
  virtual void Render(std::vector<std::vector<double>>& channels, int frames) = 0;
};

// Pink noise with a few steady tones, so the spectrum and the meters move.
// Deterministic: the same seed gives the same audio.
class TestSignal final : public SignalSource {
public:
  struct Tone {
    double frequency;
    double amplitude;
  };
  TestSignal(double sampleRate, double noiseAmplitude, std::vector<Tone> tones, std::uint32_t seed);
  void Render(std::vector<std::vector<double>>& channels, int frames) override;

private:
  struct PinkState {
    double b[7] = {};
  };
  double NextWhite();
  double NextPink(PinkState& state);

  double rate;
  double noiseAmplitude;
  std::vector<Tone> tones;
  std::vector<PinkState> pink;
  std::uint32_t random;
  std::int64_t position = 0;
};

// A WAV (or any libsndfile) file, looped. Output channel c plays file
// channel c, or the file's last channel when it has fewer.
class FileSignal final : public SignalSource {
public:
  // Throws std::runtime_error with a readable message when the file cannot
  // be used.
  FileSignal(const std::string& path, double sampleRate);
  void Render(std::vector<std::vector<double>>& channels, int frames) override;

private:
  std::vector<double> interleaved;
  int fileChannels = 0;
  std::size_t frameCount = 0;
  std::size_t position = 0;
};

} // namespace editor_host
