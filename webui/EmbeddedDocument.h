#pragma once

#include <cstddef>

namespace zc {

// The editor's document, index.html, as one zero-terminated base64 text
// (standard alphabet, padded with '=', no line breaks). Generated at build
// time from the section files in this folder.
extern const char kEmbeddedDocument[];
// Characters of the text, without its terminating zero.
extern const std::size_t kEmbeddedDocumentLength;
// Bytes of index.html.
extern const std::size_t kEmbeddedDocumentDecodedSize;
// The loader's buffer: the document and two zero bytes behind it.
extern const std::size_t kEmbeddedDocumentBufferSize;

// The AAX deliverable's earlier document (2.0.1), in the same form.
extern const char kAaxEmbeddedDocument[];
extern const std::size_t kAaxEmbeddedDocumentLength;
extern const std::size_t kAaxEmbeddedDocumentDecodedSize;
extern const std::size_t kAaxEmbeddedDocumentBufferSize;

} // namespace zc
