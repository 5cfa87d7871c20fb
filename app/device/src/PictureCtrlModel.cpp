/*
 * Does the pixel and layout arithmetic for showing a picture. BlendPicture mixes an image with a
 * background colour through a mask, and FitPicture finds the centred rectangle that keeps the
 * picture's proportions.
 */
#include "device/PictureCtrlModel.h"

#include <algorithm>
#include <cmath>

namespace {

std::uint32_t Channel(std::uint32_t word, int shift)
{
    return (word >> shift) & 0xFFu;
}

} // namespace

bool BlendPicture(const PictureBits& image, const PictureBits& mask, COLORREF background,
                  PictureBits& out)
{
    // Negative sizes must be refused before the multiplication, where they would turn into huge
    // unsigned counts.
    if (image.width != mask.width || image.height != mask.height || image.width < 0 ||
        image.height < 0)
        return false;
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    if (image.pixels.size() < count || mask.pixels.size() < count)
        return false;
    // The background's red is in its low byte, the pixels' blue.
    const std::uint32_t back[3] = {GetBValue(background), GetGValue(background),
                                   GetRValue(background)};
    // Building the result apart leaves out untouched on failure and lets it be the same object as
    // an input.
    PictureBits result{image.width, image.height, std::vector<std::uint32_t>(count)};
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t word = 0;
        for (int c = 0; c < 3; ++c) {
            const double a = Channel(image.pixels[i], 8 * c);
            const double m = Channel(mask.pixels[i], 8 * c);
            // Mask 255 shows the image and 0 the background. Image 200, mask 128 and background
            // 100 give 100 + 50 = 150.
            const long v = std::lround(a * m / 255.0) + std::lround(back[c] * (255.0 - m) / 255.0);
            word |= (static_cast<std::uint32_t>(v) & 0xFFu) << (8 * c);
        }
        result.pixels[i] = word;
    }
    out = std::move(result);
    return true;
}

std::optional<PictureRect> FitPicture(int clientWidth, int clientHeight, int pictureWidth,
                                      int pictureHeight)
{
    if (pictureWidth == 0 || pictureHeight == 0)
        return std::nullopt;
    // A square picture in a 300 by 100 client becomes 100 by 100, placed at x 100 and y 0.
    const int dw = std::min<int>(
        clientWidth,
        static_cast<int>(std::lround(double(clientHeight) * pictureWidth / pictureHeight)));
    const int dh = std::min<int>(
        clientHeight,
        static_cast<int>(std::lround(double(clientWidth) * pictureHeight / pictureWidth)));
    return PictureRect{(clientWidth - dw) / 2, (clientHeight - dh) / 2, dw, dh};
}
