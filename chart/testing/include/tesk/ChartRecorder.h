#pragma once

// A Qt paint target that also notes where each text and each line went, in which order and
// under which clipping, so that the picture check can measure a rendered chart; and the facts
// of a chart drawn through it. Header only: its users link the chart library.
#include "tesk/ChartCtrl.h"
#include "tesk/ChartData.h"
#include "tesk/PictureCheck.h"
#include "tesk/Plot.h"
#include "tesk/QtChartPaintTarget.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPointF>

#include <algorithm>
#include <string>
#include <vector>

class RecordingTarget : public QtChartPaintTarget
{
public:
    struct Text
    {
        std::string text;
        QRect glyphs; // the glyphs' bounding box
        QRect cell;   // the advance times the line height
        QRect clip;
        QPoint anchor;
        UINT align;
        int order;
    };
    struct Line
    {
        COLORREF color;
        std::vector<QPointF> points; // through the pixel centres, as drawn
        QRect clip;
        int order;
    };

    RecordingTarget(QPaintDevice* device, QPainter* painter, bool printing)
        : QtChartPaintTarget(device, painter, printing), m_pDevice(device)
    {
    }

    void SetClipRect(const CRect* rc) override
    {
        m_clip = rc != nullptr ? QRect(rc->left, rc->top, rc->Width(), rc->Height()) : QRect();
        QtChartPaintTarget::SetClipRect(rc);
    }

    void SelectPen(const CChartPen& pen) override
    {
        m_recordedPen = pen;
        QtChartPaintTarget::SelectPen(pen);
    }

    void PolylineF(const CChartPointF* points, int count) override
    {
        QtChartPaintTarget::PolylineF(points, count);
        if (count < 2 || !m_recordedPen.m_bValid)
            return;
        Line line{m_recordedPen.m_color, {}, m_clip, m_nOrder++};
        const int width = m_recordedPen.m_bGeometric ? std::max(1, m_recordedPen.m_nWidth) : 1;
        const double centre = width % 2 == 1 ? 0.5 : 0.0;
        for (int i = 0; i < count; ++i)
            line.points.emplace_back(points[i].x + centre, points[i].y + centre);
        m_lines.push_back(std::move(line));
    }

    void TextOut(int x, int y, const char* text, const CChartFont& font, COLORREF color,
                 UINT align) override
    {
        QtChartPaintTarget::TextOut(x, y, text, font, color, align);
        if (text == nullptr || *text == '\0')
            return;
        // The same placement as the target's own drawing.
        const QFontMetrics fm(ToQFont(font), m_pDevice);
        const QString s = QString::fromUtf8(text);
        const int width = fm.horizontalAdvance(s);
        int dx = 0;
        if ((align & TA_CENTER) == TA_CENTER)
            dx = -width / 2;
        else if ((align & TA_RIGHT) == TA_RIGHT)
            dx = -width;
        const int dy = (align & TA_BOTTOM) != 0 ? -fm.height() : 0;
        QRect cell(dx, dy, width, fm.height());
        QRect glyphs = fm.boundingRect(s).translated(dx, dy + fm.ascent());
        if (font.m_lf.lfEscapement == 900) {
            // Turned a quarter to the left round the anchor.
            auto turn = [](const QRect& r) {
                return QRect(r.top(), -r.right() - 1, r.height(), r.width());
            };
            cell = turn(cell);
            glyphs = turn(glyphs);
        }
        m_texts.push_back({text, glyphs.translated(x, y), cell.translated(x, y), m_clip,
                           QPoint(x, y), align, m_nOrder++});
    }

    std::vector<Text> m_texts;
    std::vector<Line> m_lines;

private:
    QPaintDevice* m_pDevice;
    QRect m_clip;
    CChartPen m_recordedPen;
    int m_nOrder = 0;
};

inline QRect QRectOf(const CRect& rc)
{
    return QRect(rc.left, rc.top, rc.Width(), rc.Height());
}

inline QColor QColorOf(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// What a chart drew through the target: every text, the X labels (centred on the X axis
// strip), the plot area with its curves' colours and the curves themselves: the lines drawn
// inside the plot area in a visible plot's colour.
inline picture_check::ChartFacts FactsOf(const CChartCtrl& chart, const RecordingTarget& target)
{
    picture_check::ChartFacts facts;
    const QRect xAxis = QRectOf(chart.GetXAxisRect());
    for (const RecordingTarget::Text& t : target.m_texts) {
        facts.texts.push_back({t.text, t.glyphs, t.clip, t.order});
        if ((t.align & TA_CENTER) == TA_CENTER && xAxis.contains(t.anchor))
            facts.xLabels.push_back({t.text, t.anchor.x(), t.cell.adjusted(-2, 0, 2, 0)});
    }
    facts.plot = QRectOf(chart.GetPlotRect());
    facts.background = QColorOf(chart.GetColor(1));
    facts.frame = QColorOf(chart.GetColor(7));
    std::vector<COLORREF> shown;
    if (const CChartData* data = chart.GetData())
        for (int i = 0; i < data->GetPlotCount(); ++i) {
            facts.curves.push_back(QColorOf(data->GetPlot(i)->GetColor()));
            if (data->GetPlot(i)->IsVisible())
                shown.push_back(data->GetPlot(i)->GetColor());
        }
    for (const RecordingTarget::Line& line : target.m_lines)
        if (line.clip == facts.plot &&
            std::find(shown.begin(), shown.end(), line.color) != shown.end())
            facts.drawnCurves.push_back({QColorOf(line.color), line.points, line.order});
    return facts;
}
