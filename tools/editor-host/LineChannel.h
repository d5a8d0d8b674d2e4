#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace editor_host {

// One JSON object a line: written to stdout, read from stdin. Only the UI
// thread uses it, so lines never interleave.
class LineChannel {
public:
  LineChannel();

  void Send(const nlohmann::json& message);
  // Waits up to timeoutMs for input; returns every complete line that has
  // arrived, as parsed objects (lines that are not JSON objects are reported
  // on stderr and dropped).
  std::vector<nlohmann::json> Receive(int timeoutMs);
  bool InputClosed() const { return closed; }

private:
  std::string pending;
  bool closed = false;
};

} // namespace editor_host
