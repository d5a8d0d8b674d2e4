/*
 * Implements the C-callable entries behind each host object. Each static table lists the shared
 * FUnknown entries first and the object's own entries after them. Every entry turns the interface
 * pointer back into its C++ owner with OwnerOf before touching fields. The stream reads and writes
 * a growable byte vector at a cursor, and the parameter changes hand out preallocated value queues
 * by id. The application gives its name and creates nothing, and the component handler appends
 * each call it gets to lists for later inspection.
 */
#include "tools/vst3host/HostObjects.h"

#include <algorithm>
#include <cstring>

namespace zc::vst3host {

using iplug::vst3::OwnerOf;

// ---- HostStream ----

const HostStream::Table HostStream::table = {
    {&HostStream::QueryInterface, &HostStream::Ref, &HostStream::Unref},
    {&HostStream::Read, &HostStream::Write, &HostStream::Seek, &HostStream::Tell},
};

v3_result V3_API HostStream::Read(void* self, void* buffer, int32_t bytes, int32_t* bytesRead) {
  HostStream* s = OwnerOf<HostStream>(self);
  // Zeroing the count first means every failure return below also reports nothing read.
  if (bytesRead != nullptr) *bytesRead = 0;
  if (buffer == nullptr || bytes < 0) return iplug::vst3::kInvalidArgument;
  // Bytes left are size minus cursor, with the cursor clamped so a cursor seeked past the end
  // gives zero rather than wrapping; e.g. size 10, position 12, request 5 gives n = 0.
  std::size_t n = std::min(static_cast<std::size_t>(bytes), s->data.size() - std::min(s->position, s->data.size()));
  // A positive limit caps each read, so callers must loop; e.g. limit 3 with 10 bytes left and a
  // request of 8 delivers 3. Zero or a negative limit leaves reads uncapped.
  if (s->readLimit > 0) n = std::min(n, static_cast<std::size_t>(s->readLimit));
  if (n > 0) std::memcpy(buffer, s->data.data() + s->position, n);
  // When n is 0 the cursor stays put and the call still returns V3_OK with zero bytes read, which
  // is how the end of the data shows.
  s->position += n;
  if (bytesRead != nullptr) *bytesRead = static_cast<int32_t>(n);
  return V3_OK;
}

v3_result V3_API HostStream::Write(void* self, void* buffer, int32_t bytes, int32_t* bytesWritten) {
  HostStream* s = OwnerOf<HostStream>(self);
  if (bytesWritten != nullptr) *bytesWritten = 0;
  if (buffer == nullptr || bytes < 0) return iplug::vst3::kInvalidArgument;
  const auto n = static_cast<std::size_t>(bytes);
  // Writing past the end grows the vector, and resize zero-fills any gap left by seeking beyond
  // the end; bytes already under the cursor are overwritten, not shifted.
  if (s->position + n > s->data.size()) s->data.resize(s->position + n);
  std::memcpy(s->data.data() + s->position, buffer, n);
  s->position += n;
  if (bytesWritten != nullptr) *bytesWritten = bytes;
  return V3_OK;
}

v3_result V3_API HostStream::Seek(void* self, int64_t pos, int32_t mode, int64_t* result) {
  HostStream* s = OwnerOf<HostStream>(self);
  int64_t base = 0;
  // A mode other than the three seek modes is rejected before the cursor moves.
  if (mode == V3_SEEK_CUR)
    base = static_cast<int64_t>(s->position);
  else if (mode == V3_SEEK_END)
    base = static_cast<int64_t>(s->data.size());
  else if (mode != V3_SEEK_SET)
    return iplug::vst3::kInvalidArgument;
  const int64_t target = base + pos;
  // Only a negative target is refused, e.g. size 4 with SEEK_END and pos -6 gives -2. A target
  // beyond the end is kept; reads there return nothing and writes grow the data to reach it.
  if (target < 0) return iplug::vst3::kInvalidArgument;
  s->position = static_cast<std::size_t>(target);
  if (result != nullptr) *result = target;
  return V3_OK;
}

v3_result V3_API HostStream::Tell(void* self, int64_t* pos) {
  if (pos == nullptr) return iplug::vst3::kInvalidArgument;
  *pos = static_cast<int64_t>(OwnerOf<HostStream>(self)->position);
  return V3_OK;
}

// ---- HostParamValueQueue ----

const HostParamValueQueue::Table HostParamValueQueue::table = {
    {&HostParamValueQueue::QueryInterface, &HostParamValueQueue::Ref, &HostParamValueQueue::Unref},
    {&HostParamValueQueue::GetParamId, &HostParamValueQueue::GetPointCount, &HostParamValueQueue::GetPoint,
     &HostParamValueQueue::AddPoint},
};

v3_param_id V3_API HostParamValueQueue::GetParamId(void* self) { return OwnerOf<HostParamValueQueue>(self)->id; }

int32_t V3_API HostParamValueQueue::GetPointCount(void* self) {
  return static_cast<int32_t>(OwnerOf<HostParamValueQueue>(self)->points.size());
}

v3_result V3_API HostParamValueQueue::GetPoint(void* self, int32_t index, int32_t* offset, double* value) {
  HostParamValueQueue* q = OwnerOf<HostParamValueQueue>(self);
  // The index must lie in [0, point count); any other index, or a null out pointer, gives
  // kInvalidArgument with nothing written.
  if (offset == nullptr || value == nullptr || index < 0 || index >= static_cast<int32_t>(q->points.size())) {
    return iplug::vst3::kInvalidArgument;
  }
  *offset = q->points[static_cast<std::size_t>(index)].offset;
  *value = q->points[static_cast<std::size_t>(index)].value;
  return V3_OK;
}

v3_result V3_API HostParamValueQueue::AddPoint(void* self, int32_t offset, double value, int32_t* index) {
  HostParamValueQueue* q = OwnerOf<HostParamValueQueue>(self);
  // The constructor reserves 64 points, so push_back below never reallocates; once capacity is
  // reached, further points are refused with V3_FALSE.
  if (q->points.size() == q->points.capacity()) return V3_FALSE; // never allocate on the audio thread
  q->points.push_back({offset, value});
  // The new point always lands in the last slot, so its index is count minus one.
  if (index != nullptr) *index = static_cast<int32_t>(q->points.size()) - 1;
  return V3_OK;
}

// ---- HostParamChanges ----

const HostParamChanges::Table HostParamChanges::table = {
    {&HostParamChanges::QueryInterface, &HostParamChanges::Ref, &HostParamChanges::Unref},
    {&HostParamChanges::GetParamCount, &HostParamChanges::GetParamData, &HostParamChanges::AddParamData},
};

HostParamChanges::HostParamChanges(std::size_t capacity) {
  queues.reserve(capacity);
  // Every queue is allocated here, so QueueFor and AddParamData only reuse existing queues
  // afterwards.
  for (std::size_t i = 0; i < capacity; ++i) queues.push_back(std::make_unique<HostParamValueQueue>());
}

HostParamValueQueue* HostParamChanges::QueueFor(v3_param_id id) {
  // Only queues in use are searched, and an id seen before gets its existing queue, so all points
  // for one parameter collect in one queue.
  for (std::size_t i = 0; i < used; ++i) {
    if (queues[i]->Id() == id) return queues[i].get();
  }
  // Every preallocated queue is taken; nullptr goes back to AddParamData, which passes it on to
  // the plug-in.
  if (used == queues.size()) return nullptr;
  // Reset reuses a queue left over from before Clear, dropping its old id and points but keeping
  // its reserved capacity.
  queues[used]->Reset(id);
  return queues[used++].get();
}

int32_t V3_API HostParamChanges::GetParamCount(void* self) {
  return static_cast<int32_t>(OwnerOf<HostParamChanges>(self)->used);
}

v3_param_value_queue** V3_API HostParamChanges::GetParamData(void* self, int32_t index) {
  HostParamChanges* c = OwnerOf<HostParamChanges>(self);
  // Only queues in use are visible; an index equal to used is already out of range.
  if (index < 0 || static_cast<std::size_t>(index) >= c->used) return nullptr;
  return c->queues[static_cast<std::size_t>(index)]->Interface();
}

v3_param_value_queue** V3_API HostParamChanges::AddParamData(void* self, v3_param_id* id, int32_t* index) {
  HostParamChanges* c = OwnerOf<HostParamChanges>(self);
  if (id == nullptr) return nullptr;
  HostParamValueQueue* q = c->QueueFor(*id);
  if (q == nullptr) return nullptr;
  if (index != nullptr) {
    for (std::size_t i = 0; i < c->used; ++i) {
      // The index is the queue's position among those in use, found the same way whether QueueFor
      // just made the queue or returned an existing one.
      if (c->queues[i].get() == q) *index = static_cast<int32_t>(i);
    }
  }
  return q->Interface();
}

// ---- HostApplication ----

const HostApplication::Table HostApplication::table = {
    {&HostApplication::QueryInterface, &HostApplication::Ref, &HostApplication::Unref},
    {&HostApplication::GetName, &HostApplication::CreateInstance},
};

v3_result V3_API HostApplication::GetName(void* self, v3_str_128 name) {
  if (name == nullptr) return iplug::vst3::kInvalidArgument;
  // v3_str_128 holds 128 characters, the size passed to CopyText.
  iplug::vst3::CopyText(name, 128, OwnerOf<HostApplication>(self)->name);
  return V3_OK;
}

v3_result V3_API HostApplication::CreateInstance(void* /*self*/, v3_tuid /*cid*/, v3_tuid /*iid*/, void** obj) {
  // The out pointer is cleared so the caller never sees a stale value; every class id is refused.
  if (obj != nullptr) *obj = nullptr;
  return iplug::vst3::kNotImplemented;
}

// ---- HostComponentHandler ----

const HostComponentHandler::Table HostComponentHandler::table = {
    {&HostComponentHandler::QueryInterface, &HostComponentHandler::Ref, &HostComponentHandler::Unref},
    {&HostComponentHandler::BeginEdit, &HostComponentHandler::PerformEdit, &HostComponentHandler::EndEdit,
     &HostComponentHandler::RestartComponent},
};

v3_result V3_API HostComponentHandler::BeginEdit(void* self, v3_param_id id) {
  // Calls are appended in arrival order, so a test can check the begin, perform, end sequence per
  // id; begin and end carry no value and store 0.0.
  OwnerOf<HostComponentHandler>(self)->edits.push_back({'b', id, 0.0});
  return V3_OK;
}

v3_result V3_API HostComponentHandler::PerformEdit(void* self, v3_param_id id, double value) {
  OwnerOf<HostComponentHandler>(self)->edits.push_back({'p', id, value});
  return V3_OK;
}

v3_result V3_API HostComponentHandler::EndEdit(void* self, v3_param_id id) {
  OwnerOf<HostComponentHandler>(self)->edits.push_back({'e', id, 0.0});
  return V3_OK;
}

v3_result V3_API HostComponentHandler::RestartComponent(void* self, int32_t flags) {
  // Flags are stored as given, one entry per call.
  OwnerOf<HostComponentHandler>(self)->restarts.push_back(flags);
  return V3_OK;
}

} // namespace zc::vst3host
