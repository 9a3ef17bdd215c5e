#pragma once

// The images of an icon file (.ico), for showing a book's own icon: the directory read
// with every image checked to lie inside the file, and the image that suits a size.

#include <cstddef>
#include <string_view>
#include <vector>

namespace winreader {

struct TIconImage
{
    int Width = 0;
    int Height = 0;
    int BitCount = 0;
    std::size_t Offset = 0;
    std::size_t Size = 0;
};

// The images of an icon file; none when the bytes are not an icon file, and an image
// whose bytes do not lie inside the file is left out.
std::vector<TIconImage> IconImages(std::string_view ico);

// The image to draw at `size` pixels: that size in the most colours, else the smallest
// larger one (scaled down), else the largest. -1 when there are none.
int BestIconImage(const std::vector<TIconImage>& images, int size);

} // namespace winreader
