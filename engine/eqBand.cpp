#include "engine/eqBand.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>

#include "dspkit/DenormalGuard.h"

namespace zc::engine {

namespace {

constexpr double kTiltFrequencyHz = 700.0;
constexpr double kTiltStoredQ = 0.3;
constexpr int kTiltStoredFrequencyHz = 700;
// exp(dB * kDbToNeper) is the linear factor of a level in dB.
constexpr double kDbToNeper = 0.1151292546497;
// Saturation drives tanh at about -18 dB and restores the level after it.
constexpr double kSaturationInputScale = 0.125893;
constexpr double kSaturationOutputScale = 1.0 / kSaturationInputScale; // 7.94325339772664
constexpr int kBell2Shape = static_cast<int>(BandShape::Bell2);
constexpr int kBandPass2Shape = static_cast<int>(BandShape::BandPass2);
constexpr int kMidSource = static_cast<int>(BandSource::Mid);
constexpr int kSideSource = static_cast<int>(BandSource::Side);

// A mid or side band filters one component of the mid/side pair.
constexpr bool IsMidOrSide(int source) { return source == kMidSource || source == kSideSource; }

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

bool HasParam(const Dsp::Filter* design, int id) { return design != nullptr && design->FindDesignParam(id) >= 0; }

void RunDesign(Dsp::Filter* design, double* samples, int frames) {
  double* channel[1] = {samples};
  design->ProcessDesign(frames, channel);
}

} // namespace

eqBand::eqBand(const EngineProfile& bandProfile, int channels, DesignRoom room)
    : profile(bandProfile), designRoom(room), channelCount(std::clamp(channels, 1, kMaxChannels)) {
  BuildFilters();
}

eqBand::eqBand(const EngineProfile& bandProfile, int channels, void* anyShapeRoom)
    : profile(bandProfile), designRoom(DesignRoom::ForAnyShape), givenRoom(anyShapeRoom),
      givenRoomChannels(anyShapeRoom != nullptr ? std::clamp(channels, 1, kMaxChannels) : 0),
      channelCount(std::clamp(channels, 1, kMaxChannels)) {
  BuildFilters();
}

std::size_t eqBand::AnyShapeRoomBytes(int channels) {
  return static_cast<std::size_t>(std::clamp(channels, 1, kMaxChannels)) * BandDesignStore::AnyShapeRoomBytes();
}

eqBand::~eqBand() { DestroyFilters(); }

double eqBand::Octaves(double k) {
  const double c = 1.0 / (k * k) + 2.0;
  return std::log2(1.0 + 1.0 / (2.0 * k * k) + std::sqrt((c + c) / 4.0 - 1.0));
}

void eqBand::BuildFilters() {
  transitionSamples = static_cast<int>(std::floor(sampleRate * profile.smoothingSeconds));
  std::lock_guard<std::mutex> lock(rebuildMutex);
  const int channels = std::clamp(channelCount, 1, kMaxChannels);
  const auto rate = static_cast<double>(sampleRate);

  for (int ch = 0; ch < kMaxChannels; ++ch) {
    const bool used = ch < channels;
    if (used) PrepareChannelDesigns(ch);
    currentMain[ch] = currentListen[ch] = nullptr;
    tiltListenHighPass[ch] = used ? designStores[ch]->TiltListenHighPass() : nullptr;
    tiltListenLowPass[ch] = used ? designStores[ch]->TiltListenLowPass() : nullptr;
  }
  builtChannels = channels;

  // The tilt listen designs sit at the pivot.
  for (int ch = 0; ch < channels; ++ch) {
    for (Dsp::Filter* design : {tiltListenHighPass[ch], tiltListenLowPass[ch]}) {
      Dsp::DesignParams params = design->DefaultDesignParams();
      params[0] = rate;
      params[2] = profile.tiltFirstValue;
      params[1] = kTiltFrequencyHz;
      design->SetDesignParams(params);
    }
  }

  for (double& offset : analogOffset) {
    const long long draw = std::rand() % (profile.analogRandomMax + 1);
    offset = static_cast<double>(draw) * profile.analogOffsetScale;
  }

  order = 2;
  BindShapeDesigns();
  pendingFrequency = pendingQ = pendingGain = true;
  ++revision;
}

void eqBand::PrepareChannelDesigns(int channel) {
  std::unique_ptr<BandDesignStore>& store = designStores[channel];
  if (store == nullptr) {
    void* given = nullptr;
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
    BandDesignStore::ShapeDesigns& kept = store.Use(shape);
    if (kept.shape != shape) {
      // A shape used before starts where its designs were left. A new one
      // as the designs of a build stand: 8 at index 1 (the order of the
      // Butterworth designs; the RBJ designs get their frequency from the
      // marked re-application), the tilt at its pivot, and the band's order.
      store.Replace(kept, shape, listenMode && kept.shape != kTiltShape, transitionSamples,
                    profile.shelvesRefineSinCos);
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
      const bool recalled = store.Recall(kept, first[0], first[1]);
      kept.main->SetDesignParams(first[0]);
      kept.listen->SetDesignParams(first[1]);
      if (recalled) {
        store.RecallState(kept);
      } else if (HasParam(kept.main, Dsp::idOrder)) {
        kept.main->SetDesignParam(Dsp::idOrder, order);
      }
    }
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
    designStores[ch].reset();
  }
  builtChannels = 0;
  ++revision;
}

void eqBand::ResetFilters() {
  for (Dsp::Filter* main : currentMain) {
    if (main != nullptr) main->ResetDesign();
  }
}

void eqBand::SetSampleRate(int sampleRateHz) {
  sampleRate = sampleRateHz;
  // The rebuild restarts the existing designs rather than replacing them.
  BuildFilters();
  SetShape(shape);
  ApplyOrderToKeptDesigns();
  pendingFrequency = pendingQ = pendingGain = true;
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    envelope[ch].sampleRate = sampleRateHz;
    envelopePeak[ch] = 0.0;
  }
}

void eqBand::SetChannelCount(int channels) { Change(channelCount, channels); }

void eqBand::SetShape(int newShape) {
  shape = std::clamp(newShape, 0, kShapeCount - 1);
  BindShapeDesigns();
  pendingFrequency = pendingQ = pendingGain = true;
  ++revision;
}

double eqBand::WithAnalogOffset(double value, int channel) const {
  if (!analogOn) return value;
  return value + (value / 100.0) * analogOffset[channel] + 3.0 * (value / 100.0) * envelopePeak[channel];
}

void eqBand::ApplyFrequency() {
  if (shape == kTiltShape) return;
  for (auto& env : envelope) {
    const double k = env.sampleRate > 0 ? std::exp(-1000.0 * frequencyHz / env.sampleRate) : 0.0;
    env.attack = k;
    env.release = k;
  }
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    Dsp::Filter* main = currentMain[ch];
    if (main == nullptr) continue;
    const double v = WithAnalogOffset(frequencyHz, ch);
    main->SetDesignParam(Dsp::idFrequency, v);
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
      const double designOrder = std::max(1.0, std::round(carried));
      main->SetDesignParam(Dsp::idOrder, designOrder);
      listen->SetDesignParam(Dsp::idOrder, designOrder);
    }
  }
  pendingQ = false;
  ++revision;
}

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
  q = (profile.tiltStoresFixedSettings && shape == kTiltShape) ? kTiltStoredQ : newQ;
  pendingQ = true;
  ApplyQ();
}

void eqBand::SetFrequencyHz(int hz) {
  if (hz == frequencyHz) return;
  frequencyHz = (profile.tiltStoresFixedSettings && shape == kTiltShape) ? kTiltStoredFrequencyHz : hz;
  pendingFrequency = true;
  ApplyFrequency();
}

void eqBand::SetGainDb(double db) {
  if (db == gainDb) return;
  gainDb = db;
  pendingGain = true;
  ++revision;
}

void eqBand::SetListenMode(bool on) {
  listenMode = on;
  pendingFrequency = pendingQ = pendingGain = true;
  ApplyQ();
  ApplyFrequency();
  ApplyGain();
}

void eqBand::SetOrder(int newOrder) {
  order = newOrder;
  ++revision;
  ApplyOrderToKeptDesigns();
  pendingFrequency = pendingQ = pendingGain = true;
}

// The designs made later take the order when they are made. (Those of a
// shape given up need not: a return to the shape sets its order from the Q.)
void eqBand::ApplyOrderToKeptDesigns() {
  for (int ch = 0; ch < builtChannels; ++ch) {
    for (BandDesignStore::ShapeDesigns& kept : designStores[ch]->Places()) {
      if (HasParam(kept.main, Dsp::idOrder)) kept.main->SetDesignParam(Dsp::idOrder, order);
    }
  }
}

double eqBand::GetQ() const {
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
  return channel >= 0 && channel < kMaxChannels ? analogOffset[channel] : 0.0;
}

const Dsp::Filter* eqBand::MainDesign(int shapeIndex, int channel) const {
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
  return tilt != nullptr ? tilt->GetDesignParam(Dsp::idGain) : 0.0;
}

// The tilt's high shelf raises the highs by g dB; lowering everything by g/2
// centres the tilt on its pivot.
double eqBand::TiltFactor() const { return std::exp(TiltGainDb() * -0.5 * kDbToNeper); }

void eqBand::HonourMarks() {
  if (pendingFrequency) ApplyFrequency();
  if (pendingQ) ApplyQ();
  if (pendingGain) ApplyGain();
}

void eqBand::RunAnalogEnvelope(const double* const* channels, int frames) {
  const int count = std::min(channelCount, kMaxChannels);
  for (int i = 0; i < frames; ++i) {
    for (int ch = 0; ch < count; ++ch) {
      const double state = envelope[ch].Step(std::abs(channels[ch][i]));
      envelopePeak[ch] = std::max(envelopePeak[ch], state);
    }
  }
}

Dsp::Filter* eqBand::ActiveDesign(int channel) {
  if (!listenMode) return currentMain[channel];
  if (shape != kTiltShape) return currentListen[channel];
  return TiltGainDb() > 0.0 ? tiltListenHighPass[channel] : tiltListenLowPass[channel];
}

void eqBand::FilterChannel(double* samples, int frames, int channel, double tiltFactor) {
  Dsp::Filter* design = ActiveDesign(channel);
  if (design == nullptr) return;
  RunDesign(design, samples, frames);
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
  if (muted || !enabled || frames <= 0) return;
  HonourMarks();
  // A transition may end in this block, and the band turn steady.
  if (InTransition()) ++revision;

  if (analogOn) {
    RunAnalogEnvelope(channels, frames);
    if (HasParam(currentMain[0], Dsp::idGain)) ApplyGain();
    if (GetQ() > kNoValue) ApplyQ();
    ApplyFrequency();
    for (double& peak : envelopePeak) peak = 0.0;
  }

  const double tiltFactor = shape == kTiltShape ? TiltFactor() : 1.0;
  if (channelCount == 2) {
    double* left = channels[0];
    double* right = channels[1];
    const bool midSide = IsMidOrSide(source);
    if (midSide) {
      for (int i = 0; i < frames; ++i) {
        const double l = left[i];
        const double r = right[i];
        left[i] = (l + r) * 0.5;
        right[i] = (l - r) * 0.5;
      }
    }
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
    const int count = std::clamp(channelCount, 0, kMaxChannels);
    for (int ch = 0; ch < count; ++ch) FilterChannel(channels[ch], frames, ch, tiltFactor);
  }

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
  return ActiveDesign(0) != nullptr && ActiveDesign(1) != nullptr && !InTransition();
}

bool eqBand::StepsWithOthers(int& remaining, int& length) {
  if (!StereoFilterOnly()) return false;
  HonourMarks();
  const Dsp::Filter* left = ActiveDesign(0);
  const Dsp::Filter* right = ActiveDesign(1);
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

namespace {

using Part = eqBand::TogetherPart;

// Sections per sweep. The widest kernel keeps a sweep's sections in flight a
// sample apart: more of them fill and drain longer, fewer wait on their
// recursions.
constexpr int kSweepSections = Dsp::StereoRampSchedule::kMaxSections;
// Pieces shorter than this go step by step: a sweep's filling, draining and
// setting up outweigh what it saves over a couple of control steps.
constexpr int kMinSweepFrames = 256;
// Parts of one sweep: each has a section at least.
constexpr int kMaxSweepParts = Dsp::StereoRampSchedule::kMaxSections;

} // namespace

double eqBand::OutputLevel() const { return !listenMode && shape == kTiltShape ? TiltFactor() : 1.0; }

Dsp::Filter::PairStep eqBand::StartStep(const TogetherPart* parts, int count, int frames, Dsp::StereoSection* scratch,
                                        int* partSections) {
  Dsp::Filter::PairStep taken{0, 0};
  for (int i = 0; i < count; ++i) {
    const Part& part = parts[i];
    int n = part.steadyCount;
    if (part.band == nullptr) {
      std::copy_n(part.steady, n, scratch + taken.sections);
    } else {
      eqBand& band = *part.band;
      const Dsp::Filter::PairStep step =
          band.ActiveDesign(0)->StartPairStep(*band.ActiveDesign(1), frames, scratch + taken.sections);
      taken.frames = step.frames;
      taken.length = step.length;
      taken.offset = step.offset;
      n = step.sections;
    }
    if (partSections != nullptr) partSections[i] = n;
    taken.sections += n;
  }
  return taken;
}

void eqBand::FinishStep(const TogetherPart* parts, int count) {
  for (int i = 0; i < count; ++i) {
    if (eqBand* band = parts[i].band) band->ActiveDesign(0)->FinishPairStep(*band->ActiveDesign(1));
  }
}

void eqBand::RunRest(const TogetherPart* parts, int count, double* left, double* right, int frames) {
  double* rest[2] = {left, right};
  for (int i = 0; i < count; ++i) {
    const Part& part = parts[i];
    if (part.band != nullptr) {
      part.band->Process(rest, frames);
    } else {
      Dsp::ProcessSectionsStereo(part.steady, part.steadyCount, frames, left, right);
    }
  }
}

void eqBand::StepByStep(const TogetherPart* parts, int count, double* left, double* right, int frames,
                        Dsp::StereoSection* scratch) {
  // Steady parts run through the piece at once; the bands between them
  // take each control step together.
  for (int i = 0; i < count;) {
    if (parts[i].band == nullptr) {
      Dsp::ProcessSectionsStereo(parts[i].steady, parts[i].steadyCount, frames, left, right);
      ++i;
      continue;
    }
    if (parts[i].band->OutputLevel() != 1.0) {
      // Its level follows its filter, which a shared pass lacks.
      double* piece[2] = {left, right};
      parts[i].band->Process(piece, frames);
      ++i;
      continue;
    }
    int end = i;
    while (end < count && parts[end].band != nullptr && parts[end].band->OutputLevel() == 1.0) ++end;
    int done = 0;
    while (done < frames) {
      const Dsp::Filter::PairStep step = StartStep(parts + i, end - i, frames - done, scratch);
      if (step.frames == 0) break; // the transitions are over, all at once
      if (step.Whole()) {
        Dsp::RampSectionsStereo(scratch, step.sections, step.frames, left + done, right + done);
      } else {
        Dsp::RampSectionsStereoPart(scratch, step.sections, step.frames, step.length, step.offset, left + done,
                                    right + done);
      }
      FinishStep(parts + i, end - i);
      done += step.frames;
    }
    if (done < frames) RunRest(parts + i, end - i, left + done, right + done, frames - done);
    i = end;
  }
}

void eqBand::Sweep(const TogetherPart* parts, int count, double* left, double* right, int frames,
                   Dsp::StereoSection* scratch, Dsp::StereoRampSchedule& schedule) {
  // A sweep runs whole control steps: the rest of a step the piece starts
  // inside, and the part of one it ends inside, go step by step around it.
  const Dsp::Filter* moving = nullptr;
  for (int i = 0; i < count && moving == nullptr; ++i) {
    if (parts[i].band != nullptr) moving = parts[i].band->ActiveDesign(0);
  }
  const int remaining = moving != nullptr ? moving->RemainingTransition() : 0;
  const int lead =
      moving != nullptr && moving->ControlStepDone() > 0 ? std::min(moving->ControlStepFrames(), frames) : 0;
  const int after = frames - lead;
  const int tail = remaining - lead > after ? after % Dsp::kControlInterval : 0;
  if (lead > 0) StepByStep(parts, count, left, right, lead, scratch);
  SweepWholeSteps(parts, count, left + lead, right + lead, after - tail, scratch, schedule);
  if (tail > 0) StepByStep(parts, count, left + frames - tail, right + frames - tail, tail, scratch);
}

void eqBand::SweepWholeSteps(const TogetherPart* parts, int count, double* left, double* right, int frames,
                             Dsp::StereoSection* scratch, Dsp::StereoRampSchedule& schedule) {
  if (frames <= 0) return;
  // A sweep needs every control step of at least kMinSegmentFrames; a
  // transition that ends a few samples into one goes step by step.
  int remaining = 0;
  for (int i = 0; i < count && remaining == 0; ++i) {
    if (parts[i].band != nullptr) remaining = parts[i].band->ActiveDesign(0)->RemainingTransition();
  }
  for (int f = frames, r = remaining; f > 0 && r > 0;) {
    const int n = std::min({Dsp::kControlInterval, f, r});
    if (n < Dsp::StereoRampSchedule::kMinSegmentFrames) {
      StepByStep(parts, count, left, right, frames, scratch);
      return;
    }
    f -= n;
    r -= n;
  }
  int done = 0;
  while (done < frames) {
    int partSections[kMaxSweepParts];
    Dsp::Filter::PairStep step = StartStep(parts, count, frames - done, scratch, partSections);
    if (step.frames == 0) break; // the transitions are over, all at once
    schedule.Begin(scratch, step.sections);
    // A band's level multiplies the output of its last section.
    for (int i = 0, first = 0; i < count; first += partSections[i++]) {
      const double level = parts[i].band != nullptr ? parts[i].band->OutputLevel() : 1.0;
      if (level != 1.0) schedule.ScaleOutput(first + partSections[i] - 1, level);
    }
    schedule.AddSegment(scratch, step.frames);
    FinishStep(parts, count);
    // The coefficients of the following steps do not depend on the samples:
    // work them all out, then run the samples of every step in one sweep.
    while (done + schedule.Frames() < frames && !schedule.Full()) {
      step = StartStep(parts, count, frames - done - schedule.Frames(), scratch);
      if (step.frames == 0) {
        schedule.AddHold(frames - done - schedule.Frames());
        break;
      }
      schedule.AddSegment(scratch, step.frames);
      FinishStep(parts, count);
    }
    schedule.Run(left + done, right + done);
    done += schedule.Frames();
  }
  if (done < frames) RunRest(parts, count, left + done, right + done, frames - done);
}

void eqBand::ProcessTogether(const TogetherPart* parts, int count, double* left, double* right, int frames,
                             Dsp::StereoSection* scratch, Dsp::StereoRampSchedule& schedule) {
  if (count <= 0 || frames <= 0) return;
  Dsp::ScopedFlushDenormals flush;
  // A sweep works out several control steps before it runs them, which needs
  // every band to keep its stage count through them.
  bool sweep = Dsp::StereoRampSchedule::Available() && frames >= kMinSweepFrames;
  for (int i = 0; i < count && sweep; ++i) {
    eqBand* band = parts[i].band;
    int stages = 0;
    int otherStages = 0;
    sweep =
        band == nullptr || (band->ActiveDesign(0)->StepsKeepStages(stages) &&
                            band->ActiveDesign(1)->StepsKeepStages(otherStages) && std::max(stages, otherStages) > 0);
  }
  if (!sweep) {
    StepByStep(parts, count, left, right, frames, scratch);
    return;
  }
  // Sweeps of at most kSweepSections sections, the parts in order; a steady
  // part may be cut between two.
  constexpr int kMaxPassParts = kMaxSweepParts;
  TogetherPart pass[kMaxPassParts];
  int passCount = 0;
  int passSections = 0;
  auto runPass = [&] {
    if (passCount > 0) Sweep(pass, passCount, left, right, frames, scratch, schedule);
    passCount = passSections = 0;
  };
  for (int i = 0; i < count; ++i) {
    TogetherPart part = parts[i];
    if (part.band != nullptr) {
      int leftStages = 0;
      int rightStages = 0;
      part.band->ActiveDesign(0)->StepsKeepStages(leftStages);
      part.band->ActiveDesign(1)->StepsKeepStages(rightStages);
      const int sections = std::max(leftStages, rightStages);
      if (passSections + sections > kSweepSections || passCount == kMaxPassParts) runPass();
      pass[passCount++] = part;
      passSections += sections;
      continue;
    }
    while (part.steadyCount > 0) {
      if (passSections == kSweepSections || passCount == kMaxPassParts) runPass();
      const int n = std::min(part.steadyCount, kSweepSections - passSections);
      pass[passCount++] = {nullptr, part.steady, n};
      passSections += n;
      part.steady += n;
      part.steadyCount -= n;
    }
  }
  runPass();
}

bool eqBand::AppendSteadySections(Dsp::StereoSectionChain& chain) {
  if (!MayAppendSteadySections()) return false;
  Dsp::Filter* left = ActiveDesign(0);
  Dsp::Filter* right = ActiveDesign(1);
  const bool tiltLevel = !listenMode && shape == kTiltShape;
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
  if (muted) return 1.0;
  if (currentMain[0] == nullptr || !enabled) return 1.0;
  HonourMarks();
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
