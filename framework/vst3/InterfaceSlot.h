#pragma once
// A COM-style interface pointer: hosts hold the address of a slot whose first
// word is the interface's function table. One object owns several slots (one per
// interface it answers) and every slot leads back to that object.

namespace iplug::vst3 {

template <class Owner> struct InterfaceSlot {
  const void* table; // must stay first: this is what the host dereferences
  Owner* owner;

  void* AsInterface() { return this; }
};

// The object behind an interface pointer handed to us by a host.
template <class Owner> Owner* OwnerOf(void* self) {
  return self == nullptr ? nullptr : static_cast<InterfaceSlot<Owner>*>(self)->owner;
}

} // namespace iplug::vst3
