// The design window: a frame of tabs only without a bar, none when the bar fails, the first
// impulse view's zoom, the legend's decibel scales, the crossover hint and the automatic
// rescale warning, and the edits of the crossover and limit plots.
#include "DesignUiFixture.h"

#include "design/MeasWndPlot.h"
#include "design/ui/DesignSpkrDlgBar.h"

#include "CaptureSink.h"

#include "com/Bstr.h"
#include "pelmo/classes/RootInterfaces.h"
#include "tesk/ChartCtrl.h"
#include "tesk/LimitPlot.h"
#include "tesk/XoverPlot.h"

#include <QLabel>
#include <QPointer>
#include <QTabWidget>

#include <cmath>
#include <vector>

namespace {

using namespace design_rules;

// Lookups shared by the tests below. They find a tab by its chart's kind instead of its position
// and ask the document for its frame on each call, so they keep working after a test replaces the
// document. What they return belongs to the frame and must not be kept past it.
class DesignFrameTest : public DesignUiFixture
{
protected:
    // Walks the tabs for the first chart of the kind and casts that tab's first pane. Null can
    // mean no frame, no such tab or a pane of another class, so a test that dereferences the
    // result directly relies on its earlier CreateFrame having succeeded.
    CDesignChartView* ViewOfKind(int kind)
    {
        CDesignFrame* frame = DesignFrameOf(*doc);
        // Testing the frame in the loop condition lets a document without a window fall through to
        // the null return.
        for (int t = 0; frame && t < frame->TabCount(); ++t)
            if (frame->TabChart(t)->GetKind() == kind)
                return dynamic_cast<CDesignChartView*>(frame->GetTabPane(t, 0));
        return nullptr;
    }
    // The same walk for the limits tab, but it takes the tab's legend in place of its chart pane.
    CDesignLegendView* Legend()
    {
        CDesignFrame* frame = DesignFrameOf(*doc);
        for (int t = 0; frame && t < frame->TabCount(); ++t)
            if (frame->TabChart(t)->GetKind() == kLimits)
                return dynamic_cast<CDesignLegendView*>(frame->GetTabLegend(t));
        return nullptr;
    }
};

TEST_F(DesignFrameTest, WithoutABarTheFrameHasTabsOnly)
{
    // No bar factory is set in this test, which is why the frame is expected to come without a
    // dialog bar.
    Open(PQ_TRIAMP).AddItem(AddMeasurement(u"Left").Get());
    ASSERT_TRUE(doc->CreateFrame(false));
    CDesignFrame* frame = DesignFrameOf(*doc);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetDialogBar(), nullptr);
    std::vector<int> kinds;
    for (int t = 0; t < frame->TabCount(); ++t)
        kinds.push_back(frame->TabChart(t)->GetKind());
    // The comparison fixes the order of the tabs too, so the limits tab is index 3 in the check
    // that follows.
    EXPECT_EQ(kinds, (std::vector<int>{kAnechoic, kSmoothed, kCrossovers, kLimits}));
    EXPECT_EQ(frame->GetTabWindow()->tabText(3), "Limits");
    EXPECT_NE(Legend(), nullptr) << "the limits tab has the design legend";

    // Closing the frame forgets it and stops the worker.
    frame->close();
    QApplication::processEvents();
    EXPECT_EQ(doc->GetDesignFrame(), nullptr);
    EXPECT_EQ(doc->GetWorker(), nullptr);
}

// A closed frame goes only when the event loop gets to it; the design may go first.
TEST_F(DesignFrameTest, AClosedFrameOutlivingItsDesignGoesCleanly)
{
    Open(PQ_TRIAMP).AddItem(AddMeasurement(u"Left").Get());
    doc->SetBarFactory(&CDesignSpkrDlgBarHld::Make);
    ASSERT_TRUE(doc->CreateFrame(false));
    // A QPointer becomes null when its object is destroyed, so it can tell a deletion still
    // pending from one that has happened; a plain pointer would dangle after the reset below.
    QPointer<CDesignFrame> frame = DesignFrameOf(*doc);
    ASSERT_NE(Legend(), nullptr);
    frame->close();
    ASSERT_NE(frame, nullptr) << "the frame's deletion is still pending";
    // The document lets go of the frame at the close itself, although the window object still
    // exists at this point.
    EXPECT_EQ(doc->GetDesignFrame(), nullptr);

    doc.reset();
    EXPECT_EQ(frame, nullptr) << "the design takes its closed frame with it";
    // Runs whatever deferred deletions are still queued, so a second deletion of the frame would
    // show up inside this test and not in a later one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(DesignFrameTest, ABarThatCannotBeMadeMakesNoFrame)
{
    Open(PQ_TRIAMP);
    // A factory returning null must make CreateFrame fail without leaving a frame behind. The same
    // document is then given a working factory, which shows that a failed attempt does not block
    // the next one.
    doc->SetBarFactory([](CDesign&, QWidget*) -> QWidget* { return nullptr; });
    EXPECT_FALSE(doc->CreateFrame(false));
    EXPECT_EQ(doc->GetDesignFrame(), nullptr);
    doc->SetBarFactory(
        [](CDesign&, QWidget* parent) -> QWidget* { return new QLabel("Steps", parent); });
    ASSERT_TRUE(doc->CreateFrame(false));
    EXPECT_NE(DesignFrameOf(*doc)->GetDialogBar(), nullptr);
}

TEST_F(DesignFrameTest, TheFirstImpulseViewCoversTheWindow)
{
    // Each pair is the measurement end put into the design and the axis maximum expected for it:
    // an end of 30 gives an axis from 0 to 40, an end of 100 one from 0 to 150.
    const std::pair<float, float> ends[] = {{30, 40}, {100, 150}};
    for (auto [end, x] : ends) {
        SCOPED_TRACE(end);
        // The old document goes before its design is replaced, and the new end is stored before
        // the next document is built over the design.
        doc.reset();
        MakeDesign(PQ_TRIAMP);
        ASSERT_EQ(design->put_MeasureEnd(end), S_OK);
        doc = std::make_unique<CDesignSpkr>(design.Get());
        ASSERT_TRUE(doc->CreatePlots(kTriAmp));
        doc->AddItem(AddMeasurement(u"Left").Get());
        ASSERT_TRUE(doc->CreateFrame(false));
        CDesignChartView* view = ViewOfKind(kAnechoic);
        ASSERT_NE(view, nullptr);
        view->OnUpdate(nullptr, HINT_DESIGN_RELOADED, doc.get());
        EXPECT_TRUE(view->HasFittedImpulse());
        EXPECT_FLOAT_EQ(view->GetChartCtrl()->GetAxes().m_fXMax, x);
        EXPECT_FLOAT_EQ(view->GetChartCtrl()->GetAxes().m_fXMin, 0);
        // Only the first impulse view zooms; later ones show the data's own range.
        view->OnUpdate(nullptr, HINT_DESIGN_RELOADED, doc.get());
        // The same hint is sent a second time with the impulse already fitted, so the axis must
        // have left the zoomed maximum, for example 40 in the first round.
        EXPECT_NE(view->GetChartCtrl()->GetAxes().m_fXMax, x);
    }
}

TEST_F(DesignFrameTest, TheLegendStoresDecibelsAsLinearScales)
{
    Open(PQ_TRIAMP);
    auto left = AddMeasurement(u"Left");
    doc->AddItem(left.Get());
    ASSERT_TRUE(doc->CreateFrame(false));
    CDesignLegendView* legend = Legend();
    ASSERT_NE(legend, nullptr);
    // A legend row has the index of its plot. Plot 0 is the limit plot, so the search looks for
    // the plot that carries measurement data; -1 remains if there is none, and the assertion stops
    // the test before the row is used.
    int row = -1;
    for (int p = 0; p < doc->GetChart(kLimits)->GetPlotCount(); ++p)
        if (PelmCubeOf(doc->GetChart(kLimits)->GetPlot(p)))
            row = p;
    ASSERT_GE(row, 0);
    EXPECT_EQ(legend->SensitivityCell(row), "Not Avail.");
    // The scale is 10 to the power of dB/20: 6 dB gives 10^0.3 = 1.995, and -6 dB gives 10^-0.3 =
    // 0.501.
    const std::pair<const char*, float> cases[] = {{"6", 1.995f}, {"-6", 0.501f}};
    for (auto [text, scale] : cases) {
        legend->SaveScaleCell(row, text);
        EXPECT_NEAR(doc->Params().GetMeasureScale(left.Get()), scale, 0.0005) << text;
    }
    // The loop ended with "-6", so the cell shows that value again, now with one decimal and the
    // unit that the typed text lacked.
    EXPECT_EQ(legend->ScaleCell(row), "-6.0 dB");
    // 87.25 has an exact binary value and lies midway between 87.2 and 87.3; the expected text is
    // the one with the even last digit.
    PelmCubeOf(doc->GetChart(kLimits)->GetPlot(row))->SetSplScale(87.25);
    EXPECT_EQ(legend->SensitivityCell(row), "87.2 dB");
}

// A measurement the design links with a scale is plotted at that scale.
TEST_F(DesignFrameTest, ALinkedMeasurementIsPlottedAtItsLinksScale)
{
    Open(PQ_TRIAMP);
    auto left = AddMeasurement(u"Left");
    // Reads the impulse of the first measurement plot on the limits chart, or nothing if there is
    // no such plot. It looks up the document at each call, so it can be used again after the
    // document has been replaced.
    auto impulse = [this] {
        std::vector<float> values;
        for (int p = 0; p < doc->GetChart(kLimits)->GetPlotCount(); ++p)
            if (CPelmCube* cube = PelmCubeOf(doc->GetChart(kLimits)->GetPlot(p))) {
                // The views side by side, counted from 1: column 1 is the first series' impulse.
                CMklArray& views = cube->GetMklArray();
                // Rows count from 1 up to and including the size, and only the real part of each
                // complex element is kept.
                for (int row = 1; row <= views.Size(1); ++row)
                    values.push_back(static_cast<float>(views.GetAt(row, 1).re));
                break;
            }
        return values;
    };
    doc->AddItem(left.Get());
    const std::vector<float> plain = impulse();
    ASSERT_FALSE(plain.empty());
    // The scale is set after the plain impulse was read. It is kept with the design, which
    // outlives the document, so the reopened document finds it.
    doc->Params().SetMeasureScale(2.0f, left.Get());
    ASSERT_FLOAT_EQ(doc->Params().GetMeasureScale(left.Get()), 2.0f);

    // The design opened again plots its linked measurement anew.
    doc.reset();
    doc = std::make_unique<CDesignSpkr>(design.Get());
    ASSERT_TRUE(doc->CreatePlots(kTriAmp));
    doc->AddItem(left.Get());
    const std::vector<float> scaled = impulse();
    ASSERT_EQ(scaled.size(), plain.size());
    int compared = 0;
    for (std::size_t i = 0; i < plain.size(); ++i)
        if (plain[i] != 0.0f) {
            // The samples are divided by the scale: with a scale of 2, a sample of 0.8 becomes
            // 0.4. The tolerance grows with the sample and has a small fixed part for values near
            // zero.
            EXPECT_NEAR(scaled[i], plain[i] / 2.0f, 1e-6f * std::abs(plain[i]) + 1e-9f) << i;
            ++compared;
        }
    // Zero samples are skipped because they would match at any scale; this makes sure that at
    // least one real comparison took place.
    EXPECT_GT(compared, 0);
}

// The grid shows the design's two columns after the common ones: Sensitivity never typed, Scale
// typed as decibels until automatic rescale takes it over; the warning that says so shows
// once per activation of the legend.
TEST_F(DesignFrameTest, TheLegendGridShowsSensitivityAndScale)
{
    Open(PQ_TRIAMP);
    // Automatic rescale is switched off first, since the Scale cell can be edited only while it is
    // off.
    ASSERT_EQ(design->put_AutoScale(0), S_OK);
    auto left = AddMeasurement(u"Left");
    doc->AddItem(left.Get());
    ASSERT_TRUE(doc->CreateFrame(false));
    CDesignLegendView* legend = Legend();
    ASSERT_NE(legend, nullptr);
    // Shown with its tab: the legend is active.
    DesignFrameOf(*doc)->show();
    // The legend must be really visible, because its warning is counted per activation; hence the
    // shown window, the chosen tab and the run of the event loop.
    DesignFrameOf(*doc)->ActivateTabOfKind(kLimits);
    QApplication::processEvents();
    ASSERT_TRUE(legend->isVisible());
    QAbstractItemModel* grid = legend->model();
    // The design's own columns start here: Sensitivity at this index and Scale one after it,
    // whatever number of common columns comes before.
    const int first = legend->FirstExtraColumn();
    ASSERT_EQ(grid->columnCount(), first + 2);
    EXPECT_EQ(grid->headerData(first, Qt::Horizontal).toString(), "Sensitivity");
    EXPECT_EQ(grid->headerData(first + 1, Qt::Horizontal).toString(), "Scale");
    int row = -1;
    for (int p = 0; p < doc->GetChart(kLimits)->GetPlotCount(); ++p)
        if (PelmCubeOf(doc->GetChart(kLimits)->GetPlot(p)))
            row = p;
    ASSERT_GE(row, 0);
    const QModelIndex sensitivity = grid->index(row, first);
    const QModelIndex scale = grid->index(row, first + 1);
    EXPECT_EQ(grid->data(sensitivity).toString(), "Not Avail.");
    EXPECT_EQ(grid->data(scale).toString(), "0.0 dB");
    EXPECT_FALSE(grid->flags(sensitivity) & Qt::ItemIsEditable);
    EXPECT_TRUE(grid->flags(scale) & Qt::ItemIsEditable);
    EXPECT_TRUE(grid->setData(scale, QStringLiteral("6"), Qt::EditRole));
    EXPECT_NEAR(doc->Params().GetMeasureScale(left.Get()), 1.995, 0.0005);
    EXPECT_EQ(grid->data(scale).toString(), "6.0 dB");
    EXPECT_GT(legend->columnWidth(first + 1), legend->columnWidth(first));

    CaptureSink boxes;
    // With rescale off, the focus neither warns nor uses up the warning: the one expected further
    // down still appears in the same activation.
    legend->OnEditorFocus(kScaleColumn);
    EXPECT_TRUE(boxes.boxes.empty()) << "automatic rescale is off";
    ASSERT_EQ(design->put_AutoScale(1), S_OK);
    // The setting was written straight into the design, so the test passes the hint on to the
    // legend itself before checking that the cell is locked.
    legend->OnUpdate(HINT_AUTOSCALE, doc.get());
    EXPECT_FALSE(grid->flags(scale) & Qt::ItemIsEditable);
    // A refused edit returns false and leaves the stored scale at the 1.995 that came from typing
    // 6.
    EXPECT_FALSE(grid->setData(scale, QStringLiteral("-6"), Qt::EditRole));
    EXPECT_NEAR(doc->Params().GetMeasureScale(left.Get()), 1.995, 0.0005);
    legend->OnEditorFocus(kScaleColumn);
    legend->OnEditorFocus(kScaleColumn);
    ASSERT_EQ(boxes.boxes.size(), 1u) << "once per activation";
    EXPECT_EQ(boxes.boxes[0].text, kAutoScaleWarning);
    EXPECT_EQ(boxes.boxes[0].help, IDS_AUTOSCALE_ON);
}

// Before a design is loaded into them: the window's first point, the empty limits and the
// crossover points of the mode, with the filter plots of its drivers.
TEST_F(DesignFrameTest, TheFixedPlotsAreMadeForTheMode)
{
    struct Case
    {
        int mode;
        std::vector<float> crossovers;
        std::vector<std::string> filters;
    };
    // The frequencies stand in the order of the crossover points and the filters in the order of
    // their plots. A mode with n crossovers has n + 1 filters, except the single amp, which has
    // neither.
    const Case cases[] = {
        {kTriAmp,
         {500, 2000},
         {"Woofer Crossover Filter", "Midrange Crossover Filter", "Tweeter Crossover Filter"}},
        {kBiAmp, {1000}, {"Woofer Crossover Filter", "Tweeter Crossover Filter"}},
        {kSingleAmp, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        doc.reset();
        // MakeDesign takes a configuration and CreatePlots a mode; the configuration's number is
        // the mode's plus one.
        MakeDesign(c.mode + 1);
        doc = std::make_unique<CDesignSpkr>(design.Get());
        // No measurement is added and no frame made, so the charts hold only the plots that
        // CreatePlots itself makes.
        ASSERT_TRUE(doc->CreatePlots(c.mode));
        CDesignChartData* anechoic = doc->GetChart(kAnechoic);
        ASSERT_NE(anechoic, nullptr);
        ASSERT_EQ(anechoic->GetPlotCount(), 1);
        auto* window = dynamic_cast<CMeasWndPlot*>(anechoic->GetPlot(0));
        ASSERT_NE(window, nullptr);
        EXPECT_STREQ(window->GetTitle().GetString(), "Measurement Window");
        ASSERT_EQ(window->GetPointCount(), 1);
        EXPECT_FLOAT_EQ(window->GetPoint(0)->GetX(), 10);
        EXPECT_FLOAT_EQ(window->GetPoint(0)->GetAlpha(), -10);
        EXPECT_FLOAT_EQ(window->GetPoint(0)->GetYMax(), 1);
        EXPECT_FLOAT_EQ(window->GetPoint(0)->GetYMin(), -1);
        EXPECT_EQ(window->GetPoint(0)->GetType(), 0x10000);
        // The mask compares bits 16 to 20 of the style alone: bits 19 and 20 must be set and 16 to
        // 18 clear, while the other bits may be anything.
        EXPECT_EQ(window->GetPlotStyle() & 0x1F0000, 0x180000u);

        ASSERT_NE(doc->GetChart(kSmoothed), nullptr);
        auto* limits = dynamic_cast<CLimitPlot*>(doc->GetChart(kLimits)->GetPlot(0));
        ASSERT_NE(limits, nullptr);
        EXPECT_STREQ(limits->GetTitle().GetString(), "Boost/Cut limits");
        EXPECT_EQ(limits->GetPointCount(), 0);

        CDesignChartData* chart = doc->GetChart(kCrossovers);
        // The single-amp mode has no crossovers chart at all, so the remaining checks, which would
        // dereference it, are skipped.
        if (c.crossovers.empty()) {
            EXPECT_EQ(chart, nullptr);
            continue;
        }
        ASSERT_NE(chart, nullptr);
        auto* points = dynamic_cast<CXoverPlot*>(chart->GetPlot(0));
        ASSERT_NE(points, nullptr);
        EXPECT_STREQ(points->GetTitle().GetString(), "Crossovers");
        std::vector<float> frequencies;
        for (int p = 0; p < points->GetPointCount(); ++p)
            frequencies.push_back(points->GetPoint(p)->GetFrequency());
        EXPECT_EQ(frequencies, c.crossovers);
        EXPECT_EQ(points->GetColor(), limits->GetColor()) << "the editable plots share one colour";
        std::vector<std::string> filters;
        // Plot 0 holds the crossover points, so the filter plots start at 1.
        for (int p = 1; p < chart->GetPlotCount(); ++p)
            filters.push_back(chart->GetPlot(p)->GetTitle().GetString());
        EXPECT_EQ(filters, c.filters);
    }
}

// Cursors on every chart but the anechoic one; new points only on the limits.
TEST_F(DesignFrameTest, EachChartOffersTheCommandsOfItsKind)
{
    Open(PQ_TRIAMP).AddItem(AddMeasurement(u"Left").Get());
    ASSERT_TRUE(doc->CreateFrame(false));
    struct Case
    {
        int kind;
        bool cursors, addPoint;
    };
    const Case cases[] = {{kAnechoic, false, false},
                          {kSmoothed, true, false},
                          {kCrossovers, true, false},
                          {kLimits, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CDesignChartView* view = ViewOfKind(c.kind);
        ASSERT_NE(view, nullptr);
        for (unsigned id = 53308; id <= 53311; ++id) {
            CommandUpdate update(id);
            // UpdateCommand returns true for a disabled command as well: the result says that the
            // view knows the command, and IsEnabled says whether it is offered.
            EXPECT_TRUE(view->UpdateCommand(update));
            EXPECT_EQ(update.IsEnabled(), c.cursors) << id;
        }
        CommandUpdate addPoint(53314);
        EXPECT_TRUE(view->UpdateCommand(addPoint));
        EXPECT_EQ(addPoint.IsEnabled(), c.addPoint);
        CommandUpdate properties(ID_DESIGN_POINT_PROPERTIES);
        EXPECT_TRUE(view->UpdateCommand(properties));
        EXPECT_FALSE(properties.IsEnabled()) << "no point is selected";
        if (!c.cursors) {
            // Being greyed is not the only guard: running the command directly must be refused
            // too.
            EXPECT_FALSE(view->RunCommand(53308)) << "a command the chart does not offer";
        }
    }
}

TEST_F(DesignFrameTest, TheFrameAnswersItsUnbuiltCommand)
{
    Open(PQ_TRIAMP);
    ASSERT_TRUE(doc->CreateFrame(false));
    // Set up before the command runs, so that the message box is recorded for the checks.
    CaptureSink boxes;
    EXPECT_TRUE(DesignFrameOf(*doc)->RunCommand(ID_DESIGN_NOT_IMPLEMENTED));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Not Implemented");
}

TEST_F(DesignFrameTest, TheCrossoverHintOnlyOnTheCrossoversChartWithoutCrossovers)
{
    Open(PQ_TRIAMP).AddItem(AddMeasurement(u"Left").Get());
    ASSERT_TRUE(doc->CreateFrame(false));
    const std::string none =
        "Manual Crossover adjustment has been disabled\nbecause you are not using crossovers.";
    EXPECT_NE(ViewOfKind(kCrossovers)->ReadoutHint(), none);
    // No update is sent after the change, so the hint has to be worked out from the current
    // parameters each time it is asked for.
    doc->Params().SetCrossoverMethod(PQ_NONE);
    EXPECT_EQ(ViewOfKind(kCrossovers)->ReadoutHint(), none);
    EXPECT_EQ(ViewOfKind(kLimits)->ReadoutHint(), "");
    EXPECT_NE(ViewOfKind(kAnechoic)->ReadoutHint(), none);
}

TEST_F(DesignFrameTest, TurningAutomaticRescaleOffWarnsEachTime)
{
    Open(PQ_TRIAMP);
    CaptureSink boxes;
    // Command 7261 toggles the setting, so it has to start switched on for the first call in each
    // round to turn it off. Two rounds give two boxes: turning it on shows none, and the warning
    // is not limited to once.
    ASSERT_EQ(design->put_AutoScale(1), S_OK);
    for (int round = 0; round < 2; ++round) {
        doc->RunCommand(7261); // off
        doc->RunCommand(7261); // on
    }
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].text, kAutoScaleOffText);
    EXPECT_EQ(boxes.boxes[0].help, IDS_AUTOSCALE_OFF);
}

// Edits on the plots reach the design's tables. A bi-amp crossover below the measurements'
// tweeter range (2000 Hz) warns and is stored anyway, one inside it is stored silently; a moved
// limit band is stored with its level.
TEST_F(DesignFrameTest, PlotEditsAreStoredAsTheDesignsTables)
{
    Open(PQ_BIAMP);
    auto left = AddMeasurement(u"Left");
    com::ComPtr<IExperiments> experiments;
    ASSERT_EQ(project->get_Experiments(experiments.Put()), S_OK);
    com::ComPtr<IExperiment> experiment;
    ASSERT_EQ(experiments->Add(com::ComBstr(u"Run"), experiment.Put()), S_OK);
    // The tweeter range reaches the design through the measurement's experiment, so both are
    // linked before the measurement is added and the document refreshed.
    ASSERT_EQ(experiment->put_TweeterFreq(2000.0f), S_OK);
    ASSERT_EQ(left->put_Experiment(experiment.Get()), S_OK);
    doc->AddItem(left.Get());
    doc->Refresh();
    ASSERT_TRUE(doc->CreateFrame(false));
    CXoverPlot* crossovers = doc->GetCrossoverPlot();
    ASSERT_NE(crossovers, nullptr);
    ASSERT_EQ(crossovers->GetPointCount(), 1);

    CaptureSink boxes;
    // Each frequency comes with its number of warnings: 1500 lies below the 2000 Hz limit and
    // gives one, 2500 lies above it and gives none.
    const std::pair<float, std::size_t> cases[] = {{1500.0f, 1u}, {2500.0f, 0u}};
    for (auto [frequency, warnings] : cases) {
        SCOPED_TRACE(frequency);
        boxes.boxes.clear();
        crossovers->GetPoint(0)->SetFrequency(frequency);
        // Moving the point changes only the plot; reporting the edit to the view is what checks
        // the frequency and stores the table.
        ViewOfKind(kCrossovers)->OnPlotEdited(crossovers);
        COleSafeArray stored;
        ASSERT_TRUE(doc->Params().GetCrossoverData(stored));
        const DesignTable table = ReadDesignTable(stored);
        ASSERT_EQ(table.rows, 2);
        EXPECT_EQ(table.At(0, 0), frequency);
        ASSERT_EQ(boxes.boxes.size(), warnings);
        if (warnings) {
            EXPECT_EQ(boxes.boxes[0].help, IDS_CROSSOVER_OUTSIDE_RANGE);
        }
    }

    // The limits as the chart reports an edit; its pointer notice stores nothing.
    CLimitPlot* limits = doc->GetLimitPlot();
    ASSERT_NE(limits, nullptr);
    ASSERT_GE(limits->GetPointCount(), 1);
    limits->GetPoint(0)->SetYMax(4.0f);
    NMCHARTPLOT notice;
    notice.hdr.idFrom = CChartView::chartControlId;
    notice.hdr.code = CHN_SETCURSOR;
    notice.pPlot = limits;
    // Both notices return 0, so the result does not tell them apart; only the stored table shows
    // which one counted as an edit.
    EXPECT_EQ(ViewOfKind(kLimits)->OnChartNotify(CChartView::chartControlId, &notice.hdr), 0);
    COleSafeArray stored;
    EXPECT_FALSE(doc->Params().GetLimitData(stored)) << "no limits stored yet";
    notice.hdr.code = CHN_POINTCHANGED;
    EXPECT_EQ(ViewOfKind(kLimits)->OnChartNotify(CChartView::chartControlId, &notice.hdr), 0);
    ASSERT_TRUE(doc->Params().GetLimitData(stored));
    const DesignTable table = ReadDesignTable(stored);
    ASSERT_EQ(table.rows, 5);
    // The stored level is the plot's own maximum plus the point's offset: with a plot maximum of
    // 10, the 4 set above would be stored as 14.
    EXPECT_EQ(table.At(2, 0), limits->GetPlotYMax() + 4.0f);
}

} // namespace
