#pragma once

// The binary settings values are records of our own: each is accepted only at its exact size
// and only when every field holds a value the program can use; anything else keeps the default.
#include "link/BoxInfo.h"
#include "tesk/ChartTypes.h"
#include "tesk/Colors.h"
#include "win/WinTypes.h"

#include <array>
#include <cstddef>
#include <vector>

inline constexpr std::size_t kLogFontBytes = 60;
inline constexpr std::size_t kPlacementBytes = 44;
inline constexpr std::size_t kPlotColorsBytes = 56;
inline constexpr std::size_t kBoxCfgSettingsBytes = 24;
inline constexpr int kPlotColorCount = 13;
inline constexpr int kBoxCfgColorCount = 5;

inline constexpr UINT SW_HIDE = 0;
inline constexpr UINT SW_SHOWNORMAL = 1;
inline constexpr UINT SW_SHOWMINIMIZED = 2;
inline constexpr UINT SW_SHOWMAXIMIZED = 3;
inline constexpr UINT SW_MAX = 11;

// A window's remembered placement, as the settings value "IOManager" keeps it.
struct WINDOWPLACEMENT
{
    UINT length = kPlacementBytes;
    UINT flags = 0;
    UINT showCmd = 0;
    CPoint ptMinPosition{0, 0};
    CPoint ptMaxPosition{0, 0};
    CRect rcNormalPosition{0, 0, 0, 0};
};

bool operator==(const WINDOWPLACEMENT& a, const WINDOWPLACEMENT& b);

std::vector<BYTE> EncodeLogFont(const LOGFONT& font);
// A face name ends inside its 32 bytes; weight 0..1000; the three flags 0 or 1; sizes within
// +-16384.
bool DecodeLogFont(const std::vector<BYTE>& bytes, LOGFONT& font);

std::vector<BYTE> EncodePlacement(const WINDOWPLACEMENT& placement);
// The length field says 44; the show command is a known one; the normal rectangle is not
// inverted and every coordinate lies within +-32768.
bool DecodePlacement(const std::vector<BYTE>& bytes, WINDOWPLACEMENT& placement);

std::vector<BYTE> EncodePlotColors(const std::array<COLORREF, kPlotColorCount>& colors,
                                   int style);
// Every colour has its top byte clear.
bool DecodePlotColors(const std::vector<BYTE>& bytes, std::array<COLORREF, kPlotColorCount>& colors,
                      int& style);

std::vector<BYTE> EncodeBoxCfgSettings(const std::array<COLORREF, kBoxCfgColorCount>& colors,
                                       int flags);
// Colours as above; the flags word uses the three low bits only.
bool DecodeBoxCfgSettings(const std::vector<BYTE>& bytes,
                          std::array<COLORREF, kBoxCfgColorCount>& colors, int& flags);

std::vector<BYTE> EncodeCachedInfo(const CBoxInfo& info);
// 184 bytes; the identified flag 0 or 1; every number of the filter tables finite.
bool DecodeCachedInfo(const std::vector<BYTE>& bytes, CBoxInfo& info);
