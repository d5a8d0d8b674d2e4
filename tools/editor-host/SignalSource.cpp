/*
 * Produces the audio the runner feeds into the plug-in, one block at a time. TestSignal sums fixed
 * sine tones, identical on every channel, and adds pink noise per channel from one shared xorshift
 * generator. An absolute sample position keeps tone phase continuous across blocks. FileSignal
 * reads a whole sound file into memory and loops it, mapping extra output channels onto the file's
 * last channel. Its constructor throws on an unreadable file, a sample-rate mismatch or empty
 * audio, so Render can rely on at least one frame and one channel.
 */
#include "SignalSource.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace editor_host {

TestSignal::TestSignal(double sampleRate, double noiseLevel, std::vector<Tone> toneList, std::uint32_t seed)
    : rate(sampleRate), noiseAmplitude(noiseLevel), tones(std::move(toneList)), random(seed == 0 ? 1 : seed) {}

double TestSignal::NextWhite() {
  // xorshift32: cheap, deterministic, good enough for a test signal.
  random ^= random << 13;
  random ^= random >> 17;
  random ^= random << 5;
  // Maps the 32-bit state onto [-1, 1): 0 gives -1, and 2^32 - 1 gives just under 1.
  return static_cast<double>(random) / 2147483648.0 - 1.0;
}

double TestSignal::NextPink(PinkState& s) {
  // Paul Kellet's refined pink-noise filter (-3 dB per octave).
  const double white = NextWhite();
  s.b[0] = 0.99886 * s.b[0] + white * 0.0555179;
  s.b[1] = 0.99332 * s.b[1] + white * 0.0750759;
  s.b[2] = 0.96900 * s.b[2] + white * 0.1538520;
  s.b[3] = 0.86650 * s.b[3] + white * 0.3104856;
  s.b[4] = 0.55000 * s.b[4] + white * 0.5329522;
  s.b[5] = -0.7616 * s.b[5] - white * 0.0168980;
  // b[6] is read before it is updated, making it a one-sample delayed term.
  const double out = s.b[0] + s.b[1] + s.b[2] + s.b[3] + s.b[4] + s.b[5] + s.b[6] + white * 0.5362;
  s.b[6] = white * 0.115926;
  return out * 0.11; // about unit peak
}

void TestSignal::Render(std::vector<std::vector<double>>& channels, int frames) {
  // resize keeps the filter state of channels that already exist.
  pink.resize(channels.size());
  for (int i = 0; i < frames; ++i) {
    // Time comes from the absolute position, so each block continues where the last one ended.
    const double t = static_cast<double>(position + i) / rate;
    double toneSum = 0.0;
    for (const Tone& tone : tones) toneSum += tone.amplitude * std::sin(2.0 * std::numbers::pi * tone.frequency * t);
    // Every channel draws the next values from the same generator, so the channels' noise differs
    // while the tones match.
    for (std::size_t c = 0; c < channels.size(); ++c)
      channels[c][static_cast<std::size_t>(i)] = toneSum + noiseAmplitude * NextPink(pink[c]);
  }
  position += frames;
}

FileSignal::FileSignal(const std::string& path, double sampleRate) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
  // The rates must match exactly; the file is never resampled.
  if (info.samplerate != static_cast<int>(sampleRate)) {
    sf_close(file);
    throw std::runtime_error(path + ": the host runs at " + std::to_string(static_cast<int>(sampleRate)) +
                             " Hz, the file has " + std::to_string(info.samplerate) + " Hz");
  }
  if (info.frames <= 0 || info.channels <= 0) {
    sf_close(file);
    throw std::runtime_error(path + ": no audio");
  }
  fileChannels = info.channels;
  frameCount = static_cast<std::size_t>(info.frames);
  interleaved.resize(frameCount * static_cast<std::size_t>(fileChannels));
  // Counts are in frames, not samples. A short read trims frameCount to the frames actually read.
  const sf_count_t read = sf_readf_double(file, interleaved.data(), info.frames);
  sf_close(file);
  if (read <= 0) throw std::runtime_error(path + ": could not read its audio");
  frameCount = static_cast<std::size_t>(read);
}

void FileSignal::Render(std::vector<std::vector<double>>& channels, int frames) {
  for (int i = 0; i < frames; ++i) {
    const double* frame = interleaved.data() + position * static_cast<std::size_t>(fileChannels);
    for (std::size_t c = 0; c < channels.size(); ++c)
      channels[c][static_cast<std::size_t>(i)] = frame[std::min<std::size_t>(c, fileChannels - 1)];
    // Wraps to frame 0 at the end of the file, so the loop is seamless at sample level.
    position = (position + 1) % frameCount;
  }
}

} // namespace editor_host
