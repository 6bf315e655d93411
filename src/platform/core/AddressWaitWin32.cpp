/*
 * Has Windows compare the word's four bytes with a local copy of expected before sleeping.
 */
#include <windows.h>

#include "platform/core/AddressWait.h"

void AddressWait(std::atomic<int32_t>& word, int32_t expected) {
  WaitOnAddress(reinterpret_cast<volatile int32_t*>(&word), &expected, sizeof expected, INFINITE);
}

void AddressWakeAll(std::atomic<int32_t>& word) {
  WakeByAddressAll(reinterpret_cast<int32_t*>(&word));
}
