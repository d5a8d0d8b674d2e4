/*
 * Registers the plug-in with the AAX library. DescribeAaxEffect builds one descriptor and adds
 * each non-empty line of the effect name as a name of the effect and of the package. It then
 * registers one component for each usable configuration in the channel I/O list, each filled by
 * FillAaxSetupInfo, followed by the two creation callbacks the host later calls to build the
 * processing object and its GUI. Failed results are ORed into one value, and the effect is added
 * to the collection only if nothing failed.
 */
#include "builds/aax/AaxDescription.h"

#include "framework/InstanceInfo.h"
#include "plugin/NewPluginInstance.h"
#include "plugin/PluginIdentity.h"
#include "plugin/ZendraCorvaneMK2.h"

#include <array>
#include <string>
#include <string_view>

namespace zc {

namespace {

namespace aax = iplug::aax;

constexpr const char* kAaxEffectName = "ZendraCorvaneMK2";
constexpr const char* kAaxEffectId = "com.Zendra.aax.ZendraCorvaneMK2";
constexpr const char* kAaxMidiNodeName = "ZendraCorvaneMK2 Midi";
constexpr auto kAaxPackageVersion = static_cast<std::uint32_t>(kAaxProfile.release.versionWord);
constexpr std::uint32_t kAaxCategory = 0;
// One entry per configuration registered in side-chain mode.
constexpr std::array<std::uint32_t, 2> kNativeTypeIds{aax::FourCharCode("IEF1"), aax::FourCharCode("IEF2")};
// The AudioSuite ids pair with the native ids by index, so at most two configurations can be
// registered.
constexpr std::array<std::uint32_t, 2> kAudioSuiteTypeIds{aax::FourCharCode("IEA1"), aax::FourCharCode("IEA2")};

void* CreateEffectParameters() {
  // Construction failures give the host nothing rather than an exception.
  try {
    ZendraCorvaneMK2* plugin = NewPluginInstance(iplug::InstanceInfo{}, kAaxProfile);
    // The static_cast selects the AAX_IEffectParameters base, so the returned pointer is that
    // interface's address, which the host expects.
    return static_cast<aax::AAX_IEffectParameters*>(plugin);
  } catch (...) {
    return nullptr;
  }
}

void* CreateEffectGui() { return static_cast<aax::AAX_IEffectGUI*>(new iplug::AAX_CEffectGUI_IPLUG()); }

void Assert(aax::AAX_ICollection& collection, int line) {
  // The assertion text is fixed; only the caller's line tells which step failed.
  iplug::ReportAaxAssertion(collection, __FILE__, line, "err == AAX_SUCCESS");
}

} // namespace

void FillAaxSetupInfo(const iplug::ChannelIOConfig& config, std::uint32_t nativeTypeId, std::uint32_t audioSuiteTypeId,
                      iplug::AaxSetupInfo& setup) {
  setup.mInputStemFormat = iplug::StemFormatForChannels(config.mainInputs);
  setup.mOutputStemFormat = iplug::StemFormatForChannels(config.outputs);
  // The main output bus has its own stem format, so only the buses after it count as auxiliary;
  // for example, two output buses give one auxiliary stem.
  setup.mNumAuxOutputStems = iplug::OutputBusCount(config) - 1;
  setup.mManufacturerID = static_cast<std::uint32_t>(kMakerId);
  setup.mProductID = static_cast<std::uint32_t>(kUniqueId);
  setup.mPluginID = nativeTypeId;
  setup.mAudioSuiteID = audioSuiteTypeId;
  setup.mCanBypass = true;
  setup.mInputMidi = {false, kAaxMidiNodeName, 0x0001};
  setup.mOutputMidi = {false, kAaxMidiNodeName, 0xFFFF};
  setup.mNeedsTransport = true;
  setup.mLatency = 0;
}

aax::Result DescribeAaxEffect(aax::AAX_ICollection& collection) {
  aax::AAX_IEffectDescriptor* descriptor = collection.NewDescriptor();
  if (descriptor == nullptr) {
    return aax::kErrorNullObject;
  }
  aax::Result err = aax::kSuccess;

  // Each non-empty line of the effect name is a name of the effect and of
  // the package.
  const std::string_view names = kAaxEffectName;
  // Using <= takes a last line that has no trailing newline. For "A\nB", "A" ends at 1 and "B" at
  // npos, which is clamped to 3, and the loop ends at start 4.
  for (std::size_t start = 0; start <= names.size();) {
    const std::size_t end = std::min(names.find('\n', start), names.size());
    if (end > start) {
      const std::string line(names.substr(start, end - start));
      err |= descriptor->AddName(line.c_str());
      collection.AddPackageName(line.c_str());
    }
    start = end + 1;
  }
  err |= descriptor->AddCategory(kAaxCategory);

  const iplug::ChannelIOParseResult parsed = iplug::ParseChannelIOList(kChannelIOList);
  const iplug::ChannelIOMaxima maxima = iplug::ChannelIOListMaxima(parsed.configs);
  // With a side-chain bus anywhere in the list the side-chain is an extra
  // input of the one-bus configurations, not a configuration of its own.
  const bool sideChainMode = maxima.inputBuses > 1;
  std::size_t registered = 0;
  for (const iplug::ChannelIOConfig& config : parsed.configs) {
    // In side-chain mode, configurations with more or fewer than one input bus are skipped and do
    // not use up a type id.
    if (sideChainMode && iplug::InputBusCount(config) != 1) {
      continue;
    }
    if (registered >= kNativeTypeIds.size()) {
      break;
    }
    iplug::AaxSetupInfo setup;
    setup.mInputMidi.name = kAaxMidiNodeName;
    setup.mOutputMidi.name = kAaxMidiNodeName;
    FillAaxSetupInfo(config, kNativeTypeIds[registered], kAudioSuiteTypeIds[registered], setup);
    setup.mWantsSideChain = sideChainMode;
    const aax::Result componentResult = iplug::AddAaxComponent(*descriptor, setup);
    // Because err keeps the bits of any earlier failure, every component after a failed step also
    // raises the assertion.
    if (err != aax::kSuccess || componentResult != aax::kSuccess) {
      Assert(collection, __LINE__);
    }
    err |= componentResult;
    ++registered;
  }

  err |= descriptor->AddProcPtr(&CreateEffectParameters, aax::kProcPtrEffectParameters);
  err |= descriptor->AddProcPtr(&CreateEffectGui, aax::kProcPtrEffectGui);

  aax::Result result = err;
  // After any failure AddEffect is skipped, and the ORed error becomes the result.
  if (err == aax::kSuccess) {
    result = collection.AddEffect(kAaxEffectId, descriptor);
  }
  if (result != aax::kSuccess) {
    Assert(collection, __LINE__);
  }
  collection.SetManufacturerName(kMakerName);
  collection.SetPackageVersion(kAaxPackageVersion);
  return result;
}

} // namespace zc
