/*
 * Assembles the program, runs it and takes it apart again. RunHalvane parses the command line,
 * builds a CProgram, and calls Start, the event loop and Stop in that order. The CProgram
 * constructor creates the application, its commands and its window, and fills process-wide tables
 * with callbacks and factories that point back into it; the destructor empties those tables before
 * the objects behind them go. CQtAppWindow owns the main frame and the single IO manager bar,
 * which it lends to the control panel and takes back. Many callbacks look up the frame or the
 * application when called, since either may not exist yet or may be gone.
 */
#include "halvane/ui/Program.h"

#include "design/DesignRoom.h"
#include "design/DesignSpkr.h"
#include "design/ui/CorrectionWiz.h"
#include "design/ui/DesignFrame.h"
#include "design/ui/DesignRoomBar.h"
#include "design/ui/DesignWizards.h"
#include "design/ui/SpkrAnalysisWiz.h"
#include "device/BoxCfgSubDoc.h"
#include "device/ui/BoxCfgFrame.h"
#include "device/ui/BoxCfgPropPageLedger.h"
#include "device/ui/BoxCfgWiz.h"
#include "device/ui/ControlPanelBarAdapter.h"
#include "device/ui/FaultRecordDlg.h"
#include "device/ui/IOManagerBar.h"
#include "device/ui/UpgradeWiz.h"
#include "halvane/AppHelpers.h"
#include "halvane/BoxCfgHosts.h"
#include "halvane/ChartAppearanceOf.h"
#include "halvane/CleanEnd.h"
#include "halvane/DialogServices.h"
#include "halvane/IOManagerHosts.h"
#include "halvane/Messages.h"
#include "halvane/ProgramServices.h"
#include "halvane/StatusBarModel.h"
#include "halvane/ui/ControlPanelWindow.h"
#include "halvane/ui/FilesDialog.h"
#include "halvane/ui/Icon.h"
#include "halvane/ui/MainFrame.h"
#include "halvane/ui/ProgramDialogs.h"
#include "halvane/ui/SpkrMeasureProgramHost.h"
#include "halvane/ui/Splash.h"
#include "widgets/ui/TavoChartView.h"
#include "widgets/ui/WaitCursor.h"
#include "widgets/ui/WarningDialog.h"
#include "measure/DeviceBusy.h"
#include "measure/MeasureServices.h"
#include "measure/ui/ImportWiz.h"
#include "measure/ui/RoomWiz.h"
#include "measure/ui/SpkrMeasureWiz.h"
#include "measure/ui/SpkrMeasureWizSimple.h"
#include "measure/ui/VerifyMeasWiz.h"
#include "shell/ErrorReport.h"
#include "shell/MessageSink.h"
#include "shell/SafeArrayType.h"
#include "tesk/ChartCtrl.h"
#include "win/Module.h"
#include "win/Registry.h"
#include "workspace/FileDocument.h"
#include "workspace/ui/TavoViewerFrame.h"
#include "workspace/ui/TreeDrop.h"
#include "workspace/ui/ViewerWiz.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// OnTerminate writes to end 1 and the notifier in CloseOnSignals reads from end 0. It is global
// because a signal handler receives nothing but the signal number.
int g_signalPipe[2] = {-1, -1};

// The file prompt: the workspace filter, the project filter (the last one added is
// selected), then "All Files". The filter chosen counts from 1; 0 when cancelled.
int RunFileDialog(QWidget* owner, std::string& name, const std::string& folder, UINT titleId,
                  UINT kinds)
{
    QStringList filters;
    QString defaultSuffix;
    // When both kinds are asked for, the project suffix below replaces this one, in step with the
    // project filter being the one selected.
    if (kinds & kPromptWorkspace) {
        filters << QString::fromUtf8(kWorkspaceFilterName);
        defaultSuffix = QStringLiteral("pqw");
    }
    if (kinds & kPromptProject) {
        filters << QString::fromUtf8(kProjectFilterName);
        defaultSuffix = QStringLiteral("pqd");
    }
    filters << QString::fromStdString(LoadMessage(IDS_ALL_FILES)) + QStringLiteral(" (*)");
    QFileDialog dialog(owner);
    dialog.setWindowTitle(titleId == 61440 ? QStringLiteral("Open") : QStringLiteral("Save As"));
    dialog.setNameFilters(filters);
    // The entry before "All Files" is the last specific filter. With both kinds the list has three
    // entries and index 1, the project filter, is selected; choosing it returns 2. At least one of
    // the two kinds must be set, or there is no such entry.
    dialog.selectNameFilter(filters[filters.size() - 2]);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setAcceptMode((kinds & kPromptOpen) ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode((kinds & kPromptOpen) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!folder.empty())
        dialog.setDirectory(QString::fromStdString(folder));
    if (!name.empty())
        dialog.selectFile(QString::fromStdString(name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return 0;
    // The caller's name is changed only here, after acceptance, so cancelling leaves it as it was.
    name = dialog.selectedFiles().front().toStdString();
    return static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
}

void OnTerminate(int)
{
    // The value of the byte means nothing; its arrival is what wakes the notifier.
    const char byte = 1;
    // Only an async-signal-safe write here; the event loop does the rest.
    [[maybe_unused]] const ssize_t ignored = write(g_signalPipe[1], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP close the main window as the user would; one that comes during
// start-up is kept until the main window exists.
void CloseOnSignals(QObject* owner, const std::function<void()>& close)
{
    // The socket pair must exist before the handlers are installed, because OnTerminate writes to
    // it at once. If it cannot be made, no handler is installed and the signals keep the handling
    // they had.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [close] {
        char byte = 0;
        // The byte has to be taken out, or the notifier would fire again and again for the same
        // signal.
        [[maybe_unused]] const ssize_t ignored = read(g_signalPipe[0], &byte, 1);
        close();
    });
    struct sigaction action
    {
    };
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are restarted where the system supports it, instead of
    // failing with EINTR in code that does not expect that.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// An open modal dialog comes before the active window, so that a message box lands on top of the
// dialog blocking the rest. The result can be null, and the box then has no owner.
QWidget* ActiveOwner()
{
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == nullptr)
        owner = QApplication::activeWindow();
    return owner;
}

} // namespace

// Turns a Windows-style message box request into a QMessageBox and the clicked button back into an
// ID answer. The third argument is not used.
int CQtMessageSink::ShowMessage(const std::string& text, UINT style, UINT)
{
    QMessageBox box(ActiveOwner());
    box.setWindowTitle(QStringLiteral("Halvane"));
    box.setText(QString::fromStdString(text));
    // The icon sits in the second hex digit of the style. MB_YESNO | MB_ICONQUESTION is 0x24, and
    // the mask leaves 0x20, the question icon. A style without one of the three icons gets the
    // information icon.
    const UINT icon = style & 0xF0;
    box.setIcon(icon == MB_ICONERROR      ? QMessageBox::Critical
                : icon == MB_ICONWARNING  ? QMessageBox::Warning
                : icon == MB_ICONQUESTION ? QMessageBox::Question
                                          : QMessageBox::Information);
    const MessageButtons buttons = ButtonsOfStyle(style);
    // Used both to build the buttons and to recognise the clicked one, so the two cannot drift
    // apart. An answer not listed, IDOK included, becomes the OK button.
    const auto standard = [](int answer) {
        switch (answer) {
        case IDCANCEL:
            return QMessageBox::Cancel;
        case IDRETRY:
            return QMessageBox::Retry;
        case IDYES:
            return QMessageBox::Yes;
        case IDNO:
            return QMessageBox::No;
        default:
            return QMessageBox::Ok;
        }
    };
    QMessageBox::StandardButtons shown;
    for (int answer : buttons.answers)
        shown |= standard(answer);
    box.setStandardButtons(shown);
    // The first answer is the default button, so the list from ButtonsOfStyle must not be empty.
    box.setDefaultButton(standard(buttons.answers.front()));
    box.setEscapeButton(standard(buttons.escapeAnswer));
    // A modal box runs its own event loop: posted work goes on while it is up.
    box.exec();
    // The clicked button is compared with the button of each offered answer. If there is none, or
    // none matches, the escape answer is returned.
    QAbstractButton* clicked = box.clickedButton();
    for (int answer : buttons.answers)
        if (clicked != nullptr && clicked == box.button(standard(answer)))
            return answer;
    return buttons.escapeAnswer;
}

// Queues the command for the thread of the application object and returns before it has run, so
// TRUE means only that it was queued. Worker threads can therefore use it without touching
// main-thread objects. Command and target are captured by value because the caller's frame may be
// gone by then.
BOOL CQtWorkerPoster::PostToMainWnd(UINT command, CommandTargetId target)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        return FALSE;
    return QMetaObject::invokeMethod(
               application,
               [command, target] { GetCommandTargetMap().DispatchWorkerCommand(command, target); },
               Qt::QueuedConnection)
               ? TRUE
               : FALSE;
}

CQtAppWindow::CQtAppWindow(CAppCommands& commands, CWorkspaceHooks& workspace)
    : m_commands(commands), m_workspace(workspace)
{
}

// Covers a window that goes without DestroyMainFrame; after that call the flags are already empty
// and this does nothing.
CQtAppWindow::~CQtAppWindow()
{
    UnregisterWizards();
}

// m_pWarningFlags doubles as the sign that RegisterWizards has run, which makes a second call
// harmless.
void CQtAppWindow::UnregisterWizards()
{
    // The wizards go with the frame, their parent.
    if (!m_pWarningFlags)
        return;
    m_workspace.Wizards().Unregister(WizardKind::BoxCfg);
    m_workspace.Wizards().Unregister(WizardKind::FaultInformation);
    SetBoxCfgWizServices({});
    SetBoxCfgPageServices({});
    // Reset last, because the wizard services cleared above held a plain pointer to these flags.
    m_pWarningFlags.reset();
}

// The order matters: the wizard services hold the frame's address, the application holds the
// bar's, and the dialogs were built on the frame. Each of these is let go before m_pFrame.reset()
// deletes the frame, and with it the bar.
void CQtAppWindow::DestroyMainFrame()
{
    UnregisterWizards();
    if (m_pApp)
        m_pApp->SetIOManagerBar(nullptr);
    // The bar stops polling with the frame, its parent.
    m_pIOManagerBar = nullptr;
    m_pDialogs.reset();
    m_pFrame.reset();
}

// Needs m_pApp and m_pFrame: the frame becomes the bar's parent, and the host is built on the
// application.
void CQtAppWindow::CreateIOManagerBar()
{
    CVeskelApp& app = *m_pApp;
    m_pIOManagerHost = std::make_unique<CIOManagerProgramHost>(app, m_workspace.Wizards());
    // The one bar of the program: it polls the device from start-up, whether or not it shows.
    m_pIOManagerBar =
        new CIOManagerBar(app.Link().AppWrap().GetLink().get(), *m_pIOManagerHost, m_pFrame.get());
    // The constructor received the link of that moment; this function lets the bar ask for the
    // current one later.
    m_pIOManagerBar->SetLinkSource([&app] { return app.Link().AppWrap().GetLink(); });
    m_pFrame->addDockWidget(Qt::RightDockWidgetArea, m_pIOManagerBar);
    m_pIOManagerBar->hide();
    app.SetIOManagerBar(m_pIOManagerBar);
}

// Moves the one bar out of the main frame and into the control panel's tabs. The returned parts
// describe it to the panel and carry a release function that undoes the loan. Without a bar or an
// application the parts come back empty, so a caller must be ready for null members.
ControlPanelBarParts CQtAppWindow::LendIOManagerBar(QWidget* tabs, CKwtSideBar& sideBar)
{
    ControlPanelBarParts parts;
    CIOManagerBar* bar = m_pIOManagerBar;
    if (!bar || !m_pApp)
        return parts;
    CVeskelApp& app = *m_pApp;
    if (m_pFrame)
        m_pFrame->removeDockWidget(bar);
    // A tab page, not a dock: no title bar, nothing to float or close.
    bar->setFeatures(QDockWidget::NoDockWidgetFeatures);
    bar->setTitleBarWidget(new QWidget(bar));
    bar->setParent(tabs);
    // One adapter fills both the eq and the side role. The release function deletes it, so neither
    // pointer may be used after that call.
    auto* adapter = new CControlPanelBarAdapter(
        *bar, sideBar, [&app] { return app.Link().IsLinkConnected() != FALSE; },
        [&app] { app.SetPendingControlPanelRequest(); }, tabs);
    parts.widget = bar;
    parts.bar = bar;
    parts.eq = adapter;
    parts.side = adapter;
    parts.refreshMicrophones = [bar] { bar->RefreshMicrophones(); };
    // The bar's toggle and Escape act on the panel that shows it.
    QWidget* holder = tabs;
    // Climbs from the tabs to the enclosing CRealTimeBoxCfgFrame. If there is none, holder ends as
    // null and the bar gets no window hooks.
    while (holder && !dynamic_cast<CRealTimeBoxCfgFrame*>(holder))
        holder = holder->parentWidget();
    // The hooks stay in the bar and could be called after the panel is gone. The QPointer turns
    // null at that point, and both hooks test it.
    if (QPointer<CRealTimeBoxCfgFrame> panel = dynamic_cast<CRealTimeBoxCfgFrame*>(holder)) {
        bar->SetWindowHooks(
            [panel] {
                if (panel)
                    panel->ToggleWindow();
            },
            [panel] {
                // True only while the panel is visible and its IO manager tab is the one in front.
                return panel && panel->isVisible() &&
                       panel->GetTabWindow()->currentIndex() == CRealTimeBoxCfgFrame::kIOManagerTab;
            });
    }
    // Release runs at some later time, when the bar may already have been deleted along with its
    // parent, so it is watched through a QPointer.
    QPointer<CIOManagerBar> lent = bar;
    parts.release = [this, lent, adapter] {
        // The adapter goes first, even if the bar no longer exists.
        delete adapter;
        if (!lent)
            return;
        // Undoes what the loan may have left in the bar: held polling, and hooks that point to the
        // panel.
        lent->HoldPolling(false);
        lent->SetWindowHooks({}, {});
        lent->hide();
        // While the main window itself goes its pointer is already empty: the bar goes too.
        if (m_pFrame) {
            lent->setParent(m_pFrame.get());
            m_pFrame->addDockWidget(Qt::RightDockWidgetArea, lent);
            lent->hide();
            return;
        }
        // The application forgets the bar before it is deleted, so it is not left with a dangling
        // pointer.
        if (m_pApp)
            m_pApp->SetIOManagerBar(nullptr);
        m_pIOManagerBar = nullptr;
        delete lent.data();
    };
    return parts;
}

// Runs after the frame exists, since the services take its address. Creating the warning flags
// first also marks the registration for UnregisterWizards.
void CQtAppWindow::RegisterWizards()
{
    m_pWarningFlags = std::make_unique<CAppWarningFlags>(*m_pApp);
    BoxCfgWizServices services;
    CVeskelApp& app = *m_pApp;
    // Asks for the box information at each call. When there is none, an empty CBoxInfo is
    // returned, so the wizard has no null to handle.
    services.cachedBoxInfo = [&app] {
        const CBoxInfo* info = app.Link().GetBoxInfo(0);
        return info != nullptr ? *info : CBoxInfo();
    };
    services.isSafeMode = [&app] { return app.GetControlPanelBar().IsSafeMode() != FALSE; };
    services.warningFlags = m_pWarningFlags.get();
    services.lastSpeakerConfig = [&app] { return app.Settings().m_nActiveConfig; };
    services.mainWindow = m_pFrame.get();
    // A configuration the wizard made or chose opens in its window.
    services.openBoxCfg = [](IBoxCfg* config) { OpenBoxCfg(config); };
    SetBoxCfgWizServices(std::move(services));
    // The three functions are matched by position: box information for a target, the units, and
    // the highest crossover frequency. Reordering the members of the structure would silently
    // change their meaning or break the build.
    SetBoxCfgPageServices({[&app](float target) {
                               const CBoxInfo* info = app.Link().GetBoxInfo(target);
                               return info != nullptr ? *info : CBoxInfo();
                           },
                           [&app] { return app.Settings().m_nUnits; },
                           [&app] { return app.Settings().m_fXoverMaxFreq; }});
    // Entries are given by position as launch, can-launch, cancel and is-open. This one has only a
    // launch: the dialog is modal, so launch does not return until it has closed.
    m_workspace.Wizards().Register(
        WizardKind::FaultInformation,
        {[this] {
             CAssertInfoDlg dialog(m_pApp->Link().AppWrap().GetLink().get(), m_pFrame.get());
             dialog.exec();
         },
         {},
         {},
         {}});
    m_workspace.Wizards().Register(
        WizardKind::BoxCfg,
        {[] { RunBoxCfgWizard(nullptr); }, [] { return CanRunBoxCfgWizard() != FALSE; },
         [] { CloseBoxCfgWizard(); }, [] { return IsBoxCfgWizardOpen() != FALSE; }});
}

void CQtAppWindow::ShowSplash()
{
    const CAppEnvironment& e = m_pApp->Environment();
    m_pSplash = std::make_unique<CSplashWindow>(QString::fromStdString(
        FormatVersion("", e.versionMajor, e.versionMinor, e.versionRelease, e.versionBuild)));
    m_pSplash->show();
    // Start-up goes on in this same thread, so pending events are run once here to get the splash
    // painted.
    QApplication::processEvents();
}

// Does nothing without a splash. If no main frame was made, the splash closes at once without the
// hold.
void CQtAppWindow::EndSplash()
{
    if (!m_pSplash)
        return;
    if (m_pFrame) {
        // Started: the splash stays two more seconds before the main window shows, and keeps
        // painting meanwhile.
        QEventLoop hold;
        QTimer::singleShot(m_nSplashHoldMs, &hold, &QEventLoop::quit);
        // The timer ends this local loop. Clicks and keys are held back until it is over, so they
        // cannot act on a half-started program, while paint events still get through.
        hold.exec(QEventLoop::ExcludeUserInputEvents);
    }
    m_pSplash.reset();
}

// The frame comes first because everything after it takes its address. It is only created here;
// ShowMainWindow makes it visible.
BOOL CQtAppWindow::CreateMainFrame()
{
    // Every subsystem's commands, assembled before the frame that shows them.
    m_pFrame = std::make_unique<CMainFrame>(*m_pApp, m_workspace, m_commands, AllProgramCommands());
    m_pFrame->resize(1100, 720);
    m_commands.SetMainWindow(m_pFrame.get());
    m_pDialogs = std::make_unique<CProgramDialogs>(*m_pApp, m_commands, m_workspace.Documents(),
                                                   m_pFrame.get());
    m_pDialogs->InstallOptionsSheet();
    CreateIOManagerBar();
    RegisterWizards();
    return TRUE;
}

bool CQtAppWindow::HasMainWindow() const
{
    return m_pFrame != nullptr;
}

bool CQtAppWindow::IsMainWindowVisible() const
{
    return m_pFrame && m_pFrame->isVisible();
}

// Showing alone would not bring forward a window that is already visible but covered, hence the
// raise and the activation.
void CQtAppWindow::ShowMainWindow()
{
    if (!m_pFrame)
        return;
    m_pFrame->show();
    m_pFrame->raise();
    m_pFrame->activateWindow();
}

void CQtAppWindow::ResetToolbars()
{
    // The bars are built from the command table at every start; nothing is kept to reset.
}

// Ignored when there is no frame. The clip matters only for starting; stopping ends whatever is
// running.
void CQtAppWindow::SetBusyAnimation(bool running, UINT clip)
{
    if (!m_pFrame)
        return;
    if (running)
        m_pFrame->StatusBarWidget()->StartAnimation(clip);
    else
        m_pFrame->StatusBarWidget()->StopAnimation();
}

namespace {

// Keeps the option objects in one place, so that the option added to the parser is the same one
// asked about after parsing.
struct ProgramOptions
{
    QCommandLineOption rs232{QStringLiteral("rs232"),
                             QStringLiteral("Talk to the device over the serial port PORT for "
                                            "this run only; your own link settings stay as "
                                            "they are."),
                             QStringLiteral("PORT")};
};

void AddOptions(QCommandLineParser& parser, const ProgramOptions& options)
{
    parser.setApplicationDescription(QStringLiteral("Loudspeaker and room calibration"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(options.rs232);
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("Workspaces or projects to open."),
                                 QStringLiteral("[files...]"));
}

} // namespace

// Has to run before parsing, since the version text the parser prints is made from these two
// values.
void SetProgramIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("Halvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.00"));
}

// Tells whether the command line asks only for help or version text, which PrintCommandLineText
// can then print without a window system. Starts at 1 to pass over the program name.
bool AsksOnlyForText(const QStringList& arguments)
{
    // By name: the window system's own options are not known here, so a full parse would
    // refuse them.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // After "--" everything is a file name, so "halvane -- -h" returns false here and the
        // parser later takes -h as a file.
        if (argument == QLatin1String("--"))
            break;
        for (const char* name : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            if (argument == QLatin1String(name))
                return true;
    }
    return false;
}

// Needs an application object, which QCommandLineParser::process relies on. Whenever this returns
// at all, the optional is filled.
std::optional<CCommandLineInfo> ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    const ProgramOptions options;
    AddOptions(parser, options);
    // Help and version are printed here and end the process; a wrong option is reported and
    // ends it with 1.
    parser.process(arguments);
    CCommandLineInfo info;
    // Without the option rs232Port keeps its initial value, and the saved link settings are used.
    if (parser.isSet(options.rs232))
        info.rs232Port = parser.value(options.rs232).toStdString();
    for (const QString& file : parser.positionalArguments())
        info.files.push_back(file.toStdString());
    return info;
}

// A QCoreApplication is enough for printing and needs no display. The parser normally ends the
// process itself; 0 is returned only if the arguments asked for no text after all.
int PrintCommandLineText(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    SetProgramIdentity();
    ParseCommandLine(QCoreApplication::arguments());
    return 0;
}

// The data folder comes first and the documents folder second, matched by position. Where the
// generic data location is ~/.local/share, the first becomes ~/.local/share/Tavo. Neither folder
// is created here.
CAppFolders StandardFolders()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return {(data + QStringLiteral("/Tavo")).toStdString(),
            (documents + QStringLiteral("/Tavo")).toStdString()};
}

CProgram::CProgram(CAppEnvironment environment)
    : m_store(kRegistryKey, MakeApplicationName(environment.productName, environment.versionMajor))
{
    // The message sink and the worker poster go in before the application is built, so that
    // anything it reports or posts while starting has somewhere to go. The destructor takes them
    // out last for the same reason.
    SetMessageSink(&m_sink);
    SetWorkerPoster(&m_poster);
    // The parts are matched by position. They are members of this program, which has to keep them
    // alive for as long as the application uses them.
    m_pApp = std::make_unique<CVeskelApp>(
        CVeskelApp::Parts{m_store, m_links, m_dataModel, m_numeric, m_late, m_workspace},
        std::move(environment));
    m_pApp->SetWorkerWait(kWorkerWaitMs);
    // The settings get the addresses of the chart classes' static flags, which links the two
    // without the settings knowing those classes.
    m_pApp->Settings().m_pKeepZoomFlag = &CChartCtrl::ms_bPersistZoom;
    m_pApp->Settings().m_pShowChartHintsFlag = &CTavoChartView::ms_bShowChartHints;
    // Captures the plain application pointer, so the destructor must clear this source before it
    // resets m_pApp.
    SetChartAppearanceSource(
        [app = m_pApp.get()](int record) { return AppearanceOf(app->Settings(), record); });
    m_pCommands = std::make_unique<CAppCommands>(*m_pApp, m_workspace);
    // The window keeps a reference to the commands, so they are created before it and destroyed
    // after it.
    m_pWindow = std::make_unique<CQtAppWindow>(*m_pCommands, m_workspace);
    m_pWindow->SetApp(*m_pApp);
    // The application was given m_late when no window existed yet; this call supplies the real
    // one.
    m_late.SetWindow(m_pWindow.get());
    m_workspace.SetApp(m_pApp.get());
    // The frame is looked up at each call: it does not exist yet at this point, and titles sent
    // while there is none are dropped.
    m_workspace.SetTitleSink([this](const std::string& projectTitle) {
        if (CMainFrame* frame = MainFrame())
            frame->UpdateTitle(QString::fromStdString(projectTitle));
    });
    m_workspace.SetFileDialog(
        [this](std::string& name, const std::string& folder, UINT titleId, DWORD, UINT kinds) {
            return RunFileDialog(MainFrame(), name, folder, titleId, kinds);
        });
    // The documents' windows, wait cursor and clipboard, as their window libraries show them.
    InstallWaitCursorHook();
    InstallPelmClipboardReader();
    RegisterViewerFrames();
    RegisterBoxCfgFrames();
    // This program owns the factory, and the table is given only its address, which is why the
    // destructor registers nullptr before the factory goes.
    m_pViewers = std::make_unique<CTavoViewerFactory>([this]() -> QMdiArea* {
        CMainFrame* frame = MainFrame();
        return frame != nullptr ? frame->MdiArea() : nullptr;
    });
    m_workspace.Factories().Register(SubDocumentKind::Viewer, m_pViewers.get());
    CViewerWiz::SetViewerArea([this]() -> QMdiArea* {
        CMainFrame* frame = MainFrame();
        return frame != nullptr ? frame->MdiArea() : nullptr;
    });
    m_workspace.CWorkspaceHooks::Wizards().Register(
        WizardKind::Viewer, {[this] { CViewerWiz::ShowViewerWizard(MainFrame()); },
                             {},
                             [] { CViewerWiz::CancelViewerWiz(); },
                             [] { return CViewerWiz::IsViewerWizOpen(); }});
    RegisterUpgradeWizard();
    RegisterMeasureWizard();
    RegisterRoomWizard();
    RegisterImportWizard();
    RegisterCalibrationWizard();
    CTavoViewerSubDoc::SetScratchProject(
        [this] { return m_pApp ? m_pApp->GetControlPanelProject() : nullptr; });
    m_workspace.SetFilesDialog(
        [this](const OpenFilesPrompt& prompt) { return RunOpenFilesDialog(MainFrame(), prompt); });
    // Flags and model are built afresh for each question and live only until Ask has returned its
    // answer.
    m_workspace.SetWarningPrompt([this](UINT id, const std::string& text, UINT style) {
        CAppWarningFlags flags(*m_pApp);
        CWarningModel warning(id, text, style, flags);
        return CWarningDlg::Ask(warning, MainFrame());
    });
    InstallProgramServices(*m_pApp, m_store.Profile());
    RegisterBoxCfgWindows();
    RegisterDesignWindows();
    RegisterCorrectionWizard();
}

// Fills two tables. Designs launch the wizard through TheDesignWizards, because it needs the
// design as an argument; the workspace's table gets only cancel and is-open. The destructor has to
// clear both.
void CProgram::RegisterCorrectionWizard()
{
    DesignWizards& wizards = TheDesignWizards();
    wizards.launchCorrection = [this](CDesignSpkr& design) {
        CorrectionWizServices services;
        // Null when the application is gone; the wizard has to expect that.
        services.cachedBoxInfo = [this]() -> const CBoxInfo* {
            return m_pApp ? &m_pApp->Link().GetCachedInfo() : nullptr;
        };
        LaunchCorrectionWiz(design, std::move(services), MainFrame());
    };
    wizards.canLaunchCorrection = [] { return !IsCorrectionWizOpen(); };
    wizards.isCorrectionOpen = [] { return IsCorrectionWizOpen(); };
    // Closing the program cancels an open one.
    WizardEntry entry;
    entry.cancel = [] { CancelCorrectionWiz(); };
    entry.isOpen = [] { return IsCorrectionWizOpen(); };
    static_cast<CWorkspaceHooks&>(m_workspace)
        .Wizards()
        .Register(WizardKind::Correction, std::move(entry));
}

void CProgram::RegisterDesignWindows()
{
    MarkGuiThread();
    CDesignFrame::SetMdiArea(
        [this]() -> QMdiArea* { return MainFrame() ? MainFrame()->MdiArea() : nullptr; });
    // These sources sit in class-wide slots rather than in one document, so they test m_pApp at
    // each call and give null or a fallback when it is gone.
    CDesignSpkr::SetBoxInfoSource(
        [this](float target) { return m_pApp ? m_pApp->Link().GetBoxInfo(target) : nullptr; });
    // Without an application the range is 20 to 20000, so callers have limits to work with in
    // either case.
    CDesignSpkr::SetCrossoverRangeSource([this] {
        return m_pApp ? std::pair{m_pApp->Settings().m_fXoverMinFreq,
                                  m_pApp->Settings().m_fXoverMaxFreq}
                      : std::pair{20.0f, 20000.0f};
    });
    m_pDesignFactory = std::make_unique<CDesignSpkrFactory>();
    m_workspace.Factories().Register(SubDocumentKind::SpeakerDesign, m_pDesignFactory.get());
    m_pRoomDesignFactory = std::make_unique<CDesignRoomFactory>();
    m_workspace.Factories().Register(SubDocumentKind::RoomDesign, m_pRoomDesignFactory.get());
    // On and off must come in pairs, as each begins or ends the application's busy indicator. Both
    // are ignored once the application is gone.
    CDesignRoomProgressDlg::SetBusyIndicator([this](bool on) {
        if (!m_pApp)
            return;
        if (on)
            m_pApp->BeginBusyIndicator(IDR_BUSY_CLIP);
        else
            m_pApp->EndBusyIndicator();
    });
    RegisterDesignStepWizards();
}

// Lets the steps of a design start or query other wizards through shared function slots. The
// destructor sets the four to null, because canMeasure refers to this program.
void CProgram::RegisterDesignStepWizards()
{
    DesignWizards& wizards = TheDesignWizards();
    wizards.runBoxCfg = [](IDispatch* group) { RunBoxCfgWizard(group); };
    wizards.canRunBoxCfg = [] { return CanRunBoxCfgWizard() != FALSE; };
    wizards.canMeasure = [this] { return m_pApp && m_pApp->CanMeasure() != FALSE; };
    // Either measurement wizard counts as open here, the one for rooms as well as the one for
    // speakers.
    wizards.isMeasureWizOpen = [] { return IsRoomWizOpen() || IsSpkrMeasureWizOpen(); };
}

// Sets up the configuration documents and the control panel, which share one BoxCfgDocServices. A
// single host object fills its host, worker and link roles, so it must outlive both users.
void CProgram::RegisterBoxCfgWindows()
{
    m_pBoxCfgHost = std::make_unique<CBoxCfgProgramHost>(*m_pApp);
    BoxCfgDocServices services;
    services.host = m_pBoxCfgHost.get();
    services.workerHost = m_pBoxCfgHost.get();
    services.link = m_pBoxCfgHost.get();
    services.mdiArea = [this]() -> QMdiArea* {
        return MainFrame() ? MainFrame()->MdiArea() : nullptr;
    };
    services.exportFileName = [this] {
        QString path = QFileDialog::getSaveFileName(MainFrame(), QString(), QString(), "*.bin");
        // A name typed without an extension gets ".bin": "export" becomes "export.bin", while
        // "export.dat" stays as typed. A cancelled dialog gives an empty path, which is passed on
        // empty.
        if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
            path += ".bin";
        return path.toStdString();
    };
    // The control panel's document shares the configuration windows' services.
    m_workspace.ControlPanel().SetFactory([this, services](IBoxCfg* configuration) {
        ControlPanelServices panel;
        panel.busyCount = [] { return DeviceBusyCount(); };
        panel.isLinkConnected = [this] { return m_pApp->Link().IsLinkConnected() != FALSE; };
        panel.askWarning = [this](UINT id, const std::string& text) {
            CAppWarningFlags flags(*m_pApp);
            CWarningModel warning(id, text, MB_OKCANCEL | MB_ICONWARNING, flags);
            return CWarningDlg::Ask(warning, MainFrame());
        };
        panel.askDeviceEQAgain = [this] { m_pApp->SetPendingControlPanelRequest(); };
        panel.workspaceDocument = [this]() -> CommandTarget* {
            return m_workspace.WorkspaceDocument();
        };
        // The window lends its one bar, so no second bar gets created for the panel.
        panel.makeBar = [this](QWidget* tabs, CKwtSideBar& sideBar) {
            return m_pWindow->LendIOManagerBar(tabs, sideBar);
        };
        // This function and the one after it mirror each other field by field. A new option has to
        // be added to both, or it will be shown and not saved, or the reverse.
        panel.readAutoSetOptions = [this] {
            const CAppSettings& settings = m_pApp->Settings();
            AutoSetEQOptions options;
            options.minFrequency = settings.m_fAutoEQMinFreq;
            options.maxFrequency = settings.m_fAutoEQMaxFreq;
            options.bandCount = settings.m_nAutoEQNumBands;
            options.maxBoost = settings.m_fAutoEQMaxBoost;
            options.maxCut = settings.m_fAutoEQMaxCut;
            options.style = settings.m_nEQStyle;
            options.common = settings.m_bEQCommon;
            return options;
        };
        panel.writeAutoSetOptions = [this](const AutoSetEQOptions& options) {
            CAppSettings& settings = m_pApp->Settings();
            settings.m_fAutoEQMinFreq = options.minFrequency;
            settings.m_fAutoEQMaxFreq = options.maxFrequency;
            settings.m_nAutoEQNumBands = options.bandCount;
            settings.m_fAutoEQMaxBoost = options.maxBoost;
            settings.m_fAutoEQMaxCut = options.maxCut;
            settings.m_nEQStyle = options.style;
            settings.m_bEQCommon = options.common;
        };
        return std::make_unique<CControlPanelWindow>(configuration, services, std::move(panel));
    });
    // The viewer wizard's "Control-Panel Equalizer" adds its items to the panel's viewer.
    CViewerWiz::SetControlPanel(
        [this]() -> CTavoViewerSubDoc* {
            // The cast gives null both when no panel window exists and when the window is of
            // another type; in either case there is no viewer to add to.
            auto* panel = dynamic_cast<CControlPanelWindow*>(m_workspace.ControlPanel().Window());
            return panel ? panel->Viewer() : nullptr;
        },
        [this] { m_workspace.ControlPanel().Show(); });
    // The program's one bar, whether or not the panel shows it.
    m_pWindow->SetMicrophoneRefresh([this] {
        if (CIOManagerBar* bar = m_pWindow->IOManagerBar())
            bar->RefreshMicrophones();
    });
    // The last use of services; from here on only the factory and the panel's copy hold them.
    m_pBoxCfgFactory = std::make_unique<CBoxCfgSubDocFactory>(std::move(services));
    m_workspace.Factories().Register(SubDocumentKind::BoxCfg, m_pBoxCfgFactory.get());
}

namespace {

// The verification wizard opens from a speaker design's step bar with the design and one of
// its corrections; the entry table knows it only to cancel it when the program closes.
void RegisterVerifyWizard(CWizardEntryPoints& wizards, ISpkrMeasureHost& host, CPoint* position,
                          std::function<QWidget*()> parent)
{
    DesignWizards& design = TheDesignWizards();
    // The callback keeps a reference to the host and the plain position pointer, so both must stay
    // valid until UnregisterVerifyWizard has run. The parent is a function because the main frame
    // can change between calls.
    design.launchVerify = [&host, position, parent](CDesignSpkr& document,
                                                    ICorrection* correction) {
        LaunchVerifyWiz(host, document.GetDesign(), document.GetSampleRate(), correction, position,
                        parent());
    };
    design.canLaunchVerify = [] { return CanLaunchVerifyWiz(); };
    WizardEntry entry;
    // The table cannot supply a design or a correction, so a launch from there does nothing and is
    // reported as not possible.
    entry.launch = [] {};
    entry.canLaunch = [] { return false; };
    entry.cancel = [] { CancelVerifyWiz(); };
    entry.isOpen = [] { return IsVerifyWizOpen(); };
    wizards.Register(WizardKind::Verify, std::move(entry));
}

// Clears the design slots as well as the table entry, since launchVerify refers to the measurement
// host.
void UnregisterVerifyWizard(CWizardEntryPoints& wizards)
{
    TheDesignWizards().launchVerify = nullptr;
    TheDesignWizards().canLaunchVerify = nullptr;
    wizards.Unregister(WizardKind::Verify);
}

} // namespace

// Takes the program apart in an order that keeps callbacks from outliving what they use: stop
// first, then unregister, then destroy window, commands and application. Anything newly registered
// in a shared table needs its counterpart here.
CProgram::~CProgram()
{
    // Does nothing if RunHalvane has already stopped the program or if it never started.
    Stop();
    if (m_bWorkersLeftRunning) {
        // A worker still runs inside objects that must outlive it: end here, without running
        // any destructor.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    // Registering nullptr takes the factory's address out of the table before the member that owns
    // it is destroyed.
    m_workspace.Factories().Register(SubDocumentKind::Viewer, nullptr);
    m_workspace.CWorkspaceHooks::Wizards().Unregister(WizardKind::Viewer);
    CViewerWiz::SetViewerArea({});
    static_cast<CWorkspaceHooks&>(m_workspace).Wizards().Unregister(WizardKind::Upgrade);
    static_cast<CWorkspaceHooks&>(m_workspace).Wizards().Unregister(WizardKind::SpkrMeasure);
    static_cast<CWorkspaceHooks&>(m_workspace).Wizards().Unregister(WizardKind::Room);
    static_cast<CWorkspaceHooks&>(m_workspace).Wizards().Unregister(WizardKind::SpkrMeasureSimple);
    RegisterSpkrMeasureSetupPages({});
    UnregisterVerifyWizard(static_cast<CWorkspaceHooks&>(m_workspace).Wizards());
    static_cast<CWorkspaceHooks&>(m_workspace).Wizards().Unregister(WizardKind::Import);
    static_cast<CWorkspaceHooks&>(m_workspace).Wizards().Unregister(WizardKind::SpkrAnalysis);
    // The services hold a pointer into the application's settings, so they are cleared well before
    // m_pApp goes.
    SetSpkrAnalysisWizServices({});
    CImportWiz::SetSettings({});
    CTavoViewerSubDoc::SetScratchProject({});
    // The window refers to the commands and, when it goes, still unregisters wizards in the
    // workspace, so it is destroyed while both exist.
    m_pWindow.reset();
    m_workspace.Factories().Register(SubDocumentKind::BoxCfg, nullptr);
    m_workspace.ControlPanel().SetFactory({});
    CViewerWiz::SetControlPanel({}, {});
    m_workspace.Factories().Register(SubDocumentKind::SpeakerDesign, nullptr);
    m_workspace.Factories().Register(SubDocumentKind::RoomDesign, nullptr);
    CDesignRoomProgressDlg::SetBusyIndicator({});
    static_cast<CWorkspaceHooks&>(m_workspace).Wizards().Unregister(WizardKind::Correction);
    TheDesignWizards().launchCorrection = nullptr;
    TheDesignWizards().canLaunchCorrection = nullptr;
    TheDesignWizards().isCorrectionOpen = nullptr;
    CDesignSpkr::SetBoxInfoSource({});
    CDesignSpkr::SetCrossoverRangeSource({});
    CDesignFrame::SetMdiArea({});
    DesignWizards& wizards = TheDesignWizards();
    wizards.runBoxCfg = nullptr;
    wizards.canRunBoxCfg = nullptr;
    wizards.canMeasure = nullptr;
    wizards.isMeasureWizOpen = nullptr;
    // The commands were built on the application and so go before it.
    m_pCommands.reset();
    RemoveProgramServices();
    SetChartAppearanceSource({});
    m_pApp.reset();
    // These two are members of this program known elsewhere only by address. They are withdrawn
    // after the application is gone, so its own shutdown can still report and post.
    SetWorkerPoster(nullptr);
    SetMessageSink(nullptr);
}

void CProgram::RegisterUpgradeWizard()
{
    WizardEntry entry;
    // The services are put together at each launch, so the link and the current directory are
    // those of that moment.
    entry.launch = [this] {
        UpgradeWizardServices services;
        services.link = m_pApp->Link().GetLink();
        // A function rather than a value, so that firmware versions and safe mode are read when
        // the wizard asks and not frozen at launch.
        services.device = [this] {
            const CBoxInfo& info = m_pApp->Link().GetCachedInfo();
            return UpgradeDevice{info.GetMajorFirmwareVersion(), info.GetMinorFirmwareVersion(),
                                 info.GetHardwareVersion(),
                                 m_pApp->GetControlPanelBar().IsSafeMode() != FALSE};
        };
        // Two places for firmware files, the application's own folder followed by the current
        // directory.
        services.folders = {m_pApp->GetFirmwareFolder(), QDir::currentPath().toStdString()};
        services.bar =
            UpgradeBarServices([this]() -> IIOManagerBar& { return m_pApp->GetControlPanelBar(); });
        services.chooseFile = [this](const QString& start) {
            return QFileDialog::getOpenFileName(MainFrame(), {}, start,
                                                "Kwt Firmware Files (*.kwt);;All Files (*.*)");
        };
        services.showError = [](const QString& text) { AfxMessageBox(text.toStdString()); };
        RunUpgradeWizard(nullptr, std::move(services), MainFrame());
    };
    entry.isOpen = [] { return CUpgradeWiz::Open() != nullptr; };
    // With no wizard open there is nothing to cancel, and the call ends quietly.
    entry.cancel = [] {
        if (CUpgradeWiz* wiz = CUpgradeWiz::Open())
            wiz->OnCancelWizard();
    };
    static_cast<CWorkspaceHooks&>(m_workspace)
        .Wizards()
        .Register(WizardKind::Upgrade, std::move(entry));
}

void CProgram::RegisterMeasureWizard()
{
    // Created before the registrations below: the launch lambdas reach it when called, but
    // RegisterVerifyWizard binds a reference to it straight away.
    m_pMeasureHost =
        std::make_unique<CSpkrMeasureProgramHost>(*m_pApp, [this] { return MainFrame(); });
    WizardEntry entry;
    entry.launch = [this] {
        // The full, the quick and the verification wizard are all given the same stored position,
        // m_ptMeasWiz.
        LaunchSpkrMeasureWiz(*m_pMeasureHost, nullptr, &m_pApp->Settings().m_ptMeasWiz,
                             MainFrame());
    };
    entry.canLaunch = [this] { return CanLaunchSpkrMeasureWiz(*m_pMeasureHost); };
    entry.cancel = [] { CancelSpkrMeasureWiz(); };
    entry.isOpen = [] { return IsSpkrMeasureWizOpen(); };
    static_cast<CWorkspaceHooks&>(m_workspace)
        .Wizards()
        .Register(WizardKind::SpkrMeasure, std::move(entry));
    // The set-up pages, and the one-page wizard that "MeasureMode" 0 opens in its place.
    RegisterSpkrMeasureSetupPages(
        [this] { return m_pApp ? m_pApp->GetControlPanelProject() : nullptr; });
    // Only the launch differs from the full wizard. The can-launch, cancel and is-open calls are
    // the same, so each entry also reports and cancels a wizard that the other one opened.
    WizardEntry quick;
    quick.launch = [this] {
        LaunchSpkrMeasureWizSimple(*m_pMeasureHost, nullptr, &m_pApp->Settings().m_ptMeasWiz,
                                   MainFrame());
    };
    quick.canLaunch = [this] { return CanLaunchSpkrMeasureWiz(*m_pMeasureHost); };
    quick.cancel = [] { CancelSpkrMeasureWiz(); };
    quick.isOpen = [] { return IsSpkrMeasureWizOpen(); };
    static_cast<CWorkspaceHooks&>(m_workspace)
        .Wizards()
        .Register(WizardKind::SpkrMeasureSimple, std::move(quick));
    RegisterVerifyWizard(static_cast<CWorkspaceHooks&>(m_workspace).Wizards(), *m_pMeasureHost,
                         &m_pApp->Settings().m_ptMeasWiz, [this] { return MainFrame(); });
}

void CProgram::RegisterImportWizard()
{
    // The finish page of both measurement wizards reads and remembers its choice here too.
    CImportWiz::SetSettings(
        [this] {
            ImportWizSettings settings;
            // Without an application the reader returns the defaults of ImportWizSettings, and the
            // writer below drops the value.
            if (m_pApp) {
                const CAppSettings& app = m_pApp->Settings();
                settings.activeConfig = app.m_nActiveConfig;
                settings.units = app.m_nUnits;
                settings.measureLen = app.m_nMeasureLen;
                settings.autoRunCorrectionWizard = app.m_bAutoRunCorrectionWizard;
            }
            return settings;
        },
        [this](int autoRun) {
            if (m_pApp)
                m_pApp->Settings().m_bAutoRunCorrectionWizard = autoRun;
        });
    WizardEntry entry;
    // The parent frame is looked up at launch, since none exists when this entry is registered.
    entry.launch = [this] { CImportWiz::LaunchImportWiz(MainFrame()); };
    entry.canLaunch = [] { return CImportWiz::CanLaunchImportWiz(); };
    entry.cancel = [] { CImportWiz::CancelImportWiz(); };
    entry.isOpen = [] { return CImportWiz::IsImportWizOpen(); };
    static_cast<CWorkspaceHooks&>(m_workspace)
        .Wizards()
        .Register(WizardKind::Import, std::move(entry));
}

void CProgram::RegisterCalibrationWizard()
{
    SpkrAnalysisWizServices services;
    services.cachedBoxInfo = [this] {
        return m_pApp ? m_pApp->Link().GetCachedInfo() : CBoxInfo();
    };
    services.isSafeMode = [this] {
        return m_pApp && m_pApp->GetControlPanelBar().IsSafeMode() != FALSE;
    };
    services.askWarning = [this](UINT id, const std::string& text, UINT style) {
        CAppWarningFlags flags(*m_pApp);
        CWarningModel warning(id, text, style, flags);
        return CWarningDlg::Ask(warning, MainFrame());
    };
    // Falls back to configuration 0 when there is no application; the setter below then ignores
    // the change.
    services.activeConfig = [this] { return m_pApp ? m_pApp->Settings().m_nActiveConfig : 0; };
    services.setActiveConfig = [this](int config) {
        if (m_pApp)
            m_pApp->Settings().m_nActiveConfig = config;
    };
    services.mainWindow = [this]() -> QWidget* { return MainFrame(); };
    // Points straight into the settings, so this function must run after the application is
    // created, and the services must be cleared before it is destroyed.
    services.position = &m_pApp->Settings().m_ptSpkrAnalysisWiz;
    SetSpkrAnalysisWizServices(std::move(services));
    static_cast<CWorkspaceHooks&>(m_workspace)
        .Wizards()
        .Register(WizardKind::SpkrAnalysis, SpkrAnalysisWizEntry());
}

void CProgram::RegisterRoomWizard()
{
    WizardEntry entry;
    entry.launch = [this] {
        // The room is measured through the control panel's configuration and profile.
        CBoxCfgDocModel* doc = nullptr;
        // When no control panel window exists, doc stays null and is handed to the wizard that
        // way.
        if (auto* panel = dynamic_cast<CControlPanelWindow*>(m_workspace.ControlPanel().Window()))
            doc = &panel->Document().Model();
        // The wizard gets addresses inside the settings for its all-at-once choice and its
        // position, so it must not outlive the application.
        LaunchRoomWiz(
            *m_pMeasureHost, doc, &m_pApp->Settings().m_bMeasureAllAtOnce,
            [this] { return m_pApp->Link().CheckRoomMeasurementSupport() != FALSE; },
            &m_pApp->Settings().m_ptRoomWiz, MainFrame());
    };
    entry.canLaunch = [] { return RoomWizCanLaunch(); };
    entry.cancel = [] { CancelRoomWiz(); };
    entry.isOpen = [] { return IsRoomWizOpen(); };
    static_cast<CWorkspaceHooks&>(m_workspace)
        .Wizards()
        .Register(WizardKind::Room, std::move(entry));
}

// Returns false if the application refuses to start. Stop then does nothing, because m_bStarted
// stays false.
bool CProgram::Start()
{
    // From the start: the window system may end the process while start-up still runs events,
    // and such an end, which never reaches Stop, still ended the run cleanly.
    clean_end::WatchForDisplayLoss();
    clean_end::Arm([app = m_pApp.get()] { app->RecordCleanEnd(); });
    m_bStarted = m_pApp->InitInstance() != FALSE;
    // A start that failed is not a run to be recorded, so the handler armed above is taken back.
    if (!m_bStarted)
        clean_end::Disarm();
    return m_bStarted;
}

// Called by RunHalvane after the event loop and again by the destructor; the two flags let only
// the first call after a successful Start do the work.
void CProgram::Stop()
{
    if (!m_bStarted || m_bStopped)
        return;
    m_bStopped = true;
    // From here the normal shutdown saves the state, so the handler for a sudden end must no
    // longer run.
    clean_end::Disarm();
    // Everything shut-down saves goes to the settings file in one replacement.
    CRegistryBatch shutdown;
    // The control panel lives in the main window's MDI area: it goes, keeping its placement,
    // before that area does.
    m_workspace.DeleteControlPanel();
    m_pWindow->DestroyMainFrame();
    // A quiet pass waiting for its user gives up, so that its thread can end.
    MeasureShutdownEvent().SetEvent();
    // Comes after the shutdown event is set, so that threads waiting on it have been told to
    // finish before the application ends.
    m_pApp->ExitInstance();
    // Said like every other save that fails: which file and why. The main window is gone, so
    // the box stands alone.
    if (shutdown.Commit() != ERROR_SUCCESS)
        AfxMessageBox(SaveFailedText(shutdown.FailedFile(), std::strerror(shutdown.FailedError())),
                      MB_ICONWARNING);
    // Read after ExitInstance, once the workers have had their chance to end. A true value makes
    // RunHalvane or the destructor leave the process without running destructors.
    m_bWorkersLeftRunning = m_pApp->WorkersLeftRunning();
}

// Runs the whole program and returns its exit code: 2 without a usable command line, 1 if Start
// fails, otherwise the code of the event loop. A QApplication must already exist, since none is
// created here.
int RunHalvane(const QStringList& arguments)
{
    SetProgramIdentity();
    QGuiApplication::setDesktopFileName(QStringLiteral("halvane"));
    QApplication::setWindowIcon(HalvaneIcon());
    const std::optional<CCommandLineInfo> commandLine = ParseCommandLine(arguments);
    if (!commandLine)
        return 2;

    CAppEnvironment environment;
    environment.executablePath = GetModuleFileName();
    environment.folders = StandardFolders();
    environment.commandLine = *commandLine;

    int exitCode = 1;
    bool workersLeftRunning = false;
    {
        CProgram program(std::move(environment));
        // closeRequested and signalOwner are declared after program and so are destroyed before
        // it. The notifier belongs to signalOwner, so no signal can reach the callback once
        // program is being taken apart.
        bool closeRequested = false;
        QObject signalOwner;
        CloseOnSignals(&signalOwner, [&] {
            CMainFrame* frame = program.MainFrame();
            // Before the window is visible the request is only noted; the single-shot call below
            // carries it out after the first idle pass.
            if (frame != nullptr && frame->isVisible())
                frame->close();
            else
                closeRequested = true;
        });
        if (program.Start()) {
            CVeskelApp& app = program.App();
            // The frame is also the context of the single-shot timer below, so that call is
            // dropped if the frame is deleted first.
            CMainFrame* frame = program.MainFrame();
            // A close asked for during start-up runs once the main window is up.
            QTimer::singleShot(0, frame, [&] {
                app.OnIdle(2);
                if (closeRequested)
                    frame->close();
            });
            // The idle passes: the first shows the main window, later ones tidy up.
            QTimer idle;
            QObject::connect(&idle, &QTimer::timeout, [&] {
                app.OnIdle(2);
                app.OnIdle(100);
            });
            idle.start(1000);
            exitCode = QApplication::exec();
            // The timer's lambda uses the application, so it is stopped before Stop begins to shut
            // that down.
            idle.stop();
            program.Stop();
            workersLeftRunning = program.WorkersLeftRunning();
        }
        // Leaves here, inside the block, so that the program's destructor does not run. It would
        // also end the process, but with code 0, and the event loop's exit code would be lost.
        if (workersLeftRunning) {
            std::fflush(nullptr);
            std::_Exit(exitCode);
        }
    }
    return exitCode;
}
