/*
 * Checks the way from a file name to a loaded picture: the extension picks the class, the class
 * reads the bytes, and a failure becomes an exception that SourcePictureError turns into a line
 * for the command line. The small sample files are encoded in memory and written to a temporary
 * directory where a test needs a real path. The last tests cover repeated conversion of one
 * picture and the format list of TPicture, which outlives a single test because it belongs to the
 * class and not to an object.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "PictureWriters.h"
#include "PictureEncoders.h"
#include "background/SourcePicture.h"
#include "formats/TGA.h"
#include "formats/GIFImage.h"
#include "formats/JPEGImage.h"
#include "formats/PNGImage.h"

// clang-format off
#include <jerror.h>
// clang-format on

namespace {

// The dot is kept in the result, so a name ending in a dot gives "." and a name without one gives
// "". The two stay distinct because they lead to different error texts. A dot in a directory name
// does not count, as "/my.pictures/image" shows.
TEST(SourcePicture, ExtensionIsFromTheLastDotAfterTheLastSlash) {
  const struct {
    const char* Name;
    const char* Extension;
  } cases[] = {
      {"photo.jpg", ".JPG"},
      {"PHOTO.JPG", ".JPG"},
      {"Photo.Jpeg", ".JPEG"},
      {"archive.tar.gz", ".GZ"},
      {"/my.pictures/image", ""},
      {"name.", "."},
      {"noextension", ""},
      {"", ""},
      {"/home/user/.hidden", ".HIDDEN"},
      {"dir/sub.d/pic.tGa", ".TGA"},
      {"caf\xC3\xA9.p\xC3\xA9g", ".P\xC3\xA9G"},  // only a-z change
      {"x.b_m-p1", ".B_M-P1"},
  };
  for (const auto& c : cases) EXPECT_EQ(PictureExtension(c.Name), c.Extension) << c.Name;
}

// An unknown extension is answered with null, not with an exception. The whole extension has to
// match, so the trailing space in "x.bmp " is enough to make it unsupported.
TEST(SourcePicture, ClassIsChosenByExtension) {
  const struct {
    const char* Name;
    const char* ClassName;  // nullptr: unsupported
  } cases[] = {
      {"a.bmp", "TBitmap"},
      {"photo.jpg", "TJPEGImage"},
      {"PHOTO.JPG", "TJPEGImage"},
      {"Photo.Jpeg", "TJPEGImage"},
      {"picture.tga", "TTGAImage"},
      {"x.PNG", "TPNGObject"},
      {"anim.gif", "TGIFImage"},
      {"archive.tar.gz", nullptr},
      {"/my.pictures/image", nullptr},
      {"name.", nullptr},
      {"x.jpe", nullptr},
      {"x.tiff", nullptr},
      {"x.bmp ", nullptr},
      {"png", nullptr},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<TGraphic> picture = CreatePictureForFile(c.Name);
    if (c.ClassName == nullptr) {
      EXPECT_EQ(picture, nullptr) << c.Name;
    } else {
      ASSERT_NE(picture, nullptr) << c.Name;
      EXPECT_EQ(picture->ClassName(), c.ClassName) << c.Name;
      // Only the name is given and none of these files exists, so the new object must hold no
      // picture until something is loaded into it.
      EXPECT_TRUE(picture->Empty()) << c.Name;
    }
  }
}

Bytes TinyJPEG() {
  JPEGParams params;
  params.Width = 3;
  params.Height = 2;
  return EncodeJPEG(params, PatternSamples(3, 2, 3));
}

Bytes TinyPNG() {
  PNGParams params;
  params.Width = 2;
  params.Height = 1;
  return EncodePNG(params, {{1, 2, 3, 4, 5, 6}});
}

Bytes TinyGIF() {
  GIFFrameSpec frame;
  frame.Width = 2;
  frame.Height = 2;
  frame.Pixels = {0, 1, 1, 0};
  // The colour table has two entries, so the frame's pixels may only be 0 or 1.
  return EncodeGIF({2, 2, {{0, 0, 0}, {255, 255, 255}}, 0, {frame}});
}

Bytes TinyTGA() {
  return {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 10, 20, 30, 40, 50, 60};
}

Bytes TinyBMP() {
  TBitmap bitmap;
  bitmap.NewImage(2, 2, pf24bit, false);
  bitmap.SetPixelQuad(1, 0, {1, 2, 3, 0});
  return BitmapFileBytes(bitmap);
}

TEST(SourcePicture, LoadsEachSupportedFile) {
  const TempDir dir;
  const struct {
    const char* Name;
    Bytes File;
    const char* ClassName;
    int Width, Height;
  } cases[] = {
      {"photo.jpg", TinyJPEG(), "TJPEGImage", 3, 2},  {"PHOTO.JPG", TinyJPEG(), "TJPEGImage", 3, 2},
      {"Photo.Jpeg", TinyJPEG(), "TJPEGImage", 3, 2}, {"picture.tga", TinyTGA(), "TTGAImage", 2, 1},
      {"image.png", TinyPNG(), "TPNGObject", 2, 1},   {"anim.gif", TinyGIF(), "TGIFImage", 2, 2},
      {"picture.bmp", TinyBMP(), "TBitmap", 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each file is written just before it is loaded. Where the file system ignores case, photo.jpg
    // and PHOTO.JPG are one file, which does no harm as both hold the same bytes.
    WriteFile(dir.Path(c.Name), c.File);
    const std::unique_ptr<TGraphic> picture = LoadSourcePictureFile(dir.Path(c.Name));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->ClassName(), c.ClassName);
    EXPECT_EQ(picture->Width(), c.Width);
    EXPECT_EQ(picture->Height(), c.Height);
  }
}

TEST(SourcePicture, UnsupportedExtensionsAreRefusedBeforeOpening) {
  const TempDir dir;
  // The content is a valid PNG and is refused all the same: the extension alone decides. The other
  // names below are never written, so an open error instead of the type error would show that the
  // file was opened first.
  WriteFile(dir.Path("archive.tar.gz"), TinyPNG());
  const std::string read = " (read: .bmp, .jpeg, .jpg, .tga, .png, .gif)";
  // The text repeats the extension as the user spelled it, ".WebP" and not ".WEBP", so it cannot
  // come from the upper-case result of PictureExtension.
  const struct {
    std::string Name;
    std::string CliText;  // after the name
  } cases[] = {
      {dir.Path("archive.tar.gz"), ": unknown picture type \".gz\"" + read},
      {dir.Path("missing.WebP"), ": unknown picture type \".WebP\"" + read},
      {dir.Path("name."), ": unknown picture type \".\"" + read},
      {dir.Path("image"), ": no extension to tell the picture type" + read},
  };
  for (const auto& c : cases) {
    try {
      LoadSourcePictureFile(c.Name);
      // The failure is recorded without leaving the test, so the remaining names are still tried.
      ADD_FAILURE() << c.Name;
    } catch (const EUnsupportedPicture& e) {
      // The exception's own message is the same for every name; the details are added by
      // SourcePictureError, which gets the name as well.
      EXPECT_EQ(e.Message(), "Image type dose not supported");
      EXPECT_EQ(SourcePictureError(c.Name, e), c.Name + c.CliText);
    }
  }
}

TEST(SourcePicture, AMissingFileRaisesTheOpenError) {
  const TempDir dir;
  const std::string path = dir.Path("missing.png");
  try {
    LoadSourcePictureFile(path);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), Format(Msg::FOpenError, path.c_str(), SysErrorMessage(ENOENT).c_str()));
    // The open error already contains the path, so SourcePictureError must return it unchanged;
    // with the usual prefix the path would appear twice.
    EXPECT_EQ(SourcePictureError(path, e), e.Message()) << "it names the file itself";
  }
}

TEST(SourcePicture, ADamagedFileRaisesTheReadersMessage) {
  const TempDir dir;
  // Two texts are pinned per file because they can differ: for the JPEG the exception carries a
  // message made from the library's error number, while the command line shows the library's
  // sentence.
  const struct {
    const char* Name;
    std::string Message;
    std::string CliText;  // after the name: the library's own words
  } cases[] = {
      {"broken.png", "Not a PNG file", "Not a PNG file"},
      {"broken.jpg", Format(Msg::JPEGError, JERR_NO_SOI), "Not a JPEG file: starts with 0x78 0x78"},
      {"broken.gif", GifErrorString(D_GIF_ERR_NOT_GIF_FILE),
       GifErrorString(D_GIF_ERR_NOT_GIF_FILE)},
      {"broken.bmp", Msg::InvalidBitmap, Msg::InvalidBitmap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Forty bytes of 'x' match the opening signature of none of the four formats. The letter is
    // 0x78, which is where the two byte values in the JPEG text come from.
    WriteFile(dir.Path(c.Name), Bytes(40, 'x'));
    try {
      LoadSourcePictureFile(dir.Path(c.Name));
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
      EXPECT_EQ(SourcePictureError(dir.Path(c.Name), e), dir.Path(c.Name) + ": " + c.CliText);
    }
  }
}

TEST(SourcePicture, ConvertingAgainAndAgainGivesTheSamePixels) {
  const struct {
    const char* Name;
    Bytes File;
  } cases[] = {
      {"a.jpg", TinyJPEG()}, {"a.png", TinyPNG()}, {"a.gif", TinyGIF()},
      {"a.tga", TinyTGA()},  {"a.bmp", TinyBMP()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<TGraphic> picture = CreatePictureForFile(c.Name);
    // The bytes come from memory; the name in the table only chooses the class.
    TMemoryStream stream = StreamOf(c.File);
    picture->LoadFromStream(stream);
    const auto first = Converted(*picture);
    const Bytes rows = Rows(*first);
    // The palette is compared apart from the rows, since the rows of a paletted bitmap hold
    // indices and would stay equal even if the colours behind them changed.
    const std::vector<TRGBQuad> palette = first->Palette();
    // Changing a converted copy leaves the picture as it was.
    first->SetPixelQuad(0, 0, {99, 98, 97, 0});
    // Several rounds are run on the same picture so that a conversion which alters its source, or
    // hands out shared pixels, is noticed in a later round.
    for (int i = 0; i < 3; ++i) {
      const auto again = Converted(*picture);
      EXPECT_EQ(Rows(*again), rows);
      EXPECT_EQ(again->Palette(), palette);
      EXPECT_EQ(again->PixelFormat(), first->PixelFormat());
    }
  }
}

TEST(SourcePicture, FormatsAreRegisteredOnce) {
  // The second call must add nothing; a duplicate entry would make the count below 2.
  RegisterPictureFormats();
  RegisterPictureFormats();
  const struct {
    const char* Extension;
    const char* Description;
    const char* ClassName;
  } cases[] = {
      {"jpg", "JPEG Image File", "TJPEGImage"},
      {"jpeg", "JPEG Image File", "TJPEGImage"},
      {"png", "Portable Network Graphics", "TPNGObject"},
      {"gif", "GIF Image", "TGIFImage"},
      {"tga", "Targa", "TTGAImage"},
  };
  const std::vector<TPicture::FileFormat> formats = TPicture::FileFormats();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Extension);
    // The lookup takes the extension without its dot, unlike PictureExtension, which returns it
    // with one.
    const TGraphicFactory factory = TPicture::GraphicClassForExtension(c.Extension);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory()->ClassName(), c.ClassName);
    // Extension and description must both match, so an entry under another description does not
    // count as the expected one.
    const auto count = std::count_if(formats.begin(), formats.end(), [&](const auto& f) {
      return f.Extension == c.Extension && f.Description == c.Description;
    });
    EXPECT_EQ(count, 1);
  }
}

TEST(SourcePicture, ThePictureHolderLoadsRegisteredFormats) {
  // Registering here keeps the test independent of the one above, which may be filtered out or run
  // later.
  RegisterPictureFormats();
  const TempDir dir;
  // The upper-case extension shows that the lookup in TPicture ignores case as well.
  WriteFile(dir.Path("anim.GIF"), TinyGIF());
  TPicture picture;
  picture.LoadFromFile(dir.Path("anim.GIF"));
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Graphic()->ClassName(), "TGIFImage");
  EXPECT_EQ(picture.Width(), 2);
}

}  // namespace
