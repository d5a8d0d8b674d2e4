#pragma once

#include "framework/BlockGate.h"
#include "framework/HostChangeHandOver.h"
#include "framework/IPlugBase.h"
#include "framework/InstanceInfo.h"
#include "framework/aax/AaxApi.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace iplug {

// What the AAX user-interface object attaches: the plug-in's editor, reached
// through the effect-parameters object.
class IPlugAAXView_Interface {
public:
  explicit IPlugAAXView_Interface(IPlugBase& owner) : aaxPlug(owner) {}
  IPlugBase& Plug() const { return aaxPlug; }

private:
  IPlugBase& aaxPlug;
};

// Carries the plug-in's latency reports to the AAX host's controller, only
// when the value differs from what the host was last told. Parameter values
// reach an AAX host through the effect-parameters object, not through here.
class AaxHostConnection final : public IHostConnection {
public:
  explicit AaxHostConnection(aax::AAX_IController& hostController) : controller(hostController) {}

  void BeginInformHostOfParamChange(int /*paramIdx*/) override {}
  void InformHostOfParamChange(int /*paramIdx*/, double /*normalised*/) override {}
  void EndInformHostOfParamChange(int /*paramIdx*/) override {}
  void InformHostOfLatencyChange(int samples) override;
  void InformHostOfParamValuesChanged() override {}

private:
  aax::AAX_IController& controller;
  std::atomic<int> reported{-1};
};

// The effect-parameters side of an AAX plug-in: the plug-in's parameters
// followed by the "Master Bypass" parameter this layer adds, and the audio
// path from the host's float buffers to ProcessBuffers.
//
// Threads: AAX hosts call from threads of their own, the audio thread's
// RenderAudio among them. The audio objects change only in RenderAudio, or
// in Initialize and Prepare while no render can run (they wait for the one
// in progress; renders meanwhile give silence). A parameter's value is
// stored at once and its change applied at the start of the next render, in
// the order the changes came.
class AAX_CIPlugParameters : public aax::AAX_IEffectParameters {
public:
  static constexpr const char* kMasterBypassName = "Master Bypass";
  // Host changes held for the next render: one of every parameter and more.
  // Beyond that, the render takes up the stored values instead.
  static constexpr std::size_t kHostChangesHeld = 1024;

  explicit AAX_CIPlugParameters(IPlugBase& owner) : aaxPlug(owner) {}
  ~AAX_CIPlugParameters() override;
  AAX_CIPlugParameters(const AAX_CIPlugParameters&) = delete;
  AAX_CIPlugParameters& operator=(const AAX_CIPlugParameters&) = delete;

  // Installs the controller as the plug-in's host connection and tells it
  // the latency in force.
  aax::Result Initialize(aax::AAX_IController* controller) override;

  int NumberOfParameters() const override { return aaxPlug.NParams() + 1; }
  std::string ParameterName(int index) const override;
  double GetParameterNormalizedValue(int index) const override;
  aax::Result SetParameterNormalizedValue(int index, double normalized) override;
  aax::Result Prepare(double sampleRate, int aaxMaxFrames, int mainInputs, int sideChainInputs, int outputs) override;
  void RenderAudio(const float* const* inputs, float* const* outputs, int nFrames) override;

  int MasterBypassIndex() const { return aaxPlug.NParams(); }

private:
  IPlugBase& aaxPlug;
  BlockGate gate;        // passed by each render; closed by Initialize and Prepare
  std::mutex setUpMutex; // Initialize and Prepare take turns; never taken by a render
  HostChangeHandOver<kHostChangesHeld> hostChanges;
  // The output channels a render turned away fills with silence: none before
  // the first Prepare, and never more than the host has before or after one.
  std::atomic<int> silencedOutputs{0};
  std::unique_ptr<AaxHostConnection> hostConnection;
  int aaxMaxFrames = 0;
  int aaxMainInputCount = 0;
  int aaxSideChainCount = 0;
  int aaxOutputCount = 0;
  std::vector<std::vector<double>> aaxInputs;
  std::vector<std::vector<double>> aaxOutputs;
  std::vector<double*> aaxInputPointers;
  std::vector<double*> aaxOutputPointers;
};

// The base an AAX plug-in class derives from: the plug-in object is its own
// effect-parameters object.
class IPlugAAX : public IPlugBase, public AAX_CIPlugParameters {
public:
  IPlugAAX(const PluginConfiguration& config, const InstanceInfo& /*info*/)
      : IPlugBase(config), AAX_CIPlugParameters(static_cast<IPlugBase&>(*this)) {}

  // The view the AAX user-interface object attaches; none unless the plug-in
  // embeds one.
  virtual IPlugAAXView_Interface* GetEmbeddedAaxView() { return nullptr; }
};

// The AAX user-interface object: attaches the effect-parameters object's
// embedded view.
class AAX_CEffectGUI_IPLUG : public aax::AAX_IEffectGUI {
public:
  aax::Result Initialize(aax::AAX_IEffectParameters* parameters) override;
  aax::Result CreateViewContents() override;
  IPlugAAXView_Interface* View() const override { return view; }

private:
  IPlugAAX* aaxPlug = nullptr;
  IPlugAAXView_Interface* view = nullptr;
};

} // namespace iplug
