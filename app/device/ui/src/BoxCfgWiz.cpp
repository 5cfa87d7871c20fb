/*
 * Runs a single modeless wizard that either opens an existing box configuration or creates a new
 * one in a project. RunBoxCfgWizard refuses a second instance and may first ask the user to
 * connect the device. The pages then run in order: project, new or existing, name and mode,
 * finish. The shared pointer behind OpenWizard() records which wizard is open, and the hooks in
 * BoxCfgWizServices supply the device data, main window and configuration window.
 */
#include "device/ui/BoxCfgWiz.h"

#include "widgets/ui/WarningDialog.h"
#include "shell/ErrorReport.h"
#include "shell/NumericLock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// A QPointer turns null by itself when the wizard is destroyed, so a stale address is not mistaken
// for an open wizard.
QPointer<CBoxCfgWiz>& OpenWizard()
{
    static QPointer<CBoxCfgWiz> wizard;
    return wizard;
}

// Where the wizard was last moved to, for this run.
CPoint& RememberedPosition()
{
    static CPoint position{0, 0};
    return position;
}

// Without a provider, a default CBoxInfo stands for the device.
CBoxInfo CachedBoxInfo()
{
    const BoxCfgWizServices& services = GetBoxCfgWizServices();
    return services.cachedBoxInfo ? services.cachedBoxInfo() : CBoxInfo();
}

// The configuration window may compute as it opens: only that step holds the numeric lock, so
// workers go on while the modeless wizard is open.
void OpenConfiguration(IBoxCfg* config)
{
    const BoxCfgWizServices& services = GetBoxCfgWizServices();
    // Does nothing without a hook or a configuration, so callers may pass the result of a failed
    // query directly.
    if (!services.openBoxCfg || config == nullptr)
        return;
    CNumericLockScope lock;
    services.openBoxCfg(config);
}

} // namespace

void SetBoxCfgWizServices(BoxCfgWizServices services)
{
    GetBoxCfgWizServices() = std::move(services);
}

BoxCfgWizServices& GetBoxCfgWizServices()
{
    static BoxCfgWizServices services;
    return services;
}

BOOL CanRunBoxCfgWizard()
{
    return OpenWizard().isNull() ? TRUE : FALSE;
}

BOOL IsBoxCfgWizardOpen()
{
    return OpenWizard().isNull() ? FALSE : TRUE;
}

// Ends the open wizard as if it had been cancelled; without one, nothing happens.
void CloseBoxCfgWizard()
{
    if (CBoxCfgWiz* wizard = OpenWizard())
        wizard->EndWizard(QDialog::Rejected);
}

// Returns FALSE when a wizard is already open or the user answers No to the connection warning.
// TRUE means only that the wizard has started, as it is modeless and goes on after the return.
BOOL RunBoxCfgWizard(IUnknown* object)
{
    if (!CanRunBoxCfgWizard())
        return FALSE;
    const BoxCfgWizServices& services = GetBoxCfgWizServices();
    // Without the hook, safe mode counts as off.
    const bool safeMode = services.isSafeMode && services.isSafeMode();
    if (CBoxCfgWizModel::NeedsConnectWarning(CachedBoxInfo(), safeMode)) {
        // With a flag store the warning gets an id and that store; without one it is a plain
        // question.
        std::unique_ptr<CWarningModel> warning =
            services.warningFlags
                ? std::make_unique<CWarningModel>(IDS_BOXCFG_CONNECT_FIRST, kBoxCfgConnectFirst,
                                                  MB_YESNO | MB_ICONWARNING, *services.warningFlags)
                : std::make_unique<CWarningModel>(kBoxCfgConnectFirst, MB_YESNO | MB_ICONWARNING);
        if (CWarningDlg::Ask(*warning, services.mainWindow, {}) == IDNO)
            return FALSE;
    }
    auto* wizard = new CBoxCfgWiz(object, services.mainWindow);
    wizard->RunModeless(true);
    return TRUE;
}

CBoxCfgWiz::CBoxCfgWiz(IUnknown* object, QWidget* parent)
    : CWizardSheet(QString::fromLatin1(kBoxCfgWizardCaption), &RememberedPosition(), parent),
      m_spObject(object)
{
    // Registered in the constructor, so CanRunBoxCfgWizard() refuses another wizard from here on.
    OpenWizard() = this;
    const bool onlyExisting =
        CBoxCfgWizModel::OnlyExistingConfigurations(CachedBoxInfo().GetHardwareVersion());
    // The order in which pages are added gives them the indexes that NextTarget works with.
    AddPage(new CWizardPrj(QString::fromLatin1(kBoxCfgWizardWelcome),
                           QString::fromLatin1(kBoxCfgWizardProjectPrompt)));
    AddPage(new CBoxCfgWizOldNew(onlyExisting));
    AddPage(new CBoxCfgWizName);
    AddPage(new CBoxCfgWizFinish);
}

CBoxCfgWiz::~CBoxCfgWiz()
{
    // closeEvent may already have cleared the pointer and a new wizard may have taken its place;
    // the comparison keeps this one from clearing the other's entry.
    if (OpenWizard() == this)
        OpenWizard() = nullptr;
}

CBoxCfgWiz* CBoxCfgWiz::Open()
{
    return OpenWizard();
}

// The model decides on the next page from the active one, the page count and whether the wizard
// was opened for an object. An empty optional is a possible answer.
std::optional<int> CBoxCfgWiz::NextTarget(int active) const
{
    return CBoxCfgWizModel::NextPage(-1, active, PageCount(), IsOpenedForObject());
}

void CBoxCfgWiz::closeEvent(QCloseEvent* event)
{
    CWizardSheet::closeEvent(event);
    // Closed is no longer open, though the window goes only at the next turn of the event loop.
    if (event->isAccepted() && OpenWizard() == this)
        OpenWizard() = nullptr;
}

void CBoxCfgWiz::done(int result)
{
    CWizardSheet::done(result);
    // A modeless wizard goes with its window.
    if (IsModeless())
        close();
}

// When only existing configurations are allowed, that choice is preselected and the button for a
// new one is disabled.
CBoxCfgWizOldNew::CBoxCfgWizOldNew(bool onlyExisting, QWidget* parent)
    : CWizardOldNew(
          {QString::fromLatin1(kBoxCfgWizardQuestion), QString::fromLatin1(kBoxCfgWizardNewChoice),
           QString::fromLatin1(kBoxCfgWizardExistingChoice),
           QString::fromLatin1(kBoxCfgWizardTreeLabel)},
          &CBoxCfgWizModel::BoxCfgTreeFilter, true, true, onlyExisting ? Existing : New, parent),
      m_bOnlyExisting(onlyExisting)
{
    NewButton()->setEnabled(!onlyExisting);
}

void CBoxCfgWizOldNew::OnSetActive()
{
    CWizardOldNew::OnSetActive();
    // Set again after the base class has run its own activation, so the restriction holds each
    // time the page is shown.
    NewButton()->setEnabled(!m_bOnlyExisting);
}

bool CBoxCfgWizOldNew::validatePage()
{
    // A new configuration is made by the name page, so there is nothing to do here in that case.
    if (GetChoice() != Existing)
        return true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    com::ComPtr<IUnknown> object;
    Tree().Model().GetFirstCheckedItem(&object);
    RunReportingErrors([&] {
        // The checked item may be something other than a box configuration; the query then gives
        // nothing and no window is opened.
        if (auto config = com::QueryAs<IBoxCfg>(object.Get()))
            OpenConfiguration(config.Get());
    });
    // Override cursors are stacked, so each set needs its own restore. Keep early returns out of
    // the code between the two.
    QGuiApplication::restoreOverrideCursor();
    return true;
}

CBoxCfgWizName::CBoxCfgWizName(QWidget* parent)
    : CWizardPage(parent), m_pName(new QLineEdit(this)), m_pMode(new QComboBox(this))
{
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QString::fromLatin1(kBoxCfgWizardNameText), this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Name"), m_pName);
    form->addRow(QStringLiteral("&Mode"), m_pMode);
    layout->addLayout(form);
    layout->addStretch();
    connect(m_pName, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(m_pMode, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
}

// Runs once, from initializePage or OnSetActive, whichever comes first.
void CBoxCfgWizName::OnInitDialog()
{
    m_bInitialised = true;
    const CWizardSheet* sheet = Sheet();
    const com::ComPtr<IProject> project = sheet ? sheet->GetProject() : nullptr;
    // Filling the fields would otherwise call UpdateButtons through the signals at each step, with
    // the page half filled. OnSetActive updates the buttons once at the end.
    const QSignalBlocker nameBlocker(m_pName);
    const QSignalBlocker modeBlocker(m_pMode);
    // Without a project no name is proposed and the field is left as it is.
    if (project)
        RunReportingErrors([&] {
            m_pName->setText(
                QString::fromStdString(CBoxCfgWizModel::NewConfigurationName(project.Get())));
        });
    m_pMode->clear();
    for (const std::string& entry : CBoxCfgWizModel::ModeEntries(CachedBoxInfo().GetModelVersion()))
        m_pMode->addItem(QString::fromStdString(entry));
    const BoxCfgWizServices& services = GetBoxCfgWizServices();
    // Without the hook, 0 is passed as the last speaker configuration.
    m_pMode->setCurrentIndex(CBoxCfgWizModel::PreselectedMode(
        services.lastSpeakerConfig ? services.lastSpeakerConfig() : 0));
}

void CBoxCfgWizName::initializePage()
{
    if (!m_bInitialised)
        OnInitDialog();
}

void CBoxCfgWizName::OnSetActive()
{
    CWizardPage::OnSetActive();
    if (!m_bInitialised)
        OnInitDialog();
    // On this page the Next button carries out the creation, so it gets its own caption.
    if (QWizard* sheet = wizard())
        sheet->setButtonText(QWizard::NextButton, QString::fromLatin1(kBoxCfgWizardCreate));
    UpdateButtons();
}

// Runs on each change of name or mode; the model decides which buttons the pair allows.
void CBoxCfgWizName::UpdateButtons()
{
    SetWizardButtons(
        CBoxCfgWizModel::NameButtons(m_pName->text().toStdString(), m_pMode->currentIndex()));
}

bool CBoxCfgWizName::validatePage()
{
    auto* wizard = dynamic_cast<CBoxCfgWiz*>(Sheet());
    if (wizard == nullptr)
        return true;
    // The choices are stored in the wizard first, as the creation below reads them back from
    // there.
    wizard->SetChosen(m_pName->text().toStdString(), m_pMode->currentIndex());
    // Creating and opening share one error scope, so an error in creation skips the opening and
    // the page still lets the wizard go on.
    RunReportingErrors([&] {
        const com::ComPtr<IProject> project = wizard->GetProject();
        if (!project)
            return;
        const com::ComPtr<IBoxCfg> config = CBoxCfgWizModel::CreateConfiguration(
            project.Get(), wizard->ChosenName(), wizard->ChosenMode());
        OpenConfiguration(config.Get());
    });
    return true;
}

CBoxCfgWizFinish::CBoxCfgWizFinish(QWidget* parent) : CWizardPage(parent)
{
    auto* layout = new QVBoxLayout(this);
    for (const char* text : kBoxCfgWizardFinishTexts) {
        auto* label = new QLabel(QString::fromLatin1(text), this);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    layout->addStretch();
}

// The work is already done when this page shows, so Cancel is renamed to Close.
void CBoxCfgWizFinish::OnSetActive()
{
    CWizardPage::OnSetActive();
    if (QWizard* sheet = wizard())
        sheet->setButtonText(QWizard::CancelButton, QStringLiteral("Close"));
    SetWizardButtons(PSWIZB_FINISH);
}
