/*
 * Lets tests check where a chart writes its text without a screen or printer. SetClipRect holds on
 * to the current rectangle, TextOut stores it together with the text, and the query methods search
 * that record afterwards. Lines, frames and fills are accepted and dropped.
 */
#pragma once

// A chart paint target that keeps every text written, with its clipping, at fixed metrics: each
// character 8 pixels wide, a line as high as the font.
#include "tesk/ChartPaintTarget.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

class RecordingPaintTarget : public CChartPaintTarget
{
public:
    struct Text
    {
        int x;
        int y;
        std::string text;
        UINT align;
        CRect clip; // empty: none
    };

    int GetLogPixelsX() const override { return 96; }
    int GetLogPixelsY() const override { return 96; }
    bool IsPrinting() const override { return false; }
    bool CreateFont(CChartFont& font, const LOGFONT& lf, bool pointFont,
                    TEXTMETRIC& metrics) override
    {
        font.m_bValid = true;
        // The font keeps its LOGFONT because GetTextExtent works out the height from it later.
        font.m_lf = lf;
        font.m_bPointFont = pointFont;
        metrics.tmAveCharWidth = kCharWidth;
        // A font height may be negative, hence the absolute value: -12 gives a line of 16.
        // GetTextExtent must use the same sum, or layout and measurement would disagree.
        metrics.tmHeight = std::labs(lf.lfHeight) + 4;
        return true;
    }
    CSize GetTextExtent(const CChartFont& font, const char* text) override
    {
        // "abc" measures 24 pixels at any font size.
        return CSize(kCharWidth * static_cast<LONG>(std::strlen(text)),
                     std::labs(font.m_lf.lfHeight) + 4);
    }
    // A null rectangle lifts the clipping and is recorded as an empty one.
    void SetClipRect(const CRect* rc) override { m_clip = rc != nullptr ? *rc : CRect(); }
    void PatBlt(const CRect&, const CChartBrush&) override {}
    void FrameRect(const CRect&, const CChartBrush&) override {}
    void Draw3dRect(const CRect&, COLORREF, COLORREF) override {}
    void DrawFocusRect(const CRect&) override {}
    void TextOut(int x, int y, const char* text, const CChartFont&, COLORREF, UINT align) override
    {
        // The text is copied into a std::string, so the caller's buffer may change after the call.
        m_texts.push_back({x, y, text, align, m_clip});
    }
    void SelectPen(const CChartPen&) override {}
    void Polyline(const CPoint*, int) override {}

    // The texts written clipped to the rectangle, in order.
    std::vector<std::string> TextsClippedTo(const CRect& rc) const
    {
        std::vector<std::string> texts;
        for (const Text& t : m_texts)
            if (t.clip == rc)
                texts.push_back(t.text);
        return texts;
    }
    bool Wrote(const std::string& text) const
    {
        // Compares whole texts, so a part of a longer text does not count.
        for (const Text& t : m_texts)
            if (t.text == text)
                return true;
        return false;
    }

    static constexpr int kCharWidth = 8;
    std::vector<Text> m_texts;

private:
    CRect m_clip;
};
