#pragma once

namespace iplug {

// What a format layer (VST3, AAX) offers the plug-in base: the calls that
// travel from the plug-in to the host. The format layer implements it and
// installs it with IPlugBase::SetHostConnection; it must outlive the base's
// use of it. Calls may come from the UI thread or the audio thread.
class IHostConnection {
public:
  virtual ~IHostConnection() = default;

  // One edit gesture: begin, one or more values (normalised 0..1), end.
  virtual void BeginInformHostOfParamChange(int paramIdx) = 0;
  virtual void InformHostOfParamChange(int paramIdx, double normalised) = 0;
  virtual void EndInformHostOfParamChange(int paramIdx) = 0;

  // Called on every latency report, also when the value is unchanged.
  virtual void InformHostOfLatencyChange(int samples) = 0;

  // The plug-in switched the host's own bypass parameter (one edit gesture).
  // Nothing by default: a format whose host reads the flag needs no call.
  virtual void InformHostOfBypassChange(bool /*bypassed*/) {}

  // Many parameter values (and the bypass flag) changed at once, e.g. after a
  // state recall: the format layer re-reads them all from the base into its
  // host-side parameter objects and tells the host to refresh.
  virtual void InformHostOfParamValuesChanged() = 0;
};

// Whether every message of a kind must reach the page, or only the newest
// when the page cannot take them as fast as they come or is not seen: a
// message that carries a state the next one replaces whole (a spectrum).
enum class UiDelivery { Every, LatestOnly };

// What the editor layer offers the base: where queued parameter values go
// when the UI timer drains them.
class IEditorConnection {
public:
  virtual ~IEditorConnection() = default;

  virtual void SendParamValueToUi(int paramIdx, double value, bool isNormalised) = 0;
};

} // namespace iplug
