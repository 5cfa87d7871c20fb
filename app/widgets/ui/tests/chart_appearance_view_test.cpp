// A chart window takes the program's appearance record at creation and again on hint 257.
#include "chart_window_fixture.h"

#include "tesk/ChartFonts.h"

#include <QSplitter>

#include <array>
#include <cstring>

namespace {

// Serves appearance records from an array that the tests edit, so a test can tell when a chart
// reads its record and when it keeps an earlier copy.
class ChartAppearanceViewTest : public ChartWindowFixture
{
protected:
    void SetUp() override
    {
        ChartWindowFixture::SetUp();
        for (ChartAppearance& record : m_records) {
            GetDefaultChartTitleFont(record.title);
            GetDefaultChartAxisTitleFont(record.xTitle);
            GetDefaultChartAxisTitleFont(record.yTitle);
            GetDefaultChartLabelsFont(record.labels);
            record.colours[1] = {RGB(255, 255, 255), true};
            // Sets the seven low flags, then clears the one for Y labels inside, which leaves a
            // flag that a test can see being switched on.
            record.flags = 0x7F & ~kShowYLabelsInside;
        }
        // The record is looked up at each call and returned by value, so an edit to m_records
        // shows at the next load and does not touch copies already handed out. The number is used
        // as an index and must be below kChartAppearanceRecords.
        SetChartAppearanceSource([this](int record) -> std::optional<ChartAppearance> {
            return m_records[static_cast<std::size_t>(record)];
        });
    }
    // The source captures this fixture, so it is removed before the fixture is destroyed.
    void TearDown() override { SetChartAppearanceSource({}); }

    std::array<ChartAppearance, kChartAppearanceRecords> m_records;
};

TEST_F(ChartAppearanceViewTest, ChartDataCopiesItsRecordAtCreation)
{
    // Only record 3 is changed, so the flags show which record each chart took: the default
    // constructor uses 0, the other chart the 3 it is given.
    m_records[3].flags = kShowTitle;
    const CTavoChartData viewer;
    const CTavoChartData design(CColors(CColors::PS_16), 3);
    ASSERT_TRUE(viewer.GetAppearance() && design.GetAppearance());
    EXPECT_EQ(viewer.GetAppearance()->flags, m_records[0].flags);
    EXPECT_EQ(design.GetAppearance()->flags, kShowTitle);
    // A later change reaches a chart only when it reloads.
    m_records[3].flags = 0;
    EXPECT_EQ(design.GetAppearance()->flags, kShowTitle);
}

TEST_F(ChartAppearanceViewTest, HintReloadsTheRecordAndDropsTheChosenStyles)
{
    CTavoFrame* frame = MakeFrame({"Measurements"});
    AddPlots();
    CTavoChartView* view = View(frame, 0);
    CChartCtrl& chart = *view->GetChartCtrl();
    EXPECT_EQ(chart.GetColor(1), RGB(255, 255, 255));
    EXPECT_TRUE(chart.TestStyleBits(CHS_XGRID | CHS_YGRID | CHS_XMINORGRID, TRUE));
    EXPECT_FALSE(chart.TestStyleBits(CHS_Y1LABELSINSIDE, TRUE));

    // A style chosen in the view holds across view switches ...
    ASSERT_TRUE(view->RunCommand(ID_CHART_TITLE_HIDE));
    ASSERT_FALSE(chart.TestStyleBits(CHS_TITLE, TRUE));
    view->Model().SwitchToViewType(3);
    EXPECT_FALSE(chart.TestStyleBits(CHS_TITLE, TRUE)) << "the chosen style wins";

    // ... until the program's records change.
    ChartAppearance& record = m_records[0];
    record.colours[1] = {RGB(255, 250, 215), true};
    record.colours[2] = {RGB(255, 0, 0), false}; // unnamed: not for the chart
    record.colours[8] = {RGB(120, 160, 220), true};
    record.flags = kShowTitle | kShowXLabels | kShowYLabels | kShowYLabelsInside | kShowXTitle;
    record.labels.lfHeight = -15;
    std::strcpy(record.labels.lfFaceName, "Courier");
    // Read before the update, so the check needs no knowledge of the chart's own default colour.
    const COLORREF unnamedBefore = chart.GetColor(2);
    // The edits above reach the chart only through this hint.
    view->OnUpdate(nullptr, 257, nullptr);

    // Zero means that no chosen style is held any more, so the title hidden by the command above
    // shows again from the record's flags.
    EXPECT_EQ(m_subDoc.AxisState().m_dwChartStyle, 0u);
    EXPECT_EQ(chart.GetColor(1), RGB(255, 250, 215));
    EXPECT_EQ(chart.GetColor(8), RGB(120, 160, 220));
    EXPECT_EQ(chart.GetColor(2), unnamedBefore);
    struct Bit
    {
        DWORD style;
        bool on;
    };
    // The five styles expected on match the five flags set in the record; the Y title and the
    // grids were left out of it and must go off, though the first record had the grids on.
    for (const Bit& bit :
         {Bit{CHS_TITLE, true}, Bit{CHS_XAXIS, true}, Bit{CHS_Y1AXIS, true},
          Bit{CHS_Y1LABELSINSIDE, true}, Bit{CHS_XTITLE, true}, Bit{CHS_Y1TITLE, false},
          Bit{CHS_XGRID, false}, Bit{CHS_YGRID, false}, Bit{CHS_XMINORGRID, false}}) {
        SCOPED_TRACE(bit.style);
        // TestStyleBits gives a BOOL, compared with FALSE to get a plain bool for the match.
        EXPECT_EQ(chart.TestStyleBits(bit.style, TRUE) != FALSE, bit.on);
    }
    LOGFONT labels{};
    chart.GetLabelsFont(labels);
    EXPECT_EQ(labels.lfHeight, -15);
    EXPECT_STREQ(labels.lfFaceName, "Courier");

    view->Model().SwitchToViewType(2);
    frame->GetLegendSplitter(0)->setSizes({420, 110});
    // Lets the new view type and splitter sizes take effect before the picture is taken. The
    // picture is not compared; the check fails only if it cannot be saved.
    QApplication::processEvents();
    EXPECT_TRUE(m_area->grab().save(
        QString::fromStdString((ScreenshotFolder() / "chart-appearance.png").string())));
}

} // namespace
