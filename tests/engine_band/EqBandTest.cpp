// eqBand settings, marks, rebuilds and per-block processing.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "BandTestSupport.h"
#include "engine/eqBand.h"
#include "framework/ResidentPages.h"

using namespace zc::engine;

namespace {

using namespace bandtest;

int TransitionOf(const eqBand& band) { return band.MainDesign(band.GetShape(), 0)->TransitionLength(); }

// Runs `frames` of silence so the transitions started by the settings pass.
void Settle(eqBand& band) {
  const int frames = TransitionOf(band) + 1;
  std::vector<double> left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames));
  double* ch[2] = {left.data(), right.data()};
  band.Process(ch, frames);
}

struct Stereo {
  std::vector<double> left, right;
  double* ptr[2];
  explicit Stereo(int frames, unsigned seed = 1) : left(static_cast<std::size_t>(frames)), right(left.size()) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-0.5, 0.5);
    for (std::size_t i = 0; i < left.size(); ++i) {
      left[i] = dist(rng);
      right[i] = dist(rng);
    }
    ptr[0] = left.data();
    ptr[1] = right.data();
  }
  int Frames() const { return static_cast<int>(left.size()); }
};

TEST(EqBandConstruction, DefaultsAndTransitionLengths) {
  eqBand band;
  EXPECT_EQ(band.GetShape(), 4);
  EXPECT_EQ(band.GetFrequencyHz(), 1000);
  EXPECT_DOUBLE_EQ(band.GetQ(), 0.707);
  EXPECT_FALSE(band.IsEnabled());
  EXPECT_EQ(TransitionOf(band), 1323);
  band.SetShape(1);
  EXPECT_EQ(band.GetQ(), eqBand::kNoValue);
  EXPECT_EQ(band.GetGainDb(), eqBand::kNoValue);
  band.SetShape(7);
  EXPECT_EQ(band.GetGainDb(), 0.0);

  struct Row {
    const EngineProfile* profile;
    int rate;
    int transition;
  };
  for (const Row& r : std::vector<Row>{{&kWindowsEngineProfile, 48000, 1440},
                                       {&kWindowsEngineProfile, 96000, 2880},
                                       {&kMacEngineProfile, 44100, 4410},
                                       {&kMacEngineProfile, 88200, 8820}}) {
    eqBand b(*r.profile);
    b.SetSampleRate(r.rate);
    EXPECT_EQ(TransitionOf(b), r.transition) << r.profile->name << " " << r.rate;
  }
  // Designs start at the kit's defaults with 8 at index 1; Butterworth main
  // designs are then moved to order 2.
  EXPECT_EQ(band.MainDesign(1, 0)->GetDesignParam(Dsp::idOrder), 2.0);
  EXPECT_EQ(band.ListenDesign(1, 0)->GetDesignParam(Dsp::idOrder), 8.0);
  band.SetShape(14);
  EXPECT_EQ(band.MainDesign(14, 0)->GetDesignParam(Dsp::idFrequency), 700.0);
  EXPECT_EQ(band.TiltListenLowPass(1)->GetDesignParam(Dsp::idQ), 0.3);
  eqBand mac(kMacEngineProfile);
  EXPECT_EQ(mac.TiltListenHighPass(0)->GetDesignParam(Dsp::idQ), 0.7);
  mac.SetShape(14);
  EXPECT_EQ(mac.MainDesign(14, 0)->GetDesignParam(Dsp::idGain), 0.7);
}

TEST(EqBandQ, OctavesOfQ) {
  struct Row {
    double k, octaves;
  };
  for (const Row& r : std::vector<Row>{{0.707, 1.585}, {1.0, 1.142}, {8.0, 0.133}, {2.121, 0.531}}) {
    EXPECT_NEAR(eqBand::Octaves(r.k), r.octaves, 5e-4) << r.k;
  }
}

// What the band Q sets in the main and listen design of each shape.
TEST(EqBandQ, ReachesEachShapesDesigns) {
  const double q = 0.707;
  struct Row {
    int shape;
    int mainId;
    double mainValue;
    int listenId;
    double listenValue;
  };
  const std::vector<Row> rows = {
      {0, Dsp::idQ, q, Dsp::idQ, q},
      {4, Dsp::idBandwidth, eqBand::Octaves(q), Dsp::idBandwidth, eqBand::Octaves(3 * q)},
      {6, Dsp::idSlope, q, Dsp::idQ, q},
      {8, Dsp::idSlope, q, Dsp::idQ, q},
      {10, Dsp::idBandwidth, eqBand::Octaves(3 * q), Dsp::idBandwidth, eqBand::Octaves(3 * q)},
      {12, Dsp::idBandwidth, eqBand::Octaves(q), Dsp::idBandwidth, eqBand::Octaves(3 * q)},
      {13, Dsp::idQ, q, Dsp::idQ, q},
      {5, Dsp::idBandwidthHz, 1000, Dsp::idBandwidthHz, 1000},
  };
  for (const Row& r : rows) {
    eqBand band;
    band.SetShape(r.shape);
    band.ApplyQ();
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_DOUBLE_EQ(band.MainDesign(r.shape, ch)->GetDesignParam(r.mainId), r.mainValue) << r.shape;
      EXPECT_DOUBLE_EQ(band.ListenDesign(r.shape, ch)->GetDesignParam(r.listenId), r.listenValue) << r.shape;
    }
  }
}

TEST(EqBandQ, ButterworthOrderFromQ) {
  struct Row {
    double q;
    int order;
  };
  for (int shape : {1, 3, 5, 7, 9, 11}) {
    for (const Row& r : std::vector<Row>{{2.5, 3}, {0.1, 1}, {8.0, 8}, {0.707, 1}, {1.49, 1}}) {
      eqBand band;
      band.SetShape(shape);
      band.SetQ(r.q);
      band.ApplyQ(); // SetQ does nothing when the Q is already stored
      EXPECT_EQ(band.MainDesign(shape, 0)->GetDesignParam(Dsp::idOrder), r.order) << shape << " q " << r.q;
      EXPECT_EQ(band.ListenDesign(shape, 1)->GetDesignParam(Dsp::idOrder), r.order) << shape << " q " << r.q;
    }
  }
}

TEST(EqBandSetters, ImmediateMarkedAndUnchanged) {
  eqBand band;
  band.SetEnabled(true);
  band.SetShape(0);
  band.ApplyFrequency();
  band.SetFrequencyHz(2000);
  const Dsp::Filter* main = band.MainDesign(0, 0);
  EXPECT_EQ(main->GetDesignParam(Dsp::idFrequency), 2000.0);
  // Not in listen mode: the listen design keeps its frequency.
  EXPECT_EQ(band.ListenDesign(0, 0)->GetDesignParam(Dsp::idFrequency), 8.0);
  Settle(band); // honours the remaining marks, lets the transition pass
  band.SetFrequencyHz(2000);
  EXPECT_EQ(main->RemainingTransition(), 0) << "the same value must not restart a transition";

  band.SetListenMode(true);
  EXPECT_EQ(band.ListenDesign(0, 0)->GetDesignParam(Dsp::idFrequency), 2000.0);

  // Gain only marks; MagnitudeAt shows it at once, also without Process.
  eqBand bell;
  bell.SetEnabled(true);
  bell.SetGainDb(6.0);
  EXPECT_EQ(bell.MainDesign(4, 0)->GetDesignParam(Dsp::idGain), -6.0);
  EXPECT_NEAR(ToDb(bell.MagnitudeAt(1000)), 6.0, 0.05);
  EXPECT_EQ(bell.MainDesign(4, 1)->GetDesignParam(Dsp::idGain), 6.0);

  // Bell 2 and Band Pass 2: the bandwidth in Hz follows the frequency.
  for (int shape : {5, 11}) {
    eqBand bw;
    bw.SetShape(shape);
    bw.ApplyFrequency();
    bw.SetFrequencyHz(3000);
    EXPECT_EQ(bw.MainDesign(shape, 0)->GetDesignParam(Dsp::idBandwidthHz), 3000.0);
    EXPECT_EQ(bw.ListenDesign(shape, 1)->GetDesignParam(Dsp::idBandwidthHz), 3000.0);
  }
}

TEST(EqBandSetters, TiltStoresFixedSettingsPerProfile) {
  for (const EngineProfile* profile : kProfiles) {
    eqBand band(*profile);
    band.SetShape(eqBand::kTiltShape);
    band.SetQ(2.0);
    band.SetFrequencyHz(3000);
    const bool fixed = profile->tiltStoresFixedSettings;
    EXPECT_DOUBLE_EQ(band.GetQ(), fixed ? 0.3 : 2.0) << profile->name;
    EXPECT_EQ(band.GetFrequencyHz(), fixed ? 700 : 3000) << profile->name;
    // The tilt design stays at its pivot either way.
    EXPECT_EQ(band.MainDesign(14, 0)->GetDesignParam(Dsp::idFrequency), 700.0);
  }
}

// A band keeps its current and its previous shape's designs: going back finds
// them as they were left; a third shape takes the older one's place.
TEST(EqBandRebuild, KeepsTheCurrentAndThePreviousShapesDesigns) {
  eqBand band;
  band.SetEnabled(true);
  band.SetShape(0);
  band.SetFrequencyHz(2000);
  Settle(band);
  const Dsp::Filter* lowPass = band.MainDesign(0, 1);
  band.SetShape(2);
  band.SetFrequencyHz(500);
  Settle(band);
  band.SetShape(0);
  EXPECT_EQ(band.MainDesign(0, 1), lowPass);
  EXPECT_EQ(lowPass->GetDesignParam(Dsp::idFrequency), 2000.0) << "as left, until the marks are honoured";
  ASSERT_NE(band.MainDesign(2, 0), nullptr);
  band.SetShape(4);
  EXPECT_EQ(band.MainDesign(2, 0), nullptr);
  EXPECT_NE(band.MainDesign(0, 0), nullptr);
  ASSERT_NE(band.MainDesign(4, 1), nullptr);
  // A rebuild keeps only the current shape's, made afresh.
  band.SetSampleRate(48000);
  EXPECT_EQ(band.MainDesign(0, 0), nullptr);
  EXPECT_EQ(band.MainDesign(4, 0)->GetDesignParam(Dsp::idSampleRate), 48000.0);
}

// A band that keeps every shape's designs all along: one band per shape, each
// given every setting, the audio through the band of the current shape.
class EveryShapeKept {
public:
  explicit EveryShapeKept(int rate) {
    for (int s = 0; s < eqBand::kShapeCount; ++s) {
      bands[s].SetSampleRate(rate);
      bands[s].SetShape(s);
    }
  }
  template <class Setting> void Set(Setting&& set) {
    for (eqBand& band : bands) set(band);
  }
  void SetShape(int s) {
    current = s;
    bands[s].SetShape(s);
  }
  void Process(double* const* channels, int frames) { bands[current].Process(channels, frames); }

private:
  eqBand bands[eqBand::kShapeCount];
  int current = 4;
};

// A return to a shape used before sounds as it did when a band kept every
// shape's designs: from a few milliseconds after the switch it is within
// -60 dB of such a band, whether the shape was the one before (its designs
// kept) or one given up for a third shape, left settled or in the middle of
// a glide, with settings changed while away, in listen mode, and for shapes
// of one to eight sections.
TEST(EqBandRebuild, ReturnToAShapeSoundsAsIfEveryDesignWereKept) {
  struct Return {
    const char* name;
    std::vector<int> shapes; // the band's shapes in turn; the last is a return
    int hz;
    double q;
    double gainDb;
    bool listen;
    int dwell;            // frames on each shape but the first and the last
    double gainWhileAway; // set on the last shape before the return
  };
  const Return cases[] = {
      {"bell, back from a third shape", {4, 9, 12, 4}, 1000, 1.0, 6.0, false, 4800, 6.0},
      {"bell, back to the shape before", {4, 9, 4}, 1000, 1.0, 6.0, false, 4800, 6.0},
      {"resonant low shelf, gain changed while away", {6, 1, 11, 6}, 300, 0.8, -9.0, false, 4800, 4.0},
      {"Butterworth bell of eight sections", {5, 0, 13, 5}, 2500, 8.0, 9.0, false, 4800, 9.0},
      // Each shape left 10 ms into its glide, the first one twice.
      {"shapes left in their glides", {9, 3, 10, 9, 2, 9}, 4000, 2.0, 12.0, false, 480, -3.0},
      {"notch in listen mode", {12, 4, 7, 12}, 700, 2.0, 0.0, true, 4800, 0.0},
  };
  constexpr int kRate = 48000;
  constexpr int kBlock = 240;
  constexpr int kFirst = 3 * 4800;           // frames on the first shape
  constexpr int kAfter = 4800;               // frames rendered after the return
  constexpr int kSettled = 3 * kRate / 1000; // compared from 3 ms after it
  for (const Return& r : cases) {
    SCOPED_TRACE(r.name);
    eqBand band;
    band.SetSampleRate(kRate);
    EveryShapeKept reference(kRate);
    const auto set = [&](auto&& setting) {
      setting(band);
      reference.Set(setting);
    };
    set([&](eqBand& b) {
      b.SetEnabled(true);
      b.SetListenMode(r.listen);
      b.SetFrequencyHz(r.hz);
      b.SetQ(r.q);
      b.SetGainDb(r.gainDb);
    });
    std::vector<double> ours, theirs;
    unsigned seed = 0;
    for (std::size_t k = 0; k < r.shapes.size(); ++k) {
      const bool last = k + 1 == r.shapes.size();
      band.SetShape(r.shapes[k]);
      reference.SetShape(r.shapes[k]);
      if (k + 2 == r.shapes.size()) set([&](eqBand& b) { b.SetGainDb(r.gainWhileAway); });
      for (int done = 0; done < (k == 0 ? kFirst : last ? kAfter : r.dwell); done += kBlock) {
        Stereo x(kBlock, ++seed), y(kBlock, seed);
        band.Process(x.ptr, kBlock);
        reference.Process(y.ptr, kBlock);
        if (last) {
          ours.insert(ours.end(), x.left.begin(), x.left.end());
          theirs.insert(theirs.end(), y.left.begin(), y.left.end());
        }
      }
    }
    const double peak = PeakOf(theirs, 0, theirs.size());
    double worst = 0.0;
    for (std::size_t i = kSettled; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - theirs[i]));
    EXPECT_LE(ToDb(worst / peak), -60.0);
  }
}

// A band that makes room for its designs as it needs them (the editor's
// copies), and one whose owner gives it room for any shape (the audio
// thread's), filter and draw every shape as one with room of its own for any
// shape, also going back to a kept shape, growing from a one-section design to
// an eight-section one, in and out of listen mode, and after a rebuild. The
// given room holds every design the band makes.
TEST(EqBandRebuild, WhereTheRoomComesFromChangesNoShapesOutput) {
  eqBand ahead(kWindowsEngineProfile, eqBand::kMaxChannels, eqBand::DesignRoom::ForAnyShape);
  eqBand asNeeded(kWindowsEngineProfile, eqBand::kMaxChannels, eqBand::DesignRoom::AsNeeded);
  const std::size_t roomBytes = eqBand::AnyShapeRoomBytes(eqBand::kMaxChannels);
  iplug::ResidentPages room(roomBytes);
  eqBand given(kWindowsEngineProfile, eqBand::kMaxChannels, room.data());
  const auto inRoom = [&](const void* design) {
    const auto* at = static_cast<const unsigned char*>(design);
    const auto* start = static_cast<const unsigned char*>(room.data());
    return at >= start && at < start + roomBytes;
  };
  int outsideTheRoom = 0;
  int differences = 0;
  int step = 0;
  for (int rate : {44100, 96000}) {
    for (bool listen : {false, true}) {
      for (int shape = 0; shape < eqBand::kShapeCount; ++shape) {
        for (int next : {shape, (shape + 5) % eqBand::kShapeCount, shape}) {
          Stereo a(300, static_cast<unsigned>(++step)), b(300, static_cast<unsigned>(step)),
              c(300, static_cast<unsigned>(step));
          for (eqBand* band : {&ahead, &asNeeded, &given}) {
            if (next == shape && band->GetSampleRate() != rate) band->SetSampleRate(rate);
            band->SetEnabled(true);
            band->SetListenMode(listen);
            band->SetShape(next);
            band->SetFrequencyHz(200 + 40 * step);
            band->SetQ(0.5 + 0.1 * (step % 9));
            band->SetGainDb(-6.0 + step % 13);
          }
          ahead.Process(a.ptr, 300);
          asNeeded.Process(b.ptr, 300);
          given.Process(c.ptr, 300);
          differences += a.left != b.left || a.right != b.right;
          differences += a.left != c.left || a.right != c.right;
          differences += ahead.MagnitudeAt(1234.0) != asNeeded.MagnitudeAt(1234.0);
          differences += ahead.MagnitudeAt(1234.0) != given.MagnitudeAt(1234.0);
          for (int ch = 0; ch < eqBand::kMaxChannels; ++ch) {
            outsideTheRoom += !inRoom(given.MainDesign(next, ch)) + !inRoom(given.ListenDesign(next, ch));
          }
        }
      }
    }
  }
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(outsideTheRoom, 0);
  EXPECT_NE(asNeeded.MainDesign(asNeeded.GetShape(), 1), nullptr);
}

TEST(EqBandRebuild, SampleRateAndChannelCount) {
  eqBand band;
  band.SetChannelCount(1);
  band.SetSampleRate(88200);
  EXPECT_NE(band.MainDesign(4, 0), nullptr);
  EXPECT_EQ(band.MainDesign(4, 1), nullptr);
  EXPECT_EQ(band.TiltListenHighPass(1), nullptr);
  // Tilt listen filters cross over at 700 Hz at any rate: an RBJ high pass
  // with Q 0.3 is at Q (-10.5 dB) at its corner.
  EXPECT_NEAR(std::abs(band.TiltListenHighPass(0)->DesignResponse(700.0 / 88200)), 0.3, 1e-9);

  std::vector<double> offsets;
  for (int i = 0; i < 4; ++i) {
    band.SetChannelCount(2);
    band.SetSampleRate(48000);
    ASSERT_NE(band.MainDesign(4, 1), nullptr);
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_GE(band.GetAnalogOffset(ch), 0.0);
      EXPECT_LE(band.GetAnalogOffset(ch), 5.0);
      offsets.push_back(band.GetAnalogOffset(ch));
    }
  }
  std::sort(offsets.begin(), offsets.end());
  EXPECT_LT(std::unique(offsets.begin(), offsets.end()) - offsets.begin(), 9);
  EXPECT_GT(std::unique(offsets.begin(), offsets.end()) - offsets.begin(), 1) << "offsets are redrawn";

  // Filter state is silent after a rebuild.
  band.SetEnabled(true);
  band.SetGainDb(12);
  Stereo loud(512);
  band.Process(loud.ptr, loud.Frames());
  band.SetSampleRate(48000);
  Stereo silence(64);
  std::fill(silence.left.begin(), silence.left.end(), 0.0);
  std::fill(silence.right.begin(), silence.right.end(), 0.0);
  band.Process(silence.ptr, silence.Frames());
  EXPECT_EQ(PeakOf(silence.left, 0, 64), 0.0);
}

TEST(EqBandProcess, MutedOrOffLeavesBlockAndCurveUntouched) {
  struct Row {
    bool enabled, muted;
  };
  for (const Row& r : std::vector<Row>{{false, false}, {true, true}, {false, true}}) {
    eqBand band;
    band.SetEnabled(r.enabled);
    band.SetMuted(r.muted);
    band.SetGainDb(12);
    band.SetSaturation(true);
    Stereo block(256);
    const Stereo original = block;
    band.Process(block.ptr, block.Frames());
    EXPECT_EQ(block.left, original.left);
    EXPECT_EQ(block.right, original.right);
    for (double f : {100.0, 1000.0, 10000.0}) EXPECT_EQ(band.MagnitudeAt(f), 1.0);
  }
}

TEST(EqBandProcess, MidSideRoutingAndListenCopy) {
  // Mid source, flat bell: the split and its inverse give the input back.
  eqBand flat;
  flat.SetEnabled(true);
  flat.SetSource(1);
  Settle(flat);
  Stereo block(512);
  const Stereo original = block;
  flat.Process(block.ptr, block.Frames());
  for (std::size_t i = 0; i < block.left.size(); ++i) {
    ASSERT_NEAR(block.left[i], original.left[i], 1e-13);
    ASSERT_NEAR(block.right[i], original.right[i], 1e-13);
  }

  // Listen mode, side source: both outputs hold the filtered side signal.
  eqBand listen;
  listen.SetEnabled(true);
  listen.SetSource(2);
  listen.SetListenMode(true);
  Stereo side(512, 7);
  listen.Process(side.ptr, side.Frames());
  EXPECT_EQ(side.left, side.right);
  EXPECT_GT(PeakOf(side.left, 0, 512), 0.0);

  // A mono band with a Mid source filters its channel like a stereo-source band.
  eqBand monoMid, monoStereo;
  for (eqBand* b : {&monoMid, &monoStereo}) {
    b->SetChannelCount(1);
    b->SetSampleRate(44100);
    b->SetEnabled(true);
    b->SetGainDb(9);
  }
  monoMid.SetSource(1);
  Stereo a(400, 3), b(400, 3);
  monoMid.Process(a.ptr, a.Frames());
  monoStereo.Process(b.ptr, b.Frames());
  EXPECT_EQ(a.left, b.left);
  EXPECT_NE(a.left, Stereo(400, 3).left);
}

// A tilt of +6 dB: -3 dB far below the pivot and +3 dB far above it, in
// stereo and mono and in MagnitudeAt alike, under every profile.
TEST(EqBandProcess, TiltAroundPivot) {
  for (const EngineProfile* profile : kProfiles) {
    for (int channels : {1, 2}) {
      eqBand band(*profile);
      band.SetChannelCount(channels);
      band.SetSampleRate(48000);
      band.SetEnabled(true);
      band.SetShape(eqBand::kTiltShape);
      band.SetGainDb(6.0);
      Settle(band);
      EXPECT_NEAR(band.MagnitudeAt(20), 0.70795, 2e-3) << profile->name;
      EXPECT_NEAR(ToDb(band.MagnitudeAt(20000)), 3.0, 0.05) << profile->name;
      for (double f : {30.0, 15000.0}) {
        std::vector<double> l = Sine(f, 48000, 9600), r = l;
        double* ch[2] = {l.data(), r.data()};
        band.Process(ch, 9600);
        const double level = PeakOf(l, 4800, 9600);
        EXPECT_NEAR(level, band.MagnitudeAt(f), 0.01) << profile->name << " " << f << " Hz";
        if (channels == 2) {
          EXPECT_EQ(l, r);
        }
      }
    }
  }
}

TEST(EqBandProcess, SaturationCurve) {
  struct Row {
    double amount, input, output;
  };
  for (const Row& r : std::vector<Row>{
           {1, 0.5, 0.49934}, {1, 1.0, 0.99475}, {10, 1.0, 0.67579}, {10, 0.1, 0.09948}, {10, -1.0, -0.67579}}) {
    eqBand band;
    band.SetEnabled(true);
    band.SetSaturation(true);
    band.SetSaturationAmount(r.amount);
    band.SetGainDb(0.0);
    Settle(band);
    std::vector<double> l(4, r.input), rr(4, r.input);
    double* ch[2] = {l.data(), rr.data()};
    // Stop the settle transition's leftovers from mattering: a flat bell.
    band.Process(ch, 4);
    EXPECT_NEAR(l[3], r.output, 2e-5) << r.amount << " " << r.input;
    EXPECT_NEAR(rr[3], r.output, 2e-5);
  }
}

TEST(EqBandProcess, AnalogOffsetsOnSilence) {
  eqBand band;
  band.SetSampleRate(48000);
  band.SetEnabled(true);
  band.SetAnalog(true);
  band.SetGainDb(10.0);
  std::vector<double> l(256, 0.0), r(256, 0.0);
  double* ch[2] = {l.data(), r.data()};
  band.Process(ch, 256);
  EXPECT_TRUE(band.IsAnalog());
  for (int c = 0; c < 2; ++c) {
    const double factor = 1.0 + band.GetAnalogOffset(c) / 100.0;
    EXPECT_NEAR(band.MainDesign(4, c)->GetDesignParam(Dsp::idFrequency), 1000.0 * factor, 1e-9);
    EXPECT_NEAR(band.MainDesign(4, c)->GetDesignParam(Dsp::idGain), 10.0 * factor, 1e-9);
    EXPECT_NEAR(band.MainDesign(4, c)->GetDesignParam(Dsp::idBandwidth), eqBand::Octaves(0.707 * factor), 1e-9);
  }
  // A loud block raises them by 3 % per unit of envelope peak.
  std::fill(l.begin(), l.end(), 1.0);
  std::fill(r.begin(), r.end(), 1.0);
  band.Process(ch, 256);
  const double expected = 1000.0 * (1.0 + band.GetAnalogOffset(0) / 100.0 + 0.03);
  EXPECT_NEAR(band.MainDesign(4, 0)->GetDesignParam(Dsp::idFrequency), expected, 1e-6);
}

} // namespace
