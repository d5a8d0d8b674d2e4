/*
 * Plays the collection, the effect descriptor and the host services in one object, so everything
 * the plug-in registers ends up in one `calls` log in order. NewDescriptor hands back the
 * collection itself, and NewComponentDescriptor builds a fresh RecordedComponent that `made` owns.
 * The five calls that can be failed still record their argument before they return kInjectedError.
 * SetManufacturerName, AddPackageName and SetPackageVersion always succeed.
 */
#pragma once

// A collection, effect descriptor and component descriptor that record every
// call the plug-in makes at registration, in order, and fail the calls a test
// names.

#include "framework/aax/AaxApi.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace aax_test {

namespace aax = iplug::aax;

// Outcome returns this for every call whose name is in `failing`.
constexpr aax::Result kInjectedError = 0x100; // ORs visibly with anything else

// Is both a component descriptor and its own property map: NewPropertyMap returns this, so
// AddProperty writes into the same object's `properties`.
struct RecordedComponent : aax::AAX_IComponentDescriptor, aax::AAX_IPropertyMap {
  bool sideChainIn = false;
  std::vector<std::pair<aax::MidiNodeKind, std::string>> midiNodes;
  std::vector<std::string> auxOutputStems;
  int meters = 0;
  // Duplicate ids are kept here and are only merged by PropertyMap.
  std::vector<std::pair<aax::PropertyId, std::int32_t>> properties; // in the order sent
  bool hasPropertyMap = false;

  aax::Result AddSideChainIn() override {
    sideChainIn = true;
    return aax::kSuccess;
  }
  // The third argument is ignored; only the kind and the name are kept.
  aax::Result AddMidiNode(aax::MidiNodeKind kind, const char* name, std::uint32_t) override {
    midiNodes.emplace_back(kind, name);
    return aax::kSuccess;
  }
  aax::Result AddAuxOutputStem(const char* name, aax::StemFormat) override {
    auxOutputStems.emplace_back(name);
    return aax::kSuccess;
  }
  // Overwrites rather than adds, so a second call leaves only the last count.
  aax::Result AddMeters(int count) override {
    meters = count;
    return aax::kSuccess;
  }
  // Accepted without any record.
  aax::Result SetHybridStemFormats(aax::StemFormat, aax::StemFormat) override { return aax::kSuccess; }
  aax::AAX_IPropertyMap* NewPropertyMap() override {
    hasPropertyMap = true;
    return this;
  }
  aax::Result AddProperty(aax::PropertyId id, std::int32_t value) override {
    properties.emplace_back(id, value);
    return aax::kSuccess;
  }
  // The map as a host reads it: one value per property.
  std::map<int, std::int32_t> PropertyMap() const {
    std::map<int, std::int32_t> map;
    // A later entry overwrites an earlier one with the same id: id 5 sent with 1 and then with 2
    // gives map[5] == 2.
    for (const auto& [id, value] : properties) map[id] = value;
    return map;
  }
};

// Because NewDescriptor returns this, descriptor calls such as AddName and AddComponent land in
// the same log as the collection's own calls.
class RecordingCollection : public aax::AAX_ICollection,
                            public aax::AAX_IEffectDescriptor,
                            public aax::AAX_IHostServices {
public:
  // Calls to fail, by name: "AddName", "AddCategory", "AddComponent",
  // "AddProcPtr", "AddEffect"; giveDescriptor false makes NewDescriptor fail.
  std::set<std::string> failing;
  // When false, NewDescriptor returns nullptr but still logs the call.
  bool giveDescriptor = true;

  std::vector<std::string> calls; // every call, in order
  std::vector<std::string> names;
  std::vector<std::string> packageNames;
  std::vector<std::uint32_t> categories;
  // Owns every component ever made, added or not; `components` points into these, so those
  // pointers live as long as the collection.
  std::vector<std::unique_ptr<RecordedComponent>> made;
  std::vector<RecordedComponent*> components; // added, in order
  // Keyed by id: a second AddProcPtr with the same id replaces the first function.
  std::map<int, aax::CreationFunction> procPtrs;
  std::string effectId;
  std::string manufacturer;
  std::uint32_t packageVersion = 0;
  std::vector<std::pair<int, std::string>> assertions; // line, note

  aax::AAX_IEffectDescriptor* NewDescriptor() override {
    calls.push_back("NewDescriptor");
    return giveDescriptor ? this : nullptr;
  }
  aax::Result AddEffect(const char* id, aax::AAX_IEffectDescriptor* descriptor) override {
    calls.push_back("AddEffect");
    // The id is kept only when the descriptor passed is this collection, the one NewDescriptor
    // gave out.
    if (descriptor == this) effectId = id;
    return Outcome("AddEffect");
  }
  aax::Result SetManufacturerName(const char* name) override {
    calls.push_back("SetManufacturerName");
    manufacturer = name;
    return aax::kSuccess;
  }
  aax::Result AddPackageName(const char* name) override {
    calls.push_back("AddPackageName");
    packageNames.emplace_back(name);
    return aax::kSuccess;
  }
  aax::Result SetPackageVersion(std::uint32_t version) override {
    calls.push_back("SetPackageVersion");
    packageVersion = version;
    return aax::kSuccess;
  }
  aax::AAX_IHostServices* HostServices() override { return this; }

  aax::AAX_IComponentDescriptor* NewComponentDescriptor() override {
    calls.push_back("NewComponentDescriptor");
    made.push_back(std::make_unique<RecordedComponent>());
    return made.back().get();
  }
  aax::Result AddName(const char* name) override {
    calls.push_back("AddName");
    names.emplace_back(name);
    return Outcome("AddName");
  }
  aax::Result AddCategory(std::uint32_t category) override {
    calls.push_back("AddCategory");
    categories.push_back(category);
    return Outcome("AddCategory");
  }
  aax::Result AddComponent(aax::AAX_IComponentDescriptor* component) override {
    calls.push_back("AddComponent");
    components.push_back(static_cast<RecordedComponent*>(component));
    return Outcome("AddComponent");
  }
  aax::Result AddProcPtr(aax::CreationFunction function, aax::ProcPtrId id) override {
    calls.push_back("AddProcPtr");
    procPtrs[id] = function;
    return Outcome("AddProcPtr");
  }

  // Never fails. A test reads the line and note pairs back from `assertions`.
  aax::Result HandleAssertFailure(const char* file, int line, const char* note) override {
    calls.push_back("HandleAssertFailure");
    EXPECT_NE(std::string(file), "");
    assertions.emplace_back(line, note);
    return aax::kSuccess;
  }

private:
  // Each of the five named calls asks this after recording itself, so a failed call still shows in
  // `calls`.
  aax::Result Outcome(const std::string& call) const { return failing.count(call) ? kInjectedError : aax::kSuccess; }
};

} // namespace aax_test
