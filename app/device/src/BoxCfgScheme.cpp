/*
 * Supplies the default drawing colours, taken from the system's button colours, and a Tahoma font,
 * and scales colours by percentage.
 */
#include "device/BoxCfgScheme.h"

#include <algorithm>
#include <cstring>

BoxCfgScheme DefaultBoxCfgScheme()
{
    BoxCfgScheme scheme;
    scheme.colors = {GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNSHADOW),
                     GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNHIGHLIGHT),
                     GetSysColor(COLOR_BTNTEXT)};
    // A negative height asks for character height, not cell height.
    scheme.font.lfHeight = -12;
    scheme.font.lfWeight = FW_NORMAL;
    scheme.font.lfOutPrecision = OUT_TT_PRECIS;
    scheme.font.lfClipPrecision = CLIP_CHARACTER_PRECIS;
    std::strncpy(scheme.font.lfFaceName, "Tahoma", LF_FACESIZE - 1);
    return scheme;
}

COLORREF PixelAlpha(COLORREF color, int percent)
{
    // At 150 percent a component of 200 gives 300 and is capped at 255.
    const auto scale = [percent](int c) { return std::min(255, c * percent / 100); };
    return RGB(scale(GetRValue(color)), scale(GetGValue(color)), scale(GetBValue(color)));
}
