// Faults a hostile host found through the bundle's binary interface: each
// case drives the built plug-in the way such a host did.

#include "BundleFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace zc::vst3host;
using namespace zc::vst3host::testing;

constexpr int kParamsPerBand = 16;
constexpr v3_param_id SoloId(int band) { return static_cast<v3_param_id>(band * kParamsPerBand + 4); }

double Normalised(PluginInstance& plugin, v3_param_id id)
{
  return v3_cpp_obj(plugin.Controller())->get_parameter_normalised(plugin.Controller(), id);
}

std::vector<int> SoloedBands(PluginInstance& plugin)
{
  std::vector<int> soloed;
  for (int band = 0; band < 36; ++band) {
    if (Normalised(plugin, SoloId(band)) >= 0.5) soloed.push_back(band);
  }
  return soloed;
}

// However a solo arrives, one band at most holds it, and the saved state
// reads back as it was.
TEST_F(Vst3Binary, OneSoloAtMostOnEveryPathAndThroughTheState)
{
  auto plugin = NewInstance();
  ASSERT_TRUE(plugin);
  v3_edit_controller** c = plugin->Controller();

  // The controller's own path.
  ASSERT_EQ(v3_cpp_obj(c)->set_parameter_normalised(c, SoloId(3), 1.0), V3_OK);
  ASSERT_EQ(v3_cpp_obj(c)->set_parameter_normalised(c, SoloId(7), 1.0), V3_OK);
  EXPECT_EQ(SoloedBands(*plugin), std::vector<int>{7});

  std::vector<uint8_t> state;
  ASSERT_TRUE(plugin->SaveState(state));
  auto restored = NewInstance();
  ASSERT_TRUE(restored);
  ASSERT_TRUE(restored->LoadState(state));
  EXPECT_EQ(SoloedBands(*restored), std::vector<int>{7});

  // The process call, two solos in one block.
  std::string error;
  ASSERT_TRUE(plugin->Start(48000.0, 64, 2, error)) << error;
  HostParamChanges changes;
  changes.QueueFor(SoloId(12))->Add(0, 1.0);
  changes.QueueFor(SoloId(20))->Add(10, 1.0);
  std::vector<double> silence(64, 0.0), out0(64), out1(64);
  double* in[2] = {silence.data(), silence.data()};
  double* out[2] = {out0.data(), out1.data()};
  ASSERT_EQ(plugin->Process(in, out, 2, 64, changes.Interface()), V3_OK);
  EXPECT_EQ(SoloedBands(*plugin), std::vector<int>{20});

  // Released through the controller: no solo is left.
  ASSERT_EQ(v3_cpp_obj(c)->set_parameter_normalised(c, SoloId(20), 0.0), V3_OK);
  EXPECT_TRUE(SoloedBands(*plugin).empty());
}

long ResidentKiB()
{
  std::FILE* status = std::fopen("/proc/self/status", "r");
  long kib = -1;
  char line[256];
  while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
  }
  if (status != nullptr) std::fclose(status);
  return kib;
}

// A host may announce any largest block; what the plug-in holds for it stays
// a piece's worth, and blocks longer than a piece still come out whole, with
// parameter changes landing on their frame.
TEST_F(Vst3Binary, HugeAnnouncedBlockCostsLittleAndLongBlocksPassInPieces)
{
  auto plugin = NewInstance();
  ASSERT_TRUE(plugin);
  const long before = ResidentKiB();
  std::string error;
  ASSERT_TRUE(plugin->Start(96000.0, 16777216, 2, error)) << error;
  EXPECT_LT(ResidentKiB() - before, 64L * 1024) << "KiB taken for the announced block";

  constexpr int kFrames = 20000;  // more than two pieces
  constexpr int kChangeAt = 17000;
  std::vector<double> left(kFrames), right(kFrames), out0(kFrames), out1(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    left[static_cast<std::size_t>(i)] = 0.5 * std::sin(0.01 * i);
    right[static_cast<std::size_t>(i)] = 0.25 * std::cos(0.013 * i);
  }
  HostParamChanges changes;
  changes.QueueFor(581)->Add(kChangeAt, 0.0);  // output gain to its lowest, -30 dB
  double* in[2] = {left.data(), right.data()};
  double* out[2] = {out0.data(), out1.data()};
  ASSERT_EQ(plugin->Process(in, out, 2, kFrames, changes.Interface()), V3_OK);
  for (int i = 0; i < kFrames; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const double gain = i < kChangeAt ? 1.0 : std::pow(10.0, -30.0 / 20.0);
    ASSERT_NEAR(out0[k], gain * left[k], 1e-9) << i;
    ASSERT_NEAR(out1[k], gain * right[k], 1e-9) << i;
  }
}

}  // namespace
