#pragma once
// One plug-in instance driven as a host drives it: created from the factory,
// initialised with a host context, set up, activated and processed in blocks.

#include "framework/vst3/Vst3Api.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zc::vst3host {

class PluginInstance {
public:
  static std::unique_ptr<PluginInstance> Create(v3_plugin_factory** factory, const v3_tuid classId,
                                                v3_funknown** hostContext, std::string& error);
  ~PluginInstance();
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  v3_component** Component() const { return component; }
  v3_audio_processor** Processor() const { return processor; }
  v3_edit_controller** Controller() const { return controller; }

  // Main input and output of `channels` each, no side-chain; set-up; active and
  // processing. 64-bit samples.
  bool Start(double sampleRate, int32_t maxBlock, int32_t channels, std::string& error);
  // The same with a layout of main input, side-chain (activated when it has
  // channels, unless told not to) and output channels.
  bool Start(double sampleRate, int32_t maxBlock, const int32_t (&layout)[3], std::string& error,
             bool activateSideChain = true);
  void Stop();
  // One block of 64-bit audio in place of the host's buses.
  v3_result Process(double* const* inputs, double* const* outputs, int32_t channels, int32_t frames,
                    v3_param_changes** inputParams = nullptr, v3_param_changes** outputParams = nullptr);
  // One block with a side-chain bus as well (channel counts as started).
  v3_result Process(double* const* inputs, double* const* sideChain, double* const* outputs, int32_t frames,
                    v3_param_changes** inputParams = nullptr);

  bool SaveState(std::vector<uint8_t>& bytes) const;
  bool LoadState(const std::vector<uint8_t>& bytes);

private:
  PluginInstance() = default;

  v3_component** component = nullptr;
  v3_audio_processor** processor = nullptr;
  v3_edit_controller** controller = nullptr;
  bool initialised = false;
  bool started = false;
  int32_t busChannels[3] = {0, 0, 0};
};

// Index of the first audio effect class in the factory, or -1.
int32_t FindEffectClass(v3_plugin_factory** factory, v3_class_info_2& info);

} // namespace zc::vst3host
