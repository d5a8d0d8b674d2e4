#pragma once
// Walks the host's input parameter changes of one process call in sample order,
// so the block can be cut at each change. Holds no more than fixed-size state:
// nothing is allocated while processing.

#include "framework/vst3/Vst3Api.h"

#include <cstddef>
#include <vector>

namespace iplug::vst3 {

class Vst3ParamChangeSchedule {
public:
  struct Change {
    v3_param_id id;
    double normalised;
    int32_t sampleOffset;
  };

  // Room for this many parameter queues per call; a host sends one per
  // parameter, so the parameter count with a margin serves (more are ignored).
  explicit Vst3ParamChangeSchedule(std::size_t maxQueues);

  // Reads the queues of one call; offsets are limited to 0 .. frames - 1 and
  // never go back within a queue.
  void Begin(v3_param_changes** changes, int32_t frames);
  bool Pending() const;
  // The offset of the next change, or frames when none is left.
  int32_t NextOffset() const;
  // Hands every change at NextOffset() to apply(change), in queue order.
  template <class Apply> void TakeChangesAt(int32_t offset, Apply&& apply) {
    for (Cursor& c : ActiveCursors()) {
      while (c.next < c.points && c.nextOffset == offset) {
        apply(Change{c.id, c.nextValue, offset});
        Advance(c);
      }
    }
  }

private:
  struct Cursor {
    v3_param_value_queue** queue = nullptr;
    v3_param_id id = 0;
    int32_t points = 0;
    int32_t next = 0;
    int32_t nextOffset = 0;
    double nextValue = 0.0;
  };
  struct CursorRange {
    Cursor* first;
    Cursor* last;
    Cursor* begin() const { return first; }
    Cursor* end() const { return last; }
  };

  CursorRange ActiveCursors() { return {cursors.data(), cursors.data() + active}; }
  void Advance(Cursor& c);

  std::vector<Cursor> cursors;
  std::size_t active = 0;
  int32_t frames = 0;
};

} // namespace iplug::vst3
