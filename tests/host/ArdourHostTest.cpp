// Ardour (Debian's 7.x) as a real VST3 host: its scanner must accept the bundle
// and a headless Lua session must run audio through it. Every run gets its own
// HOME and XDG folders and a time limit.

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kScanner = "/usr/lib/ardour7/ardour-vst3-scanner";
const fs::path kLua = "/usr/bin/ardour7-lua";

struct ShellRun {
  int status = -1;
  std::string output;
};

ShellRun Shell(const std::string& command) {
  ShellRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  run.status = pclose(pipe);
  return run;
}

std::string Quoted(const fs::path& p) { return std::string("'").append(p.string()).append("'"); }

std::string LastLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1); // npos + 1 is 0: a single line
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ArdourHost : public ::testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(kScanner) || !fs::exists(kLua)) GTEST_SKIP() << "Ardour 7 is not installed";
    char pattern[] = "/tmp/zc-ardour-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
    bundle = home / ".vst3" / "ZendraCorvaneMK2.vst3";
    module = bundle / "Contents" / ZC_ARCH_DIR / "ZendraCorvaneMK2.so";
    fs::create_directories(bundle.parent_path());
    fs::copy(ZC_VST3_BUNDLE_PATH, bundle, fs::copy_options::recursive);
    // Ardour reads its user's export presets from its configuration folder.
    fs::create_directories(home / ".config" / "ardour7" / "export");
    fs::copy_file(ZC_HOST_EXPORT_PRESET, home / ".config" / "ardour7" / "export" / "float-session-rate.preset");
    // The cache is trusted only when it is newer than the module, to the second.
    ASSERT_EQ(Shell("touch -d '1 minute ago' " + Quoted(module)).status, 0);
  }
  void TearDown() override {
    if (!home.empty()) fs::remove_all(home);
  }

  std::string Environment() const {
    return "env HOME=" + Quoted(home) + " XDG_CACHE_HOME=" + Quoted(home / ".cache") +
           " XDG_CONFIG_HOME=" + Quoted(home / ".config") + " XDG_DATA_HOME=" + Quoted(home / ".local/share") + " ";
  }
  ShellRun Scan() const {
    return Shell(Environment() + "LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 " + Quoted(kScanner) + " -f -v " +
                 Quoted(bundle));
  }
  // One headless session exporting `name`.wav into exports(). Ardour 7.3's
  // export now and then corrupts its own heap and aborts (about one session
  // in ten here with two busy cores, with or without our plug-in inserted;
  // valgrind finds no fault with it inserted), so a session that did not
  // report its export or did not exit cleanly is run again. The output says
  // how each earlier attempt ended. A session takes under 20 s here even with
  // both cores busy; one that hangs (seen in CI) is cut after 120 s, not 300,
  // and run again like any other.
  ShellRun RunSession(const std::string& name, bool withPlugin, const std::string& settings = "",
                      int seconds = 1) const {
    ShellRun run;
    std::string earlier;
    for (int attempt = 1; attempt <= 6; ++attempt) {
      fs::remove_all(home / ("session-" + name));
      run = Shell(Environment() + "ZC_SESSION_DIR=" + Quoted(home / ("session-" + name)) + " ZC_EXPORT_DIR=" +
                  Quoted(Exports()) + " ZC_EXPORT_NAME=" + name + " ZC_WITH_PLUGIN=" + (withPlugin ? "1" : "0") +
                  " ZC_BAND_SETTINGS='" + settings + "' ZC_EXPORT_SECONDS=" + std::to_string(seconds) +
                  " timeout 120 " + Quoted(kLua) + " " + Quoted(ZC_HOST_LUA_SCRIPT));
      if (run.output.find("export " + name + " true") != std::string::npos && run.status == 0) break;
      earlier += "attempt " + std::to_string(attempt) + " ended with status " + std::to_string(run.status) + ": " +
                 LastLine(run.output) + "\n";
    }
    run.output = earlier + run.output;
    return run;
  }
  fs::path Exports() const { return home / "export"; }
  fs::path CacheFile() const {
    const ShellRun sha = Shell("printf '%s' " + Quoted(module) + " | sha1sum");
    return home / ".cache" / "ardour7" / "vst" / (sha.output.substr(0, 40) + ".v3i");
  }

  fs::path home, bundle, module;
};

TEST_F(ArdourHost, ScannerAcceptsTheBundleAndCachesItsClass) {
  const ShellRun scan = Scan();
  // The scanner exits with 0 even for a plug-in it rejects: the output and the cache decide.
  EXPECT_NE(scan.output.find("Found Plugin: ZendraCorvaneMK2"), std::string::npos) << scan.output;
  const fs::path cache = CacheFile();
  ASSERT_TRUE(fs::exists(cache)) << scan.output;
  const std::string xml = ReadText(cache);
  for (const char* want : {"uid=\"F2AEE70D00DE4F4E5A6472615A4D4369\"", "name=\"ZendraCorvaneMK2\"", "vendor=\"Zendra\"",
                           "category=\"Fx|Equalizer\"", "version=\"2.0.4\"", "sdk-version=\"VST 3.7.12\"",
                           "n_inputs=\"2\"", "n_outputs=\"2\"", "n_aux_inputs=\"2\"", "n_midi_inputs=\"0\""}) {
    EXPECT_NE(xml.find(want), std::string::npos) << want << "\n" << xml;
  }
}

// An exported file's second half per channel: the session's start-up
// transient stays out of every measurement.
struct Export {
  int rate = 0;
  sf_count_t frames = 0; // of the whole file
  std::vector<std::vector<double>> channels;
};

Export ReadExport(const fs::path& file) {
  Export result;
  SF_INFO info{};
  SNDFILE* in = sf_open(file.c_str(), SFM_READ, &info);
  if (in == nullptr) return result;
  std::vector<double> samples(static_cast<std::size_t>(info.frames * info.channels));
  result.frames = sf_readf_double(in, samples.data(), info.frames);
  sf_close(in);
  result.rate = info.samplerate;
  const auto channels = static_cast<std::size_t>(info.channels);
  const auto frames = static_cast<std::size_t>(result.frames);
  result.channels.assign(channels, {});
  for (std::size_t c = 0; c < channels; ++c) {
    for (std::size_t f = frames / 2; f < frames; ++f) result.channels[c].push_back(samples[f * channels + c]);
  }
  return result;
}

struct Level {
  sf_count_t frames = 0;
  std::vector<double> rms; // per channel
};

Level Measure(const fs::path& file) {
  const Export audio = ReadExport(file);
  Level level{audio.frames, {}};
  for (const auto& channel : audio.channels) {
    double sum = 0.0;
    for (double sample : channel) sum += sample * sample;
    level.rms.push_back(channel.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(channel.size())));
  }
  return level;
}

TEST_F(ArdourHost, HeadlessSessionRunsAudioThroughThePlugin) {
  const ShellRun scan = Scan();
  ASSERT_TRUE(fs::exists(CacheFile())) << scan.output;
  const fs::path exports = Exports();
  const ShellRun plain = RunSession("reference", false);
  EXPECT_NE(plain.output.find("export reference true"), std::string::npos) << plain.output;
  const ShellRun lua = RunSession("processed", true);
  EXPECT_NE(lua.output.find("plugin inserted"), std::string::npos) << lua.output;
  EXPECT_NE(lua.output.find("export processed true"), std::string::npos) << lua.output;

  const Level reference = Measure(exports / "reference.wav");
  const Level processed = Measure(exports / "processed.wav");
  ASSERT_GT(reference.frames, 40000) << lua.output;
  ASSERT_GT(processed.frames, 40000) << lua.output;
  ASSERT_EQ(reference.rms.size(), 2u);
  ASSERT_EQ(processed.rms.size(), 2u);
  // With its default settings the plug-in passes the audio through unchanged. The
  // two exports come from separate sessions (Ardour 7.3 aborts on a second export
  // in one session), and the generator's level differs between sessions by up to
  // about 1.5 dB, hence the tolerance: each channel must still carry the audio,
  // neither muted nor doubled.
  for (std::size_t c = 0; c < 2; ++c) {
    ASSERT_GT(reference.rms[c], 0.01) << "the generator's noise reached channel " << c;
    EXPECT_NEAR(20.0 * std::log10(processed.rms[c] / reference.rms[c]), 0.0, 3.0) << "channel " << c;
  }
}

// Mean power of one channel in a band of frequencies, in dB: Goertzel
// filters at every 10 Hz bin of the band over consecutive Hann-windowed
// frames.
double BandPowerDb(const std::vector<double>& x, int rate, double lowHz, double highHz) {
  const std::size_t frame = static_cast<std::size_t>(rate / 10);
  const double binHz = static_cast<double>(rate) / static_cast<double>(frame);
  std::vector<double> windowed(frame);
  double sum = 0.0;
  int count = 0;
  for (std::size_t start = 0; start + frame <= x.size(); start += frame) {
    for (std::size_t i = 0; i < frame; ++i) {
      windowed[i] = x[start + i] * 0.5 *
                    (1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(frame)));
    }
    for (int bin = static_cast<int>(std::ceil(lowHz / binHz)); bin * binHz <= highHz; ++bin) {
      const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * bin / static_cast<double>(frame));
      double s1 = 0.0, s2 = 0.0;
      for (double sample : windowed) {
        const double s0 = sample + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
      }
      sum += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
      ++count;
    }
  }
  return count == 0 ? -999.0 : 10.0 * std::log10(sum / count);
}

// A band at +12 dB Bell, 1 kHz, Q 2 (band 0's parameters, set in Ardour by
// index with plain values) raises the noise around 1 kHz by 12 dB against the
// noise at 3 to 6 kHz, which the bell leaves alone. Levels are compared within
// each export, so the generator's level from session to session does not
// matter; the reference export shows what the generator's noise gives there.
TEST_F(ArdourHost, BandBoostShowsInTheExportedAudio) {
  const ShellRun scan = Scan();
  ASSERT_TRUE(fs::exists(CacheFile())) << scan.output;
  const ShellRun plain = RunSession("noise", false, "", 10);
  ASSERT_NE(plain.output.find("export noise true"), std::string::npos) << plain.output;
  // On, frequency, gain, Q, shape (4 = "Bell").
  const ShellRun boosted = RunSession("boosted", true, "0=1,1=1000,2=12,3=2,6=4", 10);
  ASSERT_NE(boosted.output.find("export boosted true"), std::string::npos) << boosted.output;
  // Ardour reads each value back as the plain value it set (in single precision).
  const std::pair<int, double> readBack[] = {{0, 1.0}, {1, 1000.0}, {2, 12.0}, {3, 2.0}, {6, 4.0}};
  for (const auto& [index, value] : readBack) {
    const std::string tag = "param " + std::to_string(index) + " ";
    const std::size_t at = boosted.output.find(tag);
    ASSERT_NE(at, std::string::npos) << tag << "\n" << boosted.output;
    EXPECT_NEAR(std::strtod(boosted.output.c_str() + at + tag.size(), nullptr), value, 1e-3) << tag;
  }

  const Export noise = ReadExport(Exports() / "noise.wav");
  const Export eq = ReadExport(Exports() / "boosted.wav");
  ASSERT_EQ(noise.channels.size(), 2u);
  ASSERT_EQ(eq.channels.size(), 2u);
  ASSERT_GT(eq.frames, 9 * 48000);
  // Both channels pooled for the level (the noise's own spread is about
  // 0.2 dB there); each channel alone must show the boost too.
  const auto boostOverReference = [](const Export& s, const std::vector<std::size_t>& channels) {
    double boost = 0.0;
    double reference = 0.0;
    for (std::size_t c : channels) {
      boost += std::pow(10.0, BandPowerDb(s.channels[c], s.rate, 970.0, 1030.0) / 10.0);
      reference += std::pow(10.0, BandPowerDb(s.channels[c], s.rate, 3000.0, 6000.0) / 10.0);
    }
    return 10.0 * std::log10(boost / reference);
  };
  const double flat = boostOverReference(noise, {0, 1});
  EXPECT_NEAR(flat, 0.0, 1.0) << "the generator's noise is white";
  EXPECT_NEAR(boostOverReference(eq, {0, 1}) - flat, 12.0, 1.0);
  for (std::size_t c = 0; c < 2; ++c) {
    EXPECT_NEAR(boostOverReference(eq, {c}) - flat, 12.0, 2.0) << "channel " << c;
  }
}

} // namespace
