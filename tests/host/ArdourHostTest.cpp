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
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kScanner = "/usr/lib/ardour7/ardour-vst3-scanner";
const fs::path kLua = "/usr/bin/ardour7-lua";

struct ShellRun {
  int status = -1;
  std::string output;
};

ShellRun Shell(const std::string& command)
{
  ShellRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  run.status = pclose(pipe);
  return run;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::string ReadText(const fs::path& p)
{
  std::ifstream in(p);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ArdourHost : public ::testing::Test {
 protected:
  void SetUp() override
  {
    if (!fs::exists(kScanner) || !fs::exists(kLua)) GTEST_SKIP() << "Ardour 7 is not installed";
    char pattern[] = "/tmp/zc-ardour-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
    bundle = home / ".vst3" / "ZendraCorvaneMK2.vst3";
    module = bundle / "Contents" / ZC_ARCH_DIR / "ZendraCorvaneMK2.so";
    fs::create_directories(bundle.parent_path());
    fs::copy(ZC_VST3_BUNDLE_PATH, bundle, fs::copy_options::recursive);
    // The cache is trusted only when it is newer than the module, to the second.
    ASSERT_EQ(Shell("touch -d '1 minute ago' " + Quoted(module)).status, 0);
  }
  void TearDown() override
  {
    if (!home.empty()) fs::remove_all(home);
  }

  std::string Environment() const
  {
    return "env HOME=" + Quoted(home) + " XDG_CACHE_HOME=" + Quoted(home / ".cache") +
           " XDG_CONFIG_HOME=" + Quoted(home / ".config") + " XDG_DATA_HOME=" + Quoted(home / ".local/share") + " ";
  }
  ShellRun Scan() const
  {
    return Shell(Environment() + "LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 " + Quoted(kScanner) + " -f -v " +
                 Quoted(bundle));
  }
  fs::path CacheFile() const
  {
    const ShellRun sha = Shell("printf '%s' " + Quoted(module) + " | sha1sum");
    return home / ".cache" / "ardour7" / "vst" / (sha.output.substr(0, 40) + ".v3i");
  }

  fs::path home, bundle, module;
};

TEST_F(ArdourHost, ScannerAcceptsTheBundleAndCachesItsClass)
{
  const ShellRun scan = Scan();
  // The scanner exits with 0 even for a plug-in it rejects: the output and the cache decide.
  EXPECT_NE(scan.output.find("Found Plugin: ZendraCorvaneMK2"), std::string::npos) << scan.output;
  const fs::path cache = CacheFile();
  ASSERT_TRUE(fs::exists(cache)) << scan.output;
  const std::string xml = ReadText(cache);
  for (const char* want : {"uid=\"F2AEE70D00DE4F4E5A6472615A4D4369\"", "name=\"ZendraCorvaneMK2\"",
                           "vendor=\"Zendra\"", "category=\"Fx|Equalizer\"", "version=\"2.0.4\"",
                           "sdk-version=\"VST 3.7.12\"", "n_inputs=\"2\"", "n_outputs=\"2\"",
                           "n_aux_inputs=\"2\"", "n_midi_inputs=\"0\""}) {
    EXPECT_NE(xml.find(want), std::string::npos) << want << "\n" << xml;
  }
}

struct Level {
  sf_count_t frames = 0;
  std::vector<double> rms;  // per channel
};

Level Measure(const fs::path& file)
{
  Level level;
  SF_INFO info{};
  SNDFILE* in = sf_open(file.c_str(), SFM_READ, &info);
  if (in == nullptr) return level;
  std::vector<double> samples(static_cast<std::size_t>(info.frames * info.channels));
  level.frames = sf_readf_double(in, samples.data(), info.frames);
  sf_close(in);
  // The second half only: the session's start-up transient stays out of the level.
  const auto channels = static_cast<std::size_t>(info.channels);
  const auto frames = static_cast<std::size_t>(level.frames);
  for (std::size_t c = 0; c < channels; ++c) {
    double sum = 0.0;
    for (std::size_t f = frames / 2; f < frames; ++f) sum += samples[f * channels + c] * samples[f * channels + c];
    const std::size_t count = frames - frames / 2;
    level.rms.push_back(count == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(count)));
  }
  return level;
}

TEST_F(ArdourHost, HeadlessSessionRunsAudioThroughThePlugin)
{
  const ShellRun scan = Scan();
  ASSERT_TRUE(fs::exists(CacheFile())) << scan.output;
  const fs::path exports = home / "export";
  // Ardour 7.3 sometimes aborts in its own export clean-up (seen with no plug-in
  // inserted at all), so a session that did not report its export is run again.
  const auto runSession = [&](const std::string& name, bool withPlugin) {
    ShellRun run;
    for (int attempt = 0; attempt < 3; ++attempt) {
      fs::remove_all(home / ("session-" + name));
      run = Shell(Environment() + "ZC_SESSION_DIR=" + Quoted(home / ("session-" + name)) +
                  " ZC_EXPORT_DIR=" + Quoted(exports) + " ZC_EXPORT_NAME=" + name +
                  " ZC_WITH_PLUGIN=" + (withPlugin ? "1" : "0") + " timeout 300 " + Quoted(kLua) + " " +
                  Quoted(ZC_HOST_LUA_SCRIPT));
      if (run.output.find("export " + name + " true") != std::string::npos && run.status == 0) break;
    }
    return run;
  };
  const ShellRun plain = runSession("reference", false);
  EXPECT_NE(plain.output.find("export reference true"), std::string::npos) << plain.output;
  const ShellRun lua = runSession("processed", true);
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
    ASSERT_GT(reference.rms[c], 0.1) << "the generator's noise reached channel " << c;
    EXPECT_NEAR(20.0 * std::log10(processed.rms[c] / reference.rms[c]), 0.0, 3.0) << "channel " << c;
  }
}

}  // namespace
