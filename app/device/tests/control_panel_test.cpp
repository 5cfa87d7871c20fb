// The control panel's rules without its windows: the equaliser send throttle on a virtual clock,
// the polling hold, the add-point rules, the device EQ arriving during an edit and autoset's
// refusals.
#include "device/ControlPanelModel.h"
#include "device/ParaEqPoint.h"
#include "shell/MessageSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

class FakeClock final : public IIOManagerClock
{
public:
    std::uint64_t NowMs() override { return now; }
    std::uint64_t now = 1000;
};

struct Sent
{
    std::uint64_t at;
    int point;
    _PARAMETRICDATAV1 data;
};

class FakeBar final : public IControlPanelBar
{
public:
    void SetEQPoint(int point, const _PARAMETRICDATAV1& data) override
    {
        sent.push_back({clock ? clock->now : 0, point, data});
    }
    void HoldPolling(bool hold) override { holds.push_back(hold); }
    bool CopyEQCache(iomanager::EqCache& destination) override
    {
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

_PARAMETRICDATAV1 Expected(float frequency, float gain)
{
    _PARAMETRICDATAV1 point{};
    EXPECT_TRUE(
        MakeParaEQPoint(&point, frequency, static_cast<float>(QOfBandEdgeRatio(kRatioQ2)), gain));
    return point;
}

bool Same(const _PARAMETRICDATAV1& a, const _PARAMETRICDATAV1& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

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
        throttle.OnPointsChanged(now, current);
        current = now;
    }

    FakeClock clock;
    FakeBar bar;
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
    for (int ms = 5; ms <= 455; ms += 10) {
        clock.now = start + static_cast<std::uint64_t>(ms);
        frequency += 10;
        Move(0, frequency);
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
    EXPECT_EQ(throttle.PendingIndex(), 0);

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
    clock.now += 10;
    Move(0, 600);
    EXPECT_TRUE(bar.sent.empty());
    clock.now += 10;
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
    for (int tick = 0; tick < 3; ++tick) {
        clock.now += 100;
        throttle.OnDragTimer(kChartDragMode);
    }
    ASSERT_EQ(bar.sent.size(), 1u);
    EXPECT_TRUE(Same(bar.sent[0].data, Expected(700, 3)));
    // The chart left drag mode without an end notice: the timer stops itself.
    throttle.OnDragTimer(0);
    EXPECT_FALSE(throttle.IsDragTimerRunning());
    EXPECT_EQ(bar.holds, (std::vector<bool>{true, false}));
}

TEST_F(ControlPanelThrottleTest, OutsideADragEveryChangeGoesOutAtOnceAndARemovedPointEmpty)
{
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
    EXPECT_FALSE(throttle.OnDragBegin(kChartAddPointMode));
    EXPECT_TRUE(bar.holds.empty());
}

TEST_F(ControlPanelThrottleTest, AMeasurementKeepsPollingHeldAfterTheDrag)
{
    busy = 1;
    ASSERT_TRUE(throttle.OnDragBegin(kChartDragMode));
    throttle.OnDragEnd(kChartDragMode, 2);
    EXPECT_TRUE(throttle.IsHoldingPolling());
    EXPECT_EQ(bar.holds, std::vector<bool>{true});
    throttle.UpdatePollingHold();
    EXPECT_EQ(bar.holds, std::vector<bool>{true});
    busy = 0;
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
    EXPECT_TRUE(ConfirmRTAddPoint(6, ask));
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(ConfirmRTAddPoint(7, ask));
    answer = IDOK;
    EXPECT_TRUE(ConfirmRTAddPoint(7, ask));
    EXPECT_EQ(asked, (std::vector<UINT>{IDS_TOO_MANY_EQ_POINTS, IDS_TOO_MANY_EQ_POINTS}));

    // A drag that ends with ten points leaves add-point mode; nine keep it.
    FakeClock clock;
    CRTParaEQThrottle throttle(clock, {});
    EXPECT_TRUE(throttle.OnDragEnd(kChartAddPointMode, 10));
    EXPECT_FALSE(throttle.OnDragEnd(kChartAddPointMode, 9));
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
    EXPECT_EQ(OnDeviceEQArrived(
                  true, bar, [&] { ++again; }, apply),
              DeviceEQArrival::deferred);
    EXPECT_EQ(again, 1);
    EXPECT_TRUE(applied.empty());

    EXPECT_EQ(OnDeviceEQArrived(
                  false, bar, [&] { ++again; }, apply),
              DeviceEQArrival::applied);
    EXPECT_EQ(again, 1);
    ASSERT_EQ(applied.size(), 1u);
    const std::array<BoxCfgMatrix, 4>& profiles = applied[0];
    for (int p : {0, 1, 3})
        EXPECT_TRUE(profiles[static_cast<std::size_t>(p)].IsEmpty()) << p;
    const BoxCfgMatrix& two = profiles[2];
    ASSERT_EQ(two.rows, 3);
    ASSERT_EQ(two.columns, 1);
    float frequency = 0, q = 0, gain = 0;
    ASSERT_TRUE(GetParaEQPointValues(&point, &frequency, &q, &gain));
    EXPECT_FLOAT_EQ(static_cast<float>(two.At(0, 0)), frequency);
    // The chart keeps the band-edge ratio, not Q.
    EXPECT_NEAR(two.At(1, 0), (std::sqrt(4.0 * q * q + 1) + 1) / (2.0 * q), 1e-6);
    EXPECT_NEAR(two.At(1, 0), 1.2808, 1e-3);
    EXPECT_FLOAT_EQ(static_cast<float>(two.At(2, 0)), gain);

    bar.valid = false;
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

TEST(ControlPanelHint, SaysWhenNoDeviceTakesTheEdits)
{
    EXPECT_STREQ(RTParaEQHintText(false, 3), kRTEqHintNoDevice);
    EXPECT_STREQ(RTParaEQHintText(true, 3), kRTEqHintPoints);
    EXPECT_STREQ(RTParaEQHintText(true, 0), kRTEqHintEmpty);
}

} // namespace
