#pragma once

#include "framework/JsonLines.h"
#include "framework/LineWebView.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace editor_host {

// One JSON object a line: written to stdout, read from stdin. Only the UI
// thread uses it, so lines never interleave.
class LineChannel final : public iplug::LineSink {
public:
  LineChannel();

  void Send(const nlohmann::json& message) override;
  // Waits up to timeoutMs for input; returns every complete line that has
  // arrived, as parsed objects (lines that are not JSON objects are reported
  // on stderr and dropped).
  std::vector<nlohmann::json> Receive(int timeoutMs);
  bool InputClosed() const { return closed; }

private:
  iplug::JsonLineBuffer lines;
  bool closed = false;
};

} // namespace editor_host
