#include "framework/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

struct EncodeCase {
  std::string bytes;
  std::string text;
};

TEST(Base64, EncodesTheStandardTestVectorsWithPadding) {
  const EncodeCase cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf", 3), "+/+/"}, // the two characters beyond the letters and digits
  };
  for (const auto& c : cases) EXPECT_EQ(iplug::Base64Encode(c.bytes.data(), c.bytes.size()), c.text) << c.bytes;
}

TEST(Base64, EveryByteValueSurvivesARoundTrip) {
  std::vector<unsigned char> bytes(256);
  for (int i = 0; i < 256; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
  const std::string text = iplug::Base64Encode(bytes.data(), bytes.size());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  std::vector<unsigned char> decoded(bytes.size());
  EXPECT_EQ(iplug::Base64Decode(text, decoded.data(), decoded.size()), bytes.size());
  EXPECT_EQ(decoded, bytes);
}

struct DecodeCase {
  std::string_view text;
  std::size_t capacity;
  std::string expected; // bytes written; the rest of the buffer stays '#'
};

TEST(Base64, DecodingStopsAtTheFirstForeignCharacterOrAFullBuffer) {
  const DecodeCase cases[] = {
      {"MQ==", 8, "1"}, // padding ends the text
      {"YWJj", 8, "abc"},
      {"YW*jZA", 8, "a"},      // a foreign character ends it even mid-group
      {"YWJjZGVm", 4, "abcd"}, // the buffer is full
      {"YWJj", 0, ""},
      {"", 8, ""},
      {std::string_view("YWJj\0ZA", 7), 8, "abc"}, // a zero byte is foreign too
  };
  for (const auto& c : cases) {
    std::string buffer(c.capacity, '#');
    const std::size_t written =
        iplug::Base64Decode(c.text, reinterpret_cast<unsigned char*>(buffer.data()), buffer.size());
    EXPECT_EQ(buffer.substr(0, written), c.expected) << c.text;
    EXPECT_EQ(buffer.find_first_not_of('#', written), std::string::npos) << c.text;
  }
}

} // namespace
