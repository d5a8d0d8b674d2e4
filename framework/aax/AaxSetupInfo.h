#pragma once

#include "framework/aax/AaxApi.h"

#include <cstdint>
#include <string>

namespace iplug {

// One processing configuration as the plug-in describes it; AddAaxComponent
// turns it into a component with its property map.
struct AaxSetupInfo {
  struct MidiNode {
    bool requested;
    std::string name;
    std::uint32_t channelMask;
  };
  MidiNode mGlobalMidi{false, "GlobalMIDI", 0xFFFF};
  MidiNode mInputMidi{false, "", 0x0001};
  MidiNode mOutputMidi{false, "", 0xFFFF};
  bool mNeedsTransport = false;
  int mNumAdditionalInputMIDINodes = 0;
  int mNumMeters = 0;
  int mNumAuxOutputStems = 0;
  aax::StemFormat mHybridInputStemFormat = aax::kStemFormatNone;
  aax::StemFormat mHybridOutputStemFormat = aax::kStemFormatNone;
  aax::StemFormat mInputStemFormat = aax::kStemFormatNone;
  aax::StemFormat mOutputStemFormat = aax::kStemFormatNone;
  bool mWantsSideChain = false;
  bool mCanBypass = false;
  std::uint32_t mManufacturerID = aax::kNoneId;
  std::uint32_t mProductID = aax::kNoneId;
  std::uint32_t mPluginID = aax::kNoneId;     // native type ID
  std::uint32_t mAudioSuiteID = aax::kNoneId; // not sent while 'none'
  int mLatency = 0;
  bool mSendsNoProperty304 = true; // clear: property 304 is sent with 0
  bool mSendsProperty151 = false;  // set: property 151 is sent with 1
};

// The stem format for a bus of `channels` channels (1 to 16); none outside
// the table or where it has no format.
aax::StemFormat StemFormatForChannels(int channels);

// Adds one component made from `setup` to the effect; the results of every
// call ORed together (kErrorNullObject when no component or map is made).
aax::Result AddAaxComponent(aax::AAX_IEffectDescriptor& effect, const AaxSetupInfo& setup);

// Reports a failed check to the host's services, when there are any.
void ReportAaxAssertion(aax::AAX_ICollection& collection, const char* file, int line, const char* note);

} // namespace iplug
