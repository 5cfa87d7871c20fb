/*
 * Runs a two-page modeless wizard that checks an upgrade file against the connected device and
 * then drives the transfer. The welcome page loads the file into the firmware object attached to
 * the sheet, and the offer evaluated from it decides the hint and whether Next is enabled. The
 * progress page builds its steps over that same object and the sheet's services, lends them a Qt
 * timer, and mirrors their callbacks in the step lines and the bar. Cancelling reaches the steps
 * first and the sheet second.
 */
#include "device/ui/UpgradeWiz.h"

#include "device/DeviceJobCounter.h"

#include "widgets/ui/ProgressDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

CUpgradeWiz* CUpgradeWiz::s_pOpen = nullptr;

namespace {

constexpr char kCaption[] = "Tavo Upgrade Wizard";
constexpr char kWelcomeText[] =
    "Welcome to the Tavo Upgrade Wizard.  Use this wizard to upgrade the firmware on a connected "
    "Tavo to a later version.  Upgrade information from the following file will be used.";

} // namespace

CUpgradeWiz::CUpgradeWiz(UpgradeWizardServices services, QWidget* parent)
    : CWizardSheet(kCaption, nullptr, parent), m_services(std::move(services))
{
    // There is no way back from the progress page, the last one.
    setOption(QWizard::NoBackButtonOnLastPage, true);
    // Paired with the Decrement in the destructor, so the wizard counts as a device job for as
    // long as the object lives.
    DeviceJobCounter::Increment();
    s_pOpen = this;
}

CUpgradeWiz::~CUpgradeWiz()
{
    // A wizard built later has already taken over the pointer; destroying the older one must not
    // clear it.
    if (s_pOpen == this)
        s_pOpen = nullptr;
    m_pFile.reset();
    DeviceJobCounter::Decrement();
}

// On the welcome page the cast gives null, so there is nothing to stop and the sheet is just
// cancelled.
void CUpgradeWiz::OnCancelWizard()
{
    // A running transfer is stopped before the sheet goes.
    if (auto* progress = dynamic_cast<CUpgradeWizProgress*>(ActivePage()))
        progress->Cancel();
    CancelWizard();
}

CUpgradeWizWelcome::CUpgradeWizWelcome(QWidget* parent)
    : CWizardPage(parent), m_pHint(new QLabel("Hint", this)), m_pPath(new QLineEdit(this)),
      m_pChange(new QPushButton("&Change...", this))
{
    auto* layout = new QVBoxLayout(this);
    auto* welcome = new QLabel(kWelcomeText, this);
    welcome->setWordWrap(true);
    layout->addWidget(welcome);
    layout->addSpacing(8);
    layout->addWidget(new QLabel("Upgrade file:", this));
    auto* row = new QHBoxLayout;
    m_pPath->setReadOnly(true);
    m_pPath->setFocusPolicy(Qt::ClickFocus);
    row->addWidget(m_pPath, 1);
    row->addWidget(m_pChange);
    layout->addLayout(row);
    layout->addSpacing(8);
    m_pHint->setWordWrap(true);
    m_pHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_pHint, 1);
    connect(m_pChange, &QPushButton::clicked, this, &CUpgradeWizWelcome::OnChange);
}

CUpgradeWiz* CUpgradeWizWelcome::Wiz() const
{
    return dynamic_cast<CUpgradeWiz*>(Sheet());
}

void CUpgradeWizWelcome::initializePage()
{
    CUpgradeWiz* wiz = Wiz();
    // OnSetActive calls this again, and the flag keeps that from loading the file twice. With no
    // sheet the flag stays unset, so a later call can still do the work.
    if (m_bInitialised || wiz == nullptr)
        return;
    m_bInitialised = true;
    // Firmware attached by the caller is kept. Otherwise an empty object is made and the service
    // folders are searched for the file name that belongs to the device's hardware.
    if (wiz->Attached() == nullptr) {
        wiz->Attach(new CEqFirmwareFile);
        const UpgradeDevice device =
            wiz->Services().device ? wiz->Services().device() : UpgradeDevice{};
        m_pPath->setText(QString::fromStdString(
            FindUpgradeFile(wiz->Services().folders, UpgradeFileName(device.hardware))));
    }
    Load();
    if (!wiz->Attached()->m_bValid) {
        // A file that is there but damaged is no missing file: the user is told what is wrong.
        const std::string path = m_pPath->text().toStdString();
        // Replaces the offer that Load evaluated; UpgradeButtons::None keeps Next disabled in
        // ApplyOffer.
        m_offer = {path.empty() ? NoUpgradeFileHint() : UnusableUpgradeFileHint(path, m_problem),
                   UpgradeButtons::None,
                   {}};
    }
    ApplyOffer();
}

void CUpgradeWizWelcome::OnSetActive()
{
    CWizardPage::OnSetActive();
    initializePage();
    // initializePage returns early once it has run, so the hint and buttons are set again here on
    // each activation.
    ApplyOffer();
}

// Dereferences the sheet and its attached firmware unchecked: callers test the sheet first, and
// initializePage attaches the firmware before its call.
void CUpgradeWizWelcome::Load()
{
    CUpgradeWiz* wiz = Wiz();
    CEqFirmwareFile& file = *wiz->Attached();
    LoadUpgradeFile(m_pPath->text().toStdString(), file, &m_problem);
    const UpgradeDevice device =
        wiz->Services().device ? wiz->Services().device() : UpgradeDevice{};
    m_offer = EvaluateUpgrade(device, &file);
}

void CUpgradeWizWelcome::ApplyOffer()
{
    m_pHint->setText(QString::fromStdString(m_offer.hint));
    const bool next = m_offer.buttons == UpgradeButtons::Next;
    SetWizardButtons(next ? PSWIZB_NEXT : 0);
    // The label is touched only when Next is offered, as nextLabel is empty in an offer without
    // it.
    if (QWizard* sheet = wizard(); sheet != nullptr && next)
        sheet->setButtonText(QWizard::NextButton, QString::fromStdString(m_offer.nextLabel));
}

void CUpgradeWizWelcome::OnChange()
{
    CUpgradeWiz* wiz = Wiz();
    if (wiz == nullptr || !wiz->Services().chooseFile)
        return;
    // With no path yet the chooser starts from the pattern; otherwise from the current file. An
    // empty answer leaves path, firmware and offer as they were.
    const QString start = m_pPath->text().isEmpty() ? QString("*.kwt") : m_pPath->text();
    const QString chosen = wiz->Services().chooseFile(start);
    if (chosen.isEmpty())
        return;
    m_pPath->setText(chosen);
    Load();
    ApplyOffer();
}

CUpgradeWizProgress::CUpgradeWizProgress(QWidget* parent)
    : CWizardPage(parent), CProgress(kStepLines), m_pBar(new QProgressBar(this))
{
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < kStepLines; ++i) {
        // The line gets this page as its CProgress and its own index, so it draws from the step
        // and error state set here. The layout's widget owns it; m_lines only points to it.
        auto* line = new CStepLine(*this, i, this);
        m_lines.push_back(line);
        layout->addWidget(line);
    }
    layout->addStretch(1);
    m_pBar->setRange(0, 100);
    m_pBar->setValue(0);
    layout->addWidget(m_pBar);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CUpgradeWizProgress::OnTimer);
}

CUpgradeWizProgress::~CUpgradeWizProgress()
{
    // The steps hold this page as their timer, so they go while the page is still whole and no
    // further tick can reach them.
    m_timer.stop();
    m_pSteps.reset();
}

void CUpgradeWizProgress::initializePage()
{
    auto* wiz = dynamic_cast<CUpgradeWiz*>(Sheet());
    // Steps that exist are kept, since replacing them on a second call would drop a transfer under
    // way.
    if (wiz == nullptr || m_pSteps)
        return;
    const UpgradeWizardServices& services = wiz->Services();
    const CEqFirmwareFile& file = wiz->Attached() ? *wiz->Attached() : m_none;
    m_pSteps = std::make_unique<CUpgradeSteps>(CLinkWrap(services.link.get()), file,
                                               static_cast<IUpgradeTimer&>(*this), services.bar);
    m_pSteps->onStepChanged = [this](int, int to) {
        SetCurrentStep(to);
        Show();
        if (to == CUpgradeSteps::Done)
            Finished();
    };
    m_pSteps->onError = [this, wiz](const std::string& text) {
        // The error is marked and the lines refreshed before the message is shown, so the page
        // already agrees with it.
        SetError(true);
        Show();
        if (wiz->Services().showError)
            wiz->Services().showError(QString::fromStdString(text));
    };
}

void CUpgradeWizProgress::OnSetActive()
{
    CWizardPage::OnSetActive();
    initializePage();
    for (int i = 0; i < 5; ++i)
        SetStepText(i, CUpgradeSteps::StepText(i));
    SetCurrentStep(0);
    SetError(false);
    // Only a disabled Finish while the steps run.
    SetWizardButtons(0);
    setFinalPage(true);
    // Activate follows the resets: a step change or error it reports at once would otherwise be
    // overwritten by them.
    if (m_pSteps)
        m_pSteps->Activate();
    Show();
}

void CUpgradeWizProgress::OnKillActive()
{
    if (m_pSteps)
        m_pSteps->Deactivate();
    CWizardPage::OnKillActive();
}

void CUpgradeWizProgress::Cancel()
{
    if (m_pSteps)
        m_pSteps->Cancel();
}

void CUpgradeWizProgress::OnTimer()
{
    if (m_pSteps)
        m_pSteps->Tick();
    Show();
}

void CUpgradeWizProgress::Start(int periodMs)
{
    // Starting a QTimer that already runs restarts it with the new period, so the steps may change
    // pace without calling Stop.
    m_timer.start(periodMs);
}

void CUpgradeWizProgress::Stop()
{
    m_timer.stop();
}

void CUpgradeWizProgress::Show()
{
    if (m_pSteps)
        m_pBar->setValue(m_pSteps->Progress());
    for (CStepLine* line : m_lines)
        line->update();
}

void CUpgradeWizProgress::Finished()
{
    if (QWizard* sheet = wizard())
        sheet->setButtonText(QWizard::CancelButton, "Close");
    SetWizardButtons(PSWIZB_FINISH);
}

CUpgradeWiz* RunUpgradeWizard(CEqFirmwareFile* attached, UpgradeWizardServices services,
                              QWidget* parent)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* wiz = new CUpgradeWiz(std::move(services), parent);
    // Null is allowed: the welcome page then finds a file itself. The pages are added in the order
    // they are shown.
    wiz->Attach(attached);
    wiz->AddPage(new CUpgradeWizWelcome);
    wiz->AddPage(new CUpgradeWizProgress);
    wiz->RunModeless(true);
    QApplication::restoreOverrideCursor();
    return wiz;
}
