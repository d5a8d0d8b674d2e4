#pragma once

// The built AAX module loaded as the AAX library loads it, and effects made
// through its registered creation functions.

#include "RecordingCollection.h"
#include "../editor_feed/FeedFixture.h"

#include "framework/aax/IPlugAAX.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace aax_test {

// The host's controller: every latency the effect reports, in order.
struct RecordingController : aax::AAX_IController {
  std::vector<int> latencies;
  aax::Result SetSignalLatency(int samples) override {
    latencies.push_back(samples);
    return aax::kSuccess;
  }
  aax::Result GetSignalLatency(int* samples) const override {
    if (samples == nullptr) return aax::kErrorNullObject;
    *samples = latencies.empty() ? 0 : latencies.back();
    return aax::kSuccess;
  }
};

class AaxModule : public ::testing::Test {
protected:
  using Entry = aax::Result (*)(aax::AAX_ICollection*);

  // Loaded as the AAX library loads it: LoadLibraryW on Windows, dlopen here.
#if defined(_WIN32)
  static void SetUpTestSuite() {
    handle = ::LoadLibraryW(L"" ZC_AAX_MODULE_PATH);
    ASSERT_NE(handle, nullptr) << "error " << ::GetLastError();
    entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(::GetProcAddress(handle, "GetEffectDescriptions")));
    ASSERT_NE(entry, nullptr);
  }
  static void TearDownTestSuite() {
    if (handle != nullptr) ::FreeLibrary(handle);
  }
#else
  static void SetUpTestSuite() {
    handle = ::dlopen(ZC_AAX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    entry = reinterpret_cast<Entry>(::dlsym(handle, "GetEffectDescriptions"));
    ASSERT_NE(entry, nullptr);
  }
  static void TearDownTestSuite() {
    if (handle != nullptr) ::dlclose(handle);
  }
#endif

  // A new effect-parameters object from the registered creator.
  std::unique_ptr<aax::AAX_IEffectParameters> NewEffect() {
    if (registered.procPtrs.empty() && entry(&registered) != aax::kSuccess) return nullptr;
    return std::unique_ptr<aax::AAX_IEffectParameters>(
        static_cast<aax::AAX_IEffectParameters*>(registered.procPtrs.at(aax::kProcPtrEffectParameters)()));
  }

  // `plain` as the normalised value of parameter `index`, as the host's
  // parameter objects map it (read through the effect's view).
  double Normalised(aax::AAX_IEffectParameters& effect, int index, double plain) {
    std::unique_ptr<aax::AAX_IEffectGUI> gui(
        static_cast<aax::AAX_IEffectGUI*>(registered.procPtrs.at(aax::kProcPtrEffectGui)()));
    if (gui->Initialize(&effect) != aax::kSuccess || gui->CreateViewContents() != aax::kSuccess) return -1.0;
    return gui->View()->Plug().GetParam(index)->ToNormalised(plain);
  }

#if defined(_WIN32)
  static inline HMODULE handle = nullptr;
#else
  static inline void* handle = nullptr;
#endif
  static inline Entry entry = nullptr;
  feed_test::ScratchDataHome home;
  RecordingCollection registered;
};

} // namespace aax_test
