// The control panel's rules without its windows: the equaliser send throttle on a virtual clock,
// the polling hold, the add-point rules, the device EQ arriving during an edit and autoset's
// refusals, its options and its steps.
#include "device/ControlPanelModel.h"
#include "device/ParaEqPoint.h"
#include "shell/MessageSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Time stands still until a test assigns now, so send intervals can be checked to the millisecond
// without sleeping.
class FakeClock final : public IIOManagerClock
{
public:
    std::uint64_t NowMs() override { return now; }
    std::uint64_t now = 1000;
};

// One send as the bar received it, stamped with the virtual time so that the spacing between sends
// can be measured.
struct Sent
{
    std::uint64_t at;
    int point;
    _PARAMETRICDATAV1 data;
};

// Stands in for the bar on both sides: it records sends and polling holds in the order they
// arrive, and hands out a cache that the test has filled in beforehand.
class FakeBar final : public IControlPanelBar
{
public:
    void SetEQPoint(int point, const _PARAMETRICDATAV1& data) override
    {
        // Tests that do not look at timing leave clock null, and their sends are stamped 0.
        sent.push_back({clock ? clock->now : 0, point, data});
    }
    void HoldPolling(bool hold) override { holds.push_back(hold); }
    bool CopyEQCache(iomanager::EqCache& destination) override
    {
        // The destination stays untouched when there is no valid cache, so the caller has to go by
        // the return value.
        if (!valid)
            return false;
        destination = cache;
        return true;
    }

    FakeClock* clock = nullptr;
    std::vector<Sent> sent;
    std::vector<bool> holds;
    iomanager::EqCache cache{};
    bool valid = false;
};

// One column per point: frequency, band-edge ratio, gain in dB.
BoxCfgMatrix Points(std::vector<std::array<double, 3>> columns)
{
    BoxCfgMatrix m = BoxCfgMatrix::Zeros(3, static_cast<int>(columns.size()));
    for (int c = 0; c < m.columns; ++c)
        for (int r = 0; r < 3; ++r)
            m.At(r, c) = columns[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
    return m;
}

const double kRatioQ2 = BandEdgeRatioOfQ(2.0);

// Builds the point the throttle should send for a column with kRatioQ2. Q is converted back from
// the ratio instead of being passed as 2, so that rounding matches the value derived from the
// chart. EXPECT is used because ASSERT cannot return from a function with a result.
_PARAMETRICDATAV1 Expected(float frequency, float gain)
{
    _PARAMETRICDATAV1 point{};
    EXPECT_TRUE(
        MakeParaEQPoint(&point, frequency, static_cast<float>(QOfBandEdgeRatio(kRatioQ2)), gain));
    return point;
}

// Compares raw bytes, padding included, so points built for comparison should start
// zero-initialised, as Expected does.
bool Same(const _PARAMETRICDATAV1& a, const _PARAMETRICDATAV1& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Plays the chart: Move edits the matrix, the throttle decides when to send, and the bar records
// the result. The clock, bar and busy members are declared before the throttle because its
// initialiser uses them.
class ControlPanelThrottleTest : public ::testing::Test
{
protected:
    ControlPanelThrottleTest() { bar.clock = &clock; }

    // Moves point `index` to `frequency`, as the chart reports it.
    void Move(int index, double frequency)
    {
        BoxCfgMatrix now = current;
        if (now.columns <= index)
            now = Points(std::vector<std::array<double, 3>>(static_cast<std::size_t>(index) + 1,
                                                            {500.0, kRatioQ2, 3.0}));
        now.At(0, index) = frequency;
        // The throttle works out which point moved from the difference between the two matrices,
        // so current may be replaced only after this call.
        throttle.OnPointsChanged(now, current);
        current = now;
    }

    FakeClock clock;
    FakeBar bar;
    // Nonzero while a measurement runs. The throttle reads it through a callback, so a test can
    // change it between two calls.
    long busy = 0;
    CRTParaEQThrottle throttle{
        clock, [this](int point, const _PARAMETRICDATAV1& data) { bar.SetEQPoint(point, data); },
        &bar, [this] { return busy; }};
    BoxCfgMatrix current = Points({{500.0, kRatioQ2, 3.0}, {2000.0, kRatioQ2, -3.0}});
};

TEST_F(ControlPanelThrottleTest, DragSendsAtMostOncePer100MsAndAlwaysTheFinalPosition)
{
    const std::uint64_t start = clock.now;
    ASSERT_TRUE(throttle.OnDragBegin(kChartDragMode));
    EXPECT_EQ(bar.holds, std::vector<bool>{true});
    // A move every 10 ms for 455 ms, the drag timer ticking every 100 ms from the start.
    double frequency = 500;
    // Moves fall at 5, 15, up to 455 ms, which makes 46 steps of 10 Hz and ends at 960 Hz.
    for (int ms = 5; ms <= 455; ms += 10) {
        clock.now = start + static_cast<std::uint64_t>(ms);
        frequency += 10;
        Move(0, frequency);
        // True at 95, 195, 295 and 395 ms, so the timer ticks at 100, 200, 300 and 400 ms, between
        // two moves, and the clock never runs backwards.
        if (ms % 100 == 95) {
            clock.now = start + static_cast<std::uint64_t>(ms) + 5;
            throttle.OnDragTimer(kChartDragMode);
        }
    }
    ASSERT_GE(bar.sent.size(), 4u);
    for (std::size_t i = 1; i < bar.sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(bar.sent[i].at - bar.sent[i - 1].at, CRTParaEQThrottle::kSendIntervalMs);
    }
    EXPECT_LE(bar.sent.size(), 5u);
    // The move at 455 ms has not gone out yet; without a flush at the end of the drag the device
    // would keep an older position.
    EXPECT_EQ(throttle.PendingIndex(), 0);

    // Only 5 ms after the last move, the end of the drag sends the waiting position at once
    // instead of leaving it to the timer.
    clock.now = start + 460;
    EXPECT_FALSE(throttle.OnDragEnd(kChartDragMode, 2));
    ASSERT_FALSE(bar.sent.empty());
    EXPECT_EQ(bar.sent.back().point, 0);
    EXPECT_TRUE(Same(bar.sent.back().data, Expected(static_cast<float>(frequency), 3.0f)));
    EXPECT_EQ(throttle.PendingIndex(), -1);
    EXPECT_EQ(bar.holds, (std::vector<bool>{true, false}));
}

TEST_F(ControlPanelThrottleTest, AnotherPointFlushesThePendingOneFirst)
{
    ASSERT_TRUE(throttle.OnDragBegin(kChartDragMode));
    // The interval already counts from the beginning of the drag: 10 ms in, the first move waits
    // although nothing has been sent before.
    clock.now += 10;
    Move(0, 600);
    EXPECT_TRUE(bar.sent.empty());
    clock.now += 10;
    // There is room for one pending point only. Moving point 1 at 20 ms therefore pushes point 0
    // out early, at 600 Hz, and point 1 takes its place; otherwise the last position of point 0
    // would be lost.
    Move(1, 2500);
    ASSERT_EQ(bar.sent.size(), 1u);
    EXPECT_EQ(bar.sent[0].point, 0);
    EXPECT_TRUE(Same(bar.sent[0].data, Expected(600, 3)));
    EXPECT_EQ(throttle.PendingIndex(), 1);
}

TEST_F(ControlPanelThrottleTest, APositionHeldLongerThanTheIntervalGoesOutOnceFromTheTimer)
{
    ASSERT_TRUE(throttle.OnDragBegin(kChartDragMode));
    clock.now += 30;
    Move(0, 700);
    // The ticks come 130, 230 and 330 ms after the drag began. The first is already past the
    // interval, and once the position is out later ticks have nothing left to send.
    for (int tick = 0; tick < 3; ++tick) {
        clock.now += 100;
        throttle.OnDragTimer(kChartDragMode);
    }
    ASSERT_EQ(bar.sent.size(), 1u);
    EXPECT_TRUE(Same(bar.sent[0].data, Expected(700, 3)));
    // The chart left drag mode without an end notice: the timer stops itself.
    throttle.OnDragTimer(0);
    // Stopping from the timer also has to release the polling hold, or it would last until some
    // later drag ended.
    EXPECT_FALSE(throttle.IsDragTimerRunning());
    EXPECT_EQ(bar.holds, (std::vector<bool>{true, false}));
}

TEST_F(ControlPanelThrottleTest, OutsideADragEveryChangeGoesOutAtOnceAndARemovedPointEmpty)
{
    // With no drag running there is no interval to wait for: the change is sent inside the call,
    // without the timer and without holding the polling.
    Move(1, 3000);
    ASSERT_EQ(bar.sent.size(), 1u);
    EXPECT_EQ(bar.sent[0].point, 1);
    // The second point removed: its zeros go out as the empty point, which clears it.
    const BoxCfgMatrix one = Points({{500.0, kRatioQ2, 3.0}});
    throttle.OnPointsChanged(one, current);
    ASSERT_EQ(bar.sent.size(), 2u);
    EXPECT_EQ(bar.sent[1].point, 1);
    EXPECT_TRUE(Same(bar.sent[1].data, _PARAMETRICDATAV1{}));
    // Unchanged points and a second drag begin send nothing and start nothing.
    throttle.OnPointsChanged(one, one);
    EXPECT_EQ(bar.sent.size(), 2u);
    // Add-point mode does not count as a drag here, so the call is refused and the polling is left
    // alone.
    EXPECT_FALSE(throttle.OnDragBegin(kChartAddPointMode));
    EXPECT_TRUE(bar.holds.empty());
}

TEST_F(ControlPanelThrottleTest, AMeasurementKeepsPollingHeldAfterTheDrag)
{
    busy = 1;
    ASSERT_TRUE(throttle.OnDragBegin(kChartDragMode));
    // The drag gives up its claim, but the measurement still has one; polling resumes only when
    // neither is left.
    throttle.OnDragEnd(kChartDragMode, 2);
    EXPECT_TRUE(throttle.IsHoldingPolling());
    EXPECT_EQ(bar.holds, std::vector<bool>{true});
    // The bar is told only when the state changes, so a repeated update adds no second true.
    throttle.UpdatePollingHold();
    EXPECT_EQ(bar.holds, std::vector<bool>{true});
    busy = 0;
    // Clearing busy does nothing by itself: the release comes with the next UpdatePollingHold,
    // which has to be called whenever a measurement starts or stops.
    throttle.UpdatePollingHold();
    EXPECT_EQ(bar.holds, (std::vector<bool>{true, false}));
    // A measurement starting alone holds the polling too.
    busy = 2;
    throttle.UpdatePollingHold();
    EXPECT_EQ(bar.holds, (std::vector<bool>{true, false, true}));
}

TEST(ControlPanelAddPoint, TenPointsDisableAddingAndFromTheEighthTheUserConfirms)
{
    struct Case
    {
        bool hasPlot;
        int points;
        int mode;
        bool enabled;
    };
    // Outside add-point mode the command needs a plot and fewer than ten points. Once the mode is
    // on, the command stays enabled despite a missing plot or ten points.
    const Case cases[] = {
        {true, 0, 0, true},   {true, 9, 0, true},
        {true, 10, 0, false}, {true, 10, kChartAddPointMode, true},
        {false, 0, 0, false}, {false, 0, kChartAddPointMode, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hasPlot << " " << c.points << " " << c.mode);
        EXPECT_EQ(IsRTAddPointEnabled(c.hasPlot, c.points, c.mode), c.enabled);
    }

    std::vector<UINT> asked;
    int answer = IDCANCEL;
    auto ask = [&](UINT id, const std::string& text) {
        asked.push_back(id);
        EXPECT_EQ(text, kTooManyEQPointsText);
        return answer;
    };
    // The argument is the number of points already there: with 6 the seventh is added without a
    // question, with 7 the eighth needs an OK.
    EXPECT_TRUE(ConfirmRTAddPoint(6, ask));
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(ConfirmRTAddPoint(7, ask));
    // The callback captured answer by reference, so the next question gets the new reply.
    answer = IDOK;
    EXPECT_TRUE(ConfirmRTAddPoint(7, ask));
    EXPECT_EQ(asked, (std::vector<UINT>{IDS_TOO_MANY_EQ_POINTS, IDS_TOO_MANY_EQ_POINTS}));

    // A drag that ends with ten points leaves add-point mode; nine keep it.
    FakeClock clock;
    // The send callback is empty, which works only because nothing is pending here; calling it
    // would throw.
    CRTParaEQThrottle throttle(clock, {});
    EXPECT_TRUE(throttle.OnDragEnd(kChartAddPointMode, 10));
    EXPECT_FALSE(throttle.OnDragEnd(kChartAddPointMode, 9));
    // Ten points matter only in add-point mode; the end of an ordinary drag does not ask to leave
    // any mode.
    EXPECT_FALSE(throttle.OnDragEnd(kChartDragMode, 10));
}

TEST(ControlPanelDeviceEQ, ADeviceEQArrivingDuringADragIsAppliedAfterIt)
{
    FakeBar bar;
    _PARAMETRICDATAV1 point{};
    ASSERT_TRUE(MakeParaEQPoint(&point, 1000, 2.0f, -6));
    // Profile 2, point 3.
    std::memcpy(&bar.cache[2 * 20 + 3 * 2], &point, sizeof point);
    bar.valid = true;

    int again = 0;
    std::vector<std::array<BoxCfgMatrix, 4>> applied;
    auto apply = [&](const std::array<BoxCfgMatrix, 4>& p) { applied.push_back(p); };
    // While an edit is running the cache is not applied, since that would replace the points under
    // the user's hand. The retry callback is called once instead, so that the arrival is handled
    // again later.
    EXPECT_EQ(OnDeviceEQArrived(
                  true, bar, [&] { ++again; }, apply),
              DeviceEQArrival::deferred);
    EXPECT_EQ(again, 1);
    EXPECT_TRUE(applied.empty());

    EXPECT_EQ(OnDeviceEQArrived(
                  false, bar, [&] { ++again; }, apply),
              DeviceEQArrival::applied);
    // Still 1: applying the EQ must not ask for another retry, or the arrival would keep coming
    // back.
    EXPECT_EQ(again, 1);
    ASSERT_EQ(applied.size(), 1u);
    const std::array<BoxCfgMatrix, 4>& profiles = applied[0];
    for (int p : {0, 1, 3})
        EXPECT_TRUE(profiles[static_cast<std::size_t>(p)].IsEmpty()) << p;
    const BoxCfgMatrix& two = profiles[2];
    ASSERT_EQ(two.rows, 3);
    // Empty slots are dropped, so the point from slot 3 becomes column 0 and its slot number is
    // not kept.
    ASSERT_EQ(two.columns, 1);
    float frequency = 0, q = 0, gain = 0;
    // The expected values are read back from the stored point and not taken as 1000, 2 and -6, so
    // rounding in the stored form does not fail the test.
    ASSERT_TRUE(GetParaEQPointValues(&point, &frequency, &q, &gain));
    EXPECT_FLOAT_EQ(static_cast<float>(two.At(0, 0)), frequency);
    // The chart keeps the band-edge ratio, not Q.
    EXPECT_NEAR(two.At(1, 0), (std::sqrt(4.0 * q * q + 1) + 1) / (2.0 * q), 1e-6);
    // Worked out for Q = 2: the root of 17 is 4.1231, plus 1 and divided by 4 gives 1.2808. The
    // fixed number guards against an error shared with the formula above.
    EXPECT_NEAR(two.At(1, 0), 1.2808, 1e-3);
    EXPECT_FLOAT_EQ(static_cast<float>(two.At(2, 0)), gain);

    bar.valid = false;
    // Without a valid cache neither callback may run: the retry callback is empty, and the count
    // of applied sets stays at 1.
    EXPECT_EQ(OnDeviceEQArrived(false, bar, {}, apply), DeviceEQArrival::noCache);
    EXPECT_EQ(applied.size(), 1u);
}

TEST(ControlPanelAutoset, RefusesMixedSampleRatesAndNoMeasurements)
{
    struct Case
    {
        std::vector<double> rates;
        AutosetRefusal refusal;
    };
    // The odd rate stands last in the second row, so comparing only the first two plots would miss
    // it. An empty list is refused as having no plots, and a single plot cannot be mixed.
    const Case cases[] = {
        {{44100, 48000}, AutosetRefusal::mixedRates},
        {{48000, 48000, 44100}, AutosetRefusal::mixedRates},
        {{}, AutosetRefusal::noPlots},
        {{48000, 48000}, AutosetRefusal::none},
        {{44100}, AutosetRefusal::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rates.size());
        EXPECT_EQ(CheckAutosetPlots(c.rates), c.refusal);
    }
}

// Installs itself as the global message sink for its lifetime. The destructor sets the sink to
// null and does not restore an earlier one, so recorders must not overlap; the loop below creates
// one per case.
class MessageRecorder final : public IMessageSink
{
public:
    MessageRecorder() { SetMessageSink(this); }
    ~MessageRecorder() { SetMessageSink(nullptr); }
    int ShowMessage(const std::string& text, UINT style, UINT) override
    {
        boxes.emplace_back(text, style);
        return IDOK;
    }
    std::vector<std::pair<std::string, UINT>> boxes;
};

// The refusals come before the dialog; more than seven bands are confirmed; the viewer is asked
// only at the end, with the options the dialog gave.
TEST(ControlPanelAutoset, RefusesOrConfirmsBeforeAskingTheViewer)
{
    // One run of autoset: ok is what the options dialog returns, warningAnswer is the reply to the
    // band warning, and a null message means that no box may appear.
    struct Case
    {
        const char* name;
        std::vector<double> rates;
        bool ok;
        int bands;
        int warningAnswer;
        AutosetOutcome outcome;
        const char* message;
        bool warned;
    };
    // The seven-band row answers IDCANCEL on purpose: if the warning were asked there, the outcome
    // would be a decline instead of a request. With eight bands the same answer does decline.
    const Case cases[] = {
        {"44.1 and 48 kHz",
         {44100, 48000},
         true,
         5,
         IDOK,
         AutosetOutcome::mixedRates,
         kAutosetMixedRatesText,
         false},
        {"no measurement", {}, true, 5, IDOK, AutosetOutcome::noPlots, kAutosetNoPlotsText, false},
        {"cancelled", {48000}, false, 5, IDOK, AutosetOutcome::cancelled, nullptr, false},
        {"seven bands",
         {48000, 48000},
         true,
         7,
         IDCANCEL,
         AutosetOutcome::requested,
         nullptr,
         false},
        {"eight bands declined",
         {48000},
         true,
         8,
         IDCANCEL,
         AutosetOutcome::tooManyBandsDeclined,
         nullptr,
         true},
        {"eight bands confirmed", {48000}, true, 8, IDOK, AutosetOutcome::requested, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder recorder;
        std::vector<UINT> warnings;
        std::vector<AutoSetEQOptions> requests;
        AutosetSteps steps;
        // The options are filled in even when the dialog is cancelled, so the cancelled row also
        // shows that they are dropped and no request is made.
        steps.askOptions = [&](AutoSetEQOptions& options) {
            options.bandCount = c.bands;
            options.minFrequency = 30;
            return c.ok;
        };
        steps.askWarning = [&](UINT id, const std::string&) {
            warnings.push_back(id);
            return c.warningAnswer;
        };
        steps.request = [&](const AutoSetEQOptions& options) { requests.push_back(options); };
        EXPECT_EQ(RunAutoset(c.rates, steps), c.outcome);
        if (c.message) {
            ASSERT_EQ(recorder.boxes.size(), 1u);
            EXPECT_EQ(recorder.boxes[0].first, c.message);
        } else {
            EXPECT_TRUE(recorder.boxes.empty());
        }
        if (c.outcome == AutosetOutcome::mixedRates) {
            // Indexing is fine here because the mixed-rates row has a message, and the ASSERT
            // above has then checked that there is exactly one box.
            EXPECT_EQ(recorder.boxes[0].second, MB_OK | MB_ICONERROR);
        }
        EXPECT_EQ(warnings,
                  c.warned ? std::vector<UINT>{IDS_TOO_MANY_EQ_POINTS} : std::vector<UINT>{});
        // The viewer is asked exactly once on success and not at all after a refusal, a cancel or
        // a declined warning.
        ASSERT_EQ(requests.size(), c.outcome == AutosetOutcome::requested ? 1u : 0u);
        if (!requests.empty()) {
            EXPECT_EQ(requests[0].bandCount, c.bands);
            EXPECT_FLOAT_EQ(requests[0].minFrequency, 30);
        }
    }
}

TEST(ControlPanelAutoset, TheOptionsStartFromTheRememberedOnesAndOKChecksEveryRange)
{
    // Only cut and boost are set; the 20, 200 and 5 expected below are the defaults of
    // AutoSetEQOptions.
    AutoSetEQOptions remembered;
    remembered.maxCut = -6;
    remembered.maxBoost = 1.5f;
    CAutoSetEQModel model(remembered);
    EXPECT_EQ(model.Text(CAutoSetEQModel::kMinFreq), "20");
    EXPECT_EQ(model.Text(CAutoSetEQModel::kMaxFreq), "200");
    EXPECT_EQ(model.Text(CAutoSetEQModel::kBands), "5");
    EXPECT_EQ(model.Text(CAutoSetEQModel::kMaxBoost), "1.5");
    EXPECT_EQ(model.Text(CAutoSetEQModel::kMaxCut), "6") << "the cut shows as its magnitude";

    struct Case
    {
        CAutoSetEQModel::Field field;
        const char* text;
        bool accepted;
        const char* message;
    };
    // The limits themselves are accepted, as 6, 550, 10 and 20 show. Text that is not a number and
    // an empty field get the same message as a value out of range, and a fraction is refused for
    // the band count.
    const Case cases[] = {
        {CAutoSetEQModel::kMinFreq, "6", true, ""},
        {CAutoSetEQModel::kMinFreq, "5.9", false, "Please enter a number between 6 and 550."},
        {CAutoSetEQModel::kMaxFreq, "550", true, ""},
        {CAutoSetEQModel::kMaxFreq, "551", false, "Please enter a number between 6 and 550."},
        {CAutoSetEQModel::kMaxFreq, "abc", false, "Please enter a number between 6 and 550."},
        {CAutoSetEQModel::kBands, "10", true, ""},
        {CAutoSetEQModel::kBands, "0", false, "Please enter an integer between 1 and 10."},
        {CAutoSetEQModel::kBands, "2.5", false, "Please enter an integer between 1 and 10."},
        {CAutoSetEQModel::kMaxBoost, "20", true, ""},
        {CAutoSetEQModel::kMaxBoost, "-1", false, "Please enter a number between 0 and 20."},
        {CAutoSetEQModel::kMaxCut, "20.5", false, "Please enter a number between 0 and 20."},
        {CAutoSetEQModel::kMaxCut, "", false, "Please enter a number between 0 and 20."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " '" << c.text << "'");
        // A fresh model for each row keeps the other fields at valid remembered values, so a
        // refusal can only come from the field under test.
        CAutoSetEQModel each(remembered);
        each.SetText(c.field, c.text);
        // Starts with kFields and an empty message, so the checks below pass only if Accept fills
        // in both.
        CAutoSetEQModel::Refusal refusal{CAutoSetEQModel::kFields, {}};
        EXPECT_EQ(each.Accept(&refusal), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(refusal.field, c.field);
            EXPECT_EQ(refusal.message, c.message);
        }
    }

    // Accepted values come back with the cut negative again.
    model.SetText(CAutoSetEQModel::kMinFreq, "25");
    model.SetText(CAutoSetEQModel::kBands, "8");
    model.SetText(CAutoSetEQModel::kMaxCut, "12");
    model.SetStyle(1);
    model.SetCommon(0);
    ASSERT_TRUE(model.Accept());
    EXPECT_FLOAT_EQ(model.Options().minFrequency, 25);
    EXPECT_FLOAT_EQ(model.Options().maxFrequency, 200);
    EXPECT_EQ(model.Options().bandCount, 8);
    EXPECT_FLOAT_EQ(model.Options().maxBoost, 1.5f);
    EXPECT_FLOAT_EQ(model.Options().maxCut, -12);
    EXPECT_EQ(model.Options().style, 1);
    EXPECT_EQ(model.Options().common, 0);
}

TEST(ControlPanelAutoset, InvertAndAutosetWaitForTheViewersWorker)
{
    // The first flag is required. The second makes no difference while the third is clear, and the
    // third disables the command even when the other two are set.
    EXPECT_FALSE(IsParaEQBarCommandEnabled(false, false, false));
    EXPECT_TRUE(IsParaEQBarCommandEnabled(true, false, false));
    EXPECT_TRUE(IsParaEQBarCommandEnabled(true, true, false));
    EXPECT_FALSE(IsParaEQBarCommandEnabled(true, true, true));
}

TEST(ControlPanelHint, SaysWhenNoDeviceTakesTheEdits)
{
    // The missing device is reported before the points are looked at: three points without a
    // device still give the no-device hint. Only with a device does the count choose between the
    // other two texts.
    EXPECT_STREQ(RTParaEQHintText(false, 3), kRTEqHintNoDevice);
    EXPECT_STREQ(RTParaEQHintText(true, 3), kRTEqHintPoints);
    EXPECT_STREQ(RTParaEQHintText(true, 0), kRTEqHintEmpty);
}

} // namespace
