#include "imaging/iwRows.h"

#ifndef _WIN32
#include <sched.h>
#endif

#include <atomic>
#include <thread>
#include <utility>

#include "imaging/iwBuffer.h"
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

std::atomic<int> gRowThreads{0};  // as set; 0: the default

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
  const int threads = gRowThreads.load(std::memory_order_relaxed);
  if (threads != 0) return threads;
  static const int byDefault = Processors() >= 2 ? 2 : 1;
  return byDefault;
}

void SetRowThreads(int threads) { gRowThreads.store(threads < 1 ? 0 : threads); }

TSecondThread SecondThreadFor(int32_t width, int32_t height, TRowWork work) {
  if (RowThreads() < 2 || height < 2) return stNone;
  if (work == rwHeavy) return stReadAhead;
  // A decoder's own split (a JPEG's Huffman decoding on the second thread)
  // saves wall time only where that decoding is most of the job, and then
  // costs a third or more of processor time besides (the blocks cross
  // between the processors' caches twice); on smooth pictures and 4:4:4 it
  // is slower outright. So it runs only when asked for (SetRowThreads(2) or
  // more: --threads 2), and only on 2 megapixels or more, where the thread's
  // start is paid for (1024 x 768: 13 ms against 11 on a virtual machine).
  if (gRowThreads.load(std::memory_order_relaxed) < 2) return stNone;
  return int64_t{width} * height >= 2'000'000 ? stShareDecoding : stNone;
}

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
