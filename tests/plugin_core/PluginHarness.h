#pragma once

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "framework/IHostConnection.h"
#include "plugin/ZendraCorvaneMK2.h"

namespace zc::testing {

// Records what the plug-in tells the host.
struct RecordingHost : iplug::IHostConnection {
  struct Inform {
    int paramIdx;
    double normalised;
  };
  std::vector<Inform> informs;
  std::vector<int> latencies;
  void BeginInformHostOfParamChange(int) override {}
  void InformHostOfParamChange(int paramIdx, double normalised) override { informs.push_back({paramIdx, normalised}); }
  void EndInformHostOfParamChange(int) override {}
  void InformHostOfLatencyChange(int samples) override { latencies.push_back(samples); }
  void InformHostOfParamValuesChanged() override {}
};

// A plug-in instance set up the way a host sets it up: rate, block size,
// channel connections, the initialisation pass and a reset.
class PluginHarness {
public:
  explicit PluginHarness(double sampleRate = 48000.0, int blockSize = 512, int outputs = 2, int inputs = -1,
                         const char* hostName = "Test Host")
      : PluginHarness(BuildProfile(), sampleRate, blockSize, outputs, inputs, hostName) {}
  // The plug-in built as `profile`'s deliverable.
  explicit PluginHarness(const DeliverableProfile& profile, double sampleRate = 48000.0, int blockSize = 512,
                         int outputs = 2, int inputs = -1, const char* hostName = "Test Host")
      : plugin(std::make_unique<ZendraCorvaneMK2>(iplug::InstanceInfo{}, profile)) {
    plugin->SetHostConnection(&host);
    plugin->SetHostName(hostName);
    plugin->SetSampleRate(sampleRate);
    plugin->SetBlockSize(blockSize);
    plugin->SetChannelConnections(inputs < 0 ? outputs : inputs, outputs);
    plugin->InitialiseParameters();
    plugin->OnReset();
  }
  ~PluginHarness() { plugin->SetHostConnection(nullptr); }

  ZendraCorvaneMK2& operator*() { return *plugin; }
  ZendraCorvaneMK2* operator->() { return plugin.get(); }

  // A change made by the document (UI thread, source 3).
  void SetFromUi(int paramIdx, double value) {
    plugin->GetParam(paramIdx)->Set(value);
    plugin->HandleParameterChange(paramIdx, 3, -1);
  }
  // A change from a recall (source 2).
  void SetFromRecall(int paramIdx, double value) {
    plugin->GetParam(paramIdx)->Set(value);
    plugin->HandleParameterChange(paramIdx, 2, -1);
  }
  double Value(int paramIdx) { return plugin->GetParam(paramIdx)->Value(); }

  void SetBand(int band, BandParam k, double value) { SetFromUi(BandParamIndex(band, k), value); }

  // Processes `channels` in place in host blocks of `blockSize` frames
  // (outputs written over the inputs, as hosts may do).
  void Process(std::vector<std::vector<double>>& channels, int blockSize) {
    const int total = static_cast<int>(channels[0].size());
    std::vector<double*> pointers(channels.size());
    for (int start = 0; start < total; start += blockSize) {
      for (std::size_t ch = 0; ch < channels.size(); ++ch) {
        pointers[ch] = channels[ch].data() + start;
      }
      plugin->ProcessBuffers(pointers.data(), pointers.data(), std::min(blockSize, total - start));
    }
  }

  // The editor's spectra are made on their own thread: waits (boundedly)
  // until every pass of the blocks processed so far has reached them.
  void WaitForSpectra() {
    for (int polls = 0; !plugin->SpectraSettled() && polls < 10000; ++polls) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  RecordingHost host;
  std::unique_ptr<ZendraCorvaneMK2> plugin;
};

inline std::vector<double> Sine(double frequency, double sampleRate, int frames, double amplitude = 0.5) {
  std::vector<double> out(frames);
  for (int i = 0; i < frames; ++i) {
    out[i] = amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / sampleRate);
  }
  return out;
}

inline double Rms(const std::vector<double>& x, int from, int to) {
  double sum = 0.0;
  for (int i = from; i < to; ++i) {
    sum += x[i] * x[i];
  }
  return std::sqrt(sum / (to - from));
}

inline double ToDb(double ratio) { return 20.0 * std::log10(ratio); }

} // namespace zc::testing
