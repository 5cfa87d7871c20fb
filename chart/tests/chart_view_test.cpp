// The chart view: its commands through the command layer, its update hints, fonts and printing.
#include "tesk/ChartView.h"
#include "tesk/ChartWidget.h"
#include "tesk/FontDlg.h"

#include "mfc/window/CommandActions.h"
#include "mfc/command/CommandRouter.h"
#include "print_test_support.h"

#include <QListWidget>
#include <QPrinter>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct ViewFixture : ::testing::Test
{
    ViewFixture()
    {
        view.resize(480, 320);
        // The zoom direction is a static member shared by every chart, so it is reset here and
        // again in the destructor; otherwise a mode set by one test would change the enable states
        // seen by the next.
        CChartCtrl::m_nZoomDir = CChartCtrl::ZOOM_NONE;
    }
    ~ViewFixture() override { CChartCtrl::m_nZoomDir = CChartCtrl::ZOOM_NONE; }

    CChartCtrl& Chart() { return *view.GetChartCtrl(); }
    CommandUpdate Update(unsigned id) const { return router.Update(id); }
    // The mark an update sets: ' ' none, 'v' check, 'o' radio; then 'x' when disabled.
    std::string Marks(unsigned id) const
    {
        const CommandUpdate u = Update(id);
        // An unchecked command gives a space whether or not it is a radio command, so the radio
        // mark is visible only on the chosen one. A checked but disabled toggle gives "vx", an
        // unchecked disabled one " x".
        std::string marks(1, !u.IsChecked() ? ' ' : u.IsRadio() ? 'o' : 'v');
        if (!u.IsEnabled())
            marks += 'x';
        return marks;
    }

    // Members are built in this order and destroyed in reverse. The guard stands before the view
    // because a Qt widget needs the application object for its whole life, and the router comes
    // last because its route points at the view.
    ApplicationGuard guard;
    CChartView view;
    CommandRouter router{[this] { return CommandRoute{&view}; }};
};

// Two responses on a logarithmic frequency axis, as the program shows them.
struct ResponseData
{
    CChartData data;
    ResponseData()
    {
        std::vector<float> f(121), a(121), b(121);
        for (std::size_t i = 0; i < f.size(); ++i) {
            // The 121 points are evenly spaced on a logarithmic axis: i = 0 gives 20 Hz, i = 60
            // about 632 Hz and i = 120 gives 20000 Hz.
            const double hz = 20.0 * std::pow(1000.0, double(i) / 120.0);
            f[i] = static_cast<float>(hz);
            // A low-pass curve: close to 0 dB at the bottom, -10 * log10(2), about -3 dB, at 2000
            // Hz, then falling by nearly 12 dB for each doubling of the frequency.
            a[i] = static_cast<float>(-10.0 * std::log10(1.0 + std::pow(hz / 2000.0, 4.0)));
            // The mirrored high-pass curve, lowered by 3 dB: about -6 dB at 3000 Hz and close to
            // -3 dB at the top.
            b[i] = static_cast<float>(-10.0 * std::log10(1.0 + std::pow(3000.0 / hz, 4.0)) - 3);
        }
        auto* woofer = new CPlot("Woofer");
        // MakeXYCube takes X first but stores Y in column 0 and X in column 1. Both plots get a
        // cube of their own, so changing the values of one leaves the other alone.
        woofer->Attach(MakeXYCube(f, a), 0, 0);
        auto* tweeter = new CPlot("Tweeter");
        tweeter->Attach(MakeXYCube(f, b), 0, 0);
        data.AddPlot(woofer);
        data.AddPlot(tweeter);
    }
};

} // namespace

TEST(ChartCommands, EveryCommandHasItsPromptToolTipAndKind)
{
    const CommandTable& table = CChartView::ChartCommands();
    EXPECT_EQ(table.Size(), 50u);
    struct Case
    {
        unsigned id;
        const char* prompt;
        const char* toolTip;
        CommandKind kind;
    };
    // A sample of the table with all three kinds in it. Some rows have an empty tool tip, which is
    // a valid entry and not a failed lookup.
    const std::vector<Case> cases = {
        {53249, "Enable or disable auto-scaling", "Autoscale", CommandKind::Plain},
        {53250, "Zoom in when clicked", "Zoom In", CommandKind::Radio},
        {53255, "Show or hide the Y2-axis", "Toggle YAxis", CommandKind::Check},
        {53264, "Show or hide Y-axis title", "ToggleYTitle", CommandKind::Check},
        {53265, "Show Y-axis labels inside or outside the plotting area", "YLabels Position",
         CommandKind::Check},
        {53273, "Hide the Y-axis", "", CommandKind::Check},
        {53279, "Show chart title on bottom", "View Title Bottom", CommandKind::Radio},
        {53287, "Enable or disable point/plot selection", "Toggle Selection", CommandKind::Check},
        {53300, "Zoom rectangle", "Zoom Rect", CommandKind::Plain},
        {53310, "Add locked cursor", "", CommandKind::Radio},
        {53314, "Add a new point to the user modifiable curve", "Add Point", CommandKind::Radio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const CommandInfo* row = table.Find(c.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->prompt, c.prompt);
        EXPECT_EQ(row->toolTip, c.toolTip);
        EXPECT_EQ(row->kind, c.kind);
    }
    // The pairs of one handler share a radio group.
    EXPECT_EQ(table.Find(53261)->radioGroup, table.Find(53262)->radioGroup);
    // Two position pairs must not share a group, or choosing a side for one would compete with the
    // choice for the other. Zoom In and Add Point do share one, since they are alternatives of the
    // same set.
    EXPECT_NE(table.Find(53261)->radioGroup, table.Find(53269)->radioGroup);
    EXPECT_EQ(table.Find(53250)->radioGroup, table.Find(53314)->radioGroup);
}

TEST_F(ViewFixture, EveryToggleFlipsItsBitsAndTwiceLeavesTheStyle)
{
    struct Case
    {
        unsigned id;
        DWORD bits;
        // False for the commands worded as hiding something: they show a check while their bit is
        // clear. 53254 and 53273 both work on bit 0x2, so exactly one of them is checked at a
        // time.
        bool checkWhenSet;
    };
    const std::vector<Case> cases = {
        {53253, 0x1, true},      {53254, 0x2, true},       {53255, 0x4, true},
        {53256, 0x10, true},     {53257, 0x8, true},       {53258, 0x4000, true},
        {53259, 0x8000, true},   {53260, 0x20, true},      {53273, 0x2, false},
        {53274, 0x1, false},     {53275, 0x8, false},      {53276, 0x10, false},
        {53277, 0x100000, true}, {53285, 0x20, false},     {53286, 0x40, false},
        {53287, 0x200000, true}, {53312, 0x1000000, true}, {53313, 0x800000, true},
        {53264, 0x40, true},     {53265, 0x10000, true},
    };
    // Both grids on, so that the minor-grid commands are enabled.
    view.ModifyChartStyle(CHS_XGRID | CHS_YGRID, TRUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const DWORD before = view.GetChartStyle();
        // The comparison with the whole mask would make a mask of several bits count as set only
        // when all of them are.
        const bool wasSet = (before & c.bits) == c.bits;
        // Worked for 53273 with bit 0x2 set: wasSet is true and checkWhenSet false, so no check is
        // expected. After the first run the bit is clear and the check appears.
        EXPECT_EQ(Update(c.id).IsChecked(), wasSet == c.checkWhenSet);
        EXPECT_FALSE(Update(c.id).IsRadio());
        ASSERT_TRUE(router.Run(c.id));
        // The exclusive or demands that the command's own bits flip and that all other style bits
        // stay as they were.
        EXPECT_EQ(view.GetChartStyle(), before ^ c.bits);
        EXPECT_EQ(Update(c.id).IsChecked(), wasSet != c.checkWhenSet);
        ASSERT_TRUE(router.Run(c.id));
        EXPECT_EQ(view.GetChartStyle(), before);
    }
}

TEST_F(ViewFixture, PositionPairsSetTheirBitAndMarkOneOfThePair)
{
    struct Case
    {
        unsigned first, second;
        DWORD bit;
        bool firstSets; // running the first id sets the bit
    };
    const std::vector<Case> cases = {
        {53261, 53262, CHS_XAXISTOP, true},     {53269, 53270, CHS_LEGENDLEFT, true},
        {53278, 53279, CHS_TITLEBOTTOM, false}, {53266, 53267, CHS_Y1AXISRIGHT, false},
        {53280, 53281, CHS_Y1TITLEHORZ, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // Running the first command puts the pair in a known state whatever the default was. For
        // 53278 that means CHS_TITLEBOTTOM is clear; 53279 then sets it.
        ASSERT_TRUE(router.Run(c.first));
        EXPECT_EQ(view.TestStyleBits(c.bit, TRUE) != FALSE, c.firstSets);
        EXPECT_EQ(Marks(c.first), "o");
        EXPECT_EQ(Marks(c.second), " ");
        ASSERT_TRUE(router.Run(c.second));
        EXPECT_EQ(view.TestStyleBits(c.bit, TRUE) != FALSE, !c.firstSets);
        EXPECT_EQ(Marks(c.first), " ");
        EXPECT_EQ(Marks(c.second), "o");
        // The second again changes nothing.
        const DWORD style = view.GetChartStyle();
        // Position commands assign their bit instead of flipping it, so choosing the current side
        // again must keep the style. This is what separates them from the toggles.
        router.Run(c.second);
        EXPECT_EQ(view.GetChartStyle(), style);
    }
}

TEST_F(ViewFixture, EnableStatesFollowTheZoomModeGridsCursorsAndAxes)
{
    // While zoom-in mode is on, selection cannot be switched and Zoom In shows its mark.
    CChartCtrl::m_nZoomDir = CChartCtrl::ZOOM_IN;
    // Only the last character is compared, so the result depends on the enable state and not on
    // whether selection happens to be on.
    EXPECT_EQ(Marks(53287).back(), 'x');
    EXPECT_EQ(Update(53250).IsRadio(), true);
    EXPECT_TRUE(Update(53250).IsChecked());
    EXPECT_FALSE(Update(53251).IsChecked());
    CChartCtrl::m_nZoomDir = CChartCtrl::ZOOM_NONE;
    EXPECT_TRUE(Update(53287).IsEnabled());
    EXPECT_FALSE(Update(53250).IsChecked());

    // The minor grids need their main grid, and keep their own check.
    view.ModifyChartStyle(CHS_YGRID | CHS_XGRID, FALSE);
    view.ModifyChartStyle(CHS_YMINORGRID, TRUE);
    // Hiding the main grid disables the minor-grid command but does not clear its bit, so the
    // check stays and the minor grid is back in force as soon as the main grid returns.
    EXPECT_EQ(Marks(53312), "vx");
    EXPECT_EQ(Marks(53313), " x");
    view.ModifyChartStyle(CHS_YGRID, TRUE);
    EXPECT_EQ(Marks(53312), "v");

    // Y labels inside need the Y1 axis.
    view.ModifyChartStyle(CHS_Y1AXIS, FALSE);
    EXPECT_FALSE(Update(53265).IsEnabled());
    view.ModifyChartStyle(CHS_Y1AXIS, TRUE);
    EXPECT_TRUE(Update(53265).IsEnabled());

    // Without cursors nothing is removed; without a plot that takes points none is added.
    EXPECT_EQ(Marks(53311), " x");
    EXPECT_EQ(Marks(53308), " ");
    EXPECT_EQ(Marks(53314), " x");

    // The commands only the program's views serve are disabled in the library's view.
    for (const unsigned id :
         {53249u, 53252u, 53284u, 53288u, 53291u, 53292u, 53293u, 53294u, 53300u}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(Update(id).IsEnabled());
        // Run reports false for a disabled command, so a caller can tell that nothing was carried
        // out.
        EXPECT_FALSE(router.Run(id));
    }
    // The empty handlers are enabled and run.
    for (const unsigned id : {53282u, 53289u, 53290u}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Update(id).IsEnabled());
        EXPECT_TRUE(router.Run(id));
    }
}

TEST_F(ViewFixture, CursorCommandsShowTheirKindAndRemoveEnables)
{
    ResponseData responses;
    Chart().SetData(&responses.data);
    view.show();
    Chart().RecalcLayout();
    // The commands below are meant to act on a chart with data and a laid out plotting area; the
    // test stops here if the layout gave an empty one.
    ASSERT_FALSE(Chart().GetPlotRect().IsRectEmpty());
    struct Case
    {
        unsigned id;
        CChartCtrl::CursorType type;
    };
    for (const Case& c :
         {Case{53308, CChartCtrl::CURSOR_HORZ}, Case{53309, CChartCtrl::CURSOR_VERT},
          Case{53310, CChartCtrl::CURSOR_VERTLOCK}}) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(router.Run(c.id));
        // No cursor is removed between the passes, so each command has to replace the type the one
        // before it left.
        EXPECT_EQ(Chart().GetCursorType(), c.type);
        EXPECT_EQ(Marks(c.id), "o");
        EXPECT_TRUE(Update(53311).IsEnabled());
    }
    // The last pass left the locked cursor, so the mark has gone from the horizontal one. One
    // remove command then takes the type back to none.
    EXPECT_EQ(Marks(53308), " ");
    ASSERT_TRUE(router.Run(53311));
    EXPECT_EQ(Chart().GetCursorType(), CChartCtrl::CURSOR_NONE);
    EXPECT_FALSE(Update(53311).IsEnabled());
    // The chart refers to data owned by this test. The local is destroyed before the fixture's
    // view, so it is detached first.
    Chart().SetData(nullptr);
}

TEST_F(ViewFixture, TheActionsOfTheTableShowTheSameStates)
{
    CommandActions actions(CChartView::ChartCommands(), router);
    // Both bits are set explicitly, so the expected marks do not depend on the default style. The
    // actions take on the view's state when UpdateAll asks the router for it.
    view.ModifyChartStyle(CHS_LEGEND, TRUE);
    view.ModifyChartStyle(CHS_LEGENDLEFT, FALSE);
    actions.UpdateAll();
    EXPECT_TRUE(actions.Action(53257)->isChecked());
    EXPECT_FALSE(actions.Action(53275)->isChecked());
    EXPECT_TRUE(actions.Action(53270)->isChecked());
    EXPECT_FALSE(actions.Action(53269)->isChecked());
    // This row has an empty tool tip in the command table, and the text of its action is the
    // prompt. The legend toggle below shows its prompt as the status tip.
    EXPECT_EQ(actions.Action(53273)->text(), "Hide the Y-axis");
    EXPECT_EQ(actions.Action(53257)->statusTip(), "Show or hide the chart legend");

    actions.Action(53269)->trigger();
    // Triggering an action reaches the view through the router. The other action of the pair
    // learns of the change at the next UpdateAll, which is why that call comes before the marks
    // are compared.
    EXPECT_TRUE(view.TestStyleBits(CHS_LEGENDLEFT, TRUE));
    actions.UpdateAll();
    EXPECT_TRUE(actions.Action(53269)->isChecked());
    EXPECT_FALSE(actions.Action(53270)->isChecked());
    actions.Action(53275)->trigger(); // hide the legend
    EXPECT_FALSE(view.TestStyleBits(CHS_LEGEND, TRUE));
    EXPECT_TRUE(actions.Action(53275)->isChecked());
    EXPECT_FALSE(actions.Action(53249)->isEnabled());
}

TEST_F(ViewFixture, MappingHintsMeanLinearWhereTheirBitIsSet)
{
    struct Case
    {
        std::uintptr_t hint;
        int mapping;
    };
    // Bit 0x1 makes X linear, 0x2 Y and 0x4 Z; an axis whose bit is clear becomes logarithmic. So
    // 0x1002 leaves X and Z logarithmic, 0x1000 all three, and 0x1007 none.
    const std::vector<Case> cases = {
        {0x1002, CHM_LOGX | CHM_LOGZ},
        {0x1001, CHM_LOGY | CHM_LOGZ},
        {0x1003, CHM_LOGZ},
        {0x1000, CHM_LOGX | CHM_LOGY | CHM_LOGZ},
        {0x1007, 0},
        {0x1004, CHM_LOGX | CHM_LOGY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        EXPECT_EQ(MappingFromHint(c.hint), c.mapping);
        // Starting with all axes logarithmic means that each linear axis in the result was put
        // there by the hint, not left over from the case before.
        Chart().SetMapping(CHM_LOGX | CHM_LOGY | CHM_LOGZ);
        view.OnUpdate(nullptr, c.hint, nullptr);
        EXPECT_EQ(Chart().GetMapping(), c.mapping);
    }
    // Without bit 0x1000 a hint is ignored.
    Chart().SetMapping(CHM_LOGX);
    view.OnUpdate(nullptr, 0x0002, nullptr);
    view.OnUpdate(nullptr, 0x2003, nullptr);
    EXPECT_EQ(Chart().GetMapping(), CHM_LOGX);
}

TEST_F(ViewFixture, TheDataHintReachesOnlyTheViewOfThatData)
{
    ResponseData mine, other;
    Chart().SetData(&mine.data);
    Chart().SetMapping(0);
    // 0x1008 is the data hint, not a mapping: the linear axes stay linear.
    view.OnUpdate(nullptr, HINT_CHART_DATA_CHANGED, nullptr);
    // Read as a mapping, 0x1008 has none of the three axis bits set and would make every axis
    // logarithmic; the mapping staying 0 shows that the data hint is told apart first.
    EXPECT_EQ(Chart().GetMapping(), 0);

    // Another chart data object: the control is left alone.
    view.OnUpdate(nullptr, 0x1002, &other.data);
    // The third argument names the chart data that changed. A view showing other data ignores the
    // hint, while null, as used above, addresses every view.
    EXPECT_EQ(Chart().GetMapping(), 0);
    view.OnUpdate(nullptr, 0x1002, &mine.data);
    EXPECT_EQ(Chart().GetMapping(), CHM_LOGX | CHM_LOGZ);

    // The data hint recomputes the axes from the data now held.
    const float before = Chart().GetAxes().m_fYMax;
    // The cast away from const lets the test change a value behind the chart's back, so that the
    // hint is the only thing that can bring the axes up to date.
    auto* cube = const_cast<CFloatDataCube*>(
        static_cast<const CFloatDataCube*>(mine.data.GetPlot(0)->GetCube()));
    ASSERT_NE(cube, nullptr);
    // Element 0 is row 0 of the Y column, the level at 20 Hz. It goes 20 above the old maximum;
    // the check below asks for more than 10, so it does not depend on how the limit is rounded.
    cube->m_array[0] = before + 20.0f; // louder at the lowest frequency
    view.OnUpdate(nullptr, HINT_CHART_DATA_CHANGED, &other.data);
    EXPECT_FLOAT_EQ(Chart().GetAxes().m_fYMax, before);
    view.OnUpdate(nullptr, HINT_CHART_DATA_CHANGED, nullptr);
    EXPECT_GT(Chart().GetAxes().m_fYMax, before + 10.0f);
    Chart().SetData(nullptr);
}

TEST_F(ViewFixture, APlotDragEndMarksTheDocumentModified)
{
    std::vector<BOOL> modified;
    // The handler collects every call, so the test can tell one report from none or several. The
    // right click must add nothing, the drag end exactly one TRUE.
    view.SetModifiedHandler([&](BOOL m) { modified.push_back(m); });
    NMHDR click;
    click.code = NM_RCLICK;
    EXPECT_EQ(view.OnChartNotify(100, &click), 0);
    EXPECT_TRUE(modified.empty());
    NMHDR drag;
    drag.code = 0x8200;
    EXPECT_EQ(view.OnChartNotify(100, &drag), 0);
    EXPECT_EQ(modified, std::vector<BOOL>{TRUE});
    // The view answers for control id 100 only: the same code from 101 returns 0 as well but
    // leaves the count at one.
    EXPECT_EQ(view.OnChartNotify(101, &drag), 0); // another control's
    EXPECT_EQ(modified.size(), 1u);
}

TEST_F(ViewFixture, TheFontCommandAppliesAllSixFontsOnOkAndNoneOnCancel)
{
    LOGFONT before[6]{};
    // The indexes follow the order of the dialog's list, so list row 2 and fonts[2] both mean the
    // Y1 axis title. The checks below rely on that match.
    auto read = [this](LOGFONT(&fonts)[6]) {
        Chart().GetTitleFont(fonts[0]);
        Chart().GetXTitleFont(fonts[1]);
        Chart().GetYTitleFont(fonts[2], CChartCtrl::YAXIS_Y1);
        Chart().GetYTitleFont(fonts[3], CChartCtrl::YAXIS_Y2);
        Chart().GetLabelsFont(fonts[4]);
        Chart().GetLegendFont(fonts[5]);
    };
    read(before);
    std::vector<std::string> names;
    // The runner takes the place of the modal dialog. Nothing else initialises the dialog here, so
    // OnInitDialog is called by hand to fill the list before a row is picked.
    view.SetFontDialogRunner([&](CFontDlg& dialog) {
        dialog.OnInitDialog();
        names.clear();
        for (int i = 0; i < dialog.GetItemList()->count(); ++i)
            names.push_back(dialog.GetItemList()->item(i)->text().toStdString());
        dialog.SetFontChooser([](LOGFONT& lf, QWidget*) {
            lf.lfHeight = -30;
            return TRUE;
        });
        dialog.GetItemList()->setCurrentRow(2);
        dialog.GetItemList()->item(2)->setSelected(true);
        dialog.OnSelect();
        // The dialog has already taken the new height at this point, so the unchanged fonts
        // afterwards show that the view copies them back only on a TRUE result.
        return FALSE; // Cancel
    });
    ASSERT_TRUE(router.Run(ID_CHART_FONTS));
    EXPECT_EQ(names, (std::vector<std::string>{"Title", "X-axis title", "Y1-axis title",
                                               "Y2-axis title", "X- and Y-axis labels", "Legend"}));
    LOGFONT after[6]{};
    read(after);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(after[i], before[i]) << i;

    view.SetFontDialogRunner([](CFontDlg& dialog) {
        dialog.OnInitDialog();
        dialog.SetFontChooser([](LOGFONT& lf, QWidget*) {
            lf.lfHeight = -30;
            return TRUE;
        });
        dialog.GetItemList()->setCurrentRow(2);
        dialog.GetItemList()->item(2)->setSelected(true);
        dialog.OnSelect();
        return TRUE; // OK
    });
    ASSERT_TRUE(router.Run(ID_CHART_FONTS));
    read(after);
    EXPECT_EQ(after[2].lfHeight, -30);
    // The chooser altered the height alone. The escapement must come through the round trip, or
    // the vertical title would lose its rotation.
    EXPECT_EQ(after[2].lfEscapement, before[2].lfEscapement); // still upright or rotated
    for (const int i : {0, 1, 3, 4, 5})
        EXPECT_EQ(after[i], before[i]) << i;
}

TEST_F(ViewFixture, TheChartPrintsIntoThePagesDrawingRectangle)
{
    ResetMargins();
    ResponseData responses;
    Chart().ModifyChartStyle(CHS_LEGEND | CHS_Y1TITLEHORZ, TRUE);
    Chart().SetMapping(CHM_LOGX);
    Chart().SetTitle("Driver responses");
    Chart().SetXTitle("Frequency (Hz)");
    Chart().SetYTitle("dB", CChartCtrl::YAXIS_Y1);
    Chart().SetData(&responses.data);

    const std::string pdf = (TestOutputFolder() / "chart_view_print.pdf").string();
    // A file left by an earlier run would satisfy the existence check below even if nothing were
    // printed now.
    std::filesystem::remove(pdf);
    QPrinter* printer = view.GetPrinter();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(pdf));
    printer->setResolution(300);
    printer->setPageSize(QPageSize(QPageSize::Letter));
    printer->setPageOrientation(QPageLayout::Landscape);
    // With the full page in use and no margins, coordinates count from the corner of the paper and
    // the margin comes from the view's own drawing rectangle.
    printer->setFullPage(true);
    printer->setPageMargins(QMarginsF(0, 0, 0, 0));

    CPrintInfo info;
    QPrinterDC dc(printer);
    ASSERT_TRUE(dc.StartDoc("chart"));
    ASSERT_TRUE(dc.StartPage());
    // OnPrepareDC fills in the drawing rectangle that OnPrint lays the chart out in, so it has to
    // come first. Landscape Letter is 11 by 8.5 inches, 3300 by 2550 pixels at 300 dpi; an inch
    // off each side leaves 300 to 3000 across and 300 to 2250 down.
    view.OnPrepareDC(&dc, &info);
    EXPECT_TRUE(info.m_bContinuePrinting);
    EXPECT_EQ(info.m_rectDraw, CRect(300, 300, 3300 - 300, 2550 - 300));
    view.OnBeginPrinting(&dc, &info);
    view.OnPrint(&dc, &info);
    // The chart was laid out inside the drawing rectangle.
    EXPECT_GE(Chart().GetGridRect().left, 300);
    EXPECT_LE(Chart().GetGridRect().right, 3000);
    EXPECT_GE(Chart().GetGridRect().top, 300);
    view.OnEndPrinting(&dc, &info);
    ASSERT_TRUE(dc.EndDoc());
    ASSERT_TRUE(std::filesystem::exists(pdf));

    if (!HaveTool("pdftoppm"))
        GTEST_SKIP() << "poppler-utils is not installed";
    const std::string png = (TestOutputFolder() / "chart_view_print").string();
    // With -singlefile pdftoppm adds no page number, so the picture has exactly the name checked
    // next.
    RunTool("pdftoppm -r 60 -png -singlefile '" + pdf + "' '" + png + "'");
    EXPECT_TRUE(std::filesystem::exists(png + ".png"));
    // The dash sends the extracted text to standard output, which RunTool returns. Finding the
    // title there shows that it was printed as text and not only as a picture.
    const std::string text = RunTool("pdftotext '" + pdf + "' -");
    EXPECT_NE(text.find("Driver responses"), std::string::npos);
    EXPECT_EQ(text.find("Page 1"), std::string::npos); // no footer on a chart page
    Chart().SetData(nullptr);
}

TEST_F(ViewFixture, TheChartFillsTheViewAndIsMadeOnce)
{
    CChartView& v = view;
    v.show();
    EXPECT_NE(v.GetChartCtrl(), nullptr);
    EXPECT_NE(v.GetChartWidget(), nullptr);
    EXPECT_EQ(v.GetChartWidget()->GetChart(), v.GetChartCtrl());
    EXPECT_EQ(v.GetChartWidget()->size(), v.size());
    v.resize(300, 200);
    // The chart widget has to follow a later resize of the view, not just take its size at
    // creation.
    EXPECT_EQ(v.GetChartWidget()->size(), QSize(300, 200));
    EXPECT_EQ(v.OnCreate(), 0); // created once
    EXPECT_EQ(v.GetPageCount(), 1u);
}
