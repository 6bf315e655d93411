#include "imaging/iwReadAhead.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "imaging/iwRows.h"

namespace {

// About 2 MiB of rows: the threads wake each other a batch of half the ring
// at a time, and each wake costs tens of microseconds on a virtual machine.
constexpr std::size_t kRingBytes = 2 << 20;

int32_t RingSlots(std::size_t rawPixels) {
  const std::size_t rowBytes = std::max<std::size_t>(rawPixels * 4, 1);
  return static_cast<int32_t>(std::clamp<std::size_t>(kRingBytes / rowBytes, 4 * kRowsHeld, 256));
}

// Decodes on the caller's thread until DecodeAhead(); then the decoding
// thread fills the ring's slots (THandOff: the consumer holds its last
// kRowsHeld rows) and the consumer takes rows in order.
class TReadAheadRows final : public TRowSource {
 public:
  TReadAheadRows(std::unique_ptr<TRowSource> source, std::shared_ptr<TDamageRelay> relay)
      : TRowSource(source->Width(), source->Height(), true),
        FSource(std::move(source)),
        FRelay(std::move(relay)) {}

  ~TReadAheadRows() override {
    if (!FThread.joinable()) return;
    FHandOff->Stop();
    FThread.join();
    FRelay->Queue(nullptr);
  }

  void DecodeAhead() override {
    if (FThread.joinable() || FNext != 0 ||
        SecondThreadFor(Width(), Height(), rwHeavy) != stReadAhead)
      return;
    FRaw = FSource->RawPixels();
    const int32_t slots = RingSlots(FRaw);
    FRing = TPixelMemory(std::max(static_cast<std::size_t>(slots) * FRaw * 4, kRingBytes));
    FRows.resize(static_cast<std::size_t>(slots));
    // Every note a row's decoder tells is kept: the relay's handler decides.
    FHandOff = std::make_unique<TDamageRelay::THandOffRows>(Height(), slots, kRowsHeld, SIZE_MAX);
    FRelay->Queue(FHandOff.get());
    FThread = StartWithoutSignals([this] { Decode(); });
    if (!FThread.joinable()) FRelay->Queue(nullptr);  // no thread: decoded here, as before
  }

  void ShareDecoding() override {
    if (!FThread.joinable() && FNext == 0 &&
        SecondThreadFor(Width(), Height(), rwLight) == stShareDecoding)
      FSource->ShareDecoding();
  }

  const uint32_t* NextRow(uint32_t* row) override {
    if (FThread.joinable()) return FSource->FinishRow(TakeRow(), row);
    ++FNext;
    return FSource->NextRow(row);
  }
  void SkipRow(uint32_t* row) override {
    if (FThread.joinable()) {
      TakeRow();
      return;
    }
    ++FNext;
    FSource->SkipRow(row);
  }

 private:
  // The next decoded row, once the thread has it; the damage told with it.
  const uint32_t* TakeRow() {
    const int32_t row = FNext;
    const bool made = FHandOff->Take(
        row, [this](const std::string& what) { FRelay->Tell(what); }, [](int) {});
    if (!made) std::rethrow_exception(FError);
    FNext = row + 1;
    return FRows[FHandOff->Slot(row)];
  }

  void Decode() {
    for (int32_t row = 0; row < Height(); ++row) {
      if (!FHandOff->WaitForRoom(row)) return;
      const std::size_t slot = FHandOff->Slot(row);
      FRelay->SetRow(row);
      try {
        FRows[slot] = FSource->DecodeRow(reinterpret_cast<uint32_t*>(FRing.data()) + slot * FRaw);
      } catch (...) {
        FError = std::current_exception();
        FHandOff->Fail(row);
        return;
      }
      FHandOff->Made(row + 1);
    }
  }

  std::unique_ptr<TRowSource> FSource;
  std::shared_ptr<TDamageRelay> FRelay;
  int32_t FNext = 0;  // the consumer's next row
  // The ring, made by DecodeAhead.
  std::size_t FRaw = 0;  // pixels of a slot
  TPixelMemory FRing;
  std::vector<const uint32_t*> FRows;  // where each slot's row lies
  std::unique_ptr<TDamageRelay::THandOffRows> FHandOff;
  std::exception_ptr FError;  // set before the hand-off is told of the failure
  std::thread FThread;
};

}  // namespace

std::unique_ptr<TRowSource> ReadAhead(std::unique_ptr<TRowSource> source,
                                      const std::shared_ptr<TDamageRelay>& relay) {
  if (source == nullptr || source->Whole() || !source->Decodes()) return source;
  return std::make_unique<TReadAheadRows>(std::move(source), relay);
}
