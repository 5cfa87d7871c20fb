// The banner and the sample-rate stamp drawn through a chart paint target.
#include "widgets/ui/Banner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Text 10 pixels per character wide and as high as the font.
class TextRecorder : public CChartPaintTarget
{
public:
    int GetLogPixelsX() const override { return 96; }
    int GetLogPixelsY() const override { return 96; }
    bool IsPrinting() const override { return false; }
    bool CreateFont(CChartFont& font, const LOGFONT& lf, bool, TEXTMETRIC& metrics) override
    {
        font.m_bValid = true;
        // The font keeps its LOGFONT so that GetTextExtent and TextOut can read the height later.
        font.m_lf = lf;
        // A LOGFONT height may be negative, meaning character height, so -37 counts as 37 pixels.
        metrics.tmHeight = std::labs(lf.lfHeight);
        return true;
    }
    CSize GetTextExtent(const CChartFont& font, const char* text) override
    {
        return CSize(10 * static_cast<LONG>(std::strlen(text)), std::labs(font.m_lf.lfHeight));
    }
    void SetClipRect(const CRect*) override {}
    void PatBlt(const CRect&, const CChartBrush&) override {}
    void FrameRect(const CRect&, const CChartBrush&) override {}
    void Draw3dRect(const CRect&, COLORREF, COLORREF) override {}
    void DrawFocusRect(const CRect&) override {}
    void TextOut(int x, int y, const char* text, const CChartFont& font, COLORREF,
                 UINT align) override
    {
        // Nothing is painted; the calls are kept in drawing order, which the test relies on when
        // it picks texts by index.
        texts.push_back({x, y, text, std::labs(font.m_lf.lfHeight), align});
    }
    void SelectPen(const CChartPen&) override {}
    void Polyline(const CPoint*, int) override {}

    struct Text
    {
        int x, y;
        std::string text;
        long height;
        UINT align;
    };
    std::vector<Text> texts;
};

TEST(BannerTest, RightAlignedAndTheStampAFifthOfItsWidthToTheLeft)
{
    TextRecorder dc;
    const CRect area(0, 0, 1000, 50);
    const CRect banner = DrawBanner(&dc, area, FALSE);
    EXPECT_EQ(banner, CRect(800, 0, 1000, 50));
    ASSERT_EQ(dc.texts.size(), 1u);
    EXPECT_LE(dc.texts[0].x, 1000);
    EXPECT_GT(dc.texts[0].x, 800);

    // Cleared so that the count covers the second call alone: the banner's text at index 0, then
    // the stamp's number and unit.
    dc.texts.clear();
    DrawBanner(&dc, area, TRUE);
    ASSERT_EQ(dc.texts.size(), 3u);
    // The stamp's area ends at 800 - 200 / 5 = 760: "96" (37 px high at 96 dpi) then "kHz".
    const TextRecorder::Text& number = dc.texts[1];
    const TextRecorder::Text& unit = dc.texts[2];
    EXPECT_EQ(number.text, "96");
    EXPECT_EQ(unit.text, "kHz");
    // Points to pixels in whole numbers: 28 * 96 / 72 gives 37, and 8 * 96 / 72 gives 10 for the
    // unit.
    EXPECT_EQ(number.height, 28 * 96 / 72);
    EXPECT_EQ(unit.height, 8 * 96 / 72);
    // "kHz" is 3 characters or 30 pixels wide, so it starts at 730 to end at 760. "96" takes 20
    // pixels and starts at 710, directly before it.
    EXPECT_EQ(unit.x + 30, 760);
    EXPECT_EQ(number.x + 20, unit.x);
    EXPECT_EQ(number.y, unit.y) << "one baseline";
    // The shared baseline must lie above the bottom of the 50 pixel high area.
    EXPECT_LT(number.y, 50);
}

} // namespace
