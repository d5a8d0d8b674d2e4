// A band is re-rated inside the audio thread's re-initialisation: the
// rebuild and the dynamics' block-size change must allocate nothing once the
// band exists. Counts every operator new the test's thread makes.
#include <gtest/gtest.h>

#include <vector>

#include "engine/BandDynamics.h"
#include "engine/eqBand.h"
#include "framework/ResidentPages.h"
#include "tests/AllocationCounter.h"

using namespace zc::engine;
using zc_test::AllocationsDuring;

namespace {

TEST(BandRebuildAllocation, RateChannelAndBlockChangesAllocateNothing) {
  eqBand band;
  band.SetEnabled(true);
  band.SetShape(5);
  BandDynamics dynamics(1.0, 500.0, 10.0);
  std::vector<double> left(512, 0.25), right(512, -0.25);
  double* channels[2] = {left.data(), right.data()};

  const long count = AllocationsDuring([&] {
    for (int rate : {96000, 44100, 8000, 384000, 88200}) {
      band.SetSampleRate(rate);
      band.Process(channels, 512);
    }
    // Down to one channel and back: the second channel's designs are kept.
    band.SetChannelCount(1);
    band.SetSampleRate(48000);
    band.Process(channels, 512);
    band.SetChannelCount(2);
    band.SetSampleRate(48000);
    band.Process(channels, 512);
    for (int frames : {64, 4096, BandDynamics::kReservedBlockSize, 512}) dynamics.SetBlockSize(frames);
  });
  EXPECT_EQ(count, 0);
  EXPECT_EQ(band.MainDesign(5, 1) != nullptr, true);
}

// Shape changes arrive on the audio thread: every shape, in and out of listen
// mode, is designed in the band's own storage or in the room its owner gave.
TEST(BandRebuildAllocation, ShapeChangesAllocateNothing) {
  iplug::ResidentPages room(eqBand::AnyShapeRoomBytes(eqBand::kMaxChannels));
  eqBand own;
  eqBand given(kWindowsEngineProfile, eqBand::kMaxChannels, room.data());
  for (eqBand* band : {&own, &given}) {
    band->SetEnabled(true);
    band->SetGainDb(4.0);
    std::vector<double> left(256, 0.25), right(256, -0.25);
    double* channels[2] = {left.data(), right.data()};
    const long count = AllocationsDuring([&] {
      for (bool listen : {false, true}) {
        band->SetListenMode(listen);
        for (int shape = 0; shape < eqBand::kShapeCount; ++shape) {
          band->SetShape(shape);
          band->Process(channels, 256);
          band->SetShape((shape + 7) % eqBand::kShapeCount);
          band->MagnitudeAt(1000.0);
        }
      }
    });
    EXPECT_EQ(count, 0) << (band == &own ? "own room" : "given room");
  }
}

} // namespace
