#include "imaging/iwRows.h"

#ifndef _WIN32
#include <sched.h>
#endif

#include <atomic>
#include <thread>
#include <utility>

#include "imaging/iwMisc.h"
#include "imaging/iwReadAhead.h"

namespace {

// The working buffer of a picture, held while its rows are read.
class TWorkingRows : public TBufferRows {
 public:
  explicit TWorkingRows(std::unique_ptr<TGraphicRGB> work)
      : TBufferRows(work->Bits(), work->Width(), work->Height()), FWork(std::move(work)) {}

 private:
  std::unique_ptr<TGraphicRGB> FWork;
};

// The processors this process may run on.
int Processors() {
#ifdef _WIN32
  return std::max(1u, std::thread::hardware_concurrency());
#else
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
#endif
}

std::atomic<int> gRowThreads{0};  // 0 until chosen

// The picture's streamed rows, its damage notes going through relay while
// they are opened (the decoder keeps the handler it is given).
std::unique_ptr<TRowSource> StreamRows(TGraphic& picture,
                                       const std::shared_ptr<TDamageRelay>& relay) {
  struct TRestore {
    TGraphic& Picture;
    TDamageEvent Own;
    ~TRestore() { Picture.OnDamage = std::move(Own); }
  } restore{picture, std::exchange(picture.OnDamage, TDamageRelay::Handler(relay))};
  return picture.ReadScanLines32();
}

}  // namespace

int RowThreads() {
  int threads = gRowThreads.load(std::memory_order_relaxed);
  if (threads == 0) {
    threads = Processors() >= 2 ? 2 : 1;
    gRowThreads.store(threads, std::memory_order_relaxed);
  }
  return threads;
}

void SetRowThreads(int threads) { gRowThreads.store(threads < 1 ? 0 : threads); }

std::unique_ptr<TRowSource> OpenRows(TGraphic& picture, TRowOrder order) {
  if (order == roTopDown) {
    const auto relay = std::make_shared<TDamageRelay>(picture.OnDamage);
    if (std::unique_ptr<TRowSource> rows = StreamRows(picture, relay))
      return ReadAhead(std::move(rows), relay);
  }
  auto work = std::make_unique<TGraphicRGB>(&picture);
  if (!work->Valid()) return nullptr;
  return std::make_unique<TWorkingRows>(std::move(work));
}
