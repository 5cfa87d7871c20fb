// The frequency-limits page of the speaker measurement wizard, driven without its window: the
// limit texts, the range that enables Next, and the warnings before leaving.
#include "measure/SpkrMeasureWizFreqModel.h"

#include "SpkrMeasureWizFixture.h"

#include "widgets/WizardModel.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

namespace {

// Drives the frequency-limits page against a limits model with a fake host. The page is activated
// with an arrangement and a sample rate, texts and check boxes are changed, and the button flags
// show at once whether the limits are acceptable. The numbers reach the limits model when Next is
// pressed and its questions are confirmed. Page state carries over between the cases of a loop, so
// each case sets what it depends on.
constexpr long kBiAmp = 2;
constexpr long kTriAmp = 3;
using Driver = CSpkrMeasureWizFreqModel::Driver;

class LimitsPageTest : public ::testing::Test
{
protected:
    void SetUp() override { page.Initialise(); }
    // The questions asked, each answered with `answer`.
    CSpkrMeasureWizFreqModel::Ask Answer(bool answer)
    {
        // The answer is captured by value because the callback runs after this helper has
        // returned; the ids go into the fixture's list, which outlives it.
        return [this, answer](UINT id, const std::string&) {
            asked.push_back(id);
            return answer;
        };
    }

    FakeHost host;
    // Members are initialised in declaration order: the limits need the host, and the page needs
    // the limits.
    CSpkrMeasureWizModel limits{host};
    CSpkrMeasureWizFreqModel page{limits};
    std::vector<UINT> asked;
};

TEST_F(LimitsPageTest, StartsWithTheRecommendedLimitsAndOnlyTheTweeterFilterOn)
{
    EXPECT_EQ(page.Text(Driver::Tweeter), "750Hz");
    EXPECT_EQ(page.Text(Driver::Midrange), "250Hz");
    EXPECT_EQ(CSpkrMeasureWizFreqModel::Recommendation(Driver::Tweeter), "Rec. 750Hz (min. 40Hz)");
    EXPECT_EQ(limits.m_bTweeterFilter, 1);
    EXPECT_EQ(limits.m_bMidFilter, 0);
    EXPECT_EQ(limits.m_bWooferFilter, 0);
    page.OnSetActive(kTriAmp, 48000.0f);
    EXPECT_TRUE(page.Shown(Driver::Midrange));
    EXPECT_FALSE(page.Shown(Driver::Woofer));
    EXPECT_FALSE(page.EditEnabled(Driver::Midrange));
    page.OnSetActive(kBiAmp, 48000.0f);
    EXPECT_FALSE(page.Shown(Driver::Midrange));
    EXPECT_EQ(page.Buttons(), PSWIZB_BACK | PSWIZB_NEXT);
}

TEST_F(LimitsPageTest, NextIsEnabledForLimitsFromFortyHertzToFiveTwelfthsOfTheRate)
{
    struct Case
    {
        const char* tweeter;
        float rate;
        bool next;
    };
    // Both ends are inclusive. Five twelfths of 48000 is 20000 and of 96000 is 40000, so one hertz
    // more loses Next, as does 39 at the lower end. Text that is no frequency, the empty one
    // included, loses it too.
    const Case cases[] = {
        {"1k", 48000.0f, true},      {"39Hz", 48000.0f, false},    {"40Hz", 48000.0f, true},
        {"20000Hz", 48000.0f, true}, {"20001Hz", 48000.0f, false}, {"20k", 48000.0f, true},
        {"40000Hz", 96000.0f, true}, {"40001Hz", 96000.0f, false}, {"abc", 48000.0f, false},
        {"", 48000.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tweeter);
        page.OnSetActive(kBiAmp, c.rate);
        page.OnLimitChange(Driver::Tweeter, c.tweeter);
        EXPECT_EQ(page.Buttons(), PSWIZB_BACK | (c.next ? PSWIZB_NEXT : 0u));
    }
    // An unchecked tweeter is not checked at all.
    page.OnCheck(Driver::Tweeter, false);
    // 5 Hz lies far below the 40 Hz minimum and would block Next if the filter were checked.
    page.OnLimitChange(Driver::Tweeter, "5Hz");
    EXPECT_EQ(page.Buttons(), PSWIZB_BACK | PSWIZB_NEXT);
}

TEST_F(LimitsPageTest, TheMidrangeLimitCountsForTriAmpOnly)
{
    page.OnCheck(Driver::Midrange, true);
    page.OnSetActive(kBiAmp, 48000.0f);
    page.OnLimitChange(Driver::Midrange, "10Hz");
    EXPECT_EQ(page.Buttons(), PSWIZB_BACK | PSWIZB_NEXT);
    // Activating is enough to judge the limit again: the 10Hz typed under bi-amp is still there
    // and now counts.
    page.OnSetActive(kTriAmp, 48000.0f);
    EXPECT_EQ(page.Buttons(), PSWIZB_BACK);
    page.OnLimitChange(Driver::Midrange, "300Hz");
    EXPECT_EQ(page.Buttons(), PSWIZB_BACK | PSWIZB_NEXT);
}

TEST_F(LimitsPageTest, LeavingAnEditRewritesWhatReadsAsAFrequency)
{
    struct Case
    {
        const char* typed;
        const char* shown;
    };
    // A K inside the number takes the place of the decimal point: 2K5 is 2.5 thousand, so 2500Hz.
    // Unreadable text stays as typed.
    for (const Case c :
         {Case{"1k", "1000Hz"}, Case{"2K5", "2500Hz"}, Case{"800", "800Hz"}, Case{"abc", "abc"}}) {
        SCOPED_TRACE(c.typed);
        page.OnLimitChange(Driver::Tweeter, c.typed);
        page.OnLimitKillFocus(Driver::Tweeter);
        EXPECT_EQ(page.Text(Driver::Tweeter), c.shown);
    }
}

TEST_F(LimitsPageTest, NextWarnsBeforeBassCanReachTheTweeter)
{
    struct Case
    {
        const char* tweeter;
        bool checked;
        std::vector<UINT> asked;
    };
    // The low-limit question starts just below 250 Hz. With the filter off the value no longer
    // matters, and the other question is asked instead.
    const Case cases[] = {
        {"249Hz", true, {kLowTweeterLimitWarning}},
        {"250Hz", true, {}},
        {"750Hz", false, {kNoTweeterFilterWarning}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tweeter);
        page.OnSetActive(kTriAmp, 48000.0f);
        page.OnCheck(Driver::Tweeter, c.checked);
        page.OnLimitChange(Driver::Tweeter, c.tweeter);
        // Cancel keeps the page and stores nothing.
        limits.m_fTweeterLimit = -1.0f;
        asked.clear();
        // With nothing to ask, the refusing callback is never called and Next succeeds. That call
        // may store limits, so the check for an untouched value is made just for the cases that
        // ask.
        EXPECT_EQ(page.OnWizardNext(Answer(false)), c.asked.empty());
        EXPECT_EQ(asked, c.asked);
        if (!c.asked.empty()) {
            EXPECT_EQ(limits.m_fTweeterLimit, -1.0f);
        }
        // OK goes on and stores the limits; an unchecked filter stores the smallest float.
        asked.clear();
        EXPECT_TRUE(page.OnWizardNext(Answer(true)));
        EXPECT_EQ(asked, c.asked);
        // stof stops at the unit, so "249Hz" gives 249.
        EXPECT_EQ(limits.m_fTweeterLimit, c.checked ? std::stof(c.tweeter) : FLT_MIN);
        // Midrange and woofer were never checked here, so they store the smallest float even in
        // tri-amp.
        EXPECT_EQ(limits.m_fMidLimit, FLT_MIN);
        EXPECT_EQ(limits.m_fWooferLimit, FLT_MIN);
    }
}

} // namespace
