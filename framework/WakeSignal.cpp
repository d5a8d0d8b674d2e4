/*
 * Implements the wake count twice: on Windows as a kernel semaphore, whose handle stays null when
 * creation fails, and elsewhere as the standard counting semaphore.
 */
#include "framework/WakeSignal.h"

#if defined(_WIN32)
#include <climits>
#include <windows.h>
#endif

namespace iplug {

#if defined(_WIN32)

// Starts at zero, with LONG_MAX as the highest count.
WakeSignal::WakeSignal() : semaphore(CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr)) {}

WakeSignal::~WakeSignal() {
  if (semaphore != nullptr) CloseHandle(semaphore);
}

bool WakeSignal::Ready() const { return semaphore != nullptr; }

void WakeSignal::Post() { ReleaseSemaphore(semaphore, 1, nullptr); }

void WakeSignal::Wait() { WaitForSingleObject(semaphore, INFINITE); }

#else

WakeSignal::WakeSignal() = default;
WakeSignal::~WakeSignal() = default;
bool WakeSignal::Ready() const { return true; }
void WakeSignal::Post() { count.release(); }
void WakeSignal::Wait() { count.acquire(); }

#endif

} // namespace iplug
