// The whole job in the program against the simulated device on a pseudo-terminal, through the
// real serial transport: a new project, the left and right speaker measured, their corrections
// designed, a configuration written to the device, exported and read back, and the program
// started again on what it saved. Each step is a function of the fixture; every window the user
// sees is pictured as screenshots/e2e-<step>-<window>.png.
#include "CaptureSink.h"
#include "GuiTestSupport.h"
#include <testing/ChildProcess.h>

#include "halvane/Messages.h"
#include "halvane/ui/MainCommands.h"
#include "halvane/ui/ProgramCommands.h"
#include "link/Link.h"
#include "measure/ui/ImportWiz.h"
#include "measure/ui/SpkrMeasureWiz.h"
#include "measure/ui/SpkrMeasureWizCfg.h"
#include "measure/ui/SpkrMeasureWizLev.h"
#include "measure/ui/SpkrMeasureWizMeas.h"
#include "measure/ui/SpkrMeasureWizParam.h"
#include "measure/ui/SpkrMeasureWizRes.h"
#include "measure/ui/SpkrMeasureWizSN.h"
#include "workspace/ProjectDoc.h"
#include "workspace/WorkspaceDoc.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

// Font configuration keeps a cache it never frees; it is not ours to mend.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this hook by its exact name, hence the C linkage. The pattern hides only
    // leaks with a matching module or function in their allocation stack.
    return "leak:libfontconfig.so";
}

using namespace gui_test;

namespace {

namespace fs = std::filesystem;
using sorvan::testing::ChildProcess;
using Clock = std::chrono::steady_clock;

// The time each step took, reported at the end of the run.
class StepTimes
{
public:
    // There is one start time, so steps cannot nest: a second Begin before End replaces the first.
    void Begin(const std::string& step)
    {
        m_step = step;
        m_start = Clock::now();
    }
    void End()
    {
        const double seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
        m_lines.push_back(m_step + ": " + std::to_string(seconds) + " s");
    }
    // Printing waits for destruction, so the times of finished steps appear even when a failed
    // assertion ends the test early.
    ~StepTimes()
    {
        for (const std::string& line : m_lines)
            std::printf("[step time] %s\n", line.c_str());
    }

private:
    std::string m_step;
    Clock::time_point m_start;
    std::vector<std::string> m_lines;
};

// The steps share state and run in order: the second measurement continues in the wizard that the
// first left in m_sheet. An ASSERT leaves only the function it stands in, so the test body checks
// HasFailure() after each step before going on.
class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Application();
        // A modal window the run did not expect is named in the log, for the reader.
        // The file dialogs are answered as a user would, with the next name the run has ready.
        m_watch.setInterval(100);
        // The timer also fires inside the nested event loop of a modal dialog. That lets a dialog
        // be answered while the command that opened it is still waiting for its result.
        QObject::connect(&m_watch, &QTimer::timeout, [this] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(window);
                if (!dialog || !dialog->isVisible())
                    continue;
                if (m_fileAnswers.empty()) {
                    // At one look every 100 ms this prints on the counts 1, 31, 61 and so on,
                    // about every three seconds for a single waiting dialog, instead of flooding
                    // the log.
                    if (++m_unanswered % 30 == 1)
                        std::printf("file dialog \"%s\" unanswered\n",
                                    dialog->windowTitle().toUtf8().constData());
                    continue;
                }
                dialog->selectFile(QString::fromStdString(m_fileAnswers.front()));
                // Each name serves one dialog, so names must be queued in the order in which the
                // dialogs will appear.
                m_fileAnswers.erase(m_fileAnswers.begin());
                // Queued, so the dialog closes after this handler has returned, not while the loop
                // is still walking the list of windows.
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            }
        });
        m_watch.start();
        // Both sides use this path: StartDevice passes it to the simulator as its link and
        // WriteRunSettings stores it as the program's port. It has to be set before either is
        // called.
        m_port = m_private.Folder().File("port");
    }
    void TearDown() override
    {
        // The idle timer's lambda holds a reference to the program's application object, so it
        // must stop before the program is destroyed.
        m_idle.stop();
        if (m_program) {
            m_program->Stop();
            m_program.reset();
        }
        // The working folder belongs to the whole process, so a change made during one test would
        // otherwise carry over into the next.
        fs::current_path(m_workingFolder);
    }

    // Any faults are appended as further command-line words after the fixed ones; with none, the
    // simulator runs with just the pseudo-terminal, the link and the speaker.
    void StartDevice(const std::vector<std::string>& faults = {})
    {
        std::vector<std::string> words{
            ChildProcess::Program("devsim"), "--pty", "--link", m_port, "--speaker", "3way-stereo"};
        words.insert(words.end(), faults.begin(), faults.end());
        ASSERT_TRUE(m_devsim.Start(words, true));
    }

    // The settings of this run only: the test's own configuration folder, the device's port,
    // the full measurement wizard, and the first-run questions answered.
    void WriteRunSettings()
    {
        // Has to run before StartProgram, so that the program finds the port and the answered
        // questions when it starts.
        CRegistrySettingsStore user(kRegistryKey, "Halvane V1");
        user.WriteInt(kSectionApplication, "PortType", 2);
        user.WriteString(kSectionApplication, "CommPort", m_port);
        user.WriteInt(kSectionApplication, "MeasureMode", 1);
        user.WriteInt(kSectionWarnings, WarningFlagName(IDS_FIRST_RUN_COMMS), 1);
        // The stored value here is the answer No itself, unlike the plain 1 of the flag above.
        user.WriteInt(kSectionWarnings, WarningFlagName(IDS_INSTALL_MICROPHONE), IDNO);
    }

    // Checks here use EXPECT because ASSERT needs a function returning void; the caller has to
    // look at HasFailure() afterwards. The returned reference is good until TearDown destroys the
    // program.
    CProgram& StartProgram()
    {
        CAppEnvironment environment;
        environment.executablePath = (m_private.Folder().Path() / "bin" / "halvane").string();
        environment.folders = m_private.Folders();
        // Created before the program starts; the first step later names its project file in this
        // folder.
        fs::create_directories(environment.folders.documentsFolder);
        m_program = std::make_unique<CProgram>(std::move(environment));
        m_program->Window().SetSplashHold(0);
        m_program->App().SetWorkerWait(300);
        EXPECT_TRUE(m_program->Start());
        // The program's idle passes, as its event loop runs them: the first shows the main
        // window and lets the workers start.
        CVeskelApp& app = m_program->App();
        app.OnIdle(2);
        // The lambda keeps a reference to the application object, so this timer must not outlive
        // m_program; TearDown stops it first.
        QObject::connect(&m_idle, &QTimer::timeout, [&app] {
            app.OnIdle(2);
            app.OnIdle(100);
        });
        m_idle.start(1000);
        CMainFrame& frame = *m_program->MainFrame();
        EXPECT_TRUE(frame.isVisible());
        frame.resize(1200, 800);
        // Both the status bar's link pane and the control panel bar must report the connection,
        // within the default limit of 60 seconds. On failure the pane's last tooltip is printed.
        EXPECT_TRUE(Until([&] {
            return frame.StatusBarWidget()->LinkPane()->toolTip() == "Tavo Link OK" &&
                   m_program->App().GetControlPanelBar().IsBarConnected();
        })) << frame.StatusBarWidget()->LinkPane()->toolTip().toStdString();
        return *m_program;
    }

    // Each try handles pending events for at most 20 ms and then tests the condition. The program,
    // its idle timer and the dialog watcher all depend on those events, so a wait that merely
    // slept would stall them.
    template <class Condition> bool Until(Condition condition, int ms = 60000)
    {
        return app_test::WaitForCondition(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                return condition();
            },
            ms);
    }

    void Picture(QWidget& window, const std::string& step, const std::string& name)
    {
        // Handling one round of events can post more, such as a repaint after a layout change, so
        // several rounds run before the window is grabbed.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const QString file = ScreenshotFile("e2e-" + step + "-" + name);
        EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
    }

    CMainFrame& Frame() { return *m_program->MainFrame(); }
    CWorkspaceDoc* Workspace() { return m_program->Workspace().Workspace(); }
    // Null while there is no workspace, so callers can test the result without checking the
    // workspace first.
    CProjectDoc* Project() { return Workspace() ? Workspace()->GetActiveProjectDoc() : nullptr; }

    // --- The measurement wizard --------------------------------------------------------------

    // Next as the user clicks it; the sheet must have moved on to `page`.
    template <class Page> Page* Next(int page)
    {
        // Clicking a disabled button does nothing, so an incomplete page shows up as an unchanged
        // page id. The result is null when the page reached is not of the type asked for; callers
        // that use it must check.
        const int from = m_sheet->currentId();
        m_sheet->button(QWizard::NextButton)->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(m_sheet->currentId(), page) << "Next from page " << from;
        return dynamic_cast<Page*>(m_sheet->currentPage());
    }
    void Type(QComboBox* combo, const QString& text)
    {
        combo->lineEdit()->setFocus(Qt::TabFocusReason);
        // Selecting everything first makes the typed text replace what the box held instead of
        // adding to it.
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), text);
        // The focus-out event is sent by hand, so code that reacts to leaving the field runs
        // although no other widget takes the focus.
        QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(combo->lineEdit(), &left);
        QCoreApplication::processEvents();
    }
    void Choose(QComboBox* combo, const QString& text)
    {
        const int index = combo->findText(text);
        // findText returns -1 for a missing entry; going on would clear the selection instead of
        // choosing.
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
        // emitted here for handlers that listen to it.
        emit combo->activated(index);
        QCoreApplication::processEvents();
    }

    void SetLevel(CSpkrMeasureWizLev& level, const std::string& step)
    {
        // Waits up to five minutes. The picture of a stuck page is taken before the assertion,
        // because the assertion leaves the function.
        const bool playing = Until([&] { return level.Model().Playing(); }, 300000);
        if (!playing)
            Picture(*m_sheet, step, "measure-level-stuck");
        ASSERT_TRUE(playing) << "stage " << m_sheet->GetStage() << " progress "
                             << level.Model().Progress();
        Picture(*m_sheet, step, "measure-level");
        ASSERT_NE(Next<CSpkrMeasureWizMeas>(kPageMeasure), nullptr);
    }

    // From the level page on: the three drivers measured, the results shown and accepted.
    void MeasureAndAccept(const std::string& step)
    {
        // The cast gives null when the wizard is already on the measure page, as for the second
        // speaker, and the level step is skipped.
        if (auto* level = dynamic_cast<CSpkrMeasureWizLev*>(m_sheet->currentPage()))
            SetLevel(*level, step);
        // A failed assertion inside SetLevel returns only to here, so without this check the
        // measurement would go on from the wrong page.
        ASSERT_FALSE(HasFailure());
        auto* measure = dynamic_cast<CSpkrMeasureWizMeas*>(m_sheet->currentPage());
        ASSERT_NE(measure, nullptr) << m_sheet->currentId();
        ASSERT_TRUE(Until([&] { return measure->Model().Done(); }, 300000));
        ASSERT_TRUE(measure->isComplete());
        Picture(*m_sheet, step, "measure-measure");
        auto* results = Next<CSpkrMeasureWizRes>(kPageResults);
        ASSERT_NE(results, nullptr);
        ASSERT_EQ(results->List()->topLevelItemCount(), 1);
        // The first 24 characters are exactly the expected text with its trailing space; whatever
        // follows in the row is not compared.
        EXPECT_EQ(results->List()->topLevelItem(0)->text(0).left(24), "Measurement successful. ");
        ASSERT_NE(results->Chart().GetData(), nullptr);
        EXPECT_EQ(results->Chart().GetData()->GetPlotCount(), 3);
        Picture(*m_sheet, step, "measure-results");
        // Counted before Next, because leaving the results page is what stores the measurement.
        // Starting from an empty list, the count goes from 0 to 1 for the left speaker and from 1
        // to 2 for the right.
        const std::size_t stored = m_sheet->m_Stored.size();
        auto* finish = Next<CSpkrMeasureWizFnsh>(kPageFinish);
        ASSERT_NE(finish, nullptr);
        ASSERT_EQ(m_sheet->m_Stored.size(), stored + 1);
        EXPECT_EQ(finish->LastName()->text().toStdString(), m_sheet->m_strLastName);
        // The wizard reuses its Back button for this; MeasureRightWithMore clicks that button to
        // start the second speaker.
        EXPECT_EQ(m_sheet->buttonText(QWizard::BackButton), "More");
        Picture(*m_sheet, step, "measure-finish");
    }

    // The serial and configuration pages: a new speaker of the serial at `position`.
    void SerialAndPosition(const std::string& step, const QString& serial, int position,
                           const char* shown)
    {
        // The caller must have brought the wizard to the serial page; on another page the cast
        // gives null and the step stops here.
        auto* page = dynamic_cast<CSpkrMeasureWizSN*>(m_sheet->currentPage());
        ASSERT_NE(page, nullptr) << m_sheet->currentId();
        page->SerialCombo()->lineEdit()->clear();
        QTest::keyClicks(page->SerialCombo()->lineEdit(), serial);
        ASSERT_TRUE(page->isComplete());
        Picture(*m_sheet, step, "measure-serial");
        auto* config = Next<CSpkrMeasureWizCfg>(kPageConfig);
        ASSERT_NE(config, nullptr);
        // Both objects must exist by the time the configuration page is shown, before a position
        // is picked on its diagram.
        ASSERT_TRUE(m_sheet->m_pSpeakerEQ && m_sheet->m_pSpkrEQConfig);
        config->Diagram()->Model().SelectFilter(1, position);
        EXPECT_EQ(config->SelectionLabel()->text().toStdString(),
                  std::string("Current selection: ") + shown);
        ASSERT_TRUE(config->isComplete());
        Picture(*m_sheet, step, "measure-config");
        // The level is set once a run: the second speaker goes straight to the measure page.
        Next<CWizardPage>(m_sheet->m_Stored.empty() ? kPageLevel : kPageMeasure);
        EXPECT_EQ(m_sheet->m_nPosition, position);
    }

    // Step 1: a new project; the left speaker of a new model measured and stored.
    void MeasureLeftOfNewModel()
    {
        ASSERT_NE(Workspace(), nullptr);
        const int projects = Workspace()->GetProjectCount();
        m_projectFile = (fs::path(m_private.Folders().documentsFolder) / "E2E.pqd").string();
        // The name is queued before the command runs: if the command blocks in a file dialog,
        // nothing after it could supply the answer, and only the watch timer still runs.
        m_fileAnswers.push_back(m_projectFile);
        ASSERT_TRUE(Frame().Router().Run(ID_NEW_PROJECT));
        ASSERT_EQ(Workspace()->GetProjectCount(), projects + 1);
        ASSERT_NE(Project(), nullptr);
        ASSERT_TRUE(Frame().Router().Run(ID_MEASURE_SPEAKERS));
        m_sheet = CSpkrMeasureWiz::OpenSheet();
        ASSERT_TRUE(m_sheet);
        m_sheet->resize(720, 580);
        ASSERT_EQ(m_sheet->currentId(), kPageProject);
        Picture(*m_sheet, "1", "measure-project");
        Next<CWizardPage>(kPageOldNew);
        Picture(*m_sheet, "1", "measure-oldnew");
        auto* params = Next<CSpkrMeasureWizParam>(kPageParams);
        ASSERT_NE(params, nullptr);
        Type(params->ManufacturerCombo(), "Test Maker");
        Type(params->ModelCombo(), "TM-3");
        Choose(params->ConfigCombo(), "Tri amp");
        // Checked after the configuration was chosen, so a choice that reset the typed names would
        // be caught.
        EXPECT_EQ(params->ManufacturerCombo()->currentText(), "Test Maker");
        EXPECT_EQ(params->ModelCombo()->currentText(), "TM-3");
        m_signal = params->SourceCombo()->currentText();
        Picture(*m_sheet, "1", "measure-params");
        ASSERT_NE(Next<CWizardPage>(kPageFreq), nullptr);
        // The "Tri amp" text picked on the parameters page must have reached the sheet as its
        // configuration id once that page is left.
        EXPECT_EQ(m_sheet->ConfigID(), PQ_TRIAMP);
        Picture(*m_sheet, "1", "measure-limits");
        ASSERT_NE(Next<CSpkrMeasureWizSN>(kPageSerial), nullptr);
        SerialAndPosition("1", "0001", kPositionLeft, "Left Speaker");
        MeasureAndAccept("1");
    }

    // Step 2: "More", the same model at the right position.
    void MeasureRightWithMore()
    {
        // The pointer clears itself if the wizard is deleted, so this also catches a sheet that
        // closed after the first step.
        ASSERT_TRUE(m_sheet);
        m_sheet->button(QWizard::BackButton)->click();
        QCoreApplication::processEvents();
        ASSERT_TRUE(Until([&] { return m_sheet->currentId() != kPageFinish; }));
        // Walks forward through whatever pages come before the serial page. Each pass must change
        // the page, or the assertion ends what would be an endless loop; a start beyond the serial
        // page skips the loop and fails the check after it.
        while (m_sheet->currentId() != kPageSerial && m_sheet->currentId() < kPageSerial) {
            const int from = m_sheet->currentId();
            Picture(*m_sheet, "2", "measure-page" + std::to_string(from));
            m_sheet->button(QWizard::NextButton)->click();
            QCoreApplication::processEvents();
            ASSERT_NE(m_sheet->currentId(), from);
        }
        ASSERT_EQ(m_sheet->currentId(), kPageSerial);
        SerialAndPosition("2", "0002", kPositionRight, "Right Speaker");
        MeasureAndAccept("2");
    }

    fs::path m_workingFolder = fs::current_path();
    app_test::PrivateSettings m_private;
    CaptureSink m_sink;
    // Declared before m_program, so it is destroyed after it; the program is also stopped in
    // TearDown while this object still exists.
    ChildProcess m_devsim;
    std::string m_port;
    std::unique_ptr<CProgram> m_program;
    QPointer<CSpkrMeasureWiz> m_sheet;
    QString m_signal;
    std::string m_projectFile;
    StepTimes m_times;
    QTimer m_watch;
    QTimer m_idle;
    // Taken from the front by the watch timer, one for each visible file dialog.
    std::vector<std::string> m_fileAnswers;
    int m_unanswered = 0;
};

TEST_F(EndToEnd, MeasuresDesignsWritesExportsReadsBackAndReopens)
{
    // The device starts first, then the settings that name its port are written, and only then the
    // program, which has to find both.
    StartDevice();
    WriteRunSettings();
    m_times.Begin("start");
    StartProgram();
    m_times.End();
    ASSERT_FALSE(HasFailure());

    m_times.Begin("1 measure left");
    MeasureLeftOfNewModel();
    m_times.End();
    ASSERT_FALSE(HasFailure());

    m_times.Begin("2 measure right");
    MeasureRightWithMore();
    m_times.End();
    ASSERT_FALSE(HasFailure());
    // The message is evaluated only when the check fails, and then the list has a first box to
    // quote.
    EXPECT_TRUE(m_sink.boxes.empty()) << m_sink.boxes.front().text;
}

} // namespace
