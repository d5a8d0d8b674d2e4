/*
 * Connects a plug-in's editor to a web page in both directions. Outgoing state (parameter and
 * control values, byte messages, MIDI, JSON) becomes script calls run in the page, with byte
 * payloads carried as Base64 text. Page messages arrive as JSON through the host object, which
 * keeps the space-key message and passes the rest to ParseWebMessage, where the "msg" field picks
 * the plug call. Opening a view hands it to the host for setup; after a successful load the
 * parameter descriptions go to the page and the plug hears the editor opened. Every send does
 * nothing while no view is open.
 */
#include "framework/WebViewEditorDelegate.h"

#include "framework/Base64.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace iplug {
namespace {

using json = nlohmann::json;

// Names and labels longer than this are cut in a parameter description.
constexpr std::size_t kMaxDescriptionText = 8192;

// Measures with a copy of the arguments, because one vsnprintf call uses up a va_list, then writes
// into a buffer one byte longer for the terminator and trims it. A formatting error gives an empty
// string.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measureArgs;
  va_copy(measureArgs, args);
  const int length = std::vsnprintf(nullptr, 0, format, measureArgs);
  va_end(measureArgs);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(length));
  }
  va_end(args);
  return text;
}

// The longest prefix of at most maxBytes that does not end inside a UTF-8
// sequence. Text that is not UTF-8 is cut at maxBytes.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  constexpr std::size_t kMaxContinuationBytes = 3;
  // Index maxBytes is the first byte cut off; if it is not a continuation byte the cut is on a
  // boundary, otherwise the loop steps back over at most three. Example: "abc" then the two bytes
  // of é, maxBytes 4: byte 4 continues, byte 3 starts, so the result is 3 and é is dropped whole.
  for (std::size_t back = 0; back <= kMaxContinuationBytes && back <= maxBytes; ++back) {
    const auto c = static_cast<unsigned char>(text[maxBytes - back]);
    if ((c & 0xC0u) != 0x80u) return maxBytes - back;
  }
  return maxBytes;
}

// Cuts on a character boundary, then quotes as JSON; ensure_ascii off keeps UTF-8 text, and the
// replace handler substitutes invalid bytes instead of throwing.
std::string JsonString(std::string_view text) {
  return json(std::string(text.substr(0, Utf8PrefixLength(text, kMaxDescriptionText))))
      .dump(-1, ' ', false, json::error_handler_t::replace);
}

// Six decimals, so 0.5 becomes 0.500000; NaN and infinities become null.
std::string JsonNumber(double value) { return std::isfinite(value) ? Format("%f", value) : std::string("null"); }

const json* Member(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Integers, and finite numbers with a fraction (truncated), that fit an int.
// Anything else, booleans included, counts as mistyped.
bool ReadInt(const json& object, const char* key, int& out) {
  const json* value = Member(object, key);
  if (value == nullptr) return false;
  // Unsigned is tested first because positive integers parse as unsigned; the range check then
  // refuses 3000000000.
  if (value->is_number_unsigned()) {
    const auto v = value->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return false;
    out = static_cast<int>(v);
    return true;
  }
  if (value->is_number_integer()) {
    const auto v = value->get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(v);
    return true;
  }
  // Example: 3.9 gives 3 and -2.5 gives -2; the negated test also refuses NaN.
  if (value->is_number_float()) {
    const double v = std::trunc(value->get<double>());
    if (!(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())) return false;
    out = static_cast<int>(v);
    return true;
  }
  return false;
}

bool ReadNumber(const json& object, const char* key, double& out) {
  const json* value = Member(object, key);
  if (value == nullptr || !value->is_number()) return false;
  out = value->get<double>();
  // A non-finite value reports failure even though out was written.
  return std::isfinite(out);
}

bool ReadBool(const json& object, const char* key, bool& out) {
  const json* value = Member(object, key);
  if (value == nullptr || !value->is_boolean()) return false;
  out = value->get<bool>();
  return true;
}

const std::string* ReadString(const json& object, const char* key) {
  const json* value = Member(object, key);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

const char* TypeName(EditorParamInfo::Type type) {
  switch (type) {
  case EditorParamInfo::Type::Bool: return "bool";
  case EditorParamInfo::Type::Int: return "int";
  case EditorParamInfo::Type::Enum: return "enum";
  case EditorParamInfo::Type::Float: return "float";
  // None has no name, so the description omits the type field.
  case EditorParamInfo::Type::None: break;
  }
  return nullptr;
}

} // namespace

// For the power curve the exponent picks the code: 3 gives 6, 2 gives 4, 0.3 gives 5, 0.5 gives 3,
// and anything from 2/3 to 1.5, such as 1, gives 0.
int ParamDisplayType(EditorParamInfo::Shape shape, double exponent) {
  switch (shape) {
  case EditorParamInfo::Shape::Linear: return 0;
  case EditorParamInfo::Shape::Exp: return 1;
  case EditorParamInfo::Shape::PowCurve:
    if (exponent > 2.5) return 6;
    if (exponent > 1.5) return 4;
    if (exponent < 0.4) return 5;
    if (exponent < 2.0 / 3.0) return 3;
    return 0;
  }
  return 0;
}

// Codes 96 to 105 shift down by 48 onto 48 to 57, so 99 becomes 51; codes outside the kept list
// become 0.
int MapWebKeyCode(int keyCode) {
  if (keyCode >= 96 && keyCode <= 105) // numeric pad digits
    return keyCode - 48;
  const bool kept = keyCode == 8 || keyCode == 9 || keyCode == 13 || (keyCode >= 16 && keyCode <= 20) ||
                    keyCode == 27 || (keyCode >= 32 && keyCode <= 40) || keyCode == 45 || keyCode == 46 ||
                    (keyCode >= 48 && keyCode <= 57) || (keyCode >= 65 && keyCode <= 90) ||
                    (keyCode >= 112 && keyCode <= 123);
  return kept ? keyCode : 0;
}

WebViewEditorDelegate::WebViewEditorDelegate(IEditorPlug& editorPlug) : plug(editorPlug) {}

WebViewEditorDelegate::~WebViewEditorDelegate() = default;

void WebViewEditorDelegate::SetEditorSizeLimits(const EditorSizeLimits& limits) {
  // Reversed bounds are swapped and each is at least 1: min 800 and max 400 become 400 and 800,
  // keeping lo not above hi for std::clamp in ResizeEditor.
  sizeLimits.minWidth = std::max(1, std::min(limits.minWidth, limits.maxWidth));
  sizeLimits.maxWidth = std::max(1, std::max(limits.minWidth, limits.maxWidth));
  sizeLimits.minHeight = std::max(1, std::min(limits.minHeight, limits.maxHeight));
  sizeLimits.maxHeight = std::max(1, std::max(limits.minHeight, limits.maxHeight));
}

void WebViewEditorDelegate::SetScreenScale(double scale) {
  // Zero, negative and non-finite scales are ignored, so OpenWebView never divides by zero.
  if (std::isfinite(scale) && scale > 0.0) screenScale = scale;
}

void WebViewEditorDelegate::OpenWebView(WebView& view, const WebViewBounds& bounds, WindowHandle parent) {
  CloseWebView();
  webView = &view;
  webViewBounds = bounds;
  // Logical size is pixels over scale: 1200 pixels at scale 1.5 gives 800.
  editorWidth = static_cast<int>(std::lround((bounds.right - bounds.left) / screenScale));
  editorHeight = static_cast<int>(std::lround((bounds.bottom - bounds.top) / screenScale));
  host.SetParentWindow(parent, bounds);
  // webView must already be set, because the host ends setup with NotifyWebViewReady, which runs
  // editorInit only while a view is open.
  host.ConfigureWebViewController(&view);
}

void WebViewEditorDelegate::CloseWebView() {
  if (!webView) return;
  // Detaches this delegate as event receiver so no page message arrives after the close; the plug
  // is told only when a view was open.
  host.Release();
  webView = nullptr;
  plug.HandleEditorClosed();
}

void WebViewEditorDelegate::NotifyWebViewReady() {
  if (webView && editorInit) editorInit();
}

void WebViewEditorDelegate::LoadHtmlString(std::string_view html) {
  if (webView) webView->LoadHtmlString(html);
}

void WebViewEditorDelegate::OnDocumentLoaded() {
  // Each description is built as text and parsed back into the array; parameters without
  // information are skipped.
  json params = json::array();
  std::string description;
  const int count = plug.NParams();
  for (int i = 0; i < count; ++i) {
    if (!WriteParamDescription(i, description)) continue;
    try {
      params.push_back(json::parse(description));
    } catch (const json::exception&) {
      // A description that does not read back is left out of the list.
    }
  }
  json message = json::object();
  message["id"] = "params";
  message["params"] = std::move(params);
  // The list reaches the page as a byte message with tag -1, {"id":"params","params":[...]}.
  SendJsonToUi(message);
  plug.HandleEditorOpened();
}

bool WebViewEditorDelegate::ResizeEditor(int width, int height) {
  if (!webView) return false;
  // Logical size is clamped, then scaled to pixels keeping the top-left corner: width 5000 with
  // maxWidth 2000 at scale 2 gives 4000 pixels. The view is resized even if the plug refuses the
  // host size.
  editorWidth = std::clamp(width, sizeLimits.minWidth, sizeLimits.maxWidth);
  editorHeight = std::clamp(height, sizeLimits.minHeight, sizeLimits.maxHeight);
  const int pixelWidth = static_cast<int>(std::lround(editorWidth * screenScale));
  const int pixelHeight = static_cast<int>(std::lround(editorHeight * screenScale));
  webViewBounds.right = webViewBounds.left + pixelWidth;
  webViewBounds.bottom = webViewBounds.top + pixelHeight;
  webView->SetBounds(webViewBounds);
  return plug.RequestEditorSize(pixelWidth, pixelHeight);
}

void WebViewEditorDelegate::EvaluateJavaScript(std::string_view script) { Evaluate(script, {}); }

void WebViewEditorDelegate::Evaluate(std::string_view script, std::string_view key) {
  if (!webView) return;
  // Cut at kMaxScriptLength on a character boundary. An empty key runs every script; a key lets
  // the view keep only the newest with that key.
  const std::string_view cut = script.substr(0, Utf8PrefixLength(script, kMaxScriptLength));
  if (key.empty())
    webView->ExecuteScript(cut);
  else
    webView->ExecuteLatestScript(key, cut);
}

void WebViewEditorDelegate::SendParamValueToUi(int paramIdx, double value, bool isNormalised) {
  if (!webView || paramIdx < 0 || paramIdx >= plug.NParams()) return;
  const double normalised = isNormalised ? value : plug.ToNormalised(paramIdx, value);
  // A NaN would reach the page as an undefined name; nothing sensible to show.
  if (std::isnan(normalised)) return;
  // Infinities clamp to 0 or 1; parameter 3 at 0.25 sends SPVFD(3, 0.250000), unkeyed, so every
  // change runs.
  EvaluateJavaScript(Format("SPVFD(%i, %f)", paramIdx, std::clamp(normalised, 0.0, 1.0)));
}

void WebViewEditorDelegate::SendControlValueToUi(int ctrlTag, double value) {
  if (!webView || !std::isfinite(value)) return;
  // Keyed per tag, as "SCVFD 7" for tag 7, so a view may drop older values of that control.
  Evaluate(Format("SCVFD(%i, %f)", ctrlTag, value), Format("SCVFD %i", ctrlTag));
}

void WebViewEditorDelegate::SendArbitraryMsgToUi(int msgTag, int dataSize, const void* data, UiDelivery delivery) {
  if (!webView || dataSize < 0 || (data == nullptr && dataSize > 0)) return;
  const std::string payload = Base64Encode(data, static_cast<std::size_t>(dataSize));
  // The page is given the encoded length plus one; only LatestOnly delivery keys the script by
  // message tag.
  std::string script = Format("SAMFD(%i, %lu, \"", msgTag, static_cast<unsigned long>(payload.size() + 1));
  script += payload;
  script += "\")";
  Evaluate(script, delivery == UiDelivery::LatestOnly ? Format("SAMFD %i", msgTag) : std::string());
}

void WebViewEditorDelegate::SendControlMsgToUi(int ctrlTag, int msgTag, int dataSize, const void* data) {
  if (!webView || dataSize < 0 || (data == nullptr && dataSize > 0)) return;
  const std::string payload = Base64Encode(data, static_cast<std::size_t>(dataSize));
  if (payload.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) return;
  std::string script = Format("SCMFD(%i, %i, %i, \"", ctrlTag, msgTag, static_cast<int>(payload.size() + 1));
  script += payload;
  script += "\")";
  EvaluateJavaScript(script);
}

void WebViewEditorDelegate::SendMidiMsgToUi(int statusByte, int dataByte1, int dataByte2) {
  if (webView) EvaluateJavaScript(Format("SMMFD(%i, %i, %i)", statusByte, dataByte1, dataByte2));
}

void WebViewEditorDelegate::SendJsonToUi(const nlohmann::json& value) {
  if (!webView) return;
  // Invalid UTF-8 is replaced rather than thrown on; the text goes out as tag -1 with the default
  // delivery.
  const std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return;
  SendArbitraryMsgToUi(-1, static_cast<int>(text.size()), text.data());
}

void WebViewEditorDelegate::SendAllParamValuesToUi() {
  const int count = plug.NParams();
  for (int i = 0; i < count; ++i) SendParamValueToUi(i, plug.ToNormalisedValue(i), true);
}

void WebViewEditorDelegate::ParseWebMessage(std::string_view jsonText) {
  json message;
  try {
    // Malformed text is dropped silently; parsed values other than objects, such as a bare string,
    // are ignored.
    message = json::parse(jsonText);
  } catch (const json::exception&) {
    return;
  }
  if (message.is_object()) DispatchWebMessage(message);
}

void WebViewEditorDelegate::DispatchWebMessage(const nlohmann::json& message) {
  const std::string* kind = ReadString(message, "msg");
  // Messages without a string msg field, or of an unlisted kind, are ignored; each branch drops a
  // message whose fields are missing, mistyped or out of range.
  if (kind == nullptr) return;
  const int paramCount = plug.NParams();
  const auto isParam = [paramCount](int idx) { return idx >= 0 && idx < paramCount; };

  if (*kind == "SPVFUI") {
    double value = 0.0;
    int paramIdx = 0;
    if (ReadNumber(message, "value", value) && ReadInt(message, "paramIdx", paramIdx) && isParam(paramIdx))
      plug.SetParamFromUi(paramIdx, std::clamp(value, 0.0, 1.0));
  } else if (*kind == "BPCFUI") {
    int paramIdx = 0;
    if (ReadInt(message, "paramIdx", paramIdx) && isParam(paramIdx)) plug.BeginParamGestureFromUi(paramIdx);
  } else if (*kind == "EPCFUI") {
    int paramIdx = 0;
    if (ReadInt(message, "paramIdx", paramIdx) && isParam(paramIdx)) plug.EndParamGestureFromUi(paramIdx);
  } else if (*kind == "SAMFUI") {
    const std::string* data = ReadString(message, "data");
    int ctrlTag = 0;
    int msgTag = 0;
    if (data == nullptr || !ReadInt(message, "ctrlTag", ctrlTag) || !ReadInt(message, "msgTag", msgTag)) return;
    // The buffer is sized from the text's length, so padding leaves zero
    // bytes at its end; the handler is given the whole buffer.
    const std::size_t length = data->size();
    // Three bytes per whole group of four characters plus three quarters of a partial group: 8
    // characters give 6 bytes, 6 give 5.
    const std::size_t bufferSize = length / 4 * 3 + length % 4 * 3 / 4;
    if (bufferSize > static_cast<std::size_t>(std::numeric_limits<int>::max())) return;
    std::vector<unsigned char> buffer(bufferSize, 0);
    Base64Decode(*data, buffer.data(), buffer.size());
    plug.HandleUiMessage(msgTag, ctrlTag, static_cast<int>(bufferSize), buffer.data());
  } else if (*kind == "SMMFUI") {
    int status = 0;
    int data1 = 0;
    int data2 = 0;
    const auto isByte = [](int v) { return v >= 0 && v <= 255; };
    if (ReadInt(message, "statusByte", status) && ReadInt(message, "dataByte1", data1) &&
        ReadInt(message, "dataByte2", data2) && isByte(status) && isByte(data1) && isByte(data2))
      plug.HandleMidiMsgFromUi(status, data1, data2);
  } else if (*kind == "SKPFUI") {
    KeyPress key;
    int keyCode = 0;
    bool isUp = false;
    const std::string* text = ReadString(message, "utf8");
    // All six fields are required with these types; a keyCode of 3.7 still reads as 3.
    if (!ReadBool(message, "A", key.alt) || !ReadBool(message, "C", key.control) ||
        !ReadBool(message, "S", key.shift) || text == nullptr || !ReadInt(message, "keyCode", keyCode) ||
        !ReadBool(message, "isUp", isUp))
      return;
    key.keyCode = MapWebKeyCode(keyCode);
    // Longer key names ("ArrowLeft") keep their first whole characters.
    const std::size_t textLength = Utf8PrefixLength(*text, KeyPress::kTextCapacity);
    // utf8 is written up to index kTextCapacity, so it must hold kTextCapacity plus one bytes.
    std::memcpy(key.utf8, text->data(), textLength);
    key.utf8[textLength] = '\0';
    // Key-ups go to OnKeyUp, which ignores them; key-downs go to OnKeyDown, which forwards only
    // the space key.
    if (isUp)
      OnKeyUp(key);
    else
      OnKeyDown(key);
  }
}

bool WebViewEditorDelegate::WriteParamDescription(int paramIdx, std::string& out) const {
  EditorParamInfo info;
  if (paramIdx < 0 || paramIdx >= plug.NParams() || !plug.GetParamInfo(paramIdx, info)) return false;
  // Written by hand, e.g. {"id":0, "name":"Gain", "type":"float", "min":0.000000, ...}; strings
  // pass through JsonString for escaping.
  out = Format("{\"id\":%i, ", paramIdx);
  out += "\"name\":" + JsonString(info.name) + ", ";
  if (const char* type = TypeName(info.type)) out += Format("\"type\":\"%s\", ", type);
  out += "\"min\":" + JsonNumber(info.min) + ", ";
  out += "\"max\":" + JsonNumber(info.max) + ", ";
  out += "\"default\":" + JsonNumber(info.defaultValue) + ", ";
  out += "\"step\":" + JsonNumber(info.step) + ", ";
  // When the plug supplies its own value text, the label is empty instead of the unit.
  out += "\"label\":" + JsonString(info.hasDisplayTextForValue ? std::string_view() : info.unit) + ", ";
  out += Format("\"displayType\":%i, ", ParamDisplayType(info.shape, info.shapeExponent));
  out += "\"rate\":\"control\"}";
  return true;
}

// Goes through the host so the space-key message is taken out before parsing.
void WebViewEditorDelegate::OnWebMessage(std::string_view json) { host.HandleWebMessage(json); }

void WebViewEditorDelegate::OnNavigationCompleted(bool success) {
  // A failed load sends no descriptions and the plug is not told the editor opened.
  if (success) OnDocumentLoaded();
}

bool WebViewEditorDelegate::OnNewWindowRequested(std::string_view uri) { return host.OpenNewWindowInBrowser(uri); }

bool WebViewEditorDelegate::OnKeyDown(const KeyPress& key) { return ForwardSpaceKeyDown(key); }

bool WebViewEditorDelegate::ForwardSpaceKeyDown(const KeyPress& key) {
  constexpr int kSpace = HostWindowServices::kSpaceKey;
  // Only the space key is forwarded, and it counts as handled even without services to post it.
  if (key.keyCode != kSpace) return false;
  if (HostWindowServices* services = host.Services()) services->PostKeyDown(keyTargetWindow, kSpace);
  return true;
}

bool WebViewEditorDelegate::OnKeyUp(const KeyPress& /*key*/) { return true; }

void WebViewEditorDelegate::ConfigureWebView(WebView& view) {
  // Added in list order, so IPlugSendMsg exists before the key listeners call it.
  for (const std::string& script : DocumentCreationScripts()) view.AddScriptOnDocumentCreated(script);
}

std::vector<std::string> WebViewEditorDelegate::DocumentCreationScripts() const {
  // The first entry must stay the IPlugSendMsg definition, since a subclass replaces front() with
  // its own transport.
  std::vector<std::string> scripts{
      R"(function IPlugSendMsg(m) {window.chrome.webview.postMessage(m)};)",
      R"(document.addEventListener('keydown', function(e) { if(document.activeElement.type != "text") { IPlugSendMsg({'msg': 'SKPFUI', 'keyCode': e.keyCode, 'utf8': e.key, 'S': e.shiftKey, 'C': e.ctrlKey, 'A': e.altKey, 'isUp': false}); }});)",
  };
  // With spaceKeyScript set, a space key-down outside a text field posts both an SKPFUI message
  // and 'kp32', which the host turns into a key-down for its window.
  if (spaceKeyScript)
    scripts.emplace_back(
        R"(document.addEventListener('keydown', function(e) { if(e.keyCode == 32 && document.activeElement.type != "text") { IPlugSendMsg('kp32'); }});)");
  scripts.emplace_back(
      R"(document.addEventListener('keyup', function(e) { if(document.activeElement.type != "text") { IPlugSendMsg({'msg': 'SKPFUI', 'keyCode': e.keyCode, 'utf8': e.key, 'S': e.shiftKey, 'C': e.ctrlKey, 'A': e.altKey, 'isUp': true}); }});)");
  return scripts;
}

} // namespace iplug
