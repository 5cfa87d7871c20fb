// The correction wizard without its windows: the pages a design gets, the delay the device leaves
// the correction, the parameter page's set choice, checks and storing, and the progress page's
// following of the worker.
#include "design/CorrectionWizModel.h"

#include "design/DesignRules.h"
#include "widgets/WizardModel.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

namespace {

using namespace design_rules;

// Stands in for the design behind the wizard: the getters answer from public fields that a test
// sets, and the setters only log their call as text. A stored value therefore does not come back
// through its getter, and a test checks the order as well as the values of what was written.
class FakeDesign : public ICorrectionWizDesign
{
public:
    int GetMode() const override { return mode; }
    int GetSampleRate() const override { return sampleRate; }
    // A k other than 1 or 2 throws from the map instead of quietly answering 0.
    float GetMaxCrossoverDelay(int k) const override { return maxCrossoverDelay.at(k); }
    float GetCrossoverPointDelay(int k) const override { return pointDelay.at(k); }
    int GetMaxFilterDelay(int rate) const override
    {
        // Remembers the rate asked for, so a test can see that the design's own rate was used; the
        // field is mutable because the getter is const.
        askedRate = rate;
        return filterDelay;
    }
    float GetMaxDelay() const override { return maxDelay; }
    float GetGDTol() const override { return gdTol; }
    float GetMagTol() const override { return magTol; }
    long GetStepResponseCorr() const override { return stepResponse; }
    float GetGDRangeMin() const override { return gdRangeMin; }
    void SetGDTol(float v) override { calls.push_back("GDTol " + Text(v)); }
    void SetMagTol(float v) override { calls.push_back("MagTol " + Text(v)); }
    void SetMaxDelay(float v) override { calls.push_back("MaxDelay " + Text(v)); }
    void SetOptMethod(long v) override { calls.push_back("OptMethod " + std::to_string(v)); }
    void SetStepResponseCorr(long v) override
    {
        calls.push_back("StepResponseCorr " + std::to_string(v));
    }
    void SetGDRangeMin(float v) override { calls.push_back("GDRangeMin " + Text(v)); }
    int GetCorrectionSetCount() const override { return sets; }
    bool GetReuseLastSet() const override { return reuse; }
    void SetReuseLastSet(bool r) override { calls.push_back(r ? "Reuse 1" : "Reuse 0"); }
    std::string GetNewSetName() override { return "Correction set " + std::to_string(sets + 1); }
    void SetPendingSetName(const std::string& name) override { calls.push_back("Name " + name); }
    // Resets the status and marks the worker busy, so a test that enters the progress page again
    // starts from step 0 without setting the status itself.
    void StartCalculation() override
    {
        calls.push_back("Start");
        status = 0;
        busy = true;
    }
    void ShowCrossoverTab() override { calls.push_back("CrossoverTab"); }
    bool IsWorkerRunning() const override { return running; }
    bool IsWorkerBusy() const override { return busy; }
    int GetWorkerStatus() const override
    {
        // Lets a test make the poll itself fail, as distinct from a worker that has stopped
        // running.
        if (statusThrows)
            throw std::runtime_error("lost");
        return status;
    }
    int GetPartialFlag() const override { return partial; }
    int GetLimitWarning() const override { return limit; }
    void CancelWorker() override
    {
        calls.push_back("Cancel");
        busy = false;
    }

    // Uses the page's own number format, so the log reads as the page would show the value: 0.75
    // as "0.75" and 2 as "2".
    static std::string Text(float v) { return CCorrectionWizParamModel::Shown(v); }

    int mode = kSingleAmp;
    int sampleRate = 48000;
    std::map<int, float> maxCrossoverDelay{{1, 0.0f}, {2, 0.0f}};
    std::map<int, float> pointDelay{{1, 0.0f}, {2, 0.0f}};
    int filterDelay = 0;
    mutable int askedRate = 0;
    float maxDelay = 5.0f, gdTol = 0.5f, magTol = 1.0f, gdRangeMin = 100.0f;
    long stepResponse = 1;
    int sets = 0;
    bool reuse = true;
    // By default the worker exists but has nothing to do; StartCalculation makes it busy.
    bool running = true, busy = false, statusThrows = false;
    int status = 0, partial = 0, limit = 0;
    std::vector<std::string> calls;
};

// The k argument each mode asks with: a bi-amp design's delays under 2, a tri-amp one's under 1;
// the other k holds values that would give another answer.
TEST(CorrectionWizPages, OnlyACrossoverNeedingMoreDelayThanItMayHaveGivesTheErrorPageAlone)
{
    struct Case
    {
        int mode;
        float max1, point1, max2, point2;
        bool errorOnly;
    };
    // In the first row the bi-amp design needs 3.5 where 3 is allowed under k = 2, while k = 1
    // would pass with 1 of 9. Needing exactly the allowed 3 is no error, and the single-amp and
    // subwoofer modes ignore both pairs even at 9 against 0.
    const Case cases[] = {
        {kBiAmp, 9.0f, 1.0f, 3.0f, 3.5f, true},      {kBiAmp, 1.0f, 9.0f, 3.5f, 3.0f, false},
        {kBiAmp, 1.0f, 9.0f, 3.0f, 3.0f, false},     {kTriAmp, 3.0f, 3.5f, 9.0f, 1.0f, true},
        {kTriAmp, 3.5f, 3.0f, 1.0f, 9.0f, false},    {kSingleAmp, 0.0f, 9.0f, 0.0f, 9.0f, false},
        {kSubwoofer, 0.0f, 9.0f, 0.0f, 9.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.max1 << " " << c.point1);
        FakeDesign design;
        design.mode = c.mode;
        design.maxCrossoverDelay = {{1, c.max1}, {2, c.max2}};
        design.pointDelay = {{1, c.point1}, {2, c.point2}};
        const CCorrectionWizModel sheet(design);
        EXPECT_EQ(sheet.IsCrossoverErrorOnly(), c.errorOnly);
        EXPECT_EQ(sheet.PageCount(), c.errorOnly ? 1 : 3);
        // The error page has no successor, while the normal sheet goes on from page 0 to page 1.
        EXPECT_EQ(sheet.NextTarget(0), c.errorOnly ? std::nullopt : std::optional<int>(1));
    }
}

// The flags are handed to the sheet directly here, without a worker. Either one alone is enough to
// add the page after progress; the step from the parameters to progress does not depend on them.
TEST(CorrectionWizPages, TheAfterErrorPageFollowsOnlyAFlaggedResult)
{
    struct Case
    {
        int partial, limit;
        std::optional<int> afterProgress;
    };
    const Case cases[] = {{0, 0, std::nullopt}, {1, 0, 2}, {0, 1, 2}, {1, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.partial << " " << c.limit);
        FakeDesign design;
        CCorrectionWizModel sheet(design);
        sheet.CopyFlags(c.partial, c.limit);
        EXPECT_EQ(sheet.NextTarget(CCorrectionWizModel::kParam), 1);
        EXPECT_EQ(sheet.NextTarget(CCorrectionWizModel::kProgress), c.afterProgress);
        EXPECT_EQ(sheet.NextTarget(CCorrectionWizModel::kPostError), std::nullopt);
    }
}

TEST(CorrectionWizPages, CancelStopsOnlyABusyWorker)
{
    for (bool busy : {true, false}) {
        SCOPED_TRACE(busy);
        FakeDesign design;
        design.busy = busy;
        CCorrectionWizModel sheet(design);
        sheet.Cancel();
        // An idle worker must see no call at all, so the whole log is compared, not just the
        // presence of a cancel.
        EXPECT_EQ(design.calls,
                  busy ? std::vector<std::string>{"Cancel"} : std::vector<std::string>{});
    }
}

TEST(CorrectionWizDelay, TheAllowedDelayIsWhatTheDeviceOrTheCrossoverLeaves)
{
    struct Case
    {
        int mode;
        int filterDelay, rate;
        float max1, point1, max2, point2;
        float allowed;
    };
    // Single-amp, subwoofer and unknown modes turn the device's samples into milliseconds, 960 at
    // 96 kHz being 10 ms. Bi-amp and tri-amp take the allowed crossover delay less the needed one,
    // 6 - 3.63 = 2.37, from their own k. A negative rest, 3 - 3.5, becomes 0, and so does a sample
    // rate of 0, which could not be divided by.
    const Case cases[] = {
        // 2400 samples at 48 kHz is 50 ms; a 96 kHz design reads the device at its own rate.
        {kSingleAmp, 2400, 48000, 0, 0, 0, 0, 50.0f},
        {kSubwoofer, 960, 96000, 0, 0, 0, 0, 10.0f},
        {-1, 480, 48000, 0, 0, 0, 0, 10.0f},
        {kSingleAmp, 0, 48000, 0, 0, 0, 0, 0.0f},
        {kSingleAmp, 2400, 0, 0, 0, 0, 0, 0.0f},
        {kBiAmp, 0, 48000, 1.0f, 0.5f, 6.0f, 3.63f, 2.37f},
        {kTriAmp, 0, 48000, 6.0f, 3.63f, 1.0f, 0.5f, 2.37f},
        {kBiAmp, 0, 48000, 9.0f, 0.0f, 3.0f, 3.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.rate << " " << c.allowed);
        FakeDesign design;
        design.mode = c.mode;
        design.sampleRate = c.rate;
        design.filterDelay = c.filterDelay;
        design.maxCrossoverDelay = {{1, c.max1}, {2, c.max2}};
        design.pointDelay = {{1, c.point1}, {2, c.point2}};
        // The difference of two floats such as 6.0f and 3.63f need not equal 2.37f exactly, hence
        // the tolerance.
        EXPECT_NEAR(AllowedMaxDelay(design), c.allowed, 1e-5);
        // The rate is checked just for the rows that get their answer from the device's filter
        // delay; the others need not ask for it.
        if (c.filterDelay != 0 && c.rate != 0) {
            EXPECT_EQ(design.askedRate, c.rate);
        }
    }
}

TEST(CorrectionWizDelay, AMaximumAboveTheAllowedIsCutToTenths)
{
    struct Case
    {
        float maxDelay, allowed, limited;
    };
    // A value within the limit is left as it is, even 2.37 with its hundredths; only one above it
    // is replaced, by the limit rounded down to a tenth, so 0.04 gives 0. The limit 2.3 must stay
    // 2.3 although the float lies slightly below it, where a plain rounding down could give 2.2.
    const Case cases[] = {
        {5.0f, 2.37f, 2.3f}, {2.0f, 2.37f, 2.0f}, {2.37f, 2.37f, 2.37f},
        {5.0f, 2.3f, 2.3f},  {5.0f, 0.0f, 0.0f},  {0.05f, 0.04f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxDelay << " " << c.allowed);
        EXPECT_FLOAT_EQ(LimitMaxDelay(c.maxDelay, c.allowed), c.limited);
    }
    // The parameter page shows the cut value.
    FakeDesign design;
    // The fake's default maximum of 5 is above the 6 - 3.63 = 2.37 allowed, so Init has to cut it.
    // The page shows 2.3 but keeps the uncut 2.37 as its limit, which is what typed values are
    // checked against.
    design.mode = kBiAmp;
    design.maxCrossoverDelay = {{1, 0.0f}, {2, 6.0f}};
    design.pointDelay = {{1, 0.0f}, {2, 3.63f}};
    CCorrectionWizParamModel page(design);
    page.Init();
    EXPECT_EQ(CCorrectionWizParamModel::Shown(page.MaxDelay()), "2.3");
    EXPECT_NEAR(page.AllowedMax(), 2.37f, 1e-5);
}

TEST(CorrectionWizParam, TheSetChoiceFollowsTheDesignsSetsAndItsReuseFlag)
{
    struct Case
    {
        int sets;
        bool reuse;
        int choice;
        bool canOverwrite;
    };
    // Without a set there is nothing to overwrite, so the reuse flag counts only from the first
    // set on. Overwriting stays possible when the flag is off; it is just not the choice
    // preselected.
    const Case cases[] = {
        {0, true, CCorrectionWizParamModel::kNewSet, false},
        {0, false, CCorrectionWizParamModel::kNewSet, false},
        {2, true, CCorrectionWizParamModel::kOverwrite, true},
        {2, false, CCorrectionWizParamModel::kNewSet, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sets << " " << c.reuse);
        FakeDesign design;
        design.sets = c.sets;
        design.reuse = c.reuse;
        CCorrectionWizParamModel page(design);
        page.Init();
        EXPECT_EQ(page.Choice(), c.choice);
        EXPECT_EQ(page.CanOverwrite(), c.canOverwrite);
        // The name can be typed only for a new set, yet a proposed name is filled in for either
        // choice.
        EXPECT_EQ(page.IsSetNameEnabled(), c.choice == CCorrectionWizParamModel::kNewSet);
        EXPECT_EQ(page.SetName(), "Correction set " + std::to_string(c.sets + 1));
    }
}

TEST(CorrectionWizParam, TheDesignsValuesAreShownAndAgainAskedForTheSetName)
{
    FakeDesign design;
    // 480 samples at 48 kHz allow 10 ms, so the design's 4 ms is shown uncut.
    design.filterDelay = 480;
    design.maxDelay = 4.0f;
    design.gdTol = 0.25f;
    design.magTol = 1.5f;
    design.stepResponse = 0;
    design.gdRangeMin = 150.0f;
    CCorrectionWizParamModel page(design);
    page.Init();
    EXPECT_FLOAT_EQ(page.MaxDelay(), 4.0f);
    EXPECT_FLOAT_EQ(page.GDTol(), 0.25f);
    EXPECT_FLOAT_EQ(page.MagTol(), 1.5f);
    EXPECT_EQ(page.StepResponseCorr(), 0);
    EXPECT_FLOAT_EQ(page.GDRangeMin(), 150.0f);
    // Coming back to the page replaces a typed name with the design's current proposal: with four
    // sets by then, the fifth.
    page.SetSetName("Typed");
    design.sets = 4;
    page.Activate();
    EXPECT_EQ(page.SetName(), "Correction set 5");
}

// The checks run in the order delay, group delay tolerance, magnitude tolerance, and the first
// failure is the one reported, as the row with two values of 99 shows.
TEST(CorrectionWizParam, TypedNumbersOutsideTheirRangesAreRefusedAndChangeNothing)
{
    struct Case
    {
        const char *maxDelay, *gdTol, *magTol;
        std::optional<CCorrectionWizParamModel::Field> failed;
        const char* message;
    };
    using P = CCorrectionWizParamModel;
    // Both ends of a range are allowed, as 10 and 0 in the first row show. 2.4 fails against 2.37,
    // and the message gives that limit, not the 2.3 shown. Empty text, letters and a number with
    // something after it get the message without a range.
    const Case cases[] = {
        {"2.3", "10", "0", std::nullopt, ""},
        {"2.4", "1", "1", P::kMaxDelayField, "Please enter a number between 0 and 2.37."},
        {"-0.1", "1", "1", P::kMaxDelayField, "Please enter a number between 0 and 2.37."},
        {"1", "10.5", "1", P::kGDTolField, "Please enter a number between 0 and 10."},
        {"1", "1", "-1", P::kMagTolField, "Please enter a number between 0 and 10."},
        {"1", "abc", "1", P::kGDTolField, "Please enter a number."},
        {"1", "1", "", P::kMagTolField, "Please enter a number."},
        {"1x", "1", "1", P::kMaxDelayField, "Please enter a number."},
        {"99", "99", "1", P::kMaxDelayField, "Please enter a number between 0 and 2.37."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxDelay << " " << c.gdTol << " " << c.magTol);
        FakeDesign design;
        design.mode = kBiAmp;
        design.maxCrossoverDelay = {{1, 0.0f}, {2, 6.0f}};
        design.pointDelay = {{1, 0.0f}, {2, 3.63f}};
        CCorrectionWizParamModel page(design);
        page.Init();
        const auto failure = page.Validate(c.maxDelay, c.gdTol, c.magTol);
        // Stops here if the two disagree, so that c.failed holds a field when it is read below.
        ASSERT_EQ(failure.has_value(), c.failed.has_value());
        if (failure) {
            EXPECT_EQ(failure->field, *c.failed);
            EXPECT_EQ(failure->message, c.message);
            // Still the values from Init, even where the failing field came later: with "1",
            // "10.5", "1" the valid delay of 1 is not taken either. The three are accepted
            // together or not at all.
            EXPECT_FLOAT_EQ(page.MaxDelay(), 2.3f);
            EXPECT_FLOAT_EQ(page.GDTol(), 0.5f);
        }
    }
}

TEST(CorrectionWizParam, NextStoresTheValuesAndTheSetChoiceInTheDesign)
{
    for (int choice : {CCorrectionWizParamModel::kOverwrite, CCorrectionWizParamModel::kNewSet}) {
        SCOPED_TRACE(choice);
        FakeDesign design;
        // Allows 10 ms, so that the typed 3.5 passes; the one set below makes overwriting a real
        // choice.
        design.filterDelay = 480;
        design.sets = 1;
        CCorrectionWizParamModel page(design);
        page.Init();
        // An empty result means accepted, and the page now holds the typed values. Nothing has
        // reached the design yet; that is left to Store.
        ASSERT_FALSE(page.Validate("3.5", "0.75", "2"));
        page.SetStepResponseCorr(0);
        page.Choose(choice);
        page.SetSetName("My set");
        page.Store();
        // The full log in order. OptMethod 1 is written though the test never chose it, GDRangeMin
        // 100 is the design's own value handed back, and the name is passed on even when an
        // existing set is overwritten.
        const std::vector<std::string> expected = {
            "GDTol 0.75",
            "MagTol 2",
            "MaxDelay 3.5",
            "OptMethod 1",
            "StepResponseCorr 0",
            "GDRangeMin 100",
            choice == CCorrectionWizParamModel::kOverwrite ? "Reuse 1" : "Reuse 0",
            "Name My set"};
        EXPECT_EQ(design.calls, expected);
    }
}

// The members are declared in the order they depend on each other: the sheet is built on the
// design and the progress page on the sheet.
class CorrectionWizProgress : public testing::Test
{
protected:
    FakeDesign design;
    CCorrectionWizModel sheet{design};
    CCorrectionWizProgressModel progress{sheet};
};

TEST_F(CorrectionWizProgress, EnteringStartsTheCalculationWithBackAlone)
{
    // Leaves a step from an earlier run behind, so that the checks below show Activate resetting
    // it.
    progress.SetCurrentStep(2);
    progress.Activate();
    EXPECT_EQ(design.calls, std::vector<std::string>{"Start"});
    EXPECT_EQ(progress.Buttons(), PSWIZB_BACK);
    EXPECT_EQ(progress.CurrentStep(), 0);
    EXPECT_EQ(progress.Position(), 0);
    EXPECT_TRUE(progress.IsTimerRunning());
    const char* texts[] = {"Prepare measurement data", "Calibrating magnitude response",
                           "Calibrating phase response", "Finished"};
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(progress.Line(s).text, texts[s]) << s;
    // The fifth line has nothing to show at the start.
    EXPECT_FALSE(progress.Line(4).visible);
}

// Status by status: the bar creeps by 5 within a step, restarts on a new one and wraps past 100;
// a rising step redraws the lines between, a falling one none.
TEST_F(CorrectionWizProgress, TheBarAndStepsFollowTheWorkersStatus)
{
    progress.Activate();
    struct Step
    {
        int status;
        int step, position;
        std::optional<std::pair<int, int>> redraw;
    };
    std::vector<Step> steps = {{0, 0, 5, std::nullopt},    {0, 0, 10, std::nullopt},
                               {1, 1, 0, std::pair{0, 1}}, {1, 1, 5, std::nullopt},
                               {2, 2, 0, std::pair{1, 2}}, {0, 0, 0, std::nullopt}};
    // Twenty more ticks on step 0 reach 100, the next wraps to 0.
    for (int k = 1; k <= 21; ++k)
        steps.push_back({0, 0, (5 * k) % 101, std::nullopt});
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        design.status = steps[i].status;
        const auto tick = progress.OnTimer();
        EXPECT_FALSE(tick.stopTimer);
        EXPECT_FALSE(tick.failed);
        EXPECT_EQ(progress.CurrentStep(), steps[i].step);
        EXPECT_EQ(progress.Position(), steps[i].position);
        EXPECT_EQ(tick.redraw, steps[i].redraw);
        EXPECT_EQ(progress.Buttons(), PSWIZB_BACK);
    }
}

TEST_F(CorrectionWizProgress, ADoneResultOffersFinishOrTheAfterErrorPage)
{
    struct Case
    {
        int partial, limit;
        unsigned buttons;
    };
    const Case cases[] = {{0, 0, PSWIZB_BACK | PSWIZB_FINISH},
                          {1, 0, PSWIZB_BACK | PSWIZB_NEXT},
                          {0, 1, PSWIZB_BACK | PSWIZB_NEXT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.partial << " " << c.limit);
        // The cases share one page, so entering it again has to clear the finished state of the
        // case before.
        progress.Activate();
        design.status = 1;
        progress.OnTimer();
        design.status = 3;
        design.partial = c.partial;
        design.limit = c.limit;
        const auto tick = progress.OnTimer();
        EXPECT_TRUE(tick.stopTimer);
        EXPECT_EQ(tick.redraw, (std::pair{1, 3}));
        EXPECT_EQ(progress.Position(), 100);
        EXPECT_EQ(progress.CurrentStep(), 3);
        EXPECT_EQ(progress.Buttons(), c.buttons);
        // The tick that finds the worker done copies its flags to the sheet. In the third case the
        // partial flag must be back at 0 after the second had set it.
        EXPECT_EQ(sheet.PartialFlag(), c.partial);
        EXPECT_EQ(sheet.LimitWarning(), c.limit);
        // The sheet's next page has to agree with the buttons: Next is offered exactly where there
        // is a page to go to.
        EXPECT_EQ(sheet.NextTarget(CCorrectionWizModel::kProgress).has_value(),
                  c.partial != 0 || c.limit != 0);
        EXPECT_FALSE(progress.IsTimerRunning());
    }
}

TEST_F(CorrectionWizProgress, AWorkerErrorShowsOnTheFirstLineAndKeepsPolling)
{
    progress.Activate();
    // Moves to step 2 first, so that the error has something to undo: step and bar go back to 0,
    // and as the step falls, no redraw is asked for.
    design.status = 2;
    progress.OnTimer();
    design.status = 4;
    const auto tick = progress.OnTimer();
    EXPECT_FALSE(tick.stopTimer);
    EXPECT_FALSE(tick.redraw);
    EXPECT_EQ(progress.CurrentStep(), 0);
    EXPECT_EQ(progress.Position(), 0);
    EXPECT_EQ(progress.Line(0).text, kCorrectionWizError);
    EXPECT_EQ(progress.Buttons(), PSWIZB_BACK);
    // Status 4 does not end the polling, unlike status 3, so the timer must still be running.
    EXPECT_TRUE(progress.IsTimerRunning());
    // Entering again starts over with the step's own text.
    progress.Activate();
    EXPECT_EQ(progress.Line(0).text, "Prepare measurement data");
}

TEST_F(CorrectionWizProgress, AGoneWorkerOrAFailingPollStopsTheTimer)
{
    progress.Activate();
    // A worker that is no longer running ends the polling without counting as a failure.
    design.running = false;
    auto tick = progress.OnTimer();
    EXPECT_TRUE(tick.stopTimer);
    EXPECT_FALSE(tick.failed);
    EXPECT_FALSE(progress.IsTimerRunning());

    progress.Activate();
    // The worker runs again, so this stop comes from the exception in the status call. The page
    // catches it and reports it through `failed` instead of letting it out of the timer.
    design.running = true;
    design.statusThrows = true;
    tick = progress.OnTimer();
    EXPECT_TRUE(tick.stopTimer);
    EXPECT_TRUE(tick.failed);
    EXPECT_FALSE(progress.IsTimerRunning());
}

TEST_F(CorrectionWizProgress, LeavingWhileTheWorkerIsBusyCancelsIt)
{
    progress.Activate();
    // Entering the page made the fake busy through StartCalculation, which is what Leave must
    // react to.
    ASSERT_TRUE(design.busy);
    progress.Leave();
    EXPECT_EQ(design.calls, (std::vector<std::string>{"Start", "Cancel"}));
    EXPECT_FALSE(progress.IsTimerRunning());
    // A finished worker is left alone.
    progress.Activate();
    // Plays the worker finishing by itself; the log then gains the second start but no second
    // cancel.
    design.busy = false;
    progress.Leave();
    EXPECT_EQ(design.calls, (std::vector<std::string>{"Start", "Cancel", "Start"}));
}

} // namespace
