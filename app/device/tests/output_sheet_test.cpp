// The output property sheet without its windows: the delay ledger, the filter-side rules, the
// crossover panel's maxima and the Main Filter page's apply step, on a real output.
#include "FailingOutput.h"
#include "OutputSheetFixture.h"

#include "device/BoxCfgPropFilter.h"
#include "device/BoxCfgPropSCorr.h"
#include "device/BoxCfgPropXover.h"

#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"

namespace {

using namespace output_sheet_test;
using Sht = CBoxCfgPropShtModel;

class LedgerTest : public OutputSheetFixture
{
protected:
    // A default sheet that no output has been opened on. Tests about the kind or the box
    // information use it as it stands; the others call Open first.
    Sht sheet;
};

TEST_F(LedgerTest, ChannelsFollowTheKind)
{
    // Kinds outside the four known ones (0, 5 and -1 here) count as a single driver: one channel,
    // with its top position at 1.
    const struct
    {
        int kind, channels, top;
    } cases[] = {{PQ_SINGLEAMP, 1, 1},
                 {PQ_BIAMP, 2, 2},
                 {PQ_TRIAMP, 3, 3},
                 {PQ_SUBWOOFER, 1, 1},
                 {0, 1, 1},
                 {5, 1, 1},
                 {-1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        sheet.SetConfigKind(c.kind);
        EXPECT_EQ(sheet.GetChannelCount(), c.channels);
        EXPECT_EQ(sheet.GetTopPosition(), c.top);
    }
}

TEST_F(LedgerTest, HardwareVersion14HasOnlyTheMainFilter)
{
    CBoxInfo info;
    // Only the low byte is replaced and the upper bits stay as they were, so 0x0203, for example,
    // would become 0x020E.
    info.m_unCodeVersion = (info.m_unCodeVersion & ~0xFFu) | 14;
    EXPECT_FALSE(sheet.HasOnlyMainFilter());
    sheet.SetCachedBoxInfo(info);
    EXPECT_TRUE(sheet.HasOnlyMainFilter());
}

TEST_F(LedgerTest, CorrectionDelaysAreReadOnlyForACorrection)
{
    // The steps below share one sheet and their order matters. A correction delay is kept once it
    // has been read, so the cases that must find the entry unset come before the one that fills
    // it.
    Open(sheet, PQ_TRIAMP);
    auto correction = AddCorrection(AddSpeaker(u"Speaker", PQ_TRIAMP).Get(), u"Room");
    ASSERT_EQ(output->put_Correction(correction.Get()), S_OK);

    // Crossover only: no correction delay, and the entry stays unset for later.
    sheet.SetFilterChoice(Sht::kChoiceCrossover);
    // The output is already in correction mode here, so the zero can come only from the sheet's
    // own choice. The zero is returned without being stored in the entry.
    ASSERT_EQ(output->put_Mode(PQ_FM_CORRECTION), S_OK);
    EXPECT_EQ(sheet.GetCorrectionDelay(1), 0.0f);
    EXPECT_EQ(sheet.CorrectionEntry(1), Sht::kUnset);

    // Correction chosen while the output still bypasses: unset, and read as unset.
    sheet.SetFilterChoice(Sht::kChoiceCorrection);
    ASSERT_EQ(output->put_Mode(PQ_FM_BYPASS), S_OK);
    EXPECT_EQ(sheet.GetCorrectionDelay(1), -1.0f);
    EXPECT_EQ(sheet.CorrectionEntry(1), Sht::kUnset);

    // The output's correction gives its channel's delay, kept from then on.
    ASSERT_EQ(output->put_Mode(PQ_FM_CORRECTION), S_OK);
    EXPECT_FLOAT_EQ(sheet.GetCorrectionDelay(1), 2.5f);
    // The correction counts its channels from 1 and the ledger from 0, so channel 2 here is entry
    // 1. Changing it to 9.0 afterwards must not show, because the 2.5 was stored at the first
    // read.
    ASSERT_EQ(correction->put_FiltChanDelayMs(2, 9.0f), S_OK);
    EXPECT_FLOAT_EQ(sheet.GetCorrectionDelay(1), 2.5f);
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(LedgerTest, OnlyLinearPhaseLimitFiltersAddDelay)
{
    const float linear = LinearPhaseDelayMs(kLinearPhase, 40, 48000, 48);
    // If this delay were zero, the linear-phase cases below would expect the same as the others
    // and prove nothing.
    ASSERT_GT(linear, 0.0f);
    const struct
    {
        int kind;
        LONG method;
        float channel0, channel1;
    } cases[] = {
        // A single driver carries both limit filters; here only the high-pass is in use.
        {PQ_SUBWOOFER, PQ_LINEAR_PHASE, linear, 0}, {PQ_SUBWOOFER, PQ_LINKWITZ_RILEY, 0, 0},
        {PQ_SUBWOOFER, PQ_BUTTERWORTH, 0, 0},       {PQ_BIAMP, PQ_LINEAR_PHASE, linear, 0},
        {PQ_BIAMP, PQ_BUTTERWORTH, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind * 10 + c.method);
        // A new sheet for each case, so that no entry filled by an earlier case can answer for
        // this one.
        Sht fresh;
        Open(fresh, c.kind);
        // Both sides get the same method, but the mode enables only the high-pass. In the first
        // case the low-pass side is therefore linear-phase at 200 Hz too, and channel 1 must still
        // be 0.
        Put(1, {1, PQ_LFM_HIGHPASS, 40, 48, c.method, 200, 24, c.method});
        EXPECT_FLOAT_EQ(fresh.GetLimitDelay(0), c.channel0);
        EXPECT_FLOAT_EQ(fresh.GetLimitDelay(1), c.channel1);
    }
    // A multi-driver output's low-pass limit sits on its top driver's channel.
    Sht biamp;
    Open(biamp, PQ_BIAMP);
    // The two positions meet at 2000 Hz with linear-phase filters on both sides. That is the
    // crossover and not a limit, so it adds nothing to either limit delay; only the 16000 Hz
    // low-pass of position 2 counts, on channel 1.
    Put(1, {1, PQ_LFM_LOWPASS, 0, 0, PQ_LINEAR_PHASE, 2000, 96, PQ_LINEAR_PHASE});
    Put(2, {1, PQ_LFM_BANDPASS, 2000, 96, PQ_LINEAR_PHASE, 16000, 48, PQ_LINEAR_PHASE});
    EXPECT_FLOAT_EQ(biamp.GetLimitDelay(0), 0.0f);
    EXPECT_FLOAT_EQ(biamp.GetLimitDelay(1), LinearPhaseDelayMs(kLinearPhase, 16000, 48000, 48));
}

TEST_F(LedgerTest, FilterSidesWidenAndNarrowThePosition)
{
    Open(sheet, PQ_BIAMP);
    // Setting a side keeps the other side only if the position was enabled: on a disabled position
    // the old mode is ignored, so a stale band-pass becomes low-pass alone. Clearing one side of a
    // band-pass leaves the other. Clearing the last side disables the position but keeps its mode,
    // as "high-pass off high-pass only" shows, and clearing a side that is not there changes
    // nothing.
    const struct
    {
        const char* what;
        bool set;
        int side;
        LONG enabled, mode;
        LONG enabledAfter, modeAfter;
    } cases[] = {
        {"low-pass onto high-pass", true, Sht::kLowPass, 1, PQ_LFM_HIGHPASS, 1, PQ_LFM_BANDPASS},
        {"low-pass onto a disabled position", true, Sht::kLowPass, 0, PQ_LFM_BANDPASS, 1,
         PQ_LFM_LOWPASS},
        {"high-pass onto high-pass", true, Sht::kHighPass, 1, PQ_LFM_HIGHPASS, 1, PQ_LFM_HIGHPASS},
        {"high-pass off a band-pass", false, Sht::kHighPass, 1, PQ_LFM_BANDPASS, 1, PQ_LFM_LOWPASS},
        {"high-pass off high-pass only", false, Sht::kHighPass, 1, PQ_LFM_HIGHPASS, 0,
         PQ_LFM_HIGHPASS},
        {"high-pass off low-pass only", false, Sht::kHighPass, 1, PQ_LFM_LOWPASS, 1,
         PQ_LFM_LOWPASS},
        {"low-pass off a disabled position", false, Sht::kLowPass, 0, PQ_LFM_LOWPASS, 0,
         PQ_LFM_LOWPASS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The position is rewritten for each case, so none depends on the result of the one
        // before.
        Put(2, {c.enabled, c.mode});
        if (c.set)
            EXPECT_TRUE(sheet.SetFilterSide(c.side, 1200, 36, 2, PQ_BUTTERWORTH, 0.9f));
        else
            sheet.ClearFilterSide(c.side, 2);
        EXPECT_EQ(EnableAndMode(2), std::make_pair(c.enabledAfter, c.modeAfter));
    }
    // The side's values go in with it.
    FLOAT frequency = 0, slope = 0, q = 0;
    // The starting values all differ from the expected ones, so a getter that stored nothing would
    // fail the comparison below.
    LONG method = -1;
    ASSERT_TRUE(sheet.SetFilterSide(Sht::kLowPass, 2500, 48, 1, PQ_LINKWITZ_RILEY, 0.7f));
    output->get_FilterFrequencyLo(1, &frequency);
    output->get_FilterSlopeLo(1, &slope);
    output->get_FilterMethodLo(1, &method);
    output->get_FilterQLo(1, &q);
    EXPECT_EQ(std::make_tuple(frequency, slope, method, q),
              std::make_tuple(2500.0f, 48.0f, LONG{PQ_LINKWITZ_RILEY}, 0.7f));
}

// The crossover panel of a tri-amp output as the page makes it.
class CrossoverTest : public OutputSheetFixture
{
protected:
    void SetUp() override
    {
        OutputSheetFixture::SetUp();
        // The base SetUp has to run first, and the crossover choice is made on the opened sheet
        // before a test calls Init on the panel.
        Open(sheet, PQ_TRIAMP);
        sheet.SetFilterChoice(Sht::kChoiceCrossover);
    }
    Sht sheet;
    // Declared after the sheet because it is constructed from it. That happens before SetUp opens
    // the output, so each test calls Init to fill the rows.
    CBoxCfgPropXoverModel xover{sheet};
};

TEST_F(CrossoverTest, ADisabledMidrangeKeepsTheUpperDefaults)
{
    Put(1, {1, PQ_LFM_LOWPASS, 0, 0, PQ_LINEAR_PHASE, 400, 24, PQ_LINKWITZ_RILEY});
    // The disabled position holds 5000 Hz, slope 24 and Butterworth, values that differ from the
    // defaults, so the test can tell whether they were wrongly taken over. The lower row still
    // loads, from the low-pass side of position 1.
    Put(2, {0, PQ_LFM_BANDPASS, 400, 24, PQ_LINKWITZ_RILEY, 5000, 24, PQ_BUTTERWORTH});
    xover.Init();
    const auto& lower = xover.GetRow(0);
    const auto& upper = xover.GetRow(1);
    EXPECT_EQ(lower.label, "Woofer/Midrange");
    EXPECT_EQ(upper.label, "Midrange/Tweeter");
    // The selected index is compared with the method constant itself, so the entries of the method
    // list must stay in the order of those constants.
    EXPECT_EQ(std::make_tuple(lower.frequency, lower.slope, lower.methods.GetCurSel()),
              std::make_tuple(400.0f, 24.0f, int{PQ_LINKWITZ_RILEY}));
    EXPECT_EQ(lower.frequencyText, "400");
    EXPECT_EQ(std::make_tuple(upper.frequency, upper.slope, upper.methods.GetCurSel()),
              std::make_tuple(2000.0f, 96.0f, int{PQ_LINEAR_PHASE}));
    EXPECT_EQ(upper.frequencyText, "2000");
}

TEST_F(CrossoverTest, TheUpperFrequencyLimitsTheLowerThroughTheMidrange)
{
    xover.Init();
    const float lowerMaximum = xover.GetRow(0).maxDelay;
    const float wooferFree = xover.AvailableDelay(0);
    // The woofer alone could take a longer filter. The midrange has to hold both crossover
    // filters, and what the upper one leaves free is the tighter bound on the lower row.
    EXPECT_LT(lowerMaximum, wooferFree);
    // The text accepts a K suffix for thousands. Raising the upper frequency shortens that row's
    // filter, which frees delay in the midrange for the lower row.
    xover.SetFrequencyText(1, "4K");
    EXPECT_FLOAT_EQ(xover.GetRow(1).frequency, 4000.0f);
    EXPECT_GT(xover.GetRow(0).maxDelay, lowerMaximum);
    // On a tri-amp output the midrange is ledger index 2, not 1. Its available delay less the
    // upper row's delay is the lower row's maximum, while the woofer's own allowance does not move
    // with the upper frequency.
    EXPECT_FLOAT_EQ(xover.GetRow(0).maxDelay, xover.AvailableDelay(2) - xover.RowDelay(1));
    EXPECT_FLOAT_EQ(xover.AvailableDelay(0), wooferFree);
    // The midrange carries both crossovers in the ledger.
    EXPECT_FLOAT_EQ(sheet.CrossoverEntry(2), xover.GetRow(0).delay + xover.GetRow(1).delay);
}

TEST_F(CrossoverTest, RecursiveRowsHaveNoDelayAndFollowTheFilterLength)
{
    xover.Init();
    for (int method : {kLinkwitzRiley, kButterworth}) {
        SCOPED_TRACE(method);
        xover.SelectMethod(0, method);
        const auto& row = xover.GetRow(0);
        EXPECT_EQ(row.delay, 0.0f);
        EXPECT_EQ(row.delayText, "0.00");
        // The maximum length is in milliseconds and the slope functions take samples: at 48000 Hz,
        // 10 ms would give 480. The cast drops any fraction.
        const int length = static_cast<int>(48000 * row.maxLength * 0.001f);
        const int steepest = method == kLinkwitzRiley
                                 ? MaxLinkwitzRileySlope(row.frequency, 48000, length)
                                 : MaxButterworthSlope(row.frequency, 48000, length);
        // Calling back() on an empty list would be undefined, so the test stops here if the row
        // offers no slopes.
        ASSERT_FALSE(row.slopes.Entries().empty());
        EXPECT_EQ(static_cast<int>(row.slopes.Entries().back().value), steepest);
    }
}

TEST_F(CrossoverTest, ANegativeMaximumShowsZero)
{
    xover.Init();
    // A midrange whose filter memory is taken by its limit filters.
    sheet.SetLimitDelay(2, 1.0e6f);
    // The limit delay was changed in the sheet, behind the panel's back, so the maxima have to be
    // recomputed before they are read.
    xover.UpdateMaxima();
    EXPECT_EQ(xover.GetRow(0).maxDelay, 0.0f);
    EXPECT_EQ(xover.GetRow(0).maxDelayText, "0.00");
    // The shown maximum stops at zero instead of going negative. The row's own delay is then above
    // it, which puts the row over budget and makes the whole panel unrealisable.
    EXPECT_TRUE(xover.IsRowOverBudget(0));
    EXPECT_FALSE(xover.IsRealisable());
}

TEST_F(CrossoverTest, AnEmptySlopeShowsUnknownDelayAndIsRefused)
{
    xover.Init();
    ASSERT_TRUE(xover.IsRealisable());
    // Kept for comparison: with no slope the delay cannot be worked out, and the ledger must hold
    // on to its last known value while the row shows question marks.
    const float before = xover.GetRow(0).delay;
    ASSERT_GT(before, 0.0f);
    xover.SetSlopeText(0, "");
    EXPECT_EQ(xover.GetRow(0).delayText, "???");
    EXPECT_FLOAT_EQ(sheet.CrossoverEntry(0), before);
    EXPECT_EQ(xover.Apply(), CBoxCfgPropXoverModel::ApplyResult::Unrealisable);
    // A typed slope is read as a number and shown as the entry it begins.
    xover.SetSlopeText(0, "54.0");
    EXPECT_EQ(xover.GetRow(0).slopes.EditText(), "54");
    EXPECT_TRUE(xover.IsRealisable());
    // No frequency is no crossover either.
    xover.SetSlopeText(0, "48");
    // The slope was made valid again just before, so the frequency text, which holds no number, is
    // the only thing that can make the panel unrealisable.
    xover.SetFrequencyText(0, "low");
    EXPECT_FALSE(xover.IsRealisable());
}

TEST_F(CrossoverTest, ApplyWritesTheFourSides)
{
    // No position is written beforehand, so Apply stores the default rows that Init makes.
    xover.Init();
    ASSERT_EQ(xover.Apply(), CBoxCfgPropXoverModel::ApplyResult::Applied);
    EXPECT_EQ(EnableAndMode(1), std::make_pair(LONG{1}, LONG{PQ_LFM_LOWPASS}));
    // Each row writes the low-pass of the position below it and the high-pass of the one above.
    // The midrange receives one side from each row, and the two together turn it into a band-pass.
    EXPECT_EQ(EnableAndMode(2), std::make_pair(LONG{1}, LONG{PQ_LFM_BANDPASS}));
    EXPECT_EQ(EnableAndMode(3), std::make_pair(LONG{1}, LONG{PQ_LFM_HIGHPASS}));
    FLOAT lower = 0, upper = 0, q = 0;
    // "Hi" in the getters means the high-pass side, not the higher frequency. Position 2 therefore
    // has the lower crossover, 500 Hz, in Hi and the upper one, 2000 Hz, in Lo.
    output->get_FilterFrequencyHi(2, &lower);
    output->get_FilterFrequencyLo(2, &upper);
    output->get_FilterQHi(3, &q);
    EXPECT_EQ(std::make_tuple(lower, upper, q), std::make_tuple(500.0f, 2000.0f, 0.70710677f));
}

// The Main Filter page's choices and apply step.
class MainFilterTest : public OutputSheetFixture
{
protected:
    Sht sheet;
};

TEST_F(MainFilterTest, TheModeChoosesAndTheKindLimits)
{
    // The mode alone decides the choice: correction gives 0, crossover 1, bypass 2 and disabled 3,
    // and the out-of-range PQ_FM_MAX is treated as disabled. The kind decides whether a crossover
    // is offered and mentioned in the bypass text, which needs more than one driver.
    const struct
    {
        int kind;
        LONG mode;
        int choice;
        bool crossoverAllowed;
        const char* bypassText;
    } cases[] = {
        {PQ_TRIAMP, PQ_FM_DISABLE, 3, true,
         "&Bypass correction or crossover for this loudspeaker, but still use limit filters"},
        {PQ_BIAMP, PQ_FM_CROSSOVER, 1, true,
         "&Bypass correction or crossover for this loudspeaker, but still use limit filters"},
        {PQ_SINGLEAMP, PQ_FM_BYPASS, 2, false,
         "&Bypass correction for this loudspeaker, but still use limit filters"},
        {PQ_SUBWOOFER, PQ_FM_CORRECTION, 0, false,
         "&Bypass correction for this loudspeaker, but still use limit filters"},
        {PQ_TRIAMP, PQ_FM_MAX, 3, true,
         "&Bypass correction or crossover for this loudspeaker, but still use limit filters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind * 10 + c.mode);
        Sht fresh;
        Open(fresh, c.kind);
        ASSERT_EQ(output->put_Mode(c.mode), S_OK);
        CBoxCfgPropFilterModel page(fresh);
        page.Init();
        EXPECT_EQ(page.GetChoice(), c.choice);
        EXPECT_EQ(fresh.GetFilterChoice(), c.choice);
        EXPECT_EQ(fresh.IsFilterActive(), c.choice != 3);
        EXPECT_EQ(page.ShowsChooser(), c.choice == 0);
        EXPECT_EQ(page.ShowsCrossover(), c.choice == 1);
        EXPECT_EQ(page.IsChoiceEnabled(1), c.crossoverAllowed);
        EXPECT_EQ(page.ChoiceText(2), c.bypassText);
    }
}

TEST_F(MainFilterTest, HardwareVersion14MakesTheOutputACorrectionAtOnce)
{
    Open(sheet, PQ_BIAMP);
    CBoxInfo info;
    info.m_unCodeVersion = (info.m_unCodeVersion & ~0xFFu) | 14;
    sheet.SetCachedBoxInfo(info);
    ASSERT_EQ(output->put_Mode(PQ_FM_BYPASS), S_OK);
    CBoxCfgPropFilterModel page(sheet);
    // Init itself writes the correction mode to the output, replacing the bypass set above; Apply
    // is never called here.
    page.Init();
    EXPECT_EQ(Mode(), PQ_FM_CORRECTION);
    EXPECT_EQ(page.GetChoice(), 0);
    for (int choice : {1, 2, 3})
        EXPECT_FALSE(page.IsChoiceEnabled(choice));
}

// A tri-amp output with both limit filters and its crossover in use.
class TriAmpApplyTest : public MainFilterTest
{
protected:
    void SetUp() override
    {
        MainFilterTest::SetUp();
        Open(sheet, PQ_TRIAMP);
        // Position 2, for example, gets a high-pass at 60 Hz and a low-pass at 2000 Hz. The limits
        // are the high-pass of position 1 and the low-pass of position 3; the four sides between
        // them belong to the crossover.
        for (SHORT p = 1; p <= 3; ++p)
            Put(p, {1, PQ_LFM_BANDPASS, 30.0f * p, 24, PQ_LINKWITZ_RILEY, 1000.0f * p, 24,
                    PQ_LINKWITZ_RILEY});
        ASSERT_EQ(output->put_Mode(PQ_FM_CROSSOVER), S_OK);
        // Runs after the mode is set because Init takes the page's first choice from it.
        page.Init();
    }
    std::vector<std::pair<LONG, LONG>> Positions() const
    {
        return {EnableAndMode(1), EnableAndMode(2), EnableAndMode(3)};
    }
    CBoxCfgPropFilterModel page{sheet};
};

TEST_F(TriAmpApplyTest, BypassRemovesTheCrossoverSidesOnly)
{
    page.SetChoice(Sht::kChoiceBypass);
    // The first callback applies the correction chooser and the second the crossover panel. Both
    // report failure here, so a bypass that depended on either would not succeed.
    EXPECT_TRUE(page.Apply([] { return false; }, [] { return false; }));
    EXPECT_EQ(Mode(), PQ_FM_BYPASS);
    // The midrange loses both sides. Its high-pass goes first, leaving low-pass, and removing that
    // as well disables the position without touching its mode, hence {0, PQ_LFM_LOWPASS}.
    const std::vector<std::pair<LONG, LONG>> limitsOnly{
        {1, PQ_LFM_HIGHPASS}, {0, PQ_LFM_LOWPASS}, {1, PQ_LFM_LOWPASS}};
    EXPECT_EQ(Positions(), limitsOnly);
}

TEST_F(TriAmpApplyTest, ACorrectionWithoutOneIsRefusedAndChangesNothing)
{
    CBoxCfgPropSCorrModel chooser(sheet);
    chooser.Init();
    const auto before = Positions();
    page.SetChoice(Sht::kChoiceCorrection);
    // The chooser has no correction ticked, so it reports the message and returns false. The page
    // must stop there, before it removes any crossover side or changes the mode.
    EXPECT_FALSE(page.Apply([&] { return chooser.Apply(); }, [] { return true; }));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, kNoCorrectionChosenText);
    EXPECT_EQ(Mode(), PQ_FM_CROSSOVER);
    EXPECT_EQ(Positions(), before);
}

TEST_F(TriAmpApplyTest, AFailedCrossoverWriteLeavesTheModeAlone)
{
    // The wrapper stands between the sheet and the real output. The raw pointer gives access to
    // its switch and counter, held keeps a reference during the test, and Mode() still reads the
    // output behind it.
    auto* failing = new FailingOutput(output.Get());
    com::ComPtr<IBoxCfgSpkr> held(failing);
    // SetUp left the output in crossover mode. Starting from bypass instead makes a mode written
    // despite the failure visible.
    ASSERT_EQ(output->put_Mode(PQ_FM_BYPASS), S_OK);
    sheet.SetOutput(failing);
    CBoxCfgPropXoverModel xover(sheet);
    sheet.SetFilterChoice(Sht::kChoiceCrossover);
    xover.Init();
    page.SetChoice(Sht::kChoiceCrossover);
    failing->m_failFrequencyHi = true;
    EXPECT_FALSE(
        page.Apply([] { return true; },
                   [&] { return xover.Apply() == CBoxCfgPropXoverModel::ApplyResult::Applied; }));
    // Reported once, the writes stopped at the failing side, and the output still bypasses.
    EXPECT_EQ(sink.boxes.size(), 1u);
    // A complete crossover writes two high-pass frequencies, for positions 2 and 3. A count of 1
    // shows that the second was not tried after the first failed.
    EXPECT_EQ(failing->m_frequencyHiWrites, 1);
    EXPECT_EQ(Mode(), PQ_FM_BYPASS);
}

// The correction chooser's tree and ticks.
class ChooserTest : public OutputSheetFixture
{
protected:
    void SetUp() override
    {
        OutputSheetFixture::SetUp();
        Open(sheet, PQ_BIAMP);
    }
    Sht sheet;
};

TEST_F(ChooserTest, WithoutCorrectionsOfTheKindTheTreeSaysSo)
{
    // The project does hold a correction, but for a tri-amp speaker, and this sheet is bi-amp. The
    // tree has to filter by kind and not merely check that the project is empty.
    AddCorrection(AddSpeaker(u"Other", PQ_TRIAMP).Get(), u"Tri");
    CBoxCfgPropSCorrModel chooser(sheet);
    chooser.Init();
    EXPECT_FALSE(chooser.HasCorrections());
    ASSERT_EQ(chooser.Tree().GetRootCount(), 1);
    EXPECT_EQ(chooser.Tree().FirstRootItem()->text.toStdString(), kNoCorrectionsText);
    EXPECT_EQ(chooser.CorrectionLabel(), "No Correction");
}

TEST_F(ChooserTest, OneCorrectionIsTickedAtATime)
{
    auto config = AddSpeaker(u"Speaker", PQ_BIAMP);
    auto first = AddCorrection(config.Get(), u"First");
    auto second = AddCorrection(config.Get(), u"Second");
    // A delay of its own for the second correction, so that ledger entry 1 shows which of the two
    // is in force.
    ASSERT_EQ(second->put_FiltChanDelayMs(2, 7.0f), S_OK);
    CBoxCfgPropSCorrModel chooser(sheet);
    int changes = 0;
    // Attached before Init, so the final count of 2 also shows that filling the tree reports no
    // change.
    chooser.m_onChanged = [&] { ++changes; };
    chooser.Init();
    ASSERT_TRUE(chooser.HasCorrections());
    auto* firstItem = chooser.Tree().FindItem(first.Get());
    auto* secondItem = chooser.Tree().FindItem(second.Get());
    ASSERT_TRUE(firstItem && secondItem);

    ASSERT_TRUE(chooser.Tree().ToggleByUser(firstItem));
    EXPECT_EQ(chooser.CorrectionLabel(), "First");
    EXPECT_EQ(chooser.SpeakerLabel().find("Speaker") != std::string::npos, true);
    // Ticking the second item unticks the first by itself, and the swap counts as one change, not
    // two.
    ASSERT_TRUE(chooser.Tree().ToggleByUser(secondItem));
    EXPECT_FALSE(CPelmTreeModel::IsItemChecked(firstItem));
    EXPECT_TRUE(CPelmTreeModel::IsItemChecked(secondItem));
    EXPECT_EQ(chooser.CorrectionLabel(), "Second");
    EXPECT_FLOAT_EQ(sheet.CorrectionEntry(1), 7.0f);
    EXPECT_EQ(changes, 2);

    // Unticking the only one leaves no correction and no correction delay.
    ASSERT_TRUE(chooser.Tree().ToggleByUser(secondItem));
    EXPECT_EQ(chooser.CorrectionLabel(), "No Correction");
    // Zero and not kUnset: having no correction is a known state without delay, not a value still
    // to be read.
    EXPECT_EQ(sheet.CorrectionEntry(0), 0.0f);
    EXPECT_EQ(sheet.CorrectionEntry(1), 0.0f);
}

TEST_F(ChooserTest, ACorrectionLinkStandsForItsCorrection)
{
    // The fixture's own sheet is bi-amp, so this test opens a tri-amp one; the fixture's output is
    // the tri-amp one from here on.
    Sht triamp;
    Open(triamp, PQ_TRIAMP);
    auto correction = AddCorrection(AddSpeaker(u"Front", PQ_TRIAMP).Get(), u"Woofer");
    // A link sits deep in the project: the crossover configuration of the kind holds designs, a
    // design holds correction groups, and a group holds the links. Each level is created or
    // fetched before the next can be reached.
    com::ComPtr<ICrossoverConfigs> crossovers;
    ASSERT_EQ(project->get_CrossoverConfigs(crossovers.Put()), S_OK);
    com::ComPtr<ICrossoverConfig> crossover;
    ASSERT_EQ(crossovers->get_Item(PQ_TRIAMP, crossover.Put()), S_OK);
    com::ComPtr<ISpkrEQDesigns> designs;
    ASSERT_EQ(crossover->get_SpkrEQDesigns(designs.Put()), S_OK);
    com::ComPtr<ISpkrEQDesign> design;
    ASSERT_EQ(designs->Add(com::ComBstr(u"Template"), design.Put()), S_OK);
    com::ComPtr<ISpkrCorrectionGroups> sets;
    ASSERT_EQ(design->get_SpkrCorrectionGroups(sets.Put()), S_OK);
    com::ComPtr<ISpkrCorrectionGroup> set;
    ASSERT_EQ(sets->Add(com::ComBstr(u"Set"), set.Put()), S_OK);
    com::ComPtr<ISpkrCorrectionLinks> links;
    ASSERT_EQ(set->get_SpkrCorrectionLinks(links.Put()), S_OK);
    com::ComPtr<ISpkrCorrectionLink> link;
    ASSERT_EQ(links->Add(correction.Get(), link.Put()), S_OK);

    CBoxCfgPropSCorrModel chooser(triamp);
    chooser.Init();
    // The item is looked up by the link object, yet everything after the tick, from the label to
    // the delay and the written correction, must come from the correction it points to.
    auto* linkItem = chooser.Tree().FindItem(link.Get());
    ASSERT_TRUE(linkItem);
    ASSERT_TRUE(chooser.Tree().ToggleByUser(linkItem));
    EXPECT_TRUE(com::IsSameObject(chooser.GetCorrection(), correction.Get()));
    EXPECT_EQ(chooser.CorrectionLabel(), "Woofer");
    EXPECT_FLOAT_EQ(triamp.CorrectionEntry(2), 3.5f);
    ASSERT_TRUE(chooser.Apply());
    com::ComPtr<ICorrection> written;
    ASSERT_EQ(output->get_Correction(written.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(written.Get(), correction.Get()));
}

} // namespace
