// Writes a small seed corpus for every fuzz target, made by the plug-in's own
// code: saved states, a user preset file, preferences, and each kind of page
// message. Usage: make_fuzz_seeds <folder>; one sub-folder per target.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "framework/Base64.h"
#include "framework/ByteChunk.h"
#include "framework/PresetFile.h"
#include "plugin/EditorMessages.h"
#include "plugin/Preferences.h"
#include "plugin/ZendraCorvaneMK2.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

void Write(const fs::path& folder, const std::string& name, std::string_view bytes) {
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Text(const iplug::ByteChunk& chunk) {
  return {reinterpret_cast<const char*>(chunk.GetData()), static_cast<std::size_t>(chunk.Size())};
}

std::unique_ptr<zc::ZendraCorvaneMK2> MakePlugin() {
  auto plugin = std::make_unique<zc::ZendraCorvaneMK2>(iplug::InstanceInfo{});
  plugin->SetSampleRate(48000.0);
  plugin->SetBlockSize(64);
  plugin->SetChannelConnections(2, 2);
  plugin->InitialiseParameters();
  plugin->OnReset();
  return plugin;
}

// A state away from the defaults: bands of several shapes, dynamics, solo,
// global switches.
void Shape(zc::ZendraCorvaneMK2& plugin) {
  auto set = [&](int index, double value) {
    plugin.GetParam(index)->Set(value);
    plugin.HandleParameterChange(index, 3, -1);
  };
  for (int band = 0; band < 6; ++band) {
    set(zc::BandParamIndex(band, zc::BandParam::On), 1.0);
    set(zc::BandParamIndex(band, zc::BandParam::Shape), band * 2);
    set(zc::BandParamIndex(band, zc::BandParam::Freq), 100.0 * (band + 1));
    set(zc::BandParamIndex(band, zc::BandParam::Gain), band % 2 ? 6.0 : -4.5);
    set(zc::BandParamIndex(band, zc::BandParam::DynOn), band == 2 ? 1.0 : 0.0);
    set(zc::BandParamIndex(band, zc::BandParam::Source), band % zc::kBandSourceCount);
  }
  set(zc::BandParamIndex(4, zc::BandParam::Solo), 1.0);
  set(zc::GlobalParamIndex(zc::GlobalParam::ConstantLoudness), 1.0);
  set(zc::GlobalParamIndex(zc::GlobalParam::InputGain), -3.0);
}

// A page message envelope as the framework's dispatcher reads it.
std::string Envelope(const json& message) { return message.dump(); }

std::string Samfui(int msgTag, std::string_view payload) {
  return Envelope({{"msg", "SAMFUI"},
                   {"msgTag", msgTag},
                   {"ctrlTag", -1},
                   {"data", iplug::Base64Encode(payload.data(), payload.size())}});
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];

  // Saved states: the default one and a shaped one. The state-chunk target
  // reads one byte of start position first (byte 2 is position 0, byte 10
  // position 8, where a preset's state starts after its marker).
  auto plugin = MakePlugin();
  iplug::ByteChunk defaultState;
  plugin->WriteStateChunk(defaultState);
  Shape(*plugin);
  iplug::ByteChunk shapedState;
  plugin->WriteStateChunk(shapedState);
  iplug::ByteChunk presetState;
  presetState.Put(iplug::kPresetChunkMarker);
  presetState.Put(iplug::kPresetChunkVersion);
  plugin->WriteStateChunk(presetState);
  const fs::path states = root / "fuzz_state_chunk";
  Write(states, "default", std::string(1, '\x02') + Text(defaultState));
  Write(states, "shaped", std::string(1, '\x02') + Text(shapedState));
  Write(states, "after-preset-marker", std::string(1, '\x0a') + Text(presetState));

  // A user preset file as the plug-in saves it.
  const fs::path scratch = fs::temp_directory_path() / ("zc-fuzz-seeds-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  const fs::path presetPath = scratch / "Shaped.fxp";
  if (!plugin->WriteUserPresetFile(presetPath.string())) {
    std::fprintf(stderr, "could not write the preset file\n");
    return 1;
  }
  std::ifstream presetIn(presetPath, std::ios::binary);
  const std::string presetBytes{std::istreambuf_iterator<char>(presetIn), std::istreambuf_iterator<char>()};
  fs::remove_all(scratch);
  Write(root / "fuzz_preset_file", "shaped.fxp", presetBytes);

  // Preferences files.
  const fs::path preferences = root / "fuzz_preferences";
  Write(preferences, "default.json", zc::SerializePreferences(zc::Preferences{}));
  Write(preferences, "dark.json", zc::SerializePreferences(zc::Preferences{2, 4.5, -90}));

  // Page messages: every payload the handler knows, by tag index (first
  // byte below 0x80), and whole posted texts (first byte 0x80 and above).
  const std::string prefsMessage = Envelope({{"dark", "2"}, {"tilt", "4.5"}, {"dbRange", "-90"}});
  const std::string resize = Envelope({{"x", 800}, {"y", 400}});
  const std::vector<std::pair<char, std::string>> payloads = {
      {0, "Empty"}, {1, "Shaped"}, {2, "Shaped"}, {3, prefsMessage}, {4, "1"}, {4, "0"}, {5, resize}};
  const std::vector<std::string> posted = {
      Envelope({{"msg", "SPVFUI"}, {"paramIdx", 1}, {"value", 0.25}}),
      Envelope({{"msg", "BPCFUI"}, {"paramIdx", 2}}),
      Envelope({{"msg", "EPCFUI"}, {"paramIdx", 2}}),
      Envelope({{"msg", "SMMFUI"}, {"statusByte", 144}, {"dataByte1", 60}, {"dataByte2", 100}}),
      Envelope({{"msg", "SKPFUI"},
                {"keyCode", 32},
                {"utf8", " "},
                {"S", false},
                {"C", false},
                {"A", false},
                {"isUp", false}}),
      Samfui(zc::kTagSaveUserPreset, "Shaped"),
      Samfui(zc::kTagLoadUserPreset, "Shaped"),
      Samfui(zc::kTagLoadFactoryPreset, "Empty"),
      Samfui(zc::kTagPreferences, prefsMessage),
      Samfui(zc::kTagLearn, "1"),
      Samfui(zc::kTagResize, resize),
  };
  const fs::path ui = root / "fuzz_ui_messages";
  int n = 0;
  for (const auto& [index, payload] : payloads) {
    Write(ui, "payload-" + std::to_string(n++), std::string(1, index) + payload);
  }
  n = 0;
  for (const std::string& text : posted) {
    Write(ui, "posted-" + std::to_string(n), std::string(1, '\x80') + text);
    Write(root / "fuzz_parse_web_message", "posted-" + std::to_string(n++), text);
  }
  return 0;
}
