#pragma once

// The picture control without its window: the image blended through its mask onto the
// background, and where the picture goes in the control.
#include "win/Gdi.h"

#include <cstdint>
#include <optional>
#include <vector>

// A picture as 32-bit words, blue in the low byte, then green, then red; the fourth byte is not
// a colour.
struct PictureBits
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// The image blended through the mask onto the background, channel by channel:
// round(image x mask / 255) + round(background x (255 - mask) / 255). False, leaving `out`
// untouched, when the two differ in size or hold fewer words than their size says.
bool BlendPicture(const PictureBits& image, const PictureBits& mask, COLORREF background,
                  PictureBits& out);

struct PictureRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PictureRect&, const PictureRect&) = default;
};
// Where a picture of W x H goes in a client area of w x h: as large as fits, keeping its aspect,
// centred. Nothing for an empty picture.
std::optional<PictureRect> FitPicture(int clientWidth, int clientHeight, int pictureWidth,
                                      int pictureHeight);
