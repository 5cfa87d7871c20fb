// The room design document over a room made in place, its worker on its own thread over the
// numerical stand-in: the charts of an empty room, the stored equaliser, the worker's life with
// the frame, the events it answers, the bar's level and buttons, the progress dialog, and a
// picture of a room with two positions.
#include "../../../shell/tests/FakePoster.h"
#include "../../../shell/tests/StubCalls.h"
#include "DesignApp.h"
#include "DesignUiFixture.h"
#include "DocumentFixture.h"
#include "RoomDesignFixture.h"

#include "design/DesignRoom.h"
#include "design/ui/DesignFrame.h"
#include "design/ui/DesignRoomBar.h"

#include "design/RoomStages.h"
#include "devsim/SpeakerRoom.h"

#include <numrt/Numrt.h>

#include "shell/MessageSink.h"
#include "shell/ThreadRegistry.h"
#include "tesk/EqPlot.h"
#include "testing/WaitFor.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace design_rules;

// The leftmost dimension of a safe array runs fastest in memory, so `values` is read column by
// column: with 3 rows, {100, 2, -3, 1000, 1.5, 4} puts 100, 2, -3 in the first column. The copy
// does not check sizes, so `values` must hold rows times columns numbers.
com::ComVariant FloatTable(ULONG rows, ULONG columns, const std::vector<float>& values)
{
    SAFEARRAYBOUND bounds[2] = {{rows, 0}, {columns, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_R4, 2, bounds);
    float* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    std::copy(values.begin(), values.end(), data);
    SafeArrayUnaccessData(array);
    com::ComVariant result;
    // The variant takes the array over, so it is not destroyed here. Its type must agree with the
    // VT_R4 the array was created with.
    V_VT(&result) = VT_ARRAY | VT_R4;
    V_ARRAY(&result) = array;
    return result;
}

// Collects the texts of message boxes for as long as it lives. The destructor sets the sink to
// null instead of the one before, so two of these cannot be nested.
class Boxes : public IMessageSink
{
public:
    Boxes() { SetMessageSink(this); }
    ~Boxes() { SetMessageSink(nullptr); }
    // Answers at once with IDOK, so the code that shows a message goes on without waiting for a
    // user.
    int ShowMessage(const std::string& text, UINT, UINT) override
    {
        texts.push_back(text);
        return IDOK;
    }
    std::vector<std::string> texts;
};

// Runs the document and its worker together, with the test standing between them: the worker's
// posts gather in `poster`, and the document gets a result when the test dispatches it through
// Analyse or TakeResult. A test can thus look at the state before and after a delivery.
class RoomDesignDoc : public design_test::RoomDesignFixture
{
protected:
    void SetUp() override
    {
        App();
        RoomDesignFixture::SetUp();
        // The workers run on their own threads.
        StartupGate().SetEvent();
        GetThreadRegistry().Open();
        // The document receives a plain pointer while `workers` keeps a reference of its own. A
        // worker therefore stays valid after the document has let it go, which TearDown needs to
        // wait for its thread.
        CDesignRoom::SetWorkerFactory([this] {
            auto* made = new CDesignRoomProcess(calls);
            workers.emplace_back(made);
            return made;
        });
        room = AddRoom(u"Living");
    }
    void TearDown() override
    {
        // The dialog was built on a worker, so it goes before the document and the workers do.
        if (CDesignRoomProgressDlg* dialog = CDesignRoomProgressDlg::Current())
            delete dialog;
        doc.reset();
        // The worker threads call into `calls`, a member of this fixture, so they have to end
        // before the fixture is destroyed. The wait also runs the event loop.
        for (auto& worker : workers)
            WaitUntil([&] { return !worker->IsRunning(); }, 10s);
        workers.clear();
        // The factory captures `this` and would otherwise point to a fixture that is gone.
        CDesignRoom::SetWorkerFactory({});
        RoomDesignFixture::TearDown();
    }

    // Makes the document alone, replacing any earlier one. The worker starts later, with
    // CreateFrame, so a test can set up the room or hold the fit first. `room` must be set, as
    // SetUp does.
    CDesignRoom& Open()
    {
        doc.reset(static_cast<CDesignRoom*>(factory.Create(room.Get()).release()));
        return *doc;
    }

    // `closing`: a window whose deletion after its close the application's loop would run.
    template <class Condition>
    static bool WaitUntil(Condition done, std::chrono::milliseconds limit,
                          QPointer<QObject> closing = nullptr)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        // The condition is tried before the clock, so one that holds already returns true without
        // running any events, and one met during the last turn still counts.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QApplication::processEvents();
            // Outside a running event loop processEvents leaves deleteLater requests pending, so
            // the window's own is sent by hand. Once the window is deleted the QPointer is null
            // and the step is skipped; a null receiver would send the deferred deletions of every
            // object.
            if (closing)
                QCoreApplication::sendPostedEvents(closing, QEvent::DeferredDelete);
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    // The worker's next analysis, handed to the document as the program delivers it. The posts
    // are kept until one is taken: the frame asks for the first analysis as it opens, and the
    // worker may have posted it already.
    bool Analyse()
    {
        doc->SetProcessLevel(kRawMeasurements);
        const bool posted = WaitUntil(
            [&] {
                // Other commands for the document may be among the posts, so the wait looks for
                // this one by its id.
                for (UINT id : poster.PostsTo(doc->GetTargetId()))
                    if (id == ID_ROOM_ANALYSED)
                        return true;
                return false;
            },
            20s);
        // Clears the posts after a timeout too, so a late look does not take an old post for a new
        // one. Posts with other ids are lost as well: a test that counts posts later sees those
        // made after this point.
        poster.Clear();
        if (posted)
            GetCommandTargetMap().DispatchWorkerCommand(ID_ROOM_ANALYSED, doc->GetTargetId());
        return posted;
    }

    // A position measured in the simulated device's room, at one of its three seats: the left
    // and the right speaker, 250 ms each.
    void AddMeasuredPosition(const char16_t* name, int seat)
    {
        // 250 ms at 48000 samples a second are 12000 rows.
        constexpr int kRows = 12000;
        const auto position = AddPosition(room.Get(), name, 2, 48000, kRows);
        SpeakerRoom model = SpeakerRoom::ThreeWayStereoInRoom();
        model.position = seat;
        com::ComPtr<IRoomMeasurements> list;
        // A failed ASSERT leaves this helper but not the test that called it, which then goes on
        // with a position lacking its data.
        ASSERT_EQ(position->get_Measurements(list.Put()), S_OK);
        // The collection counts from 1: item 1 is the left speaker and item 2 the right.
        for (LONG m = 1; m <= 2; ++m) {
            com::ComPtr<IRoomMeasurement> measurement;
            ASSERT_EQ(list->get_Item(m, measurement.Put()), S_OK);
            const std::vector<double> x =
                model.Response(m == 1 ? 0x15u : 0x2Au, false, kRows, 48000);
            ASSERT_EQ(measurement->put_Data(design_test::Doubles(x, kRows, 1)), S_OK);
        }
    }

    // The worker's result of a request, handed to the document as the program delivers it.
    bool TakeResult()
    {
        // Unlike Analyse, this asks the worker for nothing: the request must have been started
        // already, or the wait runs its full 20 seconds and returns false.
        const bool posted = WaitUntil(
            [&] {
                for (UINT id : poster.PostsTo(doc->GetTargetId()))
                    if (id == ID_ROOM_RESULT)
                        return true;
                return false;
            },
            20s);
        poster.Clear();
        if (posted)
            GetCommandTargetMap().DispatchWorkerCommand(ID_ROOM_RESULT, doc->GetTargetId());
        return posted;
    }

    // The fit waits while its request is wanted, as a long stage would.
    void HoldTheFit()
    {
        // The handler runs on the worker's thread in the middle of a request. It must be in place
        // before the frame starts the worker.
        calls.handlers["EqSliders"] = [this](const std::vector<numrt::Array>& in) {
            // At most 2000 turns of 5 ms, about 10 seconds, so a test that never ends its request
            // cannot hang the worker for good.
            for (int i = 0; i < 2000; ++i) {
                CDesignRoomProcess* w = held.load();
                const int command = w ? w->GetCommand() : 0;
                // The wait lasts while bit 0x10 of the command is set: 20 has it, 1 does not, so a
                // cancelled request lets go. Negative commands need their own check, since -2, set
                // when the document closes, has that bit set too. With `held` null there is no
                // wait at all.
                if (!w || w->IsCancelled() || command < 0 || !(command & 0x10))
                    break;
                std::this_thread::sleep_for(5ms);
            }
            // After the wait the real library does the fit, so a request that is let run still
            // gives a true result.
            CRindleCalls library;
            return library.Call("EqSliders", 4, in);
        };
    }
    // Set by the test and read on the worker's thread, hence atomic. Null until a test wants the
    // fit held.
    std::atomic<CDesignRoomProcess*> held{nullptr};

    // A failure to get the groups gives -1, which no test can mistake for a room without
    // correction sets.
    LONG GroupCount()
    {
        com::ComPtr<IRoomCorrectionGroups> groups;
        LONG count = -1;
        if (SUCCEEDED(room->get_CorrectionGroups(groups.Put())))
            groups->get_Count(&count);
        return count;
    }

    // Counts visible plots that stand for a data-model item; the equaliser's own plots have no
    // such cube and are left out. A missing chart counts as 0.
    int ShownItemPlots(int slot) const
    {
        int shown = 0;
        const CDesignChartData* chart = doc->GetChart(slot);
        for (int p = 0; chart && p < chart->GetPlotCount(); ++p)
            shown += PelmCubeOf(chart->GetPlot(p)) && chart->GetPlot(p)->IsVisible() ? 1 : 0;
        return shown;
    }

    FakePoster poster;
    StubCalls calls;
    CDesignRoomFactory factory;
    com::ComPtr<IRoomEQ> room;
    // Members are destroyed in reverse order, so the document goes first, then these references,
    // and `calls` after both.
    std::vector<TInstancePtr<CDesignRoomProcess>> workers;
    std::unique_ptr<CDesignRoom> doc;
};

TEST_F(RoomDesignDoc, AnEmptyRoomShowsTwentyZeroAveragePointsAfterTheFirstAnalysis)
{
    Open();
    ASSERT_NE(doc->GetRoom(), nullptr);
    // The raw chart is empty without positions, while the equaliser chart keeps its two fixed
    // plots.
    EXPECT_EQ(doc->GetChart(kRawMeasurements)->GetPlotCount(), 0);
    ASSERT_EQ(doc->GetChart(kEqualizer)->GetPlotCount(), 2) << "equaliser and average only";
    EXPECT_NE(doc->GetEqPlot(), nullptr);
    EXPECT_TRUE(doc->IsParametric());
    ASSERT_TRUE(doc->CreateFrame(false)) << "the frame starts the worker";
    ASSERT_TRUE(doc->IsProcessRunning());
    // No position gives a rate here, so 48000 is the document's own fallback.
    EXPECT_EQ(doc->GetSampleRate(), 48000);
    ASSERT_TRUE(Analyse());
    const CDataCube* average = doc->GetAveragePlot()->GetCube();
    ASSERT_NE(average, nullptr);
    float first = 0, last = 0, step = 0;
    ASSERT_TRUE(average->GetRange(0, first, last, step));
    // Twenty points in equal steps up to half of 48000: 24000 / 20 = 1200, which is both the first
    // frequency and the step.
    EXPECT_FLOAT_EQ(first, 1200);
    EXPECT_FLOAT_EQ(last, 24000);
    const auto* cube = dynamic_cast<const CMklCube*>(average);
    ASSERT_NE(cube, nullptr);
    // GetMklArray cannot be called on a const cube, so the const is cast away for this reading.
    const CMklArray values = const_cast<CMklCube*>(cube)->GetMklArray();
    ASSERT_EQ(values.Size(1), 20);
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(values.GetAt(i).re, 0.0);
}

TEST_F(RoomDesignDoc, TheStoredEqualiserLoadsOnlyInItsShape)
{
    Open();
    CEqPlot* eq = doc->GetEqPlot();
    ASSERT_NE(eq, nullptr);
    EXPECT_FALSE(doc->LoadFromModel()) << "nothing stored leaves the plot as it is";
    EXPECT_EQ(eq->GetPointCount(), 0);

    // Frequency, Q, gain per column; the room's change event reloads the plot.
    ASSERT_EQ(room->put_EqualiserData(FloatTable(3, 2, {100, 2, -3, 1000, 1.5f, 4})), S_OK);
    // No call to LoadFromModel comes between the put and this check, so the change event alone has
    // filled the plot.
    ASSERT_EQ(eq->GetPointCount(), 2);
    EXPECT_EQ(eq->GetPoint(1)->GetFrequency(), 1000);
    EXPECT_EQ(eq->GetPoint(1)->GetAlpha(), 1.5f);
    EXPECT_EQ(eq->GetPoint(1)->GetGain(), 4);
    COleSafeArray points;
    ASSERT_TRUE(doc->GetEqPoints(points));
    CMklArray frequencies, gains, q;
    doc->GetEqArrays(frequencies, gains, q);
    // Points count from 0 but these arrays from 1: gains.GetAt(1) is the first column's -3, and
    // q.GetAt(2) the second column's 1.5.
    EXPECT_EQ(gains.GetAt(1).re, -3);
    EXPECT_EQ(q.GetAt(2).re, 1.5);
    EXPECT_FALSE(doc->LoadFromModel()) << "the same points load nothing";

    // Eight values in 4 rows could be no three-value columns, so the table is refused whole. The
    // two points from before do not stay behind either.
    ASSERT_EQ(room->put_EqualiserData(FloatTable(4, 2, {1, 2, 3, 4, 5, 6, 7, 8})), S_OK);
    EXPECT_EQ(eq->GetPointCount(), 0) << "4 x N empties the plot";
}

TEST_F(RoomDesignDoc, ClosingTheFrameStopsTheWorkerAndReopeningStartsAFreshOne)
{
    AddPosition(room.Get(), u"Sofa");
    AddPosition(room.Get(), u"Chair", 2, 192000, 19200);
    Open();
    // Two positions with two measurements each give 4 plots. The equaliser chart has the same 4
    // besides the equaliser and the average, so 6.
    EXPECT_EQ(doc->GetChart(kRawMeasurements)->GetPlotCount(), 4);
    EXPECT_EQ(doc->GetChart(kEqualizer)->GetPlotCount(), 6);
    ASSERT_TRUE(doc->CreateFrame(false));
    // This reference keeps the first worker alive past Close, so its command and its end can still
    // be read. It also keeps its address from being used again, without which comparing the two
    // pointers below would prove nothing.
    TInstancePtr<CDesignRoomProcess> first(doc->GetWorker());
    ASSERT_TRUE(first && first->IsRunning());
    EXPECT_EQ(first->GetPositionCount(), 2);
    ASSERT_TRUE(Analyse());
    EXPECT_EQ(ShownItemPlots(kRawMeasurements), 4) << "shown at the first analysis";
    EXPECT_EQ(doc->GetSampleRate(), 48000) << "the lowest rate of the positions";
    const CPelmCube* cube = PelmCubeOf(doc->GetChart(kRawMeasurements)->GetPlot(0));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetSeriesCount(), 2);
    EXPECT_EQ(cube->GetDimSize(CDataCube::DIM_ROWS), 8192) << "the analysis' views, padded";

    doc->Close();
    EXPECT_EQ(doc->GetWorker(), nullptr);
    // The stop is asked for within Close, but the thread ends in its own time, hence the wait that
    // follows.
    EXPECT_EQ(first->GetCommand(), -2);
    EXPECT_TRUE(WaitUntil([&] { return !first->IsRunning(); }, 10s)) << "the worker stops";
    ASSERT_TRUE(doc->CreateFrame(false));
    ASSERT_NE(doc->GetWorker(), nullptr);
    EXPECT_NE(doc->GetWorker(), first.get());
    EXPECT_TRUE(doc->IsProcessRunning());
    EXPECT_EQ(doc->GetWorker()->GetPositionCount(), 2) << "a fresh worker with every position";
}

TEST_F(RoomDesignDoc, OnlyChangesOfThisRoomRefreshIt)
{
    const auto seat = AddPosition(room.Get(), u"Sofa");
    const auto other = AddRoom(u"Kitchen");
    const auto table = AddPosition(other.Get(), u"Table");
    Open();
    const int before = doc->RefreshCount();
    ASSERT_EQ(table->put_Scale(0.5f), S_OK);
    AddPosition(other.Get(), u"Window");
    EXPECT_EQ(doc->RefreshCount(), before) << "another room's position";
    ASSERT_EQ(seat->put_Scale(0.5f), S_OK);
    EXPECT_GT(doc->RefreshCount(), before) << "its own position";
    // A change may refresh the document more than once, so the test compares with a fresh count
    // instead of expecting an exact number.
    const int changed = doc->RefreshCount();
    AddPosition(room.Get(), u"Chair");
    EXPECT_GT(doc->RefreshCount(), changed) << "its positions";
    // The new position's plots are added from the event loop, not within AddPosition. Two
    // positions of two measurements make 4.
    QApplication::processEvents();
    EXPECT_EQ(doc->GetChart(kRawMeasurements)->GetPlotCount(), 4)
        << "the new position is plotted once all its measurements are there";
}

TEST_F(RoomDesignDoc, TheBarShowsTheLevelAndWritesItAtTheEndOfAMove)
{
    ASSERT_EQ(room->put_MeasSmooth(0.5f), S_OK);
    // The request stays pending while the test looks at it.
    AddPosition(room.Get(), u"Sofa");
    HoldTheFit();
    Open();
    ASSERT_TRUE(doc->CreateFrame(true));
    // The worker exists once the frame is made, so the hold can be set no sooner than here.
    held = doc->GetWorker();
    auto* bar = dynamic_cast<CDesignRoomDlgBar*>(DesignFrameOf(*doc)->GetDialogBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Slider()->value(), 50);
    EXPECT_EQ(bar->LevelText()->text(), "50%");
    EXPECT_TRUE(bar->ParametricBox()->isChecked());
    // Reads the level from the room, not from the slider, to tell what is shown from what is
    // stored.
    auto smoothing = [&] {
        float level = 0;
        EXPECT_EQ(room->get_MeasSmooth(&level), S_OK);
        return level;
    };

    bar->Slider()->setFocus();
    // The key goes down three times without being released, as when it is held. The text follows
    // at each step, 51 to 53, while the room keeps 0.5.
    for (int step = 1; step <= 3; ++step) {
        QTest::keyPress(bar->Slider(), Qt::Key_Right);
        EXPECT_EQ(bar->LevelText()->text(), QString("%1%").arg(50 + step));
        EXPECT_EQ(smoothing(), 0.5f) << "not written while the key moves the slider";
    }
    QTest::keyRelease(bar->Slider(), Qt::Key_Right);
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(smoothing(), 0.53f);

    // Setting the slider down makes it behave as if dragged with the mouse; letting it up is what
    // ends the move and writes the level.
    bar->Slider()->setSliderDown(true);
    bar->Slider()->setValue(73);
    EXPECT_EQ(bar->LevelText()->text(), "73%");
    EXPECT_FLOAT_EQ(smoothing(), 0.53f) << "not during the drag";
    bar->Slider()->setSliderDown(false);
    EXPECT_FLOAT_EQ(smoothing(), 0.73f);

    bar->ParametricBox()->click();
    EXPECT_FALSE(doc->IsParametric());

    // Calculate new correction writes the slider's level first, then starts the request.
    bar->UpdateCommands();
    ASSERT_TRUE(bar->CalculateButton()->isEnabled());
    // With its signals blocked the slider moves to 40 without the bar hearing of it. The room
    // still holds 0.73, so the 0.4 found afterwards can have been written by the button alone.
    bar->Slider()->blockSignals(true);
    bar->Slider()->setValue(40);
    bar->Slider()->blockSignals(false);
    bar->CalculateButton()->click();
    EXPECT_FLOAT_EQ(smoothing(), 0.4f);
    CDesignRoomProgressDlg* dialog = CDesignRoomProgressDlg::Current();
    ASSERT_NE(dialog, nullptr);
    // The held fit keeps the request from finishing, so the command is still there to be read.
    EXPECT_EQ(doc->GetWorker()->GetCommand(), 20);
    EXPECT_FALSE(bar->CalculateButton()->isEnabled());
    EXPECT_FALSE(bar->PresetButton()->isEnabled());
    // Called on the document directly, past the disabled button, to show that the document itself
    // refuses a second request. A new one would have replaced the dialog or the command.
    doc->PresetEqualizer();
    EXPECT_EQ(CDesignRoomProgressDlg::Current(), dialog) << "one dialog at a time";
    EXPECT_EQ(doc->GetWorker()->GetCommand(), 20);
}

TEST_F(RoomDesignDoc, TheProgressDialogClimbsUntilCancelAndClosesOnceTheWorkerWaits)
{
    Open();
    ASSERT_TRUE(doc->CreateFrame(false));
    ASSERT_TRUE(Analyse());
    // Let the worker reach its wait.
    ASSERT_TRUE(WaitUntil([&] { return !doc->GetWorker()->IsBusy(); }, 10s));
    std::this_thread::sleep_for(100ms);

    std::chrono::milliseconds now{0};
    // The dialog takes its time from `now`, so the test moves it on by hand and the bar's values
    // do not depend on how fast the test runs.
    auto* dialog = new CDesignRoomProgressDlg(doc->GetWorker(), [&] { return now; });
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), kRoomProgressTitle);
    EXPECT_EQ(dialog->ProgressBar()->value(), 0);
    // Each 200 ms adds 5.
    for (int expected : {5, 10, 15}) {
        now += 200ms;
        dialog->OnTimer();
        EXPECT_EQ(dialog->ProgressBar()->value(), expected);
    }
    // One call catches up with 18 steps. From 15, seventeen of them reach 100, and the eighteenth
    // starts again at 4.
    now += 200ms * 18;
    dialog->OnTimer();
    EXPECT_EQ(dialog->ProgressBar()->value(), 4) << "100 is followed by 4";
    EXPECT_EQ(CDesignRoomProgressDlg::Current(), dialog) << "state 0 stays until Cancel";
    delete dialog;
    EXPECT_EQ(CDesignRoomProgressDlg::Current(), nullptr);

    // Through the design, on the real clock: Cancel while the worker waits.
    doc->StartCalculation();
    dialog = CDesignRoomProgressDlg::Current();
    ASSERT_NE(dialog, nullptr);
    QPointer<CDesignRoomProgressDlg> alive(dialog);
    const auto start = std::chrono::steady_clock::now();
    dialog->CancelButton()->click();
    // The limit of 6 seconds lies above the 5200 ms checked next, so a dialog that closes a little
    // late fails on its time and not as one that never closed.
    EXPECT_TRUE(WaitUntil([&] { return alive.isNull(); }, 6s, alive.data()))
        << "within one wait period";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5200ms);
    EXPECT_EQ(CDesignRoomProgressDlg::Current(), nullptr);
}

TEST_F(RoomDesignDoc, CancelGivesTheBarItsButtonsBack)
{
    AddPosition(room.Get(), u"Sofa");
    HoldTheFit();
    Open();
    ASSERT_TRUE(doc->CreateFrame(true));
    auto* bar = dynamic_cast<CDesignRoomDlgBar*>(DesignFrameOf(*doc)->GetDialogBar());
    ASSERT_NE(bar, nullptr);
    // Taking the first analysis also clears the posts, so the count at the end of the test covers
    // the two cancelled requests.
    ASSERT_TRUE(Analyse());
    held = doc->GetWorker();
    // The second button is tried on the same document and worker, so it also shows that the first
    // cancel left nothing behind.
    for (QPushButton* request : {bar->CalculateButton(), bar->PresetButton()}) {
        SCOPED_TRACE(request->text().toStdString());
        bar->UpdateCommands();
        ASSERT_TRUE(request->isEnabled());
        request->click();
        QPointer<CDesignRoomProgressDlg> dialog(CDesignRoomProgressDlg::Current());
        ASSERT_FALSE(dialog.isNull());
        EXPECT_TRUE(doc->IsResultPending());
        dialog->CancelButton()->click();
        // After the cancel the command no longer has the bit the held fit waits on, so the worker
        // can return to its wait and the dialog can close.
        ASSERT_TRUE(WaitUntil([&] { return dialog.isNull(); }, 6s, dialog.data()));
        EXPECT_FALSE(doc->IsResultPending());
        EXPECT_EQ(doc->GetWorker()->GetCommand(), 1) << "back to the chart's command";
        bar->UpdateCommands();
        EXPECT_TRUE(bar->CalculateButton()->isEnabled());
        EXPECT_TRUE(bar->PresetButton()->isEnabled());
    }
    // The room is as it was.
    com::ComVariant stored;
    ASSERT_EQ(room->get_EqualiserData(&stored), S_OK);
    // A room without a stored equaliser gives a variant that is not an array.
    EXPECT_FALSE(V_VT(&stored) & VT_ARRAY);
    EXPECT_EQ(GroupCount(), 0);
    EXPECT_EQ(doc->GetEqPlot()->GetPointCount(), 0);
    const std::vector<UINT> posts = poster.PostsTo(doc->GetTargetId());
    // A cancelled request must not post its result even when the fit returns after all, or the
    // document would store it later.
    EXPECT_EQ(std::count(posts.begin(), posts.end(), ID_ROOM_RESULT), 0);
}

TEST_F(RoomDesignDoc, TheRateStaysARealRateOnceTheLastPositionIsGone)
{
    AddPosition(room.Get(), u"Sofa", 2, 44100, 4410);
    Open();
    ASSERT_TRUE(doc->CreateFrame(false));
    ASSERT_TRUE(Analyse());
    EXPECT_EQ(doc->GetSampleRate(), 44100);
    const CPelmCube* cube = PelmCubeOf(doc->GetChart(kRawMeasurements)->GetPlot(0));
    ASSERT_NE(cube, nullptr);
    // One cube holds the position's two measurements as its series, so removing it leaves the
    // worker with no position.
    doc->RemoveFromProcess(const_cast<CPelmCube*>(cube));
    ASSERT_TRUE(Analyse());
    // The worker marks the missing rate with FLT_MAX. The document must not pass that on: half of
    // it would become the end of the average's frequency axis.
    ASSERT_TRUE(WaitUntil([&] { return doc->GetWorker()->GetSampleRate() == FLT_MAX; }, 6s))
        << "the worker has no rate without positions";
    EXPECT_EQ(doc->GetSampleRate(), 48000);
    // The analysis is delivered once more now that the worker is known to have no rate, so the
    // average is drawn from that very state. Its range is the empty room's again, 1200 to 24000.
    GetCommandTargetMap().DispatchWorkerCommand(ID_ROOM_ANALYSED, doc->GetTargetId());
    float first = 0, last = 0, step = 0;
    ASSERT_TRUE(doc->GetAveragePlot()->GetCube()->GetRange(0, first, last, step));
    EXPECT_FLOAT_EQ(first, 1200);
    EXPECT_FLOAT_EQ(last, 24000);
}

TEST_F(RoomDesignDoc, AWorkerErrorClosesTheDialogAndShowsItsText)
{
    Boxes boxes;
    // With a position the request has something to work on, so no error but the one made here.
    AddPosition(room.Get(), u"Sofa");
    Open();
    ASSERT_TRUE(doc->CreateFrame(false));
    doc->StartCalculation();
    ASSERT_NE(CDesignRoomProgressDlg::Current(), nullptr);
    QPointer<CDesignRoomProgressDlg> alive(CDesignRoomProgressDlg::Current());
    // The error is set from the test and its command dispatched by hand, so the path from worker
    // to message is tried without making a stage fail.
    doc->GetWorker()->SetError("Error in ExecuteSmoothChange() - bad", TRUE);
    GetCommandTargetMap().DispatchWorkerCommand(ID_ROOM_ERROR, doc->GetTargetId());
    EXPECT_TRUE(WaitUntil([&] { return alive.isNull(); }, 2s, alive.data()));
    // Comparing the whole list also shows that the message came exactly once.
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Error in ExecuteSmoothChange() - bad"});
}

TEST_F(RoomDesignDoc, ARoomWithTwoPositions)
{
    AddPosition(room.Get(), u"Sofa");
    AddPosition(room.Get(), u"Chair");
    // Three bands, each a column of frequency, Q and gain; the first is 60, 4, -6.
    ASSERT_EQ(room->put_EqualiserData(FloatTable(3, 3, {60, 4, -6, 250, 2, 3, 2500, 1.5f, -4})),
              S_OK);
    Open();
    ASSERT_TRUE(doc->CreateFrame(false));
    CDesignFrame* frame = DesignFrameOf(*doc);
    frame->resize(1000, 700);
    frame->show();
    ASSERT_TRUE(Analyse());
    ASSERT_EQ(frame->TabCount(), 2);
    frame->GetTabWindow()->setCurrentIndex(1);
    QApplication::processEvents();
    const QString file = ScreenshotFile("room-design");
    EXPECT_TRUE(frame->grab().save(file)) << file.toStdString();
    // The chart is checked at both pixel ratios; an empty text means that nothing was found amiss.
    for (double ratio : {1.0, 2.0})
        EXPECT_EQ(CheckDesignTab(*frame, 1, ratio), "") << ratio;
}

// Three seats of the simulated room: the average of the analysis, Preset Equalizer's bands in
// the room and on the equaliser plot, the progress dialog finished, and Calculate new
// correction's filter in a correction set of its own.
TEST_F(RoomDesignDoc, PresetEqualizerAndCalculateNewCorrectionStoreTheirResults)
{
    AddMeasuredPosition(u"Sofa", 0);
    AddMeasuredPosition(u"Chair", 1);
    AddMeasuredPosition(u"Stool", 2);
    ASSERT_EQ(room->put_MeasSmooth(0.1f), S_OK);
    Open();
    ASSERT_TRUE(doc->CreateFrame(true));
    CDesignFrame* frame = DesignFrameOf(*doc);
    frame->resize(1000, 700);
    frame->show();
    ASSERT_TRUE(Analyse());

    // The average: 200 ms at 48 kHz, 16384 bins from 1.46 Hz to 24 kHz.
    const CDataCube* average = doc->GetAveragePlot()->GetCube();
    float first = 0, last = 0, step = 0;
    ASSERT_TRUE(average->GetRange(0, first, last, step));
    // The bins are half the rate divided by their number: 48000 / 32768 is about 1.46 Hz. The
    // first bin lies one step above zero, so the last falls on 24000.
    EXPECT_FLOAT_EQ(first, 48000.0f / (2 * 16384));
    EXPECT_FLOAT_EQ(last, 24000);
    const CMklArray values = doc->GetWorker()->GetAverage();
    ASSERT_EQ(values.Size(1), 16384);
    // The seats' modes at 32 and 42 Hz stand above the mid-band level.
    const numrt::Array db = numrt::column([&] {
        // Copies the first column's real parts into a plain column, as the stage functions take
        // it. The source counts from 1.
        std::vector<double> v;
        for (int k = 1; k <= values.Size(1); ++k)
            v.push_back(values.GetAt(k, 1).re);
        return v;
    }());
    const double mid = room_stages::MidBandLevel(db, 48000);
    // Measured against the mid-band level and not against zero, so the check does not depend on
    // how loud the simulated room is.
    EXPECT_GT(room_stages::AverageAt(db, 48000, 32) - mid, 2.0);
    frame->GetTabWindow()->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_TRUE(frame->grab().save(ScreenshotFile("room-design-average")));
    for (double ratio : {1.0, 2.0})
        EXPECT_EQ(CheckDesignTab(*frame, 1, ratio), "") << ratio;

    auto* bar = dynamic_cast<CDesignRoomDlgBar*>(frame->GetDialogBar());
    ASSERT_NE(bar, nullptr);
    // The buttons' state is brought up to date by hand, since a click on a disabled button would
    // do nothing.
    bar->UpdateCommands();
    bar->PresetButton()->click();
    QPointer<CDesignRoomProgressDlg> dialog(CDesignRoomProgressDlg::Current());
    ASSERT_FALSE(dialog.isNull());
    // The document has to take the result before the dialog can be expected to reach its finished
    // step.
    ASSERT_TRUE(TakeResult());
    ASSERT_TRUE(WaitUntil([&] { return dialog->Model().Step() == 2; }, 5s));
    EXPECT_EQ(dialog->Model().StepText(2), kRoomStepFinished);
    EXPECT_EQ(dialog->ProgressBar()->value(), 100);
    EXPECT_TRUE(dialog->OkButton()->isVisible() || dialog->Model().ShowsOk());
    QApplication::processEvents();
    EXPECT_TRUE(dialog->grab().save(ScreenshotFile("room-progress-finished")));
    dialog->OkButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return dialog.isNull(); }, 2s, dialog.data()));

    com::ComVariant stored;
    ASSERT_EQ(room->get_EqualiserData(&stored), S_OK);
    const std::vector<room_rules::EqPoint> points = room_rules::ReadEqTable(stored);
    ASSERT_EQ(points.size(), static_cast<std::size_t>(room_stages::kDefaultEqPoints));
    CEqPlot* eq = doc->GetEqPlot();
    ASSERT_EQ(eq->GetPointCount(), room_stages::kDefaultEqPoints);
    // One band with a gain below -1 is enough: the fit may use the others as it likes.
    bool cuts = false;
    for (int p = 0; p < eq->GetPointCount(); ++p) {
        // The plot must hold the very bands stored in the room, in the same order, so the
        // frequencies are compared exactly.
        EXPECT_EQ(eq->GetPoint(p)->GetFrequency(), points[static_cast<std::size_t>(p)].frequency);
        EXPECT_GT(eq->GetPoint(p)->GetAlpha(), 1.0f);
        cuts = cuts || eq->GetPoint(p)->GetGain() < -1.0f;
    }
    EXPECT_TRUE(cuts) << "the modes' peaks are cut";
    frame->GetTabWindow()->setCurrentIndex(1);
    bar->UpdateCommands();
    QApplication::processEvents();
    EXPECT_TRUE(frame->grab().save(ScreenshotFile("room-design-preset-eq")));
    for (double ratio : {1.0, 2.0})
        EXPECT_EQ(CheckDesignTab(*frame, 1, ratio), "") << ratio;

    // Two calculations, two sets, each with its filter: the room's equaliser in FIR form.
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        bar->UpdateCommands();
        ASSERT_TRUE(bar->CalculateButton()->isEnabled());
        bar->CalculateButton()->click();
        // The pointer is reused for the new dialog, the one before having been deleted.
        dialog = CDesignRoomProgressDlg::Current();
        ASSERT_TRUE(TakeResult());
        ASSERT_TRUE(WaitUntil([&] { return dialog->Model().Step() == 2; }, 5s));
        dialog->OkButton()->click();
        ASSERT_TRUE(WaitUntil([&] { return dialog.isNull(); }, 2s, dialog.data()));
        // The count rises by one with each calculation, so a second one adds a set and does not
        // overwrite the first.
        ASSERT_EQ(GroupCount(), n);
    }
    com::ComPtr<IRoomCorrectionGroups> groups;
    ASSERT_EQ(room->get_CorrectionGroups(groups.Put()), S_OK);
    for (LONG g = 1; g <= 2; ++g) {
        com::ComPtr<IRoomCorrectionGroup> group;
        ASSERT_EQ(groups->get_Item(g, group.Put()), S_OK);
        EXPECT_EQ(CItemDispatch(group.Get()).GetName(), "Correction set " + std::to_string(g));
        com::ComPtr<IRoomCorrections> corrections;
        ASSERT_EQ(group->get_Corrections(corrections.Put()), S_OK);
        com::ComPtr<IRoomCorrection> correction;
        ASSERT_EQ(corrections->get_Item(1, correction.Put()), S_OK);
        EXPECT_EQ(CItemDispatch(correction.Get()).GetName(), "Correction Filter 1");
        com::ComVariant data;
        ASSERT_EQ(correction->get_Data(&data), S_OK);
        ASSERT_TRUE(V_VT(&data) & VT_ARRAY);
        LONG upper = 0;
        // The bound is the last index, and with indices from 0 the number of taps is one more.
        SafeArrayGetUBound(V_ARRAY(&data), 1, &upper);
        EXPECT_EQ(upper + 1, room_stages::kCorrectionTaps);
    }
    // The two tabs the room starts with and one for each of the two sets. Tab 2, counted from 0,
    // is therefore the first set's.
    ASSERT_EQ(frame->TabCount(), 4) << "a tab for each set";
    ASSERT_NE(doc->GetChart(kEqualizer + 1), nullptr);
    EXPECT_GE(doc->GetChart(kEqualizer + 1)->GetPlotCount(), 1);
    frame->GetTabWindow()->setCurrentIndex(2);
    bar->UpdateCommands();
    QApplication::processEvents();
    EXPECT_TRUE(frame->grab().save(ScreenshotFile("room-design-correction")));
    for (double ratio : {1.0, 2.0})
        EXPECT_EQ(CheckDesignTab(*frame, 2, ratio), "") << ratio;
}

// A correction set whose filter cannot be stored is taken out again: the room keeps the sets it
// had, the user is told, and the next calculation takes the set's name as if nothing happened.
TEST_F(RoomDesignDoc, ACorrectionThatCannotBeStoredLeavesTheRoomAsItWasAndSaysSo)
{
    Boxes boxes;
    AddMeasuredPosition(u"Sofa", 0);
    // The room starts with a set of its own, so the test can tell taking back the new set from
    // emptying the list.
    AddCorrection(AddGroup(room.Get(), u"Correction set 1").Get(), u"Correction Filter 1");
    Open();
    ASSERT_TRUE(doc->CreateFrame(false));
    ASSERT_TRUE(Analyse());
    const int tabs = DesignFrameOf(*doc)->TabCount();
    // Puts the usual writer back even when a failed ASSERT leaves the test early. The writer is
    // shared by all room designs, and the one below refers to a local of this test.
    struct WriterReset
    {
        ~WriterReset() { CDesignRoom::SetCorrectionWriter({}); }
    } reset;
    int writes = 0;
    // Stores nothing and reports a failure, after the set and its filter have been made.
    CDesignRoom::SetCorrectionWriter([&](IRoomCorrection&, const VARIANT&) {
        ++writes;
        return E_OUTOFMEMORY;
    });
    // An ASSERT in here leaves the lambda alone, so the checks after each call have to notice a
    // calculation that went wrong. The dialog is deleted outright, without waiting for its
    // finished step.
    const auto calculate = [&] {
        doc->StartCalculation();
        QPointer<CDesignRoomProgressDlg> dialog(CDesignRoomProgressDlg::Current());
        ASSERT_FALSE(dialog.isNull());
        ASSERT_TRUE(TakeResult());
        delete dialog.data();
    };
    calculate();
    // Shows that the calculation got as far as storing the filter, so the failure tested is the
    // one made here.
    ASSERT_EQ(writes, 1);
    EXPECT_EQ(GroupCount(), 1) << "the set made for the filter is gone again";
    ASSERT_EQ(boxes.texts.size(), 1u) << "the failure is said";
    EXPECT_FALSE(boxes.texts.front().empty());
    EXPECT_EQ(DesignFrameOf(*doc)->TabCount(), tabs);
    com::ComVariant equaliser;
    ASSERT_EQ(room->get_EqualiserData(&equaliser), S_OK);
    EXPECT_EQ(V_VT(&equaliser), VT_EMPTY) << "nor is the equaliser fitted for it stored";

    CDesignRoom::SetCorrectionWriter({});
    calculate();
    ASSERT_EQ(GroupCount(), 2);
    com::ComPtr<IRoomCorrectionGroups> groups;
    com::ComPtr<IRoomCorrectionGroup> made;
    ASSERT_EQ(room->get_CorrectionGroups(groups.Put()), S_OK);
    ASSERT_EQ(groups->get_Item(2, made.Put()), S_OK);
    // The failed attempt leaves no gap in the numbering: the next set is 2, not 3.
    EXPECT_EQ(CItemDispatch(made.Get()).GetName(), "Correction set 2");
    com::ComPtr<IRoomCorrections> corrections;
    LONG filters = 0;
    ASSERT_EQ(made->get_Corrections(corrections.Put()), S_OK);
    ASSERT_EQ(corrections->get_Count(&filters), S_OK);
    EXPECT_EQ(filters, 1);
    // Still the one message from the failed attempt, so the second calculation was silent.
    EXPECT_EQ(boxes.texts.size(), 1u);
}

// Room designs within a whole workspace, where the project opens them through the registered
// factory. `project` is borrowed from the workspace and must be fetched again after its project
// has been removed.
class RoomDesignViewState : public doc_test::WorkspaceTest
{
protected:
    RoomDesignViewState()
    {
        App();
        // The opened design's worker runs on its own thread; it must be able to start and end
        // within the test, also when the test runs alone in its process.
        StartupGate().SetEvent();
        GetThreadRegistry().Open();
        // The factory has to be registered before a project is opened, since the project makes its
        // designs through it.
        host.factories.Register(SubDocumentKind::RoomDesign, &factory);
        EXPECT_TRUE(workspace->OnNewDocument());
        project =
            workspace->OpenProject(doc_test::SaveProjectFile(folder.Path(), "Rooms").string());
    }
    ~RoomDesignViewState() override
    {
        // Closing the designs asks their workers to stop but does not wait for them. The wait
        // below runs events and drops ended threads until the registry is empty, so no thread runs
        // on into the next test.
        workspace->DeleteContents();
        EXPECT_TRUE(sorvan::testing::WaitFor(
            [] {
                QApplication::processEvents();
                GetThreadRegistry().DropEndedThreads();
                return GetThreadRegistry().GetCount() == 0;
            },
            10000, 5))
            << "a worker outlived its design";
    }

    CProjectDoc* project = nullptr;
    CDesignRoomFactory factory;
};

TEST_F(RoomDesignViewState, ASavedRoomDesignWindowDoesNotReopen)
{
    ASSERT_NE(project, nullptr);
    com::ComPtr<IRoomEQs> rooms;
    ASSERT_EQ(project->GetProject()->get_Rooms(rooms.Put()), S_OK);
    com::ComPtr<IRoomEQ> room;
    ASSERT_EQ(rooms->Add(com::ComBstr(u"Living"), room.Put()), S_OK);
    project->OpenDesign(room.Get());
    ASSERT_EQ(project->GetDesignCount(), 1);
    ASSERT_NE(project->GetDesign(0)->Window(), nullptr) << "opened with its window";
    EXPECT_NE(dynamic_cast<CDesignRoom*>(project->GetDesign(0)), nullptr);

    // The path is read first, because the project is gone once it has been removed.
    const std::string path = project->GetPathName();
    ASSERT_TRUE(project->OnSaveDocument(path));
    workspace->RemoveProject(workspace->GetProjectIndex(project));
    project = workspace->OpenProject(path);
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->GetDesignCount(), 0);
    // The text after << is evaluated when the check fails, so front() is not reached while the
    // list is empty.
    EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.front().text;
}

} // namespace
