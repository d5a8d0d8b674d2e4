/*
 * Decodes a stored base64 document into a zero-filled buffer and hands it to the editor's web
 * view, taking the earlier document when release201 is set.
 */
#include "plugin/LoadEmbeddedHtml.h"

#include "framework/Base64.h"
#include "framework/IPlugBase.h"
#include "framework/WebViewEditorDelegate.h"
#include "webui/EmbeddedDocument.h"

#include <cstring>
#include <string_view>

namespace zc {

std::vector<unsigned char> DecodeStoredText(const char* text, std::size_t bufferSize) {
  std::vector<unsigned char> buffer(bufferSize, 0);
  iplug::Base64Decode(std::string_view(text), buffer.data(), buffer.size());
  return buffer;
}

void LoadEmbeddedHtml::operator()() const {
  const std::vector<unsigned char> buffer = release201
                                                ? DecodeStoredText(kAaxEmbeddedDocument, kAaxEmbeddedDocumentBufferSize)
                                                : DecodeStoredText(kEmbeddedDocument, kEmbeddedDocumentBufferSize);
  const auto* html = reinterpret_cast<const char*>(buffer.data());
  // strnlen stops at the first zero or at the buffer's end, so a document that fills the whole
  // buffer still gets a bounded length.
  plug->GetEditorDelegate().LoadHtmlString(std::string_view(html, ::strnlen(html, buffer.size())));
}

} // namespace zc
