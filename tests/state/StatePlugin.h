/*
 * Tests drive the real state code through this plug-in. Its state-chunk overrides call
 * AppendStateChunk and ApplyStateChunk, and changes and Values let a test check what a load
 * touched.
 */
#pragma once

#include "framework/IPlugBase.h"
#include "plugin/Parameters.h"
#include "plugin/PluginIdentity.h"
#include "plugin/StateChunk.h"
#include "platform/NativeSystemServices.h"

#include <utility>
#include <vector>

// A plug-in base with the product's 585 parameters and its state chunk, which
// records every handled parameter change.
class StatePlugin : public iplug::IPlugBase {
public:
  StatePlugin() : IPlugBase(zc::MakePluginConfiguration(zc::BuildProfile())) {
    SetSystemServices(zc::platform::NativeSystemServices());
    // Band parameters are defined band by band before the global ones, which fixes the order
    // Values reports.
    for (int band = 0; band < zc::kBandCount; ++band) zc::DefineBandParameters(*this, band, zc::BuildProfile());
    zc::DefineGlobalParameters(*this);
  }

  bool WriteStateChunk(iplug::ByteChunk& chunk) override { return zc::AppendStateChunk(*this, chunk); }
  int ReadStateChunk(const iplug::ByteChunk& chunk, int startPos) override {
    return zc::ApplyStateChunk(*this, chunk, startPos);
  }
  void HandleParameterChange(int paramIdx, int source, int /*sampleOffset*/) override {
    // Records the index and source and does nothing else, so no change reaches any processing.
    changes.emplace_back(paramIdx, source);
  }

  std::vector<double> Values() const {
    std::vector<double> values;
    for (int i = 0; i < NParams(); ++i) values.push_back(GetParam(i)->Value());
    return values;
  }
  double Value(int paramIdx) const { return GetParam(paramIdx)->Value(); }

  // Grows with every handled change; tests clear it before a step whose changes they count.
  std::vector<std::pair<int, int>> changes;
};
