// Each editable plot kind with points, drawn by the chart on a 96 dpi image as the user sees it.
// The pictures go to the test output folder: plot_limit.png, plot_eq.png, plot_xover.png and
// plot_roommap.png.
#include "plot_test_support.h"
#include "tesk/EqPlot.h"
#include "tesk/LimitPlot.h"
#include "tesk/QtChartPaintTarget.h"
#include "tesk/RoomMapPlot.h"
#include "tesk/XoverPlot.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

std::filesystem::path OutputFolder()
{
    const std::filesystem::path folder =
        std::filesystem::path(SORVAN_BIN_DIR) / ".." / "chart" / "test_output";
    std::filesystem::create_directories(folder);
    return folder;
}

QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

class PictureChart : public TestChart
{
public:
    using CChartCtrl::m_sel;
};

struct PlotPicture : testing::Test
{
    CChartData data;
    PictureChart chart;

    void SetUp() override { TestApp(); }

    void Frame(const char* title, bool logX, float x0, float x1, float y0, float y1)
    {
        chart.ModifyChartStyle(CHS_AUTOSCALE, FALSE);
        chart.ModifyChartStyle(CHS_Y1TITLEHORZ, TRUE);
        chart.SetMapping(logX ? CHM_LOGX : 0);
        chart.SetTitle(title);
        chart.SetXTitle(logX ? "Frequency (Hz)" : "Width (m)");
        chart.SetYTitle(logX ? "dB" : "m", CChartCtrl::YAXIS_Y1);
        chart.SetData(&data);
        chart.SetAxes(x0, x1, y0, y1, 0, 0);
    }

    // Draws the chart, then whatever the caller adds on top, and saves the picture.
    QImage Render(const char* file, const std::function<void(CChartPaintTarget&)>& extra = {})
    {
        QImage image(560, 360, QImage::Format_RGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        QtChartPaintTarget target(&image, &painter, false);
        chart.SetPrintInfo(CRect(0, 0, image.width(), image.height()));
        chart.OnDraw(&target);
        if (extra)
            extra(target);
        painter.end();
        EXPECT_TRUE(image.save(QString::fromStdString((OutputFolder() / file).string())));
        return image;
    }

    int CountColour(const QImage& image, const CRect& box, QColor c) const
    {
        int n = 0;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                n += image.pixelColor(x, y) == c;
        return n;
    }

    // Pixels a curve of colour c covers at least half: the curves are drawn smoothed, so
    // their edges blend into the plot area's background.
    int CountInk(const QImage& image, const CRect& box, QColor c) const
    {
        const QColor back = ToQColor(chart.GetColor(1));
        auto distance = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue());
        };
        int n = 0;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                n += distance(pixel, c) < distance(pixel, back);
            }
        return n;
    }
};

TEST_F(PlotPicture, LimitPlot)
{
    auto* plot = new CLimitPlot;
    plot->SetTitle("Limits");
    plot->AutoInit(4, 20.0f, 20000.0f);
    plot->GetPoint(0)->SetYMax(-8.0f);
    plot->GetPoint(1)->SetYMin(-6.0f);
    plot->GetPoint(2)->SetYMax(-14.0f);
    plot->GetPoint(3)->SetYMin(3.0f);
    data.AddPlot(plot);
    Frame("Correction limits", true, 20.0f, 20000.0f, -24.0f, 30.0f);
    const QImage image = Render("plot_limit.png");
    // The hatch fills the allowed area of a band, the lines bound it.
    const CLimitPoint* band = plot->GetPoint(1);
    const CRect inside(
        chart.XDPtoLP(band->GetLowerX()) + 3, chart.YDPtoLP(plot->GetYMax(band->GetX())) + 3,
        chart.XDPtoLP(band->GetUpperX()) - 3, chart.YDPtoLP(plot->GetYMin(band->GetX())) - 3);
    const int area = inside.Width() * inside.Height();
    const int background = CountColour(image, inside, ToQColor(chart.GetColor(1)));
    EXPECT_GT(area - background, area / 20);
    EXPECT_GT(background, area / 2);
    const int x = chart.XDPtoLP(band->GetX());
    const int top = chart.YDPtoLP(plot->GetYMax(band->GetX()));
    EXPECT_EQ(image.pixelColor(x + 20, top), ToQColor(plot->GetColor()));
}

TEST_F(PlotPicture, EqPlotWithASelectedSection)
{
    auto* plot = new CEqPlot;
    plot->SetTitle("EQ");
    plot->ModifyPlotStyle(PlotStyle::eqFullEdit, TRUE);
    plot->AddPoint(80.0f, 6.0f, 1.6f);
    plot->AddPoint(1200.0f, -9.0f, 1.3f);
    plot->AddPoint(6000.0f, 4.0f, 2.0f);
    plot->SetPlotGain(-1.0f);
    data.AddPlot(plot);
    Frame("Parametric EQ", true, 20.0f, 20000.0f, -15.0f, 10.0f);
    chart.m_sel = CChartHP{0, 1, 14, 5};
    plot->SetSelectState(TRUE);
    const QImage image = Render("plot_eq.png");
    // The curve passes the centre of the selected section at its gain.
    const int x = chart.XDPtoLP(1200.0f);
    const int y = chart.YDPtoLP(plot->GetGain(1200.0f));
    EXPECT_GT(CountInk(image, CRect(x - 1, y - 2, x + 2, y + 3), ToQColor(plot->GetColor())), 0);
    // The selected section shows its band-edge lines.
    const int edge = chart.XDPtoLP(plot->GetPoint(1)->GetUpperFreq());
    const CRect& rc = chart.GetPlotRect();
    EXPECT_GT(CountInk(image, CRect(edge, rc.top, edge + 1, rc.bottom), ToQColor(plot->GetColor())),
              rc.Height() / 2);
}

TEST_F(PlotPicture, CrossoverPlot)
{
    auto* plot = new CXoverPlot;
    plot->SetTitle("Crossovers");
    ASSERT_EQ(plot->AddPoint(300.0f, 24.0f), 0);
    ASSERT_EQ(plot->AddPoint(2500.0f, 48.0f), 1);
    ASSERT_EQ(plot->AddPoint(8000.0f, 12.0f), 2);
    data.AddPlot(plot);
    Frame("Crossover points", true, 20.0f, 20000.0f, -30.0f, 10.0f);
    const QImage image = Render("plot_xover.png");
    // The symbols cross at -6 dB at each crossover.
    for (float f : {300.0f, 2500.0f, 8000.0f}) {
        const int x = chart.XDPtoLP(f);
        const int y = chart.YDPtoLP(-6.0f);
        EXPECT_GT(CountInk(image, CRect(x - 1, y - 1, x + 2, y + 2), ToQColor(plot->GetColor())), 0)
            << f;
    }
}

TEST_F(PlotPicture, RoomMap)
{
    auto* plot = new CRoomMapPlot;
    plot->SetTitle("Listening positions");
    const float positions[][2] = {
        {1.0f, 1.0f}, {2.5f, 1.2f}, {4.0f, 1.0f}, {2.5f, 2.6f}, {1.8f, 3.2f}};
    for (const auto& p : positions)
        plot->AddPoint(p[0], p[1]);
    data.AddPlot(plot);
    Frame("Room map", false, 0.0f, 5.0f, 0.0f, 4.0f);
    // The chart draws the plot's curve; the map's points are drawn by its own three-argument
    // drawing, as a view that shows a room map does.
    const QImage image = Render("plot_roommap.png", [&](CChartPaintTarget& target) {
        target.SetClipRect(&chart.GetPlotRect());
        target.SelectPen(plot->GetSelectedPen());
        plot->OnDraw(&target, &chart, FALSE);
        target.SetClipRect(nullptr);
    });
    for (const auto& p : positions) {
        const CPoint c(chart.XDPtoLP(p[0]), chart.YDPtoLP(p[1]));
        EXPECT_EQ(image.pixelColor(c.x - 3, c.y), ToQColor(plot->GetColor()));
        EXPECT_NE(image.pixelColor(c.x, c.y), ToQColor(plot->GetColor()));
    }
}

} // namespace
