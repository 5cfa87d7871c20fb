// The chart view's logic without its window: view switching over the shared limits, the axes
// dialog, shared styles, point deletion, zoom keeping and the printer's orientation.
#include "widgets/ui/TavoChartViewModel.h"

#include "tesk/ChartParent.h"
#include "tesk/EqPlot.h"
#include "tesk/LimitPlot.h"
#include "tesk/QtChartPaintTarget.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>

#include <testing/TempFolder.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Only records what the model reports and passes nothing on, so a test with a second view has to
// update that view itself.
struct RecordingViewSite : IChartViewSite
{
    void UpdateOtherViews(int hint) override { hints.push_back(hint); }
    void SetWorkspaceModified() override { ++modified; }
    std::vector<int> hints;
    int modified = 0;
};

// Stores the code and the plot of each notification at the same index of the two vectors, so
// codes[1] and plots[1] belong together.
struct NotifyRecorder : CChartParent
{
    long OnChartNotify(UINT id, NMHDR* record) override
    {
        EXPECT_EQ(id, CChartCtrl::controlId);
        codes.push_back(record->code);
        // The cast relies on each notification reaching this parent being an NMCHARTPLOT that
        // begins with its NMHDR.
        plots.push_back(reinterpret_cast<NMCHARTPLOT*>(record)->pPlot);
        return 0;
    }
    std::vector<UINT> codes;
    std::vector<CPlot*> plots;
};

// The chart with its last hit test open to the tests.
struct OpenChart : CChartCtrl
{
    using CChartCtrl::m_hit;
};

// A frequency response from 10 Hz to 24 kHz with values from -40 to 90.
TInstancePtr<CPlot> Response()
{
    // The cube is 4 by 2 by 1, eight values in one array: the levels at 0 to 3 and their
    // frequencies at 4 to 7. The third point, for example, has 90 at index 2 and 1000 at index 6.
    TInstancePtr<CFloatDataCube> cube(new CFloatDataCube);
    const std::vector<float> x{10, 100, 1000, 24000}, y{-40, 0, 90, 10};
    cube->m_nSize[0] = 4;
    cube->m_nSize[1] = 2;
    cube->m_nSize[2] = 1;
    cube->m_array.SetSize(8);
    for (int i = 0; i < 4; ++i) {
        cube->m_array.SetAt(i, y[static_cast<std::size_t>(i)]);
        cube->m_array.SetAt(4 + i, x[static_cast<std::size_t>(i)]);
    }
    TInstancePtr<CPlot> plot(new CPlot("Response"));
    plot->Attach(cube.get(), 0, 0);
    return plot;
}

struct ChartViewFixture : testing::Test
{
    OpenChart chart;
    CTavoChartData data;
    CChartAxisState axes;
    RecordingViewSite site;
    // Built from the four members above, so it has to be declared after them: members are
    // constructed in order of declaration.
    CTavoChartViewModel view{chart, data, axes, site};

    void SetUp() override
    {
        // The four pairs are used by view type: 0 holds the frequency range, 1 the gain, 2 the
        // time in ms and 3 the vertical range of the time views. Each pair differs from the data's
        // bounds, so a test can tell which source an axis used.
        axes.m_fLimits[0][0] = 20;
        axes.m_fLimits[0][1] = 20000;
        axes.m_fLimits[1][0] = -30;
        axes.m_fLimits[1][1] = 20;
        axes.m_fLimits[2][0] = 0;
        axes.m_fLimits[2][1] = 50;
        axes.m_fLimits[3][0] = -1;
        axes.m_fLimits[3][1] = 1;
        TInstancePtr<CPlot> plot = Response();
        data.AddPlot(plot.get());
        chart.SetData(&data);
    }
    // The data is declared after the chart and so is destroyed first. Detaching it here keeps the
    // chart from holding a pointer to data that is gone.
    void TearDown() override { chart.SetData(nullptr); }
};

TEST_F(ChartViewFixture, PhaseViewKeepsTheFrequencyLimitsUnlessTheyAreAutomatic)
{
    view.SwitchToViewType(3);
    EXPECT_EQ(view.GetViewType(), 3);
    EXPECT_EQ(data.GetViewType(), 3);
    // The frequency axis takes the stored 20 to 20000, while the vertical axis takes -40 to 90,
    // the lowest and highest value in Response().
    CZoomData z = chart.GetAxes();
    EXPECT_EQ(z.m_fXMin, 20);
    EXPECT_EQ(z.m_fXMax, 20000);
    EXPECT_EQ(z.m_fYMin, -40) << "the angle axis follows the data";
    EXPECT_EQ(z.m_fYMax, 90);
    EXPECT_STREQ(chart.GetTitle(), "Phase Response");
    EXPECT_STREQ(chart.GetYAxisUnits(CChartCtrl::YAXIS_Y1), "deg");
    EXPECT_EQ(chart.GetMapping() & CHM_LOGX, CHM_LOGX);

    // With the flag set for pair 0, the frequency axis changes to the data's own 10 to 24000. The
    // view has to be switched again, even to the same type, to apply it.
    axes.m_bAuto[0] = 1;
    view.SwitchToViewType(3);
    z = chart.GetAxes();
    EXPECT_EQ(z.m_fXMin, 10);
    EXPECT_EQ(z.m_fXMax, 24000);
}

TEST_F(ChartViewFixture, EachViewTakesItsAxesFromItsLimitPairs)
{
    struct Case
    {
        int type;
        CZoomData axes;
        const char* xUnits;
        int mapping;
    };
    // Type 2 uses pairs 0 and 1. Types 0 and 1 share pairs 2 and 3. Type 4 combines pair 0 across
    // with pair 2 upwards, so its vertical axis runs from 0 to 50.
    for (const Case& c :
         {Case{2, {20, 20000, -30, 20, 0, 0}, "Hz", CHM_LOGX},
          Case{0, {0, 50, -1, 1, 0, 0}, "ms", 0}, Case{1, {0, 50, -1, 1, 0, 0}, "ms", 0},
          Case{4, {20, 20000, 0, 50, 0, 0}, "Hz", CHM_LOGX}}) {
        SCOPED_TRACE(c.type);
        view.SwitchToViewType(c.type);
        const CZoomData z = chart.GetAxes();
        EXPECT_EQ(z.m_fXMin, c.axes.m_fXMin);
        EXPECT_EQ(z.m_fXMax, c.axes.m_fXMax);
        EXPECT_EQ(z.m_fYMin, c.axes.m_fYMin);
        EXPECT_EQ(z.m_fYMax, c.axes.m_fYMax);
        EXPECT_STREQ(chart.GetXAxisUnits(), c.xUnits);
        // Compares the whole mapping and not just one bit, so a logarithmic axis left over from
        // the previous case would fail the time views, which expect 0.
        EXPECT_EQ(chart.GetMapping(), c.mapping);
    }
}

TEST(GainAxisTest, TheAxisRunsFromAboveThePeakDownToTheCurvesOrTheFloor)
{
    struct Case
    {
        const char* name;
        float lowest, highest;
        float low, high;
    };
    const Case cases[] = {
        // Crossover filters: 0 dB in their bands, their stop bands down to numerical noise.
        {"a stop band's noise", -200.0f, 0.5f, -60.0f, 10.0f},
        {"drivers within the floor", -36.0f, 1.98f, -40.0f, 10.0f},
        {"a room correction of a few dB", -4.2f, 3.3f, -6.0f, 6.0f},
        {"measured levels all below 0 dB", -48.0f, -21.0f, -50.0f, -15.0f},
        {"a level line", -3.0f, -3.0f, -4.0f, -2.0f},
        {"exactly the floor", -60.0f, 0.0f, -70.0f, 10.0f},
    };
    // The first case shows the floor at work: with a peak of 0.5 dB, noise at -200 dB doesn't
    // stretch the axis, which ends at -60. In the second the curves stop at -36, so the axis ends
    // at -40.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GainAxis axis = FitGainAxis(c.lowest, c.highest);
        EXPECT_FLOAT_EQ(axis.low, c.low);
        EXPECT_FLOAT_EQ(axis.high, c.high);
        EXPECT_GT(axis.high, c.highest) << "the peak stays off the frame";
        // Caps the height of the axis however deep the curves go. With a floor of 60 dB that is
        // 80, which the last case reaches exactly with -70 to 10.
        EXPECT_LE(axis.high - axis.low, kGainFloorDb + 20.0f);
    }
    // Bounds of no data come back as they are.
    const GainAxis empty = FitGainAxis(3.4028235e38f, -1.1754944e-38f);
    EXPECT_EQ(empty.low, 3.4028235e38f);
    EXPECT_EQ(empty.high, -1.1754944e-38f);
}

// The frequency view's automatic gain axis follows the curves' levels: a response from -40
// to 90 dB gets the 60 dB under its peak, not the data's bounds.
TEST_F(ChartViewFixture, TheAutomaticGainAxisEndsAFloorBelowThePeak)
{
    axes.m_bAuto[1] = 1;
    view.SwitchToViewType(2);
    CZoomData z = chart.GetAxes();
    // The peak is 90, so the axis starts 60 below it at 30, although the data goes down to -40.
    // The top is 100, a step above the peak.
    EXPECT_EQ(z.m_fYMin, 30);
    EXPECT_EQ(z.m_fYMax, 100);
    // Fixed limits stay as they are.
    axes.m_bAuto[1] = 0;
    // The cleared flag takes effect only when the view type is applied again.
    view.SwitchToViewType(2);
    z = chart.GetAxes();
    EXPECT_EQ(z.m_fYMin, -30);
    EXPECT_EQ(z.m_fYMax, 20);
}

// A window of 400 x 300 drawn through Qt, so that the chart has a plot area.
class ImageHost : public CChartHost
{
public:
    bool HasWindow() const override { return true; }
    CRect GetClientRect() const override { return CRect(0, 0, 400, 300); }
    // Nothing to do: the test calls OnDraw itself, so no repaint is ever scheduled.
    void InvalidateRect(const CRect*, bool) override {}
    std::unique_ptr<CChartPaintTarget> CreateMeasureTarget() override
    {
        return std::make_unique<QtChartPaintTarget>(&m_image, nullptr, false);
    }
    // Has the same size as the client rectangle above. The measuring targets point to it, so it
    // must outlive them.
    QImage m_image{400, 300, QImage::Format_RGB32};
};

void EnsureApplication()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these can't
    // be ordinary locals. The application is created once and stays until the process ends.
    static int argc = 1;
    static char name[] = "chart_view_model_test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr)
        new QApplication(argc, argv);
}

TEST_F(ChartViewFixture, SwitchingViewsPutsTheCursorsBackAtTheirXPositions)
{
    // Must come before any drawing, since text measured or painted through Qt needs the
    // application's fonts.
    EnsureApplication();
    ImageHost host;
    chart.SetHost(&host);
    chart.PreSubclassWindow();
    view.SwitchToViewType(2);
    {
        // The scope ends the painter before the cursors are set and the view is switched, so the
        // image is free for measuring again.
        QPainter painter(&host.m_image);
        QtChartPaintTarget target(&host.m_image, &painter, false);
        chart.OnDraw(&target);
    }
    chart.ShowVertCursors();
    chart.SetCursorsAt(100, 1000);
    // Goes from a frequency axis to a time axis that runs from 0 to 50 ms. The positions stay 100
    // and 1000 as plain numbers, although both lie beyond the new axis.
    view.SwitchToViewType(0);
    EXPECT_EQ(chart.GetCursorType(), CChartCtrl::CURSOR_VERT);
    EXPECT_FLOAT_EQ(chart.GetCursorXPos(0), 100);
    EXPECT_FLOAT_EQ(chart.GetCursorXPos(1), 1000);
    // The host is local while the chart belongs to the fixture and lives longer, so it has to be
    // detached.
    chart.SetHost(nullptr);
}

TEST_F(ChartViewFixture, AxesDialogStoresEachPairSorted)
{
    // Pairs 0, 2 and 3 are reversed and pair 1 is already in order, so the test covers both the
    // swap and leaving a pair alone.
    const float limits[4][2] = {{20000, 20}, {-30, 20}, {50, 0}, {1, -1}};
    const int automatic[4] = {0, 1, 0, 1};
    view.StoreAxesDialog(limits, automatic);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(axes.m_fLimits[i][0], axes.m_fLimits[i][1]);
        EXPECT_EQ(axes.m_bAuto[i], automatic[i]);
    }
    EXPECT_EQ(axes.m_fLimits[0][0], 20);
    EXPECT_EQ(axes.m_fLimits[0][1], 20000);
    // All four pairs are stored under a single hint and a single change mark.
    EXPECT_EQ(site.hints, std::vector<int>{278});
    EXPECT_EQ(site.modified, 1);
}

TEST_F(ChartViewFixture, HidingTheTitleInOneViewHidesItInTheOthers)
{
    CChartCtrl other;
    CTavoChartData otherData;
    CTavoChartViewModel otherView(other, otherData, axes, site);
    ASSERT_TRUE(chart.TestStyleBits(CHS_TITLE, TRUE));
    ASSERT_TRUE(other.TestStyleBits(CHS_TITLE, TRUE));
    // Taken before the change, to show later that only the shared bits were copied.
    const DWORD outside = other.GetChartStyle() & ~kSharedChartStyles;

    chart.ModifyChartStyle(CHS_TITLE, FALSE);
    view.OnChartStyleCommand();
    ASSERT_EQ(site.hints, std::vector<int>{279});
    EXPECT_EQ(site.modified, 1);
    // The recording site delivers no hints, so the test does by hand what a view does on receiving
    // 279.
    otherView.ApplySharedStyle();
    EXPECT_FALSE(other.TestStyleBits(CHS_TITLE, TRUE));
    EXPECT_EQ(other.GetChartStyle() & kSharedChartStyles,
              chart.GetChartStyle() & kSharedChartStyles);
    EXPECT_EQ(other.GetChartStyle() & ~kSharedChartStyles, outside) << "other bits stay";
}

TEST_F(ChartViewFixture, TheLastLimitPointStaysAndAnEqPointDeletionIsReported)
{
    NotifyRecorder parent;
    chart.SetParent(&parent);
    TInstancePtr<CLimitPlot> limits(new CLimitPlot);
    limits->AddPoint(100, 3, -3, 2);
    limits->AddPoint(1000, 3, -3, 2);
    // Bit 0x80 makes the plot's points editable. Further down, clearing it on the other plot is
    // enough to refuse a deletion.
    limits->ModifyPlotStyle(0x80, TRUE);
    TInstancePtr<CEqPlot> eq(new CEqPlot);
    eq->AddPoint(1000, -6, 2);
    eq->ModifyPlotStyle(0x80, TRUE);
    data.AddPlot(limits.get());
    data.AddPlot(eq.get());

    // The first number picks the plot: 0 is the response from SetUp, 1 the limit plot and 2 the EQ
    // plot. The second is the point and the third the kind, where 14 is a point and 13 a plot.
    chart.m_hit = CChartHP{1, 0, 14, 0};
    ASSERT_TRUE(view.CanDeletePoint());
    ASSERT_TRUE(view.DeletePoint());
    EXPECT_EQ(limits->GetPointCount(), 1);
    EXPECT_FALSE(view.CanDeletePoint()) << "a limit plot keeps its last point";
    EXPECT_FALSE(view.DeletePoint());
    EXPECT_EQ(limits->GetPointCount(), 1);

    chart.m_hit = CChartHP{2, 0, 14, 0};
    ASSERT_TRUE(view.DeletePoint());
    // Unlike the limit plot, an EQ plot may lose its last point.
    EXPECT_EQ(eq->GetPointCount(), 0);
    // One notification for each deletion that went through. The refused one in between sent none,
    // so index 1 is the EQ plot's.
    ASSERT_EQ(parent.codes.size(), 2u);
    EXPECT_EQ(parent.codes[1], CHN_POINTCHANGED);
    EXPECT_EQ(parent.plots[1], eq.get());

    // Only a point hit on an editable plot.
    eq->AddPoint(500, 3, 2);
    chart.m_hit = CChartHP{2, 0, 13, 0};
    EXPECT_FALSE(view.CanDeletePoint()) << "a plot hit, not a point";
    chart.m_hit = CChartHP{2, 0, 14, 0};
    eq->ModifyPlotStyle(0x80, FALSE);
    EXPECT_FALSE(view.CanDeletePoint());
    chart.m_hit = CChartHP{0, 0, 14, 0};
    EXPECT_FALSE(view.CanDeletePoint()) << "a plot without points";
    // The recorder is a local and the chart outlives it.
    chart.SetParent(nullptr);
}

TEST(ChartViewKeepZoomTest, OneFlagForEveryChart)
{
    // The flag is static and shared by every chart in the process, so it is put back for the tests
    // that follow.
    const int saved = CChartCtrl::ms_bPersistZoom;
    CChartCtrl::ms_bPersistZoom = 1;
    CTavoChartViewModel::ToggleKeepZoom();
    EXPECT_FALSE(CTavoChartViewModel::IsKeepZoom());
    EXPECT_EQ(CChartCtrl::ms_bPersistZoom, 0);
    CTavoChartViewModel::ToggleKeepZoom();
    EXPECT_TRUE(CTavoChartViewModel::IsKeepZoom());
    CChartCtrl::ms_bPersistZoom = saved;
}

TEST(ChartPrinterTest, EveryPrintoutIsLandscape)
{
    EnsureApplication();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const sorvan::testing::TempFolder folder("chart-print");
    printer.setOutputFileName(QString::fromStdString(folder.File("landscape.pdf")));
    // Starts from portrait, so a landscape page can only come from PrepareChartPrinter.
    printer.setPageOrientation(QPageLayout::Portrait);
    PrepareChartPrinter(printer);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    // Checks the printable area as well as the orientation setting, since the chart is drawn to
    // that rectangle's proportions.
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    EXPECT_GT(page.width(), page.height());
}

} // namespace
