/*
 * Runs one equaliser band. A rebuild makes each channel's design store and tilt listen filters,
 * and BindShapeDesigns points currentMain and currentListen at the current shape's designs. The
 * Apply methods push frequency, Q and gain into those designs, offset per channel while analog
 * emulation is on. Setters either apply at once or raise pending marks, which HonourMarks clears
 * before Process, MagnitudeAt and the chain-sharing queries read the designs. Process may encode
 * mid/side, filters through ActiveDesign, scales a tilt by its level and saturates, and any change
 * that may alter the appended sections bumps revision.
 */
#include "engine/eqBand.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>

namespace zc::engine {

namespace {

// The pivot where the tilt's main design and its listen high-pass and low-pass designs are placed.
constexpr double kTiltFrequencyHz = 700.0;
// Stored in place of the caller's Q or frequency for a tilt when the profile asks for fixed tilt
// settings.
constexpr double kTiltStoredQ = 0.3;
constexpr int kTiltStoredFrequencyHz = 700;
// exp(dB * kDbToNeper) is the linear factor of a level in dB.
constexpr double kDbToNeper = 0.1151292546497;
// Saturation drives tanh at about -18 dB and restores the level after it.
constexpr double kSaturationInputScale = 0.125893;
constexpr double kSaturationOutputScale = 1.0 / kSaturationInputScale; // 7.94325339772664
// Shape and source enums as ints, to compare with the band's int fields.
constexpr int kBell2Shape = static_cast<int>(BandShape::Bell2);
constexpr int kBandPass2Shape = static_cast<int>(BandShape::BandPass2);
constexpr int kMidSource = static_cast<int>(BandSource::Mid);
constexpr int kSideSource = static_cast<int>(BandSource::Side);

// A mid or side band filters one component of the mid/side pair.
constexpr bool IsMidOrSide(int source) { return source == kMidSource || source == kSideSource; }

// Shapes whose designs take an order that ApplyQ derives from the carried Q; other shapes keep the
// order they were given.
bool IsButterworthShape(int shape) {
  switch (static_cast<BandShape>(shape)) {
  case BandShape::LowPass:
  case BandShape::HighPass:
  case BandShape::Bell2:
  case BandShape::LowShelf:
  case BandShape::HighShelf:
  case BandShape::BandPass2: return true;
  default: return false;
  }
}

// False for a null design, so a missing design and a missing setting are tested in one step.
bool HasParam(const Dsp::Filter* design, int id) { return design != nullptr && design->FindDesignParam(id) >= 0; }

// Wraps one buffer as the one-channel array the design's process call expects.
void RunDesign(Dsp::Filter* design, double* samples, int frames) {
  double* channel[1] = {samples};
  design->ProcessDesign(frames, channel);
}

} // namespace

// The channel count is clamped to 1..kMaxChannels, e.g. 0 becomes 1 and 5 becomes 2.
eqBand::eqBand(const EngineProfile& bandProfile, int channels, DesignRoom room)
    : profile(bandProfile), designRoom(room), channelCount(std::clamp(channels, 1, kMaxChannels)) {
  BuildFilters();
}

// givenRoomChannels is 0 when no room is given, so every channel then makes room of its own.
eqBand::eqBand(const EngineProfile& bandProfile, int channels, void* anyShapeRoom)
    : profile(bandProfile), designRoom(DesignRoom::ForAnyShape), givenRoom(anyShapeRoom),
      givenRoomChannels(anyShapeRoom != nullptr ? std::clamp(channels, 1, kMaxChannels) : 0),
      channelCount(std::clamp(channels, 1, kMaxChannels)) {
  BuildFilters();
}

// One any-shape slice per clamped channel, back to back, as PrepareChannelDesigns indexes them.
std::size_t eqBand::AnyShapeRoomBytes(int channels) {
  return static_cast<std::size_t>(std::clamp(channels, 1, kMaxChannels)) * BandDesignStore::AnyShapeRoomBytes();
}

eqBand::~eqBand() { DestroyFilters(); }

// Worked example: k = 1 gives c = 3, the root term sqrt(6 / 4 - 1) = 0.7071, and log2(1 + 0.5 +
// 0.7071) = log2(2.2071), about 1.14 octaves.
double eqBand::Octaves(double k) {
  const double c = 1.0 / (k * k) + 2.0;
  return std::log2(1.0 + 1.0 / (2.0 * k * k) + std::sqrt((c + c) / 4.0 - 1.0));
}

void eqBand::BuildFilters() {
  // Computed before the lock from the current rate, e.g. 48000 Hz and 0.005 s give 240 samples;
  // stores made or restarted below take this length.
  transitionSamples = static_cast<int>(std::floor(sampleRate * profile.smoothingSeconds));
  std::lock_guard<std::mutex> lock(rebuildMutex);
  const int channels = std::clamp(channelCount, 1, kMaxChannels);
  const auto rate = static_cast<double>(sampleRate);

  // Walks all kMaxChannels so channels past the clamped count lose their pointers, while their
  // stores stay for a later larger build.
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    const bool used = ch < channels;
    if (used) PrepareChannelDesigns(ch);
    currentMain[ch] = currentListen[ch] = nullptr;
    tiltListenHighPass[ch] = used ? designStores[ch]->TiltListenHighPass() : nullptr;
    tiltListenLowPass[ch] = used ? designStores[ch]->TiltListenLowPass() : nullptr;
  }
  // Later loops, BindShapeDesigns and the inspection getters touch only channels below this count.
  builtChannels = channels;

  // The tilt listen designs sit at the pivot.
  for (int ch = 0; ch < channels; ++ch) {
    for (Dsp::Filter* design : {tiltListenHighPass[ch], tiltListenLowPass[ch]}) {
      // Index 0 is the rate, 1 the frequency and 2 the profile's first tilt value, the same layout
      // BindShapeDesigns uses.
      Dsp::DesignParams params = design->DefaultDesignParams();
      params[0] = rate;
      params[2] = profile.tiltFirstValue;
      params[1] = kTiltFrequencyHz;
      design->SetDesignParams(params);
    }
  }

  // Each rebuild draws new offsets: a draw in 0..analogRandomMax times analogOffsetScale.
  for (double& offset : analogOffset) {
    const long long draw = std::rand() % (profile.analogRandomMax + 1);
    offset = static_cast<double>(draw) * profile.analogOffsetScale;
  }

  // A rebuild resets the order to 2, so an order given through SetOrder before it is not kept; the
  // designs bound next take this one.
  order = 2;
  BindShapeDesigns();
  // Marks every setting so the next HonourMarks pushes frequency, Q and gain into the fresh
  // designs.
  pendingFrequency = pendingQ = pendingGain = true;
  ++revision;
}

void eqBand::PrepareChannelDesigns(int channel) {
  // An existing store is restarted in place, so only a channel's first build, or one after
  // DestroyFilters, allocates.
  std::unique_ptr<BandDesignStore>& store = designStores[channel];
  if (store == nullptr) {
    void* given = nullptr;
    // Channel n's slice starts n times the per-channel size into the owner's room; later channels
    // pass nullptr and the store makes room as designRoom says.
    if (channel < givenRoomChannels) {
      given = static_cast<unsigned char*>(givenRoom) +
              static_cast<std::size_t>(channel) * BandDesignStore::AnyShapeRoomBytes();
    }
    store = std::make_unique<BandDesignStore>(designRoom, given, transitionSamples);
    return;
  }
  // Every shape's designs start afresh after a rebuild: those not kept are
  // made so when the band turns to their shape.
  store->Restart(transitionSamples);
}

void eqBand::BindShapeDesigns() {
  const auto rate = static_cast<double>(sampleRate);
  for (int ch = 0; ch < builtChannels; ++ch) {
    BandDesignStore& store = *designStores[ch];
    // A shape field that differs from the band's shape means the returned slot must be redesigned
    // for it.
    BandDesignStore::ShapeDesigns& kept = store.Use(shape);
    if (kept.shape != shape) {
      // A shape used before starts where its designs were left. A new one
      // as the designs of a build stand: 8 at index 1 (the order of the
      // Butterworth designs; the RBJ designs get their frequency from the
      // marked re-application), the tilt at its pivot, and the band's order.
      store.Replace(kept, shape, listenMode && kept.shape != kTiltShape, transitionSamples,
                    profile.shelvesRefineSinCos);
      // Default parameters for the main (d == 0) and listen (d == 1) designs: the rate at 0 and 8
      // at 1, and for a tilt's main design the pivot at 1 and the first tilt value at 2.
      Dsp::DesignParams first[2];
      for (int d = 0; d < 2; ++d) {
        Dsp::DesignParams& params = first[d];
        params = (d == 0 ? kept.main : kept.listen)->DefaultDesignParams();
        params[0] = rate;
        params[1] = 8.0;
        if (shape == kTiltShape && d == 0) {
          params[2] = profile.tiltFirstValue;
          params[1] = kTiltFrequencyHz;
        }
      }
      // When Recall reports true, it has put back what the shape's designs held, their running
      // state is restored, and the order is not set.
      const bool recalled = store.Recall(kept, first[0], first[1]);
      kept.main->SetDesignParams(first[0]);
      kept.listen->SetDesignParams(first[1]);
      if (recalled) {
        store.RecallState(kept);
      } else if (HasParam(kept.main, Dsp::idOrder)) {
        kept.main->SetDesignParam(Dsp::idOrder, order);
      }
    }
    // Rebound on every call, even when the slot already held the shape, because a rebuild clears
    // these pointers.
    currentMain[ch] = kept.main;
    currentListen[ch] = kept.listen;
  }
}

void eqBand::DestroyFilters() {
  // Frees every channel's designs, also those of a channel count lowered since.
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    currentMain[ch] = currentListen[ch] = nullptr;
    tiltListenHighPass[ch] = nullptr;
    tiltListenLowPass[ch] = nullptr;
    // Releases the store and every design in it; the pointers above are cleared first so none is
    // left pointing into it.
    designStores[ch].reset();
  }
  builtChannels = 0;
  // Marked as changed so callers drop sections taken from the freed designs.
  ++revision;
}

// Only the current shape's main designs are reset; listen, tilt listen and other kept designs keep
// their state.
void eqBand::ResetFilters() {
  for (Dsp::Filter* main : currentMain) {
    if (main != nullptr) main->ResetDesign();
  }
}

void eqBand::SetSampleRate(int sampleRateHz) {
  sampleRate = sampleRateHz;
  // The rebuild restarts the existing designs rather than replacing them.
  BuildFilters();
  // Rebinds the current shape after the restart.
  SetShape(shape);
  // Pushes the order, which the rebuild reset to 2, into every kept design that has one.
  ApplyOrderToKeptDesigns();
  pendingFrequency = pendingQ = pendingGain = true;
  // The followers' new rate feeds their coefficients in ApplyFrequency; held peaks restart from
  // zero.
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    envelope[ch].sampleRate = sampleRateHz;
    envelopePeak[ch] = 0.0;
  }
}

// Only stores the count: channels above builtChannels have null designs until the next
// BuildFilters or SetSampleRate, so FilterChannel passes them through unfiltered.
void eqBand::SetChannelCount(int channels) { Change(channelCount, channels); }

void eqBand::SetShape(int newShape) {
  // Out-of-range shapes are clamped, e.g. -1 becomes 0 and anything past the last becomes
  // kShapeCount - 1.
  shape = std::clamp(newShape, 0, kShapeCount - 1);
  BindShapeDesigns();
  pendingFrequency = pendingQ = pendingGain = true;
  ++revision;
}

// Offsets scale with the value in percent: value 1000, offset 2 and peak 0.1 give 1000 + 10 * 2 +
// 3 * 10 * 0.1 = 1023.
double eqBand::WithAnalogOffset(double value, int channel) const {
  if (!analogOn) return value;
  return value + (value / 100.0) * analogOffset[channel] + 3.0 * (value / 100.0) * envelopePeak[channel];
}

void eqBand::ApplyFrequency() {
  // A tilt keeps its pivot from the build; neither its designs nor the envelope coefficients
  // change.
  if (shape == kTiltShape) return;
  for (auto& env : envelope) {
    // The coefficient is exp(-1000 * f / rate); a follower with no rate yet gets 0 instead of a
    // division by zero.
    const double k = env.sampleRate > 0 ? std::exp(-1000.0 * frequencyHz / env.sampleRate) : 0.0;
    env.attack = k;
    env.release = k;
  }
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    Dsp::Filter* main = currentMain[ch];
    if (main == nullptr) continue;
    const double v = WithAnalogOffset(frequencyHz, ch);
    main->SetDesignParam(Dsp::idFrequency, v);
    // Listen designs get the frequency only while listen mode is on; SetListenMode re-applies it
    // when the mode turns on.
    if (listenMode) currentListen[ch]->SetDesignParam(Dsp::idFrequency, v);
  }
  pendingFrequency = false;
  ++revision;
  // Their bandwidth in Hz follows the frequency.
  if (shape == kBell2Shape || shape == kBandPass2Shape) ApplyQ();
}

void eqBand::ApplyQ() {
  if (shape == kTiltShape) return;
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    Dsp::Filter* main = currentMain[ch];
    if (main == nullptr) continue;
    Dsp::Filter* listen = currentListen[ch];
    // The listen design starts from the value the main design carried on.
    double carried = WithAnalogOffset(q, ch);
    for (Dsp::Filter* design : {main, listen}) {
      if (HasParam(design, Dsp::idQ)) {
        design->SetDesignParam(Dsp::idQ, carried);
      } else if (HasParam(design, Dsp::idBandwidth)) {
        // A band-pass kind reads the value three times larger, e.g. 0.707 becomes 2.121 before
        // Octaves, and the listen design and the Butterworth order then start from that tripled
        // value.
        const double k = design->DesignKind() == Dsp::kindBandPass ? carried * 3.0 : carried;
        design->SetDesignParam(Dsp::idBandwidth, Octaves(k));
        carried = k;
      } else if (HasParam(design, Dsp::idBandwidthHz)) {
        design->SetDesignParam(Dsp::idBandwidthHz, frequencyHz);
      } else if (HasParam(design, Dsp::idSlope)) {
        design->SetDesignParam(Dsp::idSlope, carried);
      }
    }
    if (IsButterworthShape(shape)) {
      // The order is the carried value rounded, never below 1: 0.707 gives 1, 2.4 gives 2.
      const double designOrder = std::max(1.0, std::round(carried));
      main->SetDesignParam(Dsp::idOrder, designOrder);
      listen->SetDesignParam(Dsp::idOrder, designOrder);
    }
  }
  pendingQ = false;
  ++revision;
}

// Unlike frequency and Q, this also runs for a tilt, whose gain sets both its shelf and
// TiltFactor.
void eqBand::ApplyGain() {
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    if (currentMain[ch] == nullptr) continue;
    const double g = WithAnalogOffset(gainDb, ch);
    currentMain[ch]->SetDesignParam(Dsp::idGain, g);
    currentListen[ch]->SetDesignParam(Dsp::idGain, g);
  }
  pendingGain = false;
  ++revision;
}

void eqBand::SetQ(double newQ) {
  if (newQ == q) return;
  // ApplyQ returns at once for a tilt, so the stored 0.3 reaches no design.
  q = (profile.tiltStoresFixedSettings && shape == kTiltShape) ? kTiltStoredQ : newQ;
  pendingQ = true;
  ApplyQ();
}

void eqBand::SetFrequencyHz(int hz) {
  if (hz == frequencyHz) return;
  // For a tilt only the stored value changes; ApplyFrequency leaves its designs at the pivot.
  frequencyHz = (profile.tiltStoresFixedSettings && shape == kTiltShape) ? kTiltStoredFrequencyHz : hz;
  pendingFrequency = true;
  ApplyFrequency();
}

void eqBand::SetGainDb(double db) {
  // Only marks the gain; the designs take it at the next HonourMarks, called by Process,
  // MagnitudeAt and the chain queries.
  if (db == gainDb) return;
  gainDb = db;
  pendingGain = true;
  ++revision;
}

void eqBand::SetListenMode(bool on) {
  listenMode = on;
  pendingFrequency = pendingQ = pendingGain = true;
  // Q goes before frequency, and ApplyFrequency applies Q again for bell and band-pass shapes, so
  // their bandwidth in Hz ends on the new frequency.
  ApplyQ();
  ApplyFrequency();
  ApplyGain();
}

void eqBand::SetOrder(int newOrder) {
  // Kept designs take the order at once; the marks make the next HonourMarks re-apply Q, which for
  // Butterworth shapes sets the order again from the carried value.
  order = newOrder;
  ++revision;
  ApplyOrderToKeptDesigns();
  pendingFrequency = pendingQ = pendingGain = true;
}

// The designs made later take the order when they are made. (Those of a
// shape given up need not: a return to the shape sets its order from the Q.)
void eqBand::ApplyOrderToKeptDesigns() {
  for (int ch = 0; ch < builtChannels; ++ch) {
    // Places covers every kept slot of the store, not only the current shape's.
    for (BandDesignStore::ShapeDesigns& kept : designStores[ch]->Places()) {
      if (HasParam(kept.main, Dsp::idOrder)) kept.main->SetDesignParam(Dsp::idOrder, order);
    }
  }
}

double eqBand::GetQ() const {
  // Channel 0's main design stands for the band; with none built, the stored Q is reported.
  const Dsp::Filter* main = currentMain[0];
  if (main == nullptr) return q;
  for (int id : {Dsp::idQ, Dsp::idBandwidth, Dsp::idBandwidthHz, Dsp::idSlope}) {
    if (HasParam(main, id)) return q;
  }
  return kNoValue;
}

double eqBand::GetGainDb() const {
  const Dsp::Filter* main = currentMain[0];
  if (main != nullptr && !HasParam(main, Dsp::idGain)) return kNoValue;
  return gainDb;
}

double eqBand::GetAnalogOffset(int channel) const {
  // Out-of-range channels read as no offset.
  return channel >= 0 && channel < kMaxChannels ? analogOffset[channel] : 0.0;
}

const Dsp::Filter* eqBand::MainDesign(int shapeIndex, int channel) const {
  // nullptr for channels without a built store and for shapes the store does not hold.
  if (channel < 0 || channel >= builtChannels) return nullptr;
  const BandDesignStore::ShapeDesigns* kept = designStores[channel]->Find(shapeIndex);
  return kept != nullptr ? kept->main : nullptr;
}

const Dsp::Filter* eqBand::ListenDesign(int shapeIndex, int channel) const {
  if (channel < 0 || channel >= builtChannels) return nullptr;
  const BandDesignStore::ShapeDesigns* kept = designStores[channel]->Find(shapeIndex);
  return kept != nullptr ? kept->listen : nullptr;
}

const Dsp::Filter* eqBand::TiltListenHighPass(int channel) const {
  return channel >= 0 && channel < kMaxChannels ? tiltListenHighPass[channel] : nullptr;
}

const Dsp::Filter* eqBand::TiltListenLowPass(int channel) const {
  return channel >= 0 && channel < kMaxChannels ? tiltListenLowPass[channel] : nullptr;
}

double eqBand::TiltGainDb() const {
  const Dsp::Filter* tilt = currentMain[0];
  // Reads the gain the design holds, analog offset included, not gainDb; no design reads as 0 dB.
  return tilt != nullptr ? tilt->GetDesignParam(Dsp::idGain) : 0.0;
}

// The tilt's high shelf raises the highs by g dB; lowering everything by g/2
// centres the tilt on its pivot.
double eqBand::TiltFactor() const { return std::exp(TiltGainDb() * -0.5 * kDbToNeper); }

// Frequency goes first and for bell and band-pass shapes applies Q itself, clearing pendingQ
// before the second check.
void eqBand::HonourMarks() {
  if (pendingFrequency) ApplyFrequency();
  if (pendingQ) ApplyQ();
  if (pendingGain) ApplyGain();
}

void eqBand::RunAnalogEnvelope(const double* const* channels, int frames) {
  const int count = std::min(channelCount, kMaxChannels);
  for (int i = 0; i < frames; ++i) {
    for (int ch = 0; ch < count; ++ch) {
      // Keeps the largest follower state over the block, per channel; Process clears it once the
      // settings have used it.
      const double state = envelope[ch].Step(std::abs(channels[ch][i]));
      envelopePeak[ch] = std::max(envelopePeak[ch], state);
    }
  }
}

void eqBand::FilterChannel(double* samples, int frames, int channel, double tiltFactor) {
  Dsp::Filter* design = ActiveDesign(channel);
  if (design == nullptr) return;
  RunDesign(design, samples, frames);
  // The level is applied only outside listen mode, where a tilt's listen high-pass or low-pass
  // runs instead.
  if (!listenMode && shape == kTiltShape) {
    for (int i = 0; i < frames; ++i) samples[i] *= tiltFactor;
  }
}

void eqBand::FilterBoth(double* left, double* right, int frames, double tiltFactor) {
  Dsp::Filter* leftDesign = ActiveDesign(0);
  Dsp::Filter* rightDesign = ActiveDesign(1);
  if (leftDesign == nullptr || rightDesign == nullptr ||
      !leftDesign->ProcessDesignPair(*rightDesign, frames, left, right)) {
    FilterChannel(left, frames, 0, tiltFactor);
    FilterChannel(right, frames, 1, tiltFactor);
    return;
  }
  if (!listenMode && shape == kTiltShape) {
    for (int i = 0; i < frames; ++i) {
      left[i] *= tiltFactor;
      right[i] *= tiltFactor;
    }
  }
}

// Scales down, shapes by tanh(a * v) / a and scales back, so small samples pass nearly unchanged:
// with a = 1, 1.0 becomes tanh(0.1259) * 7.943, about 0.9947.
void eqBand::Saturate(double* const* channels, int frames) const {
  const double a = saturationAmount;
  const double inverse = 1.0 / a;
  const int count = std::min(channelCount, kMaxChannels);
  for (int ch = 0; ch < count; ++ch) {
    double* x = channels[ch];
    for (int i = 0; i < frames; ++i) {
      double v = x[i] * kSaturationInputScale;
      v = a * v;
      v = std::tanh(v);
      v = v * inverse;
      x[i] = v * kSaturationOutputScale;
    }
  }
}

void eqBand::Process(double* const* channels, int frames) {
  // A muted or disabled band leaves the buffers as they are.
  if (muted || !enabled || frames <= 0) return;
  HonourMarks();
  // A transition may end in this block, and the band turn steady.
  if (InTransition()) ++revision;

  if (analogOn) {
    RunAnalogEnvelope(channels, frames);
    // Re-applies the settings with this block's peaks: gain only for shapes with a gain, Q only
    // for shapes with a Q-like setting; ApplyFrequency does nothing for a tilt.
    if (HasParam(currentMain[0], Dsp::idGain)) ApplyGain();
    if (GetQ() > kNoValue) ApplyQ();
    ApplyFrequency();
    // Peaks last one block, so the next block's offsets come from its own audio.
    for (double& peak : envelopePeak) peak = 0.0;
  }

  const double tiltFactor = shape == kTiltShape ? TiltFactor() : 1.0;
  if (channelCount == 2) {
    double* left = channels[0];
    double* right = channels[1];
    const bool midSide = IsMidOrSide(source);
    if (midSide) {
      // Encodes M = (L + R) / 2 and S = (L - R) / 2; decoding as M + S and M - S restores L and R,
      // e.g. L 1 and R 0.5 give M 0.75 and S 0.25 and back.
      for (int i = 0; i < frames; ++i) {
        const double l = left[i];
        const double r = right[i];
        left[i] = (l + r) * 0.5;
        right[i] = (l - r) * 0.5;
      }
    }
    // Only the chosen component is filtered; a source that is neither mid nor side filters left
    // and right together.
    if (source == kMidSource) {
      FilterChannel(left, frames, 0, tiltFactor);
    } else if (source == kSideSource) {
      FilterChannel(right, frames, 1, tiltFactor);
    } else {
      FilterBoth(left, right, frames, tiltFactor);
    }
    if (midSide) {
      if (listenMode) {
        // Both outputs carry the filtered component.
        if (source == kMidSource) {
          std::copy(left, left + frames, right);
        } else {
          std::copy(right, right + frames, left);
        }
      } else {
        for (int i = 0; i < frames; ++i) {
          const double m = left[i];
          const double s = right[i];
          left[i] = m + s;
          right[i] = m - s;
        }
      }
    }
  } else {
    // Any channel count other than two filters each channel alone, up to kMaxChannels.
    const int count = std::clamp(channelCount, 0, kMaxChannels);
    for (int ch = 0; ch < count; ++ch) FilterChannel(channels[ch], frames, ch, tiltFactor);
  }

  // Saturation runs last, on the decoded left and right.
  if (saturationOn) Saturate(channels, frames);
}

bool eqBand::StereoFilterOnly() const {
  return !muted && enabled && channelCount == 2 && !IsMidOrSide(source) && !analogOn && !saturationOn;
}

bool eqBand::InTransition() {
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    const Dsp::Filter* design = ActiveDesign(ch);
    if (design != nullptr && design->RemainingTransition() > 0) return true;
  }
  return false;
}

bool eqBand::MayAppendSteadySections() {
  if (!StereoFilterOnly()) return false;
  HonourMarks();
  // Steady sections need both channels' designs and no transition in progress.
  return ActiveDesign(0) != nullptr && ActiveDesign(1) != nullptr && !InTransition();
}

bool eqBand::StepsWithOthers(int& remaining, int& length) {
  if (!StereoFilterOnly()) return false;
  HonourMarks();
  const Dsp::Filter* left = ActiveDesign(0);
  const Dsp::Filter* right = ActiveDesign(1);
  // Bands step together only mid-transition and with both channels at the same point, so their
  // shared steps stay aligned.
  if (left == nullptr || right == nullptr || left->RemainingTransition() == 0 ||
      right->RemainingTransition() != left->RemainingTransition() ||
      right->TransitionLength() != left->TransitionLength()) {
    return false;
  }
  remaining = left->RemainingTransition();
  length = left->TransitionLength();
  ++revision; // as in Process: the transition may end in this block
  return true;
}

bool eqBand::AppendSteadySections(Dsp::StereoSectionChain& chain) {
  if (!MayAppendSteadySections()) return false;
  Dsp::Filter* left = ActiveDesign(0);
  Dsp::Filter* right = ActiveDesign(1);
  const bool tiltLevel = !listenMode && shape == kTiltShape;
  // Room before appending tells whether the pair added a section that can carry the tilt's level.
  const int room = chain.Room();
  if (!left->AppendSteadyPair(*right, chain)) return false;
  // The tilt's level goes onto its section; a tilt without one is left to Process.
  if (tiltLevel) {
    if (chain.Room() == room) return false;
    chain.ScaleLastOutput(TiltFactor());
  }
  return true;
}

double eqBand::MagnitudeAt(double frequency) {
  // A muted or disabled band, or one with no design, reads as flat (1.0).
  if (muted) return 1.0;
  if (currentMain[0] == nullptr || !enabled) return 1.0;
  HonourMarks();
  // Frequency in cycles per sample, e.g. 1000 Hz at 48000 Hz gives about 0.0208.
  const double normalised = frequency / sampleRate;
  if (listenMode) {
    // Shows the filter that Process uses in listen mode.
    const Dsp::Filter* design =
        shape == kTiltShape ? (TiltGainDb() > 0.0 ? tiltListenHighPass[0] : tiltListenLowPass[0]) : currentListen[0];
    return design != nullptr ? std::abs(design->DesignResponse(normalised)) : 1.0;
  }
  double m = std::abs(currentMain[0]->DesignResponse(normalised));
  if (shape == kTiltShape) m *= TiltFactor();
  return m;
}

} // namespace zc::engine
