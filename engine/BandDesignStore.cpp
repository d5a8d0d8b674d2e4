/*
 * Makes a band channel's filter designs in place and remembers the shapes it gives up. A
 * compile-time mapping gives each shape its main and listen design types. From it come the size of
 * the largest design and a fixed run of doubles per shape for its remembered values and state.
 * With room for any shape, the constructor carves one given or owned block into a space per design
 * plus the shape memory, so changing shapes later allocates nothing; with room as needed, spaces
 * and memory are allocated on first use. Use picks a place, Replace saves the old shape and makes
 * the new one, and Recall and RecallState restore what was saved.
 */
#include "engine/BandDesignStore.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <new>

#include "dspkit/Butterworth.h"
#include "dspkit/SmoothedFilterDesign.h"
#include "engine/BandShape.h"
#include "engine/RbjDesigns.h"

namespace zc::engine {

namespace {

namespace Rbj = Dsp::RBJ::Design;
namespace Bw = Dsp::Butterworth::Design;

constexpr int kButterworthOrder = 8;

// The designs of a shape: the band's filter and its listen set, which shows
// the region the shape acts on.
template <class Main, class Listen> struct ShapeDesignTypes {
  using MainDesign = Main;
  using ListenDesign = Listen;
};

// Calls `visit` with the ShapeDesignTypes of a shape (a BandShape index).
template <class Visit> constexpr auto VisitShapeDesigns(int shape, Visit&& visit) {
  using Lp = Bw::LowPass<kButterworthOrder>;
  using Hp = Bw::HighPass<kButterworthOrder>;
  using Bp = Bw::BandPass<kButterworthOrder>;
  // An index outside the enumerators lands on the default, as TiltEq does, with both designs a
  // high shelf.
  switch (static_cast<BandShape>(shape)) {
  case BandShape::LowPassReso: return visit(ShapeDesignTypes<Rbj::LowPass, Rbj::HighPass>{});
  case BandShape::LowPass: return visit(ShapeDesignTypes<Lp, Hp>{});
  case BandShape::HighPassReso: return visit(ShapeDesignTypes<Rbj::HighPass, Rbj::LowPass>{});
  case BandShape::HighPass: return visit(ShapeDesignTypes<Hp, Lp>{});
  case BandShape::Bell: return visit(ShapeDesignTypes<Rbj::BandShelf, Rbj::BandPass2>{});
  case BandShape::Bell2: return visit(ShapeDesignTypes<Bw::BandShelf<kButterworthOrder>, Bp>{});
  case BandShape::LowShelfReso: return visit(ShapeDesignTypes<Rbj::LowShelf, Rbj::LowPass>{});
  case BandShape::LowShelf: return visit(ShapeDesignTypes<Bw::LowShelf<kButterworthOrder>, Lp>{});
  case BandShape::HighShelfReso: return visit(ShapeDesignTypes<Rbj::HighShelf, Rbj::HighPass>{});
  case BandShape::HighShelf: return visit(ShapeDesignTypes<Bw::HighShelf<kButterworthOrder>, Hp>{});
  case BandShape::BandPass: return visit(ShapeDesignTypes<Rbj::BandPass2, Rbj::BandStop>{});
  case BandShape::BandPass2: return visit(ShapeDesignTypes<Bp, Bp>{});
  case BandShape::Notch: return visit(ShapeDesignTypes<Rbj::BandStop, Rbj::BandPass2>{});
  case BandShape::AllPass: return visit(ShapeDesignTypes<Rbj::AllPass, Rbj::AllPass>{});
  case BandShape::TiltEq: // a high shelf whose level the band sets around it
  default: return visit(ShapeDesignTypes<Rbj::HighShelf, Rbj::HighShelf>{});
  }
}

// The largest design of any shape, main or listen.
constexpr std::size_t LargestDesign() {
  // Evaluated at compile time, so kDesignBytes, the size of every design space, fits the largest
  // smoothed design of any shape, main or listen.
  std::size_t largest = 0;
  for (int shape = 0; shape < kBandShapeCount; ++shape) {
    largest =
        std::max(largest, VisitShapeDesigns(shape, []<class Main, class Listen>(ShapeDesignTypes<Main, Listen>) {
                   return std::max(sizeof(Dsp::SmoothedFilterDesign<Main>), sizeof(Dsp::SmoothedFilterDesign<Listen>));
                 }));
  }
  return largest;
}
constexpr std::size_t kDesignBytes = LargestDesign();

using DesignUnit = BandDesignStore::DesignUnit;
// Rounds up to whole units: with a 16-byte unit, 40 bytes take (40 + 15) / 16 = 3 units.
constexpr std::size_t UnitsFor(std::size_t bytes) { return (bytes + sizeof(DesignUnit) - 1) / sizeof(DesignUnit); }
constexpr std::size_t kDesignUnits = UnitsFor(kDesignBytes);

template <class Design> Dsp::Filter* Make(BandDesignStore::DesignSpace& where, int transition, bool refine) {
  using Smoothed = Dsp::SmoothedFilterDesign<Design>;
  // The build fails if a design outgrows a space or needs stricter alignment than the units give;
  // RoomFor relies on both.
  static_assert(sizeof(Smoothed) <= kDesignBytes && alignof(Smoothed) <= alignof(DesignUnit));
  Design design{};
  // Only design types with a refineSinCos member take the flag; the requires-expression skips the
  // rest at compile time.
  if constexpr (requires { design.refineSinCos; }) design.refineSinCos = refine;
  // Placement new into the space, so the filter is never deleted, only destroyed by
  // ShapeDesigns::Clear.
  return new (where.RoomFor(sizeof(Smoothed))) Smoothed(transition, design);
}

Dsp::Filter* MakeMainDesign(int shape, int transition, bool refine, BandDesignStore::DesignSpace& where) {
  return VisitShapeDesigns(shape, [&]<class Main, class Listen>(ShapeDesignTypes<Main, Listen>) {
    return Make<Main>(where, transition, refine);
  });
}

Dsp::Filter* MakeListenDesign(int shape, int transition, bool refine, BandDesignStore::DesignSpace& where) {
  return VisitShapeDesigns(shape, [&]<class Main, class Listen>(ShapeDesignTypes<Main, Listen>) {
    return Make<Listen>(where, transition, refine);
  });
}

// What a band keeps of a shape it gives up, so that a return to the shape
// sounds as if its designs had been kept: where each design was (the
// values after the sample rate, which is the band's own), and the filter
// state of the design the band ran. Doubles, a fixed number per shape.
template <class Design> constexpr int PlacesKept() { return Design::kLayout.count - 1; }
struct ShapeMemoryLayout {
  int main;   // main design's values
  int listen; // the listen design's
  int state;  // the state of either
  constexpr int Size() const { return main + listen + state; }
};
constexpr ShapeMemoryLayout ShapeMemoryOf(int shape) {
  return VisitShapeDesigns(shape, []<class Main, class Listen>(ShapeDesignTypes<Main, Listen>) {
    // The first layout value is the sample rate, which the band sets itself, hence count - 1. The
    // state takes two doubles per stage of the larger design, since either may be the one that
    // ran.
    return ShapeMemoryLayout{PlacesKept<Main>(), PlacesKept<Listen>(),
                             2 * std::max(Main::kMaxStages, Listen::kMaxStages)};
  });
}
// Where each shape's memory starts; the last entry is the whole.
constexpr std::array<int, kBandShapeCount + 1> ShapeMemoryOffsets() {
  std::array<int, kBandShapeCount + 1> offsets{};
  for (int shape = 0; shape < kBandShapeCount; ++shape) {
    // Prefix sums of the sizes: with sizes 10 and 7 for shapes 0 and 1, the offsets start 0, 10,
    // 17.
    offsets[static_cast<std::size_t>(shape) + 1] =
        offsets[static_cast<std::size_t>(shape)] + ShapeMemoryOf(shape).Size();
  }
  return offsets;
}
constexpr std::array<int, kBandShapeCount + 1> kShapeMemoryOffsets = ShapeMemoryOffsets();
constexpr std::size_t kShapeMemoryUnits = UnitsFor(sizeof(double) * kShapeMemoryOffsets.back());

// Every space of a store for any shape, then the shapes' memory.
constexpr std::size_t kSpaces = 2 * BandDesignStore::kShapesKept;
// The any-shape room holds the main and then the listen space of each kept place, kDesignUnits
// each, followed by the shape memory.
constexpr std::size_t kRoomUnits = kSpaces * kDesignUnits + kShapeMemoryUnits;

} // namespace

void* BandDesignStore::DesignSpace::RoomFor(std::size_t bytes) {
  // A space in room for any shape already has kDesignUnits, which Make's static_assert keeps large
  // enough. Otherwise a new block of exactly the needed units replaces and frees the old one,
  // which Replace has emptied first.
  if (units < UnitsFor(bytes)) { // only where the band makes room as needed
    units = UnitsFor(bytes);
    owned = std::make_unique<DesignUnit[]>(units);
    at = owned.get();
  }
  return at;
}

void BandDesignStore::ShapeDesigns::Clear() {
  // The designs were made by placement new, so only their destructors run and the room stays for
  // the next shape.
  if (main != nullptr) main->~Filter();
  if (listen != nullptr) listen->~Filter();
  main = listen = nullptr;
  shape = -1;
}

std::size_t BandDesignStore::AnyShapeRoomBytes() { return kRoomUnits * sizeof(DesignUnit); }

BandDesignStore::BandDesignStore(DesignRoom room, void* given, int transitionSamples) {
  if (room == DesignRoom::ForAnyShape) {
    auto* next = static_cast<DesignUnit*>(given);
    if (next == nullptr) {
      anyShapeRoom = std::make_unique<DesignUnit[]>(kRoomUnits); // zero-filled: touched here
      next = anyShapeRoom.get();
    }
    // Spaces are carved in place order, main before listen, each kDesignUnits long, matching
    // kRoomUnits.
    for (ShapeDesigns& kept : shapes) {
      for (DesignSpace* space : {&kept.mainSpace, &kept.listenSpace}) {
        space->at = next;
        space->units = kDesignUnits;
        next += kDesignUnits;
      }
    }
    shapeMemory = static_cast<double*>(static_cast<void*>(next));
    // Starts the lifetime of every shape's doubles as zeros. None is read until Replace sets that
    // shape's bit in remembered.
    std::uninitialized_value_construct_n(shapeMemory, kShapeMemoryOffsets.back());
  }
  tiltHighPass = std::make_unique<Dsp::SmoothedFilterDesign<Rbj::HighPass>>(transitionSamples);
  tiltLowPass = std::make_unique<Dsp::SmoothedFilterDesign<Rbj::LowPass>>(transitionSamples);
}

BandDesignStore::~BandDesignStore() {
  // The designs live in placement storage, so their destructors must run here, before the members
  // free the spaces' blocks and anyShapeRoom.
  for (ShapeDesigns& kept : shapes) kept.Clear();
}

void BandDesignStore::Restart(int transitionSamples) {
  for (ShapeDesigns& kept : shapes) kept.Clear();
  // Clearing the bits forgets every shape's memory without touching the doubles.
  remembered = rememberedListen = 0;
  tiltHighPass->Restart(transitionSamples);
  tiltLowPass->Restart(transitionSamples);
}

const BandDesignStore::ShapeDesigns* BandDesignStore::Find(int shape) const {
  for (const ShapeDesigns& kept : shapes) {
    if (kept.shape == shape) return &kept;
  }
  return nullptr;
}

BandDesignStore::ShapeDesigns& BandDesignStore::Use(int shape) {
  ShapeDesigns* place = &shapes[0];
  for (ShapeDesigns& kept : shapes) {
    if (kept.shape == shape) {
      place = &kept;
      break;
    }
    // When the shape is not kept, the place with the smallest lastUse wins: empty places (lastUse
    // 0) come first, and shapes[0] wins a tie. Example: lastUse 5 and 3 picks the second place.
    if (kept.lastUse < place->lastUse) place = &kept;
  }
  // Each call stamps the place with a fresh count, which makes it the most recently used.
  place->lastUse = ++uses;
  return *place;
}

void BandDesignStore::Replace(ShapeDesigns& kept, int shape, bool listening, int transitionSamples, bool refineSinCos) {
  if (kept.shape >= 0) {
    if (shapeMemory == nullptr) { // only where the band makes room as needed
      ownedShapeMemory = std::make_unique<double[]>(kShapeMemoryOffsets.back());
      shapeMemory = ownedShapeMemory.get();
    }
    const ShapeMemoryLayout layout = ShapeMemoryOf(kept.shape);
    // The memory is saved under the old shape's offset, because kept.shape has not changed yet.
    double* memory = shapeMemory + kShapeMemoryOffsets[static_cast<std::size_t>(kept.shape)];
    const Dsp::DesignParams main = kept.main->PresentDesignParams();
    const Dsp::DesignParams listen = kept.listen->PresentDesignParams();
    // Index 0 of the design params, the sample rate, is skipped. The main values are stored first,
    // then the listen values, then the running design's filter state.
    std::copy_n(main.begin() + 1, layout.main, memory);
    std::copy_n(listen.begin() + 1, layout.listen, memory + layout.main);
    (listening ? kept.listen : kept.main)->CopyState(memory + layout.main + layout.listen);
    const unsigned bit = 1u << kept.shape;
    remembered |= bit;
    // There is one bit per shape index. The listen bit records whose state was saved, so that
    // RecallState restores it into the same design.
    rememberedListen = listening ? rememberedListen | bit : rememberedListen & ~bit;
  }
  // Clear runs before the Makes, so the old designs are destroyed before their spaces are reused
  // or reallocated.
  kept.Clear();
  kept.main = MakeMainDesign(shape, transitionSamples, refineSinCos, kept.mainSpace);
  kept.listen = MakeListenDesign(shape, transitionSamples, refineSinCos, kept.listenSpace);
  kept.shape = shape;
}

bool BandDesignStore::Recall(const ShapeDesigns& kept, Dsp::DesignParams& mainParams,
                             Dsp::DesignParams& listenParams) const {
  const double* memory = MemoryOf(kept.shape);
  if (memory == nullptr) return false;
  const ShapeMemoryLayout layout = ShapeMemoryOf(kept.shape);
  // Index 0 of each params is left as the caller set it. The caller applies the params before
  // RecallState, so the state lands in designs already back where they were.
  std::copy_n(memory, layout.main, mainParams.begin() + 1);
  std::copy_n(memory + layout.main, layout.listen, listenParams.begin() + 1);
  return true;
}

void BandDesignStore::RecallState(const ShapeDesigns& kept) const {
  const double* memory = MemoryOf(kept.shape);
  if (memory == nullptr) return;
  const ShapeMemoryLayout layout = ShapeMemoryOf(kept.shape);
  const bool listened = (rememberedListen & 1u << kept.shape) != 0;
  (listened ? kept.listen : kept.main)->TakeState(memory + layout.main + layout.listen);
}

const double* BandDesignStore::MemoryOf(int shapeIndex) const {
  // Doubles left from before a Restart stay unread while their bit is off.
  if ((remembered & 1u << shapeIndex) == 0) return nullptr;
  return shapeMemory + kShapeMemoryOffsets[static_cast<std::size_t>(shapeIndex)];
}

} // namespace zc::engine
