#include "engine/BandsTogether.h"

#include <algorithm>

#include "dspkit/DenormalGuard.h"

namespace zc::engine {

namespace {

// Sections per sweep. The widest kernel keeps a sweep's sections in flight a
// sample apart: more of them fill and drain longer, fewer wait on their
// recursions.
constexpr int kSweepSections = Dsp::StereoRampSchedule::kMaxSections;
// Pieces shorter than this go step by step: a sweep's filling, draining and
// setting up outweigh what it saves over a couple of control steps.
constexpr int kMinSweepFrames = 256;
// Parts of one sweep: each has a section at least.
constexpr int kMaxSweepParts = Dsp::StereoRampSchedule::kMaxSections;

// The steps of a pass: one control step of every part into `scratch`
// (returns what it takes, no samples once the transitions are over) and its
// end; the rest of a piece once the transitions are over; every step as a
// pass of its own; or the steps in sweeps of several (whole steps only,
// SweepWholeSteps, with the parts of steps at the piece's ends step by
// step).
Dsp::Filter::PairStep StartStep(const TogetherPart* parts, int count, int frames, Dsp::StereoSection* scratch,
                                int* partSections = nullptr) {
  Dsp::Filter::PairStep taken{0, 0};
  for (int i = 0; i < count; ++i) {
    const TogetherPart& part = parts[i];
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

void FinishStep(const TogetherPart* parts, int count) {
  for (int i = 0; i < count; ++i) {
    if (eqBand* band = parts[i].band) band->ActiveDesign(0)->FinishPairStep(*band->ActiveDesign(1));
  }
}

void RunRest(const TogetherPart* parts, int count, double* left, double* right, int frames) {
  double* rest[2] = {left, right};
  for (int i = 0; i < count; ++i) {
    const TogetherPart& part = parts[i];
    if (part.band != nullptr) {
      part.band->Process(rest, frames);
    } else {
      Dsp::ProcessSectionsStereo(part.steady, part.steadyCount, frames, left, right);
    }
  }
}

void StepByStep(const TogetherPart* parts, int count, double* left, double* right, int frames,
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

void SweepWholeSteps(const TogetherPart* parts, int count, double* left, double* right, int frames,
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

void Sweep(const TogetherPart* parts, int count, double* left, double* right, int frames, Dsp::StereoSection* scratch,
           Dsp::StereoRampSchedule& schedule) {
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

} // namespace

void ProcessTogether(const TogetherPart* parts, int count, double* left, double* right, int frames,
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

} // namespace zc::engine
