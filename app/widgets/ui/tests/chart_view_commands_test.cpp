// The chart view's commands in a frame: the axes and title dialogs, shared styles heard by every
// view of the sub-document, splitting, the dialog bar, context menus and the status-bar read-out.
#include "chart_window_fixture.h"

#include "widgets/ChartReadout.h"
#include "tesk/AxesDlg.h"
#include "tesk/ChartWidget.h"
#include "tesk/TLabelDlg.h"

#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>

#include <functional>
#include <map>

namespace {

// Gives null when the id belongs to no control or to one that isn't a line edit. The callers use
// the result directly, so they must pass the id of an edit field.
QLineEdit* EditOf(const CAxesDlg& dialog, int id)
{
    return qobject_cast<QLineEdit*>(dialog.GetDlgItem(id));
}

// The point of the chart widget where the chart's own hit test finds the kind.
QPoint PointOfKind(CTavoChartView& view, int kind)
{
    CChartCtrl& chart = *view.GetChartCtrl();
    ChartWidget& widget = *view.GetChartWidget();
    (void)widget.grab(); // lays the chart out
    // Scans row by row in steps of 3 pixels and returns the first match, which is the topmost one.
    // A region narrower or lower than 3 pixels can fall between the sampled points.
    for (int y = 2; y < widget.height(); y += 3)
        for (int x = 2; x < widget.width(); x += 3) {
            CChartHP hit;
            chart.HitTest(hit, CPoint(x, y), HTD_PLOTS);
            if (hit.m_wKind == kind)
                return {x, y};
        }
    // This failure isn't fatal: the caller goes on with the point (0, 0), and its later checks may
    // fail as a result.
    ADD_FAILURE() << "no point of kind " << kind;
    return {};
}

// Sends the event straight to the widget, so its handlers have run by the time this returns and
// the tests can check the effect without running the event loop.
void Mouse(QWidget& widget, QEvent::Type type, Qt::MouseButton button, const QPoint& at)
{
    // A move is sent with no button held, so the chart sees a hovering pointer and not a drag.
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button,
                      type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Keeps each pane update in order. After a clear, front() is the first update an action caused,
// and back() is what the status bar would show now.
struct RecordingPanes : IChartStatusPanes
{
    void SetCursorPanes(const std::string& x, const std::string& y) override
    {
        texts.emplace_back(x, y);
    }
    bool IsUnitsFeet() const override { return feet; }
    std::vector<std::pair<std::string, std::string>> texts;
    // Can be changed while a test runs, to switch the units for the next read-out.
    bool feet = false;
};

class ChartViewCommandsTest : public ChartWindowFixture
{
protected:
    // The panes are locals of the test body. The global pointer has to be reset here, since a view
    // withdraws its read-out when it is destroyed and views may still go down with the fixture
    // after this.
    void TearDown() override { SetChartStatusPanes(nullptr); }
};

// Runs the axes command twice, first cancelled and then accepted with both typed pairs the wrong
// way round. The second run must store the pairs sorted, send one hint, mark the workspace once
// and bring both tabs to the new range.
TEST_F(ChartViewCommandsTest, AxesDialogStoresSwappedPairsSortedAndEveryViewTakesThem)
{
    CTavoFrame* frame = MakeFrame({"Measurements", "Corrections"});
    AddPlots();
    CTavoChartView* first = View(frame, 0);
    CTavoChartView* second = View(frame, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    QApplication::processEvents();

    // Cancelled: nothing is stored.
    first->SetDialogRunner([](QDialog&) { return false; });
    // The command counts as handled even when the user cancels the dialog, so the result says
    // nothing about whether anything was stored.
    ASSERT_TRUE(first->RunCommand(ID_CHART_MODIFY_AXES));
    EXPECT_EQ(m_subDoc.AxisState().m_fLimits[0][1], 20000);
    EXPECT_TRUE(m_subDoc.hints.empty());

    float shownFreqMin = 0;
    int modified = 0;
    // Replaces the cancelling runner. It works on the dialog while RunCommand is still on the
    // stack, which is why it may capture the locals by reference.
    first->SetDialogRunner([&](QDialog& dialog) {
        auto& axes = dynamic_cast<CAxesDlg&>(dialog);
        axes.show();
        QApplication::processEvents();
        // Read before the field is overwritten, to show what the dialog was opened with.
        shownFreqMin = EditOf(axes, CAxesDlg::IDC_FREQ_MIN)->text().toFloat();
        // Both pairs are typed reversed: 10000 to 50 Hz and 6 to -24 dB. They must come back as 50
        // to 10000 and -24 to 6.
        EditOf(axes, CAxesDlg::IDC_FREQ_MIN)->setText("10000");
        EditOf(axes, CAxesDlg::IDC_FREQ_MAX)->setText("50");
        EditOf(axes, CAxesDlg::IDC_GAIN_MIN)->setText("6");
        EditOf(axes, CAxesDlg::IDC_GAIN_MAX)->setText("-24");
        // The dialog over its chart window, as the user sees it.
        QImage picture = m_area->grab().toImage();
        {
            QPainter painter(&picture);
            const QImage shown = axes.grab().toImage();
            painter.drawImage((picture.width() - shown.width()) / 2,
                              (picture.height() - shown.height()) / 2, shown);
        }
        EXPECT_TRUE(picture.save(
            QString::fromStdString((ScreenshotFolder() / "chart-axes-dialog.png").string())));
        // Showing the dialog may resize the legends, which marks the workspace too.
        modified = m_subDoc.modified;
        // Accepting comes after the count was taken, so the "modified + 1" below measures only
        // what storing the limits adds.
        axes.accept();
        return axes.result() == QDialog::Accepted;
    });
    ASSERT_TRUE(first->RunCommand(ID_CHART_MODIFY_AXES));
    EXPECT_EQ(shownFreqMin, 20) << "the dialog opens with the sub-document's limits";
    const CChartAxisState& axes = m_subDoc.AxisState();
    EXPECT_EQ(axes.m_fLimits[0][0], 50);
    EXPECT_EQ(axes.m_fLimits[0][1], 10000);
    EXPECT_EQ(axes.m_fLimits[1][0], -24);
    EXPECT_EQ(axes.m_fLimits[1][1], 6);
    // Exactly one entry: the cancelled run sent no hint, and the accepted run sent a single one
    // for both pairs.
    EXPECT_EQ(m_subDoc.hints, std::vector<int>{278});
    EXPECT_EQ(m_subDoc.modified, modified + 1);
    // Hint 278 reached both views: each shows the new frequency range.
    for (CTavoChartView* view : {first, second}) {
        const CZoomData shown = view->GetChartCtrl()->GetAxes();
        EXPECT_FLOAT_EQ(shown.m_fXMin, 50);
        EXPECT_FLOAT_EQ(shown.m_fXMax, 10000);
    }
}

// Types a new title twice, first cancelling and then accepting. Only the accepted text may reach
// the chart.
TEST_F(ChartViewCommandsTest, TitleDialogRetitlesTheChartOnlyWhenTheTextChanged)
{
    CTavoFrame* frame = MakeFrame({"Measurements"});
    CTavoChartView* view = View(frame, 0);
    QApplication::processEvents();
    CChartCtrl& chart = *view->GetChartCtrl();
    ASSERT_STREQ(chart.GetTitle().GetString(), "Frequency Response");
    struct Case
    {
        bool accept;
        const char* typed;
        const char* title;
    };
    for (const Case& c : {Case{false, "Ignored", "Frequency Response"},
                          Case{true, "Left speaker, 1 m", "Left speaker, 1 m"}}) {
        SCOPED_TRACE(c.typed);
        // Stays at -1 if the runner is never called or the dialog was given no position, so the
        // check below covers both.
        int x = -1;
        view->SetDialogRunner([&](QDialog& dialog) {
            auto& label = dynamic_cast<CTLabelDlg&>(dialog);
            x = label.m_nX;
            label.DoDataExchange(false);
            label.GetEdit()->setText(c.typed);
            // Cancels with the new text already in the edit field, so the case proves that typed
            // text alone changes nothing.
            if (!c.accept)
                return false;
            label.accept();
            return true;
        });
        ASSERT_TRUE(view->RunCommand(ID_CHART_EDIT_TITLE));
        EXPECT_NE(x, -1) << "opened at the title";
        EXPECT_STREQ(chart.GetTitle().GetString(), c.title);
    }
}

// The command toggles: it is sent from one tab to hide the title and then from the split row of
// the other tab to show it again. Each time all three views must follow, whichever one it came
// from.
TEST_F(ChartViewCommandsTest, HidingTheTitleInOneViewHidesItInEveryViewOfTheSubDocument)
{
    CTavoFrame* frame = MakeFrame({"Measurements", "Corrections"});
    ASSERT_TRUE(View(frame, 0)->RunCommand(ID_CHART_VIEW_SPLIT));
    const std::vector<CChartView*> views = frame->ChartViews();
    // Two tabs with one view each, plus the second row that the split added to the first tab.
    ASSERT_EQ(views.size(), 3u);
    // A chart window of another sub-document is left alone.
    CTavoChartData otherData;
    BroadcastingSubDoc otherDoc;
    // Declared after its data and sub-document, so it is destroyed before them.
    CTavoChartView outsider(otherData, otherDoc);
    outsider.OnInitialUpdate();

    ASSERT_TRUE(View(frame, 1)->RunCommand(ID_CHART_TITLE_HIDE));
    // The hint is what carries the change to the other views. One command sends it once.
    EXPECT_EQ(m_subDoc.hints, std::vector<int>{279});
    for (CChartView* view : views)
        EXPECT_FALSE(view->TestStyleBits(CHS_TITLE, TRUE));
    EXPECT_TRUE(outsider.TestStyleBits(CHS_TITLE, TRUE));
    ASSERT_TRUE(View(frame, 0, 1)->RunCommand(ID_CHART_TITLE_HIDE));
    for (CChartView* view : views)
        EXPECT_TRUE(view->TestStyleBits(CHS_TITLE, TRUE));
}

// Unchecks one channel in the first tab's legend. The plot of that channel in the second tab must
// go as well, along with its check mark there, while other channels stay visible.
TEST_F(ChartViewCommandsTest, HidingAChannelInOneLegendHidesItsPlotsInTheOtherTabs)
{
    CTavoFrame* frame = MakeFrame({"Measurements", "Corrections"});
    AddPlots();
    CPlot* other = m_data[1]->GetPlot(0);
    ASSERT_TRUE(other->IsVisible());
    QAbstractItemModel& table = *Legend(frame, 0)->model();
    // Writes through the model with the check-state role, which is how a click on the legend's
    // check box arrives.
    ASSERT_TRUE(
        table.setData(table.index(0, CTavoLegendModel::Show), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(m_data[0]->GetPlot(0)->IsVisible());
    EXPECT_FALSE(other->IsVisible()) << "the same channel of the same item in the other tab";
    EXPECT_TRUE(m_data[0]->GetPlot(1)->IsVisible()) << "another channel";
    EXPECT_EQ(Legend(frame, 1)->model()->index(0, 0).data(Qt::CheckStateRole).toInt(),
              Qt::Unchecked);
}

// Follows one split from start to end: the command's state before and after, what the new row
// shares with the first, the layout, and the removal of the row.
TEST_F(ChartViewCommandsTest, SplittingAddsASecondViewOfTheSameChartAndTakesItAway)
{
    CTavoFrame* frame = MakeFrame({"Measurements", "Corrections"});
    AddPlots();
    CTavoChartView* view = View(frame, 0);
    // Before the split the command is offered but unchecked. Afterwards the second row reports it
    // checked, since the same command takes the split away again.
    CommandUpdate before(ID_CHART_VIEW_SPLIT);
    ASSERT_TRUE(view->UpdateCommand(before));
    EXPECT_TRUE(before.IsEnabled());
    EXPECT_FALSE(before.IsChecked());

    ASSERT_TRUE(view->RunCommand(ID_CHART_VIEW_SPLIT));
    CTavoChartView* second = View(frame, 0, 1);
    ASSERT_NE(second, nullptr);
    // Pointer equality: the new row shows the same data object and not a copy, so a plot added
    // later appears in both rows.
    EXPECT_EQ(second->GetChartCtrl()->GetData(), m_data[0].get());
    EXPECT_EQ(&second->GetSubDoc(), &m_subDoc);
    EXPECT_EQ(View(frame, 1, 1), nullptr) << "the other tab stays whole";
    CommandUpdate split(ID_CHART_VIEW_SPLIT);
    ASSERT_TRUE(second->UpdateCommand(split));
    EXPECT_TRUE(split.IsChecked());

    // Both rows show the one chart data; the view type they share lives in it too. The new row
    // takes the sub-document's limits, not the range of the data it was given.
    EXPECT_EQ(second->Model().GetViewType(), view->Model().GetViewType());
    const CZoomData firstView = view->GetChartCtrl()->GetView();
    const CZoomData secondView = second->GetChartCtrl()->GetView();
    // -40 to 10 are the sub-document's gain limits. The first row must show the same lower limit,
    // or the two halves of one chart would disagree.
    EXPECT_FLOAT_EQ(secondView.m_fYMin, -40);
    EXPECT_FLOAT_EQ(secondView.m_fYMax, 10);
    EXPECT_FLOAT_EQ(secondView.m_fYMin, firstView.m_fYMin);
    frame->showMaximized();
    QApplication::processEvents();
    // The layout is only set as pending here; the RecalcLayout call that follows applies it, so
    // the order matters for the picture.
    frame->SetPendingLayout({1, 420, 100, 32, 0});
    frame->RecalcLayout();
    QApplication::processEvents();
    EXPECT_TRUE(m_area->grab().save(
        QString::fromStdString((ScreenshotFolder() / "chart-split.png").string())));

    // The second row goes, whichever view asks; the first stays the frame's view.
    frame->SetActiveView(second);
    ASSERT_TRUE(second->RunCommand(ID_CHART_VIEW_SPLIT));
    QApplication::processEvents();
    EXPECT_EQ(View(frame, 0, 1), nullptr);
    EXPECT_EQ(frame->GetActiveView(), view);
    // One view for each of the two tabs is left.
    EXPECT_EQ(frame->ChartViews().size(), 2u);
}

// Chart data without the impulse view: no split.
class FrequencyOnlyData final : public CTavoChartData
{
public:
    // Refuses only type 0, the impulse response. The other types stay available, so the disabled
    // split can only come from that one.
    BOOL IsViewTypeSupported(int type) const override { return type != 0; }
};

TEST_F(ChartViewCommandsTest, ChartDataWithoutTheImpulseViewCannotBeSplit)
{
    // The frame starts without tabs, so the one added below is tab 0.
    CTavoFrame* frame = MakeFrame({});
    FrequencyOnlyData data;
    // The tab gets the address of a local, and the view keeps working on that object for as long
    // as the frame exists.
    ASSERT_TRUE(frame->AddChartTab(
        &data,
        [this, &data](QWidget* parent) { return new CTavoChartView(data, m_subDoc, parent); },
        true));
    CommandUpdate split(ID_CHART_VIEW_SPLIT);
    ASSERT_TRUE(View(frame, 0)->UpdateCommand(split));
    EXPECT_FALSE(split.IsEnabled());
    // The view refers to the local data, so the frame has to go before this scope ends and
    // destroys it.
    delete frame;
}

// Stands in for a real dialog bar and counts how often the frame tells it to initialise itself.
class CountingBar final : public QWidget
{
public:
    explicit CountingBar(QWidget* parent = nullptr) : QWidget(parent) {}
    bool event(QEvent* event) override
    {
        // The event type comes from a function call and isn't a constant, so it can't be a case
        // label. The event is passed on to QWidget in any case.
        if (event->type() == CTavoFrame::InitialUpdateEvent())
            ++initialUpdates;
        return QWidget::event(event);
    }
    int initialUpdates = 0;
};

// Runs once with tabs and once without, since the bar must end up above the charts in both
// arrangements.
TEST_F(ChartViewCommandsTest, TheDialogBarSitsAboveTheChartsAndHearsItsInitialUpdate)
{
    for (bool withTabs : {true, false}) {
        SCOPED_TRACE(withTabs);
        CTavoFrame* frame = MakeFrame({"Measurements"}, withTabs);
        // A null bar is refused and doesn't use up the frame's one place, as the next call shows.
        EXPECT_FALSE(frame->CreateDialogBar(nullptr));
        auto* bar = new CountingBar;
        bar->setMinimumHeight(30);
        ASSERT_TRUE(frame->CreateDialogBar(bar));
        // The refused bar is a child of the frame, so it is deleted together with it.
        EXPECT_FALSE(frame->CreateDialogBar(new CountingBar(frame))) << "one bar per frame";
        // Checked after the refused second call, so that attempt must not have sent the first bar
        // another initial update.
        EXPECT_EQ(bar->initialUpdates, 1);
        EXPECT_EQ(frame->GetDialogBar(), bar);
        QApplication::processEvents();
        CChartView* view = frame->GetTabPane(0, 0);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isVisible());
        // Both points are mapped into the frame's coordinates. The bar's bottom edge may touch the
        // top of the chart but not go below it.
        EXPECT_LE(bar->mapTo(frame, QPoint(0, bar->height())).y(),
                  view->mapTo(frame, QPoint(0, 0)).y());
        // Charts added afterwards still go below the bar.
        auto data = std::make_unique<CTavoChartData>();
        // Taken before the unique_ptr is moved into m_data. The move hands over ownership but
        // leaves the object at the same address, so the view's reference stays valid.
        CTavoChartData* shown = data.get();
        ASSERT_TRUE(frame->AddChartTab(
            shown,
            [this, shown](QWidget* parent) { return new CTavoChartView(*shown, m_subDoc, parent); },
            true));
        m_data.push_back(std::move(data));
        // One legend splitter for the chart the frame was made with and one for the chart added
        // just now.
        EXPECT_EQ(frame->LegendSplitters().size(), 2u);
        // Ends this pass's frame before the next one is made. The charts' data stays in m_data and
        // so outlives the views.
        delete frame;
    }
}

TEST(ChartContextMenuTest, EachHitHasItsMenu)
{
    struct Case
    {
        int kind;
        unsigned menu;
        unsigned firstId;
    };
    // Several kinds share a menu: 2 and 6 give 1206, 3 and 7 give 1207, 13 and 14 give 1204. Kinds
    // 0, 12 and 16 have none and must give id 0 with no items.
    for (const Case& c : {Case{1, 1205, 53276}, Case{2, 1206, 53274}, Case{6, 1206, 53274},
                          Case{3, 1207, 53273}, Case{7, 1207, 53273}, Case{13, 1204, 35044},
                          Case{14, 1204, 35044}, Case{0, 0, 0}, Case{12, 0, 0}, Case{16, 0, 0}}) {
        SCOPED_TRACE(c.kind);
        const ChartMenu menu = ChartContextMenu(c.kind);
        EXPECT_EQ(menu.id, c.menu);
        // Calling front() on an empty vector is undefined, so a menu without items is compared as
        // 0.
        EXPECT_EQ(menu.items.empty() ? 0u : menu.items.front().id, c.firstId);
    }
}

TEST_F(ChartViewCommandsTest, ARightClickShowsTheMenuOfTheHitWithTheViewsCommandStates)
{
    RecordingPanes panes;
    SetChartStatusPanes(&panes);
    // A static shared by all charts, set here so that an earlier test in the same process can't
    // influence what a click does.
    CChartCtrl::m_nZoomDir = CChartCtrl::ZOOM_NONE;
    CTavoFrame* frame = MakeFrame({"Measurements"});
    AddPlots();
    frame->showMaximized();
    QApplication::processEvents();
    CTavoChartView* view = View(frame, 0);
    ChartWidget& widget = *view->GetChartWidget();

    std::vector<QString> titles;
    bool switched = false;
    // Takes the place of showing the menu, which would wait for a user. It runs once for each
    // right click and records the title so that the order can be checked at the end.
    view->SetMenuRunner([&](QMenu& menu, const QPoint&) {
        titles.push_back(menu.title());
        std::map<QString, QAction*> byText;
        // A std::function, since the lambda has to call itself for submenus. Only the entries at
        // the ends of the branches are collected; separators and the submenus' own entries are
        // left out.
        std::function<void(QMenu&)> walk = [&](QMenu& m) {
            for (QAction* action : m.actions()) {
                if (action->menu() != nullptr)
                    walk(*action->menu());
                else if (!action->isSeparator())
                    byText[action->text()] = action;
            }
        };
        walk(menu);
        // The title's menu is only recorded. The entries looked up below belong to the menu of the
        // plots.
        if (menu.title() != "Plots")
            return;
        // at() throws when there is no entry with that text, so each lookup also proves that the
        // entry exists.
        EXPECT_TRUE(byText.at("&Modify Axes Limits")->isEnabled());
        EXPECT_FALSE(byText.at("&Delete Point")->isEnabled()) << "no point was hit";
        // Compared with the current flag and not with a fixed value, because the flag is shared by
        // all charts and another test may have changed it.
        EXPECT_EQ(byText.at("&Keep zoom after each click")->isChecked(),
                  CTavoChartViewModel::IsKeepZoom());
        EXPECT_TRUE(byText.at("&Frequency Response")->isChecked());
        EXPECT_FALSE(byText.at("&Impulse Response")->isChecked());
        // A chosen entry runs through the view.
        byText.at("&Impulse Response")->trigger();
        switched = true;
    });

    // The title comes first, because the pass over the plot area switches the view to the impulse
    // response. The point is looked up anew each time.
    for (int kind : {CHK_TITLE, CHK_PLOTAREA}) {
        const QPoint at = PointOfKind(*view, kind);
        panes.texts.clear();
        Mouse(widget, QEvent::MouseButtonPress, Qt::RightButton, at);
        Mouse(widget, QEvent::MouseButtonRelease, Qt::RightButton, at);
        ASSERT_FALSE(panes.texts.empty());
        // The first update after the press must be the cleared text, so the read-out goes before
        // anything else is written to the panes.
        EXPECT_EQ(panes.texts.front().first, kClearedReadout) << "the menu withdraws the read-out";
    }
    EXPECT_EQ(titles, (std::vector<QString>{"Title", "Plots"}));
    EXPECT_TRUE(switched);
    // Type 0 is the impulse response, which proves that the entry triggered in the menu reached
    // this view.
    EXPECT_EQ(view->Model().GetViewType(), 0);
}

TEST_F(ChartViewCommandsTest, TheStatusBarReadsThePointerOverThePlotsOnly)
{
    RecordingPanes panes;
    SetChartStatusPanes(&panes);
    CTavoFrame* frame = MakeFrame({"Measurements"});
    AddPlots();
    frame->showMaximized();
    QApplication::processEvents();
    CTavoChartView* view = View(frame, 0);
    ChartWidget& widget = *view->GetChartWidget();
    CChartCtrl& chart = *view->GetChartCtrl();
    // Found once and used for both units, so the two passes differ only in the feet flag.
    const QPoint inside = PointOfKind(*view, CHK_PLOTAREA);
    for (bool feet : {false, true}) {
        SCOPED_TRACE(feet);
        panes.feet = feet;
        panes.texts.clear();
        Mouse(widget, QEvent::MouseMove, Qt::NoButton, inside);
        ASSERT_FALSE(panes.texts.empty());
        // The expected text is built from the chart's position after the move, so it has to be
        // computed here and not before the event.
        const CursorReadout expected =
            CursorReadoutText(2, chart.GetXPosition(), chart.GetYPosition(), feet);
        EXPECT_EQ(panes.texts.back().first, expected.x);
        EXPECT_EQ(panes.texts.back().second, expected.y);
        // Guards against both sides ignoring the flag: inches must appear with feet set, and a
        // metric unit without.
        EXPECT_NE(expected.x.find(feet ? " in" : "m"), std::string::npos);
        EXPECT_TRUE(view->Model().IsReadoutShown());
    }
    // Over the title the read-out is withdrawn.
    Mouse(widget, QEvent::MouseMove, Qt::NoButton, PointOfKind(*view, CHK_TITLE));
    EXPECT_EQ(panes.texts.back(),
              std::make_pair(std::string(kClearedReadout), std::string(kClearedReadout)));
    EXPECT_FALSE(view->Model().IsReadoutShown());

    // An activated view starts with empty panes; a destroyed one withdraws its read-out.
    ASSERT_TRUE(view->RunCommand(ID_CHART_VIEW_SPLIT));
    CTavoChartView* second = View(frame, 0, 1);
    frame->SetActiveView(second);
    // Empty strings differ from the cleared text that a withdrawn read-out leaves, so this tells
    // activation apart from leaving the plots.
    EXPECT_EQ(panes.texts.back(), std::make_pair(std::string(), std::string()));
    // Taking the split away destroys the second view, and that is what writes the last entry.
    ASSERT_TRUE(second->RunCommand(ID_CHART_VIEW_SPLIT));
    EXPECT_EQ(panes.texts.back().first, kClearedReadout);
}

} // namespace
