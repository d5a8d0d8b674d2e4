/*
 * Turns an AaxSetupInfo into an AAX component. StemFormatForChannels looks a channel count up in a
 * fixed 16-entry table. AddAaxComponent asks the effect descriptor for a component and adds its
 * MIDI nodes, side-chain, aux stems, meters and hybrid formats. It then fills the component's
 * property map and hands the component to the effect. Every result is ORed into one code, so the
 * return is nonzero when any call was.
 */
#include "framework/aax/AaxSetupInfo.h"

#include <array>

namespace iplug {

namespace {

// Index: channel count - 1. Counts without a layout of their own have none.
constexpr std::array<aax::StemFormat, 16> kStemFormats{
    aax::kStemFormatMono,        aax::kStemFormatStereo, aax::kStemFormatLcr,    aax::kStemFormatAmbisonics1,
    aax::kStemFormat5_0,         aax::kStemFormat5_1,    aax::kStemFormat7_0Dts, aax::kStemFormat7_1Dts,
    aax::kStemFormatAmbisonics2, aax::kStemFormatNone,   aax::kStemFormatNone,   aax::kStemFormatNone,
    aax::kStemFormatNone,        aax::kStemFormatNone,   aax::kStemFormatNone,   aax::kStemFormatAmbisonics3,
};

} // namespace

// For example, 2 channels read index 1, stereo (0x00010002); 10 channels read a none entry; 0 or
// 17 are turned away before indexing.
aax::StemFormat StemFormatForChannels(int channels) {
  if (channels < 1 || channels > static_cast<int>(kStemFormats.size())) {
    return aax::kStemFormatNone;
  }
  return kStemFormats[static_cast<std::size_t>(channels - 1)];
}

aax::Result AddAaxComponent(aax::AAX_IEffectDescriptor& effect, const AaxSetupInfo& setup) {
  // The descriptor keeps ownership, so the early returns below free nothing.
  aax::AAX_IComponentDescriptor* component = effect.NewComponentDescriptor();
  if (component == nullptr) {
    return aax::kErrorNullObject;
  }
  aax::Result err = aax::kSuccess;
  // Nodes whose requested flag is clear are skipped.
  const auto addNode = [&](const AaxSetupInfo::MidiNode& node, aax::MidiNodeKind kind) {
    if (node.requested) {
      err |= component->AddMidiNode(kind, node.name.c_str(), node.channelMask);
    }
  };
  addNode(setup.mGlobalMidi, aax::MidiNodeKind::Global);
  addNode(setup.mInputMidi, aax::MidiNodeKind::LocalInput);
  // The copies are marked requested, so each is added even when mInputMidi itself is not; a count
  // of zero or less adds none.
  for (int i = 0; i < setup.mNumAdditionalInputMIDINodes; ++i) {
    addNode(AaxSetupInfo::MidiNode{true, setup.mInputMidi.name, setup.mInputMidi.channelMask},
            aax::MidiNodeKind::LocalInput);
  }
  addNode(setup.mOutputMidi, aax::MidiNodeKind::LocalOutput);
  if (setup.mNeedsTransport) {
    // The transport node has all 16 channel bits set.
    err |= component->AddMidiNode(aax::MidiNodeKind::Transport, "Transport", 0xFFFF);
  }
  if (setup.mWantsSideChain) {
    err |= component->AddSideChainIn();
  }
  // Aux stems are numbered after the main output: "Output 2", "Output 3", ...
  for (int i = 0; i < setup.mNumAuxOutputStems; ++i) {
    // Every aux stem takes the main output stem format.
    const std::string name = "Output " + std::to_string(i + 2);
    err |= component->AddAuxOutputStem(name.c_str(), setup.mOutputStemFormat);
  }
  if (setup.mNumMeters > 0) {
    err |= component->AddMeters(setup.mNumMeters);
  }
  // One hybrid format alone is enough to send both, the other as kStemFormatNone.
  if (setup.mHybridInputStemFormat != aax::kStemFormatNone || setup.mHybridOutputStemFormat != aax::kStemFormatNone) {
    err |= component->SetHybridStemFormats(setup.mHybridInputStemFormat, setup.mHybridOutputStemFormat);
  }

  // Without a map, the return comes before AddComponent, so the component never joins the effect.
  aax::AAX_IPropertyMap* properties = component->NewPropertyMap();
  if (properties == nullptr) {
    return err | aax::kErrorNullObject;
  }
  const auto add = [&](aax::PropertyId id, std::uint32_t value) {
    err |= properties->AddProperty(id, static_cast<std::int32_t>(value));
  };
  add(aax::kPropertyManufacturerId, setup.mManufacturerID);
  add(aax::kPropertyProductId, setup.mProductID);
  add(aax::kPropertyNativeTypeId, setup.mPluginID);
  // The Audio Suite property is sent only when an ID was given.
  if (setup.mAudioSuiteID != aax::kNoneId) {
    add(aax::kPropertyAudioSuiteTypeId, setup.mAudioSuiteID);
  }
  add(aax::kPropertyInputStemFormat, setup.mInputStemFormat);
  add(aax::kPropertyOutputStemFormat, setup.mOutputStemFormat);
  if (setup.mWantsSideChain) {
    add(aax::kPropertySupportsSideChainInput, 1);
  }
  add(aax::kPropertyCanBypass, setup.mCanBypass ? 1 : 0);
  add(aax::kPropertyLatency, static_cast<std::uint32_t>(setup.mLatency));
  // The flag is inverted: its default (set) sends nothing, and clearing it sends 304 with 0.
  if (!setup.mSendsNoProperty304) {
    add(aax::kProperty304, 0);
  }
  if (setup.mSendsProperty151) {
    add(aax::kProperty151, 1);
  }
  add(aax::kProperty300, 1);
  if (setup.mNeedsTransport) {
    add(aax::kPropertyUsesTransport, 1);
  }
  // AddComponent comes last, after the map is full, and its result joins the rest.
  return err | effect.AddComponent(component);
}

// HandleAssertFailure's result is ignored; with no host services, the report is dropped.
void ReportAaxAssertion(aax::AAX_ICollection& collection, const char* file, int line, const char* note) {
  if (aax::AAX_IHostServices* services = collection.HostServices()) {
    services->HandleAssertFailure(file, line, note);
  }
}

} // namespace iplug
