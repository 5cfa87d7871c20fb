// The room design's decisions without a window: the analysis as cube views, the worker's rates
// and the average's range, the stored equaliser table, the bar's level, which data-model changes
// concern a room, and the progress dialog's steps over a clock the tests move.
#include "RoomDesignFixture.h"

#include "design/DesignRoomRules.h"
#include "design/RoomProgress.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <stdexcept>

namespace {

using namespace room_rules;

// Block b, series s, row i holds 1000 b + 100 s + i.
CMklArray Analysis(int rows, int series, int blocks = 5)
{
    // Values are laid out column by column, with all series of a block next to each other. Block
    // 2, series 1, row 3 holds 2103, and with two series it sits in the sixth column.
    std::vector<double> values;
    for (int b = 0; b < blocks; ++b)
        for (int s = 0; s < series; ++s)
            for (int i = 0; i < rows; ++i)
                values.push_back(1000.0 * b + 100.0 * s + i);
    return CMklArray(rows, series * blocks, values.data(), nullptr);
}

// Ten columns go in and twelve come out. The magnitude block serves two views, the impulse block
// gives both the impulse and its running sum, and the fifth block's values turn up in no view.
TEST(RoomAnalysisViews, FiveBlocksFillTheSixViewsOfEachSeries)
{
    const int rows = 4, series = 2;
    const CMklArray views = AnalysisToViews(Analysis(rows, series));
    ASSERT_EQ(views.Size(1), rows);
    ASSERT_EQ(views.Size(2), 6 * series);
    // Turns indexes from 0 into the array's indexes from 1. With two series, view 3 of series 1 at
    // row 0 is GetAt(1, 8).
    auto at = [&](int view, int s, int i) { return views.GetAt(i + 1, view * series + s + 1).re; };
    for (int s = 0; s < series; ++s) {
        SCOPED_TRACE(s);
        // The sum starts again for each series, so one channel's step doesn't carry into the next.
        // For series 1 it runs 100, 201, 303, 406.
        double sum = 0;
        for (int i = 0; i < rows; ++i) {
            sum += 100.0 * s + i;
            EXPECT_EQ(at(0, s, i), 100.0 * s + i) << "impulse: the smoothed impulse";
            EXPECT_EQ(at(1, s, i), sum) << "step: its running sum";
            EXPECT_EQ(at(2, s, i), 1000 + 100.0 * s + i) << "magnitude";
            EXPECT_EQ(at(3, s, i), 2000 + 100.0 * s + i) << "phase";
            EXPECT_EQ(at(4, s, i), 3000 + 100.0 * s + i) << "group delay";
            EXPECT_EQ(at(5, s, i), 1000 + 100.0 * s + i) << "the equaliser chart's magnitude";
        }
    }
    // The column counts here, 1 and 7, don't divide by five blocks. A refused analysis gives an
    // empty array, which the caller has to check for.
    const struct
    {
        const char* what;
        CMklArray analysis;
    } refused[] = {{"empty", CMklArray()},
                   {"the worker's answer for an unknown cube", Analysis(128, 1, 1)},
                   {"not five blocks", Analysis(8, 1, 7)}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(AnalysisToViews(c.analysis).IsEmpty());
    }
}

TEST(RoomRates, PositionRatesAndTheAverageRange)
{
    // The four listed rates pass unchanged. A fraction is cut off, so 48000.7 becomes 48000, and a
    // rate outside the set, whether too high, too low or zero, falls back to 48000.
    const struct
    {
        float rate, expected;
    } rates[] = {{44100, 44100},    {48000, 48000},  {88200, 88200}, {96000, 96000},
                 {48000.7f, 48000}, {192000, 48000}, {22050, 48000}, {0, 48000}};
    for (const auto& c : rates) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(WorkerPositionRate(c.rate), c.expected);
    }
    // A rate counts only while the worker runs and only if it is a real one. FLT_MAX is what a
    // worker without positions reports, and it must not reach calculations as a frequency.
    const struct
    {
        bool running;
        float worker, expected;
    } designRates[] = {{true, 44100, 44100},
                       {true, FLT_MAX, 48000},
                       {true, INFINITY, 48000},
                       {true, 0, 48000},
                       {false, 44100, 48000}};
    for (const auto& c : designRates) {
        SCOPED_TRACE(testing::Message() << c.worker << (c.running ? " running" : " stopped"));
        EXPECT_EQ(DesignRate(c.running, c.worker), c.expected);
    }
    // The upper end is half the rate and the lower end is that half divided by the rows: 24000 /
    // 20 = 1200 and 24000 / 128 = 187.5. With no rows there is nothing to divide by, so both ends
    // are 24000.
    const struct
    {
        int rows;
        float rate, low, high;
    } ranges[] = {{20, 48000, 1200, 24000},
                  {128, 48000, 187.5f, 24000},
                  {20, 96000, 2400, 48000},
                  {20, FLT_MAX, 1200, 24000}, // a worker without positions has no real rate
                  {0, 48000, 24000, 24000}};
    for (const auto& c : ranges) {
        SCOPED_TRACE(testing::Message() << c.rows << " at " << c.rate);
        const auto [low, high] = AverageRange(c.rows, c.rate);
        EXPECT_FLOAT_EQ(low, c.low);
        EXPECT_FLOAT_EQ(high, c.high);
    }
}

// The first dimension of a SAFEARRAY varies fastest, so the numbers run down each column. A 3 x 2
// table from 100 holds the points 100, 101, 102 and 103, 104, 105.
com::ComVariant FloatTable(ULONG rows, ULONG columns, float first = 100)
{
    SAFEARRAYBOUND bounds[2] = {{rows, 0}, {columns, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_R4, 2, bounds);
    float* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    for (ULONG i = 0; i < rows * columns; ++i)
        data[i] = first + static_cast<float>(i);
    // The access lock has to be released before the array is passed on, since a locked SAFEARRAY
    // can't be destroyed.
    SafeArrayUnaccessData(array);
    com::ComVariant result;
    // The variant takes over the array itself, not a copy, so this function must not destroy it.
    V_VT(&result) = VT_ARRAY | VT_R4;
    V_ARRAY(&result) = array;
    return result;
}

TEST(RoomEqualiser, TheStoredTableAndThePlotsPoints)
{
    // All six numbers differ, so swapped rows or columns would show when the table is read back.
    const std::vector<EqPoint> points = {{100, 2, -3}, {1000, 1.5f, 4}};
    COleSafeArray table;
    ASSERT_TRUE(MakeEqTable(points, table));
    // COleSafeArray derives from VARIANT, so this reference looks at the table itself without
    // copying it.
    const VARIANT& made = table;
    EXPECT_EQ(V_VT(&made), VT_ARRAY | VT_R4);
    const std::vector<EqPoint> read = ReadEqTable(made);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].frequency, 1000);
    EXPECT_EQ(read[1].q, 1.5f) << "row 2 is Q";
    EXPECT_EQ(read[1].gain, 4) << "row 3 is the gain";
    // An empty list of points makes no table, and the return value says so.
    EXPECT_FALSE(MakeEqTable({}, table));

    EXPECT_TRUE(ReadEqTable(FloatTable(4, 2)).empty()) << "4 x N is no equaliser";
    EXPECT_TRUE(ReadEqTable(com::ComVariant()).empty());
    EXPECT_EQ(ReadEqTable(FloatTable(3, 5)).size(), 5u);

    // With nothing stored the plot doesn't count as different, even if it has points. A stored
    // table of the wrong shape does count, although ReadEqTable returns no points in both cases,
    // so an empty read alone can't decide this.
    const struct
    {
        const char* what;
        std::vector<EqPoint> plot;
        com::ComVariant stored;
        bool differs;
    } cases[] = {
        {"nothing stored", points, com::ComVariant(), false},
        {"the same points", {{100, 101, 102}, {103, 104, 105}}, FloatTable(3, 2), false},
        {"one value differs", {{100, 101, 102}, {103, 104, 106}}, FloatTable(3, 2), true},
        {"another count", {{100, 101, 102}}, FloatTable(3, 2), true},
        {"an empty plot", {}, FloatTable(3, 2), true},
        {"4 x N stored", {{100, 101, 102}, {103, 104, 105}}, FloatTable(4, 2), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EqPlotDiffers(c.plot, c.stored), c.differs);
    }
}

TEST(RoomLevel, TheSliderShowsThePerCentAndWritesAtTheEndOfAMove)
{
    // Levels outside 0 to 1 are held at the ends. A level is cut down to the per cent below, so
    // 0.999 shows 99, yet 0.29 must show 29 although the nearest float lies slightly under it and
    // a plain cut would give 28.
    const struct
    {
        float level;
        int position;
        const char* text;
    } cases[] = {{0.5f, 50, "50%"},   {0.73f, 73, "73%"}, {0.29f, 29, "29%"}, {1.0f, 100, "100%"},
                 {0.999f, 99, "99%"}, {0.0f, 0, "0%"},    {-0.2f, 0, "0%"},   {1.5f, 100, "100%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        CRoomLevelModel model;
        model.Init(c.level);
        EXPECT_EQ(model.Position(), c.position);
        EXPECT_EQ(model.Text(), c.text);
    }
    // Every level the slider writes reads back as its position.
    for (int p = 0; p <= 100; ++p)
        ASSERT_EQ(LevelToSlider(SliderToLevel(p)), p) << p;

    CRoomLevelModel model;
    model.Init(0.5f);
    // A negative return tells the caller there is no level to write yet. The text follows the
    // slider all the same, so the user sees the value while moving.
    for (int p : {51, 52, 53}) {
        EXPECT_LT(model.OnScroll(false, p), 0) << "a keyboard step writes nothing";
        EXPECT_EQ(model.Text(), LevelText(p));
    }
    // The first argument marks the end of the move. The return value is then the level to write,
    // here 73 / 100.
    EXPECT_FLOAT_EQ(model.OnScroll(true, 73), 0.73f);
    EXPECT_EQ(model.Position(), 73);
}

class RoomMembership : public design_test::RoomDesignFixture
{
};

// Two rooms are built with the same kinds of content, so each kind of item is tried once from the
// room in question and once from the other.
TEST_F(RoomMembership, OnlyTheRoomsOwnItemsAndCollectionsConcernIt)
{
    const auto room = AddRoom(u"Living");
    const auto other = AddRoom(u"Kitchen");
    const auto seat = AddPosition(room.Get(), u"Sofa", 2);
    const auto stranger = AddPosition(other.Get(), u"Table", 2);
    const auto group = AddGroup(room.Get(), u"Group 1");
    const auto correction = AddCorrection(group.Get(), u"Flat");
    // The other room's group and correction have the same names as the first room's, so a
    // comparison by name would give wrong answers.
    const auto otherGroup = AddGroup(other.Get(), u"Group 1");
    const auto otherCorrection = AddCorrection(otherGroup.Get(), u"Flat");
    auto firstMeasurement = [](IRoomPosition* p) {
        com::ComPtr<IRoomMeasurements> list;
        EXPECT_EQ(p->get_Measurements(list.Put()), S_OK);
        com::ComPtr<IRoomMeasurement> measurement;
        EXPECT_EQ(list->get_Item(1, measurement.Put()), S_OK);
        return measurement;
    };
    const auto measured = firstMeasurement(seat.Get());
    const auto measuredElsewhere = firstMeasurement(stranger.Get());

    // IsNotInRoom is narrower than its name suggests. It is false just for the room's positions
    // and corrections, and true for the room itself, its groups and its measurements, which
    // ClassifyItemEvent still recognises. The one can't stand in for the other.
    const struct
    {
        const char* what;
        IUnknown* item;
        bool notInRoom;
        ItemEvent event;
    } items[] = {
        {"the room", room.Get(), true, ItemEvent::room},
        {"its position", seat.Get(), false, ItemEvent::member},
        {"another room's position", stranger.Get(), true, ItemEvent::ignored},
        {"its position's measurement", measured.Get(), true, ItemEvent::measurement},
        {"another room's measurement", measuredElsewhere.Get(), true, ItemEvent::ignored},
        {"its correction", correction.Get(), false, ItemEvent::member},
        {"another room's correction", otherCorrection.Get(), true, ItemEvent::ignored},
        {"its correction group", group.Get(), true, ItemEvent::member},
        {"another room's group", otherGroup.Get(), true, ItemEvent::ignored},
        {"another room", other.Get(), true, ItemEvent::ignored},
    };
    for (const auto& c : items) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsNotInRoom(room.Get(), c.item), c.notInRoom);
        EXPECT_EQ(ClassifyItemEvent(room.Get(), c.item), c.event);
    }
    // Without a room nothing belongs, so a null room is a valid argument to both functions.
    EXPECT_TRUE(IsNotInRoom(nullptr, seat.Get()));
    EXPECT_EQ(ClassifyItemEvent(nullptr, seat.Get()), ItemEvent::ignored);

    auto positionsOf = [](IRoomEQ* r) {
        com::ComPtr<IRoomPositions> list;
        EXPECT_EQ(r->get_Positions(list.Put()), S_OK);
        return list;
    };
    auto measurementsOf = [](IRoomPosition* p) {
        com::ComPtr<IRoomMeasurements> list;
        EXPECT_EQ(p->get_Measurements(list.Put()), S_OK);
        return list;
    };
    auto groupsOf = [](IRoomEQ* r) {
        com::ComPtr<IRoomCorrectionGroups> list;
        EXPECT_EQ(r->get_CorrectionGroups(list.Put()), S_OK);
        return list;
    };
    auto correctionsOf = [](IRoomCorrectionGroup* g) {
        com::ComPtr<IRoomCorrections> list;
        EXPECT_EQ(g->get_Corrections(list.Put()), S_OK);
        return list;
    };
    // The entries keep pointers of their own, because the lists the helpers return are temporaries
    // that end with the initialiser.
    const struct
    {
        const char* what;
        com::ComPtr<IUnknown> collection;
        bool concerns;
    } collections[] = {
        {"its positions", com::ComPtr<IUnknown>(positionsOf(room.Get()).Get()), true},
        {"its position's measurements", com::ComPtr<IUnknown>(measurementsOf(seat.Get()).Get()),
         true},
        {"its groups", com::ComPtr<IUnknown>(groupsOf(room.Get()).Get()), true},
        {"its group's corrections", com::ComPtr<IUnknown>(correctionsOf(group.Get()).Get()), true},
        {"another room's positions", com::ComPtr<IUnknown>(positionsOf(other.Get()).Get()), false},
        {"another room's measurements", com::ComPtr<IUnknown>(measurementsOf(stranger.Get()).Get()),
         false},
        {"another room's corrections", com::ComPtr<IUnknown>(correctionsOf(otherGroup.Get()).Get()),
         false},
        {"the project's measurements", com::ComPtr<IUnknown>(measurements.Get()), false},
    };
    // A collection concerns the room through its owner, also one level down: a position's
    // measurements and a group's corrections count, while the project's own measurements don't.
    for (const auto& c : collections) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CollectionConcernsRoom(room.Get(), c.collection.Get()), c.concerns);
    }
}

// A worker whose state and cancel flag the test sets, and a clock it moves.
class RoomProgress : public testing::Test
{
protected:
    // The callbacks capture the fixture, not copies of its fields. A test can therefore change
    // state or now after the model is made, and the next Poll sees the change. The model must not
    // outlive the fixture.
    CRoomProgressModel Make()
    {
        RoomProgressWorker worker;
        worker.state = [this] {
            if (failing)
                throw std::runtime_error("gone");
            return state;
        };
        worker.cancelPending = [this] { return cancelFlag; };
        worker.cancel = [this] {
            // The flag stays set until the test clears it, like a worker that is still busy. With
            // clearsAtOnce it is clear again by the time cancel returns, like one that was already
            // waiting.
            ++cancels;
            cancelFlag = !clearsAtOnce;
        };
        return CRoomProgressModel(worker, [this] { return now; });
    }
    void Advance(int ms) { now += std::chrono::milliseconds(ms); }

    // The clock doesn't start at zero. A model that failed to note its starting time would find
    // 1000 ms gone and move at the first Poll.
    std::chrono::milliseconds now{1000};
    int state = 0;
    bool cancelFlag = false;
    bool clearsAtOnce = false;
    bool failing = false;
    int cancels = 0;
};

// One period is 200 ms and moves the bar by 5. Poll returns true when at least one period has
// passed since the last move.
TEST_F(RoomProgress, TheBarClimbsFiveEveryPeriodAndWraps)
{
    CRoomProgressModel model = Make();
    model.Start();
    EXPECT_EQ(model.TakeChangedSteps(), std::make_pair(0, 0)) << "step 0 drawn at the start";
    EXPECT_FALSE(model.Poll()) << "no period has passed";
    Advance(199);
    EXPECT_FALSE(model.Poll());
    std::vector<int> seen;
    for (int tick = 0; tick < 23; ++tick) {
        // The first tick adds the 1 ms missing from the 199 above, so the bar must move at exactly
        // 200 ms.
        Advance(tick == 0 ? 1 : 200);
        ASSERT_TRUE(model.Poll());
        seen.push_back(model.Progress());
    }
    std::vector<int> expected;
    for (int p = 5; p <= 100; p += 5)
        expected.push_back(p);
    // The bar has the 101 positions 0 to 100, so the step after 100 is 105 - 101 = 4, not 0 or 5.
    for (int p : {4, 9, 14})
        expected.push_back(p);
    EXPECT_EQ(seen, expected);
    // 600 ms is three periods, so one Poll moves the bar from 14 to 29.
    Advance(600);
    EXPECT_TRUE(model.Poll());
    EXPECT_EQ(model.Progress(), 29) << "a late timer catches up three periods";
    EXPECT_TRUE(model.TimerRunning());
    EXPECT_FALSE(model.ShouldClose()) << "state 0 stays until Cancel";

    state = 1;
    Advance(200);
    model.Poll();
    EXPECT_EQ(model.Step(), 1);
    EXPECT_EQ(model.Progress(), 0) << "a new step starts the bar again";
    // The pair runs from the step that was left to the one now current, which are the two lines to
    // draw again.
    EXPECT_EQ(model.TakeChangedSteps(), std::make_pair(0, 1));
    // A state the model doesn't know keeps the step and also holds the bar, which would otherwise
    // have gone to 5.
    state = 7;
    Advance(200);
    model.Poll();
    EXPECT_EQ(model.Step(), 1) << "an unknown state changes nothing";
    EXPECT_EQ(model.Progress(), 0);
}

TEST_F(RoomProgress, FinishingAndFailing)
{
    // State 2 ends the run in both modes: the bar is full and the timer stops. The modes differ in
    // whether OK is offered, which makes no sense for a dialog that closes by itself.
    for (bool closeWhenDone : {false, true}) {
        SCOPED_TRACE(closeWhenDone);
        CRoomProgressModel model = Make();
        model.SetCloseWhenDone(closeWhenDone);
        model.Start();
        state = 2;
        Advance(200);
        model.Poll();
        EXPECT_EQ(model.Progress(), 100);
        EXPECT_EQ(model.Step(), 2);
        EXPECT_FALSE(model.TimerRunning());
        EXPECT_EQ(model.ShowsOk(), !closeWhenDone) << "ticked, Cancel stays";
        Advance(1000);
        EXPECT_FALSE(model.Poll()) << "the timer has stopped";
        // The state belongs to the fixture and is shared by the models, so it goes back to 0 for
        // the next one.
        state = 0;
    }

    CRoomProgressModel model = Make();
    model.Start();
    // Two periods bring the bar to 10 first, so the 0 expected after the error is a real reset.
    Advance(400);
    model.Poll();
    // State 3 is the worker's error. It replaces the text of step 0 and, unlike state 2, leaves
    // the timer running.
    state = 3;
    Advance(200);
    model.Poll();
    EXPECT_EQ(model.Progress(), 0);
    EXPECT_EQ(model.Step(), 0);
    EXPECT_EQ(model.StepText(0), kRoomProgressError);
    EXPECT_TRUE(model.TimerRunning());

    // The exception passes through Poll to the caller. The model must stay usable afterwards, so
    // the next period is polled as usual.
    failing = true;
    Advance(200);
    EXPECT_THROW(model.Poll(), std::runtime_error) << "the window reports it";
    failing = false;
    Advance(200);
    EXPECT_TRUE(model.Poll()) << "the timer goes on";
}

// Cancel just sends the request. The dialog may close once the worker has cleared its flag,
// because until then it may still be at work on the cancelled stage.
TEST_F(RoomProgress, CancelClosesOnceTheWorkerHasTakenIt)
{
    CRoomProgressModel model = Make();
    model.Start();
    model.Cancel();
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(model.IsCancelRequested());
    EXPECT_FALSE(model.ShouldClose()) << "the worker has not reached its wait";
    for (int tick = 0; tick < 3; ++tick) {
        Advance(200);
        model.Poll();
        EXPECT_FALSE(model.ShouldClose());
    }
    // Clearing the flag alone changes nothing in the model; the next Poll notices it, allows the
    // close and stops the timer.
    cancelFlag = false; // the worker waits again
    Advance(200);
    model.Poll();
    EXPECT_TRUE(model.ShouldClose());
    EXPECT_FALSE(model.TimerRunning());

    // Here the flag is clear when Cancel returns, so the model may close without waiting for a
    // Poll.
    clearsAtOnce = true;
    CRoomProgressModel idle = Make();
    idle.Start();
    idle.Cancel();
    EXPECT_TRUE(idle.ShouldClose()) << "a flag already clear closes at once";
}

} // namespace
