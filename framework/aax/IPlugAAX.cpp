/*
 * Binds an IPlugBase plug-in to AAX. Latency reports go to the host's controller through
 * AaxHostConnection. AAX_CIPlugParameters shows the plug-in's parameters plus a trailing Master
 * Bypass, and copies audio between the host's float channels and the double buffers ProcessBuffers
 * works on. Initialize and Prepare take setUpMutex and a BlockGate set-up; a render the gate turns
 * away writes silence instead. Queued parameter changes are applied at the start of each admitted
 * render. AAX_CEffectGUI_IPLUG fetches the plug-in's embedded view.
 */
#include "framework/aax/IPlugAAX.h"

#include "framework/IParam.h"

#include <algorithm>
#include <cmath>

namespace iplug {

// exchange stores the new value and returns the old one, and the controller is called only on a
// difference. Since reported starts at -1, a first report of 0 still gets through.
void AaxHostConnection::InformHostOfLatencyChange(int samples) {
  if (reported.exchange(samples, std::memory_order_acq_rel) != samples) {
    controller.SetSignalLatency(samples);
  }
}

// The plug-in is unhooked before the member connection is freed, so it is never left holding a
// dangling pointer.
AAX_CIPlugParameters::~AAX_CIPlugParameters() {
  if (hostConnection) aaxPlug.SetHostConnection(nullptr);
}

aax::Result AAX_CIPlugParameters::Initialize(aax::AAX_IController* controller) {
  if (controller == nullptr) {
    return aax::kErrorNullObject;
  }
  const std::lock_guard lock(setUpMutex);
  // A render reports latency through the connection replaced here.
  BlockGate::SetUp setUp(gate);
  // Unhooking first means the plug-in never points at the connection that make_unique's assignment
  // frees.
  aaxPlug.SetHostConnection(nullptr);
  hostConnection = std::make_unique<AaxHostConnection>(*controller);
  aaxPlug.SetHostConnection(hostConnection.get());
  // The new controller learns the latency in force straight away.
  hostConnection->InformHostOfLatencyChange(aaxPlug.GetLatency());
  // Before any Prepare, aaxMaxFrames is 0 and no buffers exist, so blocks stay closed.
  if (aaxMaxFrames > 0) setUp.OpenForBlocks();
  return aax::kSuccess;
}

std::string AAX_CIPlugParameters::ParameterName(int index) const {
  // With 3 plug-in parameters, index 3 is "Master Bypass", and NumberOfParameters gives 4.
  if (index == MasterBypassIndex()) {
    return kMasterBypassName;
  }
  const IParam* param = aaxPlug.GetParam(index);
  // An index the plug-in does not know gives an empty name.
  return param != nullptr ? std::string(param->Name()) : std::string();
}

double AAX_CIPlugParameters::GetParameterNormalizedValue(int index) const {
  if (index == MasterBypassIndex()) {
    return aaxPlug.GetBypassed() ? 1.0 : 0.0;
  }
  return aaxPlug.ToNormalisedValue(index);
}

aax::Result AAX_CIPlugParameters::SetParameterNormalizedValue(int index, double normalized) {
  // Only 0 to NParams is accepted. A NaN or an index outside that range gets kErrorNullObject, but
  // the value's range is not checked here.
  if (std::isnan(normalized) || index < 0 || index > MasterBypassIndex()) {
    return aax::kErrorNullObject;
  }
  // Bypass switches on at 0.5 and above: 0.49 is off, 0.5 is on.
  if (index == MasterBypassIndex()) {
    // A flag each render reads: no audio object changes.
    aaxPlug.ApplyHostBypass(normalized >= 0.5);
  } else {
    // The change is queued and applied by the next render's ApplyTo, in arrival order.
    hostChanges.Add(aaxPlug, index, normalized);
  }
  return aax::kSuccess;
}

aax::Result AAX_CIPlugParameters::Prepare(double sampleRate, int frames, int mainInputs, int sideChainInputs,
                                          int outputs) {
  // Writing !(sampleRate > 0.0) also turns a NaN rate away.
  if (!(sampleRate > 0.0) || frames < 1 || mainInputs < 0 || sideChainInputs < 0 || outputs < 1) {
    return aax::kErrorNullObject;
  }
  const std::lock_guard lock(setUpMutex);
  // Lowered before the gate closes, so a turned-away render never writes more channels than the
  // new count; it is raised to outputs only at the end.
  silencedOutputs.store(std::min(silencedOutputs.load(), outputs));
  BlockGate::SetUp setUp(gate);
  aaxMaxFrames = frames;
  aaxMainInputCount = mainInputs;
  aaxSideChainCount = sideChainInputs;
  aaxOutputCount = outputs;
  // The host packs the side-chain right after the main channels; the base
  // wants it at its own slot whatever the main width.
  const int slots = std::max(mainInputs, IPlugBase::kSideChainSlot) + (sideChainInputs > 0 ? sideChainInputs : 0);
  // The input buffer needs room up to the side-chain slot S. For example, 2 main inputs and 1
  // side-chain channel give S+1 zeroed buffers.
  aaxInputs.assign(static_cast<std::size_t>(slots), std::vector<double>(static_cast<std::size_t>(frames)));
  aaxOutputs.assign(static_cast<std::size_t>(aaxOutputCount), std::vector<double>(static_cast<std::size_t>(frames)));
  aaxInputPointers.clear();
  aaxOutputPointers.clear();
  // Pointers are taken after assign and rebuilt on every Prepare, so they match the current
  // buffers.
  for (auto& channel : aaxInputs) aaxInputPointers.push_back(channel.data());
  for (auto& channel : aaxOutputs) aaxOutputPointers.push_back(channel.data());
  aaxPlug.SetSampleRate(sampleRate);
  aaxPlug.SetBlockSize(frames);
  aaxPlug.SetChannelConnections(mainInputs, sideChainInputs, outputs);
  aaxPlug.OnActivate(true);
  // An empty block settles the plug-in's set-up, and so its latency, before
  // the first render: the host knows it from the start.
  aaxPlug.ProcessBuffers(aaxInputPointers.data(), aaxOutputPointers.data(), 0);
  // Blocks reopen only after the settling block has run.
  setUp.OpenForBlocks();
  silencedOutputs.store(outputs);
  return aax::kSuccess;
}

void AAX_CIPlugParameters::RenderAudio(const float* const* inputs, float* const* outputs, int nFrames) {
  const BlockGate::Pass pass(gate, BlockGate::Call::Block);
  if (!pass.Admitted()) {
    // Not prepared yet, or being set up.
    for (int c = 0; c < silencedOutputs.load() && outputs != nullptr; ++c) {
      // A negative nFrames fills nothing.
      if (outputs[c] != nullptr) std::fill(outputs[c], outputs[c] + std::max(nFrames, 0), 0.0f);
    }
    return;
  }
  // Queued changes land before any audio of this block.
  hostChanges.ApplyTo(aaxPlug);
  // Longer blocks than prepared are handled in pieces, never reallocated here.
  for (int done = 0; done < nFrames && aaxMaxFrames > 0;) {
    // With aaxMaxFrames 512, 1200 frames run as 512, 512 and 176. The aaxMaxFrames > 0 test keeps
    // the loop from spinning forever.
    const int n = std::min(aaxMaxFrames, nFrames - done);
    for (int c = 0; c < aaxMainInputCount + aaxSideChainCount; ++c) {
      // Host channel main+k goes to slot kSideChainSlot+k.
      const int slot = c < aaxMainInputCount ? c : IPlugBase::kSideChainSlot + (c - aaxMainInputCount);
      std::vector<double>& to = aaxInputs[static_cast<std::size_t>(slot)];
      // A missing input channel is processed as silence.
      if (inputs == nullptr || inputs[c] == nullptr) {
        std::fill(to.begin(), to.begin() + n, 0.0);
      } else {
        for (int i = 0; i < n; ++i) to[static_cast<std::size_t>(i)] = inputs[c][done + i];
      }
    }
    aaxPlug.ProcessBuffers(aaxInputPointers.data(), aaxOutputPointers.data(), n);
    for (int c = 0; c < aaxOutputCount; ++c) {
      // Missing output channels are skipped, and the rest are narrowed from double to float.
      if (outputs == nullptr || outputs[c] == nullptr) continue;
      for (int i = 0; i < n; ++i) outputs[c][done + i] = static_cast<float>(aaxOutputs[c][i]);
    }
    done += n;
  }
}

aax::Result AAX_CEffectGUI_IPLUG::Initialize(aax::AAX_IEffectParameters* parameters) {
  // The cast succeeds only when the effect-parameters object is an IPlugAAX.
  aaxPlug = dynamic_cast<IPlugAAX*>(parameters);
  return aaxPlug != nullptr ? aax::kSuccess : aax::kErrorNullObject;
}

aax::Result AAX_CEffectGUI_IPLUG::CreateViewContents() {
  // The view is null after a failed Initialize or when the plug-in embeds none.
  view = aaxPlug != nullptr ? aaxPlug->GetEmbeddedAaxView() : nullptr;
  return view != nullptr ? aax::kSuccess : aax::kErrorNullObject;
}

} // namespace iplug
