#include "imaging/iwReadAhead.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <thread>

#include "platform/core/Threads.h"

void TDamageRelay::Note(const std::string& what) {
  if (!FQueued) {
    if (FOnDamage) FOnDamage(what);
    return;
  }
  const std::lock_guard<std::mutex> lock(FMutex);
  FNotes.push_back({FRow, what});
  FPending.store(true, std::memory_order_release);
}

void TDamageRelay::HandOn(int32_t row) {
  if (!FPending.load(std::memory_order_acquire)) return;
  std::vector<TNote> due;
  {
    const std::lock_guard<std::mutex> lock(FMutex);
    const auto later = std::stable_partition(FNotes.begin(), FNotes.end(),
                                             [row](const TNote& note) { return note.Row <= row; });
    due.assign(std::make_move_iterator(FNotes.begin()), std::make_move_iterator(later));
    FNotes.erase(FNotes.begin(), later);
    FPending.store(!FNotes.empty(), std::memory_order_release);
  }
  if (FOnDamage)
    for (const TNote& note : due) FOnDamage(note.What);
}

namespace {

// About 2 MiB of rows, on a huge page (one page fault rather than hundreds):
// the threads wake each other a batch of half the ring at a time, and each
// wake costs tens of microseconds on a virtual machine.
constexpr std::size_t kRingBytes = 2 << 20;

int32_t RingSlots(std::size_t rawPixels) {
  const std::size_t rowBytes = std::max<std::size_t>(rawPixels * 4, 1);
  return static_cast<int32_t>(std::clamp<std::size_t>(kRingBytes / rowBytes, 4 * kRowsHeld, 256));
}

// Decodes on the caller's thread until DecodeAhead(); then the decoding
// thread fills slot r % Slots with row r once the consumer has let go of the
// row that was there, and the consumer takes rows in order. Two counts pass
// between the threads: rows decoded (kFailed once the decoder failed) and
// rows taken (kStopped once the consumer is gone). A thread that must wait
// waits for half a ring's worth of rows.
class TReadAheadRows final : public TRowSource {
 public:
  TReadAheadRows(std::unique_ptr<TRowSource> source, std::shared_ptr<TDamageRelay> relay)
      : TRowSource(source->Width(), source->Height(), true),
        FSource(std::move(source)),
        FRelay(std::move(relay)) {}

  ~TReadAheadRows() override {
    if (!FThread.joinable()) return;
    FTaken.Store(kStopped);
    FThread.join();
  }

  void DecodeAhead() override {
    if (FThread.joinable() || FNext != 0 || Height() < 2 || RowThreads() < 2) return;
    FRaw = FSource->RawPixels();
    FSlots = RingSlots(FRaw);
    FBatch = FSlots / 2;
    FRing = TPixelMemory(std::max(static_cast<std::size_t>(FSlots) * FRaw * 4, kRingBytes));
    FRows.resize(static_cast<std::size_t>(FSlots));
    FRelay->Queue(true);
    FThread = StartWithoutSignals([this] { Decode(); });
    if (!FThread.joinable()) FRelay->Queue(false);  // no thread: decoded here, as before
  }

  // Only for a picture of 2 megapixels or more (some 20 ms of decoding): on
  // smaller ones the second thread's start and the hand-overs cost more than
  // they save (1024 x 768: 13 ms against 11 on a virtual machine).
  void ShareDecoding() override {
    if (!FThread.joinable() && FNext == 0 && RowThreads() >= 2 &&
        int64_t{Width()} * Height() >= 2'000'000)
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
  static constexpr int32_t kFailed = INT32_MAX, kStopped = INT32_MAX;

  // The next decoded row, once the thread has it; the damage told with it.
  const uint32_t* TakeRow() {
    const int32_t row = FNext;
    int32_t decoded = FDecoded.Load();
    if (decoded <= row) decoded = FDecoded.WaitFor(std::min(row + FBatch, Height()));
    FRelay->HandOn(row);
    if (decoded == kFailed && row >= FFailedRow) std::rethrow_exception(FError);
    const uint32_t* pixels = FRows[static_cast<std::size_t>(row % FSlots)];
    FNext = row + 1;
    FTaken.Store(FNext);
    return pixels;
  }

  void Decode() {
    for (int32_t row = 0; row < Height(); ++row) {
      // Row row - Slots leaves its slot once the consumer holds it no more.
      int32_t taken = FTaken.Load();
      if (taken != kStopped && row >= taken + FSlots - kRowsHeld)
        taken = FTaken.WaitFor(std::min(row - FSlots + kRowsHeld + FBatch, Height()));
      if (taken == kStopped) return;
      const std::size_t slot = static_cast<std::size_t>(row % FSlots);
      FRelay->SetRow(row);
      try {
        FRows[slot] = FSource->DecodeRow(reinterpret_cast<uint32_t*>(FRing.data()) + slot * FRaw);
      } catch (...) {
        FError = std::current_exception();
        FFailedRow = row;
        FDecoded.Store(kFailed);
        return;
      }
      FDecoded.Store(row + 1);
    }
  }

  std::unique_ptr<TRowSource> FSource;
  std::shared_ptr<TDamageRelay> FRelay;
  int32_t FNext = 0;  // the consumer's next row
  // The ring, made by DecodeAhead.
  std::size_t FRaw = 0;  // pixels of a slot
  int32_t FSlots = 0;
  int32_t FBatch = 0;  // rows a waiting thread lets pass before it wakes
  TPixelMemory FRing;
  std::vector<const uint32_t*> FRows;  // where each slot's row lies
  TWaitCount FDecoded, FTaken;
  int32_t FFailedRow = 0;  // set with FError before FDecoded becomes kFailed
  std::exception_ptr FError;
  std::thread FThread;
};

}  // namespace

std::unique_ptr<TRowSource> ReadAhead(std::unique_ptr<TRowSource> source,
                                      const std::shared_ptr<TDamageRelay>& relay) {
  if (source == nullptr || source->Whole() || !source->Decodes()) return source;
  return std::make_unique<TReadAheadRows>(std::move(source), relay);
}
