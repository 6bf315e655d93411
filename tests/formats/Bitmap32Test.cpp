// Readers that decode straight into 32 bits must give exactly what assigning
// to a bitmap and converting it to pf32bit gives.
#include <gtest/gtest.h>

#include <cstring>

#include "PictureEncoders.h"
#include "formats/JPEGImage.h"

namespace {

TEST(Bitmap32, StraightDecodeEqualsAssignThenConvert) {
  struct Case {
    const char* Name;
    JPEGParams Params;
  };
  // None of the heights is a multiple of 8, the side of a JPEG block, so the last row of blocks is
  // only partly used in each picture.
  const Case cases[] = {
      {"colour", {37, 21, 3, JCS_RGB, JCS_YCbCr}},
      {"progressive colour", {40, 17, 3, JCS_RGB, JCS_YCbCr, 80, true}},
      {"greyscale", {23, 30, 1, JCS_GRAYSCALE, JCS_GRAYSCALE}},
      {"adobe cmyk", {19, 11, 4, JCS_CMYK, JCS_CMYK}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Bytes file =
        EncodeJPEG(c.Params, PatternSamples(c.Params.Width, c.Params.Height, c.Params.Components));
    const auto jpeg = Loaded<TJPEGImage>(file);
    TBitmap viaAssign;
    // The reference: the picture in the format Assign chooses, converted afterwards.
    viaAssign.Assign(jpeg.get());
    viaAssign.SetPixelFormat(pf32bit);
    TBitmap direct;
    // Called through the base class, as code that knows only a TGraphic does.
    static_cast<const TGraphic&>(*jpeg).AssignToBitmap32(direct);
    // Format and size are asserted first, since comparing rows means little if they differ.
    ASSERT_EQ(direct.PixelFormat(), pf32bit) << c.Name;
    ASSERT_EQ(direct.Width(), c.Params.Width) << c.Name;
    ASSERT_EQ(direct.Height(), c.Params.Height) << c.Name;
    EXPECT_FALSE(direct.TopDown()) << c.Name;
    EXPECT_EQ(Rows(direct), Rows(viaAssign)) << c.Name;
  }
}

}  // namespace
