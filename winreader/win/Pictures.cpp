#include "win/Pictures.h"

#include <wincodec.h>

namespace winreader {

namespace {

// Releases a COM interface when it goes.
template <typename T> struct TComPtr
{
    T* Object = nullptr;
    ~TComPtr()
    {
        if (Object) Object->Release();
    }
    T* operator->() const { return Object; }
    T** operator&() { return &Object; }
};

IWICImagingFactory* factory()
{
    static IWICImagingFactory* made = [] {
        IWICImagingFactory* object = nullptr;
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory, reinterpret_cast<void**>(&object))))
            return static_cast<IWICImagingFactory*>(nullptr);
        return object;
    }();
    return made;
}

// Straight-alpha BGRA pixels laid on the background, as a bottom-up 32-bit DIB. (Rows of
// whole pixels: Wine's RichEdit reads a bitmap's pixels four bytes after where they start,
// which shifts 32-bit rows by a pixel but would mix the colours of 24-bit ones; the four
// bytes after the last row are there for it.)
TDib toDib(const std::string& bgra, int width, int height, COLORREF background)
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = DWORD(size_t(width) * size_t(height) * 4);
    TDib dib;
    dib.Width = width;
    dib.Height = height;
    dib.Bytes.assign(reinterpret_cast<const char*>(&header), sizeof header);
    dib.Bytes.resize(sizeof header + header.biSizeImage + 4, '\0');
    const unsigned back[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
    for (int y = 0; y < height; ++y) {
        const auto* from =
            reinterpret_cast<const unsigned char*>(bgra.data()) + size_t(y) * size_t(width) * 4;
        auto* to = reinterpret_cast<unsigned char*>(dib.Bytes.data()) + sizeof header +
                   size_t(height - 1 - y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x, from += 4, to += 4) {
            const unsigned alpha = from[3];
            for (int c = 0; c < 3; ++c)
                to[c] = static_cast<unsigned char>((from[c] * alpha + back[c] * (255 - alpha) + 127) / 255);
        }
    }
    return dib;
}

} // namespace

std::optional<TDib> DecodePicture(const std::string& bytes, COLORREF background)
{
    IWICImagingFactory* wic = factory();
    if (!wic || bytes.empty() || bytes.size() > 0x7FFFFFFF) return std::nullopt;
    TComPtr<IWICStream> stream;
    TComPtr<IWICBitmapDecoder> decoder;
    TComPtr<IWICBitmapFrameDecode> frame;
    TComPtr<IWICBitmapSource> converted;
    if (FAILED(wic->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                            DWORD(bytes.size()))) ||
        FAILED(
            wic->CreateDecoderFromStream(stream.Object, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) ||
        FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.Object, &converted)))
        return std::nullopt;
    UINT width = 0, height = 0;
    // A picture larger than a page could ever need is not drawn rather than exhaust memory.
    if (FAILED(converted->GetSize(&width, &height)) || width == 0 || height == 0 || width > 16384 ||
        height > 16384 || UINT64(width) * height > 40000000)
        return std::nullopt;
    std::string pixels(size_t(width) * height * 4, '\0');
    if (FAILED(converted->CopyPixels(nullptr, width * 4, UINT(pixels.size()),
                                     reinterpret_cast<BYTE*>(pixels.data()))))
        return std::nullopt;
    return toDib(pixels, int(width), int(height), background);
}

} // namespace winreader
