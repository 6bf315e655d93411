// A decoding row source decoded ahead on a second thread, through a ring of
// rows, so that decoding overlaps the consumer's work on the rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Graphics.h"
#include "platform/core/HandOff.h"

// The damage notes of a decoder that may be read ahead. Until Queue() they
// are told at once; afterwards each is kept with the row being decoded when
// it came and told on the consumer's thread when the consumer is given that
// row, so the consumer hears them where it would without the thread (and not
// those of rows it never reads).
class TDamageRelay {
 public:
  using THandOffRows = THandOff<std::string>;

  explicit TDamageRelay(TDamageEvent onDamage) : FOnDamage(std::move(onDamage)) {}

  // What the decoder reports to.
  static TDamageEvent Handler(const std::shared_ptr<TDamageRelay>& relay) {
    return [relay](const std::string& what) { relay->Note(what); };
  }
  // Notes go to the rows of handOff from now on; nullptr: told at once again.
  void Queue(THandOffRows* handOff) { FHandOff = handOff; }
  void SetRow(int32_t row) { FRow = row; }  // the decoding thread's row
  void Tell(const std::string& what) const {
    if (FOnDamage) FOnDamage(what);
  }

 private:
  void Note(const std::string& what) {
    if (FHandOff != nullptr)
      FHandOff->AddNote(FRow, what);
    else
      Tell(what);
  }

  TDamageEvent FOnDamage;
  THandOffRows* FHandOff = nullptr;
  int32_t FRow = 0;
};

// source itself when it does not decode; otherwise a source that hands out
// the same rows, decoding them on the caller's thread until DecodeAhead()
// and from then on (SecondThreadFor permitting) on a second thread, through
// a ring of rows. A row the decoder fails on raises the decoder's error when
// the consumer asks for that row; rows decoded ahead that the consumer never
// asks for neither raise nor tell their damage.
std::unique_ptr<TRowSource> ReadAhead(std::unique_ptr<TRowSource> source,
                                      const std::shared_ptr<TDamageRelay>& relay);
