// The page's shape and source lists against the engine's: the option values
// are the parameter values, so a shape added, removed or moved in one list
// and not the other would select the wrong filter.
#include "AssembledDocument.h"
#include "engine/BandShape.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

using namespace zc::engine;

namespace {

// (value, text) of each option of the first select bound to the band parameter `param`.
std::vector<std::pair<int, std::string>> PageOptions(zc::BandParam param) {
  // The select is found by its data-paramid attribute ending in '>' and cut at the first closing
  // select tag after it. If either is missing the result is empty, so the size assertion in
  // ExpectOptions fails rather than reading past the list.
  const std::string html = webui_test::AssembledDocument();
  const std::string marker = "data-paramid=\"" + std::to_string(static_cast<int>(param)) + "\">";
  const std::size_t start = html.find(marker);
  const std::size_t end = html.find("</select>", start);
  if (start == std::string::npos || end == std::string::npos) return {};
  const std::string list = html.substr(start, end - start);
  std::vector<std::pair<int, std::string>> options;
  // Only options written exactly as a value followed by text match; the value may be negative, and
  // the text runs up to the next '<'.
  const std::regex option(R"re(<option value="(-?\d+)">([^<]*)</option>)re");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), option); it != std::sregex_iterator(); ++it) {
    options.emplace_back(std::stoi((*it)[1].str()), (*it)[2].str());
  }
  return options;
}

// The page must list one option per enumerator in the same order, each value equal to the
// enumerator's integer and each text equal to its label. For example, a page that swapped Bell and
// Bell 2 would fail both the value and the text checks at options 4 and 5.
template <class Enum>
void ExpectOptions(zc::BandParam param, int count, const std::vector<std::pair<Enum, std::string>>& meaning) {
  const auto options = PageOptions(param);
  ASSERT_EQ(options.size(), static_cast<std::size_t>(count)) << "one option per enumerator";
  ASSERT_EQ(meaning.size(), options.size());
  for (std::size_t i = 0; i < options.size(); ++i) {
    EXPECT_EQ(options[i].first, static_cast<int>(meaning[i].first)) << "option " << i << " " << options[i].second;
    EXPECT_EQ(options[i].second, meaning[i].second) << "option " << i;
  }
}

// Fifteen shapes; the option at position i must carry the integer of the i-th shape listed here.
TEST(PageBandOptions, ShapeOptionsAreTheEngineShapesInOrder) {
  ExpectOptions<BandShape>(zc::BandParam::Shape, kBandShapeCount,
                           {{BandShape::LowPassReso, "LP Reso"},
                            {BandShape::LowPass, "Low Pass"},
                            {BandShape::HighPassReso, "HP Reso"},
                            {BandShape::HighPass, "Hi Pass"},
                            {BandShape::Bell, "Bell"},
                            {BandShape::Bell2, "Bell 2"},
                            {BandShape::LowShelfReso, "LS Reso"},
                            {BandShape::LowShelf, "Low Shelf"},
                            {BandShape::HighShelfReso, "HS Reso"},
                            {BandShape::HighShelf, "Hi Shelf"},
                            {BandShape::BandPass, "Band Pass"},
                            {BandShape::BandPass2, "Band Pass 2"},
                            {BandShape::Notch, "Notch"},
                            {BandShape::AllPass, "All Pass"},
                            {BandShape::TiltEq, "Tilt"}});
}

// The four sources, with External last.
TEST(PageBandOptions, SourceOptionsAreTheEngineSourcesInOrder) {
  ExpectOptions<BandSource>(zc::BandParam::Source, kBandSourceCount,
                            {{BandSource::Stereo, "Stereo"},
                             {BandSource::Mid, "Mid"},
                             {BandSource::Side, "Side"},
                             {BandSource::External, "External"}});
}

} // namespace
