/*
 * Declares the host-side objects a plug-in calls back into. Each builds on one HostObject base,
 * which supplies FUnknown query and reference counting for a single interface. Each class holds a
 * static table of C function pointers and an InterfaceSlot that pairs that table with the object.
 * The pointer Interface() returns is what a plug-in receives, and the static entries turn it back
 * into the object. Tests read results back through Bytes, Count, At, edits and restarts.
 */
#pragma once
// The host-side objects a VST3 plug-in talks back to: a byte stream, parameter
// changes for a process call, the host application and the component handler.
// The host owns them; their reference counts are tracked only so tests can see
// that a plug-in gives back every reference it took.

#include "framework/vst3/InterfaceSlot.h"
#include "framework/vst3/Vst3Api.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zc::vst3host {

using iplug::vst3::InterfaceSlot;

// Shared FUnknown behaviour of the host objects: one interface, counted references.
template <class Self> class HostObject {
public:
  HostObject() = default;
  HostObject(const HostObject&) = delete;
  HostObject& operator=(const HostObject&) = delete;
  uint32_t References() const { return references.load(); }

protected:
  // Answers only FUnknown and the class's own kInterfaceId, both with the same pointer, and adds
  // one reference per success; any other id gives kNoInterface. The out pointer is cleared first,
  // so every later failure leaves it null.
  static v3_result V3_API QueryInterface(void* self, const v3_tuid iid, void** obj) {
    if (obj == nullptr) return iplug::vst3::kInvalidArgument;
    *obj = nullptr;
    Self* owner = iplug::vst3::OwnerOf<Self>(self);
    if (owner == nullptr || iid == nullptr) return iplug::vst3::kInvalidArgument;
    if (!iplug::vst3::SameId(iid, v3_funknown_iid) && !iplug::vst3::SameId(iid, Self::kInterfaceId)) {
      return iplug::vst3::kNoInterface;
    }
    owner->references.fetch_add(1);
    *obj = self;
    return V3_OK;
  }
  // Both return the new count; nothing is deleted at zero because the host owns these objects.
  static uint32_t V3_API Ref(void* self) { return ++iplug::vst3::OwnerOf<Self>(self)->references; }
  static uint32_t V3_API Unref(void* self) { return --iplug::vst3::OwnerOf<Self>(self)->references; }

  // Starts at 1 for the host's own hold, so a plug-in that gives back every reference it took
  // leaves it at 1.
  std::atomic<uint32_t> references{1};
};

class HostStream : public HostObject<HostStream> {
public:
  // The one id QueryInterface accepts besides FUnknown.
  static constexpr const v3_tuid& kInterfaceId = v3_bstream_iid;

  HostStream() = default;
  // The given bytes become the stream's contents, with the cursor at the start, ready for a
  // plug-in to read.
  explicit HostStream(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}

  v3_bstream** Interface() { return reinterpret_cast<v3_bstream**>(slot.AsInterface()); }
  const std::vector<uint8_t>& Bytes() const { return data; }
  // Moves only the cursor and keeps the data, so bytes just written can be read back from the
  // start.
  void Rewind() { position = 0; }
  // Reads deliver at most this many bytes each (to mimic hosts with small pieces).
  void LimitReadSize(int32_t bytes) { readLimit = bytes; }

private:
  friend class HostObject<HostStream>;
  static v3_result V3_API Read(void* self, void* buffer, int32_t bytes, int32_t* bytesRead);
  static v3_result V3_API Write(void* self, void* buffer, int32_t bytes, int32_t* bytesWritten);
  static v3_result V3_API Seek(void* self, int64_t pos, int32_t mode, int64_t* result);
  static v3_result V3_API Tell(void* self, int64_t* pos);

  // Deriving from v3_funknown puts the FUnknown entries first and the interface's own entries
  // after them, the layout expected behind the interface pointer.
  struct Table : v3_funknown {
    v3_bstream stream;
  };
  static const Table table;
  // The slot pairs the table with this object's address; copying is deleted in HostObject, so no
  // copy can carry a slot pointing at another object.
  InterfaceSlot<HostStream> slot{&table, this};
  std::vector<uint8_t> data;
  // May exceed data.size() after a Seek; Read and Write both handle that case.
  std::size_t position = 0;
  // Zero means reads are uncapped.
  int32_t readLimit = 0;
};

class HostParamValueQueue : public HostObject<HostParamValueQueue> {
public:
  static constexpr const v3_tuid& kInterfaceId = v3_param_value_queue_iid;

  // The 64 reserved points are the most AddPoint accepts; Reset keeps that capacity.
  explicit HostParamValueQueue(v3_param_id paramId = 0) : id(paramId) { points.reserve(64); }
  v3_param_value_queue** Interface() { return reinterpret_cast<v3_param_value_queue**>(slot.AsInterface()); }
  v3_param_id Id() const { return id; }
  void Reset(v3_param_id newId) {
    id = newId;
    points.clear();
  }
  // Has no capacity check, unlike AddPoint, so it can grow the queue past the 64 reserved points.
  void Add(int32_t offset, double value) { points.push_back({offset, value}); }
  struct Point {
    int32_t offset;
    double value;
  };
  const std::vector<Point>& Points() const { return points; }

private:
  friend class HostObject<HostParamValueQueue>;
  static v3_param_id V3_API GetParamId(void* self);
  static int32_t V3_API GetPointCount(void* self);
  static v3_result V3_API GetPoint(void* self, int32_t index, int32_t* offset, double* value);
  static v3_result V3_API AddPoint(void* self, int32_t offset, double value, int32_t* index);

  struct Table : v3_funknown {
    v3_param_value_queue queue;
  };
  static const Table table;
  InterfaceSlot<HostParamValueQueue> slot{&table, this};
  v3_param_id id;
  std::vector<Point> points;
};

class HostParamChanges : public HostObject<HostParamChanges> {
public:
  static constexpr const v3_tuid& kInterfaceId = v3_param_changes_iid;

  // All capacity queues are built in the constructor; that count is the most distinct ids one set
  // of changes can hold.
  explicit HostParamChanges(std::size_t capacity = 1024);
  v3_param_changes** Interface() { return reinterpret_cast<v3_param_changes**>(slot.AsInterface()); }
  // Only forgets which queues are in use; their old points stay until QueueFor hands a queue out
  // again and resets it.
  void Clear() { used = 0; }
  // The queue for id (made on first use); nullptr when full.
  HostParamValueQueue* QueueFor(v3_param_id id);
  std::size_t Count() const { return used; }
  // i must be below Count(); queues past that hold old or empty data.
  const HostParamValueQueue& At(std::size_t i) const { return *queues[i]; }

private:
  friend class HostObject<HostParamChanges>;
  static int32_t V3_API GetParamCount(void* self);
  static v3_param_value_queue** V3_API GetParamData(void* self, int32_t index);
  static v3_param_value_queue** V3_API AddParamData(void* self, v3_param_id* id, int32_t* index);

  struct Table : v3_funknown {
    v3_param_changes changes;
  };
  static const Table table;
  InterfaceSlot<HostParamChanges> slot{&table, this};
  // Each queue sits behind its own pointer, so a queue's address, and the interface pointer a
  // plug-in holds, stays fixed.
  std::vector<std::unique_ptr<HostParamValueQueue>> queues;
  // Queues [0, used) are in use, in the order their ids were first requested.
  std::size_t used = 0;
};

class HostApplication : public HostObject<HostApplication> {
public:
  static constexpr const v3_tuid& kInterfaceId = v3_host_application_iid;

  explicit HostApplication(std::string hostName) : name(std::move(hostName)) {}
  // Handed out as plain FUnknown; the host application interface is reached by QueryInterface with
  // its id.
  v3_funknown** Interface() { return reinterpret_cast<v3_funknown**>(slot.AsInterface()); }

private:
  friend class HostObject<HostApplication>;
  static v3_result V3_API GetName(void* self, v3_str_128 name);
  static v3_result V3_API CreateInstance(void* self, v3_tuid cid, v3_tuid iid, void** obj);

  struct Table : v3_funknown {
    v3_host_application app;
  };
  static const Table table;
  InterfaceSlot<HostApplication> slot{&table, this};
  std::string name;
};

// Records what the plug-in tells its host.
class HostComponentHandler : public HostObject<HostComponentHandler> {
public:
  static constexpr const v3_tuid& kInterfaceId = v3_component_handler_iid;

  v3_component_handler** Interface() { return reinterpret_cast<v3_component_handler**>(slot.AsInterface()); }

  struct Edit {
    char kind; // 'b'egin, 'p'erform, 'e'nd
    v3_param_id id;
    double value;
  };
  // Appended on each call; nothing in this class clears them.
  std::vector<Edit> edits;
  std::vector<int32_t> restarts;

private:
  friend class HostObject<HostComponentHandler>;
  static v3_result V3_API BeginEdit(void* self, v3_param_id id);
  static v3_result V3_API PerformEdit(void* self, v3_param_id id, double value);
  static v3_result V3_API EndEdit(void* self, v3_param_id id);
  static v3_result V3_API RestartComponent(void* self, int32_t flags);

  struct Table : v3_funknown {
    v3_component_handler handler;
  };
  static const Table table;
  InterfaceSlot<HostComponentHandler> slot{&table, this};
};

} // namespace zc::vst3host
