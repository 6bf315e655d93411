// The source picture: its class chosen by the file's extension, and the
// registration of the picture formats with the graphic-format registry.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Graphics.h"

// Raised for a file whose extension names no supported picture type.
class EUnsupportedPicture : public Exception {
 public:
  using Exception::Exception;
};

inline constexpr const char* kUnsupportedPictureMessage = "Image type dose not supported";

// The text from the name's last "." to its end, when no "/" follows that dot;
// otherwise empty. Letters a-z are upper-cased, everything else kept.
std::string PictureExtension(const std::string& fileName);

// An empty picture of the class for the file's extension: ".BMP" TBitmap,
// ".JPEG"/".JPG" TJPEGImage, ".TGA" TTGAImage, ".PNG" TPNGObject, ".GIF"
// TGIFImage; nullptr for any other extension.
std::unique_ptr<TGraphic> CreatePictureForFile(const std::string& fileName);

// Creates the picture for the file's extension and loads the file into it.
// Raises EUnsupportedPicture "Image type dose not supported" for an
// unsupported extension, and whatever opening or reading the file raises.
// onDamage becomes the picture's OnDamage before it loads.
std::unique_ptr<TGraphic> LoadSourcePictureFile(const std::string& fileName,
                                                const TDamageEvent& onDamage = {});

// The source picture as velvane-cli reads it, never decoded whole where the
// format allows: a non-interlaced PNG is decoded from the file a row at a time
// each time its rows are read; a JPEG keeps its compressed data and is
// decoded row by row (TJPEGImage); BMP, TGA, GIF and interlaced PNG are loaded
// whole. Raises what LoadSourcePictureFile raises; a damaged row of a PNG
// raises when the rows are read. Damage the readers work around goes to
// onDamage, found while loading or, for JPEG and PNG, as the rows are read.
std::unique_ptr<TGraphic> OpenSourcePictureFile(const std::string& fileName,
                                                const TDamageEvent& onDamage = {});

// What is wrong with a source picture that cannot be used, as velvane-cli
// says it: the file's name and the reader's own reason (libjpeg's text rather
// than its number; for an unsupported extension, which one and which are
// read). Errors that name the file themselves are left as they are.
std::string SourcePictureError(const std::string& fileName, const std::exception& error);

// Registers "jpg"/"jpeg", "png", "gif" and "tga" with TPicture's registry.
// Called once at start-up; later calls do nothing.
void RegisterPictureFormats();
