#pragma once

#include <cstdint>

#include "engine/EngineProfile.h"
#include "framework/PluginConfiguration.h"

namespace zc {

// How the 16 class-ID bytes are laid out for a platform's VST3 binary.
enum class ClassIdByteOrder {
  Com,       // Windows: first word little-endian, second as two little-endian halves, rest big-endian
  BigEndian, // macOS and Linux: all four words big-endian, the way those hosts read interface IDs
};

// Where a deliverable keeps its per-user folder and how it makes it.
enum class UserFolderForm {
  Native,             // the system's own data folder (Windows: local application data)
  ApplicationSupport, // macOS: Application Support, one folder made with a fixed mode
};

// What a learn message from the document does.
enum class LearnMessageForm {
  StartStop,         // "1" starts (bands to their defaults, resonance finder cleared), "0" stops
  StartSwitchingOff, // any text starts: every band switched off, the resonance finder kept; no stop
};

// When the UI timer sends the spectrum and meters.
enum class EditorFeedForm {
  WhileEditorOpen, // while the editor is open and a sample rate is known
  WhenRateKnown,   // whenever a sample rate is known; opening the editor sends at once
};

// Which stored document the editor shows.
enum class EditorDocument {
  Current,    // 2.0.4
  Release201, // the AAX deliverable's, with its fonts embedded
};

// A released version: what the deliverables built from it report.
struct ReleaseIdentity {
  std::int32_t versionWord; // 0xMMMMmmpp
  const char* versionText;
  const char* buildDate;
};

inline constexpr ReleaseIdentity kRelease204{
    .versionWord = 0x00020004, .versionText = "2.0.4", .buildDate = "Jul 31 2025"};
inline constexpr ReleaseIdentity kRelease201{
    .versionWord = 0x00020001, .versionText = "2.0.1", .buildDate = "May 21 2025"};

// Everything that differs between deliverables: identity, parameter values,
// plug-in behaviour and, through `engine`, the band filter's behaviour. One
// profile per build; adding a build means adding a profile here.
struct DeliverableProfile {
  const char* deliverableName;
  ReleaseIdentity release;
  const engine::EngineProfile* engine;
  ClassIdByteOrder classIdOrder;
  const char* bundleId;
  const char* appGroupId;
  // Each band's "Eq Freq " definition.
  double frequencyStep;
  int frequencyFlags;
  UserFolderForm userFolder;
  iplug::WebViewHost webViewHost;
  // The earlier release the AAX deliverable carries differs in these.
  LearnMessageForm learnMessage;
  EditorFeedForm editorFeed;
  bool spaceKeyScript; // the document-creation script that posts "kp32"
  EditorDocument editorDocument;
};

inline constexpr DeliverableProfile kWindowsVst3Profile{
    .deliverableName = "Windows VST3",
    .release = kRelease204,
    .engine = &engine::kWindowsEngineProfile,
    .classIdOrder = ClassIdByteOrder::Com,
    .bundleId = "",
    .appGroupId = "",
    .frequencyStep = 1.0,
    .frequencyFlags = 16,
    .userFolder = UserFolderForm::Native,
    .webViewHost = iplug::WebViewHost::WebView2,
    .learnMessage = LearnMessageForm::StartStop,
    .editorFeed = EditorFeedForm::WhileEditorOpen,
    .spaceKeyScript = true,
    .editorDocument = EditorDocument::Current,
};

// The native Linux bundle is the Windows VST3 but for its class-ID byte order
// and its web view (WebKitGTK in a helper process).
inline constexpr DeliverableProfile kLinuxVst3Profile = [] {
  DeliverableProfile profile = kWindowsVst3Profile;
  profile.deliverableName = "Linux VST3";
  profile.classIdOrder = ClassIdByteOrder::BigEndian;
  profile.webViewHost = iplug::WebViewHost::WebKitGtk;
  return profile;
}();

inline constexpr DeliverableProfile kMacVst3Profile{
    .deliverableName = "macOS VST3",
    .release = kRelease204,
    .engine = &engine::kMacEngineProfile,
    .classIdOrder = ClassIdByteOrder::BigEndian,
    .bundleId = "com.Zendra.vst3.ZendraCorvaneMK2",
    .appGroupId = "group.com.Zendra.ZendraCorvaneMK2",
    .frequencyStep = 1.0,
    .frequencyFlags = 16,
    .userFolder = UserFolderForm::ApplicationSupport,
    .webViewHost = iplug::WebViewHost::WkWebView,
    .learnMessage = LearnMessageForm::StartStop,
    .editorFeed = EditorFeedForm::WhileEditorOpen,
    .spaceKeyScript = true,
    .editorDocument = EditorDocument::Current,
};

inline constexpr DeliverableProfile kAaxProfile{
    .deliverableName = "Windows AAX",
    .release = kRelease201,
    .engine = &engine::kAaxEngineProfile,
    .classIdOrder = ClassIdByteOrder::Com,
    .bundleId = "",
    .appGroupId = "",
    .frequencyStep = 16.0,
    .frequencyFlags = 0,
    .userFolder = UserFolderForm::Native,
    .webViewHost = iplug::WebViewHost::WebView2,
    .learnMessage = LearnMessageForm::StartSwitchingOff,
    .editorFeed = EditorFeedForm::WhenRateKnown,
    .spaceKeyScript = false,
    .editorDocument = EditorDocument::Release201,
};

inline constexpr const DeliverableProfile* kAllProfiles[] = {&kWindowsVst3Profile, &kLinuxVst3Profile, &kMacVst3Profile,
                                                             &kAaxProfile};

// The profile this binary is built as: ZC_DELIVERABLE_AAX selects the AAX
// build; otherwise an Apple build is the macOS VST3, a Windows build the
// Windows VST3 and any other platform the native VST3.
constexpr const DeliverableProfile& BuildProfile() {
#if defined(ZC_DELIVERABLE_AAX)
  return kAaxProfile;
#elif defined(__APPLE__)
  return kMacVst3Profile;
#elif defined(_WIN32)
  return kWindowsVst3Profile;
#else
  return kLinuxVst3Profile;
#endif
}

} // namespace zc
