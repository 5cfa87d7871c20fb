// The containers' colour and memory-block names are the platform's own: the chart's headers and
// every platform header can meet in one file, and the values are interchangeable.
#include "tesk/Colors.h"
#include "tesk/ComplexVector.h"
#include "tesk/GlobalMemory.h"
#include "tesk/MemoryFile.h"
#include "win/Gdi.h"
#include "win/GlobalMemory.h"
#include "win/Interlocked.h"
#include "win/Module.h"
#include "win/Path.h"
#include "win/Registry.h"
#include "win/Sync.h"
#include "win/Thread.h"
#include "win/WinError.h"
#include "win/WinTypes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(PlatformNames, ColoursOfThePaletteAreThePlatformsValues)
{
    const CColors colors(CColors::PS_16);
    ASSERT_EQ(colors.GetCount(), 16);
    const LOGPALETTE* palette = colors.GetPalette();
    for (int i = 0; i < colors.GetCount(); ++i) {
        SCOPED_TRACE(i);
        const PALETTEENTRY& entry = palette->palPalEntry[i];
        const COLORREF c = colors[i];
        EXPECT_EQ(c, RGB(entry.peRed, entry.peGreen, entry.peBlue));
        EXPECT_EQ(GetRValue(c), entry.peRed);
        EXPECT_EQ(GetGValue(c), entry.peGreen);
        EXPECT_EQ(GetBValue(c), entry.peBlue);
    }
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x00563412u) << "0x00BBGGRR, as the records hold it";
}

TEST(PlatformNames, ABlockFromThePlatformBacksAMemoryFile)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
    ASSERT_NE(block, nullptr);
    std::memcpy(GlobalLock(block), "abc", 3);
    EXPECT_FALSE(GlobalUnlock(block));
    CMemoryFile file(block, 16, TRUE); // owned: freed with the file
    EXPECT_EQ(file.GetLength(), 16u);
    char read[3] = {};
    EXPECT_EQ(file.Read(read, 3), 3u);
    EXPECT_EQ(std::memcmp(read, "abc", 3), 0);
}

} // namespace
