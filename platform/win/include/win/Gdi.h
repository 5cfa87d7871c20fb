#pragma once

// The colour values and logical palettes that the chart's colour tables and the program's
// settings records are written in: 0x00BBGGRR, as the records on disk hold them.
#include "win/WinTypes.h"

using COLORREF = DWORD;

constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr BYTE GetRValue(COLORREF c)
{
    return static_cast<BYTE>(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c)
{
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c)
{
    return static_cast<BYTE>((c >> 16) & 0xFF);
}

// The logical palette layout: version 0x300, entry count, then red, green, blue, flags.
struct PALETTEENTRY
{
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

struct LOGPALETTE
{
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};

// The system colours that defaults come from, as the classic desktop scheme has them.
enum SysColor {
    COLOR_WINDOW,
    COLOR_WINDOWTEXT,
    COLOR_BTNFACE,
    COLOR_BTNTEXT,
    COLOR_BTNHIGHLIGHT,
    COLOR_BTNSHADOW
};

constexpr COLORREF GetSysColor(SysColor index)
{
    switch (index) {
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
        return RGB(0, 0, 0);
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    case COLOR_BTNTEXT:
        return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    }
    return 0;
}
