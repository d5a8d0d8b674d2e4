#pragma once

#include "framework/IPlugBase.h"
#include "framework/InstanceInfo.h"
#include "framework/aax/AaxApi.h"

#include <memory>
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

// The effect-parameters side of an AAX plug-in: the plug-in's parameters
// followed by the "Master Bypass" parameter this layer adds, and the audio
// path from the host's float buffers to ProcessBuffers.
class AAX_CIPlugParameters : public aax::AAX_IEffectParameters {
public:
  static constexpr const char* kMasterBypassName = "Master Bypass";

  explicit AAX_CIPlugParameters(IPlugBase& owner) : aaxPlug(owner) {}

  int NumberOfParameters() const override { return aaxPlug.NParams() + 1; }
  std::string ParameterName(int index) const override;
  double GetParameterNormalizedValue(int index) const override;
  aax::Result SetParameterNormalizedValue(int index, double normalized) override;
  aax::Result Prepare(double sampleRate, int aaxMaxFrames, int mainInputs, int sideChainInputs, int outputs) override;
  void RenderAudio(const float* const* inputs, float* const* outputs, int nFrames) override;

  int MasterBypassIndex() const { return aaxPlug.NParams(); }

private:
  IPlugBase& aaxPlug;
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
