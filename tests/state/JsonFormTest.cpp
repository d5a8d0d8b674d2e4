// The JSON the plug-in writes (state, preferences, messages) relies on the
// library's default dump: compact, keys sorted, doubles in the shortest form
// that reads back exactly with ".0" on whole numbers, non-finite as null.
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

TEST(JsonForm, DoublesAreShortestExactWithPointZeroAndNonFiniteNull) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1000.0, "1000.0"},
      {-12.0, "-12.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.707, "0.707"},
      {0.1, "0.1"},
      {1e300, "1e+300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(json(c.value).dump(), c.text) << c.text;
}

TEST(JsonForm, EveryDoubleReadsBackBitForBit) {
  const double values[] = {
      0.1 + 0.2, 1.0 / 3.0, 20000.0 - 1e-9, 2.2250738585072014e-308, std::nextafter(1.0, 2.0), 123456789.123456789};
  for (const double v : values) {
    const double back = json::parse(json(v).dump()).get<double>();
    EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << json(v).dump();
  }
}

TEST(JsonForm, ObjectsAreCompactWithSortedKeysAndUnescapedText) {
  json root;
  root["version"] = "2.0.4";
  root["params"] = json::array({json{{"value", 1.5}, {"name", "Eq Gain 0"}}});
  root["Zeta"] = "\xC3\xA9";
  EXPECT_EQ(root.dump(), "{\"Zeta\":\"\xC3\xA9\",\"params\":[{\"name\":\"Eq Gain 0\",\"value\":1.5}],"
                         "\"version\":\"2.0.4\"}");
}

} // namespace
