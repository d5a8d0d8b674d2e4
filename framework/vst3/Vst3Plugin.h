#pragma once
// One plug-in instance as a VST3 host sees it: a single object that is the
// component, the audio processor and the edit controller at once, wrapping a
// plug-in base by composition. All its interfaces share one reference count,
// so hosts may release them in any order.

#include "framework/BlockGate.h"
#include "framework/HostChangeHandOver.h"
#include "framework/IPlugBase.h"
#include "framework/vst3/InterfaceSlot.h"
#include "framework/vst3/Vst3Api.h"
#include "framework/vst3/Vst3AudioBuffers.h"
#include "framework/vst3/Vst3BusLayout.h"
#include "framework/vst3/Vst3HostConnection.h"
#include "framework/vst3/Vst3ParamChangeSchedule.h"
#include "framework/vst3/Vst3ParameterMap.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace iplug::vst3 {

class Vst3Plugin {
public:
  // Wraps base and returns the new object's audio processor interface holding
  // one reference (what a factory's create function hands back).
  static void* CreateAudioProcessor(std::unique_ptr<IPlugBase> base);

  Vst3Plugin(const Vst3Plugin&) = delete;
  Vst3Plugin& operator=(const Vst3Plugin&) = delete;

  uint32_t AddRef();
  uint32_t Release();

private:
  explicit Vst3Plugin(std::unique_ptr<IPlugBase> base);
  ~Vst3Plugin();

  v3_result Query(const v3_tuid iid, void** obj);

  // Lifecycle, in the order hosts drive it.
  v3_result Initialize(v3_funknown** context);
  v3_result Terminate();
  v3_result SetupProcessing(const v3_process_setup& setup);
  v3_result SetActive(bool state);
  v3_result Process(v3_process_data& data);
  // A call that only carries parameter changes while a set-up runs.
  v3_result DeferChanges(v3_process_data& data);
  void Render(int32_t from, int32_t to);
  void ApplyChange(const Vst3ParamChangeSchedule::Change& change);
  // The host's bypass switches at once; any other parameter's change goes to
  // toParam(index, normalised, sampleOffset). NaN and unknown ids are ignored.
  template <class ToParam> void Dispatch(const Vst3ParamChangeSchedule::Change& change, ToParam&& toParam);

  v3_result GetState(v3_bstream** stream);
  v3_result SetState(v3_bstream** stream);
  v3_result SetParameterNormalised(v3_param_id id, double normalised);

  // FUnknown, shared by every interface.
  static v3_result V3_API QueryInterface(void* self, const v3_tuid iid, void** obj);
  static uint32_t V3_API Ref(void* self);
  static uint32_t V3_API Unref(void* self);
  // IPluginBase
  static v3_result V3_API InitializeCall(void* self, v3_funknown** context);
  static v3_result V3_API TerminateCall(void* self);
  // IComponent
  static v3_result V3_API GetControllerClassId(void* self, v3_tuid classId);
  static v3_result V3_API SetIoMode(void* self, int32_t mode);
  static int32_t V3_API GetBusCount(void* self, int32_t mediaType, int32_t direction);
  static v3_result V3_API GetBusInfo(void* self, int32_t mediaType, int32_t direction, int32_t index,
                                     v3_bus_info* info);
  static v3_result V3_API GetRoutingInfo(void* self, v3_routing_info* input, v3_routing_info* output);
  static v3_result V3_API ActivateBus(void* self, int32_t mediaType, int32_t direction, int32_t index, v3_bool state);
  static v3_result V3_API SetActiveCall(void* self, v3_bool state);
  static v3_result V3_API SetStateCall(void* self, v3_bstream** stream);
  static v3_result V3_API GetStateCall(void* self, v3_bstream** stream);
  // IAudioProcessor
  static v3_result V3_API SetBusArrangements(void* self, v3_speaker_arrangement* inputs, int32_t numInputs,
                                             v3_speaker_arrangement* outputs, int32_t numOutputs);
  static v3_result V3_API GetBusArrangement(void* self, int32_t direction, int32_t index,
                                            v3_speaker_arrangement* arrangement);
  static v3_result V3_API CanProcessSampleSize(void* self, int32_t symbolicSize);
  static uint32_t V3_API GetLatencySamples(void* self);
  static v3_result V3_API SetupProcessingCall(void* self, v3_process_setup* setup);
  static v3_result V3_API SetProcessing(void* self, v3_bool state);
  static v3_result V3_API ProcessCall(void* self, v3_process_data* data);
  static uint32_t V3_API GetTailSamples(void* self);
  // IEditController
  static v3_result V3_API SetComponentState(void* self, v3_bstream** stream);
  static v3_result V3_API SetControllerState(void* self, v3_bstream** stream);
  static v3_result V3_API GetControllerState(void* self, v3_bstream** stream);
  static int32_t V3_API GetParameterCount(void* self);
  static v3_result V3_API GetParameterInfo(void* self, int32_t index, v3_param_info* info);
  static v3_result V3_API GetParameterStringForValue(void* self, v3_param_id id, double normalised, v3_str_128 output);
  static v3_result V3_API GetParameterValueForString(void* self, v3_param_id id, int16_t* input, double* output);
  static double V3_API NormalisedParameterToPlain(void* self, v3_param_id id, double normalised);
  static double V3_API PlainParameterToNormalised(void* self, v3_param_id id, double plain);
  static double V3_API GetParameterNormalised(void* self, v3_param_id id);
  static v3_result V3_API SetParameterNormalisedCall(void* self, v3_param_id id, double normalised);
  static v3_result V3_API SetComponentHandler(void* self, v3_component_handler** handler);
  static v3_plugin_view** V3_API CreateView(void* self, const char* name);

  static const v3_component_cpp componentTable;
  static const v3_audio_processor_cpp processorTable;
  static const v3_edit_controller_cpp controllerTable;

  InterfaceSlot<Vst3Plugin> componentSlot{&componentTable, this};
  InterfaceSlot<Vst3Plugin> processorSlot{&processorTable, this};
  InterfaceSlot<Vst3Plugin> controllerSlot{&controllerTable, this};
  std::atomic<uint32_t> references{1};

  std::unique_ptr<IPlugBase> base;
  Vst3ParameterMap parameters;
  Vst3BusLayout buses;
  Vst3HostConnection hostConnection;
  Vst3ParamChangeSchedule schedule;
  Vst3AudioBuffers buffers;

  // Process passes the gate for each call; the set-up calls (set-up,
  // activation, bus layout) take turns through setUpMutex, which process
  // never takes. What they change for blocks (buffers, buses, sample size,
  // the plug-in's set-up) they change while the gate is closed to blocks.
  BlockGate gate;
  std::mutex setUpMutex;
  // The changes of a call without audio that met a set-up: their values are
  // stored at once, the changes applied at the start of the next call that
  // passes (beyond what this holds, as the stored values).
  static constexpr std::size_t kDeferredChanges = 64;
  HostChangeHandOver<kDeferredChanges> deferredChanges;

  int initializeCount = 0; // component and controller sides may both initialise
  std::atomic<bool> active{false};
  std::atomic<bool> processing{false};
  int32_t sampleSize = V3_SAMPLE_64;
};

} // namespace iplug::vst3
