#include "plugin/ZendraCorvaneMK2.h"

#include "framework/PresetStore.h"
#include "plugin/PluginIdentity.h"

namespace zc {

ZendraCorvaneMK2::ZendraCorvaneMK2(const iplug::InstanceInfo& info, const DeliverableProfile& deliverable)
    : iplug::IPlugVST3(MakePluginConfiguration(deliverable), info), profile(deliverable) {
  // [engine] Install LoadEmbeddedHtml as the editor-initialisation function here.
  const Preferences preferences = ReadPreferences(iplug::GetUserDataFolderPath(kPluginName));
  uiDark = preferences.dark;
  uiTilt = preferences.tilt;
  uiDbRange = preferences.dbRange;
  // [engine] Size the analyser buffers here.

  for (int band = 0; band < kBandCount; ++band) {
    DefineBandParameters(*this, band, profile);
    // [engine] dynamicsOn[band] = false here.
  }
  DefineGlobalParameters(*this);

  // [engine] Create the band objects, peakDetector and learner here.
  MakeDefaultPreset("Empty");
}

} // namespace zc
