// Windows icons (.ico): TIcon keeps the file's bytes and makes a system icon
// handle from them on demand, as windows take their caption-bar icon
// through such a handle.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Graphics.h"

namespace Msg {
inline constexpr const char* InvalidIcon = "Icon image is not valid";
}  // namespace Msg

// One picture of an icon: top-down pixels as 0xAARRGGBB (alpha not
// premultiplied). BitCount is the colour depth it is stored with in a file
// (1, 4, 8, 24 or 32; 0 for a PNG-compressed entry).
struct TIconImage {
  int Width = 0;
  int Height = 0;
  int BitCount = 32;
  std::vector<uint32_t> Pixels;
  bool operator==(const TIconImage&) const = default;
};

// What an icon handle stands for: the icon's images. GdiStandIns.h names it
// HICON, with CopyIcon and DestroyIcon.
struct TIconHandle {
  std::vector<TIconImage> Images;
};

// Decodes an .ico file held in memory; raises EInvalidGraphic "Icon image is
// not valid" on anything damaged or unsupported.
std::vector<TIconImage> ReadIconFile(const uint8_t* data, std::size_t size);

class TIcon : public TFixedSizeGraphic {
 public:
  // Icons keep the sizes of their images.
  TIcon() : TFixedSizeGraphic("an icon") {}
  ~TIcon() override;
  TIcon(const TIcon&) = delete;
  TIcon& operator=(const TIcon&) = delete;

  std::string ClassName() const override { return "TIcon"; }
  static std::unique_ptr<TGraphic> New() { return std::make_unique<TIcon>(); }
  std::unique_ptr<TGraphic> NewInstance() const override { return New(); }

  // The size of the icon's first image.
  int Width() const override;
  int Height() const override;
  bool Empty() const override;

  // The system handle, made from the images on first use; null while empty.
  TIconHandle* Handle();
  // Takes over the handle (null empties the icon); the stored file is dropped.
  void SetHandle(TIconHandle* handle);
  bool HandleAllocated() const { return FHandle != nullptr; }
  // Hands the handle to the caller, who must DestroyIcon it; the icon keeps
  // its images and makes a new handle when asked again.
  TIconHandle* ReleaseHandle();

  // The decoded images (those of the handle when the icon came from one).
  const std::vector<TIconImage>& Images() const;

  // Copies another icon; anything else is refused as by TPersistent.
  void Assign(const TPersistent* Source) override;
  void LoadFromStream(TStream& stream) override;
  // Writes the file the icon was read from; an icon made from a handle has
  // none and raises EInvalidGraphicOperation (an empty one writes nothing).
  void SaveToStream(TStream& stream) override;
  // Paints the image nearest in size, scaled to rect, blended by its alpha.
  void Draw(TCanvas& canvas, const TRect& rect) override;

 private:
  void Clear();

  std::vector<uint8_t> FData;       // the .ico file, empty when none
  std::vector<TIconImage> FImages;  // decoded from FData
  TIconHandle* FHandle = nullptr;   // owned
};
