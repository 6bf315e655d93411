// Sleeping until another thread changes a 32-bit word, and waking the
// sleepers: the futex on Linux, WaitOnAddress on Windows.
#pragma once

#include <atomic>
#include <cstdint>

#ifdef _WIN32
// Returns when word no longer holds expected, or spuriously.
void AddressWait(std::atomic<int32_t>& word, int32_t expected);
void AddressWakeAll(std::atomic<int32_t>& word);
#else
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

inline void AddressWait(std::atomic<int32_t>& word, int32_t expected) {
  syscall(SYS_futex, reinterpret_cast<int32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr,
          nullptr, 0);
}
inline void AddressWakeAll(std::atomic<int32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<int32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
          nullptr, 0);
}
#endif
static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t));
