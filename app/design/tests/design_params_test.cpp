// The speaker design's parameters: a repeated value writes nothing and tells the worker nothing
// (but for the three that always pass on), the window always starts at 0, the sample rate sets
// the limit range, and the step-bar buttons toggle what they name.
#include "design/DesignParams.h"

#include "DesignModelFixture.h"

#include "design/DesignSpkrProcess.h"
#include "design/SpkrProcessLock.h"
#include "shell/NumericLock.h"
#include "tesk/OleSafeArray.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace design_test;

// Records what the parameters ask of their host. SuspendEvents(false) raises depth and
// SuspendEvents(true) lowers it, so 0 after a setter means that each suspension was matched by a
// resume.
class RecordingHost final : public IDesignParamsHost
{
public:
    void SuspendEvents(bool resume) override { depth += resume ? -1 : 1; }
    void SetLimitRange(float upper) override { limitUpper = upper; }
    void SetCrossoverDisabled(bool disabled) override { crossoverDisabled = disabled; }
    void RedrawBar() override { ++redraws; }
    bool GetLimitArrays(CMklArray&, CMklArray&, CMklArray&) override { return true; }
    bool GetCrossoverArrays(CMklArray&, CMklArray&) override { return true; }
    int depth = 0;
    // Starts at a value that is no frequency, so a test can tell that SetLimitRange was called.
    float limitUpper = -1;
    bool crossoverDisabled = false;
    int redraws = 0;
};

// Claims to be running and writes each setter call to a list in call order. Most entries hold only
// the name; the method, window, auto-scale and similar text entries carry their argument where a
// test checks it.
class RecordingWorker final : public ISpkrParamsWorker
{
public:
    bool IsRunning() const override { return true; }
    void SetMaxDelay(float) override { calls.push_back("MaxDelay"); }
    void SetGDTol(float) override { calls.push_back("GDTol"); }
    void SetMagTol(float) override { calls.push_back("MagTol"); }
    void SetMaxOffset(float) override { calls.push_back("MaxOffset"); }
    void SetCrossoverMethod(const std::string& k) override { calls.push_back("Method " + k); }
    void SetMeasSmooth(float) override { calls.push_back("MeasSmooth"); }
    void SetLmtSmooth(float) override { calls.push_back("LmtSmooth"); }
    void SetMeasureWindow(float a, float b) override
    {
        calls.push_back("Window " + std::to_string(int(a)) + " " + std::to_string(int(b)));
    }
    // Only the bit with value 2 switches the fake's auto-scale on: request 2 gives 1, request 0
    // gives 0. GetAutoScale then reports that state back, so toggling can be followed over several
    // rounds.
    void SetAutoScale(int request) override
    {
        calls.push_back("AutoScale " + std::to_string(request));
        autoScale = (request & 2) ? 1 : 0;
    }
    int GetAutoScale() override { return autoScale; }
    bool AreScalesUnity() override { return false; }
    void SetMinphaseSmooth(int) override { calls.push_back("Minphase"); }
    void SetSampleRate(float) override { calls.push_back("SampleRate"); }
    void SetGDRangeMin(float) override { calls.push_back("GDRangeMin"); }
    void SetStepResponseCorr(int) override { calls.push_back("StepResponse"); }
    void SetOptMethod(int) override { calls.push_back("OptMethod"); }
    void SetLimitData(const CMklArray&, const CMklArray&, const CMklArray&) override
    {
        calls.push_back("LimitData");
    }
    void SetCrossoverData(const CMklArray&, const CMklArray&) override
    {
        calls.push_back("CrossoverData");
    }
    // Answers index 0 for whatever id is asked, so a scale change finds a speaker without the test
    // having to register one.
    int FindSpeakerById(const GUID&) override { return 0; }
    void SetSpeakerScale(int, float) override { calls.push_back("SpeakerScale"); }
    std::vector<std::string> calls;
    int autoScale = 1;
};

class DesignParamsTest : public DesignModelFixture
{
protected:
    // The design and the worker are attached before the events are drained, so a test sees only
    // the changes that it makes itself.
    void SetUp() override
    {
        DesignModelFixture::SetUp();
        MakeDesign(PQ_TRIAMP);
        params.SetDesign(design.Get());
        params.SetWorker(&worker);
        events.Take();
    }
    RecordingHost host;
    RecordingWorker worker;
    // Built from host, so host has to be declared above it: members are constructed in declaration
    // order and destroyed in reverse.
    CSpkrDesignParams params{host};
};

TEST_F(DesignParamsTest, ARepeatedValueWritesNothingButThreePassOnAlways)
{
    struct Case
    {
        const char* name;
        std::function<void(CSpkrDesignParams&)> set;
        // Whether the worker hears the value again when the design already holds it. True for
        // OptMethod, SampleRate and MeasureWindow.
        bool passesAgain;
    };
    // Takes the opposite of the current setting, so that the first write is a real change whatever
    // the design starts with. The fixed values in the table need the same property: one equal to
    // the design's initial value would fail the first check in the loop.
    const LONG minphase = params.GetMinphaseSmooth() ? 0 : 1;
    const Case cases[] = {
        {"MaxDelay", [](auto& p) { p.SetMaxDelay(2.5f); }, false},
        {"GDTol", [](auto& p) { p.SetGDTol(0.7f); }, false},
        {"MagTol", [](auto& p) { p.SetMagTol(0.3f); }, false},
        {"MaxOffset", [](auto& p) { p.SetMaxOffset(0.1f); }, false},
        {"CrossoverMethod", [](auto& p) { p.SetCrossoverMethod(PQ_BUTTERWORTH); }, false},
        {"MeasSmooth", [](auto& p) { p.SetMeasSmooth(0.4f); }, false},
        {"LmtSmooth", [](auto& p) { p.SetLmtSmooth(0.8f); }, false},
        {"MinphaseSmooth", [minphase](auto& p) { p.SetMinphaseSmooth(minphase); }, false},
        {"GDRangeMin", [](auto& p) { p.SetGDRangeMin(2.0f); }, false},
        {"StepResponseCorr", [](auto& p) { p.SetStepResponseCorr(0); }, false},
        {"FWTarget", [](auto& p) { p.SetFWTarget(5.1f); }, false},
        {"AutoScale", [](auto& p) { p.SetAutoScale(0); }, false},
        {"OptMethod", [](auto& p) { p.SetOptMethod(PQ_OM_MINDELAY); }, true},
        {"SampleRate", [](auto& p) { p.SetSampleRate(96000); }, true},
        {"MeasureWindow", [](auto& p) { p.SetMeasureWindow(0, 35); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(params);
        // Take also empties the record, so the check after the second call sees only what that
        // call wrote.
        EXPECT_FALSE(events.Take().empty()) << "the first write changes the design";
        // Drops the calls of the first write; what is left after the second one shows whether the
        // setter passes an unchanged value on.
        worker.calls.clear();
        c.set(params);
        EXPECT_TRUE(events.Take().empty()) << "the same value again writes nothing";
        EXPECT_EQ(worker.calls.empty(), !c.passesAgain);
        EXPECT_EQ(host.depth, 0) << "events are resumed";
    }
    // A NaN never counts as a change.
    params.SetMaxDelay(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(events.Take().empty());
    // Still the 2.5 that the table's first row wrote, so the NaN did not replace it.
    EXPECT_EQ(params.GetMaxDelay(), 2.5f);
}

TEST_F(DesignParamsTest, TheWindowAlwaysStartsAtZero)
{
    // Puts a start other than 0 straight into the design. The 0 read back below must then have
    // been written by SetMeasureWindow, which drops the 5 it is given as well.
    ASSERT_EQ(design->put_MeasureStart(5), S_OK);
    params.SetMeasureWindow(5, 30);
    // The -1 values would show up if a getter returned S_OK without filling its result.
    FLOAT start = -1, end = -1;
    ASSERT_EQ(design->get_MeasureStart(&start), S_OK);
    ASSERT_EQ(design->get_MeasureEnd(&end), S_OK);
    EXPECT_EQ(start, 0.0f);
    EXPECT_EQ(end, 30.0f);
    EXPECT_EQ(worker.calls, std::vector<std::string>{"Window 0 30"});
    EXPECT_EQ(params.GetMeasureStart(), 0.0f);
}

TEST_F(DesignParamsTest, TheSampleRateSetsTheLimitRange)
{
    params.SetSampleRate(96000);
    // Half the sample rate less 1: 96000 / 2 - 1 = 47999, just under the Nyquist frequency.
    EXPECT_EQ(host.limitUpper, 47999.0f);
    EXPECT_EQ(params.GetSampleRate(), 96000);
}

TEST_F(DesignParamsTest, TheCrossoverPlotIsDisabledWithoutCrossovers)
{
    params.SetCrossoverMethod(PQ_NONE);
    EXPECT_TRUE(host.crossoverDisabled);
    // The worker is given the method as text, not as the enum value.
    EXPECT_EQ(worker.calls, std::vector<std::string>{"Method none"});
    params.SetCrossoverMethod(PQ_LINKWITZ_RILEY);
    // Choosing a method again must clear the flag that PQ_NONE set.
    EXPECT_FALSE(host.crossoverDisabled);
}

TEST_F(DesignParamsTest, TheButtonsToggleWhatTheyName)
{
    // Starts from a known 0, which counts as unchecked. The first toggle writes the offset 0.2 and
    // the second goes back to 0.
    ASSERT_EQ(design->put_MaxOffset(0), S_OK);
    EXPECT_FALSE(params.IsTimeAlignChecked());
    params.ToggleTimeAlign();
    EXPECT_EQ(params.GetMaxOffset(), 0.2f);
    params.ToggleTimeAlign();
    EXPECT_EQ(params.GetMaxOffset(), 0.0f);

    ASSERT_EQ(design->put_AutoScale(1), S_OK);
    // Clears the entries of the time-align toggles, so the list compared at the end holds
    // auto-scale requests only.
    worker.calls.clear();
    // The second round shows that the warning is returned on each switch-off and not just the
    // first time.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::string off = params.ToggleAutoScale();
        EXPECT_EQ(off, kAutoScaleOffText) << "turning it off warns each time";
        EXPECT_EQ(params.GetAutoScale(), 0);
        // The fake's AreScalesUnity stays false throughout, so the change in CanRescale comes from
        // the toggle alone.
        EXPECT_TRUE(params.CanRescale());
        EXPECT_EQ(params.ToggleAutoScale(), "") << "turning it on says nothing";
        EXPECT_FALSE(params.CanRescale());
    }
    // Off is sent as 0 and on as 2, not as the 1 that was stored in the design above.
    EXPECT_EQ(worker.calls, (std::vector<std::string>{"AutoScale 0", "AutoScale 2", "AutoScale 0",
                                                      "AutoScale 2"}));
}

TEST_F(DesignParamsTest, AMeasurementsScaleIsItsLinks)
{
    auto linked = AddMeasurement(u"Left");
    auto other = AddMeasurement(u"Right");
    // Only the first measurement is linked. The scale is kept with that link, so the second one,
    // having none, reads as 1.0, and the worker is told once.
    Link(linked.Get());
    params.SetMeasureScale(2.0f, linked.Get());
    EXPECT_EQ(params.GetMeasureScale(linked.Get()), 2.0f);
    EXPECT_EQ(params.GetMeasureScale(other.Get()), 1.0f);
    EXPECT_EQ(worker.calls, std::vector<std::string>{"SpeakerScale"});
}

TEST_F(DesignParamsTest, WithoutADesignGettersFallBackAndOnlyTheAlwaysPassedReachTheWorker)
{
    // Takes the design away but leaves the worker attached. Each getter then has a fixed fallback,
    // while GetLimitData returns false.
    params.SetDesign(nullptr);
    EXPECT_EQ(params.GetMaxDelay(), 3.0f);
    EXPECT_EQ(params.GetMeasureEnd(), 200.0f);
    EXPECT_EQ(params.GetAutoScale(), 3);
    EXPECT_EQ(params.GetSampleRate(), 48000);
    EXPECT_EQ(params.GetOptMethod(), 1);
    COleSafeArray limits;
    EXPECT_FALSE(params.GetLimitData(limits));
    params.SetMaxDelay(1);
    params.SetOptMethod(2);
    params.SetSampleRate(44100);
    params.SetMeasureWindow(0, 50);
    // SetMaxDelay leaves no entry: without a design there is no change to pass on. The other three
    // do not depend on a change and still arrive, in call order.
    EXPECT_EQ(worker.calls, (std::vector<std::string>{"OptMethod", "SampleRate", "Window 0 50"}));
}

// The process lock comes first and the numerical lock second. Two threads taking them in opposite
// orders could each wait for the other forever, so LockOrderKept turns false while this thread
// holds the numerical lock.
TEST(SpkrProcessLockOrder, TheNumericalLockMustNotBeHeldWhenTheProcessLockIsTaken)
{
    EXPECT_TRUE(CSpkrProcessLockScope::LockOrderKept());
    {
        const CNumericLockScope numeric;
        EXPECT_FALSE(CSpkrProcessLockScope::LockOrderKept());
    }
    const CSpkrProcessLockScope held;
    EXPECT_TRUE(CDesignSpkrProcess::SpkrProcessLock().IsHeldByCurrentThread());
}

} // namespace
