#pragma once

// Sizes for the screen a window is on. The reader is aware of each monitor's DPI; the
// calls for it (Windows 10 1607 and later) are looked up when first needed, and where they
// are missing the system DPI serves.

#include <windows.h>

namespace winreader {

constexpr UINT kBaseDpi = 96;

UINT DpiOf(HWND window);
// The DPI that GDI measures fonts in on this system (RichEdit draws by it).
UINT SystemDpi();
inline int Scaled(int value, UINT dpi)
{
    return MulDiv(value, int(dpi), int(kBaseDpi));
}
int MetricFor(int index, UINT dpi);
// The message font of the desktop at `dpi`: the font of every control of the reader.
LOGFONTW MessageFontFor(UINT dpi);

} // namespace winreader
