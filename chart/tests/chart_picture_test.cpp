// A chart of two responses on a logarithmic frequency axis, rendered to images on screen terms
// (96 dpi) and printer terms (300 dpi). The pictures are written to the test output folder.
#include "chart_test_support.h"
#include "tesk/ChartWidget.h"
#include "tesk/QtChartPaintTarget.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace {

QApplication& App()
{
    return TestApp();
}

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

// Two loudspeaker-like responses from 20 Hz to 20 kHz.
struct TwoResponses
{
    CChartData data;
    TwoResponses()
    {
        std::vector<float> f(241), woofer(241), tweeter(241);
        for (std::size_t i = 0; i < f.size(); ++i) {
            const double hz = 20.0 * std::pow(1000.0, double(i) / 240.0);
            f[i] = static_cast<float>(hz);
            const double lo = hz / 2000.0;
            const double hi = 3000.0 / hz;
            woofer[i] = static_cast<float>(
                std::max(-36.0, -10.0 * std::log10(1.0 + std::pow(lo, 4.0)) -
                                    10.0 * std::log10(1.0 + std::pow(40.0 / hz, 4.0)) + 2.0));
            tweeter[i] = static_cast<float>(
                std::max(-36.0, -10.0 * std::log10(1.0 + std::pow(hi, 4.0)) - 3.0));
        }
        auto* w = new CPlot("Woofer");
        w->Attach(MakeXYCube(f, woofer), 0, 0);
        auto* t = new CPlot("Tweeter");
        t->Attach(MakeXYCube(f, tweeter), 0, 0);
        data.AddPlot(w);
        data.AddPlot(t);
    }
};

struct PictureFixture : testing::Test
{
    TwoResponses responses;
    TestChart chart;

    void SetUp() override
    {
        App();
        chart.ModifyChartStyle(CHS_LEGEND | CHS_Y1TITLEHORZ, TRUE);
        chart.SetMapping(CHM_LOGX);
        chart.SetTitle("Driver responses");
        chart.SetXTitle("Frequency (Hz)");
        chart.SetYTitle("dB", CChartCtrl::YAXIS_Y1);
        chart.SetData(&responses.data);
    }

    QImage Render(int dpi, bool printer, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        const int dotsPerMeter = static_cast<int>(std::lround(dpi / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        // On screen what stays magenta was not painted; a printer draws on a white page.
        image.fill(printer ? Qt::white : Qt::magenta);
        QPainter painter(&image);
        QtChartPaintTarget target(&image, &painter, printer);
        const CRect rc(0, 0, width, height);
        if (printer) {
            chart.DoPrint(&target, rc);
        } else {
            chart.SetPrintInfo(rc);
            chart.OnDraw(&target);
        }
        painter.end();
        return image;
    }

    int CountInColumn(const QImage& image, int x, int top, int bottom, QColor c) const
    {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            n += image.pixelColor(x, y) == c;
        return n;
    }

    // The rules of the paint on one image, at the chart's own positions.
    void CheckRules(const QImage& image)
    {
        const QColor axis = ToQColor(chart.GetColor(7));
        const QColor grid = ToQColor(chart.GetColor(8));
        const CRect& g = chart.GetGridRect();
        const int w = chart.GetLineWidth();
        ASSERT_FALSE(g.IsRectEmpty());
        for (int x = 0; x < image.width(); x += 7)
            for (int y = 0; y < image.height(); y += 7)
                ASSERT_NE(image.pixelColor(x, y), QColor(Qt::magenta)) << x << "," << y;

        // The frame: one line width of axis colour round the plot area.
        for (int i = 0; i < w; ++i) {
            EXPECT_EQ(CountInColumn(image, g.left + i, g.top, g.bottom, axis), g.Height());
            EXPECT_EQ(CountInColumn(image, g.right - 1 - i, g.top, g.bottom, axis), g.Height());
        }

        // Dotted grid lines at labelled X ticks only (no minor grid by default).
        const int x1000 = chart.XDPtoLP(1000.0f);
        const int x200 = chart.XDPtoLP(200.0f);
        const int inner = g.Height() - 2 * w;
        EXPECT_GT(CountInColumn(image, x1000, g.top + w, g.bottom - w, grid), inner / 8);
        EXPECT_LT(CountInColumn(image, x200, g.top + w, g.bottom - w, grid), inner / 16);

        // Ticks hang from the axis strip: majors longer than minors.
        const CRect& xa = chart.GetXAxisRect();
        const int major = chart.GetChartMetrics(6);
        const int minor = chart.GetChartMetrics(7);
        EXPECT_EQ(CountInColumn(image, x1000, xa.top, xa.top + major, axis), major);
        EXPECT_EQ(CountInColumn(image, x200, xa.top, xa.top + minor, axis), minor);
        EXPECT_EQ(image.pixelColor(x200, xa.top + minor + 1), ToQColor(chart.GetColor(1)));

        // Labels, measured as runs of ink in the text rows: each is centred on a labelled tick,
        // apart from its neighbours; some labels are left out where they would crowd, and the
        // last labelled tick keeps its label.
        const int textTop = xa.top + major + 1;
        const int textBottom = textTop + chart.GetChartMetrics(19);
        const int cx = chart.GetChartMetrics(18);
        std::vector<std::pair<int, int>> runs;
        int gapRun = cx;
        for (int x = 0; x < image.width(); ++x) {
            bool dark = false;
            for (int y = textTop; y < std::min(textBottom, image.height()) && !dark; ++y)
                dark = qGray(image.pixel(x, y)) < 128;
            if (dark && gapRun >= (cx + 1) / 2)
                runs.emplace_back(x, x);
            if (dark)
                runs.back().second = x;
            gapRun = dark ? 0 : gapRun + 1;
        }
        std::vector<int> ticks;
        for (int i = 0; i < chart.GetLabelCount(LXYZ_X); ++i) {
            const CChartLabelInfo* label = chart.GetLabelInfo(LXYZ_X, i);
            if (label->m_nFlags == 2 && label->m_fValue >= chart.GetView().m_fXMin &&
                label->m_fValue <= chart.GetView().m_fXMax)
                ticks.push_back(chart.XDPtoLP(label->m_fValue));
        }
        ASSERT_FALSE(ticks.empty());
        EXPECT_GT(runs.size(), 3u);
        EXPECT_LT(runs.size(), ticks.size()) << "the picture should show the skip rule";
        const double tolerance = std::max(2.0, 0.15 * chart.GetChartMetrics(19));
        for (auto [l, r] : runs) {
            const double centre = (l + r + 1) / 2.0;
            const auto nearest = std::min_element(ticks.begin(), ticks.end(), [&](int a, int b) {
                return std::fabs(a + 0.5 - centre) < std::fabs(b + 0.5 - centre);
            });
            EXPECT_LE(std::fabs(*nearest + 0.5 - centre), tolerance) << l << ".." << r;
        }
        const double lastCentre = (runs.back().first + runs.back().second + 1) / 2.0;
        EXPECT_LE(std::fabs(ticks.back() + 0.5 - lastCentre), tolerance);
    }
};

TEST_F(PictureFixture, ScreenAt96Dpi)
{
    const QImage image = Render(96, false, 480, 320);
    EXPECT_EQ(chart.GetLineWidth(), 1);
    EXPECT_FLOAT_EQ(chart.GetView().m_fXMin, 10.0f);
    EXPECT_FLOAT_EQ(chart.GetView().m_fXMax, 30000.0f);
    CheckRules(image);
    ASSERT_TRUE(image.save(QString::fromStdString((OutputFolder() / "chart_96dpi.png").string())));
}

TEST_F(PictureFixture, PrinterAt300Dpi)
{
    const QImage image = Render(300, true, 1500, 1000);
    EXPECT_EQ(chart.GetLineWidth(), 2);
    CheckRules(image);
    // The plot pens are a quarter millimetre on the page, and the screen widths come back.
    int normal = 0;
    int selected = 0;
    responses.data.GetPlot(0)->GetLineWidths(normal, selected);
    EXPECT_EQ(normal, 300 * 10 / 254 / 4);
    ASSERT_TRUE(image.save(QString::fromStdString((OutputFolder() / "chart_300dpi.png").string())));
    Render(96, false, 480, 320);
    responses.data.GetPlot(0)->GetLineWidths(normal, selected);
    EXPECT_EQ(normal, 1);
    EXPECT_EQ(selected, 2);
}

TEST_F(PictureFixture, TwoLockedCursorsOnTheSelectedPlot)
{
    chart.SetXAxisUnits("Hz");
    chart.SetYAxisUnits(CChartCtrl::YAXIS_Y1, "dB");
    for (int i = 0; i < 2; ++i)
        responses.data.GetPlot(i)->ModifyPlotStyle(PlotStyle::selectable, TRUE);
    Render(96, false, 480, 320); // lays the chart out
    ASSERT_TRUE(chart.SelectPlot(CChartHP{1, -1, CHK_PLOT, 0}, FALSE));
    chart.ShowVertLockCursors();
    chart.SetCursorsAt(1000.0f, 5000.0f);
    const QImage image = Render(96, false, 480, 320);
    ASSERT_TRUE(
        image.save(QString::fromStdString((OutputFolder() / "chart_cursors.png").string())));

    // Each cursor is a dotted line across the plot area with a square on the selected plot.
    const CRect& plot = chart.GetPlotRect();
    const QColor background = ToQColor(chart.GetColor(1));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const int px = chart.XDPtoLP(chart.GetCursorXPos(i));
        const int py = chart.YDPtoLP(chart.GetCursorYPos(i));
        const int dark =
            plot.Height() - CountInColumn(image, px, plot.top, plot.bottom, background);
        EXPECT_GT(dark, plot.Height() / 3);
        EXPECT_LT(dark, plot.Height()); // dotted, not solid
        EXPECT_NE(image.pixelColor(px - 3, py), background);
        EXPECT_NE(image.pixelColor(px + 3, py), background);
    }
    EXPECT_LT(chart.GetCursorYPos(0), chart.GetCursorYPos(1)); // the tweeter rises
    // The selected plot is drawn with the wider pen: its smoothed edges cover about two
    // pixels of a column between them. The tweeter's green blends with the white into
    // greenish pixels (the dark red woofer into pinks); the coverage is read from the red.
    const int x = chart.XDPtoLP(8000.0f);
    const QColor tweeter = ToQColor(responses.data.GetPlot(1)->GetColor());
    ASSERT_EQ(tweeter, ToQColor(RGB(0, 128, 0)));
    double covered = 0.0;
    for (int y = plot.top; y < plot.bottom; ++y) {
        const QColor c = image.pixelColor(x, y);
        if (c.green() - c.red() > 8)
            covered += (255.0 - c.red()) / 255.0;
    }
    EXPECT_GT(covered, 1.5);
    EXPECT_LT(covered, 2.5);
}

TEST_F(PictureFixture, TheWidgetPaintsTheSameModel)
{
    CChartCtrl own;
    own.SetMapping(CHM_LOGX);
    own.SetData(&responses.data);
    ChartWidget widget(&own);
    widget.resize(480, 320);
    const QImage image = widget.grab().toImage();
    EXPECT_EQ(image.width(), 480);
    EXPECT_FALSE(own.GetPlotRect().IsRectEmpty());
    EXPECT_EQ(own.GetLabelCount(LXYZ_X) > 0, true);
    own.SetData(nullptr);
}

} // namespace
