#pragma once

// PNG and JPEG pictures decoded with the Windows Imaging Component, for the pages of the
// RichEdit versions that draw bitmaps only.

#include "win/RtfPrepare.h"

#include <windows.h>

namespace winreader {

// A 24-bit bitmap of the picture, its transparent parts laid on `background`. Nothing when
// Windows cannot read the picture.
std::optional<TDib> DecodePicture(const std::string& bytes, COLORREF background);

} // namespace winreader
