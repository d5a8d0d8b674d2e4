/*
 * Builds the JSON payloads sent to the document with nlohmann::json. Each function fills an object
 * or array and returns it through Dump, so every message shares one compact serialisation.
 */
#include "plugin/EditorMessages.h"

#include <nlohmann/json.hpp>

namespace zc {
namespace {

using json = nlohmann::json;

// nlohmann's default object keeps its keys sorted and writes NaN and
// infinities as null, which is what the document expects.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Copies a fixed-size curve in index order, so element i stays aligned with element i of the other
// curves.
template <std::size_t N> json NumberArray(const std::array<double, N>& values) {
  json array = json::array();
  for (double v : values) {
    array.push_back(v);
  }
  return array;
}

} // namespace

// Keys are set in alphabetical order, the same order the sorted object writes them in.
std::string PlugInfoMessage(const PlugInfo& info) {
  json message = json::object();
  message["buildDate"] = info.buildDate;
  message["copyright"] = info.copyright;
  message["dark"] = info.dark;
  message["dbRange"] = info.dbRange;
  message["factoryPresets"] = info.factoryPresets;
  message["height"] = info.height;
  message["manufacturer"] = info.manufacturer;
  message["name"] = info.name;
  message["numChans"] = info.numChans;
  message["tilt"] = info.tilt;
  message["trackname"] = info.trackname;
  message["version"] = info.version;
  message["width"] = info.width;
  return Dump(message);
}

std::string SpectrumMessage(const SpectrumCurves& curves) {
  json message = json::object();
  message["dynEq"] = NumberArray(curves.dynEq);
  message["eq"] = NumberArray(curves.eq);
  message["freqs"] = NumberArray(curves.freqs);
  message["in"] = NumberArray(curves.in);
  message["out"] = NumberArray(curves.out);
  return Dump(message);
}

// The preset list is a bare JSON array of names, not an object.
std::string UserPresetListMessage(const std::vector<std::string>& names) { return Dump(json(names)); }

std::string LearnFinishedMessage() { return Dump(json{{"msg", kLearnDoneCode}}); }

std::string PresetSaveFailedMessage(const std::string& name) { return Dump(json{{"name", name}, {"saved", false}}); }

} // namespace zc
