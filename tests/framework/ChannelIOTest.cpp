/*
 * Checks how the framework reads a channel list and packs version and four-character values. It
 * also checks that the base's constructor refuses a bad list and puts its size limits in order. A
 * list entry is a count, an optional dot and second count, a dash and a count, with entries split
 * by single spaces.
 */
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "framework/IPlugBase.h"
#include "framework/PluginConfiguration.h"

using iplug::ChannelIOConfig;
using iplug::ParseChannelIOList;

namespace {

TEST(ChannelIOList, ParsesTheEightConfigurations) {
  const auto result = ParseChannelIOList("1-1 1.1-1 1.2-1 1.2-2 2.1-1 2.1-2 2-2 2.2-2");
  ASSERT_TRUE(result.Ok()) << result.error;
  // An entry without a dot, such as "1-1", leaves the middle count empty, while "1.1-1" gives 1.
  const std::optional<int> none;
  const ChannelIOConfig expected[] = {{1, none, 1}, {1, 1, 1}, {1, 2, 1},    {1, 2, 2},
                                      {2, 1, 1},    {2, 1, 2}, {2, none, 2}, {2, 2, 2}};
  ASSERT_EQ(result.configs.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(result.configs[i], expected[i]) << i;
  }
}

TEST(ChannelIOList, MalformedTextIsReportedWithNoConfigurations) {
  // Each text breaks one rule: empty input or stray spaces, a tab, a missing or doubled part, a
  // letter, a second dot, a count of 65, or a count too long for an int. None of them may yield a
  // partial list.
  const char* malformed[] = {"",
                             " ",
                             "1-1 ",
                             " 1-1",
                             "1-1  2-2",
                             "1",
                             "1--1",
                             "a-1",
                             "1.2.3-2",
                             "2-2.2",
                             "1.-1",
                             "-1",
                             "1-",
                             "65-1",
                             "1-1\t2-2",
                             "2-2 x",
                             "99999999999999999999-1"};
  for (const char* text : malformed) {
    const auto result = ParseChannelIOList(text);
    EXPECT_FALSE(result.Ok()) << '"' << text << '"';
    EXPECT_TRUE(result.configs.empty()) << text;
  }
}

TEST(ChannelIOList, BaseRefusesAMalformedList) {
  iplug::PluginConfiguration config;
  config.paramCount = 1;
  // The first entry is valid; the malformed second one alone makes the constructor throw.
  config.channelIOList = "2-2 2.x-2";
  EXPECT_THROW(iplug::IPlugBase base(config), std::invalid_argument);
}

TEST(PluginConfigurationValues, VersionWordGivesTextAndDecimal) {
  // The word's top 16 bits, next byte and low byte give the three parts, so 0x000A0B0C splits into
  // 10, 11 and 12. The decimal form is 10*10000 + 11*100 + 12 = 101112.
  EXPECT_EQ(iplug::VersionText(0x00020004), "2.0.4");
  EXPECT_EQ(iplug::VersionDecimal(0x00020004), 20004);
  EXPECT_EQ(iplug::VersionText(0x000A0B0C), "10.11.12");
  EXPECT_EQ(iplug::VersionDecimal(0x000A0B0C), 101112);
  // The first character goes in the highest byte: 'Z' is 0x5A.
  EXPECT_EQ(iplug::FourCharCode("ZMCi"), 0x5A4D4369);
}

TEST(PluginConfigurationValues, BaseKeepsSizePairsOrdered) {
  iplug::PluginConfiguration config;
  config.channelIOList = "2-2";
  // The widths are given in the wrong order and are expected back swapped; the heights, already in
  // order, stay as given.
  config.minWidth = 3072;
  config.maxWidth = 341;
  config.minHeight = 157;
  config.maxHeight = 1413;
  iplug::IPlugBase base(config);
  EXPECT_EQ(base.GetConfiguration().minWidth, 341);
  EXPECT_EQ(base.GetConfiguration().maxWidth, 3072);
  EXPECT_EQ(base.GetConfiguration().minHeight, 157);
  EXPECT_EQ(base.GetConfiguration().maxHeight, 1413);
}

} // namespace
