#pragma once

#include "framework/PluginConfiguration.h"
#include "framework/aax/AaxApi.h"
#include "framework/aax/AaxSetupInfo.h"

#include <cstdint>

namespace zc {

// Completes `setup` for one processing configuration.
void FillAaxSetupInfo(const iplug::ChannelIOConfig& config, std::uint32_t nativeTypeId, std::uint32_t audioSuiteTypeId,
                      iplug::AaxSetupInfo& setup);

// Describes the deliverable's single effect to the AAX library's collection;
// 0 on success, otherwise the ORed results of the failed calls.
iplug::aax::Result DescribeAaxEffect(iplug::aax::AAX_ICollection& collection);

} // namespace zc
