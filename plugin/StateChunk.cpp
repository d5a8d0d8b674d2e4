#include "plugin/StateChunk.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace zc {
namespace {

using nlohmann::json;

constexpr int kRecall = static_cast<int>(iplug::ParamSource::Recall);

// The document text at startPos, ending at its first zero byte; empty when
// the length is not positive or runs past the chunk. `end` receives
// startPos + 4 + N whenever the length could be read, else -1.
std::string_view StateText(const iplug::ByteChunk& chunk, int startPos, std::int64_t& end) {
  end = -1;
  std::int32_t length = 0;
  if (chunk.Get(length, startPos) < 0) return {};
  end = std::int64_t{startPos} + 4 + length;
  if (length < 1 || end > chunk.Size()) return {};
  const auto* first = reinterpret_cast<const char*>(chunk.GetData()) + startPos + 4;
  const void* zero = std::memchr(first, 0, static_cast<std::size_t>(length));
  return {first,
          zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - first) : static_cast<std::size_t>(length)};
}

// One parameter value a document sets.
struct DocumentValue {
  iplug::IParam* param;
  double value;
};

// Reads the entries of "params" into `values` without setting anything.
// False when the text is not a document the state can be taken from.
bool ReadStateDocument(iplug::IPlugBase& plugin, std::string_view text, std::vector<DocumentValue>& values) {
  const json root = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                                /*ignore_comments=*/false);
  if (root.is_discarded()) return false;
  if (root.is_null()) return true;
  if (!root.is_object()) return false;

  const auto params = root.find("params");
  if (params == root.end() || params->is_null()) return true;
  if (params->is_object() && params->empty()) return true;
  if (!params->is_array()) return false; // anything else holds entries that are not list items

  // Each entry finds its parameters by name through an index made once,
  // instead of comparing every name of the list (585 x 585 comparisons).
  std::unordered_map<std::string_view, std::vector<int>> byName;
  for (int i = 0; i < plugin.NParams(); ++i) byName[plugin.GetParam(i)->Name()].push_back(i);

  for (const json& entry : *params) {
    if (!entry.is_object()) return false;
    const auto name = entry.find("name");
    if (name == entry.end() || !name->is_string()) return false;
    const auto named = byName.find(name->get_ref<const std::string&>());
    if (named == byName.end()) continue;
    for (int i : named->second) {
      iplug::IParam* param = plugin.GetParam(i);
      const auto value = entry.find("value");
      if (value == entry.end() || !value->is_number()) return false;
      values.push_back({param, value->get<double>()});
    }
  }
  return true;
}

} // namespace

std::string WriteStateDocument(const iplug::IPlugBase& plugin) {
  json list = json::array();
  for (int i = 0; i < plugin.NParams(); ++i) {
    const iplug::IParam* param = plugin.GetParam(i);
    list.push_back(json{{"name", param->Name()}, {"value", param->Value()}});
  }
  json root = json::object();
  root["version"] = iplug::VersionText(plugin.GetConfiguration().versionWord);
  root["params"] = std::move(list);
  // Names are ours and valid UTF-8; replacing keeps a bad one from throwing.
  return root.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool AppendStateChunk(const iplug::IPlugBase& plugin, iplug::ByteChunk& chunk) {
  // The dump escapes control characters, so the text holds no zero byte.
  const std::string text = WriteStateDocument(plugin);
  chunk.Put(static_cast<std::int32_t>(text.size()));
  chunk.PutBytes(text.data(), static_cast<int>(text.size()));
  return chunk.Size() > 0;
}

int ApplyStateChunk(iplug::IPlugBase& plugin, const iplug::ByteChunk& chunk, int startPos) {
  std::int64_t end = -1;
  const std::string_view text = StateText(chunk, startPos, end);
  std::vector<DocumentValue> values;
  if (ReadStateDocument(plugin, text, values)) {
    // Only a document read whole sets anything.
    for (const DocumentValue& v : values) {
      if (std::isfinite(v.value)) v.param->Set(v.value); // a non-finite value keeps the current one
    }
    plugin.NotifyAllParamsChanged(kRecall);
    return static_cast<int>(end);
  }
  // The framework's plain list, where the chunk holds one; anything else (a
  // damaged document above all) is refused and changes nothing.
  if (plugin.HoldsRawParamValues(chunk, startPos)) return plugin.ReadRawParamValues(chunk, startPos);
  return -1;
}

} // namespace zc
