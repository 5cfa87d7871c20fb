// The speaker measurement wizard's window over a run against the simulated device's 3-way
// stereo speaker: the level page while the signal plays, the measure page during and after
// the run, the results page in its four views, and the wizard's entry points. Pictures go to
// screenshots/measure-<page>-<name>.png, numbered by the page's place in the wizard.
#include "MeasureFixture.h"
#include "SpkrMeasureWizFixture.h"
#include "chart_test_support.h"

#include "measure/ui/SpkrMeasureWiz.h"
#include "measure/ui/SpkrMeasureWizLev.h"
#include "measure/ui/SpkrMeasureWizMeas.h"
#include "measure/ui/SpkrMeasureWizRes.h"

#include <QApplication>
#include <QImage>
#include <QPointer>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

namespace {

// The one application of the test program goes before the program's statics.
class AppEnvironment : public testing::Environment
{
public:
    // The exchange empties the shared pointer before the application is destroyed, so no code run
    // by its destructor can reach it through that pointer. Deleting null does nothing.
    void TearDown() override { delete std::exchange(TestAppPointer(), nullptr); }
};
// GoogleTest takes ownership of the environment and deletes it. Registering from a static
// initialiser puts it in place before the tests are run.
const testing::Environment* const g_app = testing::AddGlobalTestEnvironment(new AppEnvironment);

constexpr int kDefaultSignal = 1905; // what a new user's remembered index gives at 48 kHz

class SpkrMeasureWindowTest : public MeasureFixture
{
protected:
    void SetUp() override
    {
        // Qt widgets can't be made without an application, so it comes ahead of the other set-up.
        TestApp();
        MeasureFixture::SetUp();
        host.library = data.library;
        host.bar.input = 0;
    }
    void TearDown() override
    {
        // The sheet was given the host, so it goes while the fixture is still whole. If the wizard
        // has already deleted itself, as after a cancel, the QPointer is null and the delete does
        // nothing.
        delete sheet.data();
        QApplication::processEvents();
        MeasureFixture::TearDown();
    }

    // A sheet set up as the set-up pages leave it for a left tri-amp speaker.
    CSpkrMeasureWiz& Open()
    {
        // The sheet is built directly and not through the launch function, so its choices can be
        // filled in without walking the set-up pages. The QPointer doesn't own it; TearDown
        // deletes it.
        sheet = new CSpkrMeasureWiz(host, nullptr, nullptr);
        sheet->AddPages();
        data.Choose(*sheet, PQ_TRIAMP, kPositionLeft);
        int count = 0;
        // The call also writes the signal's length to count. Signal, length and id describe one
        // signal and must be changed together.
        sheet->m_pSignal = LoadTestSignal(kDefaultSignal, &count);
        sheet->m_nSignalLength = count;
        sheet->m_nSignalId = kDefaultSignal;
        sheet->m_strName = "Arc 5";
        sheet->resize(640, 560);
        sheet->show();
        QApplication::processEvents();
        return *sheet;
    }

    template <class Condition> bool Pump(Condition condition, int timeoutMs = 120000)
    {
        // Each try runs the event loop for up to 20 ms before it tests the condition, because the
        // wizard can't advance while the test thread blocks. The result is false on timeout, so
        // callers assert it.
        return WaitUntil(
            [&] {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
                return condition();
            },
            timeoutMs);
    }

    void Save(const std::string& name)
    {
        // Pending layout and paint events are handled first, otherwise the picture could show the
        // page before its last change.
        QApplication::processEvents();
        const std::filesystem::path folder = SORVAN_SCREENSHOT_DIR;
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(
            sheet->grab().save(QString::fromStdString((folder / (name + ".png")).string())));
    }

    SpkrMeasureWizData data;
    FakeHost host;
    QPointer<CSpkrMeasureWiz> sheet;
};

TEST_F(SpkrMeasureWindowTest, ARunFromTheLevelPageToTheStoredMeasurement)
{
    CSpkrMeasureWiz& wiz = Open();
    // The set-up pages pass on to the level page; the link is up, so no warning.
    while (wiz.currentId() < kPageLevel)
        wiz.next();
    ASSERT_EQ(wiz.currentId(), kPageLevel);
    auto* level = dynamic_cast<CSpkrMeasureWizLev*>(wiz.currentPage());
    ASSERT_NE(level, nullptr);
    // A radio keeps its index when another is hidden: for this speaker the second is not shown,
    // yet the third is still reached as 2.
    EXPECT_TRUE(level->Radio(0)->isChecked());
    EXPECT_EQ(level->Radio(2)->text(), "Mid-range");
    EXPECT_FALSE(level->Radio(1)->isVisible());
    ASSERT_TRUE(Pump([&] { return level->Model().Playing(); }));
    Save("measure-9-level");

    wiz.next();
    ASSERT_EQ(wiz.currentId(), kPageMeasure);
    auto* measure = dynamic_cast<CSpkrMeasureWizMeas*>(wiz.currentPage());
    ASSERT_NE(measure, nullptr);
    // Sequence 4 catches the run part way for the picture. The wait for its end below gets 240000
    // ms, twice the default.
    ASSERT_TRUE(Pump([&] { return measure->Model().m_nSequence == 4; }));
    Save("measure-10-measure-running");
    ASSERT_TRUE(Pump([&] { return measure->Model().Done(); }, 240000));
    EXPECT_TRUE(measure->isComplete());
    Save("measure-10-measure");

    wiz.next();
    ASSERT_EQ(wiz.currentId(), kPageResults);
    auto* results = dynamic_cast<CSpkrMeasureWizRes*>(wiz.currentPage());
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(wiz.buttonText(QWizard::NextButton), "Accept");
    EXPECT_EQ(wiz.buttonText(QWizard::BackButton), "Retry");
    ASSERT_EQ(results->List()->topLevelItemCount(), 1);
    // The first 24 characters are exactly this sentence with its trailing space, so whatever the
    // item says after it is not compared.
    EXPECT_EQ(results->List()->topLevelItem(0)->text(0).left(24), "Measurement successful. ");
    const char* const kViews[] = {"frequency", "phase", "impulse", "group-delay"};
    // The index is both the view number and the place of its name in kViews, so the two orders
    // must agree. The three plots match the three drivers of the tri-amp speaker.
    for (int view = 0; view < 4; ++view) {
        SCOPED_TRACE(kViews[view]);
        ASSERT_TRUE(results->ShowResults(view, false));
        EXPECT_EQ(results->View(), view);
        ASSERT_NE(results->Chart().GetData(), nullptr);
        EXPECT_EQ(results->Chart().GetData()->GetPlotCount(), 3);
        Save(std::string("measure-11-results-") + kViews[view]);
    }
    wiz.next();
    EXPECT_EQ(wiz.currentId(), kPageFinish);
    // Accepting stores the measurement once in the sheet and adds it once to the host; a count of
    // 2 would mean that it was added again on the way.
    ASSERT_EQ(wiz.m_Stored.size(), 1u);
    EXPECT_EQ(host.added, 1);
}

TEST_F(SpkrMeasureWindowTest, TheEntryPointsOpenOneSheetAndCancelIt)
{
    // This info and the next differ in their first argument alone, so that value decides whether
    // the wizard may open. A refused launch returns null.
    host.info = CBoxInfo(static_cast<int>(kHardware14), 0x00364100, 4);
    EXPECT_FALSE(CanLaunchSpkrMeasureWiz(host));
    EXPECT_EQ(LaunchSpkrMeasureWiz(host, nullptr, nullptr, nullptr), nullptr);
    host.info = CBoxInfo(static_cast<int>(kOwnDevice), 0x00364100, 4);
    EXPECT_TRUE(CanLaunchSpkrMeasureWiz(host));
    EXPECT_FALSE(CancelSpkrMeasureWiz());
    sheet = LaunchSpkrMeasureWiz(host, nullptr, nullptr, nullptr);
    ASSERT_NE(sheet.data(), nullptr);
    EXPECT_TRUE(IsSpkrMeasureWizOpen());
    EXPECT_FALSE(CanLaunchSpkrMeasureWiz(host));
    // While a sheet is open, a launch hands back that sheet although CanLaunchSpkrMeasureWiz says
    // no.
    EXPECT_EQ(LaunchSpkrMeasureWiz(host, nullptr, nullptr, nullptr), sheet.data());
    EXPECT_EQ(sheet->PageCount(), kSpkrMeasurePageCount);
    EXPECT_TRUE(CancelSpkrMeasureWiz());
    // The sheet may be deleted some time after the cancel returns, so the test runs the event loop
    // until the QPointer clears, for at most five seconds.
    ASSERT_TRUE(Pump([&] { return sheet.isNull(); }, 5000));
    EXPECT_FALSE(IsSpkrMeasureWizOpen());
}

TEST(SpkrMeasureKeys, OnlyShiftAndCtrlTogetherMakeTheRunQuiet)
{
    struct Case
    {
        Qt::KeyboardModifiers keys;
        bool quiet;
    };
    // Alt neither helps nor hurts: added to Shift and Ctrl the run stays quiet, but Alt with Ctrl
    // is not enough although two keys are held.
    const Case cases[] = {
        {Qt::NoModifier, false},
        {Qt::ShiftModifier, false},
        {Qt::ControlModifier, false},
        {Qt::ShiftModifier | Qt::ControlModifier, true},
        {Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, true},
        {Qt::AltModifier | Qt::ControlModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.keys));
        EXPECT_EQ(QuietKeysHeld(c.keys), c.quiet);
    }
}

} // namespace
