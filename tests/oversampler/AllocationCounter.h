#pragma once
// Counts heap allocations made through operator new while counting is on.
// The replacement operators live in AllocationCounter.cpp, so linking it
// into a test executable replaces them for the whole executable.

namespace alloc_counter {

void Start();
// Stops counting and returns the allocations since Start.
int Stop();

} // namespace alloc_counter
