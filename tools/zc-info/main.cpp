// Prints the plug-in's identity and its parameter table, as the plug-in's own
// code builds them.
#include <cstdio>
#include <memory>
#include <string>

#include "plugin/NewPluginInstance.h"
#include "plugin/PluginIdentity.h"
#include "plugin/ZendraCorvaneMK2.h"

namespace {

// Maps a parameter type to its column text; kTypeNone, and any value not listed in the switch,
// falls through to "none".
const char* TypeName(iplug::IParam::EParamType type) {
  switch (type) {
  case iplug::IParam::kTypeBool: return "bool";
  case iplug::IParam::kTypeEnum: return "enum";
  case iplug::IParam::kTypeDouble: return "double";
  case iplug::IParam::kTypeNone: break;
  }
  return "none";
}

// Only PowCurve shows its exponent: std::to_string writes six decimals, so an exponent of 2
// becomes "2.000000" and substr(0, 3) keeps "pow 2.0". Linear and unlisted kinds print "linear".
std::string ShapeName(const iplug::IParam::Shape& shape) {
  switch (shape.kind) {
  case iplug::IParam::EShapeKind::Exp: return "exp";
  case iplug::IParam::EShapeKind::PowCurve: return "pow " + std::to_string(shape.exponent).substr(0, 3);
  case iplug::IParam::EShapeKind::Linear: break;
  }
  return "linear";
}

// Pads the label to 26 columns, then prints each byte as two hex digits. A space follows every
// fourth byte except the last, so 16 bytes would show as four groups of eight digits.
void PrintClassId(const char* label, const zc::ClassId& id) {
  std::printf("%-26s", label);
  for (std::size_t i = 0; i < id.size(); ++i) {
    std::printf("%02X%s", id[i], (i % 4 == 3 && i + 1 < id.size()) ? " " : "");
  }
  std::printf("\n");
}

// Names and IDs come from the configuration, while build details come from the profile. The
// platform class ID is printed first, then the same kClassIdWords in COM and big-endian order so
// they can be compared with it.
void PrintIdentity(const zc::ZendraCorvaneMK2& plugin) {
  const auto& c = plugin.GetConfiguration();
  const auto& profile = plugin.Profile();
  const auto classInfo = zc::MakeVst3ClassInfo(profile);
  std::printf("Deliverable               %s\n", profile.deliverableName);
  std::printf("Plug-in name              %s\n", c.pluginName.c_str());
  std::printf("Product name              %s\n", c.productName.c_str());
  std::printf("Maker                     %s\n", c.makerName.c_str());
  // One versionWord is shown three ways: as text, as raw hex, and through VersionDecimal.
  std::printf("Version                   %s (0x%08X, preset-file version %d, build %s)\n",
              iplug::VersionText(c.versionWord).c_str(), static_cast<unsigned>(c.versionWord),
              iplug::VersionDecimal(c.versionWord), profile.release.buildDate);
  std::printf("Unique ID                 0x%08X\n", static_cast<unsigned>(c.uniqueId));
  std::printf("Maker ID                  0x%08X\n", static_cast<unsigned>(c.makerId));
  PrintClassId("Class ID (this platform)", classInfo.classId);
  PrintClassId("Class ID (COM order)", zc::ClassIdBytes(zc::kClassIdWords, zc::ClassIdByteOrder::Com));
  PrintClassId("Class ID (macOS order)", zc::ClassIdBytes(zc::kClassIdWords, zc::ClassIdByteOrder::BigEndian));
  std::printf("VST3 class                %s / %s / %s / SDK %s\n", classInfo.category, classInfo.subCategories,
              classInfo.version, classInfo.sdkVersion);
  std::printf("VST3 factory              %s, %s, %s, flags %d\n", zc::kVst3FactoryInfo.vendor, zc::kVst3FactoryInfo.url,
              zc::kVst3FactoryInfo.email, zc::kVst3FactoryInfo.flags);
  std::printf("Bundle / app group        \"%s\" / \"%s\"\n", c.bundleId.c_str(), c.appGroupId.c_str());
  std::printf("Editor size               %d x %d (min %d x %d, max %d x %d)\n", c.editorWidth, c.editorHeight,
              c.minWidth, c.minHeight, c.maxWidth, c.maxHeight);
  std::printf("Channel configurations    %s\n", c.channelIOList.c_str());
  // One row per channel I/O config, and a config without a side-chain count prints "none". The
  // to_string temporary lives until printf returns, so its c_str pointer stays valid.
  for (const auto& io : plugin.GetChannelIOConfigs()) {
    std::printf("  main in %d, side-chain %s, out %d\n", io.mainInputs,
                io.sideChainInputs ? std::to_string(*io.sideChainInputs).c_str() : "none", io.outputs);
  }
}

void PrintParameters(const zc::ZendraCorvaneMK2& plugin) {
  std::printf("\n%d parameters\n", plugin.NParams());
  // These header widths match the row format below, so the columns line up.
  std::printf("%5s  %-34s %-6s %9s %9s %9s %5s %-5s %-8s %5s %s\n", "index", "name", "type", "min", "max", "default",
              "step", "label", "shape", "flags", "default normalised");
  for (int i = 0; i < plugin.NParams(); ++i) {
    const iplug::IParam& p = *plugin.GetParam(i);
    // The name is quoted before padding, so the 34-column width includes both quote marks.
    std::printf("%5d  %-34s %-6s %9g %9g %9g %5g %-5s %-8s %5d %.6f\n", i, ("\"" + p.Name() + "\"").c_str(),
                TypeName(p.Type()), p.Min(), p.Max(), p.Default(), p.Step(), p.Label().c_str(),
                ShapeName(p.GetShape()).c_str(), p.Flags(), p.DefaultNormalised());
  }
}

} // namespace

int main() {
  // The unique_ptr owns the instance built from a default InstanceInfo and deletes it when main
  // returns.
  const std::unique_ptr<zc::ZendraCorvaneMK2> plugin(zc::NewPluginInstance(iplug::InstanceInfo{}));
  PrintIdentity(*plugin);
  PrintParameters(*plugin);
  return 0;
}
