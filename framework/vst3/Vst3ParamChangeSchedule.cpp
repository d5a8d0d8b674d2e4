/*
 * Gathers the host's parameter queues of one process call into cursors, each resting on its next
 * readable point, so the caller can take changes in sample order. NextOffset gives the earliest
 * pending offset, and TakeChangesAt hands over and advances every cursor resting there. Pending
 * says whether any cursor still has points. Begin must run first for each call, because it resets
 * the active count and the frame limit that offsets are clamped to.
 */
#include "framework/vst3/Vst3ParamChangeSchedule.h"

#include <algorithm>

namespace iplug::vst3 {

Vst3ParamChangeSchedule::Vst3ParamChangeSchedule(std::size_t maxQueues) : cursors(maxQueues) {}

void Vst3ParamChangeSchedule::Begin(v3_param_changes** changes, int32_t blockFrames) {
  active = 0;
  frames = std::max(blockFrames, 0);
  if (changes == nullptr) return;
  const int32_t count = v3_cpp_obj(changes)->get_param_count(changes);
  for (int32_t q = 0; q < count && active < cursors.size(); ++q) {
    v3_param_value_queue** queue = v3_cpp_obj(changes)->get_param_data(changes, q);
    if (queue == nullptr) continue;
    Cursor& c = cursors[active];
    c.queue = queue;
    c.id = v3_cpp_obj(queue)->get_param_id(queue);
    c.points = std::max(v3_cpp_obj(queue)->get_point_count(queue), 0);
    c.next = -1;
    c.nextOffset = 0;
    Advance(c);
    // A queue with no readable point is not kept, and the next queue reuses its cursor slot.
    if (c.next < c.points) ++active;
  }
}

void Vst3ParamChangeSchedule::Advance(Cursor& c) {
  // The first point may land at 0, but each later one never lands before the previous offset. With
  // 64 frames, offsets 10, 5 and 80 become 10, 10 and 63.
  const int32_t floor = c.next < 0 ? 0 : c.nextOffset;
  for (++c.next; c.next < c.points; ++c.next) {
    int32_t offset = 0;
    double value = 0.0;
    if (v3_cpp_obj(c.queue)->get_point(c.queue, c.next, &offset, &value) != V3_OK) continue;
    const int32_t last = frames > 0 ? frames - 1 : 0;
    c.nextOffset = std::clamp(offset, floor, std::max(floor, last));
    c.nextValue = value;
    return;
  }
}

bool Vst3ParamChangeSchedule::Pending() const {
  for (std::size_t i = 0; i < active; ++i) {
    if (cursors[i].next < cursors[i].points) return true;
  }
  return false;
}

int32_t Vst3ParamChangeSchedule::NextOffset() const {
  int32_t next = frames;
  for (std::size_t i = 0; i < active; ++i) {
    const Cursor& c = cursors[i];
    if (c.next < c.points) next = std::min(next, c.nextOffset);
  }
  return next;
}

} // namespace iplug::vst3
