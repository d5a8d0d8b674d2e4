/*
 * Checks the plug-in's stored copy of the page in three ways. The base64 text must decode to the
 * assembled HTML followed by two zero bytes. The decoder must stop at padding, at a zero byte, at
 * a byte outside the alphabet, or when the buffer is full. Every web view the editor opens must
 * get the whole document loaded exactly once.
 */
#include "AssembledDocument.h"
#include "framework/IPlugBase.h"
#include "framework/RecordingWebView.h"
#include "framework/WebViewEditorDelegate.h"
#include "plugin/LoadEmbeddedHtml.h"
#include "plugin/ZendraCorvaneMK2.h"
#include "webui/EmbeddedDocument.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The decoded size is the HTML's length and the buffer is two bytes longer; decoding leaves those
// two bytes at zero because the text runs out first. The text length must be a multiple of four.
TEST(StoredDocument, DecodesToTheAssembledDocumentFollowedByTwoZeroBytes) {
  const std::string html = webui_test::AssembledDocument();
  ASSERT_FALSE(html.empty());
  EXPECT_EQ(zc::kEmbeddedDocumentDecodedSize, html.size());
  EXPECT_EQ(zc::kEmbeddedDocumentBufferSize, html.size() + 2);
  EXPECT_EQ(std::strlen(zc::kEmbeddedDocument), zc::kEmbeddedDocumentLength);
  EXPECT_EQ(zc::kEmbeddedDocumentLength % 4, 0u);

  const std::vector<unsigned char> buffer =
      zc::DecodeStoredText(zc::kEmbeddedDocument, zc::kEmbeddedDocumentBufferSize);
  std::string expected = html;
  expected.push_back('\0');
  expected.push_back('\0');
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), expected);
  EXPECT_EQ(html.back(), '\n');
}

// Each case shows one stopping rule; every byte of the buffer that is not written keeps its zero.
TEST(StoredDocument, DecodingStopsAtPaddingTerminatorOrAFullBuffer) {
  struct Case {
    const char* text;
    std::size_t bufferSize;
    std::vector<unsigned char> expected;
  };
  const Case cases[] = {
      {"aGk=", 4, {'h', 'i', 0, 0}},           // padding ends it; the rest stays zero
      {"aGk=QUJD", 6, {'h', 'i', 0, 0, 0, 0}}, // nothing after the first '=' is read
      {"aGV5", 5, {'h', 'e', 'y', 0, 0}},      // the terminating zero ends it
      {"aGV5", 2, {'h', 'e'}},                 // a full buffer ends it
      {"aG V5", 4, {'h', 0, 0, 0}},            // any byte outside the alphabet ends it
      {"", 2, {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(zc::DecodeStoredText(c.text, c.bufferSize), c.expected) << c.text;
}

// The loader is called before any web view exists and must do nothing. Each of the two views
// opened afterwards gets exactly one load of the full document, and opening the second leaves the
// first view's record unchanged.
TEST(StoredDocument, EachOpenedEditorLoadsTheDocumentAndNothingWithoutAWebView) {
  zc::ZendraCorvaneMK2 plugin{iplug::InstanceInfo{}};
  // No web view yet: the loader shows nothing and keeps nothing.
  const zc::LoadEmbeddedHtml loader{plugin};
  loader();

  const std::string html = webui_test::AssembledDocument();
  iplug::RecordingWebView first;
  plugin.GetEditorDelegate().OpenWebView(first, {0, 0, 1024, 471});
  ASSERT_EQ(first.LoadedDocuments().size(), 1u);
  EXPECT_EQ(first.LoadedDocuments()[0], html);

  plugin.GetEditorDelegate().CloseWebView();
  iplug::RecordingWebView second;
  plugin.GetEditorDelegate().OpenWebView(second, {0, 0, 1024, 471});
  ASSERT_EQ(second.LoadedDocuments().size(), 1u);
  EXPECT_EQ(second.LoadedDocuments()[0], html);
  EXPECT_EQ(first.LoadedDocuments().size(), 1u);
  plugin.GetEditorDelegate().CloseWebView();
}

} // namespace
