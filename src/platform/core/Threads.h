// What the second threads of the decoders use: a thread that takes no
// signals, and a count one thread moves on and another waits on.
#pragma once

#include <immintrin.h>
#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/core/AddressWait.h"

// A thread running body that takes no signals (they stay with the threads
// that handle them); not joinable when no thread could be started.
template <class Body>
std::thread StartWithoutSignals(Body&& body) {
#ifdef _WIN32  // no signals there: console events come on a thread of their own
  try {
    return std::thread(std::forward<Body>(body));
  } catch (const std::system_error&) {
    return {};
  }
#else
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  std::thread thread;
  try {
    thread = std::thread(std::forward<Body>(body));
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return thread;
#endif
}

// A count that one thread moves on and the other waits on until it reaches
// a target: a short spin, then the futex (WaitOnAddress on Windows). (std::atomic::wait spins with
// sched_yield, which can hand the processor to another task for a whole
// scheduler tick.)
class TWaitCount {
 public:
  int32_t Load() const { return FValue.load(std::memory_order_acquire); }

  // Sets the count, waking the waiter once it reaches the target.
  void Store(int32_t value) {
    FValue.store(value);
    if (FSleeping.load() != 0 && value >= FTarget.load()) AddressWakeAll(FValue);
  }

  // The count once it is target or more.
  int32_t WaitFor(int32_t target) {
    int32_t value = Load();
    for (int spin = 0; value < target && spin < 200; ++spin) {
      _mm_pause();
      value = Load();
    }
    if (value >= target) return value;
    FTarget.store(target);
    FSleeping.store(1);
    while ((value = FValue.load()) < target) AddressWait(FValue, value);
    FSleeping.store(0);
    return value;
  }

 private:
  std::atomic<int32_t> FValue{0}, FTarget{0}, FSleeping{0};
};
