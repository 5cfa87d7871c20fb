#pragma once

// The chart's paint target over Qt: a widget, a QImage or a QPrinter, measured with the
// device's own resolution and drawn with QPainter.
#include "tesk/ChartPaintTarget.h"

class QPaintDevice;
class QPainter;
class QFont;

class QtChartPaintTarget : public CChartPaintTarget
{
public:
    // Without a painter the target only measures.
    QtChartPaintTarget(QPaintDevice* device, QPainter* painter, bool printing);

    int GetLogPixelsX() const override;
    int GetLogPixelsY() const override;
    bool IsPrinting() const override { return m_bPrinting; }
    bool CreateFont(CChartFont& font, const LOGFONT& lf, bool pointFont,
                    TEXTMETRIC& metrics) override;
    CSize GetTextExtent(const CChartFont& font, const char* text) override;
    bool RectVisible(const CRect& rc) const override;
    void SetClipRect(const CRect* rc) override;
    void PatBlt(const CRect& rc, const CChartBrush& brush) override;
    void FrameRect(const CRect& rc, const CChartBrush& brush) override;
    void Draw3dRect(const CRect& rc, COLORREF topLeft, COLORREF bottomRight) override;
    void DrawFocusRect(const CRect& rc) override;
    void TextOut(int x, int y, const char* text, const CChartFont& font, COLORREF color,
                 UINT align) override;
    void SelectPen(const CChartPen& pen) override { m_pen = pen; }
    void Polyline(const CPoint* points, int count) override;
    void PolylineF(const CChartPointF* points, int count) override;

    // The Qt font a chart font stands for on this device.
    QFont ToQFont(const CChartFont& font) const;

private:
    QPaintDevice* m_pDevice;
    QPainter* m_pPainter;
    bool m_bPrinting;
    CChartPen m_pen;
};
