#pragma once
// The VST3 binary interface as this layer sees it: travesty's C declarations
// plus the few facts they leave out.

#include <travesty/audio_processor.h>
#include <travesty/base.h>
#include <travesty/bstream.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>
#include <travesty/host.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace iplug::vst3 {

// Result codes. Where the interface follows COM (Windows), travesty's error
// codes are HRESULT values above INT32_MAX in an enum; converted here once,
// explicitly, to the signed v3_result they travel as.
// kResultOk and kResultFalse are for conditionals that also yield one of
// those (an enum and an int in one ?: draw a warning).
inline constexpr v3_result kResultOk = V3_OK;
inline constexpr v3_result kResultFalse = V3_FALSE;
inline constexpr v3_result kNoInterface = static_cast<v3_result>(V3_NO_INTERFACE);
inline constexpr v3_result kInvalidArgument = static_cast<v3_result>(V3_INVALID_ARG);
inline constexpr v3_result kNotImplemented = static_cast<v3_result>(V3_NOT_IMPLEMENTED);
inline constexpr v3_result kInternalError = static_cast<v3_result>(V3_INTERNAL_ERR);
inline constexpr v3_result kNotInitialized = static_cast<v3_result>(V3_NOT_INITIALIZED);
inline constexpr v3_result kOutOfMemory = static_cast<v3_result>(V3_NOMEM);

// Factory flag telling hosts that class names may be read as UTF-16.
inline constexpr int32_t kFactoryFlagUnicode = 1 << 4;

// Category of an audio effect class.
inline constexpr const char* kAudioEffectClass = "Audio Module Class";

// Speaker arrangements for the channel counts this layer offers.
inline constexpr v3_speaker_arrangement kArrangementEmpty = 0;
inline constexpr v3_speaker_arrangement kArrangementMono = V3_SPEAKER_M;
inline constexpr v3_speaker_arrangement kArrangementStereo = V3_SPEAKER_L | V3_SPEAKER_R;

// Signatures of the module's exported functions, for hosts that load it.
using GetPluginFactoryFn = v3_plugin_factory** (*)();
using ModuleEntryFn = bool (*)(void*);
using InitDllFn = bool (*)();
using ModuleExitFn = bool (*)();

// Every interface pointer leads to a table that begins with FUnknown's three calls.
inline v3_funknown* UnknownTable(void* iface) { return *static_cast<v3_funknown**>(iface); }
inline uint32_t AddRefOf(void* iface) { return UnknownTable(iface)->ref(iface); }
inline uint32_t ReleaseOf(void* iface) { return UnknownTable(iface)->unref(iface); }
inline v3_result QueryOf(void* iface, const v3_tuid iid, void** obj) {
  return UnknownTable(iface)->query_interface(iface, iid, obj);
}

inline bool SameId(const v3_tuid a, const v3_tuid b) { return v3_tuid_match(a, b); }

// Fixed-size text fields: copy with truncation, always terminated.
void CopyText(char* dest, std::size_t capacity, std::string_view text);
void CopyText(int16_t* dest, std::size_t capacity, std::string_view utf8);

// UTF-16 (as VST3 stores it, zero-terminated within capacity) to UTF-8 and back.
std::string ToUtf8(const int16_t* text, std::size_t capacity);
std::u16string ToUtf16(std::string_view utf8);

// Number of channels in a speaker arrangement.
int32_t ChannelCountOf(v3_speaker_arrangement arrangement);
v3_speaker_arrangement ArrangementFor(int32_t channels);

} // namespace iplug::vst3
