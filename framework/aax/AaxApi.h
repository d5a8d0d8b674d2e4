#pragma once

// Our own description of what passes between a plug-in and the AAX library
// at registration: result codes, property numbers, stem formats and the
// collection, effect and component descriptors the plug-in fills. The AAX
// library itself is not available here; its values carry over, its code does
// not.

#include <cstdint>
#include <string>

namespace iplug {
class IPlugAAXView_Interface;
}

namespace iplug::aax {

using Result = std::int32_t;
inline constexpr Result kSuccess = 0;
// A descriptor or other object that should have been made was not.
inline constexpr Result kErrorNullObject = -20004;

// Four characters as a 32-bit code, the first in the most significant byte.
constexpr std::uint32_t FourCharCode(const char (&chars)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(chars[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(chars[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(chars[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(chars[3]));
}

// An ID not given yet.
inline constexpr std::uint32_t kNoneId = FourCharCode("none"); // 0x6E6F6E65

// Property numbers of a component's property map.
enum PropertyId : std::int32_t {
  kPropertyManufacturerId = 11,
  kPropertyProductId = 12,
  kPropertyNativeTypeId = 13,
  kPropertyAudioSuiteTypeId = 14,
  kPropertyInputStemFormat = 51,
  kPropertyOutputStemFormat = 52,
  kPropertyLatency = 56,
  kPropertyCanBypass = 60,
  kPropertySupportsSideChainInput = 116,
  kProperty151 = 151, // sent with 1 when the set-up record asks for it
  kProperty300 = 300, // sent with 1 for every component
  kProperty304 = 304, // sent with 0 when the set-up record's flag is clear
  kPropertyUsesTransport = 306,
};

// A stem format: a layout index in the high 16 bits, the channel count in
// the low 16 bits.
using StemFormat = std::uint32_t;
constexpr StemFormat MakeStemFormat(int layoutIndex, int channels) {
  return (static_cast<std::uint32_t>(layoutIndex) << 16) | static_cast<std::uint32_t>(channels);
}
inline constexpr StemFormat kStemFormatMono = MakeStemFormat(0, 1);   // 0x00000001
inline constexpr StemFormat kStemFormatStereo = MakeStemFormat(1, 2); // 0x00010002
inline constexpr StemFormat kStemFormatLcr = MakeStemFormat(2, 3);
inline constexpr StemFormat kStemFormat5_0 = MakeStemFormat(5, 5);
inline constexpr StemFormat kStemFormat5_1 = MakeStemFormat(6, 6);
inline constexpr StemFormat kStemFormat7_0Dts = MakeStemFormat(11, 7);
inline constexpr StemFormat kStemFormat7_1Dts = MakeStemFormat(12, 8);
inline constexpr StemFormat kStemFormatAmbisonics1 = MakeStemFormat(14, 4);
inline constexpr StemFormat kStemFormatAmbisonics2 = MakeStemFormat(15, 9);
inline constexpr StemFormat kStemFormatAmbisonics3 = MakeStemFormat(16, 16);
inline constexpr StemFormat kStemFormatNone = 0xFF9C0000u; // layout -100, no channels

enum class MidiNodeKind { Global, LocalInput, LocalOutput, Transport };

// Where failed checks of a description go (non-fatal): the host's services.
class AAX_IHostServices {
public:
  virtual ~AAX_IHostServices() = default;
  virtual Result HandleAssertFailure(const char* file, int line, const char* note) = 0;
};

class AAX_IPropertyMap {
public:
  virtual ~AAX_IPropertyMap() = default;
  virtual Result AddProperty(PropertyId id, std::int32_t value) = 0;
};

// One processing configuration of an effect.
class AAX_IComponentDescriptor {
public:
  virtual ~AAX_IComponentDescriptor() = default;
  virtual Result AddSideChainIn() = 0;
  virtual Result AddMidiNode(MidiNodeKind kind, const char* name, std::uint32_t channelMask) = 0;
  virtual Result AddAuxOutputStem(const char* name, StemFormat format) = 0;
  virtual Result AddMeters(int count) = 0;
  virtual Result SetHybridStemFormats(StemFormat input, StemFormat output) = 0;
  // The map stays owned by the component; null when none could be made.
  virtual AAX_IPropertyMap* NewPropertyMap() = 0;
};

// Identifiers of the creation functions an effect registers.
enum ProcPtrId : int {
  kProcPtrEffectParameters = 0, // returns an AAX_IEffectParameters*
  kProcPtrEffectGui = 1,        // returns an AAX_IEffectGUI*
};
using CreationFunction = void* (*)();

class AAX_IEffectDescriptor {
public:
  virtual ~AAX_IEffectDescriptor() = default;
  // The component stays owned by the effect descriptor; null when none could be made.
  virtual AAX_IComponentDescriptor* NewComponentDescriptor() = 0;
  virtual Result AddName(const char* name) = 0;
  virtual Result AddCategory(std::uint32_t category) = 0;
  virtual Result AddComponent(AAX_IComponentDescriptor* component) = 0;
  virtual Result AddProcPtr(CreationFunction function, ProcPtrId id) = 0;
};

// What the AAX library hands the plug-in's description call.
class AAX_ICollection {
public:
  virtual ~AAX_ICollection() = default;
  // The descriptor stays owned by the collection; null when none could be made.
  virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
  virtual Result AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) = 0;
  virtual Result SetManufacturerName(const char* name) = 0;
  virtual Result AddPackageName(const char* name) = 0;
  virtual Result SetPackageVersion(std::uint32_t version) = 0;
  // Null when the host gives none.
  virtual AAX_IHostServices* HostServices() = 0;
};

// What the host offers a running effect: here, where the effect's signal
// latency is reported (the host compensates it on the track).
class AAX_IController {
public:
  virtual ~AAX_IController() = default;
  virtual Result SetSignalLatency(int samples) = 0;
  virtual Result GetSignalLatency(int* samples) const = 0;
};

// The effect-parameters object a host makes through the creation function:
// the effect's parameters and its audio.
class AAX_IEffectParameters {
public:
  virtual ~AAX_IEffectParameters() = default;
  // First call after creation: the host's controller (kept by the effect
  // until it is destroyed).
  virtual Result Initialize(AAX_IController* controller) = 0;
  virtual int NumberOfParameters() const = 0;
  virtual std::string ParameterName(int index) const = 0;
  virtual double GetParameterNormalizedValue(int index) const = 0;
  virtual Result SetParameterNormalizedValue(int index, double normalized) = 0;
  // Off the audio thread, before processing: the rate, the largest block and
  // the channels of the component the host instantiated.
  virtual Result Prepare(double sampleRate, int maxFrames, int mainInputs, int sideChainInputs, int outputs) = 0;
  // inputs: the main channels, then the side-chain's; at most maxFrames.
  virtual void RenderAudio(const float* const* inputs, float* const* outputs, int nFrames) = 0;
};

// The effect's user-interface object.
class AAX_IEffectGUI {
public:
  virtual ~AAX_IEffectGUI() = default;
  virtual Result Initialize(AAX_IEffectParameters* parameters) = 0;
  // Attaches the effect's view; fails when the effect has none.
  virtual Result CreateViewContents() = 0;
  virtual IPlugAAXView_Interface* View() const = 0;
};

} // namespace iplug::aax
