// zc-vst3host: a small VST3 host. Loads a bundle only through its exported
// functions and the VST3 binary interface, prints what the factory and the
// plug-in announce, and runs audio files through the plug-in.

#if !defined(_WIN32)
#include "tools/vst3host/EditorHost.h"
#endif
#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/LoadedModule.h"
#include "tools/vst3host/PluginInstance.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace zc::vst3host;
using iplug::vst3::ToUtf8;

// Prints every mode's usage to standard error and returns 2, which the modes and main pass on as
// the exit status for bad arguments.
int Usage() {
  std::fprintf(stderr, "usage:\n"
                       "  zc-vst3host info BUNDLE\n"
                       "      factory and class information, then every parameter\n"
                       "  zc-vst3host render BUNDLE IN OUT [--block N] [--state FILE] [--save-state FILE]\n"
                       "                     [--set ID=VALUE]...\n"
                       "      runs the audio file IN through the plug-in in blocks of N frames (512) at\n"
                       "      the file's rate and writes OUT; --state applies a saved state first,\n"
                       "      --set a plain parameter value, --save-state writes the state afterwards\n"
                       "  zc-vst3host tone OUT [--rate HZ] [--seconds S] [--channels N] [--freq HZ] [--level DBFS]\n"
                       "      writes a sine test signal (48000 Hz, 1 s, 2 channels, 1000 Hz, -12 dBFS)\n"
                       "  zc-vst3host editor BUNDLE [--screenshot OUT.png] [--seconds S] [--instances N]\n"
                       "                     [--reopen] [--destroy-open]\n"
                       "      opens the plug-in's editor in an X11 window of this host (DISPLAY), waits\n"
                       "      for the page to be drawn and prints the times; --seconds keeps it open,\n"
                       "      --screenshot then writes the window as a PNG, --instances 2 opens two\n"
                       "      instances' editors at once (one above the other), --reopen closes and opens each again,\n"
                       "      --destroy-open releases the instances with their editors still open\n");
  return 2;
}

// Each of the 16 bytes becomes two uppercase hex digits, so the result is always 32 characters; a
// byte 0x0A gives "0A". hex holds two digits and the terminator.
std::string ClassIdText(const v3_tuid id) {
  std::string text;
  char hex[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(hex, sizeof hex, "%02X", id[i]);
    text += hex;
  }
  return text;
}

// One bundle with one plug-in instance. Members are destroyed in reverse order, so plugin goes
// before handler and host, and module, the loaded bundle, goes last.
struct Session {
  std::unique_ptr<LoadedModule> module;
  HostApplication host{"zc-vst3host"};
  HostComponentHandler handler;
  v3_class_info_2 info{};
  std::unique_ptr<PluginInstance> plugin;
};

// On failure it prints the reason and returns false, leaving a partly filled Session for the
// caller to destroy. On success the instance exists for the class FindEffectClass reported into
// s.info.
bool Open(const std::string& bundle, Session& s) {
  std::string error;
  s.module = LoadedModule::Load(bundle, error);
  if (!s.module) {
    std::fprintf(stderr, "zc-vst3host: %s\n", error.c_str());
    return false;
  }
  if (FindEffectClass(s.module->Factory(), s.info) < 0) {
    std::fprintf(stderr, "zc-vst3host: the bundle offers no audio effect class\n");
    return false;
  }
  s.plugin = PluginInstance::Create(s.module->Factory(), s.info.class_id, s.host.Interface(), error);
  if (!s.plugin) {
    std::fprintf(stderr, "zc-vst3host: %s\n", error.c_str());
    return false;
  }
  (*s.plugin->Controller())->set_component_handler(s.plugin->Controller(), s.handler.Interface());
  return true;
}

// Prints the factory, each class it describes, the audio buses, latency, tail and 64-bit support,
// then every parameter with its default shown as the plug-in formats it.
int Info(const std::string& bundle) {
  Session s;
  if (!Open(bundle, s)) return 1;
  v3_plugin_factory** factory = s.module->Factory();
  v3_factory_info fi{};
  v3_cpp_obj(factory)->get_factory_info(factory, &fi);
  std::printf("factory: vendor \"%s\" url \"%s\" email \"%s\" flags %d\n", fi.vendor, fi.url, fi.email, fi.flags);
  const int32_t classes = v3_cpp_obj(factory)->num_classes(factory);
  std::printf("classes: %d\n", classes);
  // nullptr when the factory lacks the second factory interface; the class loop is then skipped.
  // The reference it returns is released below.
  auto** factory2 = Query<v3_plugin_factory_2>(factory, v3_plugin_factory_2_iid);
  for (int32_t i = 0; factory2 != nullptr && i < classes; ++i) {
    v3_class_info_2 ci{};
    // A class whose information cannot be read is skipped, so class numbers can have gaps in the
    // output.
    if (v3_cpp_obj(factory2)->get_class_info_2(factory2, i, &ci) != V3_OK) continue;
    std::printf("class %d: id %s\n  category \"%s\" name \"%s\" flags %u cardinality 0x%X\n", i,
                ClassIdText(ci.class_id).c_str(), ci.category, ci.name, ci.class_flags,
                static_cast<unsigned>(ci.cardinality));
    std::printf("  subcategories \"%s\" vendor \"%s\" version \"%s\" sdk \"%s\"\n", ci.sub_categories, ci.vendor,
                ci.version, ci.sdk_version);
  }
  if (factory2 != nullptr) iplug::vst3::ReleaseOf(factory2);

  v3_component** component = s.plugin->Component();
  v3_audio_processor** processor = s.plugin->Processor();
  // Audio buses only, inputs first; event buses are not listed.
  for (int32_t dir : {V3_INPUT, V3_OUTPUT}) {
    const int32_t buses = v3_cpp_obj(component)->get_bus_count(component, V3_AUDIO, dir);
    for (int32_t b = 0; b < buses; ++b) {
      v3_bus_info bi{};
      v3_cpp_obj(component)->get_bus_info(component, V3_AUDIO, dir, b, &bi);
      std::printf("%s bus %d: \"%s\" %d channel(s) %s\n", dir == V3_INPUT ? "input" : "output", b,
                  ToUtf8(bi.bus_name, 128).c_str(), bi.channel_count, bi.bus_type == V3_MAIN ? "main" : "aux");
    }
  }
  std::printf("latency: %u tail: %u 64-bit: %s\n", v3_cpp_obj(processor)->get_latency_samples(processor),
              v3_cpp_obj(processor)->get_tail_samples(processor),
              v3_cpp_obj(processor)->can_process_sample_size(processor, V3_SAMPLE_64) == V3_OK ? "yes" : "no");

  v3_edit_controller** controller = s.plugin->Controller();
  const int32_t count = v3_cpp_obj(controller)->get_parameter_count(controller);
  std::printf("parameters: %d\n", count);
  for (int32_t i = 0; i < count; ++i) {
    v3_param_info pi{};
    if (v3_cpp_obj(controller)->get_parameter_info(controller, i, &pi) != V3_OK) continue;
    v3_str_128 shown{};
    // The result is not checked; shown was zeroed, so it prints empty if the plug-in writes
    // nothing.
    v3_cpp_obj(controller)->get_parameter_string_for_value(controller, pi.param_id, pi.default_normalised_value, shown);
    std::printf("%u\t%s\t%s\tsteps %d\tdefault %.6f (%s)\tflags 0x%X\n", pi.param_id, ToUtf8(pi.title, 128).c_str(),
                ToUtf8(pi.units, 128).c_str(), pi.step_count, pi.default_normalised_value, ToUtf8(shown, 128).c_str(),
                static_cast<unsigned>(pi.flags));
  }
  return 0;
}

// Accumulates over all channels together. Db maps 0 to minus infinity; a peak of 0.5 gives
// 20·log10(0.5) ≈ -6.02 dBFS.
struct Levels {
  double peak = 0.0;
  double sumSquares = 0.0;
  std::size_t samples = 0;

  void Add(double v) {
    peak = std::max(peak, std::fabs(v));
    sumSquares += v * v;
    ++samples;
  }
  static double Db(double linear) { return linear > 0.0 ? 20.0 * std::log10(linear) : -INFINITY; }
  void Print(const char* what) const {
    // With no samples the rms is 0 and prints as minus infinity.
    const double rms = samples > 0 ? std::sqrt(sumSquares / static_cast<double>(samples)) : 0.0;
    std::printf("%s: peak %.2f dBFS, rms %.2f dBFS\n", what, Db(peak), Db(rms));
  }
};

// Reads the whole file; false only when it cannot be opened.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Decodes the input file into memory, prepares the plug-in (state, start, parameter changes), runs
// the file through it block by block, writes the aligned result in the input's format and
// optionally saves the state. Any failure returns 1 after a message.
int Render(int argc, char** argv) {
  if (argc < 5) return Usage();
  const std::string bundle = argv[2], inPath = argv[3], outPath = argv[4];
  int32_t block = 512;
  std::string statePath, saveStatePath;
  std::vector<std::pair<v3_param_id, double>> sets;
  // Every option takes a value, so an option given last without one is a usage error. A repeated
  // option keeps its last value, except --set, whose values accumulate.
  for (int i = 5; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    if (arg == "--block") {
      // atoi gives 0 for text that is not a number, which the check below rejects.
      block = std::atoi(value);
    } else if (arg == "--state") {
      statePath = value;
    } else if (arg == "--save-state") {
      saveStatePath = value;
    } else if (arg == "--set") {
      const char* eq = std::strchr(value, '=');
      if (eq == nullptr) return Usage();
      // The decimal ID before '=' (strtoul stops there) and the plain value after it; "--set
      // 3=0.5" sets parameter 3 to the plain value 0.5.
      sets.emplace_back(static_cast<v3_param_id>(std::strtoul(value, nullptr, 10)), std::strtod(eq + 1, nullptr));
    } else {
      return Usage();
    }
  }
  if (block <= 0) return Usage();

  SF_INFO inInfo{};
  SNDFILE* in = sf_open(inPath.c_str(), SFM_READ, &inInfo);
  if (in == nullptr) {
    std::fprintf(stderr, "zc-vst3host: cannot read %s: %s\n", inPath.c_str(), sf_strerror(nullptr));
    return 1;
  }
  const int32_t channels = inInfo.channels;
  std::vector<double> interleaved(static_cast<std::size_t>(inInfo.frames) * static_cast<std::size_t>(channels));
  // The frames actually read can be fewer than the header claims; only those are processed and
  // expected in the output.
  const sf_count_t frames = sf_readf_double(in, interleaved.data(), inInfo.frames);
  sf_close(in);

  Session s;
  if (!Open(bundle, s)) return 1;
  if (!statePath.empty()) {
    std::vector<uint8_t> state;
    // The state goes in before Start; an unreadable file and a refused state give the same
    // message.
    if (!ReadFile(statePath, state) || !s.plugin->LoadState(state)) {
      std::fprintf(stderr, "zc-vst3host: the plug-in did not accept the state in %s\n", statePath.c_str());
      return 1;
    }
  }
  std::string error;
  // The file's channel count is used for both input and output, and block is the largest block the
  // plug-in will be given.
  if (!s.plugin->Start(static_cast<double>(inInfo.samplerate), block, channels, error)) {
    std::fprintf(stderr, "zc-vst3host: %s\n", error.c_str());
    return 1;
  }
  v3_audio_processor** processor = s.plugin->Processor();
  v3_edit_controller** controller = s.plugin->Controller();
  // Read after Start, so the latency matches the sample rate and block size just set.
  const uint32_t latency = v3_cpp_obj(processor)->get_latency_samples(processor);

  HostParamChanges changes;
  for (const auto& [id, plain] : sets) {
    // When QueueFor gives no queue the value is dropped without a message. Each value is converted
    // to normalised form and placed at sample offset 0.
    if (HostParamValueQueue* q = changes.QueueFor(id)) {
      q->Add(0, v3_cpp_obj(controller)->plain_parameter_to_normalised(controller, id, plain));
    }
  }

  // Run the file and then the plug-in's latency in silence, dropping as many
  // frames at the start so the result lines up with the input.
  const auto total = static_cast<std::size_t>(frames) + latency;
  // One planar buffer per channel, sized for a full block and reused for every block; the pointer
  // arrays below stay valid because the buffers never grow.
  std::vector<std::vector<double>> inBuf(static_cast<std::size_t>(channels),
                                         std::vector<double>(static_cast<std::size_t>(block)));
  std::vector<std::vector<double>> outBuf = inBuf;
  std::vector<double*> inPtr, outPtr;
  for (int32_t c = 0; c < channels; ++c) {
    inPtr.push_back(inBuf[static_cast<std::size_t>(c)].data());
    outPtr.push_back(outBuf[static_cast<std::size_t>(c)].data());
  }
  std::vector<double> result;
  result.reserve(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
  Levels inLevels, outLevels;
  // The last block is shorter: 1000 file frames with latency 64 make total 1064, processed as 512,
  // 512 and 40 frames.
  for (std::size_t pos = 0; pos < total; pos += static_cast<std::size_t>(block)) {
    const auto n = static_cast<int32_t>(std::min<std::size_t>(static_cast<std::size_t>(block), total - pos));
    for (int32_t f = 0; f < n; ++f) {
      for (int32_t c = 0; c < channels; ++c) {
        const std::size_t frame = pos + static_cast<std::size_t>(f);
        // Past the file's frames silence is fed, and only the file's own samples count towards the
        // input levels.
        const double v = frame < static_cast<std::size_t>(frames)
                             ? interleaved[frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)]
                             : 0.0;
        inBuf[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)] = v;
        if (frame < static_cast<std::size_t>(frames)) inLevels.Add(v);
      }
    }
    // The parameter changes accompany only the first block, so each is applied once; later blocks
    // get no changes.
    const v3_result r = s.plugin->Process(inPtr.data(), outPtr.data(), channels, n,
                                          pos == 0 && changes.Count() > 0 ? changes.Interface() : nullptr);
    if (r != V3_OK) {
      std::fprintf(stderr, "zc-vst3host: process failed (%d)\n", r);
      return 1;
    }
    for (int32_t f = 0; f < n; ++f) {
      // Output frames before the latency are dropped; with latency 64 the first 64 are skipped,
      // leaving exactly the file's frame count, interleaved again.
      if (pos + static_cast<std::size_t>(f) < latency) continue;
      for (int32_t c = 0; c < channels; ++c) {
        const double v = outBuf[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)];
        result.push_back(v);
        outLevels.Add(v);
      }
    }
  }
  s.plugin->Stop();

  // The output takes the input's rate, channels and format; frames is reset since libsndfile
  // counts frames while writing.
  SF_INFO outInfo = inInfo;
  outInfo.frames = 0;
  SNDFILE* out = sf_open(outPath.c_str(), SFM_WRITE, &outInfo);
  if (out == nullptr) {
    std::fprintf(stderr, "zc-vst3host: cannot write %s: %s\n", outPath.c_str(), sf_strerror(nullptr));
    return 1;
  }
  // Float samples beyond ±1 are clipped instead of wrapping when the format stores integers.
  sf_command(out, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // The number of frames kept, which equals the frames read when every block was processed.
  const auto written = sf_writef_double(out, result.data(), static_cast<sf_count_t>(result.size()) / channels);
  sf_close(out);
  if (written != frames) {
    std::fprintf(stderr, "zc-vst3host: wrote %lld of %lld frames\n", static_cast<long long>(written),
                 static_cast<long long>(frames));
    return 1;
  }
  if (!saveStatePath.empty()) {
    std::vector<uint8_t> state;
    // The file is created before the state is asked for, so it exists even when saving fails.
    std::ofstream file(saveStatePath, std::ios::binary);
    if (!s.plugin->SaveState(state) ||
        !file.write(reinterpret_cast<const char*>(state.data()), static_cast<std::streamsize>(state.size()))) {
      std::fprintf(stderr, "zc-vst3host: cannot save the state to %s\n", saveStatePath.c_str());
      return 1;
    }
  }
  std::printf("rendered %lld frames, %d channel(s) at %d Hz in blocks of %d, latency %u\n",
              static_cast<long long>(frames), channels, inInfo.samplerate, block, latency);
  inLevels.Print("input");
  outLevels.Print("output");
  return 0;
}

// Writes a sine as a 32-bit float WAV file with the same sample in every channel, starting at
// phase 0.
int Tone(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string outPath = argv[2];
  double rate = 48000.0, seconds = 1.0, freq = 1000.0, level = -12.0;
  int channels = 2;
  // Options come in name–value pairs; an odd count is rejected after the loop, and values that are
  // not numbers read as 0.
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    const double value = std::strtod(argv[i + 1], nullptr);
    if (arg == "--rate")
      rate = value;
    else if (arg == "--seconds")
      seconds = value;
    else if (arg == "--channels")
      channels = static_cast<int>(value);
    else if (arg == "--freq")
      freq = value;
    else if (arg == "--level")
      level = value;
    else
      return Usage();
  }
  // The negated comparisons also reject NaN; only mono or stereo is allowed.
  if ((argc - 3) % 2 != 0 || !(rate >= 1.0) || !(seconds > 0.0) || channels < 1 || channels > 2) return Usage();
  SF_INFO info{};
  // The header holds the truncated rate, while the sine below is computed with the unrounded
  // value.
  info.samplerate = static_cast<int>(rate);
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* out = sf_open(outPath.c_str(), SFM_WRITE, &info);
  if (out == nullptr) {
    std::fprintf(stderr, "zc-vst3host: cannot write %s: %s\n", outPath.c_str(), sf_strerror(nullptr));
    return 1;
  }
  // Truncated: 44100 Hz for 0.5 s gives 22050 frames.
  const auto frames = static_cast<std::size_t>(rate * seconds);
  // dBFS to linear amplitude: -12 gives 10^(-0.6) ≈ 0.251.
  const double amplitude = std::pow(10.0, level / 20.0);
  std::vector<double> samples(frames * static_cast<std::size_t>(channels));
  for (std::size_t f = 0; f < frames; ++f) {
    const double v = amplitude * std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(f) / rate);
    for (int c = 0; c < channels; ++c)
      samples[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = v;
  }
  const auto written = sf_writef_double(out, samples.data(), static_cast<sf_count_t>(frames));
  sf_close(out);
  // Exit status 0 only when every frame was written.
  return written == static_cast<sf_count_t>(frames) ? 0 : 1;
}

// The editor mode needs X11 and the Linux editor view.
#if !defined(_WIN32)
void PrintEdits(const HostComponentHandler& handler) {
  // Kind 'p' is a value change with its value, 'b' a begin; any other kind prints as an end.
  for (const HostComponentHandler::Edit& edit : handler.edits) {
    if (edit.kind == 'p') {
      std::printf("edit perform %u %.6f\n", edit.id, edit.value);
    } else {
      std::printf("edit %s %u\n", edit.kind == 'b' ? "begin" : "end", edit.id);
    }
  }
}

// Opens one or two instances, each with its own frame and audio feed, opens every editor and waits
// for its page, optionally reopens, keeps the editors open, takes a screenshot, then tears down.
// It fails when any run-loop registration is left afterwards.
int Editor(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string bundle = argv[2];
  std::string screenshot;
  double seconds = 0.0;
  int instances = 1;
  bool reopen = false;
  bool destroyOpen = false;
  // Flags stand alone; an option that needs a value is unknown when nothing follows it, so
  // "--seconds" given last is a usage error.
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--reopen") {
      reopen = true;
    } else if (arg == "--destroy-open") {
      destroyOpen = true;
    } else if (i + 1 < argc && arg == "--screenshot") {
      screenshot = argv[++i];
    } else if (i + 1 < argc && arg == "--seconds") {
      seconds = std::strtod(argv[++i], nullptr);
    } else if (i + 1 < argc && arg == "--instances") {
      instances = std::atoi(argv[++i]);
    } else {
      return Usage();
    }
  }
  // The negated comparison rejects a NaN duration; one or two instances only.
  if (!(seconds >= 0.0) || instances < 1 || instances > 2) return Usage();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "zc-vst3host: cannot open the X display (is DISPLAY set?)\n");
    return 1;
  }
  int status = 0;
  {
    HostRunLoop loop(display);
    std::vector<std::unique_ptr<Session>> sessions;
    std::vector<std::unique_ptr<EditorFrame>> frames;
    std::vector<std::unique_ptr<AudioFeed>> audio;
    // Opens the editors in order and waits up to 60 s for each page; the first failure stops it
    // and returns false, and a page that is not drawn is still captured to the screenshot path
    // when one was given.
    const auto openAll = [&] {
      for (std::size_t i = 0; i < sessions.size(); ++i) {
        std::string error;
        if (!frames[i]->Open(sessions[i]->plugin->Controller(), error)) {
          std::fprintf(stderr, "zc-vst3host: instance %zu: %s\n", i + 1, error.c_str());
          return false;
        }
        const auto start = std::chrono::steady_clock::now();
        if (!WaitForDrawnPage(loop, *frames[i], std::chrono::seconds(60))) {
          std::fprintf(stderr, "zc-vst3host: instance %zu: the page was not drawn within 60 s\n", i + 1);
          if (!screenshot.empty()) WritePng(frames[i]->Capture(), screenshot);
          return false;
        }
        // The frame's attach time plus the wait; an attach of 120 ms and a wait of 800 ms print
        // 920 ms.
        const auto drawn = frames[i]->AttachTime() + std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         std::chrono::steady_clock::now() - start);
        std::printf("instance %zu: attached in %lld ms, page drawn %lld ms after attach (looked at every 50 ms)\n",
                    i + 1, static_cast<long long>(frames[i]->AttachTime().count()),
                    static_cast<long long>(drawn.count()));
        // Every size change the view requested so far.
        for (const v3_view_rect& r : frames[i]->ResizeRequests()) {
          std::printf("instance %zu: resizeView %dx%d\n", i + 1, r.right - r.left, r.bottom - r.top);
        }
        const v3_view_rect size = frames[i]->ViewSize();
        std::printf("instance %zu: view size %dx%d\n", i + 1, size.right - size.left, size.bottom - size.top);
      }
      return true;
    };
    for (int i = 0; i < instances; ++i) {
      sessions.push_back(std::make_unique<Session>());
      if (!Open(bundle, *sessions.back())) return 1;
      // One above the other on the screen.
      frames.push_back(std::make_unique<EditorFrame>(display, loop, 0, i * 500));
      // The feed starts before any editor opens, so each plug-in processes audio while its page
      // loads and draws.
      audio.push_back(std::make_unique<AudioFeed>(*sessions.back()->plugin));
      std::string error;
      if (!audio.back()->Start(error)) {
        std::fprintf(stderr, "zc-vst3host: %s\n", error.c_str());
        return 1;
      }
    }
    bool ok = openAll();
    if (ok && reopen) {
      // All editors close, the loop runs 200 ms for pending work, then they open again and their
      // times print once more.
      for (auto& frame : frames) frame->Close();
      loop.Run(std::chrono::milliseconds(200));
      ok = openAll();
    }
    if (ok && seconds > 0.0) loop.Run(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000.0)));
    if (ok && !screenshot.empty()) {
      // Only the first instance's window is captured.
      if (!WritePng(frames.front()->Capture(), screenshot)) {
        std::fprintf(stderr, "zc-vst3host: cannot write %s\n", screenshot.c_str());
        ok = false;
      } else {
        std::printf("screenshot: %s\n", screenshot.c_str());
      }
    }
    // For each instance its edits are printed and its audio stopped before the editor or instance
    // goes.
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      PrintEdits(sessions[i]->handler);
      audio[i]->Stop();
      if (destroyOpen) {
        // The instance goes first, its editor still attached; then the view
        // is let go without removed(); the module stays loaded until then.
        sessions[i]->plugin.reset();
        frames[i]->DropView();
        sessions[i].reset();
      } else {
        // Normal order: the editor closes before its instance and module are released.
        frames[i]->Close();
        sessions[i].reset();
      }
    }
    // All frames go before counting, so any registration left means something not unregistered;
    // that makes the exit status 1.
    frames.clear();
    std::printf("run-loop registrations left: %zu\n", loop.Registrations());
    status = ok && loop.Registrations() == 0 ? 0 : 1;
  }
  XCloseDisplay(display);
  return status;
}
#endif

} // namespace

// The first argument selects the mode; info needs its bundle here, the other modes check their own
// arguments. An unknown or missing mode prints the usage and exits with 2.
int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "info") == 0) return Info(argv[2]);
  if (argc >= 2 && std::strcmp(argv[1], "render") == 0) return Render(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "tone") == 0) return Tone(argc, argv);
#if !defined(_WIN32)
  if (argc >= 2 && std::strcmp(argv[1], "editor") == 0) return Editor(argc, argv);
#endif
  return Usage();
}
