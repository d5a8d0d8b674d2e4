#pragma once

#include <cstdint>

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
  StartStop,           // "1" starts (bands to their defaults, resonance finder cleared), "0" stops
  StartSwitchingOff,   // any text starts: every band switched off, the resonance finder kept; no stop
};

// When the UI timer sends the spectrum and meters.
enum class EditorFeedForm {
  WhileEditorOpen,     // while the editor is open and a sample rate is known
  WhenRateKnown,       // whenever a sample rate is known; opening the editor sends at once
};

// Which stored document the editor shows.
enum class EditorDocument {
  Current,    // 2.0.4
  Release201, // the AAX deliverable's, with its fonts embedded
};

// The identity and parameter values that differ between deliverables. One
// profile per build; adding a build means adding a profile here.
struct DeliverableProfile {
  const char* deliverableName;
  std::int32_t versionWord;
  const char* versionText;
  const char* buildDate;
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
    "Windows VST3", 0x00020004, "2.0.4", "Jul 31 2025", ClassIdByteOrder::Com, "", "", 1.0, 16, UserFolderForm::Native, iplug::WebViewHost::WebView2,
    LearnMessageForm::StartStop, EditorFeedForm::WhileEditorOpen, true, EditorDocument::Current};

inline constexpr DeliverableProfile kLinuxVst3Profile{
    "Linux VST3", 0x00020004, "2.0.4", "Jul 31 2025", ClassIdByteOrder::BigEndian, "", "", 1.0, 16, UserFolderForm::Native, iplug::WebViewHost::WebKitGtk,
    LearnMessageForm::StartStop, EditorFeedForm::WhileEditorOpen, true, EditorDocument::Current};

inline constexpr DeliverableProfile kMacVst3Profile{"macOS VST3",
                                                   0x00020004,
                                                   "2.0.4",
                                                   "Jul 31 2025",
                                                   ClassIdByteOrder::BigEndian,
                                                   "com.Zendra.vst3.ZendraCorvaneMK2",
                                                   "group.com.Zendra.ZendraCorvaneMK2",
                                                   1.0,
                                                   16,
                                                   UserFolderForm::ApplicationSupport,
                                                   iplug::WebViewHost::WkWebView,
                                                   LearnMessageForm::StartStop,
                                                   EditorFeedForm::WhileEditorOpen,
                                                   true,
                                                   EditorDocument::Current};

inline constexpr DeliverableProfile kAaxProfile{
    "Windows AAX", 0x00020001, "2.0.1", "May 21 2025", ClassIdByteOrder::Com, "", "", 16.0, 0, UserFolderForm::Native, iplug::WebViewHost::WebView2,
    LearnMessageForm::StartSwitchingOff, EditorFeedForm::WhenRateKnown, false,
    EditorDocument::Release201};

inline constexpr const DeliverableProfile* kAllProfiles[] = {&kWindowsVst3Profile, &kLinuxVst3Profile,
                                                             &kMacVst3Profile, &kAaxProfile};

// The profile this binary is built as: ZC_DELIVERABLE_AAX or ZC_DELIVERABLE_MACOS
// select those builds; otherwise a Windows build is the Windows VST3 and any
// other platform the native VST3.
constexpr const DeliverableProfile& BuildProfile() {
#if defined(ZC_DELIVERABLE_AAX)
  return kAaxProfile;
#elif defined(ZC_DELIVERABLE_MACOS) || defined(__APPLE__)
  return kMacVst3Profile;
#elif defined(_WIN32)
  return kWindowsVst3Profile;
#else
  return kLinuxVst3Profile;
#endif
}

} // namespace zc
