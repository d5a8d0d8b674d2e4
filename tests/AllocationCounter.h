#pragma once
// Counts the heap allocations a test's work makes on its own thread. Linking
// AllocationCounter.cpp (the target zc_test_allocation_counter) into a test
// program replaces the global operator new and delete for the whole program
// with ones that count, so it stays out of programs that must keep the
// sanitizers' own.

namespace zc_test {

void StartCountingAllocations();
// Stops counting on this thread; the allocations since the start.
long StopCountingAllocations();

// The allocations made on this thread while `work` runs.
template <typename Work> long AllocationsDuring(Work&& work) {
  StartCountingAllocations();
  work();
  return StopCountingAllocations();
}

// Counts one allocation or release if this thread is counting: for a
// program that also replaces the C library's allocator. What operator new
// asks of the C library is not counted again.
void NoteAllocation();

} // namespace zc_test
