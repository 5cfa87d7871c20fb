#pragma once

// A Qt paint target that also notes where each text went and under which clipping, so that the
// picture check can measure a rendered chart; and the facts of a chart drawn through it.
#include "chart_test_support.h"
#include "tesk/ChartData.h"
#include "tesk/PictureCheck.h"
#include "tesk/QtChartPaintTarget.h"

#include <QFontMetrics>
#include <QPaintDevice>

#include <filesystem>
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
        m_texts.push_back(
            {text, glyphs.translated(x, y), cell.translated(x, y), m_clip, QPoint(x, y), align});
    }

    std::vector<Text> m_texts;

private:
    QPaintDevice* m_pDevice;
    QRect m_clip;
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
// strip) and the plot area with its curves.
inline picture_check::ChartFacts FactsOf(const CChartCtrl& chart, const RecordingTarget& target)
{
    picture_check::ChartFacts facts;
    const QRect xAxis = QRectOf(chart.GetXAxisRect());
    for (const RecordingTarget::Text& t : target.m_texts) {
        facts.texts.push_back({t.text, t.glyphs, t.clip});
        if ((t.align & TA_CENTER) == TA_CENTER && xAxis.contains(t.anchor))
            facts.xLabels.push_back({t.text, t.anchor.x(), t.cell.adjusted(-2, 0, 2, 0)});
    }
    facts.plot = QRectOf(chart.GetPlotRect());
    facts.background = QColorOf(chart.GetColor(1));
    facts.frame = QColorOf(chart.GetColor(7));
    if (const CChartData* data = chart.GetData())
        for (int i = 0; i < data->GetPlotCount(); ++i)
            facts.curves.push_back(QColorOf(data->GetPlot(i)->GetColor()));
    return facts;
}

// The named pictures of the chart for a reader and for later comparison:
// <build>/screenshots/<name>.png.
inline std::filesystem::path ScreenshotFolder()
{
    const std::filesystem::path folder =
        std::filesystem::path(SORVAN_BIN_DIR) / ".." / "screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}
