// The one protocol by which a decoder's second thread hands its work to the
// consumer: units (rows of pixels, rows of coefficient blocks) made in order
// into a ring of slots, taken in order, with the damage notes of each unit
// kept in its slot and told when the consumer takes the unit.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/Threads.h"

// A ring of Slots() units between one producer and one consumer. The
// producer makes unit u into slot Slot(u) once the consumer has let go of the
// unit that was there; the consumer takes units in order and holds the last
// `held` it took (the one it takes among them). Two counts pass between the threads: units made
// (kFailed once the producer failed) and units let go (kStopped once the
// consumer wants no more). A thread that must wait lets the other one get
// half a ring ahead before it wakes, so that the threads wake each other
// a few times per ring rather than once per unit.
//
// Each unit's notes (Note: any copyable record) lie in the unit's slot: the
// first `kept` of them, and a count of those beyond. The producer adds them
// while it makes the unit; the consumer reads them when it takes it. The
// counts order both: no lock is needed.
template <class Note>
class THandOff {
 public:
  static constexpr int32_t kFailed = INT32_MAX, kStopped = INT32_MAX;

  // total units through slots slots (more than held); held: units the
  // consumer holds, 1 or more; kept: notes kept per unit (room for up to 16
  // is made here, so that adding that many allocates nothing).
  THandOff(int32_t total, int32_t slots, int32_t held, std::size_t kept)
      : FTotal(total),
        FSlots(slots),
        FHeld(held),
        // Neither thread waits for more than the other can give without waiting.
        FBatch(std::max(std::min(slots / 2, slots - held + 1), 1)),
        FKept(kept) {
    FNotes.resize(static_cast<std::size_t>(slots));
    for (TSlotNotes& notes : FNotes) notes.Kept.reserve(std::min<std::size_t>(kept, 16));
  }
  THandOff(const THandOff&) = delete;
  THandOff& operator=(const THandOff&) = delete;

  int32_t Total() const { return FTotal; }
  int32_t Slots() const { return FSlots; }
  std::size_t Slot(int32_t unit) const { return static_cast<std::size_t>(unit % FSlots); }

  // The producer, before it makes unit: waits until the unit's slot is free.
  // false once the consumer has stopped.
  bool WaitForRoom(int32_t unit) {
    const int32_t needed = unit - FSlots + 1;  // units the consumer must have let go
    if (FLetGoSeen != kStopped && FLetGoSeen < needed) {
      FLetGoSeen = FLetGo.Load();
      if (FLetGoSeen != kStopped && FLetGoSeen < needed)
        FLetGoSeen = FLetGo.WaitFor(std::min(needed + FBatch - 1, unit - FHeld + 1));
    }
    if (FLetGoSeen == kStopped) return false;
    FNotes[Slot(unit)].Clear();
    return true;
  }
  // A note of unit, which the producer is making.
  void AddNote(int32_t unit, const Note& note) {
    TSlotNotes& notes = FNotes[Slot(unit)];
    if (notes.Kept.size() < FKept)
      notes.Kept.push_back(note);
    else
      ++notes.Dropped;
  }
  // Units before count are made.
  void Made(int32_t count) { FMade.Store(count); }
  // Unit failed: the units before it are made, it and those after never will be.
  void Fail(int32_t unit) {
    FFailedAt = unit;
    FMade.Store(kFailed);
  }

  // The consumer: waits for unit, lets go of the units before it (less those
  // it holds) and tells the unit's notes through tell(note) and the number
  // beyond the kept ones through dropped(count). true when the unit was made;
  // false when the producer failed at it (its notes told, as far as it got)
  // or before it.
  template <class Tell, class Dropped>
  bool Take(int32_t unit, Tell&& tell, Dropped&& dropped) {
    FLetGo.Store(std::max(unit - FHeld + 1, 0));
    if (unit >= FMadeSeen && FFailedSeen == INT32_MAX) {
      FMadeSeen = FMade.Load();
      if (FMadeSeen <= unit) FMadeSeen = FMade.WaitFor(std::min(unit + FBatch, FTotal));
      if (FMadeSeen == kFailed) FFailedSeen = FFailedAt;
    }
    if (unit > FFailedSeen) return false;
    const TSlotNotes& notes = FNotes[Slot(unit)];
    for (const Note& note : notes.Kept) tell(note);
    if (notes.Dropped != 0) dropped(notes.Dropped);
    return unit < FFailedSeen;
  }
  // The consumer wants no more units.
  void Stop() { FLetGo.Store(kStopped); }

 private:
  struct TSlotNotes {
    std::vector<Note> Kept;
    int Dropped = 0;
    void Clear() {
      Kept.clear();
      Dropped = 0;
    }
  };

  const int32_t FTotal, FSlots, FHeld, FBatch;
  const std::size_t FKept;
  std::vector<TSlotNotes> FNotes;
  TWaitCount FMade, FLetGo;
  int32_t FFailedAt = INT32_MAX;    // set before FMade becomes kFailed
  int32_t FMadeSeen = 0;            // the consumer's
  int32_t FFailedSeen = INT32_MAX;  // the consumer's copy of FFailedAt, once told
  int32_t FLetGoSeen = 0;           // the producer's
};
