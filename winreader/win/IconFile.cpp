/*
 * Reads the little-endian icon header and its 16-byte directory entries from a byte view. It keeps
 * only the entries whose data lies within the view, then ranks them for a target pixel size.
 * BestIconImage returns an index into the vector that IconImages produced.
 */
#include "win/IconFile.h"

#include <cstdint>

namespace winreader {

namespace {

// Does no bounds check of its own, so callers must have checked the length first.
unsigned word(std::string_view bytes, std::size_t at)
{
    return unsigned(std::uint8_t(bytes[at])) | unsigned(std::uint8_t(bytes[at + 1])) << 8;
}

std::size_t dword(std::string_view bytes, std::size_t at)
{
    return std::size_t(word(bytes, at)) | std::size_t(word(bytes, at + 2)) << 16;
}

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;

} // namespace

std::vector<TIconImage> IconImages(std::string_view ico)
{
    std::vector<TIconImage> images;
    // The reserved word must be 0 and the type must be 1, so a type-2 file is rejected.
    if (ico.size() < kHeaderSize || word(ico, 0) != 0 || word(ico, 2) != 1) return images;
    const std::size_t count = word(ico, 4);
    // Every entry is checked to fit before the loop, so the reads inside it stay in range. The
    // count is at most 65535, so count * 16 cannot overflow.
    if (count == 0 || ico.size() < kHeaderSize + count * kEntrySize) return images;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kHeaderSize + i * kEntrySize;
        TIconImage image;
        // A stored 0 means 256 pixels.
        image.Width = std::uint8_t(ico[at]) == 0 ? 256 : std::uint8_t(ico[at]);
        image.Height = std::uint8_t(ico[at + 1]) == 0 ? 256 : std::uint8_t(ico[at + 1]);
        image.BitCount = int(word(ico, at + 6));
        image.Size = dword(ico, at + 8);
        // The check below compares Offset with the size first, so ico.size() - Offset cannot wrap.
        image.Offset = dword(ico, at + 12);
        // A bitmap header (40 bytes) or a PNG signature at least, inside the file.
        if (image.Size < 40 || image.Offset > ico.size() || image.Size > ico.size() - image.Offset) continue;
        images.push_back(image);
    }
    return images;
}

int BestIconImage(const std::vector<TIconImage>& images, int size)
{
    // Stays -1 only when the vector is empty.
    int best = -1;
    const auto better = [size](const TIconImage& a, const TIconImage& b) {
        // Exact first, then larger ones (the smaller the better), then smaller ones (the
        // larger the better); among equals, more colours.
        const auto rank = [size](const TIconImage& image) {
            if (image.Width == size) return 0;
            return image.Width > size ? 1 : 2;
        };
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        // For size 32 and widths 16, 48 and 64, none is exact. 48 and 64 rank 1 and 16 ranks 2, so
        // 48 wins as the smallest larger one.
        if (a.Width != b.Width) return rank(a) == 2 ? a.Width > b.Width : a.Width < b.Width;
        return a.BitCount > b.BitCount;
    };
    // Because the comparison is strict, the earliest of equal images is kept.
    for (int i = 0; i < int(images.size()); ++i)
        if (best < 0 || better(images[size_t(i)], images[size_t(best)])) best = i;
    return best;
}

} // namespace winreader
