#include "platform/core/BitmapFile.h"

void ReadBitmapFile(TBitmap&, TStream&) { throw EInvalidGraphic(Msg::InvalidBitmap); }

void WriteBitmapFile(const TBitmap&, TStream&) { throw EInvalidGraphic(Msg::InvalidBitmap); }
