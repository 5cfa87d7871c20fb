// The limit-filter, time/level and advanced pages of the output sheet, driven without windows
// over a real output: defaults and loading, the budgets and slopes, what enables what, the
// refusals on apply and what each page writes.
#include "device/BoxCfgPropAlignModel.h"
#include "device/BoxCfgPropLmtFiltersModel.h"
#include "device/BoxCfgPropTweaksModel.h"

#include "OutputPageSupport.h"

#include <cmath>
#include <cstdio>

namespace {

using namespace page_test;

// The texts of the exchange, as an edit shows a number and as the range message reads.
std::string Shown(double value)
{
    // Six significant digits, so 20000 stays "20000" and a Q of 0.70710678 becomes "0.707107".
    // Expected texts must round this way to match the page's own.
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}
std::string Range(double minimum, double maximum)
{
    // The limits go through Shown too, so a fractional maximum delay appears in the message
    // rounded like the number in an edit.
    return "Please enter a number between " + Shown(minimum) + " and " + Shown(maximum) + ".";
}
constexpr char kNotANumber[] = "Please enter a number.";

// Drives the limit-filter page. Tests set the stored output and the sheet first, then call Open,
// since the page reads both while it opens.
class LimitPageTest : public OutputPageFixture
{
protected:
    // Builds a fresh page and runs the two dialog steps in order. Each call destroys the page
    // before it, so a reference from an earlier Open must not be used afterwards.
    CBoxCfgPropLmtFiltersModel& Open(int kind)
    {
        sheet.kind = kind;
        page = std::make_unique<CBoxCfgPropLmtFiltersModel>(
            sheet, CBoxCfgPropLmtFiltersModel::Settings{20.0f, 20000.0f});
        page->OnInitDialog();
        page->OnSetActive();
        return *page;
    }
    std::unique_ptr<CBoxCfgPropLmtFiltersModel> page;
};

TEST_F(LimitPageTest, OpensWithTheDefaultsOfItsKindWhenNothingIsStored)
{
    // The low-pass sits on the position of the highest driver: 1 for a single driver, 2 for
    // bi-amp, 3 for tri-amp. Only the subwoofer has a low default of 100 Hz; the other kinds start
    // at 20 kHz with linear phase.
    const struct
    {
        int kind;
        float highFrequency, highSlope;
        float lowFrequency, lowSlope;
        int lowType, lowPosition;
    } cases[] = {
        {PQ_SUBWOOFER, 20, 12, 100, 24, kLinkwitzRiley, 1},
        {PQ_SINGLEAMP, 100, 24, 20000, 96, kLinearPhase, 1},
        {PQ_BIAMP, 100, 24, 20000, 96, kLinearPhase, 2},
        {PQ_TRIAMP, 100, 24, 20000, 96, kLinearPhase, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto& m = Open(c.kind);
        EXPECT_FALSE(m.HighPass().enabled);
        EXPECT_FALSE(m.LowPass().enabled);
        EXPECT_FLOAT_EQ(m.HighPass().frequency, c.highFrequency);
        EXPECT_EQ(m.HighPass().frequencyText, Shown(c.highFrequency));
        EXPECT_FLOAT_EQ(m.HighPass().slope, c.highSlope);
        EXPECT_EQ(m.HighPass().types.GetCurSel(), kLinkwitzRiley);
        EXPECT_FLOAT_EQ(m.LowPass().frequency, c.lowFrequency);
        EXPECT_FLOAT_EQ(m.LowPass().slope, c.lowSlope);
        EXPECT_EQ(m.LowPass().types.GetCurSel(), c.lowType);
        EXPECT_EQ(m.LowPassPosition(), c.lowPosition);
        // The default Q is 1/√2, shown with six significant digits.
        EXPECT_EQ(m.HighPass().qText, "0.707107");
        // Unticked filters leave their controls off, but the check boxes and types follow the
        // main filter choice alone.
        EXPECT_TRUE(m.IsEnabled(IDC_LMT_HP_ENABLE));
        EXPECT_FALSE(m.IsEnabled(IDC_LMT_HP_FREQ));
        EXPECT_FALSE(m.IsEnabled(IDC_LMT_LP_SLOPE));
    }
}

TEST_F(LimitPageTest, LoadsBothStoredFiltersOfOneBandPassPosition)
{
    ASSERT_EQ(output->put_FilterEnable(1, 1), S_OK);
    // Band-pass mode makes a single position feed both halves of the page. The Hi values become
    // the high-pass filter and the Lo values the low-pass filter.
    ASSERT_EQ(output->put_FilterMode(1, PQ_LFM_BANDPASS), S_OK);
    ASSERT_EQ(output->put_FilterFrequencyHi(1, 35), S_OK);
    ASSERT_EQ(output->put_FilterSlopeHi(1, 18), S_OK);
    ASSERT_EQ(output->put_FilterMethodHi(1, PQ_BUTTERWORTH), S_OK);
    ASSERT_EQ(output->put_FilterQHi(1, 1.2f), S_OK);
    ASSERT_EQ(output->put_FilterFrequencyLo(1, 15000), S_OK);
    ASSERT_EQ(output->put_FilterSlopeLo(1, 24), S_OK);
    ASSERT_EQ(output->put_FilterMethodLo(1, PQ_LINKWITZ_RILEY), S_OK);
    auto& m = Open(PQ_SINGLEAMP);
    EXPECT_TRUE(m.HighPass().enabled);
    EXPECT_TRUE(m.LowPass().enabled);
    EXPECT_EQ(m.HighPass().frequencyText, "35");
    EXPECT_EQ(m.HighPass().slopes.EditText(), "18");
    EXPECT_EQ(m.HighPass().types.GetCurSel(), kButterworth);
    EXPECT_EQ(m.HighPass().qText, "1.2");
    EXPECT_EQ(m.LowPass().frequencyText, "15000");
    EXPECT_EQ(m.LowPass().types.GetCurSel(), kLinkwitzRiley);
    // A Butterworth slope above 6 dB/octave has a Q; a Linkwitz-Riley one never.
    EXPECT_TRUE(m.IsEnabled(IDC_LMT_HP_Q));
    EXPECT_FALSE(m.IsEnabled(IDC_LMT_LP_Q));
}

TEST_F(LimitPageTest, TheQIsOfferedOnlyForButterworthAboveSixDecibelsPerOctave)
{
    // Each row but the first breaks one condition: a slope of only 6, an unticked filter, or a
    // type other than Butterworth. The frequency depends on the tick alone.
    const struct
    {
        int type;
        float slope;
        bool ticked, q;
    } cases[] = {
        {kButterworth, 12, true, true},   {kButterworth, 6, true, false},
        {kButterworth, 12, false, false}, {kLinkwitzRiley, 24, true, false},
        {kLinearPhase, 48, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.slope << " " << c.ticked);
        auto& m = Open(PQ_TRIAMP);
        auto& high = m.HighPass();
        high.enabled = c.ticked;
        high.types.SetCurSel(c.type);
        // The page takes up the new type before a slope is picked, because this call also
        // refreshes the list of slopes to pick from.
        m.OnFilterChanged();
        high.slopes.SelectValue(c.slope);
        m.OnFilterChanged();
        EXPECT_EQ(m.IsEnabled(IDC_LMT_HP_Q), c.q);
        EXPECT_EQ(m.IsEnabled(IDC_LMT_HP_FREQ), c.ticked);
    }
}

TEST_F(LimitPageTest, LeavingWithInvalidSettingsIsAllowedButApplyingIsNot)
{
    // The first three rows spoil filters that are not ticked and are still refused: the frequency
    // and Q texts must be valid either way. Unreadable text gets the same range message as a
    // number out of range.
    const struct
    {
        const char* name;
        std::function<void(CBoxCfgPropLmtFiltersModel&)> spoil;
        int control;
        std::string message;
    } cases[] = {
        {"frequency below the lowest", [](auto& m) { m.HighPass().frequencyText = "10"; },
         IDC_LMT_HP_FREQ, Range(20, 20000)},
        {"not a frequency", [](auto& m) { m.LowPass().frequencyText = "fast"; }, IDC_LMT_LP_FREQ,
         Range(20, 20000)},
        {"Q too large", [](auto& m) { m.LowPass().qText = "4.5"; }, IDC_LMT_LP_Q, Range(0.5, 4)},
        {"typed slope not in the list",
         [](auto& m) {
             // 30 is typed into the edit instead of picked, so it can be a slope that the list
             // does not offer.
             m.HighPass().enabled = true;
             m.HighPass().slopes.SetEditText("30");
         },
         IDC_LMT_LP_MAXDELAY, kUnrealisableLimitFilters},
        {"linear phase longer than the channel allows",
         [&](auto& m) {
             // A linear-phase filter grows longer as its frequency falls and its slope rises; 20
             // Hz at 96 dB/octave exceeds what the channel can hold.
             m.LowPass().enabled = true;
             m.LowPass().frequencyText = "20";
             m.LowPass().slopes.SetEditText("96");
             m.OnFilterChanged();
         },
         IDC_LMT_LP_MAXDELAY, kUnrealisableLimitFilters},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& m = Open(PQ_TRIAMP);
        c.spoil(m);
        EXPECT_TRUE(m.OnKillActive());
        // Boxes and writes from opening, editing or leaving the page are dropped here, so the
        // checks below see the effect of OnApply alone.
        boxes.boxes.clear();
        sheet.sides.clear();
        EXPECT_FALSE(m.OnApply());
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, c.message);
        EXPECT_EQ(boxes.boxes[0].style, MB_ICONWARNING);
        // Both filters are checked before either is written, so a fault in one leaves no
        // half-applied pair behind.
        EXPECT_TRUE(sheet.sides.empty());
    }
}

TEST_F(LimitPageTest, AnUnrealisableFilterShowsRedAndTheLinearPhaseDelayFillsTheLedger)
{
    // In a tri-amp the high-pass works on channel 0 and the low-pass on channel 1. The two budgets
    // are therefore separate, and filling channel 1 must not turn the high-pass red.
    auto& m = Open(PQ_TRIAMP);
    auto& low = m.LowPass();
    low.enabled = true;
    m.OnFilterChanged();
    // 20 kHz at 96 dB/octave, linear phase: a short filter, on the tweeter's channel.
    EXPECT_GT(low.delay, 0.0f);
    // The ledger is kept per channel. Only the ticked linear-phase filter adds its delay to it, so
    // channel 0 stays at zero.
    EXPECT_FLOAT_EQ(sheet.limit[1], low.delay);
    EXPECT_FLOAT_EQ(sheet.limit[0], 0.0f);
    EXPECT_EQ(low.delayText, [&] {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(low.delay));
        return std::string(text);
    }());
    EXPECT_FALSE(m.IsRed(IDC_LMT_LP_DELAY));
    // The channel already carries more than its filter memory holds: nothing is left.
    sheet.other[1] = 1000;
    m.OnFilterChanged();
    // The room left stops at zero instead of going negative when the channel is overbooked.
    EXPECT_EQ(low.maxDelayText, "0.00");
    EXPECT_TRUE(m.IsRed(IDC_LMT_LP_DELAY));
    EXPECT_TRUE(m.IsRed(IDC_LMT_LP_MAXDELAY));
    EXPECT_FALSE(m.IsRed(IDC_LMT_HP_MAXDELAY));
    // With no delay left no slope can be realised, so the list is empty.
    EXPECT_TRUE(low.slopes.Entries().empty());
    // A slope of 0 has no delay to show.
    low.slopes.SetEditText("");
    m.OnFilterChanged();
    EXPECT_EQ(low.delayText, "???");
}

TEST_F(LimitPageTest, OneChannelCarriesBothFiltersAndEachLeavesTheOtherLess)
{
    auto& m = Open(PQ_SINGLEAMP);
    m.HighPass().enabled = true;
    m.HighPass().types.SetCurSel(kLinearPhase);
    m.HighPass().slopes.SetEditText("48");
    m.OnFilterChanged();
    // The low-pass is still off, so this is the budget that remains beside the high-pass alone.
    const float alone = m.LowPass().maxDelay;
    m.LowPass().enabled = true;
    m.OnFilterChanged();
    EXPECT_FLOAT_EQ(sheet.limit[0], m.HighPass().delay + m.LowPass().delay);
    // The budget counts the other filter but not the filter itself.
    EXPECT_NEAR(m.LowPass().maxDelay, alone, 1e-3);
    EXPECT_NEAR(m.HighPass().maxDelay, sheet.MaxFilterDelayMs(0) - m.LowPass().delay, 1e-3);
}

TEST_F(LimitPageTest, ApplyWritesTickedSidesAndClearsUntickedOnes)
{
    auto& m = Open(PQ_BIAMP);
    m.HighPass().enabled = true;
    m.HighPass().frequencyText = "30";
    m.HighPass().types.SetCurSel(kButterworth);
    // The Butterworth type has to be taken up first, so that 18 dB/octave is chosen from that
    // type's slopes.
    m.OnFilterChanged();
    m.HighPass().slopes.SelectValue(18);
    m.HighPass().qText = "0.9";
    m.OnFilterChanged();
    ASSERT_TRUE(m.OnApply());
    // Both sides are reported, high-pass first. The unticked low-pass still produces a call, which
    // clears whatever was stored for it.
    ASSERT_EQ(sheet.sides.size(), 2u);
    const auto& high = sheet.sides[0];
    EXPECT_TRUE(high.set);
    EXPECT_EQ(high.side, PQ_LFM_HIGHPASS);
    EXPECT_EQ(high.position, 1);
    EXPECT_FLOAT_EQ(high.frequency, 30);
    EXPECT_FLOAT_EQ(high.slope, 18);
    EXPECT_EQ(high.method, PQ_BUTTERWORTH);
    EXPECT_FLOAT_EQ(high.q, 0.9f);
    // The bi-amp low-pass limit sits on the tweeter's position.
    EXPECT_FALSE(sheet.sides[1].set);
    EXPECT_EQ(sheet.sides[1].side, PQ_LFM_LOWPASS);
    EXPECT_EQ(sheet.sides[1].position, 2);

    // A side the data model refused ends the apply.
    sheet.sides.clear();
    sheet.setSucceeds = false;
    m.LowPass().enabled = true;
    EXPECT_FALSE(m.OnApply());
    // The refused high-pass is the one call recorded; the low-pass, though ticked, is not tried
    // after it.
    EXPECT_EQ(sheet.sides.size(), 1u);
}

TEST_F(LimitPageTest, DisabledMainFilterDisablesEveryControl)
{
    ASSERT_EQ(output->put_FilterEnable(3, 1), S_OK);
    // In a tri-amp the low-pass limit is read from position 3, so this stored filter comes up
    // ticked.
    ASSERT_EQ(output->put_FilterMode(3, PQ_LFM_LOWPASS), S_OK);
    sheet.active = false;
    auto& m = Open(PQ_TRIAMP);
    // An inactive main filter still loads its settings; it only locks the controls.
    EXPECT_TRUE(m.LowPass().enabled);
    for (int control :
         {IDC_LMT_HP_ENABLE, IDC_LMT_HP_FREQ, IDC_LMT_HP_SLOPE, IDC_LMT_HP_TYPE, IDC_LMT_HP_Q,
          IDC_LMT_HP_DELAY, IDC_LMT_HP_MAXDELAY, IDC_LMT_LP_ENABLE, IDC_LMT_LP_FREQ,
          IDC_LMT_LP_SLOPE, IDC_LMT_LP_TYPE, IDC_LMT_LP_Q, IDC_LMT_LP_DELAY, IDC_LMT_LP_MAXDELAY}) {
        SCOPED_TRACE(control);
        EXPECT_FALSE(m.IsEnabled(control));
    }
}

// Drives the time and level page. The delay and gain are stored in the output before the page is
// built, because the page takes its first values from there.
class TimeLevelPageTest : public OutputPageFixture
{
protected:
    CBoxCfgPropAlignModel& Open(int units, float storedDelay)
    {
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this
        // function must return a page.
        EXPECT_EQ(output->put_DelayMs(storedDelay), S_OK);
        EXPECT_EQ(output->put_GaindB(-3.5f), S_OK);
        page = std::make_unique<CBoxCfgPropAlignModel>(sheet, units);
        page->OnInitDialog();
        page->OnSetActive();
        return *page;
    }
    std::unique_ptr<CBoxCfgPropAlignModel> page;
};

TEST_F(TimeLevelPageTest, DistancesUseTheSpeedOfSoundAndComeBackToTheTime)
{
    const float maxMs = sheet.info.MaxSPORTDelayMS(48000);
    // The stored 10 ms has to lie within the device's range, or the unit switches below would be
    // refused.
    ASSERT_GT(maxMs, 10.0f);
    // Sound covers 0.331 m in a millisecond, so 10 ms is 3.31 m, or 3.31 * 3.28084 = 10.86 ft.
    // Unit setting 1 selects feet; 0 and 2 both give metres.
    const struct
    {
        int units;
        const char* caption;
        float distance, perMs;
    } cases[] = {
        {0, "M&etres", 3.31f, 0.331f},
        {2, "M&etres", 3.31f, 0.331f},
        {1, "&Feet", 10.859f, 0.331f * 3.28084f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        auto& m = Open(c.units, 10.0f);
        EXPECT_EQ(m.DistanceCaption(), c.caption);
        EXPECT_EQ(m.delayText, "10");
        EXPECT_EQ(m.gainText, "-3.5");
        EXPECT_FLOAT_EQ(m.MaxInUnit(), maxMs);

        ASSERT_TRUE(m.SwitchUnit(CBoxCfgPropAlignModel::Distance));
        EXPECT_NEAR(m.DelayValue(), c.distance, 1e-3);
        // The limit is converted together with the value, so the same delay stays in range in
        // either unit.
        EXPECT_FLOAT_EQ(m.MaxInUnit(), maxMs * c.perMs);
        char max[32];
        std::snprintf(max, sizeof max, "%.2f", static_cast<double>(maxMs * c.perMs));
        EXPECT_EQ(m.maxText, max);
        EXPECT_EQ(m.radioUnit, CBoxCfgPropAlignModel::Distance);

        // Through the text shown, as the user leaves it.
        ASSERT_TRUE(m.SwitchUnit(CBoxCfgPropAlignModel::Milliseconds));
        // The distance is read back from its rounded text, so the time returns close to 10 ms but
        // need not be exact.
        EXPECT_NEAR(m.DelayValue(), 10.0f, 1e-4);
        EXPECT_FLOAT_EQ(m.MaxInUnit(), maxMs);
    }
}

TEST_F(TimeLevelPageTest, ApplyStoresMillisecondsWhateverTheUnitShown)
{
    auto& m = Open(1, 0.0f);
    ASSERT_TRUE(m.SwitchUnit(CBoxCfgPropAlignModel::Distance));
    m.delayText = "1";
    m.gainText = "6";
    ASSERT_TRUE(m.OnApply());
    float delay = 0, gain = 0;
    ASSERT_EQ(output->get_DelayMs(&delay), S_OK);
    ASSERT_EQ(output->get_GaindB(&gain), S_OK);
    // One foot is 0.3048 m, and 1 / 0.331 = 3.021148 ms per metre, so about 0.9208 ms is stored.
    EXPECT_NEAR(delay, 0.3048f * 3.021148f, 1e-6);
    EXPECT_FLOAT_EQ(gain, 6.0f);
}

TEST_F(TimeLevelPageTest, OutOfRangeValuesAreRefusedAndTheUnitStays)
{
    const float maxMs = sheet.info.MaxSPORTDelayMS(48000);
    const struct
    {
        const char* delay;
        const char* gain;
        std::string message;
    } cases[] = {
        {"-1", "0", Range(0, maxMs)},
        {"100000", "0", Range(0, maxMs)},
        {"5", "20.5", Range(-20, 20)},
        {"soon", "0", kNotANumber},
    };
    // Unlike the limit-filter page, this page cannot be left with a bad value. Even switching the
    // unit is refused when only the gain is wrong.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        auto& m = Open(0, 5.0f);
        m.delayText = c.delay;
        m.gainText = c.gain;
        boxes.boxes.clear();
        EXPECT_FALSE(m.OnKillActive());
        EXPECT_FALSE(m.SwitchUnit(CBoxCfgPropAlignModel::Distance));
        EXPECT_EQ(m.radioUnit, CBoxCfgPropAlignModel::Milliseconds);
        EXPECT_EQ(m.Unit(), CBoxCfgPropAlignModel::Milliseconds);
        EXPECT_FALSE(m.OnApply());
        // Leaving, switching and applying each validate anew and show one box, which makes three.
        ASSERT_EQ(boxes.boxes.size(), 3u);
        EXPECT_EQ(boxes.boxes[0].text, c.message);
        float stored = 0;
        ASSERT_EQ(output->get_DelayMs(&stored), S_OK);
        EXPECT_FLOAT_EQ(stored, 5.0f);
    }
}

TEST_F(TimeLevelPageTest, DisabledMainFilterLeavesOnlyTheGain)
{
    sheet.active = false;
    auto& m = Open(0, 1.0f);
    EXPECT_FALSE(m.IsEnabled(IDC_ALIGN_DELAY));
    EXPECT_FALSE(m.IsEnabled(IDC_ALIGN_MS));
    EXPECT_FALSE(m.IsEnabled(IDC_ALIGN_DISTANCE));
    // The gain does not depend on the main filter, so it can still be edited while the delay and
    // its units are locked.
    EXPECT_TRUE(m.IsEnabled(IDC_ALIGN_GAIN));
}

// Drives the advanced page, whose choices go to numbered positions of the output. Which position a
// driver uses depends on the kind in the sheet.
class AdvancedPageTest : public OutputPageFixture
{
protected:
    // Every position starts with values of its own, so that a write shows.
    void Mark()
    {
        for (SHORT p = 1; p <= 3; ++p) {
            ASSERT_EQ(output->put_FilterInvert(p, 0), S_OK);
            ASSERT_EQ(output->put_FilterTweak(p, PQ_TWEAK_BYPASS), S_OK);
        }
    }
    // Reads one property of all three positions through the getter passed in, so polarity and
    // processing share this code. Starting from -1 exposes a getter that reports success but
    // stores nothing.
    std::vector<LONG> Stored(HRESULT (IBoxCfgSpkr::*get)(SHORT, LONG*))
    {
        std::vector<LONG> values;
        for (SHORT p = 1; p <= 3; ++p) {
            LONG v = -1;
            EXPECT_EQ((output.Get()->*get)(p, &v), S_OK);
            values.push_back(v);
        }
        return values;
    }
};

TEST_F(AdvancedPageTest, WritesOnlyThePositionsOfItsKind)
{
    using Model = CBoxCfgPropTweaksModel;
    // The values show the mapping: on is stored as 0, bypass as 1 and off as 2. The tweeter's
    // choice goes to position 2 in a bi-amp and to position 3 in a tri-amp.
    const struct
    {
        int kind;
        std::vector<LONG> invert, tweak;
    } cases[] = {
        // A single driver: the polarity alone.
        {PQ_SUBWOOFER, {1, 0, 0}, {1, 1, 1}},
        {PQ_SINGLEAMP, {1, 0, 0}, {1, 1, 1}},
        // Bi-amp: woofer and tweeter on positions 1 and 2, never 3.
        {PQ_BIAMP, {1, 1, 0}, {0, 2, 1}},
        {PQ_TRIAMP, {1, 0, 1}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Mark();
        sheet.kind = c.kind;
        Model m(sheet);
        ASSERT_TRUE(m.OnSetActive());
        // Bypass here comes from Mark, which shows that OnSetActive loaded the stored values
        // before they are changed.
        EXPECT_EQ(m.Of(Model::Woofer).processing, PQ_TWEAK_BYPASS);
        // All three groups are set for every kind, including those the kind lacks, so a write to a
        // position it should leave alone shows in the stored values.
        m.Of(Model::Woofer) = {1, PQ_TWEAK_ON};
        m.Of(Model::Midrange) = {0, PQ_TWEAK_BYPASS};
        m.Of(Model::Tweeter) = {1, PQ_TWEAK_OFF};
        ASSERT_TRUE(m.OnApply());
        EXPECT_EQ(Stored(&IBoxCfgSpkr::get_FilterInvert), c.invert);
        EXPECT_EQ(Stored(&IBoxCfgSpkr::get_FilterTweak), c.tweak);
    }
}

TEST_F(AdvancedPageTest, ShowsTheGroupsOfItsKind)
{
    using Model = CBoxCfgPropTweaksModel;
    // A single driver reuses the woofer's polarity group under another label, with no processing
    // choice. The midrange group appears for tri-amp alone.
    const struct
    {
        int kind;
        const char* label;
        bool tweeter, midrange, wooferProcessing;
    } cases[] = {
        {PQ_SUBWOOFER, "Subwoofer", false, false, false},
        {PQ_SINGLEAMP, "FullRange", false, false, false},
        {PQ_BIAMP, "&Woofer", true, false, true},
        {PQ_TRIAMP, "&Woofer", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        sheet.kind = c.kind;
        Model m(sheet);
        m.OnSetActive();
        EXPECT_EQ(m.WooferPolarityLabel(), c.label);
        EXPECT_TRUE(m.IsShown(IDC_TWEAK_WOOFER_POLARITY[1]));
        EXPECT_EQ(m.IsShown(IDC_TWEAK_TWEETER_PROCESS[2]), c.tweeter);
        EXPECT_EQ(m.IsShown(IDC_TWEAK_TWEETER_POLARITY_LABEL), c.tweeter);
        EXPECT_EQ(m.IsShown(IDC_TWEAK_MID_POLARITY[0]), c.midrange);
        EXPECT_EQ(m.IsShown(IDC_TWEAK_MID_PROCESS_LABEL), c.midrange);
        EXPECT_EQ(m.IsShown(IDC_TWEAK_WOOFER_PROCESS[0]), c.wooferProcessing);
        EXPECT_EQ(m.IsShown(IDC_TWEAK_TEXTS[3]), c.wooferProcessing);
    }
}

TEST_F(AdvancedPageTest, ChoicesNotAppliedAreReplacedWhenThePageComesBack)
{
    using Model = CBoxCfgPropTweaksModel;
    // Position 3 is the tweeter's in a tri-amp, the kind this test needs the fixture's sheet to
    // have.
    ASSERT_EQ(output->put_FilterTweak(3, PQ_TWEAK_OFF), S_OK);
    Model m(sheet);
    ASSERT_TRUE(m.OnSetActive());
    EXPECT_EQ(m.Of(Model::Tweeter).processing, PQ_TWEAK_OFF);
    m.Of(Model::Tweeter).processing = PQ_TWEAK_ON;
    m.Of(Model::Woofer).polarity = 1;
    // Activating the page again reloads every group from the output, so edits that were not
    // applied are lost.
    ASSERT_TRUE(m.OnSetActive());
    EXPECT_EQ(m.Of(Model::Tweeter).processing, PQ_TWEAK_OFF);
    EXPECT_EQ(m.Of(Model::Woofer).polarity, 0);
}

TEST_F(AdvancedPageTest, DisabledMainFilterDisablesEveryRadio)
{
    sheet.active = false;
    CBoxCfgPropTweaksModel m(sheet);
    m.OnSetActive();
    // A sample from different groups and button positions, so that locking just one group or its
    // first button would not pass.
    for (int control : {IDC_TWEAK_TWEETER_POLARITY[0], IDC_TWEAK_WOOFER_POLARITY[1],
                        IDC_TWEAK_MID_PROCESS[1], IDC_TWEAK_WOOFER_PROCESS[2]}) {
        SCOPED_TRACE(control);
        EXPECT_FALSE(m.IsEnabled(control));
    }
}

} // namespace
