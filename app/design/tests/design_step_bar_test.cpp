// The speaker design's steps: which exist per configuration, where Back and Next go, when
// Finish, "Verify Results" and "&Configure Tavo" are enabled, the texts of the smoothing,
// crossover and results steps, and which correction a verification takes, over a real project.
#include "design/DesignStepBarModel.h"

#include "DesignModelFixture.h"

#include "design/DesignPlots.h"
#include "design/ItemDispatch.h"

#include <gtest/gtest.h>

namespace {

using namespace design_test;
using namespace design_steps;

TEST(DesignSteps, EachGroupAddsAResultsStepAfterTheFixedOnes)
{
    // Groups are numbered from 1 and their steps start at 7, so three groups add 7, 8 and 9, and
    // step 8 belongs to group 2. A fixed step answers 0, meaning no group. GroupOfStep is static
    // and can't tell whether the step is listed in a given model.
    DesignStepBarModel model;
    model.Rebuild(kDesignBiAmp, 3);
    EXPECT_EQ(model.Steps(), (std::vector<int>{0, 2, 3, 4, 7, 8, 9}));
    EXPECT_EQ(model.GetGroupCount(), 3);
    EXPECT_EQ(model.GetCurrentStep(), kStepWindow);
    EXPECT_EQ(DesignStepBarModel::GroupOfStep(8), 2);
    EXPECT_EQ(DesignStepBarModel::GroupOfStep(kStepLimits), 0);
}

// Next and Back from every step of every configuration, with one correction group.
TEST(DesignSteps, NextAndBackPassOverTheCrossoverWithoutOne)
{
    struct Case
    {
        int mode;
        int from;
        // An empty value means there is no neighbour in that direction. Step 0 can't serve as that
        // marker, because it is a real step and the one Back reaches from step 2.
        std::optional<int> next;
        std::optional<int> back;
    };
    // Single-amp and subwoofer designs go from 2 straight to 4 and back again, while bi-amp and
    // tri-amp ones stop at 3. With one group, step 7 is the last.
    const Case cases[] = {
        {kDesignSingleAmp, 0, 2, std::nullopt},
        {kDesignSingleAmp, 2, 4, 0},
        {kDesignSingleAmp, 4, 7, 2},
        {kDesignSingleAmp, 7, std::nullopt, 4},
        {kDesignSubwoofer, 2, 4, 0},
        {kDesignSubwoofer, 4, 7, 2},
        {kDesignBiAmp, 0, 2, std::nullopt},
        {kDesignBiAmp, 2, 3, 0},
        {kDesignBiAmp, 3, 4, 2},
        {kDesignBiAmp, 4, 7, 3},
        {kDesignTriAmp, 2, 3, 0},
        {kDesignTriAmp, 4, 7, 3},
        {kDesignTriAmp, 7, std::nullopt, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " step " + std::to_string(c.from));
        DesignStepBarModel model;
        model.Rebuild(c.mode, 1);
        // A refused step would leave the model at its first one and make the comparisons below
        // meaningless, so the test stops here instead.
        ASSERT_TRUE(model.ShowStep(c.from));
        EXPECT_EQ(model.NextStep(), c.next);
        EXPECT_EQ(model.PrevStep(), c.back);
        // Going moves exactly where the look-ahead said, and nowhere without a neighbour.
        DesignStepBarModel forward = model, backward = model;
        // Each direction moves its own copy, so going forward doesn't change where Back starts.
        // Without a neighbour the move returns false and the current step stays at c.from.
        EXPECT_EQ(forward.GoNext(), c.next.has_value());
        EXPECT_EQ(forward.GetCurrentStep(), c.next.value_or(c.from));
        EXPECT_EQ(backward.GoBack(), c.back.has_value());
        EXPECT_EQ(backward.GetCurrentStep(), c.back.value_or(c.from));
    }
}

TEST(DesignSteps, NextOnTheLimitsStepNeedsACorrectionGroup)
{
    DesignStepBarModel model;
    model.Rebuild(kDesignTriAmp, 0);
    ASSERT_TRUE(model.ShowStep(kStepLimits));
    EXPECT_FALSE(model.NextStep());
    EXPECT_FALSE(model.GoNext());
    EXPECT_EQ(model.GetCurrentStep(), kStepLimits);
    // Rebuilding keeps the limits step current, so Next finds the new group's first step, 7,
    // without another ShowStep.
    model.Rebuild(kDesignTriAmp, 2);
    EXPECT_EQ(model.NextStep(), 7);
}

// The step the worker's level or a new correction asks for; the current step survives a
// rebuild, and a results step whose group went leaves the user on the step before it.
TEST(DesignSteps, ShowStepAndRebuildKeepAListedStepCurrent)
{
    DesignStepBarModel model;
    model.Rebuild(kDesignBiAmp, 2);
    // Step 9 would belong to a third group and only two exist. A refused step must leave the
    // current one untouched, which is checked after each try.
    for (int unlisted : {1, 5, 6, 9, -1}) {
        SCOPED_TRACE(unlisted);
        EXPECT_FALSE(model.ShowStep(unlisted));
        EXPECT_EQ(model.GetCurrentStep(), kStepWindow);
    }
    // These calls build on one another. Step 8 survives the growth to three groups; with one group
    // left it is gone and 7 takes its place; with none, 7 goes too and the limits step remains.
    ASSERT_TRUE(model.ShowStep(8));
    model.Rebuild(kDesignBiAmp, 3);
    EXPECT_EQ(model.GetCurrentStep(), 8);
    model.Rebuild(kDesignBiAmp, 1);
    EXPECT_EQ(model.GetCurrentStep(), 7);
    model.Rebuild(kDesignBiAmp, 0);
    EXPECT_EQ(model.GetCurrentStep(), kStepLimits);
}

TEST(DesignSteps, FinishOnlyOnTheSmoothingCrossoverAndLimitsSteps)
{
    // The flags are filled by position: worker present, running, design pending, cancelled, wizard
    // open. As they are all bools, reordering the fields would still compile and change what each
    // row means.
    const FinishConditions ready{true, true, false, false, false};
    DesignStepBarModel model;
    model.Rebuild(kDesignTriAmp, 2);
    for (int step : model.Steps()) {
        SCOPED_TRACE(step);
        model.ShowStep(step);
        EXPECT_EQ(model.CanFinish(ready), step == 2 || step == 3 || step == 4);
    }
    // Each condition alone keeps it off on a step that allows it.
    model.ShowStep(kStepSmoothing);
    const struct
    {
        const char* what;
        FinishConditions conditions;
    } blockers[] = {
        {"no worker", {false, true, false, false, false}},
        {"not running", {true, false, false, false, false}},
        {"design pending", {true, true, true, false, false}},
        {"cancelled", {true, true, false, true, false}},
        {"wizard open", {true, true, false, false, true}},
    };
    for (const auto& blocker : blockers) {
        SCOPED_TRACE(blocker.what);
        EXPECT_FALSE(model.CanFinish(blocker.conditions));
    }
}

TEST(DesignSteps, VerifyAndConfigureNeedEveryCondition)
{
    // The first row passes and each later CanVerify row changes one value of it, so each value is
    // shown to block on its own. Both functions are static and don't look at the current step; the
    // caller has to supply whatever they depend on.
    EXPECT_TRUE(DesignStepBarModel::CanVerify({false, 1, false, true}));
    EXPECT_FALSE(DesignStepBarModel::CanVerify({true, 1, false, true}));
    EXPECT_FALSE(DesignStepBarModel::CanVerify({false, 0, false, true}));
    EXPECT_FALSE(DesignStepBarModel::CanVerify({false, 1, true, true}));
    EXPECT_FALSE(DesignStepBarModel::CanVerify({false, 1, false, false}));
    EXPECT_TRUE(DesignStepBarModel::CanConfigure(true, true));
    EXPECT_FALSE(DesignStepBarModel::CanConfigure(false, true));
    EXPECT_FALSE(DesignStepBarModel::CanConfigure(true, false));
}

TEST(DesignStepTexts, SmoothingSliderAndLabel)
{
    // Positions are rounded, not cut off: 0.456 gives 46 and 0.004 gives 0. Input above 1 is held
    // at the slider's end, so 1.7 gives 100.
    const struct
    {
        float smoothing;
        int position;
        const char* label;
    } cases[] = {{1.0f, 100, "100%"},
                 {0.0f, 0, "0%"},
                 {0.456f, 46, "46%"},
                 {0.004f, 0, "0%"},
                 {1.7f, 100, "100%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.smoothing);
        EXPECT_EQ(SmoothingPosition(c.smoothing), c.position);
        // The label is made from the rounded position and not from the stored value, so text and
        // slider can't disagree.
        EXPECT_EQ(SmoothingLabel(SmoothingPosition(c.smoothing)), c.label);
    }
    EXPECT_FLOAT_EQ(SmoothingOfPosition(35), 0.35f);
}

TEST(DesignStepTexts, CrossoverChoicesAndReadouts)
{
    ASSERT_EQ(CrossoverChoices().size(), 2u);
    // The text is a C string, so it is compared by content; EXPECT_EQ would compare pointers. The
    // order matters as well, because CrossoverChoiceIndex returns places in this list, and -1 for
    // a method that isn't offered.
    EXPECT_STREQ(CrossoverChoices()[0].text, "Linear-phase");
    EXPECT_STREQ(CrossoverChoices()[1].text, "No Crossovers");
    EXPECT_EQ(CrossoverChoiceIndex(PQ_LINEAR_PHASE), 0);
    EXPECT_EQ(CrossoverChoiceIndex(PQ_NONE), 1);
    EXPECT_EQ(CrossoverChoiceIndex(1), -1);
    EXPECT_TRUE(ShowsLowerCrossover(kDesignTriAmp));
    EXPECT_FALSE(ShowsLowerCrossover(kDesignBiAmp));
    // The upper row shows the one crossover of a bi-amp design, the upper of a tri-amp one;
    // the lower row the lower crossover of a tri-amp design only.
    const struct
    {
        unsigned control;
        int mode;
        // Crossovers 0 and 1 are the lower and upper of a tri-amp design, and 2 is the single one
        // of a bi-amp design. Since 0 is a real crossover, a control with nothing to show gives an
        // empty value, as does one that is no readout.
        std::optional<int> crossover;
    } cases[] = {
        {IDC_XOVER_FREQ_2, kDesignBiAmp, 2},       {IDC_XOVER_MAXDELAY_2, kDesignTriAmp, 1},
        {IDC_XOVER_DELAY_2, kDesignSingleAmp, {}}, {IDC_XOVER_SLOPE_1, kDesignTriAmp, 0},
        {IDC_XOVER_DELAY_1, kDesignBiAmp, {}},     {IDC_XOVER_MAXDELAY_1, kDesignSubwoofer, {}},
        {IDC_CROSSOVER_TYPE, kDesignTriAmp, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.control) + " mode " + std::to_string(c.mode));
        EXPECT_EQ(CrossoverOfReadout(c.control, c.mode), c.crossover);
    }
}

TEST(DesignStepTexts, ResultsAndParameterRows)
{
    // Figures are rounded to one decimal, so 0.04 reads as 0.0. The two escapes are the UTF-8
    // bytes of the plus-minus sign, and the literal is split after them because a hex escape would
    // otherwise swallow the digit that follows.
    EXPECT_EQ(ResultRowOf({"Correction Filter 1", 2.26f, 0.36f, 0.04f}),
              (ResultRow{"Correction Filter 1", "2.3ms",
                         "\xC2\xB1"
                         "0.4dB",
                         "\xC2\xB1"
                         "0.0ms"}));
    // Values are given by position and come out in the same order as the rows. Smoothing turns
    // from a fraction into whole percent, 0.756 to 76, and a firmware target of 0 reads "Auto".
    TemplateFigures figures{44100, 0.5f, 0.2f, 3.0f, 0.0f, PQ_OM_MINERROR, 0.756f, 20.04f};
    const std::vector<ParameterRow> expected{
        {"Sample rate", "44100 Hz"},
        {"GD Tolerance", "\xC2\xB1"
                         "0.5 ms"},
        {"Mag Tolerance", "\xC2\xB1"
                          "0.2 dB"},
        {"Max Delay", "3.0 ms"},
        {"Firmware Target", "Auto"},
        {"Optimize for", "Min error"},
        {"Smoothing", "76 %"},
        {"Truncation", "20.0 ms"},
    };
    EXPECT_EQ(ParameterRowsOf(figures), expected);
    figures.fwTarget = 3.0f;
    figures.optMethod = 0;
    const auto rows = ParameterRowsOf(figures);
    EXPECT_EQ(rows[4][1], "3.x+");
    EXPECT_EQ(rows[5][1], "Min delay");
}

class DesignStepGroups : public DesignModelFixture
{
protected:
    void SetUp() override
    {
        // Googletest runs only the override, so the base setup happens through this call. It comes
        // first because the design and the measurement are made with the base fixture's help.
        DesignModelFixture::SetUp();
        MakeDesign(PQ_BIAMP);
        measurement = AddMeasurement(u"Left");
    }
    com::ComPtr<ICorrection> Correction(const char16_t* name, bool verified)
    {
        auto correction = AddCorrection(name, measurement.Get());
        if (verified) {
            // EXPECT and not ASSERT, since the ASSERT macros return without a value and can't be
            // used in a function that returns one. The new correction isn't put in a group here;
            // tests do that with LinkCorrection.
            EXPECT_EQ(correction->put_VerifyMeas(SpeakerData(1, 2)), S_OK);
        }
        return correction;
    }
    CLinkArray Groups() const { return CLinkArray(design.Get(), LinkArrayKind::correctionGroups); }

    com::ComPtr<IMeasurement> measurement;
};

// The first correction of the group, in link order, without a verification measurement; none
// when every one has one.
TEST_F(DesignStepGroups, VerifyTakesTheFirstCorrectionWithoutAVerification)
{
    auto first = AddGroup(u"Set 1");
    auto second = AddGroup(u"Set 2");
    auto a = Correction(u"A", true);
    auto b = Correction(u"B", true);
    auto c = Correction(u"C", false);
    auto d = Correction(u"D", false);
    // Linking in the order A, B, C, D fixes which one counts as first. C and D both lack a
    // verification, so picking C shows that the order decides. The second group holds only B,
    // which is verified, and so offers nothing.
    for (ICorrection* each : {a.Get(), b.Get(), c.Get(), d.Get()})
        LinkCorrection(first.Get(), each);
    LinkCorrection(second.Get(), b.Get());
    const CLinkArray groups = Groups();

    const auto corrections = CorrectionsOfGroup(groups, 1);
    ASSERT_EQ(corrections.size(), 4u);
    EXPECT_EQ(ReadCorrectionFigures(corrections[3].Get()).name, "D");
    const auto chosen = FirstUnverified(corrections);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(ReadCorrectionFigures(chosen.Get()).name, "C");
    EXPECT_FALSE(FirstUnverified(CorrectionsOfGroup(groups, 2)));
    // Groups count from 1, so 0 and 3 lie just outside the two that exist. They give an empty list
    // instead of failing.
    for (int missing : {0, 3}) {
        SCOPED_TRACE(missing);
        EXPECT_TRUE(CorrectionsOfGroup(groups, missing).empty());
    }
}

TEST_F(DesignStepGroups, AStoredMeasurementIsAVerification)
{
    // The temporary pointer lives until the end of the full expression, so the correction is still
    // held while IsVerified reads it.
    EXPECT_FALSE(IsVerified(Correction(u"A", false).Get()));
    EXPECT_TRUE(IsVerified(Correction(u"B", true).Get()));
}

TEST_F(DesignStepGroups, TheFirstCorrectionGivesTheParameters)
{
    auto group = AddGroup(u"Set 1");
    auto correction = Correction(u"A", false);
    ASSERT_EQ(correction->put_FWTarget(0.0f), S_OK);
    // The actual delay feeds the results row, where 1.26 becomes 1.3ms, and the measurement end
    // feeds the truncation row. No sample rate is set here, so 48000 Hz is what the new correction
    // already carries.
    ASSERT_EQ(correction->put_ActDelay(1.26f), S_OK);
    ASSERT_EQ(correction->put_MeasureEnd(12.5f), S_OK);
    LinkCorrection(group.Get(), correction.Get());
    const auto corrections = CorrectionsOfGroup(Groups(), 1);
    ASSERT_EQ(corrections.size(), 1u);
    const auto rows = ParameterRowsOf(ReadTemplateFigures(corrections[0].Get()));
    EXPECT_EQ(rows[0][1], "48000 Hz");
    EXPECT_EQ(rows[4][1], "Auto");
    EXPECT_EQ(rows[7][1], "12.5 ms");
    EXPECT_EQ(ResultRowOf(ReadCorrectionFigures(corrections[0].Get()))[1], "1.3ms");
}

} // namespace
