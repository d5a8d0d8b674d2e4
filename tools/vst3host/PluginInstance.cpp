/*
 * Drives one plug-in class through a host's life cycle. It creates and initialises the component
 * and queries its processor and controller. It sets bus arrangements and the processing setup,
 * activates, processes 64-bit blocks, and passes state through in-memory HostStream objects. Each
 * step in Create sets a field only when it succeeds, and the destructor stops, terminates and
 * releases according to those fields, so dropping a half-made instance undoes it. Start must come
 * before Process, and the side-chain Process uses the channel counts Start stored.
 */
#include "tools/vst3host/PluginInstance.h"

#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/LoadedModule.h"

#include <cstring>

namespace zc::vst3host {

using iplug::vst3::ReleaseOf;

int32_t FindEffectClass(v3_plugin_factory** factory, v3_class_info_2& info) {
  // Class categories come only from the second factory interface, so a factory without it reports
  // no effect.
  auto** factory2 = Query<v3_plugin_factory_2>(factory, v3_plugin_factory_2_iid);
  if (factory2 == nullptr) return -1;
  int32_t found = -1;
  const int32_t count = v3_cpp_obj(factory)->num_classes(factory);
  // Stops at the first match and skips classes whose info query fails; when nothing matches, info
  // holds whatever the last successful query wrote.
  for (int32_t i = 0; i < count && found < 0; ++i) {
    if (v3_cpp_obj(factory2)->get_class_info_2(factory2, i, &info) == V3_OK &&
        std::strcmp(info.category, iplug::vst3::kAudioEffectClass) == 0) {
      found = i;
    }
  }
  // Releases only the reference Query took; the caller's factory reference is untouched.
  ReleaseOf(factory2);
  return found;
}

std::unique_ptr<PluginInstance> PluginInstance::Create(v3_plugin_factory** factory, const v3_tuid classId,
                                                       v3_funknown** hostContext, std::string& error) {
  std::unique_ptr<PluginInstance> instance(new PluginInstance());
  void* object = nullptr;
  // A failed call and a null object are treated alike.
  if (v3_cpp_obj(factory)->create_instance(factory, classId, v3_component_iid, &object) != V3_OK || object == nullptr) {
    error = "the factory could not create the class";
    return nullptr;
  }
  instance->component = static_cast<v3_component**>(object);
  // On failure initialised stays false, so the destructor releases the component without
  // terminating it.
  if (v3_cpp_obj_initialize(instance->component, hostContext) != V3_OK) {
    error = "initialize failed";
    return nullptr;
  }
  instance->initialised = true;
  // Both come from the component by query, each holding its own reference that the destructor
  // releases; a component that is not also its own controller fails here.
  instance->processor = Query<v3_audio_processor>(instance->component, v3_audio_processor_iid);
  instance->controller = Query<v3_edit_controller>(instance->component, v3_edit_controller_iid);
  if (instance->processor == nullptr || instance->controller == nullptr) {
    error = "the component is not an audio processor with an edit controller";
    return nullptr;
  }
  return instance;
}

PluginInstance::~PluginInstance() {
  Stop();
  if (initialised) {
    v3_cpp_obj_terminate(component);
  }
  if (controller != nullptr) ReleaseOf(controller);
  if (processor != nullptr) ReleaseOf(processor);
  if (component != nullptr) ReleaseOf(component);
}

bool PluginInstance::Start(double sampleRate, int32_t maxBlock, int32_t channels, std::string& error) {
  return Start(sampleRate, maxBlock, {channels, 0, channels}, error);
}

bool PluginInstance::Start(double sampleRate, int32_t maxBlock, const int32_t (&layout)[3], std::string& error,
                           bool activateSideChain) {
  const auto [mainChannels, sideChannels, outputChannels] = layout;
  // The second input arrangement is the side-chain, empty when it has no channels.
  v3_speaker_arrangement in[2] = {iplug::vst3::ArrangementFor(mainChannels),
                                  sideChannels > 0 ? iplug::vst3::ArrangementFor(sideChannels)
                                                   : iplug::vst3::kArrangementEmpty};
  v3_speaker_arrangement out[1] = {iplug::vst3::ArrangementFor(outputChannels)};
  const int32_t inputBuses = v3_cpp_obj(component)->get_bus_count(component, V3_AUDIO, V3_INPUT);
  // Passes as many input arrangements as the component has input buses, at most 2. A one-bus
  // plug-in gets only the main input, and a two-bus plug-in with layout {2, 0, 2} gets main plus
  // an empty side.
  if (v3_cpp_obj(processor)->set_bus_arrangements(processor, in, inputBuses > 1 ? 2 : 1, out, 1) != V3_OK) {
    // The layout is named as main.side-output, e.g. "2.1-2".
    error = "the plug-in refuses " + std::to_string(mainChannels) + "." + std::to_string(sideChannels) + "-" +
            std::to_string(outputChannels);
    return false;
  }
  // Input bus 1 is the side-chain; it is activated only when it has channels and the caller allows
  // it.
  if (sideChannels > 0 && activateSideChain &&
      v3_cpp_obj(component)->activate_bus(component, V3_AUDIO, V3_INPUT, 1, 1) != V3_OK) {
    error = "the side-chain bus cannot be activated";
    return false;
  }
  // Offline, 64-bit samples, with maxBlock as the most frames any process call may pass.
  v3_process_setup setup{V3_OFFLINE, V3_SAMPLE_64, maxBlock, sampleRate};
  if (v3_cpp_obj(processor)->setup_processing(processor, &setup) != V3_OK) {
    error = "setup_processing failed";
    return false;
  }
  if (v3_cpp_obj(component)->set_active(component, 1) != V3_OK) {
    error = "set_active failed";
    return false;
  }
  // started and the bus counts are recorded only once activation succeeds, so Stop and the
  // side-chain Process see the layout actually set up.
  started = true;
  busChannels[0] = mainChannels;
  busChannels[1] = sideChannels;
  busChannels[2] = outputChannels;
  v3_cpp_obj(processor)->set_processing(processor, 1);
  return true;
}

void PluginInstance::Stop() {
  // Does nothing unless Start succeeded, so the destructor can always call it.
  if (!started) return;
  // Reverse of Start: processing is turned off before the component is deactivated.
  v3_cpp_obj(processor)->set_processing(processor, 0);
  v3_cpp_obj(component)->set_active(component, 0);
  started = false;
}

namespace {

v3_audio_bus_buffers Bus(int32_t channels, double* const* buffers) {
  v3_audio_bus_buffers bus{};
  bus.num_channels = channels;
  // The struct field is non-const; the cast drops const from the pointer array only, and the
  // plug-in writes samples through those channel pointers.
  bus.channel_buffers_64 = const_cast<double**>(buffers);
  return bus;
}

v3_result RunProcess(v3_audio_processor** processor, v3_audio_bus_buffers* inputs, int32_t inputBuses,
                     v3_audio_bus_buffers& output, int32_t frames, v3_param_changes** inputParams,
                     v3_param_changes** outputParams) {
  // Zero-initialised, so fields not set below, such as events and the process context, are null.
  v3_process_data data{};
  data.process_mode = V3_OFFLINE;
  data.symbolic_sample_size = V3_SAMPLE_64;
  data.nframes = frames;
  data.num_input_buses = inputBuses;
  data.num_output_buses = 1;
  data.inputs = inputs;
  data.outputs = &output;
  data.input_params = inputParams;
  data.output_params = outputParams;
  return v3_cpp_obj(processor)->process(processor, &data);
}

} // namespace

v3_result PluginInstance::Process(double* const* inputs, double* const* outputs, int32_t channels, int32_t frames,
                                  v3_param_changes** inputParams, v3_param_changes** outputParams) {
  // Input and output use the same channel count; each channel buffer needs at least frames
  // samples.
  v3_audio_bus_buffers in = Bus(channels, inputs);
  v3_audio_bus_buffers out = Bus(channels, outputs);
  return RunProcess(processor, &in, 1, out, frames, inputParams, outputParams);
}

v3_result PluginInstance::Process(double* const* inputs, double* const* sideChain, double* const* outputs,
                                  int32_t frames, v3_param_changes** inputParams) {
  // Channel counts come from the last successful Start, not from the caller; the side-chain bus
  // has 0 channels when started without one.
  v3_audio_bus_buffers in[2] = {Bus(busChannels[0], inputs), Bus(busChannels[1], sideChain)};
  v3_audio_bus_buffers out = Bus(busChannels[2], outputs);
  // This form offers the plug-in no output parameter changes.
  return RunProcess(processor, in, 2, out, frames, inputParams, nullptr);
}

bool PluginInstance::SaveState(std::vector<uint8_t>& bytes) const {
  HostStream stream;
  // get_state writes into a fresh empty stream, and the bytes are copied out before the stream
  // goes away.
  if (v3_cpp_obj(component)->get_state(component, stream.Interface()) != V3_OK) return false;
  bytes = stream.Bytes();
  return true;
}

bool PluginInstance::LoadState(const std::vector<uint8_t>& bytes) {
  // The component gets the state first. The controller then reads the same bytes from a second
  // stream from the start, because the first stream's cursor stays wherever the component stopped
  // reading. If the component refuses, the controller is never told.
  HostStream stream(bytes);
  if (v3_cpp_obj(component)->set_state(component, stream.Interface()) != V3_OK) return false;
  HostStream again(bytes);
  return v3_cpp_obj(controller)->set_component_state(controller, again.Interface()) == V3_OK;
}

} // namespace zc::vst3host
