// The shared windows: the wizard sheet, the progress dialog, the legend splitter and the test of
// remembered places.
#include "widgets/RememberedPlace.h"
#include "widgets/ui/ProgressDialog.h"
#include "widgets/ui/ScreenPosition.h"
#include "widgets/ui/Splitters.h"
#include "widgets/ui/WizardSheet.h"

#include <testing/WaitFor.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Font configuration keeps a cache it never frees; it is not ours to mend.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer matches the text after `leak:` against the function, source file and module
    // names in a leak's stack, so other leaks are still reported.
    return "leak:libfontconfig.so";
}

namespace {

QApplication& Application()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static and not locals of the first call.
    static int argc = 1;
    static char name[] = "halvane_widgets_ui_tests";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: Qt's own globals go before a static one would.
    // One application for all the files of this program.
    if (QApplication::instance() == nullptr)
        new QApplication(argc, argv);
    return *qApp;
}

// Where a test leaves the pictures it made, for a reader to look at.
void Save(QWidget& widget, const std::string& name)
{
    // Pending layout and paint events are handled first, so that the picture shows the widget's
    // present state.
    QApplication::processEvents();
    const std::filesystem::path folder = std::filesystem::path(SORVAN_BIN_DIR) / "test-pictures";
    std::filesystem::create_directories(folder);
    // A picture that cannot be written fails the test but lets it run on.
    EXPECT_TRUE(widget.grab().save(QString::fromStdString((folder / name).string())));
}

template <class Condition> bool ProcessUntil(Condition condition, int timeoutMs)
{
    // The condition is evaluated after each round of events, so it sees their effects. Each round
    // handles events for at most about 20 ms.
    return sorvan::testing::WaitFor(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return condition();
        },
        timeoutMs, 10);
}

// A page that renames Next while it is active.
class RenamingPage final : public CWizardPage
{
public:
    void OnSetActive() override
    {
        // The base class goes first, so the caption set below stands whatever the base does to the
        // buttons.
        CWizardPage::OnSetActive();
        wizard()->setButtonText(QWizard::NextButton, "&Measure");
    }
};

class WizardSheetTest : public ::testing::Test
{
protected:
    void SetUp() override { Application(); }
};

TEST_F(WizardSheetTest, TheSheetMovesOnePageAndRestoresCaptions)
{
    // The sheet is given this variable's address, so it is declared first and destroyed last.
    CPoint position{kNoPosition, kNoPosition};
    CWizardSheet sheet("Measure Speaker", &position);
    auto* first = new CWizardWarning("Connect the microphone to input 1.",
                                     "Place it one metre in front of the speaker.", "");
    first->m_bFirstPage = true;
    sheet.AddPage(first);
    sheet.AddPage(new RenamingPage);
    auto* last = new CWizardWarning("The measurement is done.", "", "");
    last->m_bLastPage = true;
    sheet.AddPage(last);
    sheet.RunModeless(false);
    // An ASSERT, because every later step counts on starting from page 0.
    ASSERT_TRUE(ProcessUntil([&] { return sheet.ActiveIndex() == 0; }, 2000));
    Save(sheet, "wizard-sheet.png");

    EXPECT_EQ(first->WizardButtons(), PSWIZB_NEXT);
    // On the first page a step back answers -1 and leaves the page active.
    EXPECT_EQ(sheet.PrevPage(-1), -1);
    EXPECT_EQ(sheet.ActiveIndex(), 0);
    sheet.NextPage(-1);
    EXPECT_EQ(sheet.ActiveIndex(), 1);
    EXPECT_EQ(sheet.buttonText(QWizard::NextButton), "&Measure");
    sheet.NextPage(-1);
    EXPECT_EQ(sheet.ActiveIndex(), 2);
    // The caption set by the page before must not carry over to this one.
    EXPECT_EQ(sheet.buttonText(QWizard::NextButton), kNextCaption);
    EXPECT_EQ(last->WizardButtons(), PSWIZB_FINISH);
    // A step forward from the last page changes nothing: the index stays 2.
    sheet.NextPage(-1);
    EXPECT_EQ(sheet.ActiveIndex(), 2);
    Save(sheet, "wizard-last-page.png");
    sheet.PrevPage(-1);
    EXPECT_EQ(sheet.ActiveIndex(), 1);
    // Going back activates the page again, so OnSetActive sets its caption a second time.
    EXPECT_EQ(sheet.buttonText(QWizard::NextButton), "&Measure");
    sheet.PrevPage(-1);
    EXPECT_EQ(sheet.buttonText(QWizard::NextButton), kNextCaption);
    sheet.EndWizard(QDialog::Accepted);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(WizardSheetTest, ARememberedPositionOffScreenIsRefused)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case
    {
        CPoint saved;
        bool placed;
    };
    // The refused place is worked out from the real screen, so it lies beyond the primary screen's
    // corner at any resolution. The last case stands for nothing remembered.
    for (const Case& c :
         {Case{{40, 30}, true}, Case{{screen.right() + 500, screen.bottom() + 500}, false},
          Case{{kNoPosition, kNoPosition}, false}}) {
        SCOPED_TRACE(c.saved.x);
        // The sheet gets a copy because it may overwrite the position, and the saved value is
        // still needed for the comparison.
        CPoint position = c.saved;
        CWizardSheet sheet("Position", &position);
        sheet.AddPage(new CWizardWarning("Text", "", ""));
        sheet.RunModeless(false);
        ProcessUntil([&] { return sheet.isVisible(); }, 2000);
        EXPECT_EQ(sheet.PlacedAtRemembered(), c.placed);
        // An accepted place is left as it was. A refused one has been replaced, already while the
        // sheet is open, by a point on the screen.
        if (c.placed)
            EXPECT_EQ(position, c.saved);
        else
            EXPECT_TRUE(screen.contains(
                QPoint(static_cast<int>(position.x), static_cast<int>(position.y))));
        sheet.CancelWizard();
    }
}

TEST(ProgressDialogTest, StepsTextsAndCloseWhenDone)
{
    Application();
    // Both variables outlive the inner block, because the dialog writes to them and the results
    // are read after it is destroyed.
    int closeWhenDone = 1;
    CPoint position{kNoPosition, kNoPosition};
    {
        CProgressDlg dialog(closeWhenDone, "Uploading", &position);
        const char* steps[] = {"Reading the configuration", "Building the filters",
                               "Sending the filters", "Saving in the device", "Verifying"};
        for (int i = 0; i < 5; ++i)
            dialog.SetStepText(i, steps[i]);
        dialog.SetCurrentStep(2);
        dialog.ProgressBar()->setValue(45);
        dialog.show();
        dialog.UpdateSteps();
        EXPECT_EQ(dialog.windowTitle(), "Uploading");
        EXPECT_EQ(dialog.Line(1).mark, StepMark::Done);
        EXPECT_TRUE(dialog.Line(2).bold);
        Save(dialog, "progress-running.png");
        // The error belongs to the current step, whose text gains " (Error)" at the next
        // UpdateSteps.
        dialog.SetError(true);
        dialog.UpdateSteps();
        EXPECT_EQ(dialog.Line(2).text, "Sending the filters (Error)");
        Save(dialog, "progress-error.png");
        EXPECT_TRUE(dialog.CloseWhenDone()->isChecked());
        dialog.CloseWhenDone()->setChecked(false);
    }
    EXPECT_NE(position.x, kNoPosition);
    EXPECT_EQ(closeWhenDone, 0) << "the choice is stored when the dialog goes";
    // The stored 0 leaves the new dialog's box unchecked, and an empty title falls back to
    // kProgressTitle.
    CProgressDlg next(closeWhenDone, "", &position);
    EXPECT_EQ(next.windowTitle(), kProgressTitle);
    EXPECT_FALSE(next.CloseWhenDone()->isChecked());
}

TEST(LegendSplitter, TheChartRowTakesTheWholeChangeOfHeight)
{
    LegendSplitterState state;
    EXPECT_EQ(LegendSplitterChartRow(state, 300, 500), -1); // flag clear
    state.keepLegendHeight = true;
    EXPECT_EQ(LegendSplitterChartRow(state, 300, 500), -1); // nothing remembered yet
    state.lastWindowHeight = 400;
    // The row grows by the change in window height: 300 + (500 - 400) = 400. The remembered 400
    // also serves the next two calls.
    EXPECT_EQ(LegendSplitterChartRow(state, 300, 500), 400);
    // Shrinking works the same way: 300 + (250 - 400) = 150.
    EXPECT_EQ(LegendSplitterChartRow(state, 300, 250), 150);
    // Here 100 + (100 - 400) = -200, which is raised to 0.
    EXPECT_EQ(LegendSplitterChartRow(state, 100, 100), 0); // never below 0

    Application();
    CLegendSplitter splitter;
    // The splitter becomes the parent of both widgets and deletes them.
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    splitter.SetKeepLegendHeight(true);
    splitter.resize(300, 400);
    splitter.show();
    splitter.setSizes({300, 90});
    QCoreApplication::processEvents();
    // Read back instead of assuming 90, since QSplitter may adjust the requested sizes to fit its
    // real height.
    const int legend = splitter.sizes()[1];
    splitter.resize(300, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(splitter.sizes()[1], legend);
    int dragged = 0;
    splitter.onRowsDragged = [&](CLegendSplitter&) { ++dragged; };
    // The handler runs within the emit, so the count can be checked at once without processing
    // events.
    emit splitter.splitterMoved(200, 1); // as a drag of the bar ends
    EXPECT_EQ(dragged, 1);
}

TEST(ScreenPosition, ARememberedPositionIsUsedOnlyWhenItsCentreIsOnTheScreen)
{
    const QRect screen(0, 0, 1280, 800);
    // The centre is the position plus half the size: 100 + 200 = 300 and 100 + 150 = 250, both
    // inside.
    EXPECT_TRUE(IsWindowPosOnScreen(100, 100, QSize(400, 300), screen));
    EXPECT_TRUE(IsWindowPosOnScreen(1000, 100, QSize(400, 300), screen));  // centre 1200
    EXPECT_FALSE(IsWindowPosOnScreen(1100, 100, QSize(400, 300), screen)); // centre 1300
    // The centre is at -300 + 200 = -100, left of the screen, although part of the window would
    // still show.
    EXPECT_FALSE(IsWindowPosOnScreen(-300, 100, QSize(400, 300), screen));
    EXPECT_FALSE(IsWindowPosOnScreen(kNoPosition, kNoPosition, QSize(400, 300), screen));
    // Without a window: a quarter of the screen.
    EXPECT_TRUE(IsWindowPosOnScreen(1100, 600, QSize(), screen)); // centre 1260, 700
    // The assumed size is 320 by 200, so the centre is at 1200 + 160 = 1360, beyond the width of
    // 1280.
    EXPECT_FALSE(IsWindowPosOnScreen(1200, 600, QSize(), screen));
}

} // namespace
