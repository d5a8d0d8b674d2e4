#pragma once
// The document as the build step assembled it (ZC_INDEX_HTML, set by the test target).
#include <fstream>
#include <iterator>
#include <string>

namespace webui_test {

inline std::string AssembledDocument() {
  std::ifstream in(ZC_INDEX_HTML, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace webui_test
