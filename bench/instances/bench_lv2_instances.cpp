// The instance figures of bench_instances for an LV2 plug-in, through lilv:
// by default LSP Parametric Equalizer x32 Stereo (Debian's lsp-plugins-lv2)
// with its 32 bands on, the nearest peer of a 36-band equalizer. Each
// instance is instantiated, given its band settings on its control ports,
// activated, then run for one second. Run it on one core:
//   taskset -c 3 build/bench/instances/bench_lv2_instances [plug-in URI [count]]

#include "InstanceFigures.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kDefaultUri = "http://lsp-plug.in/plugins/lv2/para_equalizer_x32_stereo";
// BandValue accepts only band numbers 0 to 31 from this, and spreads frequencies over kBands - 1
// steps, so band 0 gets 50 Hz and band 31 gets 50 * 300 = 15000 Hz.
constexpr int kBands = 32;
constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 1024;
// Each atom port gets 65536 bytes; an output sequence is offered all of it but the atom header as
// room to write into.
constexpr std::size_t kAtomBytes = 1 << 16;

// The host's URID table: a URI's number is its place in the list, from 1.
struct UridTable {
  std::vector<std::string> uris;
  // A linear search, with unknown URIs appended, so numbers start at 1, never change, and 0 is
  // never handed out: mapping Int, then Float, then Int again on an empty table gives 1, 2, 1.
  static LV2_URID Map(LV2_URID_Map_Handle handle, const char* uri) {
    auto& self = *static_cast<UridTable*>(handle);
    for (std::size_t i = 0; i < self.uris.size(); ++i) {
      if (self.uris[i] == uri) return static_cast<LV2_URID>(i + 1);
    }
    self.uris.emplace_back(uri);
    return static_cast<LV2_URID>(self.uris.size());
  }
  // The inverse of Map; 0 and any number past the end give nullptr.
  static const char* Unmap(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    auto& self = *static_cast<UridTable*>(handle);
    return urid >= 1 && urid <= self.uris.size() ? self.uris[urid - 1].c_str() : nullptr;
  }
};

struct Host {
  LilvWorld* world = nullptr;
  const LilvPlugin* plugin = nullptr;
  UridTable urids;
  // These features and the option values point into this same object, so a Host stays where it was
  // built; main keeps it on its stack for the whole run.
  LV2_URID_Map map{&urids, UridTable::Map};
  LV2_URID_Unmap unmap{&urids, UridTable::Unmap};
  // The option entries point at these fields, so their values are read from here for as long as
  // instances live.
  int32_t minBlock = 1, maxBlock = kBlock, nominalBlock = kBlock;
  float rate = static_cast<float>(kRate);
  std::vector<LV2_Options_Option> options;
  LV2_Feature mapFeature{LV2_URID__map, &map};
  LV2_Feature unmapFeature{LV2_URID__unmap, &unmap};
  // Null until MakeOptions fills it, so MakeOptions has to run before the first instantiation, as
  // main does.
  LV2_Feature optionsFeature{LV2_OPTIONS__options, nullptr};
  LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
  // LV2 feature lists end with a null entry.
  const LV2_Feature* features[5] = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr};

  void MakeOptions() {
    const LV2_URID intType = map.map(map.handle, LV2_ATOM__Int);
    const LV2_URID floatType = map.map(map.handle, LV2_ATOM__Float);
    auto option = [&](const char* key, LV2_URID type, const void* value) {
      options.push_back({LV2_OPTIONS_INSTANCE, 0, map.map(map.handle, key), sizeof(int32_t), type, value});
    };
    option(LV2_BUF_SIZE__minBlockLength, intType, &minBlock);
    option(LV2_BUF_SIZE__maxBlockLength, intType, &maxBlock);
    option(LV2_BUF_SIZE__nominalBlockLength, intType, &nominalBlock);
    option("http://lv2plug.in/ns/ext/parameters#sampleRate", floatType, &rate);
    // The all-zero entry ends the options list.
    options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
    // Taken after the last push_back, since each one may move the vector's storage.
    optionsFeature.data = options.data();
  }
};

// One instance with a buffer behind every port.
struct Instance {
  LilvInstance* lilv = nullptr;
  // Sized to the port count before any port is connected, so pointers into it stay valid.
  std::vector<float> controls;
  // The outer vectors may grow while ports are connected, but each inner vector's buffer moves
  // with it, so the pointers passed to connect_port stay put.
  std::vector<std::vector<float>> audio;
  std::vector<std::vector<uint8_t>> atoms;
  ~Instance() {
    if (lilv != nullptr) {
      lilv_instance_deactivate(lilv);
      lilv_instance_free(lilv);
    }
  }
};

// Band settings as the control ports name them: bell, +6 dB (a linear gain),
// spread 50 Hz .. 15 kHz; the rest at their defaults.
float BandValue(const std::string& symbol, float fallback) {
  // A symbol such as "f_3" splits into kind "f" and band 3; any other form, or a band outside
  // 0..31, keeps the fallback.
  int band = -1;
  char kind[8] = {};
  if (std::sscanf(symbol.c_str(), "%7[a-z]_%d", kind, &band) != 2 || band < 0 || band >= kBands) return fallback;
  const std::string k = kind;
  if (k == "ft") return 1.0f;
  if (k == "f") return static_cast<float>(50.0 * std::pow(300.0, band / (kBands - 1.0)));
  // 10^(6/20) is about 1.995, the linear form of +6 dB.
  if (k == "g") return 1.99526f;
  if (k == "q") return 1.0f;
  return fallback;
}

std::unique_ptr<Instance> Make(Host& host, bench::Figures& f) {
  auto instance = std::make_unique<Instance>();
  const long residentBeforeCreate = bench::ResidentKiB();
  bench::Stopwatch create;
  // Only instantiation is charged to create, and its resident growth is summed over the instances.
  instance->lilv = lilv_plugin_instantiate(host.plugin, kRate, host.features);
  create.Add(f.createWall, f.createCpu);
  f.residentAfterCreateKiB += bench::ResidentKiB() - residentBeforeCreate;
  if (instance->lilv == nullptr) return nullptr;

  LilvWorld* w = host.world;
  LilvNode* audioClass = lilv_new_uri(w, LV2_CORE__AudioPort);
  LilvNode* controlClass = lilv_new_uri(w, LV2_CORE__ControlPort);
  LilvNode* inputClass = lilv_new_uri(w, LV2_CORE__InputPort);
  const uint32_t ports = lilv_plugin_get_num_ports(host.plugin);
  std::vector<float> defaults(ports, 0.0f);
  // Ports with no declared default come back as NaN, which the loop replaces with 0.
  lilv_plugin_get_port_ranges_float(host.plugin, nullptr, nullptr, defaults.data());
  instance->controls.assign(ports, 0.0f);
  // Connecting ports and setting band values is charged to the state columns, the counterpart of
  // loading a saved state in bench_instances.
  bench::Stopwatch state;
  for (uint32_t i = 0; i < ports; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(host.plugin, i);
    void* buffer = nullptr;
    if (lilv_port_is_a(host.plugin, port, controlClass)) {
      const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(host.plugin, port));
      const float fallback = std::isnan(defaults[i]) ? 0.0f : defaults[i];
      // Output control ports start at 0; the plug-in writes them.
      instance->controls[i] = lilv_port_is_a(host.plugin, port, inputClass) ? BandValue(symbol, fallback) : 0.0f;
      buffer = &instance->controls[i];
    } else if (lilv_port_is_a(host.plugin, port, audioClass)) {
      // A quiet tone (an output port's is written over).
      auto& samples = instance->audio.emplace_back(kBlock, 0.0f);
      for (int k = 0; k < kBlock; ++k)
        samples[static_cast<std::size_t>(k)] = 0.05f * std::sin(0.01f * static_cast<float>(k));
      buffer = samples.data();
    } else {
      // Any port that is neither control nor audio gets a sequence buffer: an input holds just the
      // body header, an empty sequence, and an output is given the buffer's capacity.
      auto& bytes = instance->atoms.emplace_back(kAtomBytes, 0);
      auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(bytes.data());
      sequence->atom.type = host.map.map(host.map.handle, LV2_ATOM__Sequence);
      sequence->atom.size = lilv_port_is_a(host.plugin, port, inputClass)
                                ? sizeof(LV2_Atom_Sequence_Body)
                                : static_cast<uint32_t>(kAtomBytes - sizeof(LV2_Atom));
      buffer = bytes.data();
    }
    lilv_instance_connect_port(instance->lilv, i, buffer);
  }
  state.Add(f.stateWall, f.stateCpu);
  lilv_node_free(audioClass);
  lilv_node_free(controlClass);
  lilv_node_free(inputClass);

  bench::Stopwatch activate;
  lilv_instance_activate(instance->lilv);
  activate.Add(f.activateWall, f.activateCpu);
  return instance;
}

// Every instance is made before audio starts, so memory and thread figures cover all of them.
// 48000 / 1024 is 46 in integer division, so "one second" is 46 blocks, 47104 frames.
bool Run(Host& host, int count, bench::Figures& f) {
  std::vector<std::unique_ptr<Instance>> instances;
  const long residentBefore = bench::ResidentKiB();
  const int threadsBefore = bench::ThreadCount();
  for (int i = 0; i < count; ++i) {
    instances.push_back(Make(host, f));
    if (!instances.back()) return false;
  }
  // This is the whole growth since residentBefore, so it includes each instance's creation share.
  f.residentAfterActivateKiB = bench::ResidentKiB() - residentBefore;
  f.threadsAdded = bench::ThreadCount() - threadsBefore;
  const double start = bench::NowMs();
  for (int block = 0; block < static_cast<int>(kRate) / kBlock; ++block) {
    for (auto& instance : instances) lilv_instance_run(instance->lilv, kBlock);
  }
  f.firstBlocksWall = bench::NowMs() - start;
  f.residentAfterAudioKiB = bench::ResidentKiB() - residentBefore;
  return true;
}

} // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = bench::Positional(argc, argv);
  // args is const and lives until main returns, so this pointer stays valid.
  const char* uri = !args.empty() ? args[0].c_str() : kDefaultUri;
  const int onlyCount = args.size() > 1 ? std::atoi(args[1].c_str()) : 0;
  Host host;
  host.world = lilv_world_new();
  lilv_world_load_all(host.world);
  LilvNode* uriNode = lilv_new_uri(host.world, uri);
  host.plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(host.world), uriNode);
  lilv_node_free(uriNode);
  if (host.plugin == nullptr) {
    // Nothing to compare with on a machine without it (CI): not a failure.
    std::fprintf(stderr, "%s is not installed (Debian: lsp-plugins-lv2); nothing measured\n", uri);
    lilv_world_free(host.world);
    return 0;
  }
  // Runs before the first Make, which needs the options feature filled.
  host.MakeOptions();
  {
    // One instance made and dropped first: the library and its data files
    // load once, as in a host that has scanned its plug-ins.
    bench::Figures warm;
    // The warm instance is destroyed at the end of this block and its figures are discarded.
    if (!Make(host, warm)) {
      std::fprintf(stderr, "%s could not be instantiated\n", uri);
      return 1;
    }
  }
  LilvNode* name = lilv_plugin_get_name(host.plugin);
  bench::PrintHeader(lilv_node_as_string(name));
  lilv_node_free(name);
  // Each run forks from this process, so the children inherit the library already loaded by the
  // warm instance.
  const bool ok = bench::RunOneAndFifty([&](int count, bench::Figures& f) { return Run(host, count, f); }, onlyCount);
  // Freed only after every child has exited; host.plugin belongs to the world.
  lilv_world_free(host.world);
  return ok ? 0 : 1;
}
