// The chart as a user sees it on screen (96 dpi and at a device pixel ratio of 2), on a 300 dpi
// page image and printed to PDF, the room map and the font set-up dialog: each picture is saved
// under <build>/screenshots and measured by the picture check.
#include "picture_support.h"
#include "tesk/ChartData.h"
#include "tesk/FontDlg.h"
#include "tesk/Plot.h"
#include "tesk/RoomMapPlot.h"

#include "qt_app_support.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace pc = picture_check;

namespace {

std::string Saved(const QImage& image, const char* name)
{
    const std::string path = (ScreenshotFolder() / name).string();
    EXPECT_TRUE(image.save(QString::fromStdString(path))) << path;
    return path;
}

// Two loudspeaker-like responses from 20 Hz to 20 kHz; the woofer peaks just below +2 dB.
struct Responses
{
    CChartData data;
    float wooferPeak = -100.0f;
    Responses()
    {
        std::vector<float> f(241), woofer(241), tweeter(241);
        for (std::size_t i = 0; i < f.size(); ++i) {
            const double hz = 20.0 * std::pow(1000.0, double(i) / 240.0);
            f[i] = static_cast<float>(hz);
            woofer[i] = static_cast<float>(
                std::max(-36.0, -10.0 * std::log10(1.0 + std::pow(hz / 2000.0, 4.0)) -
                                    10.0 * std::log10(1.0 + std::pow(40.0 / hz, 4.0)) + 2.0));
            tweeter[i] = static_cast<float>(
                std::max(-36.0, -10.0 * std::log10(1.0 + std::pow(3000.0 / hz, 4.0)) - 3.0));
            wooferPeak = std::max(wooferPeak, woofer[i]);
        }
        auto* w = new CPlot("Woofer");
        w->Attach(MakeXYCube(f, woofer), 0, 0);
        auto* t = new CPlot("Tweeter");
        t->Attach(MakeXYCube(f, tweeter), 0, 0);
        data.AddPlot(w);
        data.AddPlot(t);
    }
};

// The chart of the legend as it was laid out before: a strip only ten pixels wider than the
// widest title, although each entry starts one character in.
class NarrowLegendChart : public TestChart
{
public:
    BOOL RecalcLayout() override
    {
        const BOOL done = CChartCtrl::RecalcLayout();
        if (m_pData == nullptr || m_pDrawDC == nullptr || m_rcLegend.IsRectEmpty())
            return done;
        int widest = 0;
        for (int i = 0; i < m_pData->GetPlotCount(); ++i)
            widest = std::max<int>(
                widest, m_pDrawDC->GetTextExtent(m_fontLegend, m_pData->GetPlot(i)->GetTitle()).cx);
        m_rcLegend.left = m_rcLegend.right - (widest + 10);
        return done;
    }
};

struct Screenshots : testing::Test
{
    Responses responses;
    std::unique_ptr<TestChart> owned = std::make_unique<TestChart>();
    TestChart* chart = owned.get();

    void SetUp() override
    {
        EnsureApplication();
        Style(*chart);
    }
    void TearDown() override { chart->SetData(nullptr); }

    void Style(TestChart& c)
    {
        c.ModifyChartStyle(CHS_LEGEND | CHS_Y1TITLEHORZ | CHS_XGRID | CHS_YGRID | CHS_AUTOCOLOR,
                           TRUE);
        c.SetMapping(CHM_LOGX);
        c.SetTitle("Driver responses");
        c.SetXTitle("Frequency (Hz)");
        c.SetYTitle("dB", CChartCtrl::YAXIS_Y1);
        c.SetData(&responses.data);
    }

    // Renders onto an image of width x height logical pixels at the given resolution and
    // device pixel ratio; the facts are in the image's device pixels.
    QImage Render(int dpi, bool printer, int width, int height, double ratio, pc::ChartFacts& facts)
    {
        QImage image(static_cast<int>(width * ratio), static_cast<int>(height * ratio),
                     QImage::Format_RGB32);
        const int dotsPerMeter = static_cast<int>(std::lround(dpi / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        QPainter painter(&image);
        RecordingTarget target(&image, &painter, printer);
        const CRect rc(0, 0, width, height);
        if (printer) {
            chart->DoPrint(&target, rc);
        } else {
            chart->SetPrintInfo(rc);
            chart->OnDraw(&target);
        }
        painter.end();
        facts = pc::Scaled(FactsOf(*chart, target), ratio);
        return image;
    }

    // Whether the text was drawn (without the field padding of a label).
    bool Drew(const pc::ChartFacts& facts, const char* text) const
    {
        return std::any_of(facts.texts.begin(), facts.texts.end(), [text](const pc::DrawnText& t) {
            return t.text.substr(std::min(t.text.size(), t.text.find_first_not_of(' '))) == text;
        });
    }
};

bool HaveTool(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(Screenshots, ChartAt96Dpi)
{
    pc::ChartFacts facts;
    const QImage image = Render(96, false, 480, 320, 1.0, facts);
    Saved(image, "chart-96dpi.png");
    EXPECT_EQ(pc::Describe(pc::CheckPicture(image, facts)), "");
    EXPECT_GE(facts.xLabels.size(), 4u);
    EXPECT_TRUE(Drew(facts, "Tweeter"));
    EXPECT_TRUE(Drew(facts, "0"));
    // No curve is taken for the frame.
    for (const QColor& curve : facts.curves)
        EXPECT_NE(curve, facts.frame);
    // The woofer's peak lies inside the axis.
    EXPECT_GT(chart->GetView().m_fYMax, responses.wooferPeak);
    // The dotted grid line at 1 kHz stands out from the white plot area.
    const int x = chart->XDPtoLP(1000.0f);
    int dots = 0;
    for (int y = facts.plot.top(); y <= facts.plot.bottom(); ++y)
        dots += qGray(image.pixel(x, y)) < 200;
    EXPECT_GT(dots, facts.plot.height() / 4);
}

TEST_F(Screenshots, ChartAt300Dpi)
{
    pc::ChartFacts facts;
    const QImage image = Render(300, true, 1500, 1000, 1.0, facts);
    Saved(image, "chart-300dpi.png");
    EXPECT_EQ(pc::Describe(pc::CheckPicture(image, facts)), "");
    // The last label of the axis is kept.
    ASSERT_FALSE(facts.xLabels.empty());
    EXPECT_EQ(facts.xLabels.back().text, "20000");
    EXPECT_TRUE(Drew(facts, "Tweeter"));
}

TEST_F(Screenshots, ChartAtADevicePixelRatioOfTwo)
{
    pc::ChartFacts facts;
    const QImage image = Render(96, false, 480, 320, 2.0, facts);
    ASSERT_EQ(image.width(), 960);
    Saved(image, "chart-hidpi.png");
    EXPECT_EQ(pc::Describe(pc::CheckPicture(image, facts)), "");
    // The curves run between the chart's pixels, where the device has pixels of its own,
    // rather than in steps of two.
    ASSERT_FALSE(facts.drawnCurves.empty());
    int between = 0;
    for (const pc::DrawnCurve& curve : facts.drawnCurves)
        for (const QPointF& p : curve.points)
            between += std::fabs(p.y() - std::round(p.y())) > 0.01;
    EXPECT_GT(between, 100);
    // Drawn at the full resolution: a label's strokes are finer than two device pixels
    // somewhere, which a picture drawn at 1 and doubled never is.
    ASSERT_FALSE(facts.xLabels.empty());
    const pc::AxisLabel& label = facts.xLabels.front();
    const QRect ink = pc::InkBox(image, label.box, Qt::white);
    ASSERT_FALSE(ink.isEmpty());
    bool oddRun = false;
    for (int y = ink.top(); y <= ink.bottom() && !oddRun; ++y) {
        int run = 0;
        for (int x = ink.left(); x <= ink.right() + 1; ++x) {
            const bool dark = x <= ink.right() && qGray(image.pixel(x, y)) < 128;
            if (dark) {
                ++run;
            } else {
                oddRun = oddRun || run % 2 == 1;
                run = 0;
            }
        }
    }
    EXPECT_TRUE(oddRun);
}

TEST_F(Screenshots, ChartPrintedToPdf)
{
    const std::string pdf = (ScreenshotFolder() / "chart-print.pdf").string();
    std::remove(pdf.c_str());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setResolution(300);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    pc::ChartFacts facts;
    {
        QPainter painter(&printer);
        RecordingTarget target(&printer, &painter, true);
        const CRect rc(300, 300, 2250, 1600);
        chart->DoPrint(&target, rc);
        facts = FactsOf(*chart, target);
    }
    if (!HaveTool("pdftoppm"))
        GTEST_SKIP() << "poppler-utils is not installed";
    const std::string stem = (ScreenshotFolder() / "chart-print").string();
    ASSERT_EQ(
        std::system(("pdftoppm -r 300 -singlefile -png '" + pdf + "' '" + stem + "'").c_str()), 0);
    QImage image(QString::fromStdString(stem + ".png"));
    ASSERT_FALSE(image.isNull());
    image = image.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(image.width(), 2550);
    EXPECT_EQ(pc::Describe(pc::CheckPicture(image, facts)), "");
    EXPECT_TRUE(Drew(facts, "0"));
    EXPECT_TRUE(Drew(facts, "20000"));
}

// The check sees the faults of the chart as it used to be drawn: the legend cut off and the
// woofer flat against the top of an axis that ended inside its data.
TEST_F(Screenshots, TheCheckFindsTheOldFaults)
{
    {
        NarrowLegendChart narrow;
        Style(narrow);
        chart = &narrow;
        pc::ChartFacts facts;
        const QImage image = Render(300, true, 1500, 1000, 1.0, facts);
        const std::string found = pc::Describe(pc::CheckPicture(image, facts));
        EXPECT_NE(found.find("clipped text: \"Tweeter\""), std::string::npos) << found;
        narrow.SetData(nullptr);
        chart = owned.get();
    }
    chart->ModifyChartStyle(CHS_AUTOSCALE, FALSE);
    ASSERT_TRUE(chart->SetAxes(10.0f, 30000.0f, -36.0f, std::floor(responses.wooferPeak), 0, 0));
    {
        pc::ChartFacts facts;
        const QImage image = Render(96, false, 480, 320, 1.0, facts);
        const std::string found = pc::Describe(pc::CheckPicture(image, facts));
        EXPECT_NE(found.find("curve on the frame"), std::string::npos) << found;
    }
    // An axis down to a stop band's noise leaves the curves a strip at its top.
    ASSERT_TRUE(chart->SetAxes(10.0f, 30000.0f, -200.0f, 10.0f, 0, 0));
    pc::ChartFacts facts;
    const QImage image = Render(96, false, 480, 320, 1.0, facts);
    const std::string found = pc::Describe(pc::CheckPicture(image, facts));
    EXPECT_NE(found.find("flat curves"), std::string::npos) << found;
}

TEST_F(Screenshots, RoomMap)
{
    chart->SetData(nullptr);
    CChartData data;
    auto* plot = new CRoomMapPlot;
    plot->SetTitle("Listening positions");
    const float positions[][2] = {{1.0f, 1.0f}, {2.5f, 1.2f}, {4.0f, 1.0f}, {2.5f, 2.6f}};
    for (const auto& p : positions)
        plot->AddPoint(p[0], p[1]);
    data.AddPlot(plot);
    TestChart room;
    chart = &room;
    room.ModifyChartStyle(CHS_AUTOSCALE, FALSE);
    room.ModifyChartStyle(CHS_Y1TITLEHORZ | CHS_XGRID | CHS_YGRID, TRUE);
    room.SetTitle("Room map");
    room.SetXTitle("Width (m)");
    room.SetYTitle("m", CChartCtrl::YAXIS_Y1);
    room.SetData(&data);
    ASSERT_TRUE(room.SetAxes(0.0f, 5.0f, 0.0f, 4.0f, 0, 0));
    QImage image(560, 360, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    pc::ChartFacts facts;
    {
        QPainter painter(&image);
        RecordingTarget target(&image, &painter, false);
        room.SetPrintInfo(CRect(0, 0, image.width(), image.height()));
        room.OnDraw(&target);
        target.SetClipRect(&room.GetPlotRect());
        target.SelectPen(plot->GetSelectedPen());
        plot->OnDraw(&target, &room, FALSE);
        target.SetClipRect(nullptr);
        facts = FactsOf(room, target);
    }
    Saved(image, "roommap.png");
    EXPECT_EQ(pc::Describe(pc::CheckPicture(image, facts)), "");
    EXPECT_TRUE(Drew(facts, "4")); // both axes end on their last tick
    EXPECT_TRUE(Drew(facts, "5"));
    room.SetData(nullptr);
    chart = owned.get();
}

TEST(FontSetupScreenshot, TheSampleBoxIsWholeAtTheSizeTheLayoutGaveIt)
{
    EnsureApplication();
    CFontDlg dialog;
    LOGFONT lf{};
    lf.lfHeight = -24;
    lf.lfWeight = 700;
    std::strncpy(lf.lfFaceName, "DejaVu Sans", sizeof lf.lfFaceName - 1);
    LOGFONT small = lf;
    small.lfHeight = -12;
    dialog.AddFont("Title", lf, small);
    dialog.AddFont("Legend", small, small);
    dialog.show();
    QCoreApplication::processEvents();
    const QWidget* sample = dialog.findChild<QWidget*>(QString::number(CFontDlg::IDC_SAMPLE));
    ASSERT_NE(sample, nullptr);
    const QImage image = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
    Saved(image, "font-setup.png");

    // The sample is drawn in the frame's inside, at the frame's laid-out size.
    const CRect inside = dialog.GetSampleRect();
    EXPECT_EQ(inside.Width(), sample->width() - 2);
    EXPECT_EQ(inside.Height(), sample->height() - 2);
    pc::ChartFacts facts;
    const QRect frame = QRect(sample->mapTo(&dialog, QPoint(0, 0)), sample->size());
    const QRect white =
        QRect(inside.left, inside.top, inside.Width(), inside.Height()).translated(frame.topLeft());
    // The sample text's glyphs, centred as drawn, inside the white box.
    QFont font = CFontDlg::ToQFont(lf);
    const QFontMetrics fm(font);
    QRect glyphs = fm.boundingRect(white, Qt::AlignCenter | Qt::TextSingleLine, "AaBbCc123");
    facts.texts.push_back({"AaBbCc123", glyphs, white});
    EXPECT_TRUE(image.rect().contains(frame)) << "the sample box is whole";
    EXPECT_EQ(pc::Describe(pc::CheckPicture(image, facts)), "");
    // Ink of the sample reaches no nearer than a pixel to the box's bottom edge.
    const QRect ink = pc::InkBox(image, white, Qt::white);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LT(ink.bottom(), white.bottom());
    dialog.hide();
}

} // namespace
