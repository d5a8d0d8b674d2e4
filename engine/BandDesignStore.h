#pragma once
// Where one channel of a band (eqBand) keeps its filter designs: those of the
// shape it has and of the one it had before, made in place; of every other
// shape given up since the last build a few values (where its designs were,
// the filter state of the one that ran), so that designs made again for the
// shape go on from there; and the two tilt listen designs. It keeps designs
// only: what they are set to is the band's business. Made off the audio
// thread; with room for any shape, giving a shape up and making another
// allocates nothing.
#include <cstddef>
#include <memory>
#include <span>

#include "dspkit/DesignParams.h"
#include "dspkit/Filter.h"

namespace zc::engine {

// Where the shapes' designs are made. A band whose shape may change where
// nothing may be allocated (the audio thread) gets room for any shape with
// each channel; a band owned by a thread that may allocate (the editor's
// copies) makes room for each shape's designs when it turns to that shape,
// of their size (most shapes' designs are a fraction of the largest).
enum class DesignRoom { ForAnyShape, AsNeeded };

class BandDesignStore {
public:
  // Room for designs, in units aligned for any of them.
  struct alignas(std::max_align_t) DesignUnit {
    unsigned char bytes[alignof(std::max_align_t)];
  };
  // Where one design is made in place: room given ahead for the largest
  // design, or room of its own that grows to the design made in it.
  struct DesignSpace {
    DesignUnit* at = nullptr;
    std::size_t units = 0;
    std::unique_ptr<DesignUnit[]> owned;
    void* RoomFor(std::size_t bytes);
  };

  // The current shape and the one before it: a learn run's bands, and a user
  // trying a shape, go back and forth between two.
  static constexpr int kShapesKept = 2;

  // One shape's designs, kept: the band's filter and its listen set, which
  // shows the region the shape acts on.
  struct ShapeDesigns {
    int shape = -1; // -1: nothing made here
    Dsp::Filter* main = nullptr;
    Dsp::Filter* listen = nullptr;

  private:
    friend class BandDesignStore;
    unsigned lastUse = 0;
    DesignSpace mainSpace;
    DesignSpace listenSpace;
    void Clear();
  };

  // Bytes of the room a store for any shape takes (aligned for any type).
  static std::size_t AnyShapeRoomBytes();

  // `given`: AnyShapeRoomBytes() of room for a store whose room is
  // ForAnyShape, which outlives the store; nullptr to make its own.
  BandDesignStore(DesignRoom room, void* given, int transitionSamples);
  ~BandDesignStore();
  BandDesignStore(const BandDesignStore&) = delete;
  BandDesignStore& operator=(const BandDesignStore&) = delete;

  // A rebuild: every shape starts afresh, and so do the tilt listen designs,
  // with transitions of `transitionSamples`.
  void Restart(int transitionSamples);

  Dsp::Filter* TiltListenHighPass() const { return tiltHighPass.get(); }
  Dsp::Filter* TiltListenLowPass() const { return tiltLowPass.get(); }

  // The shape's designs if kept, else nullptr.
  const ShapeDesigns* Find(int shape) const;
  // The place of `shape`'s designs, now the most recently used: where they
  // are kept, or else the least recently used shape's place (whose shape is
  // then not `shape`: Replace it).
  ShapeDesigns& Use(int shape);
  // Gives up the designs in `kept`, remembering where they were and the
  // state of the one the band was running (`listening`: the listen design),
  // and makes `shape`'s designs there, each designed with its defaults.
  void Replace(ShapeDesigns& kept, int shape, bool listening, int transitionSamples, bool refineSinCos);
  // Designs just made for `kept.shape` take up what is remembered of the
  // shape: their first parameters (`mainParams`, `listenParams`, set after
  // this) start where the designs were. False when nothing is remembered.
  bool Recall(const ShapeDesigns& kept, Dsp::DesignParams& mainParams, Dsp::DesignParams& listenParams) const;
  // Then, with those set, the state of the one that ran.
  void RecallState(const ShapeDesigns& kept) const;
  // Every place, kept shapes and empty ones.
  std::span<ShapeDesigns, kShapesKept> Places() { return shapes; }

private:
  // What is remembered of a shape, or nullptr.
  const double* MemoryOf(int shapeIndex) const;

  ShapeDesigns shapes[kShapesKept];
  unsigned uses = 0;
  std::unique_ptr<Dsp::Filter> tiltHighPass;
  std::unique_ptr<Dsp::Filter> tiltLowPass;
  // Room for the largest design in every space and for the shapes' memory,
  // for bands whose shape changes where nothing may be allocated; empty where
  // room is made as needed or given.
  std::unique_ptr<DesignUnit[]> anyShapeRoom;
  // Every shape's memory, in the room or (where room is made as needed)
  // owned. Bit s of `remembered`: shape s has its memory there; of
  // `rememberedListen`: the state kept is its listen design's.
  double* shapeMemory = nullptr;
  std::unique_ptr<double[]> ownedShapeMemory;
  unsigned remembered = 0;
  unsigned rememberedListen = 0;
};

} // namespace zc::engine
