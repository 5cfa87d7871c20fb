#pragma once

// Fakes for the chart's tests: a paint target with fixed metrics that counts what it is asked,
// a host that records invalidations, and a chart whose protected parts a test can reach.
#include "tesk/ChartCtrl.h"
#include "tesk/FloatArray.h"

#include <QApplication>

#include <cstring>
#include <string>
#include <vector>

// Every font: average width 8, height |lfHeight| + 4 (16 for the default -12), no leading;
// a text is 8 pixels per character wide.
class FixedMetricsTarget : public CChartPaintTarget
{
public:
    explicit FixedMetricsTarget(int dpi = 96, bool printing = false)
        : m_nDpi(dpi), m_bPrinting(printing)
    {
    }

    int GetLogPixelsX() const override { return m_nDpi; }
    int GetLogPixelsY() const override { return m_nDpi; }
    bool IsPrinting() const override { return m_bPrinting; }
    bool CreateFont(CChartFont& font, const LOGFONT& lf, bool pointFont,
                    TEXTMETRIC& metrics) override
    {
        ++m_nFontsCreated;
        font.m_bValid = true;
        font.m_lf = lf;
        font.m_bPointFont = pointFont;
        metrics.tmAveCharWidth = m_nCharWidth;
        metrics.tmHeight = (lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight) + 4;
        metrics.tmExternalLeading = 0;
        return true;
    }
    CSize GetTextExtent(const CChartFont& font, const char* text) override
    {
        const LONG h = font.m_lf.lfHeight;
        return CSize(static_cast<LONG>(std::strlen(text)) * m_nCharWidth, (h < 0 ? -h : h) + 4);
    }
    void SetClipRect(const CRect*) override {}
    void PatBlt(const CRect& rc, const CChartBrush&) override { m_patBlts.push_back(rc); }
    void FrameRect(const CRect&, const CChartBrush&) override {}
    void Draw3dRect(const CRect&, COLORREF, COLORREF) override {}
    void DrawFocusRect(const CRect& rc) override { m_focusRects.push_back(rc); }
    void TextOut(int x, int y, const char* text, const CChartFont&, COLORREF, UINT) override
    {
        m_texts.push_back({x, y, text});
    }
    void SelectPen(const CChartPen&) override {}
    void Polyline(const CPoint*, int) override {}

    struct Text
    {
        int x;
        int y;
        std::string text;
    };
    int m_nDpi;
    bool m_bPrinting;
    int m_nCharWidth = 8;
    int m_nFontsCreated = 0;
    std::vector<CRect> m_patBlts;
    std::vector<CRect> m_focusRects;
    std::vector<Text> m_texts;
};

class RecordingHost : public CChartHost
{
public:
    explicit RecordingHost(CRect client = CRect(0, 0, 400, 300)) : m_client(client) {}

    bool HasWindow() const override { return m_bWindow; }
    CRect GetClientRect() const override { return m_client; }
    void InvalidateRect(const CRect* rc, bool erase) override
    {
        m_invalidated.push_back({rc != nullptr ? *rc : m_client, erase});
    }
    std::unique_ptr<CChartPaintTarget> CreateMeasureTarget() override
    {
        ++m_nMeasureTargets;
        auto target = std::make_unique<FixedMetricsTarget>();
        m_pLastTarget = target.get();
        return target;
    }

    struct Invalidation
    {
        CRect rc;
        bool erase;
    };
    bool m_bWindow = true;
    CRect m_client;
    int m_nMeasureTargets = 0;
    FixedMetricsTarget* m_pLastTarget = nullptr;
    std::vector<Invalidation> m_invalidated;
};

// The chart with its protected parts open to the tests.
class TestChart : public CChartCtrl
{
public:
    using CChartCtrl::BeginTrackToolTip;
    using CChartCtrl::CalcXBoundsVector;
    using CChartCtrl::CalcYBoundsVector;
    using CChartCtrl::EndTrackToolTip;
    using CChartCtrl::m_axes;
    using CChartCtrl::m_bAxesValid;
    using CChartCtrl::m_bLabelsDirty;
    using CChartCtrl::m_bLayoutDirty;
    using CChartCtrl::m_bLinear;
    using CChartCtrl::m_bZoomRectShown;
    using CChartCtrl::m_dwChartStyle;
    using CChartCtrl::m_lfYTitle;
    using CChartCtrl::m_nLegendWidth;
    using CChartCtrl::m_nXLabelFirstHalf;
    using CChartCtrl::m_nYLabelsWidth;
    using CChartCtrl::m_pDrawDC;
    using CChartCtrl::m_pTrackObject;
    using CChartCtrl::m_rcDragStart;
    using CChartCtrl::m_rcLegend;
    using CChartCtrl::m_rcPlot;
    using CChartCtrl::m_rcPrint;
    using CChartCtrl::m_rcYAxis;
    using CChartCtrl::m_rcYTitle;
    using CChartCtrl::m_sizeLabels;
    using CChartCtrl::m_sizeLegend;
    using CChartCtrl::m_sizeYTitle;
    using CChartCtrl::m_view;
    using CChartCtrl::RecalcLinearLabels;
    using CChartCtrl::RecalcLogLabels;
    using CChartCtrl::SetCursor;
    using CChartCtrl::TrackToolTip;
    using CChartCtrl::UpdateAsyncChanges;

    void SetPlotRect(const CRect& rc) { m_rcPlot = rc; }
};

// A cube of one face: column 0 Y, column 1 X.
inline CFloatDataCube* MakeXYCube(const std::vector<float>& x, const std::vector<float>& y)
{
    auto* cube = new CFloatDataCube;
    const int rows = static_cast<int>(y.size());
    cube->m_nSize[0] = rows;
    cube->m_nSize[1] = 2;
    cube->m_nSize[2] = 1;
    cube->m_array.SetSize(rows * 2);
    for (int i = 0; i < rows; ++i) {
        cube->m_array[i] = y[static_cast<std::size_t>(i)];
        cube->m_array[rows + i] = x[static_cast<std::size_t>(i)];
    }
    return cube;
}

// The one application of the test program, made by the first test that draws with Qt and
// deleted by the test environment before the program's statics go (the input devices QTest
// makes must not outlive the window system).
inline QApplication*& TestAppPointer()
{
    static QApplication* app = nullptr;
    return app;
}

inline QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "Tesk_tests";
    static char* argv[] = {name, nullptr};
    QApplication*& app = TestAppPointer();
    if (app == nullptr)
        app = new QApplication(argc, argv);
    return *app;
}
