// The whole job in the program against the simulated device on a pseudo-terminal, through the
// real serial transport: a new project, the left and right speaker measured, their corrections
// designed through the calibration and correction wizards, a configuration written to the
// device, exported and read back, the left speaker measured again through its correction, and
// the program started again on what it saved. Each step is a function of the fixture; every window
// the user sees is pictured as screenshots/e2e-<step>-<window>.png. A second run does the job
// through a line with faults from Save All on (pictures e2e-faults-<step>-<window>.png).
#include "FakePoster.h"
#include "GuiTestSupport.h"
#include "HeadingLedger.h"
#include <testing/ChildProcess.h>
#include <testing/OleFileStreams.h>

#include "com/Bstr.h"
#include "design/DesignSpkr.h"
#include "design/DesignSpkrProcess.h"
#include "design/DesignStepBarModel.h"
#include "design/ui/CorrectionWiz.h"
#include "design/ui/DesignFrame.h"
#include "design/ui/DesignSpkrDlgBar.h"
#include "design/ui/SpkrAnalysisWiz.h"
#include "device/BoxCfgProcess.h"
#include "device/BoxCfgSubDoc.h"
#include "device/FilterFlashBlock.h"
#include "device/ui/BoxCfgCtrl.h"
#include "device/ui/BoxCfgFrame.h"
#include "device/ui/BoxCfgProgressDlg.h"
#include "device/ui/BoxCfgPropFilter.h"
#include "device/ui/BoxCfgPropSCorrDlg.h"
#include "device/ui/BoxCfgPropSht.h"
#include "device/ui/BoxCfgWiz.h"
#include "device/ui/ControlPanelFrame.h"
#include "device/ui/SideBar.h"
#include "devsim/SpeakerRoom.h"
#include "halvane/Messages.h"
#include "halvane/ui/ControlPanelWindow.h"
#include "halvane/ui/MainCommands.h"
#include "halvane/ui/Program.h"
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
#include "measure/ui/VerifyMeasWiz.h"
#include "measure/ui/VerifyMeasWizPages.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "workspace/ProjectDoc.h"
#include "workspace/WorkspaceDoc.h"
#include "workspace/ui/PelmTreeCtrl.h"
#include <QLabel>
#include <QMdiArea>
#include <QMessageBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <csignal>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest-spi.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <malloc.h>

using namespace gui_test;

namespace {

namespace fs = std::filesystem;
using sorvan::testing::ChildProcess;
using Clock = std::chrono::steady_clock;

// The program's own poster, with a record of what the workers posted and to whom.
class RecordingPoster final : public FakePoster
{
public:
    BOOL PostToMainWnd(UINT command, CommandTargetId target) override
    {
        FakePoster::PostToMainWnd(command, target);
        return m_inner.PostToMainWnd(command, target);
    }

private:
    CQtWorkerPoster m_inner;
};

// A value of /proc/self/status in MiB ("VmRSS", "RssAnon"); -1 where the kernel does not say.
double StatusMiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long kib = 0;
        if (key == field + ":" && status >> kib)
            return kib / 1024.0;
    }
    return -1;
}

// The time each step took and the memory the process held at its end, reported at the end of
// the run. SORVAN_E2E_STOP_AFTER names a step after which the process ends at once, its heap
// as that step left it, for a heap profiler to report what is held there.
class StepTimes
{
public:
    void Begin(const std::string& step)
    {
        m_step = step;
        m_start = Clock::now();
    }
    void End()
    {
        const double seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
        m_lines.push_back(m_step + ": " + std::to_string(seconds) + " s");
        const struct mallinfo2 heap = mallinfo2();
        char memory[200];
        std::snprintf(memory, sizeof memory,
                      "%s: rss %.1f MiB, anonymous %.1f MiB, heap in use %.1f MiB, heap free "
                      "%.1f MiB",
                      m_step.c_str(), StatusMiB("VmRSS"), StatusMiB("RssAnon"),
                      static_cast<double>(heap.uordblks + heap.hblkhd) / (1 << 20),
                      static_cast<double>(heap.fordblks) / (1 << 20));
        m_memory.push_back(memory);
        if (const char* stop = std::getenv("SORVAN_E2E_STOP_AFTER");
            stop && m_step.rfind(stop, 0) == 0) {
            Print();
            // The profiler's own thread writes out what it has gathered.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            std::_Exit(0);
        }
    }
    ~StepTimes() { Print(); }

private:
    void Print() const
    {
        for (const std::string& line : m_lines)
            std::printf("[step time] %s\n", line.c_str());
        for (const std::string& line : m_memory)
            std::printf("[step memory] %s\n", line.c_str());
        std::fflush(stdout);
    }

    std::string m_step;
    Clock::time_point m_start;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_memory;
};

class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Application();
        // The file dialogs are answered as a user would, with the next name the run has ready.
        m_watch.setInterval(100);
        QObject::connect(&m_watch, &QTimer::timeout, [this] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                // A message box the run did not expect is noted and answered with its default.
                if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                    m_boxes.push_back(box->text().toStdString());
                    std::printf("message box: %s\n", m_boxes.back().c_str());
                    if (m_clearError.empty() && !Expected(m_boxes.back()))
                        m_clearError = m_boxes.back();
                    if (QAbstractButton* button = box->defaultButton())
                        button->click();
                    else
                        box->reject();
                    continue;
                }
                auto* dialog = qobject_cast<QFileDialog*>(window);
                if (!dialog ||
                    (!dialog->isVisible() && QApplication::activeModalWidget() != dialog))
                    continue;
                if (m_fileAnswers.empty()) {
                    // A dialog the run has no name for would hold its modal loop for good.
                    if (++m_unanswered >= 100) {
                        ADD_FAILURE() << "file dialog \"" << dialog->windowTitle().toStdString()
                                      << "\" unanswered for 10 s";
                        m_unanswered = 0;
                        dialog->reject();
                    }
                    continue;
                }
                m_unanswered = 0;
                // The name typed into the dialog's name field, then its accept button.
                const QString name = QString::fromStdString(m_fileAnswers.front());
                m_fileAnswers.erase(m_fileAnswers.begin());
                QPointer<QFileDialog> shown = dialog;
                QTimer::singleShot(0, [shown, name] {
                    if (!shown)
                        return;
                    if (auto* edit = shown->findChild<QLineEdit*>("fileNameEdit"))
                        edit->setText(name);
                    auto* buttons = shown->findChild<QDialogButtonBox*>("buttonBox");
                    QPushButton* accept =
                        buttons ? buttons->button(shown->acceptMode() == QFileDialog::AcceptSave
                                                      ? QDialogButtonBox::Save
                                                      : QDialogButtonBox::Open)
                                : nullptr;
                    if (accept)
                        accept->click();
                    else
                        QMetaObject::invokeMethod(shown, "accept");
                });
            }
        });
        m_watch.start();
        m_port = m_private.Folder().File("port");
        // Under a window manager the pictures are kept apart from the offscreen run's.
        if (QGuiApplication::platformName() != "offscreen")
            m_pictures = "e2e-wm-";
    }
    void TearDown() override
    {
        m_idle.stop();
        if (m_program) {
            m_program->Stop();
            m_program.reset();
        }
        fs::current_path(m_workingFolder);
    }

    void StartDevice(const std::vector<std::string>& faults = {})
    {
        std::vector<std::string> words{ChildProcess::Program("devsim"),
                                       "--pty",
                                       "--link",
                                       m_port,
                                       "--speaker",
                                       "3way-stereo",
                                       "--dump",
                                       m_private.Folder().File("device")};
        words.insert(words.end(), faults.begin(), faults.end());
        ASSERT_TRUE(m_devsim.Start(words, true, 10000, m_private.Folder().File("devsim.log")));
    }

    // The settings of this run only: the test's own configuration folder, the device's port,
    // the full measurement wizard, and the first-run questions answered.
    void WriteRunSettings()
    {
        CRegistrySettingsStore user(kRegistryKey, "Halvane V1");
        user.WriteInt(kSectionApplication, "PortType", 2);
        user.WriteString(kSectionApplication, "CommPort", m_port);
        user.WriteInt(kSectionApplication, "MeasureMode", 1);
        user.WriteInt(kSectionWarnings, WarningFlagName(IDS_FIRST_RUN_COMMS), 1);
        user.WriteInt(kSectionWarnings, WarningFlagName(IDS_INSTALL_MICROPHONE), IDNO);
    }

    CProgram& StartProgram()
    {
        CAppEnvironment environment;
        environment.executablePath = (m_private.Folder().Path() / "bin" / "halvane").string();
        environment.folders = m_private.Folders();
        fs::create_directories(environment.folders.documentsFolder);
        m_program = std::make_unique<CProgram>(std::move(environment));
        SetWorkerPoster(&m_poster);
        m_program->Window().SetSplashHold(0);
        m_program->App().SetWorkerWait(300);
        EXPECT_TRUE(m_program->Start());
        // The program's idle passes, as its event loop runs them: the first shows the main
        // window and lets the workers start.
        CVeskelApp& app = m_program->App();
        app.OnIdle(2);
        // One connection per program: the program started again must not get its forerunner's.
        QObject::disconnect(m_idleConnection);
        m_idleConnection = QObject::connect(&m_idle, &QTimer::timeout, [&app] {
            app.OnIdle(2);
            app.OnIdle(100);
        });
        m_idle.start(1000);
        CMainFrame& frame = *m_program->MainFrame();
        EXPECT_TRUE(frame.isVisible());
        frame.resize(1200, 800);
        EXPECT_TRUE(Until([&] {
            return frame.StatusBarWidget()->LinkPane()->toolTip() == "Tavo Link OK" &&
                   m_program->App().GetControlPanelBar().IsBarConnected();
        })) << frame.StatusBarWidget()->LinkPane()->toolTip().toStdString();
        return *m_program;
    }

    // Runs the events until `condition` holds; on a faulty line also until the program has
    // shown an error, which ends the wait as a failure.
    template <class Condition> bool Until(Condition condition, int ms = 60000)
    {
        bool met = false;
        app_test::WaitForCondition(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                met = condition();
                return met || (m_tolerateErrors && !m_clearError.empty());
            },
            ms);
        return met;
    }

    // Whether the step bar's button becomes enabled, the bar updating itself as its idle pass
    // does.
    bool EnabledOnBar(CDesignSpkrDlgBarHld& bar, QAbstractButton* button, int ms)
    {
        return Until(
            [&] {
                bar.UpdateControls();
                return button->isEnabled();
            },
            ms);
    }

    // The message boxes every run shows: the save question at exit, and the notice that the
    // device was muted because the microphone is still its input when the program starts.
    static bool Expected(const std::string& box)
    {
        return box.rfind("Save changes to ", 0) == 0 ||
               box.rfind("As the microphone is currently selected as the input", 0) == 0;
    }
    void ExpectOnlyTheUsualBoxes()
    {
        // The mute notice comes whenever the program first reads the device, which on a loaded
        // machine can be before the save question.
        EXPECT_EQ(std::count(m_boxes.begin(), m_boxes.end(), "Save changes to E2E.pqd?"), 1)
            << testing::PrintToString(m_boxes);
        for (const std::string& box : m_boxes)
            EXPECT_TRUE(Expected(box)) << box;
    }

    void Picture(QWidget& window, const std::string& step, const std::string& name)
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const QString file = ScreenshotFile(m_pictures + step + "-" + name);
        EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
        m_headings.Note(window);
    }

    CMainFrame& Frame() { return *m_program->MainFrame(); }
    CWorkspaceDoc* Workspace() { return m_program->Workspace().Workspace(); }
    CProjectDoc* Project() { return Workspace() ? Workspace()->GetActiveProjectDoc() : nullptr; }

    // --- The measurement wizard --------------------------------------------------------------

    template <class Page> Page* Next(int page) { return NextPage<Page>(*m_sheet, page); }
    void Type(QComboBox* combo, const QString& text) { TypeInCombo(combo, text); }
    void Choose(QComboBox* combo, const QString& text)
    {
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        QCoreApplication::processEvents();
    }

    void SetLevel(CSpkrMeasureWizLev& level, const std::string& step)
    {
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
        if (auto* level = dynamic_cast<CSpkrMeasureWizLev*>(m_sheet->currentPage()))
            SetLevel(*level, step);
        ASSERT_FALSE(HasFailure());
        auto* measure = dynamic_cast<CSpkrMeasureWizMeas*>(m_sheet->currentPage());
        ASSERT_NE(measure, nullptr) << m_sheet->currentId();
        ASSERT_TRUE(Until([&] { return measure->Model().Done(); }, 300000));
        ASSERT_TRUE(measure->isComplete());
        Picture(*m_sheet, step, "measure-measure");
        auto* results = Next<CSpkrMeasureWizRes>(kPageResults);
        ASSERT_NE(results, nullptr);
        ASSERT_EQ(results->List()->topLevelItemCount(), 1);
        EXPECT_EQ(results->List()->topLevelItem(0)->text(0).left(24), "Measurement successful. ");
        // The confidence the results give is the run's SNR.
        const QString line = results->List()->topLevelItem(0)->text(0);
        const qsizetype at = line.indexOf("Confidence is");
        ASSERT_GE(at, 0) << line.toStdString();
        const double snr = line.mid(at + 13).trimmed().section(' ', 0, 0).toDouble();
        std::printf("[measurement] %s SNR %.1f dB\n", step.c_str(), snr);
        EXPECT_GE(snr, 19.5) << line.toStdString();
        ASSERT_NE(results->Chart().GetData(), nullptr);
        EXPECT_EQ(results->Chart().GetData()->GetPlotCount(), 3);
        if (step == "1")
            m_leftResults = m_sheet->m_Results;
        Picture(*m_sheet, step, "measure-results");
        const std::size_t stored = m_sheet->m_Stored.size();
        auto* finish = Next<CSpkrMeasureWizFnsh>(kPageFinish);
        ASSERT_NE(finish, nullptr);
        ASSERT_EQ(m_sheet->m_Stored.size(), stored + 1);
        ExpectSimulatorDelays(*m_sheet->m_Stored.back().Get(), m_sheet->m_Results, step);
        EXPECT_EQ(finish->LastName()->text().toStdString(), m_sheet->m_strLastName);
        EXPECT_EQ(m_sheet->buttonText(QWizard::BackButton), "More");
        Picture(*m_sheet, step, "measure-finish");
    }

    // The measurement's start is the device's latency and its end the floor reflection, within
    // a sample. Each driver's response (counted from the start of the period, as the device
    // recorded it) lies where the simulator put it: its cross-correlation with the simulator's
    // own response of that driver peaks within 0.03 ms of no lag, which the drivers' different
    // delays make fail for drivers mixed up.
    static void ExpectSimulatorDelays(IMeasurement& m, const numrt::Array& results,
                                      const std::string& step)
    {
        LONG rate = 0;
        float start = 0, end = 0;
        m.get_SampleRate(&rate);
        m.get_MeasureStart(&start);
        m.get_MeasureEnd(&end);
        ASSERT_GT(rate, 0);
        const double msPerSample = 1000.0 / rate;
        const SpeakerRoom room = SpeakerRoom::ThreeWayStereo();
        const double latency = SpeakerRoom::LatencySamples(rate) * msPerSample;
        std::printf("[measurement] %s start %.3f ms (simulator %.3f), end %.3f ms\n", step.c_str(),
                    start, latency, end);
        EXPECT_NEAR(start, latency, msPerSample);
        ASSERT_EQ(results.cols(), 3);
        // The measurement's columns are the woofer, the tweeter and the mid-range, in the order
        // the wizard measures them; the left speaker's are outputs 0, 4 and 2, the right's 1, 5
        // and 3.
        const int side = step == "1" ? 0 : 1;
        const int outputOfColumn[3] = {side, side + 4, side + 2};
        const int n = 2 * rate;
        for (int driver = 0; driver < 3; ++driver) {
            SCOPED_TRACE(driver);
            const int output = outputOfColumn[driver];
            const std::vector<double> model = room.Response(output, n, rate);
            const auto correlation = [&](int lag) {
                double sum = 0.0;
                for (int t = std::max(0, -lag); t < results.rows() && t + lag < n; ++t)
                    sum +=
                        results.value(t + 1, driver + 1) * model[static_cast<std::size_t>(t + lag)];
                return sum;
            };
            const int span = static_cast<int>(0.5 * rate / 1000.0); // 0.5 ms either way
            std::vector<double> c;
            for (int lag = -span; lag <= span; ++lag)
                c.push_back(correlation(lag));
            const auto peak = static_cast<int>(
                std::max_element(c.begin(), c.end(),
                                 [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
                c.begin());
            double lag = peak - span;
            if (peak > 0 && peak + 1 < static_cast<int>(c.size())) {
                // The peak between samples, from the parabola through it and its neighbours.
                const double a = c[static_cast<std::size_t>(peak - 1)],
                             b = c[static_cast<std::size_t>(peak)],
                             d = c[static_cast<std::size_t>(peak + 1)];
                if (a - 2 * b + d != 0.0)
                    lag += 0.5 * (a - d) / (a - 2 * b + d);
            }
            // The driver's own delay: its arrival less the latency and the flight to the
            // microphone.
            const OutputModel& o = room.outputs[static_cast<std::size_t>(output)];
            const double flight = o.distanceM / SpeakerRoom::kSpeedOfSound * 1000.0;
            const double arrival = room.DirectArrival(output, rate) * msPerSample;
            const double measured = arrival - lag * msPerSample - latency - flight;
            std::printf("[delay] %s driver %d (output %d): %.3f ms measured, %.3f ms in the "
                        "simulator\n",
                        step.c_str(), driver, output, measured, o.delayMs);
            EXPECT_NEAR(measured, o.delayMs, 0.03);
        }
        // The analysis places the floor reflection from the microphone's distance and height
        // alone: after the latency, as a driver without a delay of its own has it.
        SpeakerRoom undelayed = room;
        undelayed.outputs[static_cast<std::size_t>(side)].delayMs = 0.0;
        EXPECT_NEAR(end, undelayed.ReflectionArrival(side, rate) * msPerSample, msPerSample);
    }

    // The serial and configuration pages: a new speaker of the serial at `position`.
    void SerialAndPosition(const std::string& step, const QString& serial, int position,
                           const char* shown)
    {
        auto* page = dynamic_cast<CSpkrMeasureWizSN*>(m_sheet->currentPage());
        ASSERT_NE(page, nullptr) << m_sheet->currentId();
        page->SerialCombo()->lineEdit()->clear();
        QTest::keyClicks(page->SerialCombo()->lineEdit(), serial);
        ASSERT_TRUE(page->isComplete());
        Picture(*m_sheet, step, "measure-serial");
        auto* config = Next<CSpkrMeasureWizCfg>(kPageConfig);
        ASSERT_NE(config, nullptr);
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
        m_fileAnswers.push_back(
            (fs::path(m_private.Folders().documentsFolder) / "E2E.pqd").string());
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
        EXPECT_EQ(params->ManufacturerCombo()->currentText(), "Test Maker");
        EXPECT_EQ(params->ModelCombo()->currentText(), "TM-3");
        Picture(*m_sheet, "1", "measure-params");
        ASSERT_NE(Next<CWizardPage>(kPageFreq), nullptr);
        EXPECT_EQ(m_sheet->ConfigID(), PQ_TRIAMP);
        Picture(*m_sheet, "1", "measure-limits");
        ASSERT_NE(Next<CSpkrMeasureWizSN>(kPageSerial), nullptr);
        SerialAndPosition("1", "0001", kPositionLeft, "Left Speaker");
        MeasureAndAccept("1");
    }

    // Step 2: "More", the same model at the right position.
    void MeasureRightWithMore()
    {
        ASSERT_TRUE(m_sheet);
        m_sheet->button(QWizard::BackButton)->click();
        QCoreApplication::processEvents();
        ASSERT_TRUE(Until([&] { return m_sheet->currentId() != kPageFinish; }));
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

    // Step 3: the finish page's "Calibrate Measurement" hands both measurements to the
    // calibration wizard, whose Finish makes the template and opens its speaker design.
    void CalibrateBothMeasurements()
    {
        ASSERT_TRUE(m_sheet);
        m_measurements = m_sheet->m_Stored;
        ASSERT_EQ(m_measurements.size(), 2u);
        auto* finish = dynamic_cast<CSpkrMeasureWizFnsh*>(m_sheet->currentPage());
        ASSERT_NE(finish, nullptr);
        ASSERT_TRUE(finish->Calibrate()->isEnabled());
        finish->Calibrate()->click();
        EXPECT_EQ(finish->Choice(), 1);
        const int designs = Project()->GetDesignCount();
        m_sheet->button(QWizard::FinishButton)->click();
        ASSERT_TRUE(Until([&] { return m_sheet.isNull() || !m_sheet->isVisible(); }));
        ASSERT_TRUE(Until([] { return CSpkrAnalysisWiz::Open() != nullptr; }, 10000))
            << testing::PrintToString(m_boxes);
        QPointer<CSpkrAnalysisWiz> wiz = CSpkrAnalysisWiz::Open();
        wiz->resize(640, 540);
        // Both are of the tri-amp configuration, so it is taken without asking.
        ASSERT_EQ(wiz->PresetItems().size(), 2u);
        EXPECT_TRUE(wiz->m_bConfigAgreed);
        EXPECT_EQ(wiz->m_nConfig, PQ_TRIAMP);
        Picture(*wiz, "3", "calibration-project");
        wiz->next();
        ASSERT_EQ(wiz->currentId(), CSpkrAnalysisWiz::kPageMeas);
        auto* meas = dynamic_cast<CSpkrAnalysisWizMeas*>(wiz->currentPage());
        ASSERT_NE(meas, nullptr);
        EXPECT_EQ(meas->Checked().size(), 2u);
        meas->Tree().ExpandEverything();
        Picture(*wiz, "3", "calibration-measurements");
        wiz->next();
        ASSERT_EQ(wiz->currentId(), CSpkrAnalysisWiz::kPageName);
        EXPECT_TRUE(wiz->m_bSeveralMeasurements);
        auto* name = dynamic_cast<CSpkrAnalysisWizName*>(wiz->currentPage());
        ASSERT_NE(name, nullptr);
        const std::string proposed = name->NameEdit()->text().toStdString();
        std::printf("[calibration] proposed template name \"%s\"\n", proposed.c_str());
        // The maker and model both measurements share, '/' made '_'.
        EXPECT_EQ(proposed, "Test Maker_TM-3 Template 1");
        Picture(*wiz, "3", "calibration-name");
        wiz->next();
        ASSERT_EQ(wiz->currentId(), CSpkrAnalysisWiz::kPageFinish);
        auto* last = dynamic_cast<CSpkrAnalysisWizFnsh*>(wiz->currentPage());
        ASSERT_NE(last, nullptr);
        // The estimated crossovers, each in its window of the tri-amp speaker.
        std::vector<double> crossovers;
        QTreeWidget* list = last->Parameters();
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            if (list->topLevelItem(row)->text(0).startsWith("Crossover frequency"))
                crossovers.push_back(
                    list->topLevelItem(row)->text(1).section(' ', 0, 0).toDouble());
        std::printf("[calibration] crossovers %s\n", testing::PrintToString(crossovers).c_str());
        ASSERT_EQ(crossovers.size(), 2u);
        std::sort(crossovers.begin(), crossovers.end());
        m_crossovers = crossovers;
        EXPECT_GE(crossovers[0], 100.0);
        EXPECT_LE(crossovers[0], 1500.0);
        EXPECT_GE(crossovers[1], 2000.0);
        EXPECT_LE(crossovers[1], 4000.0);
        Picture(*wiz, "3", "calibration-finish");
        ASSERT_TRUE(wiz->button(QWizard::FinishButton)->isVisible());
        wiz->button(QWizard::FinishButton)->click();
        ASSERT_TRUE(Until([&] { return wiz.isNull(); }, 10000));
        ASSERT_EQ(Project()->GetDesignCount(), designs + 1);
        m_design = dynamic_cast<CDesignSpkr*>(Project()->GetDesign(designs));
        ASSERT_NE(m_design, nullptr);
        EXPECT_EQ(NameOf(m_design->GetDesign()), proposed);
        ASSERT_TRUE(Until([&] { return m_design->GetDesignFrame() != nullptr; }, 10000));
        EXPECT_TRUE(m_design->IsProcessRunning());
        DesignFrameOf(*m_design)->resize(1100, 700);
        // The design opens on its first chart, with the measured impulses in view: the view
        // zooms onto the first impulse once the worker's results have come.
        CDesignChartView* anechoic = nullptr;
        for (QWidget* widget : DesignFrameOf(*m_design)->findChildren<QWidget*>())
            if (auto* view = dynamic_cast<CDesignChartView*>(widget);
                view && view->GetDesignChart().GetKind() == design_rules::kAnechoic)
                anechoic = view;
        ASSERT_NE(anechoic, nullptr);
        EXPECT_TRUE(anechoic->isVisible());
        EXPECT_GT(anechoic->GetDesignChart().GetPlotCount(), 1);
        EXPECT_TRUE(
            Until([&] { return anechoic->GetChartCtrl()->GetAxes().m_fXMax < 100.0f; }, 120000))
            << "x to " << anechoic->GetChartCtrl()->GetAxes().m_fXMax << " ms";
        Picture(*DesignFrameOf(*m_design), "3", "design-opened");
    }

    // Step 4: the step bar's Finish on the limits step opens the correction wizard, whose full
    // design fills a new correction set.
    void DesignCorrectionsWithTheWizard()
    {
        CDesignSpkr* design = m_design;
        ASSERT_NE(design, nullptr);
        CDesignSpkrDlgBarHld* bar = SpeakerStepBarOf(*design);
        ASSERT_NE(bar, nullptr);
        const CommandTargetId target = design->GetTargetId();
        // Next through the steps as the user clicks it, up to the limits step.
        while (bar->GetCurrentStep() != kStepLimits) {
            const int from = bar->GetCurrentStep();
            QToolButton* next = bar->CurrentDialog()->Button(ID_STEP_NEXT);
            ASSERT_NE(next, nullptr);
            ASSERT_TRUE(EnabledOnBar(*bar, next, 300000)) << "step " << from;
            next->click();
            QCoreApplication::processEvents();
            ASSERT_NE(bar->GetCurrentStep(), from);
        }
        ASSERT_TRUE(
            Until([&] { return InOrder(m_poster.PostsTo(target), {ID_DESIGN_TARGET}); }, 300000));
        Picture(*DesignFrameOf(*design), "4", "design-limits");
        QToolButton* finish = bar->CurrentDialog()->Button(ID_STEP_FINISH);
        ASSERT_NE(finish, nullptr);
        ASSERT_TRUE(EnabledOnBar(*bar, finish, 300000));
        finish->click();
        ASSERT_TRUE(Until([] { return CCorrectionWiz::Open() != nullptr; }, 10000))
            << testing::PrintToString(m_boxes);
        QPointer<CCorrectionWiz> wiz = CCorrectionWiz::Open();
        wiz->resize(600, 480);
        auto* param = dynamic_cast<CCorrectionWizParam*>(wiz->currentPage());
        ASSERT_NE(param, nullptr);
        EXPECT_TRUE(param->NewSetButton()->isChecked());
        EXPECT_EQ(param->SetNameEdit()->text(), "Correction set 1");
        Picture(*wiz, "4", "correction-parameters");
        wiz->next();
        ASSERT_EQ(wiz->currentId(), CCorrectionWizModel::kProgress);
        auto* progress = dynamic_cast<CCorrectionWizProgress*>(wiz->currentPage());
        ASSERT_NE(progress, nullptr);
        ASSERT_TRUE(Until(
            [&] { return (progress->Progress().Buttons() & (PSWIZB_NEXT | PSWIZB_FINISH)) != 0; },
            300000));
        EXPECT_EQ(design->GetWorker()->GetErrorText(), "");
        EXPECT_EQ(progress->ProgressBar()->value(), 100);
        Picture(*wiz, "4", "correction-progress");
        ASSERT_TRUE(Until(
            [&] {
                return InOrder(m_poster.PostsTo(target),
                               {ID_DESIGN_CORRECTIONS, ID_DESIGN_CORRECTION_DISPLAY});
            },
            300000));
        const std::vector<UINT> posts = m_poster.PostsTo(target);
        EXPECT_TRUE(InOrder(posts, {ID_DESIGN_CROSSOVERS, ID_DESIGN_DISPLAY, ID_DESIGN_TARGET,
                                    ID_DESIGN_CORRECTIONS, ID_DESIGN_CORRECTION_DISPLAY}))
            << testing::PrintToString(posts);
        // A flagged result shows the after-error page before Finish.
        if (wiz->button(QWizard::NextButton)->isVisible()) {
            wiz->next();
            ASSERT_EQ(wiz->currentId(), CCorrectionWizModel::kPostError);
            Picture(*wiz, "4", "correction-after-error");
        }
        std::printf("[correction] partial %d limit warning %d\n", wiz->Model().PartialFlag(),
                    wiz->Model().LimitWarning());
        wiz->button(QWizard::FinishButton)->click();
        ASSERT_TRUE(Until([&] { return wiz.isNull() && !IsCorrectionWizOpen(); }, 10000));
        ASSERT_TRUE(Until(
            [&] {
                return CorrectionSets() == 1 && !design->IsResultPending() &&
                       CalibratedCorrections() == 2;
            },
            300000))
            << "sets " << CorrectionSets();
        ExpectCorrectionSet();
        Picture(*DesignFrameOf(*design), "4", "design");
    }

    // The corrections of the first set that have their calibrated response.
    int CalibratedCorrections()
    {
        com::ComPtr<ISpkrCorrectionGroups> sets;
        com::ComPtr<ISpkrCorrectionGroup> set;
        com::ComPtr<ISpkrCorrectionLinks> links;
        LONG count = 0;
        if (FAILED(m_design->GetDesign()->get_SpkrCorrectionGroups(sets.Put())) ||
            FAILED(sets->get_Item(1, set.Put())) ||
            FAILED(set->get_SpkrCorrectionLinks(links.Put())) || FAILED(links->get_Count(&count)))
            return 0;
        int calibrated = 0;
        for (LONG k = 1; k <= count; ++k) {
            com::ComPtr<ISpkrCorrectionLink> link;
            com::ComPtr<ICorrection> correction;
            com::ComVariant data;
            if (SUCCEEDED(links->get_Item(k, link.Put())) &&
                SUCCEEDED(link->get_Correction(correction.Put())) &&
                SUCCEEDED(correction->get_Data2(&data)) && (V_VT(&data) & VT_ARRAY) != 0)
                ++calibrated;
        }
        return calibrated;
    }

    long CorrectionSets()
    {
        com::ComPtr<ISpkrCorrectionGroups> sets;
        if (!m_design || FAILED(m_design->GetDesign()->get_SpkrCorrectionGroups(sets.Put())))
            return -1;
        LONG count = 0;
        sets->get_Count(&count);
        return count;
    }

    static std::string NameOf(IUnknown* item)
    {
        com::ComBstr name;
        const auto collectable = com::QueryAs<_Collectable>(item);
        if (!collectable || FAILED(collectable->get_Name(name.Put())) || !name.Get())
            return {};
        return com::Utf8FromBstr(name.Get());
    }

    // "Correction set 1" holds a correction for each measurement, in their order.
    void ExpectCorrectionSet()
    {
        com::ComPtr<ISpkrCorrectionGroups> sets;
        ASSERT_EQ(m_design->GetDesign()->get_SpkrCorrectionGroups(sets.Put()), S_OK);
        com::ComPtr<ISpkrCorrectionGroup> set;
        ASSERT_EQ(sets->get_Item(1, set.Put()), S_OK);
        EXPECT_EQ(NameOf(set.Get()), "Correction set 1");
        com::ComPtr<ISpkrCorrectionLinks> links;
        ASSERT_EQ(set->get_SpkrCorrectionLinks(links.Put()), S_OK);
        LONG count = 0;
        ASSERT_EQ(links->get_Count(&count), S_OK);
        ASSERT_EQ(count, 2);
        m_corrections.clear();
        for (LONG k = 1; k <= count; ++k) {
            com::ComPtr<ISpkrCorrectionLink> link;
            ASSERT_EQ(links->get_Item(k, link.Put()), S_OK);
            com::ComPtr<ICorrection> correction;
            ASSERT_EQ(link->get_Correction(correction.Put()), S_OK);
            // Named within its own speaker's corrections: each speaker's first.
            EXPECT_EQ(NameOf(correction.Get()), "Correction Filter 1");
            com::ComPtr<IMeasurement> of;
            ASSERT_EQ(correction->get_Measurement(of.Put()), S_OK);
            EXPECT_TRUE(
                com::IsSameObject(of.Get(), m_measurements[static_cast<std::size_t>(k - 1)].Get()));
            m_corrections.push_back(correction);
        }
    }

    // Step 5: the new-configuration wizard, then each side's output sheet given its correction.
    void NewConfigurationWithCorrections()
    {
        ASSERT_TRUE(Frame().Router().Run(ID_CONFIGURE));
        QPointer<CBoxCfgWiz> wizard = CBoxCfgWiz::Open();
        ASSERT_TRUE(wizard);
        wizard->resize(600, 460);
        Picture(*wizard, "5", "config-project");
        wizard->button(QWizard::NextButton)->click();
        Picture(*wizard, "5", "config-oldnew");
        wizard->button(QWizard::NextButton)->click();
        auto* name = dynamic_cast<CBoxCfgWizName*>(wizard->currentPage());
        ASSERT_NE(name, nullptr);
        name->NameEdit()->clear();
        QTest::keyClicks(name->NameEdit(), "E2E Stereo");
        Choose(name->ModeList(), "Tri-amp");
        Picture(*wizard, "5", "config-name");
        wizard->button(QWizard::NextButton)->click();
        ASSERT_TRUE(wizard->button(QWizard::FinishButton)->isEnabled());
        Picture(*wizard, "5", "config-finish");
        wizard->button(QWizard::FinishButton)->click();
        ASSERT_TRUE(Until([&] { return wizard.isNull() || !wizard->isVisible(); }));

        CProjectDoc* project = Project();
        ASSERT_EQ(project->GetBoxCfgCount(), 1);
        m_config = dynamic_cast<CBoxCfgSubDoc*>(project->GetBoxCfg(0));
        ASSERT_NE(m_config, nullptr);
        ASSERT_NE(m_config->Frame(), nullptr);
        EXPECT_EQ(m_config->Title(), "E2E Stereo");
        // The left side's first output, then the right's.
        const int outputs[] = {kPositionLeft, kPositionRight};
        for (std::size_t side = 0; side < 2; ++side) {
            SCOPED_TRACE(side);
            std::string caption;
            QTimer::singleShot(0, [&] { ChooseCorrection(m_corrections[side].Get(), caption); });
            CBoxCfgCtrlModel& diagram = m_config->Frame()->GetDiagram()->Model();
            diagram.SelectFilter(1, outputs[side]);
            diagram.OpenProperties();
            ASSERT_FALSE(caption.empty());
            Picture(*m_config->Frame(), "5", "config-window-" + std::to_string(side));
        }
        m_config->Frame()->resize(1100, 720);
        Picture(*m_config->Frame(), "5", "config-diagram");
    }

    // On the open output sheet: the Main Filter's correction, then OK.
    void ChooseCorrection(ICorrection* correction, std::string& caption)
    {
        ASSERT_TRUE(
            Until([] { return dynamic_cast<CBoxCfgPropSht*>(QApplication::activeModalWidget()); },
                  10000));
        QPointer<CBoxCfgPropSht> sheet =
            dynamic_cast<CBoxCfgPropSht*>(QApplication::activeModalWidget());
        // A check that fails below leaves the function: the sheet's modal loop must end too.
        struct RejectOnExit
        {
            QPointer<CBoxCfgPropSht> sheet;
            ~RejectOnExit()
            {
                if (sheet && sheet->isVisible())
                    sheet->reject();
            }
        } closing{sheet};
        caption = sheet->windowTitle().toStdString();
        ASSERT_EQ(sheet->Tabs()->tabText(0), "Main Filter");
        auto* main = dynamic_cast<CBoxCfgPropFilter*>(sheet->Tabs()->widget(0));
        ASSERT_NE(main, nullptr);
        main->Radio(0)->click();
        CBoxCfgPropSCorrDlg* chooser = main->Chooser();
        ASSERT_NE(chooser, nullptr);
        chooser->Tree()->ExpandEverything();
        auto* item = chooser->Model().Tree().FindItem(correction);
        ASSERT_TRUE(item);
        // A click on the correction's box.
        if (!CPelmTreeModel::IsItemChecked(item)) {
            ASSERT_TRUE(chooser->Model().Tree().ToggleByUser(item));
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(chooser->CorrectionLabel()->text().toStdString(), NameOf(correction));
        Picture(*sheet, "5", "output-sheet-" + std::to_string(m_sheetsShown++));
        sheet->accept();
    }

    // Runs the events until the document's job has ended.
    bool JobEnds(CBoxCfgSubDoc& doc)
    {
        return Until(
            [&] {
                CBoxCfgProgressDlg* dialog = doc.ProgressDialog();
                return doc.Worker() && doc.Worker()->IsJobDone() && !doc.Worker()->IsJobRunning() &&
                       (!dialog || !dialog->Progress().IsPolling());
            },
            300000);
    }

    // Whether the document's job ended well; its error text is the program's error otherwise.
    bool JobSucceeded(CBoxCfgSubDoc& doc)
    {
        if (doc.Worker()->GetStageNumber() == -2)
            return true;
        if (m_clearError.empty())
            m_clearError = doc.Worker()->GetErrorText();
        return false;
    }

    std::vector<std::string> StepTexts(CBoxCfgProgressDlg& dialog)
    {
        std::vector<std::string> texts;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            texts.push_back(label->text().toStdString());
        return texts;
    }

    // Step 6: Save All from the configuration window's bar.
    void SaveAllToDevice()
    {
        CBoxCfgFrame* frame = m_config->Frame();
        frame->UpdateCommands();
        QToolButton* save = frame->ToolButton(boxcfg_commands::ID_SAVE_ALL);
        ASSERT_TRUE(save && save->isEnabled());
        save->click();
        ASSERT_NE(m_config->ProgressDialog(), nullptr) << testing::PrintToString(m_boxes);
        ASSERT_TRUE(JobEnds(*m_config));
        ASSERT_TRUE(JobSucceeded(*m_config)) << m_config->Worker()->GetErrorText();
        CBoxCfgProgressDlg* progress = m_config->ProgressDialog();
        ASSERT_NE(progress, nullptr);
        const std::vector<std::string> steps = StepTexts(*progress);
        const char* wanted[] = {"Initializing", "Creating the combined filter sets",
                                "Compressing the filters", "Saving filters to the Tavo",
                                "Configuration complete"};
        for (const char* text : wanted)
            EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [&](const std::string& s) {
                return s.find(text) != std::string::npos;
            })) << text;
        Picture(*progress, "6", "progress-complete");
        // What was packed, for the read-back.
        m_packed.clear();
        for (int f = 0; f < 24; ++f) {
            const numrt::Array& x = m_config->Worker()->GetFilter(f / 6, f % 6, 1);
            m_packed.emplace_back(x.realData(), x.realData() + x.numel());
        }
        m_scale = m_config->Worker()->GetPackingScale();
        m_usedWords = m_config->Worker()->GetFlashBlock()->UsedWords();
        progress->close();
    }

    // devsim's own record: the command lines it read and its program area 0.
    void ReadDeviceRecord(std::vector<std::string>& lines, std::vector<std::uint32_t>& area)
    {
        const std::string base = m_private.Folder().File("device");
        std::filesystem::remove(base + ".lines");
        std::filesystem::remove(base + ".area0");
        std::filesystem::remove(base + ".faults");
        m_devsim.Signal(SIGUSR1);
        ASSERT_TRUE(Until(
            [&] { return fs::exists(base + ".lines") && fs::exists(base + ".area0"); }, 20000))
            << "devsim running " << m_devsim.Running() << ": "
            << testing::PrintToString(FileBytes(m_private.Folder().File("devsim.log")));
        std::ifstream in(base + ".lines");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        area = FileWords(base + ".area0");
    }

    static std::vector<std::uint32_t> FileWords(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
        std::vector<std::uint32_t> words(bytes.size() / 4);
        if (!words.empty())
            std::memcpy(words.data(), bytes.data(), words.size() * 4);
        return words;
    }
    // Where the program left a file of its own, below the run's folders; empty when nowhere.
    fs::path Found(const std::string& name) const
    {
        for (const auto& entry : fs::recursive_directory_iterator(m_private.Folder().Path()))
            if (entry.path().filename() == name)
                return entry.path();
        return {};
    }
    static std::vector<char> FileBytes(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }

    // Step 6's device side: the image by XMODEM into area 0, the 40 equaliser words, the save
    // and filtering back on.
    void ExpectDeviceWrite()
    {
        std::vector<std::string> lines;
        ReadDeviceRecord(lines, m_area);
        char pwrite[64];
        std::snprintf(pwrite, sizeof pwrite, "Pwrite 0x%08x 0x00000000", m_usedWords);
        auto find = [&](const std::string& prefix, std::size_t from = 0) {
            for (std::size_t i = from; i < lines.size(); ++i)
                if (lines[i].rfind(prefix, 0) == 0)
                    return i;
            return lines.size();
        };
        const std::size_t write = find(pwrite);
        std::vector<std::string> writes;
        for (const std::string& line : lines)
            if (line.find("write") != std::string::npos || line.rfind("Save", 0) == 0 ||
                line.rfind("Benable", 0) == 0 || line.rfind("Pwrite", 0) == 0)
                writes.push_back(line);
        ASSERT_LT(write, lines.size()) << pwrite << "\n" << testing::PrintToString(writes);
        int ewrites = 0;
        for (std::size_t i = write; i < lines.size(); ++i)
            ewrites += lines[i].rfind("Ewrite", 0) == 0 ? 1 : 0;
        EXPECT_EQ(ewrites, 40);
        const std::size_t save = find("Save 0x00000000", write);
        EXPECT_LT(save, lines.size());
        const std::size_t on = find("Benable", save);
        ASSERT_LT(on, lines.size()) << "filtering is not turned back on";
        EXPECT_EQ(lines[on].rfind("Benable 0x00000000", 0), std::string::npos) << lines[on];
        EXPECT_EQ(m_area.size(), static_cast<std::size_t>(m_usedWords));
    }

    // --- What the written image does to the speakers ------------------------------------------

    // One flash coefficient: sign, 4-bit exponent of bias 7, 11-bit mantissa (subnormal at 0).
    static double Flash16Value(std::uint32_t code)
    {
        const double sign = (code & 0x8000) != 0 ? -1.0 : 1.0;
        const int exponent = static_cast<int>((code >> 11) & 0xF);
        const double mantissa = static_cast<double>(code & 0x7FF);
        if (exponent == 0)
            return sign * std::ldexp(mantissa, -17);
        return sign * std::ldexp(1.0 + mantissa / 2048.0, exponent - 7);
    }

    // The taps of every bank's six outputs as the device plays a configuration image, decoded
    // here from the image format alone: the filter-entry table after the header (count in the
    // low half, offset in the high), the coefficient pairs back to back in slot order, the
    // per-slot scales, the layout's filter map, and the layout word's left, right and
    // subwoofer masks giving each bank's filters their outputs in that order.
    using BankTaps = std::array<std::array<std::vector<double>, 6>, 4>;
    static BankTaps DecodeConfigurationImage(const std::vector<std::uint32_t>& image)
    {
        BankTaps banks;
        const auto word = [&](std::size_t i) { return i < image.size() ? image[i] : 0u; };
        const std::uint32_t version = word(0);
        const std::size_t headers[] = {262, 292, 298, 326};
        if (version < 2 || version > 5) {
            ADD_FAILURE() << "layout version " << version;
            return banks;
        }
        const std::size_t table = headers[version - 2], coefficients = table + 48;
        const auto slotOf = [&](int filter) {
            if (version != 5)
                return filter;
            const std::uint32_t map = word(309 + static_cast<std::size_t>(filter) / 2);
            return static_cast<int>(filter % 2 != 0 ? map >> 16 : map & 0xFFFF) - 1;
        };
        const auto taps = [&](int slot) {
            std::size_t start = 0;
            for (int s = 0; s < slot; ++s)
                start += (word(table + static_cast<std::size_t>(s)) & 0xFFFF) / 2;
            const std::uint32_t entry = word(table + static_cast<std::size_t>(slot));
            const std::uint32_t count = entry & 0xFFFF, offset = entry >> 16;
            double scale = 1.0;
            if (version >= 3) {
                const std::uint32_t pair = word(268 + static_cast<std::size_t>(slot) / 2);
                scale = Flash16Value(slot % 2 != 0 ? pair >> 16 : pair & 0xFFFF);
            }
            std::vector<double> x(offset + count, 0.0);
            for (std::uint32_t j = 0; j < count / 2; ++j) {
                const std::uint32_t pair = word(coefficients + start + j);
                x[offset + 2 * j] = Flash16Value(pair & 0xFFFF) * scale;
                x[offset + 2 * j + 1] = Flash16Value(pair >> 16) * scale;
            }
            return x;
        };
        std::vector<int> outputs;
        const std::uint32_t layout = word(2);
        for (const int shift : {16, 8, 0})
            for (int bit = 0; bit < 6; ++bit)
                if ((layout >> shift & (1u << bit)) != 0 &&
                    std::find(outputs.begin(), outputs.end(), bit) == outputs.end())
                    outputs.push_back(bit);
        for (int output = 0; output < 6; ++output)
            if (std::find(outputs.begin(), outputs.end(), output) == outputs.end())
                outputs.push_back(output);
        for (int bank = 0; bank < 4; ++bank)
            for (int k = 0; k < 6; ++k) {
                const int slot = slotOf(bank * 6 + k);
                if (slot >= 0 && slot < 48)
                    banks[static_cast<std::size_t>(bank)]
                         [static_cast<std::size_t>(outputs[static_cast<std::size_t>(k)])] =
                             taps(slot);
            }
        return banks;
    }

    // How far a speaker's level strays from flat over a band: its largest and its RMS
    // departure from the band's mean level, in dB.
    struct Flatness
    {
        double maxDb = 0.0;
        double rmsDb = 0.0;
    };
    static Flatness FlatnessOf(const std::vector<double>& levelsDb)
    {
        double mean = 0.0;
        for (double level : levelsDb)
            mean += level / static_cast<double>(levelsDb.size());
        Flatness flat;
        for (double level : levelsDb) {
            flat.maxDb = std::max(flat.maxDb, std::fabs(level - mean));
            flat.rmsDb += (level - mean) * (level - mean) / static_cast<double>(levelsDb.size());
        }
        flat.rmsDb = std::sqrt(flat.rmsDb);
        return flat;
    }

    // A speaker's three outputs summed, each the simulator's driver without its floor
    // reflection, through its filter of `bank` when one is given, at log-spaced whole-hertz
    // points over [100 Hz, 10 kHz]; levels in dB.
    static std::vector<double> SpeakerLevels(const std::array<int, 3>& outputs, int rate,
                                             const std::array<std::vector<double>, 6>* bank)
    {
        SpeakerRoom room = SpeakerRoom::ThreeWayStereo();
        room.positionModes.clear();
        for (OutputModel& o : room.outputs)
            o.reflection = 0.0;
        std::array<std::vector<std::complex<double>>, 6> drivers;
        for (const int o : outputs)
            drivers[static_cast<std::size_t>(o)] = room.Spectrum(o, rate, rate);
        const int points = 161;
        std::vector<double> levels;
        for (int p = 0; p < points; ++p) {
            const int hz =
                static_cast<int>(std::lround(100.0 * std::pow(100.0, p / double(points - 1))));
            std::complex<double> sum = 0.0;
            for (const int o : outputs) {
                std::complex<double> h =
                    drivers[static_cast<std::size_t>(o)][static_cast<std::size_t>(hz)];
                if (bank != nullptr) {
                    // The filter's response at hz, by Horner's rule in z^-1.
                    const std::vector<double>& x = (*bank)[static_cast<std::size_t>(o)];
                    const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * hz / rate);
                    std::complex<double> g = 0.0;
                    for (std::size_t t = x.size(); t-- > 0;)
                        g = g * z + x[t];
                    h *= g;
                }
                sum += h;
            }
            levels.push_back(20.0 * std::log10(std::abs(sum) + 1e-30));
        }
        return levels;
    }

    // The corrections of the written image, decoded from the device's own copy and played on
    // the simulator's drivers, make each speaker flat: within 0.9 dB and 0.35 dB RMS over
    // 100 Hz to 10 kHz, and at least 0.5 dB RMS flatter than the drivers alone.
    void ExpectFlatSpeakersFromTheImage()
    {
        LONG rate = 0;
        ASSERT_EQ(m_measurements.front()->get_SampleRate(&rate), S_OK);
        const BankTaps banks = DecodeConfigurationImage(m_area);
        const std::pair<const char*, std::array<int, 3>> speakers[] = {{"left", {0, 2, 4}},
                                                                       {"right", {1, 3, 5}}};
        for (const auto& [name, outputs] : speakers) {
            SCOPED_TRACE(name);
            const Flatness before = FlatnessOf(SpeakerLevels(outputs, rate, nullptr));
            const Flatness after = FlatnessOf(SpeakerLevels(outputs, rate, &banks[kCorrectedBank]));
            std::printf("[acoustic] %s speaker 100 Hz to 10 kHz: %.2f dB max, %.2f dB RMS "
                        "before; %.2f dB max, %.2f dB RMS through the image\n",
                        name, before.maxDb, before.rmsDb, after.maxDb, after.rmsDb);
            EXPECT_LE(after.maxDb, 0.9);
            EXPECT_LE(after.rmsDb, 0.35);
            EXPECT_GE(before.rmsDb - after.rmsDb, 0.5);
        }
    }

    // After a Save All that failed: the device holds the image it had before, or the whole new
    // one, never a part.
    void ExpectNoHalfImage()
    {
        std::vector<std::string> lines;
        std::vector<std::uint32_t> area;
        ReadDeviceRecord(lines, area);
        std::vector<std::uint32_t> image;
        CFilterFlashBlock* flash =
            m_config && m_config->Worker() ? m_config->Worker()->GetFlashBlock() : nullptr;
        if (flash && flash->Length() > 0)
            image.assign(flash->Image(),
                         flash->Image() + std::min(flash->UsedWords(), flash->Length()));
        std::printf("[faulty line] after the failed Save All the device holds %zu words: %s\n",
                    area.size(),
                    area == m_areaBefore ? "its image from before"
                    : area == image      ? "the whole new image"
                                         : "neither");
        EXPECT_TRUE(area == m_areaBefore || area == image);
    }

    // Step 7: Export to a file, then the control panel reads the filters back from the device.
    void ExportAndReadBack()
    {
        m_exported = m_private.Folder().File("exported.bin");
        m_fileAnswers.push_back(m_exported);
        CBoxCfgFrame* frame = m_config->Frame();
        frame->UpdateCommands();
        // Export is the window's menu command.
        ASSERT_TRUE(frame->RunCommand(boxcfg_commands::ID_EXPORT));
        ASSERT_TRUE(JobEnds(*m_config));
        ASSERT_TRUE(JobSucceeded(*m_config)) << m_config->Worker()->GetErrorText();
        if (CBoxCfgProgressDlg* dialog = m_config->ProgressDialog())
            dialog->close();

        auto* window =
            dynamic_cast<CControlPanelWindow*>(m_program->Workspace().ControlPanel().Window());
        ASSERT_NE(window, nullptr);
        CBoxCfgSubDoc& panel = window->Document();
        m_program->Workspace().ShowControlPanel();
        panel.OnRefreshFilters();
        ASSERT_TRUE(JobEnds(panel));
        ASSERT_TRUE(JobSucceeded(panel)) << panel.Worker()->GetErrorText();
        CBoxCfgProgressDlg* progress = panel.ProgressDialog();
        ASSERT_NE(progress, nullptr);
        const std::vector<std::string> steps = StepTexts(*progress);
        EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [](const std::string& s) {
            return s.find("Filter read complete") != std::string::npos;
        })) << testing::PrintToString(steps);
        Picture(*progress, "7", "progress-read");
        progress->close();
        if (window->Frame()) {
            window->Frame()->showMaximized();
            Picture(*window->Frame(), "7", "control-panel");
        }

        // The image in the device, the exported one and the program's own copies agree.
        // The bank-name records (words 6 to 261) carry the configuration's modification time,
        // which each job writes anew; every other word is the same.
        const auto sameBesideNames = [](const std::vector<std::uint32_t>& a,
                                        const std::vector<std::uint32_t>& b) {
            if (a.size() != b.size() || a.size() < 262)
                return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if ((i < 6 || i >= 262) && a[i] != b[i])
                    return false;
            return true;
        };
        const std::vector<std::uint32_t> exported = FileWords(m_exported);
        EXPECT_TRUE(sameBesideNames(exported, m_area));
        const fs::path written = Found("veskel_write.bin");
        const fs::path read = Found("veskel_read.bin");
        // The program keeps its own copy of what it wrote only for the partner's devices; for
        // this one the exported image stands for it.
        const fs::path image = written.empty() ? fs::path(m_exported) : written;
        ASSERT_FALSE(read.empty());
        EXPECT_TRUE(sameBesideNames(FileWords(image), m_area)) << image;
        // The copy of the image read back is the device's image word for word: the one job 1
        // wrote, bank names included.
        const std::vector<std::uint32_t> readWords = FileWords(read);
        std::printf("[read back] %zu words read, %zu written\n", readWords.size(), m_area.size());
        EXPECT_TRUE(readWords == m_area);
        // Each filter read back is the one packed, within the packing, and in its place.
        for (int f = 0; f < 24; ++f) {
            SCOPED_TRACE(f);
            const numrt::Array& final = panel.Worker()->GetFinalFilters(f / 6);
            ASSERT_EQ(final.cols(), 6);
            const auto& want = m_packed[static_cast<std::size_t>(f)];
            double peak = 0, worst = 0;
            for (double v : want)
                peak = std::max(peak, std::fabs(v));
            for (int t = 0; t < final.rows(); ++t) {
                const double got = final.value(t + 1, f % 6 + 1) * m_scale;
                const double expect =
                    t < static_cast<int>(want.size()) ? want[static_cast<std::size_t>(t)] : 0.0;
                worst = std::max(worst, std::fabs(got - expect));
            }
            EXPECT_LE(worst, 2e-3 * std::max(peak, 1e-3)) << "peak " << peak;
        }
    }

    // How far a driver's response strays from a flat target over [low, high] Hz: the RMS of its
    // level in dB about the band's mean, from a direct transform of the impulse response.
    static double BandDeviationDb(const std::vector<double>& impulse, double rate, double low,
                                  double high)
    {
        const int points = 24;
        std::vector<double> levels;
        for (int k = 0; k < points; ++k) {
            const double f = low * std::pow(high / low, k / double(points - 1));
            double re = 0, im = 0;
            for (std::size_t t = 0; t < impulse.size(); ++t) {
                const double phase = 2 * M_PI * f * static_cast<double>(t) / rate;
                const double x = impulse[t];
                re += x * std::cos(phase);
                im -= x * std::sin(phase);
            }
            levels.push_back(10 * std::log10(re * re + im * im + 1e-30));
        }
        double mean = 0;
        for (double level : levels)
            mean += level / points;
        double sum = 0;
        for (double level : levels)
            sum += (level - mean) * (level - mean);
        return std::sqrt(sum / points);
    }

    // Step 8: "Verify Results" on the design's correction step measures the left speaker again
    // through its correction's filters in the device; the woofer's deviation before and after.
    void VerifyLeftWoofer()
    {
        ASSERT_NE(m_design, nullptr);
        CDesignSpkrDlgBarHld* bar = SpeakerStepBarOf(*m_design);
        ASSERT_NE(bar, nullptr);
        std::printf("[verification] step bar at step %d\n", bar->GetCurrentStep());
        ASSERT_GT(bar->GetCurrentStep(), kStepResultsBase);
        auto* verify =
            dynamic_cast<QAbstractButton*>(bar->CurrentDialog()->Control(ID_VERIFY_RESULTS));
        ASSERT_NE(verify, nullptr);
        ASSERT_TRUE(EnabledOnBar(*bar, verify, 30000));
        verify->click();
        ASSERT_TRUE(Until([] { return CVerifyCorrMeasWiz::OpenSheet() != nullptr; }, 10000))
            << testing::PrintToString(m_boxes);
        QPointer<CVerifyCorrMeasWiz> sheet = CVerifyCorrMeasWiz::OpenSheet();
        sheet->resize(720, 580);
        ASSERT_EQ(sheet->PageCount(), 7);
        Picture(*sheet, "8", "verification-welcome");
        const auto next = [&](int page) {
            sheet->button(QWizard::NextButton)->click();
            QCoreApplication::processEvents();
            EXPECT_EQ(sheet->currentId(), page);
            return sheet->currentId() == page;
        };
        ASSERT_TRUE(next(1));
        // The first correction not yet verified is the left speaker's.
        EXPECT_TRUE(com::IsSameObject(sheet->Verify().m_pCorrection.Get(), m_corrections[0].Get()));
        Picture(*sheet, "8", "verification-select");
        ASSERT_TRUE(next(2));
        auto* config = dynamic_cast<CSpkrMeasureWizCfg*>(sheet->currentPage());
        ASSERT_NE(config, nullptr);
        config->Diagram()->Model().SelectFilter(1, kPositionLeft);
        ASSERT_TRUE(config->isComplete());
        Picture(*sheet, "8", "verification-config");
        ASSERT_TRUE(next(3));
        auto* level = dynamic_cast<CSpkrMeasureWizLev*>(sheet->currentPage());
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(Until([&] { return level->Model().Playing(); }, 300000));
        Picture(*sheet, "8", "verification-level");
        ASSERT_TRUE(next(4));
        auto* measure = dynamic_cast<CVerifyCorrMeasMeasure*>(sheet->currentPage());
        ASSERT_NE(measure, nullptr);
        ASSERT_TRUE(Until([&] { return measure->Model().Done(); }, 300000));
        EXPECT_TRUE(sheet->LastRequest().applyFilter);
        Picture(*sheet, "8", "verification-measure");
        ASSERT_TRUE(next(5));
        const numrt::Array after = sheet->m_Results;
        ASSERT_EQ(after.cols(), 3);
        Picture(*sheet, "8", "verification-accept");
        ASSERT_TRUE(next(6));
        com::ComVariant stored;
        ASSERT_EQ(m_corrections[0]->get_VerifyMeas(&stored), S_OK);
        EXPECT_NE(V_VT(&stored) & VT_ARRAY, 0);
        Picture(*sheet, "8", "verification-finish");
        sheet->button(QWizard::FinishButton)->click();
        ASSERT_TRUE(Until([&] { return sheet.isNull() || !sheet->isVisible(); }, 10000));

        // Like with like: the measurement of the speaker as it was and the verification through
        // its correction, each cut at its own first reflection (the verified one comes later by
        // the correction's delay; both count from the start of the period). The summed speaker
        // over 300 Hz to 20 kHz, where a window that short still resolves it, comes nearer flat;
        // the woofer (the first driver measured) stays flat below the lower crossover through
        // its filter.
        LONG rate = 0;
        float end = 0, actDelay = 0;
        ASSERT_EQ(m_measurements.front()->get_SampleRate(&rate), S_OK);
        ASSERT_EQ(m_measurements.front()->get_MeasureEnd(&end), S_OK);
        ASSERT_EQ(m_corrections[0]->get_ActDelay(&actDelay), S_OK);
        ASSERT_EQ(m_leftResults.cols(), 3);
        const int cut = static_cast<int>(end * rate / 1000.0);
        const int cutAfter = static_cast<int>((end + actDelay) * rate / 1000.0);
        ASSERT_GT(cut, 0);
        ASSERT_LE(cut, m_leftResults.rows());
        ASSERT_LE(cutAfter, after.rows());
        // The first `rows` samples of one column, or of all columns summed (column 0).
        const auto samples = [](const numrt::Array& x, int rows, int column) {
            std::vector<double> y(static_cast<std::size_t>(rows), 0.0);
            const int first = column == 0 ? 1 : column, last = column == 0 ? x.cols() : column;
            for (int t = 0; t < rows; ++t)
                for (int k = first; k <= last; ++k)
                    y[static_cast<std::size_t>(t)] += x.value(t + 1, k);
            return y;
        };
        const struct
        {
            const char* name;
            int column;
            double low, high;
            double most; // the deviation allowed after, dB RMS
            bool better; // whether it must also come nearer flat than before
        } parts[] = {
            {"speaker", 0, 300.0, 20000.0, 0.6, true},
            {"woofer", 1, 100.0, 0.6 * m_crossovers.front(), 0.5, false},
        };
        for (const auto& part : parts) {
            SCOPED_TRACE(part.name);
            const double before = BandDeviationDb(samples(m_leftResults, cut, part.column), rate,
                                                  part.low, part.high);
            const double afterDb =
                BandDeviationDb(samples(after, cutAfter, part.column), rate, part.low, part.high);
            std::printf("[verification] left %s cut at the reflection (%d and %d rows), %.0f Hz "
                        "to %.0f Hz: %.2f dB before, %.2f dB after\n",
                        part.name, cut, cutAfter, part.low, part.high, before, afterDb);
            ASSERT_TRUE(std::isfinite(before) && std::isfinite(afterDb));
            EXPECT_LE(afterDb, part.most);
            if (part.better) {
                EXPECT_LT(afterDb, before - 0.3);
            }
        }
    }

    // Step 9: the program closed as the user closes it (the projects and the workspace are
    // saved on the way), then started again on the same settings.
    // How many items a collection of the active project holds; -1 without one.
    template <class Collection> LONG CountOf(HRESULT (IProject::*get)(Collection**))
    {
        CProjectDoc* doc = Project();
        if (!doc || !doc->GetProject())
            return -1;
        com::ComPtr<Collection> items;
        LONG count = -1;
        if (SUCCEEDED((doc->GetProject()->*get)(items.Put())) && items)
            items->get_Count(&count);
        return count;
    }

    void CloseAndReopen()
    {
        const std::string project = Project()->GetPathName();
        ASSERT_FALSE(project.empty());
        const LONG experiments = CountOf(&IProject::get_Experiments);
        const LONG configurations = CountOf(&IProject::get_BoxCfgs);
        m_fileAnswers.push_back(
            (fs::path(m_private.Folders().documentsFolder) / "E2E.pqw").string());
        ASSERT_TRUE(Frame().close());
        QCoreApplication::processEvents();
        m_idle.stop();
        QObject::disconnect(m_idleConnection);
        m_program->Stop();
        EXPECT_FALSE(m_program->WorkersLeftRunning());
        m_program.reset();
        EXPECT_TRUE(
            sorvan::testing::WaitFor([] { return !CLink::IsLinkThreadRunning(); }, 15000, 5));
        CRegistrySettingsStore after(kRegistryKey, "Halvane V1");
        EXPECT_EQ(after.GetInt(kSectionApplication, "LastExitOK", -1), 1);
        EXPECT_TRUE(fs::exists(project));
        // The saved project is a compound file another reader opens.
        std::optional<std::vector<std::string>> saved = sorvan::testing::StreamsByOlefile(project);
        ASSERT_TRUE(saved.has_value()) << "python3-olefile is not installed";
        std::sort(saved->begin(), saved->end());
        std::printf("[project] %zu streams in %s\n", saved->size(), project.c_str());
        EXPECT_GT(saved->size(), experiments > 0 ? 10u : 0u) << testing::PrintToString(*saved);

        StartProgram();
        ASSERT_NE(Workspace(), nullptr);
        EXPECT_FALSE(Workspace()->GetPathName().empty());
        ASSERT_EQ(Workspace()->GetProjectCount(), 1);
        CProjectDoc* reopened = Workspace()->GetProjectDoc(0);
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(reopened->GetPathName(), project);
        EXPECT_EQ(CountOf(&IProject::get_Experiments), experiments);
        EXPECT_EQ(CountOf(&IProject::get_BoxCfgs), configurations);
        if (configurations > 0) {
            // The configuration window comes back with the project.
            ASSERT_EQ(reopened->GetBoxCfgCount(), 1);
            auto* config = dynamic_cast<CBoxCfgSubDoc*>(reopened->GetBoxCfg(0));
            ASSERT_NE(config, nullptr);
            EXPECT_EQ(config->Title(), "E2E Stereo");
            ASSERT_NE(config->Frame(), nullptr);
            EXPECT_TRUE(config->Frame()->isVisible());
            // Once the window has computed its filters again, it can write them to the device.
            CBoxCfgFrame* frame = config->Frame();
            EXPECT_TRUE(Until(
                [&] {
                    frame->UpdateCommands();
                    QToolButton* save = frame->ToolButton(boxcfg_commands::ID_SAVE_ALL);
                    return save && save->isEnabled();
                },
                120000));
        }
        // Every side bar of the control panel shows the connection the program has.
        const auto lamps = [this] {
            std::vector<std::string> texts;
            // The side bar has no meta-object of its own, so it is found by its C++ type.
            for (QWidget* widget : Frame().findChildren<QWidget*>())
                if (auto* side = dynamic_cast<CKwtSideBar*>(widget))
                    texts.push_back(side->Lamp()->text().toStdString());
            return texts;
        };
        const bool lit = Until(
            [&] {
                const std::vector<std::string> texts = lamps();
                return std::all_of(texts.begin(), texts.end(),
                                   [](const std::string& t) { return t == "Connected"; });
            },
            15000);
        EXPECT_TRUE(lit) << testing::PrintToString(lamps());
        Picture(Frame(), "9", "main-window");
        // The reopened project holds the same objects: saved anew, it has the same streams.
        const std::string copy = (fs::path(project).parent_path() / "E2E-reopened.pqd").string();
        ASSERT_TRUE(reopened->OnSaveDocument(copy));
        std::optional<std::vector<std::string>> again = sorvan::testing::StreamsByOlefile(copy);
        ASSERT_TRUE(again.has_value());
        std::sort(again->begin(), again->end());
        // Collections the reopened program asks for are made on first use, empty, so the copy
        // may hold more streams than the file it came from; none may be missing.
        std::vector<std::string> lost, added;
        std::set_difference(saved->begin(), saved->end(), again->begin(), again->end(),
                            std::back_inserter(lost));
        std::set_difference(again->begin(), again->end(), saved->begin(), saved->end(),
                            std::back_inserter(added));
        EXPECT_TRUE(lost.empty()) << testing::PrintToString(lost);
        std::printf("[project] reopened and saved again: %zu streams, %zu new\n", again->size(),
                    added.size());
    }

    // The whole job, step by step; `verify` adds the verification measurement. With
    // `tolerateErrors` a step may instead end in an error the program shows; the run then
    // stops there as a user would, by cancelling what is open, closing the program and
    // starting it again, and the project must have come through whole.
    void RunTheJob(const std::vector<std::string>& faults, bool verify, bool tolerateErrors)
    {
        m_tolerateErrors = tolerateErrors;
        StartDevice(faults);
        WriteRunSettings();
        m_times.Begin("start");
        StartProgram();
        m_times.End();
        ASSERT_FALSE(HasFailure());
        const std::pair<const char*, void (EndToEnd::*)()> steps[] = {
            {"1 measure left", &EndToEnd::MeasureLeftOfNewModel},
            {"2 measure right", &EndToEnd::MeasureRightWithMore},
            {"3 calibration", &EndToEnd::CalibrateBothMeasurements},
            {"4 correction", &EndToEnd::DesignCorrectionsWithTheWizard},
            {"5 configuration", &EndToEnd::NewConfigurationWithCorrections},
            {"6 save all", &EndToEnd::SaveAllAndCheckTheDevice},
            {"7 export and read", &EndToEnd::ExportAndReadBack},
            {"8 verification", &EndToEnd::VerifyLeftWoofer},
            {"9 close and reopen", &EndToEnd::CloseAndReopen},
        };
        for (const auto& [name, step] : steps) {
            if (!verify && step == &EndToEnd::VerifyLeftWoofer)
                continue;
            m_times.Begin(name);
            testing::TestPartResultArray failures;
            {
                std::optional<testing::ScopedFakeTestPartResultReporter> intercept;
                if (tolerateErrors)
                    intercept.emplace(
                        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                        &failures);
                (this->*step)();
            }
            m_times.End();
            if (failures.size() > 0 && !m_clearError.empty()) {
                std::printf("[clear error] %s: %s\n", name, m_clearError.c_str());
                std::fflush(stdout);
                m_stoppedAt = name;
                m_tolerateErrors = false;
                if (step == &EndToEnd::SaveAllAndCheckTheDevice)
                    ExpectNoHalfImage();
                CancelWhatIsOpen();
                CloseAndReopen();
                return;
            }
            for (int i = 0; i < failures.size(); ++i) {
                const testing::TestPartResult& failure = failures.GetTestPartResult(i);
                ADD_FAILURE_AT(failure.file_name() ? failure.file_name() : "?",
                               failure.line_number())
                    << failure.message();
            }
            ASSERT_FALSE(HasFailure()) << name;
        }
    }

    // Cancel on every open wizard and dialog, as a user who gives up on the step.
    void CancelWhatIsOpen()
    {
        // A cancelled wizard may open another dialog on its way out. (Not Until: it ends at
        // once when an error has been seen, which is when this runs.)
        app_test::WaitForCondition(
            [] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                bool open = false;
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (auto* dialog = qobject_cast<QDialog*>(window);
                        dialog && dialog->isVisible() && !qobject_cast<QMessageBox*>(dialog) &&
                        !qobject_cast<QFileDialog*>(dialog)) {
                        dialog->reject();
                        open = true;
                    }
                return !open;
            },
            1500);
    }
    void SaveAllAndCheckTheDevice()
    {
        std::vector<std::string> lines;
        ReadDeviceRecord(lines, m_areaBefore);
        SaveAllToDevice();
        ExpectDeviceWrite();
        ExpectFlatSpeakersFromTheImage();
    }

    fs::path m_workingFolder = fs::current_path();
    std::string m_pictures = "e2e-";
    HeadingLedger m_headings;
    bool m_tolerateErrors = false;
    std::string m_clearError;
    std::string m_stoppedAt;
    app_test::PrivateSettings m_private;
    ChildProcess m_devsim;
    std::string m_port;
    std::unique_ptr<CProgram> m_program;
    QPointer<CSpkrMeasureWiz> m_sheet;
    std::vector<com::ComPtr<IMeasurement>> m_measurements;
    std::vector<com::ComPtr<ICorrection>> m_corrections;
    numrt::Array m_leftResults;
    std::vector<double> m_crossovers;
    CDesignSpkr* m_design = nullptr;
    CBoxCfgSubDoc* m_config = nullptr;
    int m_sheetsShown = 0;
    std::vector<std::vector<double>> m_packed;
    float m_scale = 1.0f;
    int m_usedWords = 0;
    std::vector<std::uint32_t> m_area;
    std::vector<std::uint32_t> m_areaBefore; // the device's area 0 before Save All
    // The bank of the profile the run's corrections are in ("Profile 1").
    static constexpr std::size_t kCorrectedBank = 1;
    std::string m_exported;
    StepTimes m_times;
    RecordingPoster m_poster;
    QTimer m_watch;
    QTimer m_idle;
    QMetaObject::Connection m_idleConnection;
    std::vector<std::string> m_fileAnswers;
    std::vector<std::string> m_boxes;
    int m_unanswered = 0;
};

TEST_F(EndToEnd, MeasuresDesignsWritesExportsReadsBackAndReopens)
{
    RunTheJob({}, true, false);
    // Closing asks to save the changed project, and the watcher's default answer saves it.
    ExpectOnlyTheUsualBoxes();
    // The measurement, calibration, correction, configuration and verification wizards head
    // their pages alike.
    m_headings.ExpectAlike("wizard-headings");
}

// The same job through a line whose faults wait for Save All, so that the measurements run
// clean: the image's write has its 20th block refused three times and its acknowledgement
// garbled once (the measurement images written before it are shorter), and from then on a byte
// is garbled or lost now and then. The link does not repeat a command whose reply was lost, so
// a step from Save All on may fail: then the program must have said so, the device must hold a
// whole image, and the project must come through the restart whole. Otherwise the read-back is
// the image written, as on a good line.
TEST_F(EndToEnd, ThroughALineWithFaultsAtSaveAllTheJobEndsWellOrWithAClearError)
{
    m_pictures = "e2e-faults-";
    RunTheJob({"--seed", "7", "--garble", "0.00005", "--drop", "0.00001", "--faults-from-aim",
               "--aim-at", "Pwrite", "--aim-block", "20", "--aim-garble", "3", "--aim-garble-ack",
               "1"},
              false, true);
    const char* beforeSaveAll[] = {"1 measure left", "2 measure right", "3 calibration",
                                   "4 correction", "5 configuration"};
    for (const char* step : beforeSaveAll)
        EXPECT_NE(m_stoppedAt, step) << m_clearError;
    // Save All's write met the aimed faults.
    std::vector<std::string> lines;
    std::vector<std::uint32_t> area;
    ReadDeviceRecord(lines, area);
    std::vector<std::string> struck;
    std::ifstream in(m_private.Folder().File("device") + ".faults");
    for (std::string line; std::getline(in, line);)
        struck.push_back(line);
    std::printf("[faulty line] %zu aimed faults struck: %s\n", struck.size(),
                testing::PrintToString(struck).c_str());
    ASSERT_FALSE(struck.empty());
    EXPECT_EQ(struck.front().rfind("block 20 of \"Pwrite ", 0), 0u) << struck.front();
    if (m_usedWords > 0) {
        // Save All got through: the write struck was its own.
        char pwrite[64];
        std::snprintf(pwrite, sizeof pwrite, "Pwrite 0x%08x 0x00000000", m_usedWords);
        EXPECT_NE(struck.front().find(pwrite), std::string::npos) << struck.front();
    }
    if (m_stoppedAt.empty())
        ExpectOnlyTheUsualBoxes();
    else
        std::printf("[faulty line] stopped at step %s: %s\n", m_stoppedAt.c_str(),
                    m_clearError.c_str());
}

} // namespace
