// A decoding row source decoded ahead on a second thread, through a ring of
// rows, so that decoding overlaps the consumer's work on the rows.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/iwRows.h"
#include "platform/core/Graphics.h"

// The damage notes of a decoder that may be read ahead. Until Queue() they
// are told at once; afterwards each is kept with the row being decoded when
// it came and told on the consumer's thread when the consumer is given that
// row, so the consumer hears them where it would without the thread (and not
// those of rows it never reads).
class TDamageRelay {
 public:
  explicit TDamageRelay(TDamageEvent onDamage) : FOnDamage(std::move(onDamage)) {}

  // What the decoder reports to.
  static TDamageEvent Handler(const std::shared_ptr<TDamageRelay>& relay) {
    return [relay](const std::string& what) { relay->Note(what); };
  }
  void Queue(bool queued) { FQueued = queued; }
  void SetRow(int32_t row) { FRow = row; }  // the decoding thread's row
  // Tells the notes kept for rows up to row, in the order they came.
  void HandOn(int32_t row);

 private:
  void Note(const std::string& what);

  struct TNote {
    int32_t Row;
    std::string What;
  };
  TDamageEvent FOnDamage;
  bool FQueued = false;
  int32_t FRow = 0;
  std::mutex FMutex;
  std::vector<TNote> FNotes;
  std::atomic<bool> FPending{false};
};

// source itself when it does not decode; otherwise a source that hands out
// the same rows, decoding them on the caller's thread until DecodeAhead()
// and from then on (RowThreads() permitting) on a second thread, through a
// ring of rows. A row the decoder fails on raises the decoder's error when
// the consumer asks for that row; rows decoded ahead that the consumer never
// asks for neither raise nor tell their damage.
std::unique_ptr<TRowSource> ReadAhead(std::unique_ptr<TRowSource> source,
                                      const std::shared_ptr<TDamageRelay>& relay);
