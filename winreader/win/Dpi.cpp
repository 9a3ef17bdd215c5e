/*
 * Answers the DPI questions for the reader's windows. It prefers the per-monitor user32 calls,
 * looked up by name at first use, and otherwise scales from the system DPI, which is read once
 * from the screen DC. SystemDpi is the base every fallback scales from, and DpiOf supplies the dpi
 * that MetricFor and MessageFontFor take.
 */
#include "win/Dpi.h"

namespace winreader {

namespace {

// Returns null when user32 is not loaded or lacks the export, so every caller tests the pointer
// before calling.
template <typename Function> Function user32(const char* name)
{
    static HMODULE module = GetModuleHandleW(L"user32.dll");
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                  : nullptr;
}

} // namespace

UINT SystemDpi()
{
    static const UINT dpi = [] {
        HDC screen = GetDC(nullptr);
        const int value = screen ? GetDeviceCaps(screen, LOGPIXELSY) : int(kBaseDpi);
        if (screen) ReleaseDC(nullptr, screen);
        // A missing DC or a non-positive answer gives 96, so the MulDiv calls that divide by this
        // value never divide by zero.
        return value > 0 ? UINT(value) : kBaseDpi;
    }();
    return dpi;
}

UINT DpiOf(HWND window)
{
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = user32<TGetDpiForWindow>("GetDpiForWindow");
    if (getDpiForWindow && window) {
        const UINT dpi = getDpiForWindow(window);
        // A zero answer falls through to the system DPI.
        if (dpi > 0) return dpi;
    }
    return SystemDpi();
}

int MetricFor(int index, UINT dpi)
{
    using TGetSystemMetricsForDpi = int(WINAPI*)(int, UINT);
    static const auto forDpi = user32<TGetSystemMetricsForDpi>("GetSystemMetricsForDpi");
    if (forDpi) return forDpi(index, dpi);
    // Scales the system-DPI metric: for a 20-pixel metric, system DPI 96 and a request for 144,
    // MulDiv(20, 144, 96) = 30.
    return MulDiv(GetSystemMetrics(index), int(dpi), int(SystemDpi()));
}

LOGFONTW MessageFontFor(UINT dpi)
{
    using TSystemParametersInfoForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto forDpi = user32<TSystemParametersInfoForDpi>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (forDpi && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        return metrics.lfMessageFont;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        // lfHeight is negative for a character height, and MulDiv keeps the sign: -12 at 96
        // becomes -18 at 144.
        metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, int(dpi), int(SystemDpi()));
        return metrics.lfMessageFont;
    }
    LOGFONTW font{};
    // At 96 DPI, 9 points is -MulDiv(9, 96, 72) = -12 pixels of character height.
    font.lfHeight = -MulDiv(9, int(dpi), 72);
    lstrcpynW(font.lfFaceName, L"Segoe UI", LF_FACESIZE);
    return font;
}

} // namespace winreader
