/*
 * Checks the identity each deliverable profile produces: the class-id byte order per platform,
 * version texts, the instance configuration, the web view host and editor delegate, and the fields
 * of the VST3 factory and class records.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "framework/WebKitGtkEditorDelegate.h"
#include "framework/WkWebViewEditorDelegate.h"
#include "plugin/PluginIdentity.h"
#include "plugin/ZendraCorvaneMK2.h"

namespace {

TEST(ClassId, BytesInBothOrders) {
  const zc::ClassId com{0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F, 'Z', 'd', 'r', 'a', 0x5A, 0x4D, 0x43, 0x69};
  const zc::ClassId bigEndian{0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E, 'Z', 'd', 'r', 'a', 'Z', 'M', 'C', 'i'};
  // The two orders differ only in the first eight bytes, where the first four are reversed and the
  // next two pairs each swapped; the last eight are the same.
  EXPECT_EQ(zc::ClassIdBytes(zc::kClassIdWords, zc::ClassIdByteOrder::Com), com);
  EXPECT_EQ(zc::ClassIdBytes(zc::kClassIdWords, zc::ClassIdByteOrder::BigEndian), bigEndian);
  // Windows uses the COM order; Linux and Mac use big-endian.
  EXPECT_EQ(zc::MakeVst3ClassInfo(zc::kWindowsVst3Profile).classId, com);
  EXPECT_EQ(zc::MakeVst3ClassInfo(zc::kLinuxVst3Profile).classId, bigEndian);
  EXPECT_EQ(zc::MakeVst3ClassInfo(zc::kMacVst3Profile).classId, bigEndian);
}

TEST(Profiles, VersionTextsFollowTheirVersionWord) {
  for (const zc::DeliverableProfile* profile : zc::kAllProfiles) {
    EXPECT_EQ(iplug::VersionText(profile->release.versionWord), profile->release.versionText)
        << profile->deliverableName;
  }
  EXPECT_EQ(iplug::VersionText(zc::kWindowsVst3Profile.release.versionWord), "2.0.4");
  // The version word 0x00020004 carries 2, 0 and 4 in its upper 16 bits and two low bytes, so its
  // decimal form is 2 × 10000 + 0 × 100 + 4 = 20004.
  EXPECT_EQ(iplug::VersionDecimal(zc::kWindowsVst3Profile.release.versionWord), 20004);
  EXPECT_EQ(iplug::VersionText(zc::kAaxProfile.release.versionWord), "2.0.1");
}

TEST(Configuration, InstanceKeepsTheProductIdentity) {
  zc::ZendraCorvaneMK2 plugin(iplug::InstanceInfo{}, zc::kMacVst3Profile);
  const auto& c = plugin.GetConfiguration();
  // 585 parameters; the instance-creation test expects the last one, index 584, to be Bypass.
  EXPECT_EQ(c.paramCount, 585);
  EXPECT_EQ(c.presetCount, 1);
  EXPECT_EQ(c.pluginName, "ZendraCorvaneMK2");
  EXPECT_EQ(c.productName, "ZendraCorvaneMK2");
  EXPECT_EQ(c.makerName, "Zendra");
  EXPECT_EQ(c.versionWord, 0x00020004);
  EXPECT_EQ(c.uniqueId, 0x5A4D4369);
  EXPECT_EQ(c.makerId, 0x5A647261);
  EXPECT_TRUE(c.stateChunks);
  EXPECT_FALSE(c.midiIn);
  EXPECT_TRUE(c.hasEditor);
  EXPECT_FALSE(c.hostResize);
  EXPECT_EQ(c.editorWidth, 1024);
  EXPECT_EQ(c.editorHeight, 471);
  // The size limits are a third and three times the default: 1024 / 3 ≈ 341 and 1024 × 3 = 3072
  // wide, 471 / 3 = 157 and 471 × 3 = 1413 high.
  EXPECT_EQ(c.minWidth, 341);
  EXPECT_EQ(c.maxWidth, 3072);
  EXPECT_EQ(c.minHeight, 157);
  EXPECT_EQ(c.maxHeight, 1413);
  EXPECT_EQ(c.bundleId, "com.Zendra.vst3.ZendraCorvaneMK2");
  EXPECT_EQ(c.appGroupId, "group.com.Zendra.ZendraCorvaneMK2");
  EXPECT_EQ(plugin.GetChannelIOConfigs().size(), 8u);
  EXPECT_EQ(plugin.GetLatency(), 0);
  // The Windows profile gets an empty bundle id, unlike the Mac one.
  EXPECT_TRUE(zc::MakePluginConfiguration(zc::kWindowsVst3Profile).bundleId.empty());
}

TEST(Configuration, EachDeliverableGetsItsWebViewHost) {
  for (const zc::DeliverableProfile* profile : zc::kAllProfiles) {
    zc::ZendraCorvaneMK2 plugin(iplug::InstanceInfo{}, *profile);
    const bool mac = profile == &zc::kMacVst3Profile;
    const bool onLinux = profile == &zc::kLinuxVst3Profile;
    EXPECT_EQ(plugin.GetConfiguration().webViewHost,
              mac ? iplug::WebViewHost::WkWebView
                  : (onLinux ? iplug::WebViewHost::WebKitGtk : iplug::WebViewHost::WebView2))
        << profile->deliverableName;
    // The delegate's dynamic type must match the web view host: the WebKit delegate only on Mac,
    // the GTK one only on Linux.
    EXPECT_EQ(dynamic_cast<iplug::WkWebViewEditorDelegate*>(&plugin.GetEditorDelegate()) != nullptr, mac)
        << profile->deliverableName;
    EXPECT_EQ(dynamic_cast<iplug::WebKitGtkEditorDelegate*>(&plugin.GetEditorDelegate()) != nullptr, onLinux)
        << profile->deliverableName;
  }
  for (const std::string_view name : zc::kMacWebViewClassNames) {
    EXPECT_TRUE(name.ends_with(zc::kMacWebViewClassSuffix)) << name;
    EXPECT_TRUE(name.starts_with("IPlug")) << name;
  }
  EXPECT_EQ(zc::kMacWebViewClassSuffix, "_vZendraCorvaneMK2_vst3");
}

TEST(Vst3Records, FitTheirFieldsWithTheProductValues) {
  const auto& f = zc::kVst3FactoryInfo;
  EXPECT_STREQ(f.vendor, "Zendra");
  EXPECT_EQ(f.flags, 16);
  // Strictly shorter than the field, leaving room for the terminating null.
  EXPECT_LT(std::strlen(f.url), static_cast<std::size_t>(zc::Vst3FactoryInfo::kUrlSize));
  EXPECT_LT(std::strlen(f.email), static_cast<std::size_t>(zc::Vst3FactoryInfo::kEmailSize));

  const auto c = zc::MakeVst3ClassInfo(zc::kWindowsVst3Profile);
  // The VST3 value for no limit on the number of instances.
  EXPECT_EQ(c.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(c.category, "Audio Module Class");
  EXPECT_STREQ(c.name, "ZendraCorvaneMK2");
  EXPECT_EQ(c.classFlags, 2u);
  EXPECT_STREQ(c.subCategories, "Fx|Equalizer");
  EXPECT_STREQ(c.vendor, "");
  EXPECT_STREQ(c.version, "2.0.4");
  EXPECT_STREQ(c.sdkVersion, "VST 3.7.12");
}

} // namespace
