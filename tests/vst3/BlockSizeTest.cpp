// The bundle gives the same sound whatever blocks a host hands it: each
// scenario is rendered from a loaded state in blocks of 1, 7, 64 and 4096
// frames and in a varying sequence, and compared with the render in blocks of
// 512. Band settings, static or automated at single samples, must agree to
// within 1e-9 of the peak; the rules applied once per block (dynamics, analog
// emulation, constant loudness) may move the sound, but no sample may rise
// more than 0.5 dB above the 512-frame render's peak.

#include "BundleFixture.h"

#include "plugin/Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace zc::vst3host;
using namespace zc::vst3host::testing;

using zc::BandParam;

struct Setting {
  v3_param_id id;
  double plain;
};
v3_param_id Id(int band, BandParam k) { return static_cast<v3_param_id>(zc::BandParamIndex(band, k)); }
Setting Band(int band, BandParam k, double plain) { return {Id(band, k), plain}; }
Setting Global(zc::GlobalParam g, double plain) { return {static_cast<v3_param_id>(zc::GlobalParamIndex(g)), plain}; }
// A host's automation point: the value from this frame on.
struct Point {
  int frame;
  Setting setting;
};

struct Scenario {
  std::string name;
  double rate;
  int frames;
  std::vector<Setting> state; // loaded before processing
  std::vector<Point> points;
  bool perBlockRules; // compared by peak only
};

double Normalised(PluginInstance& plugin, const Setting& s) {
  return v3_cpp_obj(plugin.Controller())->plain_parameter_to_normalised(plugin.Controller(), s.id, s.plain);
}

// Stereo noise, the two channels unlike (so mid and side differ), at about
// -12 dBFS.
struct Signal {
  std::vector<double> left, right;
  explicit Signal(int frames) : left(static_cast<std::size_t>(frames)), right(left.size()) {
    std::mt19937 rng(11);
    std::normal_distribution<double> d(0.0, 0.25);
    for (std::size_t i = 0; i < left.size(); ++i) {
      left[i] = d(rng);
      right[i] = 0.6 * left[i] + 0.4 * d(rng);
    }
  }
};

// A varying host: short and long blocks, odd and even.
const std::vector<int> kVarying{1, 3, 512, 17, 4096, 64, 5, 1000, 2, 333};
constexpr int kMaxBlock = 4096;

class BlockSizes : public Vst3Binary {
protected:
  std::vector<uint8_t> StateOf(const Scenario& s) {
    auto author = NewInstance();
    EXPECT_TRUE(author);
    v3_edit_controller** c = author->Controller();
    for (const Setting& setting : s.state) {
      EXPECT_EQ(v3_cpp_obj(c)->set_parameter_normalised(c, setting.id, Normalised(*author, setting)), V3_OK);
    }
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(author->SaveState(bytes));
    return bytes;
  }

  // Both channels one after the other.
  std::vector<double> Render(const Scenario& s, const std::vector<uint8_t>& state, const std::vector<int>& blocks) {
    // Analog emulation's offsets come from the C library's generator: every
    // render draws the same ones.
    std::srand(1);
    auto plugin = NewInstance();
    EXPECT_TRUE(plugin);
    EXPECT_TRUE(plugin->LoadState(state));
    std::string error;
    EXPECT_TRUE(plugin->Start(s.rate, kMaxBlock, 2, error)) << error;
    const Signal in(s.frames);
    std::vector<double> left(in.left), right(in.right);
    HostParamChanges changes;
    std::size_t next = 0;
    for (int start = 0, b = 0; start < s.frames; ++b) {
      const int n = std::min(blocks[static_cast<std::size_t>(b) % blocks.size()], s.frames - start);
      changes.Clear();
      for (; next < s.points.size() && s.points[next].frame < start + n; ++next) {
        const Point& p = s.points[next];
        changes.QueueFor(p.setting.id)->Add(p.frame - start, Normalised(*plugin, p.setting));
      }
      double* io[2] = {left.data() + start, right.data() + start};
      EXPECT_EQ(plugin->Process(io, io, 2, n, changes.Interface()), V3_OK);
      start += n;
    }
    left.insert(left.end(), right.begin(), right.end());
    return left;
  }
};

double Peak(const std::vector<double>& x) {
  double peak = 0.0;
  for (double v : x) peak = std::max(peak, std::abs(v));
  return peak;
}

// Points spread over the render at odd frames, the values cycling through
// `plains`.
void Automate(Scenario& s, v3_param_id id, std::vector<double> plains, int first, int every) {
  for (int frame = first, k = 0; frame < s.frames; frame += every, ++k) {
    s.points.push_back({frame, {id, plains[static_cast<std::size_t>(k) % plains.size()]}});
  }
}

void SortPoints(Scenario& s) {
  std::stable_sort(s.points.begin(), s.points.end(), [](const Point& a, const Point& b) { return a.frame < b.frame; });
}

std::vector<Scenario> Scenarios() {
  std::vector<Scenario> all;
  {
    // The start-up glide of many shelves from the designs' first values: at
    // small blocks it once burst to +22 dB.
    Scenario s{"36 low shelves, 192 kHz", 192000.0, 12000, {}, {}, false};
    for (int b = 0; b < 36; ++b) {
      s.state.insert(s.state.end(),
                     {Band(b, BandParam::On, 1.0), Band(b, BandParam::Shape, 6.0),
                      Band(b, BandParam::Freq, 40.0 + 55.0 * b), Band(b, BandParam::Gain, b % 2 ? 9.0 : -7.0),
                      Band(b, BandParam::Q, 0.3 + 0.05 * b)});
    }
    all.push_back(s);
  }
  {
    Scenario s{"one first-order low pass, 192 kHz",
               192000.0,
               9000,
               {Band(0, BandParam::On, 1.0), Band(0, BandParam::Shape, 1.0), Band(0, BandParam::Freq, 300.0)},
               {},
               false};
    all.push_back(s);
  }
  {
    // 2x oversampled; gain, frequency and Q automated at odd frames, and the
    // host's bypass switched (a cross-fade with the delayed input).
    Scenario s{"8 high shelves automated, bypass switched, 48 kHz", 48000.0, 6000, {}, {}, false};
    for (int b = 0; b < 8; ++b) {
      s.state.insert(s.state.end(), {Band(b, BandParam::On, 1.0), Band(b, BandParam::Shape, b % 2 ? 8.0 : 9.0),
                                     Band(b, BandParam::Freq, 2000.0 + 1500.0 * b), Band(b, BandParam::Gain, 6.0)});
      Automate(s, Id(b, BandParam::Gain), {-9.0, 4.5, 12.0}, 301 + 7 * b, 977);
      Automate(s, Id(b, BandParam::Freq), {900.0, 5100.0}, 413 + 3 * b, 1231);
      Automate(s, Id(b, BandParam::Q), {2.0, 0.5, 5.0}, 157 + 11 * b, 1499);
    }
    Automate(s, kBypassId, {1.0, 0.0}, 1001, 1900);
    SortPoints(s);
    all.push_back(s);
  }
  {
    // Every shape, and every band setting changing at single frames: shape,
    // on/off, order (the Q of Butterworth shapes), source, mute and solo;
    // some bands saturate.
    Scenario s{"36 mixed bands automated, 44.1 kHz", 44100.0, 8000, {}, {}, false};
    for (int b = 0; b < 36; ++b) {
      s.state.insert(
          s.state.end(),
          {Band(b, BandParam::On, b % 9 == 8 ? 0.0 : 1.0), Band(b, BandParam::Shape, static_cast<double>(b % 15)),
           Band(b, BandParam::Freq, 60.0 * std::pow(1.19, b)), Band(b, BandParam::Gain, (b % 7) - 3.0),
           Band(b, BandParam::Q, 0.5 + 0.2 * (b % 6)), Band(b, BandParam::Source, static_cast<double>(b % 3)),
           Band(b, BandParam::SatOn, b % 10 == 4 ? 1.0 : 0.0), Band(b, BandParam::SatAmount, 6.0)});
      Automate(s, Id(b, BandParam::Gain), {5.0, -6.0}, 101 + 13 * b, 1301);
      Automate(s, Id(b, BandParam::Freq), {150.0 + 200.0 * b, 8000.0 - 150.0 * b}, 523 + 17 * b, 1907);
      Automate(s, Id(b, BandParam::Q), {3.0, 0.7, 6.0}, 777 + 19 * b, 2203);
    }
    for (int b : {3, 11, 20}) Automate(s, Id(b, BandParam::Shape), {9.0, 12.0, 4.0}, 1111 + b, 1667);
    Automate(s, Id(30, BandParam::On), {1.0, 0.0}, 2999, 1003);
    Automate(s, Id(5, BandParam::Source), {2.0, 1.0, 0.0}, 1717, 1201);
    Automate(s, Id(7, BandParam::Mute), {1.0, 0.0}, 2345, 1777);
    Automate(s, Id(14, BandParam::Solo), {1.0, 0.0}, 4001, 1500);
    SortPoints(s);
    all.push_back(s);
  }
  {
    // A shape's return (A -> B -> C -> A) and the start-up of a soloed band.
    Scenario s{"8 bands with shape returns and a solo, 96 kHz", 96000.0, 16000, {}, {}, false};
    for (int b = 0; b < 8; ++b) {
      s.state.insert(s.state.end(),
                     {Band(b, BandParam::On, 1.0), Band(b, BandParam::Shape, static_cast<double>((b * 4) % 15)),
                      Band(b, BandParam::Freq, 250.0 + 900.0 * b), Band(b, BandParam::Gain, 8.0 - 2.0 * b),
                      Band(b, BandParam::Q, 1.5)});
      Automate(s, Id(b, BandParam::Shape),
               {static_cast<double>((b * 4 + 3) % 15), 13.0, static_cast<double>((b * 4) % 15)}, 1999 + 37 * b, 3001);
    }
    s.state.push_back(Band(6, BandParam::Solo, 1.0));
    Automate(s, Id(6, BandParam::Solo), {0.0, 1.0}, 9000, 4001);
    SortPoints(s);
    all.push_back(s);
  }
  {
    // Rules applied once per block: dynamics, analog emulation, constant
    // loudness.
    Scenario s{"36 bands with dynamics, analog and constant loudness, 48 kHz", 48000.0, 24000, {}, {}, true};
    for (int b = 0; b < 36; ++b) {
      s.state.insert(s.state.end(),
                     {Band(b, BandParam::On, 1.0), Band(b, BandParam::Shape, 4.0),
                      Band(b, BandParam::Freq, 80.0 * std::pow(1.17, b)), Band(b, BandParam::Gain, b % 2 ? 6.0 : -6.0),
                      Band(b, BandParam::DynOn, b % 3 == 0 ? 1.0 : 0.0), Band(b, BandParam::DynThreshold, -30.0),
                      Band(b, BandParam::Analog, b % 4 == 1 ? 1.0 : 0.0)});
    }
    s.state.push_back(Global(zc::GlobalParam::ConstantLoudness, 1.0));
    all.push_back(s);
  }
  return all;
}

TEST_F(BlockSizes, EveryBlockSizeSoundsAsBlocksOf512) {
  const std::vector<std::pair<std::string, std::vector<int>>> hosts{
      {"1", {1}}, {"7", {7}}, {"64", {64}}, {"4096", {4096}}, {"varying", kVarying}};
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(s.name);
    const std::vector<uint8_t> state = StateOf(s);
    const std::vector<double> reference = Render(s, state, {512});
    const double peak = Peak(reference);
    ASSERT_GT(peak, 0.01);
    for (const auto& [blocks, sizes] : hosts) {
      const std::vector<double> out = Render(s, state, sizes);
      double worst = 0.0;
      std::size_t at = 0;
      for (std::size_t i = 0; i < out.size(); ++i) {
        const double d = std::abs(out[i] - reference[i]);
        if (d > worst) {
          worst = d;
          at = i;
        }
      }
      const double peakDb = 20.0 * std::log10(Peak(out) / peak);
      std::printf("%-72s blocks %-7s difference %.3g of the peak (frame %zu), peak %+.3f dB\n", s.name.c_str(),
                  blocks.c_str(), worst / peak, at % static_cast<std::size_t>(s.frames), peakDb);
      if (s.perBlockRules) {
        EXPECT_LE(peakDb, 0.5) << "blocks of " << blocks;
      } else {
        EXPECT_LE(worst, 1e-9 * peak) << "blocks of " << blocks << ", frame " << at % s.frames;
      }
    }
  }
}

} // namespace
