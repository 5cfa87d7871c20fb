// The chart frame with its charts and legends: rows kept alike, layouts, the maximised state,
// the firmware target and the route of commands; the legend table over its model.
#include "widgets/SubDocObject.h"
#include "widgets/ui/TavoChartView.h"
#include "widgets/ui/TavoFrame.h"
#include "widgets/ui/TavoLegendView.h"
#include "tesk/ChartView.h"

#include <QApplication>
#include <QMdiArea>
#include <QPointer>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

void Application()
{
    // QApplication keeps using argc and argv for as long as it lives, so they have to be static
    // and not locals that end with this call.
    static int argc = 1;
    static char name[] = "halvane_widgets_ui_tests";
    static char* argv[] = {name, nullptr};
    // One application for all the files of this program; kept to the end of the process.
    if (QApplication::instance() == nullptr)
        new QApplication(argc, argv);
}

// Records what the frame and its views ask of their sub-document, so the tests can check counts,
// hints and the firmware target without a real document.
class TestSubDoc final : public CSubDocObject
{
public:
    TestSubDoc()
    {
        OnCommand(kOwnCommand, [this] { ++ownRuns; });
    }
    float GetSampleRate() const override { return 48000; }
    float GetFWTarget() const override { return target; }
    void SetFWTarget(float version) override { target = version; }
    void SetWorkspaceModified() override { ++modified; }
    // The hint is only recorded and goes no further. A test that wants another view to react to it
    // has to call that view's OnUpdate itself.
    void UpdateOtherViews(int hint) override { hints.push_back(hint); }
    // Counts the call and then lets the base class do its part, so that closing a frame runs its
    // full course.
    void CloseFrame() override
    {
        ++closes;
        CSubDocObject::CloseFrame();
    }

    // Bound in the constructor; the tests send it through the frame to see whether commands get as
    // far as the sub-document.
    static constexpr unsigned kOwnCommand = 40001;
    float target = 0;
    int modified = 0;
    int ownRuns = 0;
    int closes = 0;
    std::vector<int> hints;
};

// A decaying impulse so the two plots of a chart differ.
TInstancePtr<CPelmCube> Cube(double decay)
{
    std::vector<double> x(1024, 0.0);
    // The factor 1 - decay makes the samples add up to nearly 1: a decay of 0.8 gives 0.2, 0.16,
    // 0.128 and so on. A decay of 0 leaves a single 1 at sample 0, as pow(0, 0) is 1, and so a
    // flat magnitude.
    for (std::size_t i = 0; i < 32; ++i)
        x[i] = std::pow(decay, static_cast<double>(i)) * (1 - decay);
    TInstancePtr<CPelmCube> cube(new CPelmCube);
    cube->SetSource(CMklArray(1024, 1, x.data(), nullptr), 48000);
    cube->CalculateViews(1.0);
    return cube;
}

// The returned pointer is only for looking at the plot, which stays with the chart data. A test
// that removes the plot has to release the reference it is handed back.
CTavoPlot* AddPlot(CTavoChartData& data, CPelmCube& cube, const char* name, COLORREF colour,
                   int style)
{
    auto* plot = new CTavoPlot;
    cube.AttachToPlot(plot, 2, 0);
    // Follows the attach, since the copies are taken from the cube the plot shows.
    plot->TakeCopies();
    plot->SetTitle(name);
    plot->SetPenStyle(colour, style, 1, 2);
    data.AddPlot(plot);
    return plot;
}

class ChartFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Application();
        // The table belongs to the class and not to one frame, so each test sets it again. Entry i
        // answers command ID_FW_TARGET_FIRST + i, and the entry of 0 is shown as Auto.
        CTavoFrame::SetFirmwareTargets({0.0f, 48.0f, 60.0f, 107.0f});
        m_area = std::make_unique<QMdiArea>();
        m_area->resize(800, 600);
        m_area->show();
    }

    // A frame of the sub-document with `tabs` charts, each with a legend.
    CTavoFrame* MakeFrame(int tabs, bool withTabs = true)
    {
        auto* frame = new CTavoFrame(withTabs);
        frame->SetSubDoc(&m_subDoc);
        // The link runs both ways: the frame finds its sub-document for commands, and the
        // sub-document finds the frame it has to forget on closing.
        m_subDoc.SetFrame(frame);
        // The area becomes the owner of the frame, so the tests use the plain pointer without
        // deleting it.
        m_area->addSubWindow(frame);
        frame->resize(600, 450);
        for (int i = 0; i < tabs; ++i) {
            auto data = std::make_unique<CTavoChartData>();
            data->SetTitle(i == 0 ? "Measurements" : "Corrections");
            // The chart factory captures this plain pointer, as the unique_ptr is moved into
            // m_data further down. The chart data itself stays where it is.
            CTavoChartData* shown = data.get();
            EXPECT_TRUE(frame->AddChartTab(
                data.get(),
                [this, shown](QWidget* parent) {
                    return new CTavoChartView(*shown, m_subDoc, parent);
                },
                true,
                [this](QWidget* parent, CTavoChartData& d) {
                    return new CTavoLegendView(d, m_subDoc, false, parent);
                }));
            m_data.push_back(std::move(data));
        }
        frame->show();
        // Lets the pending layout events run, so the splitters have their real sizes before a test
        // reads or drags them.
        QApplication::processEvents();
        return frame;
    }

    // Members are destroyed in reverse order. The area comes last here so that it takes its frames
    // and views down first, while the sub-document and the chart data they point to still exist.
    TestSubDoc m_subDoc;
    std::vector<std::unique_ptr<CTavoChartData>> m_data;
    std::unique_ptr<QMdiArea> m_area;
};

TEST_F(ChartFrameTest, MovingOneChartsBarMovesTheOthersOnce)
{
    CTavoFrame* frame = MakeFrame(3);
    ASSERT_EQ(frame->LegendSplitters().size(), 3u);
    // Count the passes each splitter starts.
    int passes = 0;
    // The counting handler has to do the sync as well, since it takes the place of the one set
    // before. Every splitter carries it, so a sync that set off the handlers of the others would
    // be counted.
    for (CLegendSplitter* splitter : frame->LegendSplitters())
        splitter->onRowsDragged = [&passes, frame](CLegendSplitter& source) {
            ++passes;
            frame->SyncSplitterRows(source);
        };
    CLegendSplitter* first = frame->GetLegendSplitter(0);
    // A drag only shifts height from one row to the other, so the total has to be the same
    // afterwards.
    const int total = first->sizes()[0] + first->sizes()[1];
    QSplitterHandle* bar = first->handle(1);
    const QPoint from = bar->rect().center();
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    QTest::mouseMove(bar, from + QPoint(0, -60));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, from + QPoint(0, -60));
    QApplication::processEvents();
    ASSERT_GE(passes, 1);
    const QList<int> moved = first->sizes();
    EXPECT_EQ(moved[0] + moved[1], total);
    for (CLegendSplitter* other : frame->LegendSplitters()) {
        EXPECT_EQ(other->sizes(), moved);
        // The minimum heights have to match too, or the same rows could be dragged to a limit on
        // one chart and past it on another.
        EXPECT_EQ(other->widget(1)->minimumHeight(), first->widget(1)->minimumHeight());
    }
    // The rows the frame gave the others start no pass of their own.
    const int afterDrag = passes;
    // Rows of 200 and 100 with a minimum of 32 for the upper one. Restoring them has to reach
    // every splitter without calling the drag handler, as no bar was moved by hand.
    SPLITTER_LAYOUT layout{1, 200, 100, 32, 0};
    frame->RestoreSplitterLayout(&layout);
    QApplication::processEvents();
    EXPECT_EQ(passes, afterDrag);
    for (CLegendSplitter* splitter : frame->LegendSplitters())
        EXPECT_EQ(splitter->widget(0)->minimumHeight(), 32);
}

TEST_F(ChartFrameTest, PendingLayoutWithAnUnknownRowStaysPendingAndLayoutsComeBack)
{
    CTavoFrame* frame = MakeFrame(2);
    const QList<int> before = frame->GetLegendSplitter(1)->sizes();
    struct Case
    {
        SPLITTER_LAYOUT layout;
        bool staysPending;
    };
    // A row of -1 is not known yet. Either one being -1 keeps the whole layout pending, with
    // bValid still 1 and the rows untouched, so a later RecalcLayout can try again.
    for (const Case& c : {Case{{1, -1, 100, 32, 0}, true}, Case{{1, 120, -1, 32, 0}, true}}) {
        frame->SetPendingLayout(c.layout);
        frame->RecalcLayout();
        EXPECT_EQ(frame->GetPendingLayout().bValid, 1);
        EXPECT_EQ(frame->GetLegendSplitter(1)->sizes(), before);
    }
    frame->SetPendingLayout({1, 150, 200, 32, 0});
    frame->RecalcLayout();
    EXPECT_EQ(frame->GetPendingLayout().bValid, 0);
    for (CLegendSplitter* splitter : frame->LegendSplitters()) {
        const QList<int> rows = splitter->sizes();
        // The heights are shared out over the space there is, so the ratio is checked and not the
        // pixels: 150 of 350 is about 0.43.
        EXPECT_NEAR(rows[0] / double(rows[0] + rows[1]), 150.0 / 350, 0.01);
    }

    // Closing keeps the layout for the next frame and forgets the frame.
    SPLITTER_LAYOUT shown;
    // Read while the frame is still open, to compare with what the sub-document holds after the
    // close.
    frame->ReadSplitterLayout(&shown);
    ASSERT_EQ(shown.bValid, 1);
    const int modified = m_subDoc.modified;
    frame->close();
    QApplication::processEvents();
    EXPECT_EQ(m_subDoc.GetFrame(), nullptr);
    EXPECT_EQ(m_subDoc.closes, 1);
    EXPECT_GT(m_subDoc.modified, modified);
    SPLITTER_LAYOUT saved;
    ASSERT_TRUE(m_subDoc.GetSplitterLayout(&saved));
    EXPECT_EQ(saved.nCur0, shown.nCur0);
    EXPECT_EQ(saved.nCur1, shown.nCur1);
    // This minimum came in with the pending layout above, so it has made the whole way through the
    // frame into the saved layout.
    EXPECT_EQ(saved.nMin0, 32);
}

// The parameter is the state of the area's DontMaximizeSubWindowOnActivation option.
class ChartFrameCloseTest : public ChartFrameTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ChartFrameCloseTest, ClosingAMaximisedWindowLeavesTheNextMaximised)
{
    // Also where the area itself would not maximise a window it activates.
    m_area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, GetParam());
    CTavoFrame* first = MakeFrame(1);
    // A sub-document keeps one frame, so the second window needs a sub-document of its own.
    TestSubDoc otherDoc;
    auto* second = new CTavoFrame(true);
    second->SetSubDoc(&otherDoc);
    otherDoc.SetFrame(second);
    m_area->addSubWindow(second);
    second->show();
    m_area->setActiveSubWindow(second);
    second->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(second->isMaximized());
    // Puts the first window back to normal and the second in front again. The first can then only
    // end up maximised through the closing of the second.
    first->showNormal();
    m_area->setActiveSubWindow(second);
    QApplication::processEvents();
    ASSERT_FALSE(first->isMaximized());

    second->close();
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(m_area->subWindowList().size(), 1);
    EXPECT_TRUE(first->isMaximized());
}

// Runs the test with the option off and on.
INSTANTIATE_TEST_SUITE_P(AreaOptions, ChartFrameCloseTest, ::testing::Bool());

// A window that comes up in the area is wholly inside it where it fits, as large windows opened
// one after another would otherwise be placed partly beyond the area's edges.
TEST_F(ChartFrameTest, NewWindowsComeUpInsideTheArea)
{
    const QRect area = m_area->viewport()->rect();
    // The frames keep pointers into this vector, so it has its full size from the start and must
    // not grow.
    std::vector<TestSubDoc> docs(4);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        auto* frame = new CTavoFrame(true);
        frame->SetSubDoc(&docs[static_cast<std::size_t>(k)]);
        docs[static_cast<std::size_t>(k)].SetFrame(frame);
        m_area->addSubWindow(frame);
        // Three windows of 700 fit into the area of 800, and the last one of 1000 does not.
        frame->resize(k == 3 ? 1000 : 700, 500);
        frame->show();
        QApplication::processEvents();
        const QRect placed = frame->geometry();
        EXPECT_GE(placed.left(), 0);
        EXPECT_GE(placed.top(), 0);
        // One too wide for the area keeps its left edge in view.
        if (placed.width() <= area.width()) {
            EXPECT_LE(placed.right(), area.right());
        }
        // Needs no condition, as a height of 500 fits an area of 600 in every round.
        EXPECT_LE(placed.bottom(), area.bottom());
    }
    // The sub-documents are locals and would go before the fixture's area does, so the windows
    // that point to them are deleted here.
    for (QMdiSubWindow* window : m_area->subWindowList())
        delete window;
}

// The chart views and legends of the sub-document's frame hear its hints once each, a chart's
// second row too, all but the sender's; a closed frame's views, waiting to be deleted, hear
// none.
TEST_F(ChartFrameTest, EveryViewOfTheFrameHearsTheSubDocumentOnce)
{
    CTavoFrame* frame = MakeFrame(2);
    ASSERT_TRUE(frame->SplitChart(frame->GetTabPane(0, 0)));
    // A QPointer turns null when its view is deleted. The count then reads -1 and no dead view is
    // touched.
    std::vector<QPointer<CTavoChartView>> charts;
    for (CChartView* view : frame->ChartViews())
        charts.emplace_back(dynamic_cast<CTavoChartView*>(view));
    // One chart for each of the two tabs and one for the row that the split added.
    ASSERT_EQ(charts.size(), 3u);
    const auto redraws = [&charts] {
        std::vector<int> counts;
        for (const QPointer<CTavoChartView>& chart : charts)
            counts.push_back(chart ? chart->RedrawCount() : -1);
        return counts;
    };
    const std::vector<int> before = redraws();
    m_subDoc.UpdateAllViews(nullptr, 285);
    EXPECT_EQ(redraws(), (std::vector<int>{before[0] + 1, before[1] + 1, before[2] + 1}));
    // The sender is left out: the view at index 1 stays at one redraw while the other two go to
    // two.
    m_subDoc.UpdateAllViews(charts[1], 285);
    EXPECT_EQ(redraws(), (std::vector<int>{before[0] + 2, before[1] + 1, before[2] + 2}));
    const std::vector<IDocView*>& views = m_subDoc.Views();
    for (QWidget* legend : frame->Legends())
        EXPECT_EQ(std::count(views.begin(), views.end(), dynamic_cast<IDocView*>(legend)), 1);
    // Together with the single entries above, this shows that nothing but the charts and legends
    // is registered.
    EXPECT_EQ(views.size(), charts.size() + frame->Legends().size());

    frame->close();
    ASSERT_FALSE(charts[0].isNull()) << "the frame's deletion is still pending";
    // Counted again after the close, so that redraws caused by closing are not taken for an answer
    // to the hint.
    const std::vector<int> closed = redraws();
    m_subDoc.UpdateAllViews(nullptr, 285);
    EXPECT_EQ(redraws(), closed);
    // Carries out the deletion that the close left pending, while the test is still running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A sub-document that goes before its frame leaves the frame and its views to go cleanly.
TEST_F(ChartFrameTest, ASubDocumentMayGoBeforeItsFrame)
{
    // A local declared before the frame is made and alive until after its deletion, so only the
    // sub-document goes early.
    CTavoChartData data;
    data.SetTitle("Measurements");
    auto doc = std::make_unique<TestSubDoc>();
    auto* frame = new CTavoFrame(true);
    frame->SetSubDoc(doc.get());
    doc->SetFrame(frame);
    m_area->addSubWindow(frame);
    // The factories hold references to the locals, so no chart or legend may be made through them
    // once the sub-document is reset.
    ASSERT_TRUE(frame->AddChartTab(
        &data, [&doc, &data](QWidget* parent) { return new CTavoChartView(data, *doc, parent); },
        true,
        [&doc](QWidget* parent, CTavoChartData& d) {
            return new CTavoLegendView(d, *doc, false, parent);
        }));
    doc.reset();
    EXPECT_EQ(frame->GetSubDoc(), nullptr);
    // The chart and legend go down with the frame, after the sub-document they were built with,
    // and have to manage without it.
    delete frame;
}

TEST_F(ChartFrameTest, FirmwareTargetCommandsSetTheSubDocumentsTarget)
{
    CTavoFrame* frame = MakeFrame(1);
    struct Case
    {
        unsigned command;
        float target;
        const char* text;
    };
    // Auto comes last on purpose. The target starts at 0, so as the first case it would pass
    // without the command having set anything.
    for (const Case& c : {Case{51663, 48, "v48.x +"}, Case{51664, 60, "v60.x +"},
                          Case{51665, 107, "v107.x +"}, Case{51662, 0, "Auto"}}) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(frame->RunCommand(c.command));
        EXPECT_EQ(m_subDoc.target, c.target);
        CommandUpdate text(ID_FW_TARGET_TEXT);
        ASSERT_TRUE(frame->UpdateCommand(text));
        EXPECT_EQ(text.GetText().value_or(""), c.text);
        for (unsigned id = ID_FW_TARGET_FIRST; id < ID_FW_TARGET_FIRST + 4; ++id) {
            CommandUpdate mark(id);
            ASSERT_TRUE(frame->UpdateCommand(mark));
            EXPECT_TRUE(mark.IsEnabled());
            // The marks work as a radio group: of the four entries only the one just run is
            // checked.
            EXPECT_EQ(mark.IsChecked(), id == c.command);
        }
    }
    // An entry past the table is neither offered nor run.
    CommandUpdate past(51666);
    // Both calls return true, so the frame still takes the command as its own. It shows the entry
    // disabled and does nothing when it is run.
    ASSERT_TRUE(frame->UpdateCommand(past));
    EXPECT_FALSE(past.IsEnabled());
    // After the loop the target is 0, which a wrong write could also leave behind; 60 makes any
    // change visible.
    m_subDoc.target = 60;
    EXPECT_TRUE(frame->RunCommand(51666));
    EXPECT_EQ(m_subDoc.target, 60);
}

TEST_F(ChartFrameTest, WithTheLegendActiveChartCommandsStillReachTheChart)
{
    CTavoFrame* frame = MakeFrame(2);
    frame->GetTabWindow()->setCurrentIndex(1);
    QApplication::processEvents();
    CChartView* chart = frame->GetTabPane(1, 0);
    ASSERT_NE(chart, nullptr);
    // Switching the tab has made its chart the active view without a call to SetActiveView.
    EXPECT_EQ(frame->GetActiveView(), chart);

    frame->SetActiveView(frame->GetTabLegend(1));
    ASSERT_EQ(frame->ActiveView(), dynamic_cast<CommandTarget*>(frame->GetTabLegend(1)));
    const bool titled = chart->TestStyleBits(CHS_TITLE, TRUE) != 0;
    // The legend does not know the command, so the change of style below can only come from the
    // frame passing it on to the chart of the current tab.
    EXPECT_FALSE(frame->ActiveView()->HasCommand(ID_CHART_TITLE));
    ASSERT_TRUE(frame->RunCommand(ID_CHART_TITLE));
    EXPECT_NE(chart->TestStyleBits(CHS_TITLE, TRUE) != 0, titled);
    // The chart of the other tab is left alone.
    EXPECT_EQ(frame->GetTabPane(0, 0)->TestStyleBits(CHS_TITLE, TRUE) != 0, titled);
    // The sub-document answers after the chart.
    EXPECT_TRUE(frame->RunCommand(TestSubDoc::kOwnCommand));
    EXPECT_EQ(m_subDoc.ownRuns, 1);

    // With the chart active, the route's view runs chart commands; the frame passes only to
    // the sub-document.
    frame->SetActiveView(chart);
    EXPECT_FALSE(frame->RunCommand(ID_CHART_TITLE));
    EXPECT_TRUE(frame->RunCommand(TestSubDoc::kOwnCommand));
    EXPECT_EQ(m_subDoc.ownRuns, 2);
}

TEST_F(ChartFrameTest, WithoutTabsThereIsOneChartForEveryTabNumber)
{
    CTavoFrame* frame = MakeFrame(1, false);
    EXPECT_EQ(frame->GetTabWindow(), nullptr);
    ASSERT_NE(frame->GetTabPane(0, 0), nullptr);
    EXPECT_EQ(frame->GetTabPane(5, 0), frame->GetTabPane(0, 0));
    // There is no second row until the chart is split.
    EXPECT_EQ(frame->GetTabPane(0, 1), nullptr);
    EXPECT_NE(frame->GetTabLegend(3), nullptr);
    EXPECT_EQ(frame->GetTabPane(0, 0)->GetChartCtrl()->GetData(), m_data[0].get());
}

TEST_F(ChartFrameTest, LegendTableEditsThePlotsAndTheScreenshotShowsTwoPlots)
{
    CTavoFrame* frame = MakeFrame(2);
    TInstancePtr<CPelmCube> flat = Cube(0.0);
    TInstancePtr<CPelmCube> falling = Cube(0.8);
    CTavoPlot* left = AddPlot(*m_data[0], *flat, "Left woofer", RGB(0, 80, 200), 0);
    CTavoPlot* right = AddPlot(*m_data[0], *falling, "Right woofer", RGB(200, 40, 0), 1);
    auto* legend = dynamic_cast<CTavoLegendView*>(frame->GetTabLegend(0));
    ASSERT_NE(legend, nullptr);
    // Adding plots to the chart data does not fill the legend; its rows are made when the hint
    // below arrives with that chart data.
    EXPECT_EQ(legend->model()->rowCount({}), 0);
    legend->OnUpdate(0x111, m_data[0].get());
    ASSERT_EQ(legend->model()->rowCount({}), 2);
    QAbstractItemModel& table = *legend->model();
    EXPECT_EQ(table.headerData(1, Qt::Horizontal).toString(), "Plot Name");
    EXPECT_EQ(table.index(1, 1).data().toString(), "Right woofer");
    const int modified = m_subDoc.modified;
    ASSERT_TRUE(table.setData(table.index(0, 1), "Left bass", Qt::EditRole));
    EXPECT_STREQ(left->GetTitle(), "Left bass");
    EXPECT_EQ(m_subDoc.modified, modified); // a rename leaves the workspace alone

    // The chooser is replaced so that no dialog opens. An empty result, used further down, stands
    // for a cancelled choice.
    legend->SetColourChooser([](const QColor&, QWidget*) { return QColor(0, 160, 60); });
    legend->ChooseColour(0);
    EXPECT_EQ(left->GetColor(), RGB(0, 160, 60));
    EXPECT_EQ(m_subDoc.modified, modified + 1);
    legend->SetColourChooser([](const QColor&, QWidget*) { return std::nullopt; });
    legend->ChooseColour(0); // cancelled: nothing changes
    EXPECT_EQ(left->GetColor(), RGB(0, 160, 60));
    EXPECT_EQ(m_subDoc.modified, modified + 1);

    ASSERT_TRUE(table.setData(table.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(right->IsVisible());
    ASSERT_TRUE(table.setData(table.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(right->IsVisible());
    // One for the colour and one for each of the two visibility changes; the rename and the
    // cancelled choice added none.
    EXPECT_EQ(m_subDoc.modified, modified + 3);

    // Rows follow the plot count: a removed plot takes its row away from the end.
    TInstancePtr<CPelmCube> other = Cube(0.5);
    CTavoPlot* gone = AddPlot(*m_data[1], *other, "Centre", RGB(0, 0, 0), 0);
    auto* secondLegend = dynamic_cast<CTavoLegendView*>(frame->GetTabLegend(1));
    secondLegend->OnUpdate(0x10111, m_data[1].get());
    EXPECT_EQ(secondLegend->model()->rowCount({}), 1);
    m_data[1]->RemovePlot(gone);
    gone->Release(); // the chart data hands its reference back
    // As with adding, the row goes only when the next hint comes in.
    secondLegend->OnUpdate(0x111, m_data[1].get());
    EXPECT_EQ(secondLegend->model()->rowCount({}), 0);

    // The viewer's limits: 20 Hz to 20 kHz, -25 to 5 dB.
    CChartAxisState& axes = m_subDoc.AxisState();
    axes.m_fLimits[0][0] = 20;
    axes.m_fLimits[0][1] = 20000;
    axes.m_fLimits[1][0] = -25;
    axes.m_fLimits[1][1] = 5;
    // Run after the limits are set, so that the chart starts again from them.
    frame->GetTabPane(0, 0)->OnInitialUpdate();
    frame->showMaximized();
    QApplication::processEvents();
    // Set once the window has its final size, as maximising changes the height there is to share.
    // 330 to 110 gives the chart three quarters of it.
    frame->SetPendingLayout({1, 330, 110, 32, 0});
    frame->RecalcLayout();
    QApplication::processEvents();
    // The folder lies beside the one for the binaries. It may already exist, and a new run writes
    // over the image.
    const std::filesystem::path folder =
        std::filesystem::path(SORVAN_BIN_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(m_area->grab().save(QString::fromStdString((folder / "chart-frame.png").string())));
}

TEST_F(ChartFrameTest, SwitchingTabsDropsALegendEditAndTheNameColumnTakesTheRest)
{
    CTavoFrame* frame = MakeFrame(2);
    TInstancePtr<CPelmCube> flat = Cube(0.0);
    CTavoPlot* plot = AddPlot(*m_data[0], *flat, "Left", RGB(0, 80, 200), 0);
    auto* legend = dynamic_cast<CTavoLegendView*>(frame->GetTabLegend(0));
    legend->OnUpdate(0x111, m_data[0].get());
    QApplication::processEvents();

    const QModelIndex name = legend->model()->index(0, CTavoLegendModel::Name);
    legend->setCurrentIndex(name);
    legend->edit(name);
    QApplication::processEvents();
    ASSERT_TRUE(legend->IsEditing());
    // The keys go to the widget with the focus, which is the open editor after the events above
    // have been handled.
    QTest::keyClicks(QApplication::focusWidget(), "Typed");
    frame->GetTabWindow()->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_FALSE(legend->IsEditing());
    // The typed text is dropped and not stored, so the plot keeps its name.
    EXPECT_STREQ(plot->GetTitle(), "Left");

    // Base columns 40, 150, 30, 40: at 400 the name column gets 400 + 150 - 260 - 9.
    legend->setColumnWidth(CTavoLegendModel::Colour, 30);
    legend->setColumnWidth(CTavoLegendModel::Line, 40);
    const int modified = m_subDoc.modified;
    struct Case
    {
        int width;
        int name;
    };
    // The base columns add up to 260. At 400 the sum gives 281; at 200 it gives 200 + 150 - 260 -
    // 9 = 81, less than the base width, so the column stays at 150.
    for (const Case& c : {Case{400, 281}, Case{200, 150}}) {
        // Set back in each round, so the second case does not start from the 281 of the first.
        legend->setColumnWidth(CTavoLegendModel::Name, 150);
        QResizeEvent resized(QSize(c.width, 100), QSize());
        QApplication::sendEvent(legend->viewport(), &resized);
        EXPECT_EQ(legend->columnWidth(CTavoLegendModel::Name), c.name) << c.width;
    }
    // Column widths are part of the workspace, so changing them marks it as modified.
    EXPECT_GT(m_subDoc.modified, modified);
}

TEST_F(ChartFrameTest, ChartViewsShareStylesAndAnswerTheirHints)
{
    CTavoFrame* frame = MakeFrame(2);
    auto* first = dynamic_cast<CTavoChartView*>(frame->GetTabPane(0, 0));
    auto* second = dynamic_cast<CTavoChartView*>(frame->GetTabPane(1, 0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // A shared-style command stores the style for the sub-document and tells the others.
    const bool titled = first->TestStyleBits(CHS_TITLE, TRUE) != 0;
    const int modified = m_subDoc.modified;
    ASSERT_TRUE(first->RunCommand(ID_CHART_TITLE));
    ASSERT_FALSE(m_subDoc.hints.empty());
    EXPECT_EQ(m_subDoc.hints.back(), 279);
    EXPECT_EQ(m_subDoc.modified, modified + 1);
    // Checked in the shared axis state, which is where the other view picks the style up when it
    // gets the hint.
    EXPECT_EQ((m_subDoc.AxisState().m_dwChartStyle & CHS_TITLE) != 0, !titled);
    second->OnUpdate(nullptr, 279, &m_subDoc);
    EXPECT_EQ(second->TestStyleBits(CHS_TITLE, TRUE) != 0, !titled);
    // A command outside the shared set tells nobody.
    const std::size_t hints = m_subDoc.hints.size();
    ASSERT_TRUE(first->RunCommand(ID_CHART_ZOOMIN));
    EXPECT_EQ(m_subDoc.hints.size(), hints);

    // The view-type commands: a radio group over the five types.
    ASSERT_TRUE(first->RunCommand(ID_VIEW_PHASE));
    EXPECT_EQ(first->Model().GetViewType(), 3);
    for (unsigned id :
         {ID_VIEW_IMPULSE, ID_VIEW_STEP, ID_VIEW_FREQUENCY, ID_VIEW_PHASE, ID_VIEW_GROUP_DELAY}) {
        CommandUpdate update(id);
        ASSERT_TRUE(first->UpdateCommand(update));
        EXPECT_TRUE(update.IsEnabled());
        // Only the phase entry is marked, though all five stay enabled.
        EXPECT_EQ(update.IsChecked(), id == ID_VIEW_PHASE);
    }
    // Hints 275 to 277 switch only with this view's sub-document.
    second->OnUpdate(nullptr, 275, &m_subDoc);
    EXPECT_EQ(second->Model().GetViewType(), 0);
    // The hint comes with the view's own chart data in place of the sub-document, so it is ignored
    // and the type stays 0.
    second->OnUpdate(nullptr, 276, m_data[1].get());
    EXPECT_EQ(second->Model().GetViewType(), 0);

    // 285 redraws; 257 forgets the chosen styles and redraws.
    const int redraws = first->RedrawCount();
    first->OnUpdate(nullptr, 285, nullptr);
    EXPECT_EQ(first->RedrawCount(), redraws + 1);
    first->OnUpdate(nullptr, 257, nullptr);
    EXPECT_EQ(first->RedrawCount(), redraws + 2);
    EXPECT_EQ(m_subDoc.AxisState().m_dwChartStyle, 0u);

    // Keep-zoom is one flag for every view.
    const bool keep = CTavoChartViewModel::IsKeepZoom();
    // Switched through the first view and read through the second, which shows that the flag is
    // shared.
    ASSERT_TRUE(first->RunCommand(ID_CHART_KEEP_ZOOM));
    CommandUpdate mark(ID_CHART_KEEP_ZOOM);
    ASSERT_TRUE(second->UpdateCommand(mark));
    EXPECT_EQ(mark.IsChecked(), !keep);
    // Switches the flag back, as it belongs to the class and would otherwise carry over into later
    // tests.
    ASSERT_TRUE(second->RunCommand(ID_CHART_KEEP_ZOOM));
    EXPECT_EQ(CTavoChartViewModel::IsKeepZoom(), keep);
}

} // namespace
