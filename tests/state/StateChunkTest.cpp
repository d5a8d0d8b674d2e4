/*
 * Tests the state chunk. AppendStateChunk writes a 4-byte length followed by a compact JSON
 * document of every parameter's name and value. ApplyStateChunk reads it back from a given
 * position, returning the end position or a negative value on refusal. When the bytes hold no
 * acceptable document, it falls back to a plain list of one double per parameter, read only if
 * whole and valid. A refused chunk must change no parameter, while an accepted one reports one
 * change per parameter, each from the recall source.
 */
#include "plugin/StateChunk.h"

#include "tests/state/StatePlugin.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

using iplug::ByteChunk;
using zc::BandParam;
using zc::BandParamIndex;

// The source that StatePlugin records for each change made by ApplyStateChunk.
constexpr int kRecall = 2;

// Every parameter at a random value inside its range (on its step when stepped).
void Randomise(StatePlugin& plugin, unsigned seed) {
  std::mt19937_64 random(seed);
  for (int i = 0; i < plugin.NParams(); ++i) {
    iplug::IParam* param = plugin.GetParam(i);
    std::uniform_real_distribution<double> within(param->Min(), param->Max());
    param->Set(within(random));
  }
}

// Builds the chunk from a 4-byte length prefix and the text's bytes; this overload lets the prefix
// disagree with the text.
ByteChunk ChunkWithDocument(const std::string& text, std::int32_t length) {
  ByteChunk chunk;
  chunk.Put(length);
  chunk.PutBytes(text.data(), static_cast<int>(text.size()));
  return chunk;
}
ByteChunk ChunkWithDocument(const std::string& text) {
  return ChunkWithDocument(text, static_cast<std::int32_t>(text.size()));
}

// True only when there is exactly one change per parameter, in index order, each from kRecall.
bool AllRecallChanges(const StatePlugin& plugin) {
  if (plugin.changes.size() != static_cast<std::size_t>(plugin.NParams())) return false;
  for (std::size_t i = 0; i < plugin.changes.size(); ++i) {
    if (plugin.changes[i] != std::pair<int, int>(static_cast<int>(i), kRecall)) return false;
  }
  return true;
}

TEST(StateChunk, DocumentFormIsCompactSortedAndStartsWithTheFirstParameters) {
  StatePlugin plugin;
  const std::string text = zc::WriteStateDocument(plugin);
  // The expected start shows the form: no spaces, keys in alphabetical order, parameters in index
  // order, and each value written with a fractional part.
  EXPECT_TRUE(text.starts_with(R"({"params":[{"name":"Eq On/Off 0","value":0.0},)"
                               R"({"name":"Eq Freq 0","value":1000.0},{"name":"Eq Gain 0","value":0.0},)"
                               R"({"name":"Eq Q 0","value":0.707},)"))
      << text.substr(0, 200);
  EXPECT_TRUE(text.ends_with(R"(],"version":"2.0.4"})"));

  ByteChunk chunk;
  ASSERT_TRUE(zc::AppendStateChunk(plugin, chunk));
  std::int32_t length = 0;
  // The first four bytes hold the text length and the text follows with no terminator, so the
  // chunk is 4 + length bytes.
  chunk.Get(length, 0);
  EXPECT_EQ(length, static_cast<std::int32_t>(text.size()));
  EXPECT_EQ(chunk.Size(), 4 + length);
  EXPECT_EQ(std::memcmp(chunk.GetData() + 4, text.data(), text.size()), 0);
}

TEST(StateChunk, RoundTripRestoresEveryValueBitForBitAfterEarlierData) {
  StatePlugin source;
  Randomise(source, 7);
  ByteChunk chunk;
  // 30 bytes of another writer's data ahead of the state, so reading must start at the given
  // position.
  const std::string prefix = "earlier data of another writer";
  chunk.PutBytes(prefix.data(), static_cast<int>(prefix.size()));
  ASSERT_TRUE(zc::AppendStateChunk(source, chunk));
  std::int32_t length = 0;
  chunk.Get(length, static_cast<int>(prefix.size()));

  StatePlugin target;
  const int end = zc::ApplyStateChunk(target, chunk, static_cast<int>(prefix.size()));
  // With the 30-byte prefix, the end is 30 + 4 + length, the very end of the chunk.
  EXPECT_EQ(end, static_cast<int>(prefix.size()) + 4 + length);
  EXPECT_EQ(end, chunk.Size());
  const auto expected = source.Values();
  const auto actual = target.Values();
  ASSERT_EQ(actual.size(), expected.size());
  // Compares the bytes of the doubles, so the last bit of each value must survive the text round
  // trip.
  EXPECT_EQ(std::memcmp(actual.data(), expected.data(), expected.size() * sizeof(double)), 0);
  EXPECT_TRUE(AllRecallChanges(target));
}

// What a document does to "Eq Freq 3" (default 1000, range up to 20000) and
// whether the chunk is refused (no plain list either).
struct DocumentCase {
  const char* what;
  std::string text;
  double freq3;
  bool refused;
};

TEST(StateChunk, DocumentOutcomes) {
  const std::string freq3 = R"({"name":"Eq Freq 3","value":500})";
  const DocumentCase cases[] = {
      {"entry sets its parameter", "{\"params\":[" + freq3 + "]}", 500.0, false},
      {"value above range is limited", R"({"params":[{"name":"Eq Freq 3","value":50000}]})", 20000.0, false},
      {"later duplicate wins", R"({"params":[{"name":"Eq Freq 3","value":300},{"name":"Eq Freq 3","value":400}]})",
       400.0, false},
      {"unknown name skipped", R"({"params":[{"name":"eq freq 3","value":5},{"name":"Eq Freq 3","value":600}]})", 600.0,
       false},
      {"other keys ignored", R"({"version":7,"x":[1],"params":[{"value":700,"name":"Eq Freq 3","more":null}]})", 700.0,
       false},
      {"empty params array", R"({"params":[]})", 1000.0, false},
      {"empty params object", R"({"params":{}})", 1000.0, false},
      {"null params", R"({"params":null})", 1000.0, false},
      {"no params", R"({"version":"2.0.4"})", 1000.0, false},
      {"null root", "null", 1000.0, false},
      {"not JSON", "{\"params\":[", 1000.0, true},
      {"trailing garbage", "{\"params\":[]} x", 1000.0, true},
      {"comment", "{\"params\":[]/**/}", 1000.0, true},
      {"array root", "[]", 1000.0, true},
      {"number root", "5", 1000.0, true},
      {"string root", "\"x\"", 1000.0, true},
      {"boolean root", "true", 1000.0, true},
      {"params object with members", R"({"params":{"a":1}})", 1000.0, true},
      {"params string", R"({"params":"x"})", 1000.0, true},
      {"params number", R"({"params":1})", 1000.0, true},
      {"params boolean", R"({"params":false})", 1000.0, true},
      {"entry not an object", "{\"params\":[" + freq3 + ",1]}", 1000.0, true},
      {"null entry", "{\"params\":[" + freq3 + ",null]}", 1000.0, true},
      {"entry without name", "{\"params\":[" + freq3 + ",{\"value\":1}]}", 1000.0, true},
      {"name not a string", "{\"params\":[" + freq3 + ",{\"name\":3,\"value\":1}]}", 1000.0, true},
      {"value missing", "{\"params\":[" + freq3 + ",{\"name\":\"Eq Gain 0\"}]}", 1000.0, true},
      {"value null", "{\"params\":[" + freq3 + ",{\"name\":\"Eq Gain 0\",\"value\":null}]}", 1000.0, true},
      {"value string", "{\"params\":[" + freq3 + ",{\"name\":\"Eq Freq 3\",\"value\":\"1000\"}]}", 1000.0, true},
      {"value boolean", "{\"params\":[" + freq3 + ",{\"name\":\"Eq Gain 0\",\"value\":true}]}", 1000.0, true},
      {"value array", "{\"params\":[" + freq3 + ",{\"name\":\"Eq Gain 0\",\"value\":[1]}]}", 1000.0, true},
      {"value object", "{\"params\":[" + freq3 + ",{\"name\":\"Eq Gain 0\",\"value\":{}}]}", 1000.0, true},
      {"number beyond double", "{\"params\":[" + freq3 + ",{\"name\":\"Eq Gain 0\",\"value\":1e999}]}", 1000.0, true},
  };
  for (const DocumentCase& c : cases) {
    // A fresh plug-in per case, so each starts at the defaults, with Eq Freq 3 at 1000.
    StatePlugin plugin;
    const ByteChunk chunk = ChunkWithDocument(c.text);
    const auto before = plugin.Values();
    const int end = zc::ApplyStateChunk(plugin, chunk, 0);
    // A refused document sets nothing, not even the entries before its fault.
    if (c.refused) {
      EXPECT_LT(end, 0) << c.what;
      EXPECT_TRUE(plugin.changes.empty()) << c.what;
      EXPECT_EQ(plugin.Values(), before) << c.what;
    } else {
      EXPECT_EQ(end, chunk.Size()) << c.what;
      // Accepted documents still report a change for every parameter, even ones without an entry,
      // as with an empty params array.
      EXPECT_TRUE(AllRecallChanges(plugin)) << c.what;
    }
    EXPECT_EQ(plugin.Value(BandParamIndex(3, BandParam::Freq)), c.freq3) << c.what;
  }
}

TEST(StateChunk, SteppedValuesAreRoundedAndUnnamedParametersKeepTheirValues) {
  StatePlugin plugin;
  plugin.GetParam(BandParamIndex(1, BandParam::Gain))->Set(6.5);
  // Shape 0 at 4.6 is rounded to 5 and Shape 2 at -3 is limited to 0; the band 1 gain, set to 6.5
  // and named in no entry, keeps its value.
  const ByteChunk chunk =
      ChunkWithDocument(R"({"params":[{"name":"Eq Shape 0","value":4.6},{"name":"Eq Shape 2","value":-3},)"
                        R"({"name":"Eq Source 0","value":2.5}]})");
  zc::ApplyStateChunk(plugin, chunk, 0);
  EXPECT_EQ(plugin.Value(BandParamIndex(0, BandParam::Shape)), 5.0);
  EXPECT_EQ(plugin.Value(BandParamIndex(2, BandParam::Shape)), 0.0);
  EXPECT_EQ(plugin.Value(BandParamIndex(0, BandParam::Source)), 3.0); // halves away from zero
  EXPECT_EQ(plugin.Value(BandParamIndex(1, BandParam::Gain)), 6.5);
}

TEST(StateChunk, TextEndsAtItsFirstZeroByte) {
  std::string text = R"({"params":[{"name":"Eq Freq 3","value":250}]})";
  // Five zero bytes are counted in the length; the text is read up to them, and the end position
  // still covers the whole chunk.
  text.append(5, '\0');
  const ByteChunk chunk = ChunkWithDocument(text);
  StatePlugin plugin;
  EXPECT_EQ(zc::ApplyStateChunk(plugin, chunk, 0), chunk.Size());
  EXPECT_EQ(plugin.Value(BandParamIndex(3, BandParam::Freq)), 250.0);
}

TEST(StateChunk, BadLengthOrPositionIsRefused) {
  const std::string text = R"({"params":[]})";
  struct Case {
    const char* what;
    ByteChunk chunk;
    int startPos;
  };
  // The text is 13 bytes, so the chunk is 17: length 1000 runs past its end, and start 100 lies
  // beyond it.
  const Case cases[] = {
      {"length past the end", ChunkWithDocument(text, 1000), 0}, {"zero length", ChunkWithDocument(text, 0), 0},
      {"negative length", ChunkWithDocument(text, -8), 0},       {"negative start", ChunkWithDocument(text), -1},
      {"start past the end", ChunkWithDocument(text), 100},
  };
  for (const Case& c : cases) {
    StatePlugin plugin;
    EXPECT_LT(zc::ApplyStateChunk(plugin, c.chunk, c.startPos), 0) << c.what;
    // Each refusal happens before any parameter is touched.
    EXPECT_TRUE(plugin.changes.empty()) << c.what;
  }
}

TEST(StateChunk, PlainListOfEveryParameterIsReadAsFallback) {
  StatePlugin source;
  Randomise(source, 11);
  ByteChunk chunk;
  // No length prefix: 585 doubles of 8 bytes each make 4680 bytes.
  for (const double v : source.Values()) chunk.Put(v);
  ASSERT_EQ(chunk.Size(), 4680);

  StatePlugin target;
  EXPECT_EQ(zc::ApplyStateChunk(target, chunk, 0), 4680);
  EXPECT_EQ(target.Values(), source.Values());
  EXPECT_TRUE(AllRecallChanges(target));
}

// Bytes that are no plain list, because the list is cut short or a value is
// one its parameter cannot hold (the bytes of a damaged text read as
// doubles), are refused whole.
TEST(StateChunk, OnlyAWholePlainListOfValidValuesIsRead) {
  StatePlugin source;
  Randomise(source, 12);
  // Builds the plain list of the source's values with the entry at index replaced set to value; -1
  // replaces none.
  const auto list = [&](int replaced, double value) {
    ByteChunk chunk;
    for (int i = 0; i < source.NParams(); ++i) chunk.Put(i == replaced ? value : source.Value(i));
    return chunk;
  };
  struct Case {
    const char* what;
    ByteChunk chunk;
    bool read;
  };
  ByteChunk fourBytes;
  fourBytes.Put(std::int32_t{12345});
  // The whole list minus its last double: 4672 bytes.
  ByteChunk oneShort = list(-1, 0.0);
  oneShort.Resize(oneShort.Size() - 8);
  // Each refused list is one value away from acceptance: 20001 is just above the frequency's 20000
  // ceiling, and 0.5 lies between the switch's steps.
  const Case cases[] = {
      {"whole list", list(-1, 0.0), true},
      {"four bytes", fourBytes, false},
      {"one value short", oneShort, false},
      {"frequency beyond its range", list(BandParamIndex(0, BandParam::Freq), 20001.0), false},
      {"switch between its steps", list(BandParamIndex(0, BandParam::On), 0.5), false},
      {"shape beyond its range", list(BandParamIndex(0, BandParam::Shape), 15.0), false},
      {"text read as doubles", ChunkWithDocument(std::string(4700, 'x')), false},
  };
  for (const Case& c : cases) {
    StatePlugin plugin;
    const auto before = plugin.Values();
    const int end = zc::ApplyStateChunk(plugin, c.chunk, 0);
    if (c.read) {
      EXPECT_EQ(end, 4680) << c.what;
      EXPECT_EQ(plugin.Values(), source.Values()) << c.what;
    } else {
      EXPECT_LT(end, 0) << c.what;
      EXPECT_EQ(plugin.Values(), before) << c.what;
      EXPECT_TRUE(plugin.changes.empty()) << c.what;
    }
  }
}

// A whole stored document, damaged the ways a project file gets damaged: the
// chunk is long enough for a plain list, yet none of it may be read as one.
TEST(StateChunk, DamagedStoredDocumentIsRefusedWhole) {
  StatePlugin source;
  Randomise(source, 13);
  const std::string text = zc::WriteStateDocument(source);
  // Returns the text with the first match of what replaced by with, or an empty string when there
  // is no match, which the size assertion below then rejects.
  const auto replaced = [&](const std::string& what, const std::string& with) {
    std::string damaged = text;
    const std::size_t at = damaged.find(what);
    return at == std::string::npos ? std::string() : damaged.replace(at, what.size(), with);
  };
  const std::string freq0 = "\"name\":\"Eq Freq 0\",\"value\":";
  // The inserted text turns the Eq Freq 0 value into 1e400 or true and moves the real value to an
  // extra key x, or puts a nameless entry first in the params array.
  const std::string cases[] = {
      text.substr(0, text.size() - 1),             // last brace cut
      replaced(freq0, freq0 + "1e400,\"x\":"),     // a number beyond double
      replaced(freq0, freq0 + "true,\"x\":"),      // a boolean where a number stands
      replaced("\"params\":[", "\"params\":[{},"), // an entry without a name
  };
  for (const std::string& damaged : cases) {
    // Each damaged text is longer than 4680 bytes, so the plain-list fallback has enough bytes and
    // must still refuse.
    ASSERT_GT(damaged.size(), 4680u);
    StatePlugin plugin;
    const auto before = plugin.Values();
    EXPECT_LT(zc::ApplyStateChunk(plugin, ChunkWithDocument(damaged), 0), 0) << damaged.substr(0, 80);
    EXPECT_EQ(plugin.Values(), before);
    EXPECT_TRUE(plugin.changes.empty());
  }
  StatePlugin plugin;
  // The undamaged text is accepted, ending at its length plus the 4-byte prefix.
  EXPECT_EQ(zc::ApplyStateChunk(plugin, ChunkWithDocument(text), 0), static_cast<int>(text.size()) + 4);
  EXPECT_EQ(plugin.Values(), source.Values());
}

TEST(StateChunk, NonFiniteNumbersInThePlainListKeepTheCurrentValue) {
  StatePlugin plugin;
  const int gain = BandParamIndex(0, BandParam::Gain);
  const int q = BandParamIndex(0, BandParam::Q);
  const int freq = BandParamIndex(0, BandParam::Freq);
  plugin.GetParam(gain)->Set(3.0);
  plugin.GetParam(q)->Set(2.0);
  plugin.GetParam(freq)->Set(440.0);
  ByteChunk chunk;
  // Writes the whole plain list with three non-finite entries: NaN for gain, +infinity for q and
  // -infinity for freq.
  for (int i = 0; i < plugin.NParams(); ++i) {
    double v = plugin.Value(i);
    if (i == gain) v = std::numeric_limits<double>::quiet_NaN();
    if (i == q) v = std::numeric_limits<double>::infinity();
    if (i == freq) v = -std::numeric_limits<double>::infinity();
    chunk.Put(v);
  }
  // The list is still accepted whole; only the non-finite entries are skipped.
  EXPECT_EQ(zc::ApplyStateChunk(plugin, chunk, 0), 4680);
  EXPECT_EQ(plugin.Value(gain), 3.0);
  EXPECT_EQ(plugin.Value(q), 2.0);
  EXPECT_EQ(plugin.Value(freq), 440.0);
}

} // namespace
