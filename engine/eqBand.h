#pragma once
// One equaliser band: a filter of one of 15 shapes with frequency, gain and
// Q, on/off, mute, a listen mode that swaps in a filter set showing the region
// the band acts on, analog emulation, saturation and a mid/side source.
//
// Each channel keeps the designs of the current shape and of the shape it had
// before (engine/BandDesignStore.h), in storage made and touched when the
// channel is first built: a shape change at run time designs the new shape's
// filters in place and allocates nothing (unless the band makes room as
// needed, DesignRoom), and a switch back to the previous shape finds its
// designs as they were left; a return to a shape given up for a third one
// sounds as if its designs had been kept too. Settings reach the designs
// either at once (frequency, Q, listen mode) or through a mark that the next
// Process honours (gain, shape). A band offers its sections and designs to
// be run with other bands' (engine/BandsTogether.h). Not safe for concurrent
// use: the owner serialises all calls on one band.
#include <memory>
#include <mutex>

#include "dspkit/Filter.h"
#include "dspkit/StereoSections.h"
#include "engine/BandDesignStore.h"
#include "engine/BandShape.h"
#include "engine/EngineProfile.h"
#include "engine/EnvelopeFollower.h"

namespace zc::engine {

class eqBand {
public:
  static constexpr int kShapeCount = kBandShapeCount;
  static constexpr int kMaxChannels = 2;
  static constexpr int kTiltShape = static_cast<int>(BandShape::TiltEq);
  // GetQ / GetGainDb report this when the current shape has no such setting.
  static constexpr double kNoValue = -999.0;

  // Where the shapes' designs are made (engine/BandDesignStore.h).
  using DesignRoom = engine::DesignRoom;

  // A band made for fewer channels has no designs for the others until a
  // larger SetChannelCount and a rebuild (BuildFilters, SetSampleRate) make them.
  explicit eqBand(const EngineProfile& profile = kWindowsEngineProfile, int channels = kMaxChannels,
                  DesignRoom room = DesignRoom::ForAnyShape);
  // Room for any shape, given by an owner that makes it for many bands at once
  // (resident, zero-filled pages in one request): `anyShapeRoom` holds
  // AnyShapeRoomBytes(channels) bytes, aligned for any type, and outlives the
  // band. A channel added later makes room of its own.
  eqBand(const EngineProfile& profile, int channels, void* anyShapeRoom);
  static std::size_t AnyShapeRoomBytes(int channels);
  virtual ~eqBand();
  eqBand(const eqBand&) = delete;
  eqBand& operator=(const eqBand&) = delete;

  // Lifecycle.
  void BuildFilters();
  void DestroyFilters();
  void ResetFilters();
  void SetSampleRate(int sampleRateHz);
  void SetChannelCount(int channels);

  // The band's overridable operations, in this order (no class here derives
  // from eqBand, so none is overridden).
  //
  // Stores the shape and marks frequency, Q and gain for re-application.
  virtual void SetShape(int newShape);
  // Push the stored setting into the current shape's designs; clear its mark.
  virtual void ApplyFrequency();
  virtual void ApplyQ();
  virtual void ApplyGain();

  // Applied at once.
  void SetQ(double newQ);
  void SetFrequencyHz(int hz);
  void SetListenMode(bool on);
  // Gives every design that has an order `newOrder` and marks frequency, Q
  // and gain. One of the band's operations, kept though nothing in the
  // plug-in calls it: only tests do.
  void SetOrder(int newOrder);
  // Applied at the next Process (or MagnitudeAt).
  void SetGainDb(double db);
  // Take effect in the next block.
  void SetEnabled(bool on) { Change(enabled, on); }
  void SetMuted(bool on) { Change(muted, on); }
  void SetAnalog(bool on) { Change(analogOn, on); }
  void SetSaturation(bool on) { Change(saturationOn, on); }
  void SetSaturationAmount(double amount) { Change(saturationAmount, amount); }
  void SetSource(int newSource) { Change(source, newSource); }

  bool IsEnabled() const { return enabled; }
  bool IsAnalog() const { return analogOn; }
  bool IsSaturation() const { return saturationOn; }
  bool IsMuted() const { return muted; }
  bool IsListenMode() const { return listenMode; }
  int GetFrequencyHz() const { return frequencyHz; }
  int GetSource() const { return source; }
  int GetShape() const { return shape; }
  int GetSampleRate() const { return sampleRate; }
  int GetChannelCount() const { return channelCount; }
  double GetSaturationAmount() const { return saturationAmount; }
  // The stored Q, or kNoValue for shapes whose main design has no Q-like setting.
  double GetQ() const;
  // The stored gain, or kNoValue for shapes whose main design has no gain.
  double GetGainDb() const;
  // Random analog offset of a channel, in percent (0..5).
  double GetAnalogOffset(int channel) const;
  const EngineProfile& GetProfile() const { return profile; }

  // Filters `frames` frames of `channelCount` channels in place.
  void Process(double* const* channels, int frames);
  // A stereo band that is its filter alone (stereo or external source, no
  // analog emulation or saturation) and whose designs are not in
  // a transition appends its sections to `chain`, for the caller to run with
  // those of the bands around it, in place of Process. Returns false, having
  // appended nothing, for any other band; Process then does its work. The
  // marks are honoured either way.
  bool AppendSteadySections(Dsp::StereoSectionChain& chain);
  // False when AppendSteadySections would append nothing now (it may still
  // refuse when true). Honours the marks.
  bool MayAppendSteadySections();
  // Changes whenever what AppendSteadySections would append may have changed:
  // a setting, the designs (rebuilt, or starting or ending a transition).
  // A caller that keeps the appended sections between blocks keeps them for
  // as long as this stays the same.
  unsigned Revision() const { return revision; }
  // A stereo band that is its filter alone (and its level), both channels in
  // one transition, can take its transition's control steps together with
  // other such bands at the same point of theirs (equal `remaining` and
  // `length`), through ProcessTogether (engine/BandsTogether.h). False for
  // any other band. Honours the marks.
  bool StepsWithOthers(int& remaining, int& length);
  // What a caller that runs the band's sections with other bands' needs:
  // the design a channel's audio runs through now (listen set or main), and
  // what the band's output is multiplied by after its designs (the tilt's
  // level, 1 for every other shape).
  Dsp::Filter* ActiveDesign(int channel) {
    if (!listenMode) return currentMain[channel];
    if (shape != kTiltShape) return currentListen[channel];
    return TiltGainDb() > 0.0 ? tiltListenHighPass[channel] : tiltListenLowPass[channel];
  }
  double OutputLevel() const { return !listenMode && shape == kTiltShape ? TiltFactor() : 1.0; }
  // Linear magnitude of the band at a frequency in Hz (1.0 = 0 dB).
  double MagnitudeAt(double frequency);

  // Designs, for inspection: nullptr where none is built (a shape other than
  // the current one and the one before it has none).
  const Dsp::Filter* MainDesign(int shapeIndex, int channel) const;
  const Dsp::Filter* ListenDesign(int shapeIndex, int channel) const;
  const Dsp::Filter* TiltListenHighPass(int channel) const;
  const Dsp::Filter* TiltListenLowPass(int channel) const;

  // Bandwidth in octaves that the band derives from a Q-like value k.
  static double Octaves(double k);

private:
  // Makes the channel's storage and tilt listen designs, or restarts them;
  // forgets the shape designs it holds.
  void PrepareChannelDesigns(int channel);
  // Puts the current shape's designs into every built channel: those it has,
  // or new ones in place of the least recently used shape's.
  void BindShapeDesigns();
  // Gives `order` to the kept designs that have one.
  void ApplyOrderToKeptDesigns();
  double WithAnalogOffset(double value, int channel) const;
  double TiltGainDb() const;
  double TiltFactor() const;
  void HonourMarks();
  void FilterChannel(double* samples, int frames, int channel, double tiltFactor);
  // Both channels of a stereo band through their designs in one pass.
  void FilterBoth(double* left, double* right, int frames, double tiltFactor);
  void RunAnalogEnvelope(const double* const* channels, int frames);
  void Saturate(double* const* channels, int frames) const;
  // A stereo band that does its work with its designs alone: on, not muted,
  // on both channels, no analog emulation or saturation.
  bool StereoFilterOnly() const;
  // Whether either channel's active design is in a transition.
  bool InTransition();
  template <typename T> void Change(T& setting, T value) {
    if (setting != value) ++revision;
    setting = value;
  }

  const EngineProfile& profile;
  const DesignRoom designRoom;
  // The owner's room for the first givenRoomChannels channels, or nullptr.
  void* const givenRoom = nullptr;
  const int givenRoomChannels = 0;

  int sampleRate = 44100;
  int channelCount = 2;
  bool pendingFrequency = false;
  bool pendingQ = false;
  bool pendingGain = false;
  int frequencyHz = 1000;
  int order = 2;
  double gainDb = 0.0;
  double q = 0.707;
  int source = 0;
  int shape = 4;
  bool enabled = false;
  bool saturationOn = false;
  bool analogOn = false;
  bool muted = false;
  bool listenMode = false;
  double saturationAmount = 1.0;
  unsigned revision = 0;
  double analogOffset[kMaxChannels] = {0.0, 0.0};
  double envelopePeak[kMaxChannels] = {0.0, 0.0};
  EnvelopeFollower envelope[kMaxChannels];
  // Samples a design's transition takes at the rate of the last build.
  int transitionSamples = 0;
  // Channels 0 .. builtChannels - 1 have designs (those of the last build).
  int builtChannels = 0;
  // The current shape's designs, nullptr for channels without designs. They
  // point into `designStores`.
  Dsp::Filter* currentMain[kMaxChannels] = {};
  Dsp::Filter* currentListen[kMaxChannels] = {};
  Dsp::Filter* tiltListenHighPass[kMaxChannels] = {};
  Dsp::Filter* tiltListenLowPass[kMaxChannels] = {};
  // Storage of every channel that has been built. A rebuild (a rate change,
  // which runs on the audio thread) reuses it and allocates nothing; only a
  // channel's first build, or one after DestroyFilters, allocates.
  std::unique_ptr<BandDesignStore> designStores[kMaxChannels];
  std::mutex rebuildMutex;
};

} // namespace zc::engine
