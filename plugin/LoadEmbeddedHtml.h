#pragma once

#include <cstddef>
#include <vector>

namespace iplug {
class IPlugBase;
}

namespace zc {

// Decodes a zero-terminated base64 text into a zeroed buffer of bufferSize
// bytes. Decoding stops at the first character outside the alphabet (the
// padding or the terminating zero) or when the buffer is full, so the bytes
// behind the decoded ones stay zero.
std::vector<unsigned char> DecodeStoredText(const char* text, std::size_t bufferSize);

// The editor-initialisation function: decodes the stored document and hands
// it to the plug-in's web-view editor. The decoded copy lives only for the
// call; the web view keeps its own.
class LoadEmbeddedHtml {
public:
  // earlierRelease: the AAX deliverable's earlier document instead of the current one.
  explicit LoadEmbeddedHtml(iplug::IPlugBase& plugin, bool earlierRelease = false)
      : plug(&plugin), release201(earlierRelease) {}
  void operator()() const;

private:
  iplug::IPlugBase* plug;
  bool release201;
};

} // namespace zc
