#include "imaging/iwRows.h"

#include "imaging/iwMisc.h"

namespace {

// The working buffer of a picture, held while its rows are read.
class TWorkingRows : public TBufferRows {
 public:
  explicit TWorkingRows(std::unique_ptr<TGraphicRGB> work)
      : TBufferRows(work->Bits(), work->Width(), work->Height()), FWork(std::move(work)) {}

 private:
  std::unique_ptr<TGraphicRGB> FWork;
};

}  // namespace

std::unique_ptr<TRowSource> OpenRows(TGraphic& picture, TRowOrder order) {
  if (order == roTopDown)
    if (std::unique_ptr<TRowSource> rows = picture.ReadScanLines32()) return rows;
  auto work = std::make_unique<TGraphicRGB>(&picture);
  if (!work->Valid()) return nullptr;
  return std::make_unique<TWorkingRows>(std::move(work));
}
