/*
 * Builds and runs the verification wizard on top of the general speaker measurement sheet. The
 * launch function refuses to open beside another measurement sheet, then picks either a one-page
 * warning or the full run of pages. In the full run the selection page writes the user's choices
 * to the verification model held by the sheet, the measure page trims the results, and the accept
 * page stores them and opens a viewer. The remaining entry points find the open sheet through the
 * model's Open.
 */
#include "measure/ui/VerifyMeasWiz.h"
#include "measure/ui/VerifyMeasWizPages.h"

#include "measure/ui/SpkrMeasureWizCfg.h"
#include "measure/ui/SpkrMeasureWizLev.h"
#include "measure/ui/SpkrMeasureWizPrj.h"

#include "link/BoxInfo.h"
#include "shell/ComError.h"
#include "workspace/ComboLists.h"
#include "workspace/TavoViewerSubDoc.h"
#include "workspace/WorkspaceDoc.h"
#include "workspace/ui/PelmTreeCtrl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The one page of the short form: the warning, Finish only, and Cancel reading Close.
class CVerifyShortWarning : public CWizardWarning
{
public:
    explicit CVerifyShortWarning(const char* text) : CWizardWarning(text, QString(), QString())
    {
        setTitle(kVerifyWizCaption);
    }
    void OnSetActive() override
    {
        CWizardWarning::OnSetActive();
        SetWizardButtons(PSWIZB_FINISH);
        if (QWizard* sheet = wizard())
            sheet->setButtonText(QWizard::CancelButton, "Close");
    }
};

class CVerifyWelcome : public CWizardWarning
{
public:
    CVerifyWelcome() : CWizardWarning(kVerifyWelcome, QString(), QString())
    {
        setTitle(kVerifyWizCaption);
        m_bFirstPage = true;
    }
};

} // namespace

// The sheet.

CVerifyCorrMeasWiz::CVerifyCorrMeasWiz(ISpkrMeasureHost& host, ISpkrEQDesign* design,
                                       float designRate, ICorrection* startCorrection,
                                       CPoint* position, QWidget* parent)
    : CSpkrMeasureWiz(host, nullptr, position, parent),
      m_verify(*this, design, designRate, startCorrection)
{
    setWindowTitle(kVerifyWizCaption);
    // Its own configuration, kept in the control panel's project with the other temporary ones.
    try {
        const com::ComPtr<IBoxCfg> config =
            CVerifyMeasWizModel::AddBoxCfg(SpkrMeasureControlPanelProject());
        AttachConfigDocument(*this, config.Get());
    } catch (...) {
        // A failure here is reported but does not stop the sheet from being built.
        Host().ReportError(std::current_exception());
    }
    // Back is the plain step back: no page of this wizard is skipped.
    if (QAbstractButton* back = button(QWizard::BackButton)) {
        // Removes every connection from this button's click to the sheet, QWizard's own included;
        // otherwise one click would run both the old handler and GoBackOnePage.
        disconnect(back, &QAbstractButton::clicked, this, nullptr);
        connect(back, &QAbstractButton::clicked, this, [this] { GoBackOnePage(); });
    }
}

CVerifyCorrMeasWiz::~CVerifyCorrMeasWiz() = default;

// Returns true only for the full set. In the two short cases the warning is the sheet's sole page,
// so the function returns before the others are added.
bool CVerifyCorrMeasWiz::AddPages(VerifyPageSet pages)
{
    switch (pages) {
    case VerifyPageSet::NoDevice:
        AddPage(new CVerifyShortWarning(kVerifyNoDevice));
        return false;
    case VerifyPageSet::OldFirmware:
        AddPage(new CVerifyShortWarning(kVerifyOldFirmware));
        return false;
    case VerifyPageSet::Full:
        break;
    }
    // The order of these calls is the order in which the pages appear, since NextTarget simply
    // goes to the following index.
    AddPage(new CVerifyWelcome);
    AddPage(new CVerifyCorrMeasSelect(*this));
    AddPage(new CSpkrMeasureWizCfg(*this));
    AddPage(new CSpkrMeasureWizLev(*this));
    AddPage(new CVerifyCorrMeasMeasure(*this));
    AddPage(new CVerifyCorrMeasAccept(*this));
    AddPage(new CVerifyCorrMeasPostHint);
    return true;
}

std::optional<int> CVerifyCorrMeasWiz::NextTarget(int active) const
{
    // No target exists after the last page: with the seven pages of the full set, page 5 leads to
    // 6, and page 6 gives nullopt.
    if (active + 1 >= PageCount())
        return std::nullopt;
    return active + 1;
}

void CVerifyCorrMeasWiz::GoBackOnePage()
{
    // A measurement page may clean up or refuse the step through OnWizardBack; pages of other
    // types are not asked.
    if (auto* page = dynamic_cast<CSpkrMeasurePage*>(ActivePage()))
        if (!page->OnWizardBack())
            return;
    BackTo(currentId() - 1);
}

CVerifyCorrMeasWiz* CVerifyCorrMeasWiz::OpenSheet()
{
    // The open model knows its sheet only by a base type, so the cast recovers the wizard; the
    // result is null if none is open or the sheet is of another type.
    CVerifyMeasWizModel* open = CVerifyMeasWizModel::Open();
    return open ? dynamic_cast<CVerifyCorrMeasWiz*>(&open->Sheet()) : nullptr;
}

// The selection page.

CVerifyCorrMeasSelect::CVerifyCorrMeasSelect(CVerifyCorrMeasWiz& sheet, QWidget* parent)
    : CSpkrMeasurePage(parent), m_sheet(sheet), m_pTree(new CPelmTreeCtrl(this)),
      m_model(sheet.Verify(), m_pTree->Model())
{
    setTitle(kVerifySelectTitle);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTree, 1);
    m_p96k = new QCheckBox("96k Measurement", this);
    m_p96k->setEnabled(false);
    layout->addWidget(m_p96k);
    auto* form = new QFormLayout;
    m_pSignals = new QComboBox(this);
    form->addRow("&Source", m_pSignals);
    auto* averagesRow = new QHBoxLayout;
    m_pAverages = new QComboBox(this);
    averagesRow->addWidget(m_pAverages);
    averagesRow->addWidget(new QLabel("Expected improvement:", this));
    m_pImprovement = new QLabel(this);
    averagesRow->addWidget(m_pImprovement);
    averagesRow->addWidget(new QLabel("dB", this));
    averagesRow->addStretch();
    // A row of several widgets: its caption names the box its mnemonic goes to.
    auto* averagesLabel = new QLabel("Average o&ver", this);
    averagesLabel->setBuddy(m_pAverages);
    form->addRow(averagesLabel, averagesRow);
    layout->addLayout(form);
    m_pSkipLevel = new QCheckBox("Skip level setting page", this);
    m_pPause = new QCheckBox("Display prompt in between drivers", this);
    layout->addWidget(m_pSkipLevel);
    layout->addWidget(m_pPause);

    // The model takes in the new check state first, because ShowButtons reads the allowed buttons
    // back from it.
    m_pTree->SetCheckChangedHandler([this](CPelmTreeItems::Item* item) {
        m_model.OnItemChecked(item);
        ShowButtons();
    });
    connect(m_pAverages, &QComboBox::currentIndexChanged, this, [this](int index) {
        // While the page fills its boxes the flag is false, so clearing and refilling does not
        // overwrite the model's choice; the index test also drops the -1 sent for an empty
        // selection.
        if (!m_bInitialised || index < 0)
            return;
        m_model.OnAveragesSelChange(index);
        m_pImprovement->setText(QString::fromStdString(m_model.ImprovementText()));
    });
    connect(m_pSignals, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_bInitialised && index >= 0)
            m_model.SetSignalIndex(index);
    });
    connect(m_p96k, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_bInitialised)
            return;
        m_model.On96kClicked(on);
        // The list of signals is read again from the model after the 96k change, so the box shows
        // what the model now offers.
        FillSignals();
    });
    // These two need no guard: filling the page sets each box from the model, so the handler only
    // writes the same value back.
    connect(m_pSkipLevel, &QCheckBox::toggled, this, [this](bool on) { m_model.SetSkipLevel(on); });
    connect(m_pPause, &QCheckBox::toggled, this, [this](bool on) { m_model.SetPause(on); });
}

void CVerifyCorrMeasSelect::initializePage()
{
    // Both QWizard and OnSetActive can call this; the flag lets the first call do the work and
    // preserves the user's choices when the page is visited again.
    if (m_bInitialised)
        return;
    m_model.Initialise(m_sheet.Host().CachedBoxInfo());
    m_p96k->setChecked(m_model.Is96k());
    FillSignals();
    m_pAverages->clear();
    for (const std::string& entry : AveragesList())
        m_pAverages->addItem(QString::fromStdString(entry));
    m_pAverages->setCurrentIndex(m_model.AveragesIndex());
    m_pImprovement->setText(QString::fromStdString(m_model.ImprovementText()));
    m_pSkipLevel->setChecked(m_model.SkipLevel());
    m_pPause->setChecked(m_model.Pause());
    // Set last, so that the handlers above ignore every change made while the widgets are being
    // filled.
    m_bInitialised = true;
}

void CVerifyCorrMeasSelect::FillSignals()
{
    // Saves the flag instead of simply setting it to true afterwards: during initializePage it
    // must stay false, while after a 96k click it must return to true.
    const bool was = m_bInitialised;
    m_bInitialised = false;
    m_pSignals->clear();
    for (const TestSignalEntry& entry : m_model.Signals())
        m_pSignals->addItem(QString::fromStdString(entry.name));
    m_pSignals->setCurrentIndex(m_model.SignalIndex());
    m_bInitialised = was;
}

void CVerifyCorrMeasSelect::OnSetActive()
{
    CSpkrMeasurePage::OnSetActive();
    // Makes sure the model and widgets are filled before the model's OnSetActive and the button
    // state rely on them.
    initializePage();
    m_model.OnSetActive();
    // An empty tree is shown without the expanding marks at its root.
    m_pTree->setRootIsDecorated(!m_model.IsEmpty());
    m_pTree->ExpandEverything();
    ShowButtons();
}

void CVerifyCorrMeasSelect::ShowButtons()
{
    SetWizardButtons(m_model.Buttons());
    // QWizard asks isComplete again only on this signal. Both the buttons and isComplete derive
    // from the model's Buttons(), so the two agree.
    emit completeChanged();
}

void CVerifyCorrMeasSelect::OnKillActive()
{
    m_model.OnKillActive();
    CSpkrMeasurePage::OnKillActive();
}

bool CVerifyCorrMeasSelect::isComplete() const
{
    return (m_model.Buttons() & PSWIZB_NEXT) != 0;
}

bool CVerifyCorrMeasSelect::validatePage()
{
    // Takes the index straight from the box, so the model has what is on screen even where the
    // change handler ignored the signal.
    m_model.SetSignalIndex(m_pSignals->currentIndex());
    return m_model.OnWizardNext();
}

// The measure page.

CVerifyCorrMeasMeasure::CVerifyCorrMeasMeasure(CVerifyCorrMeasWiz& sheet, QWidget* parent)
    : CSpkrMeasureWizMeas(sheet, parent), m_verifySheet(sheet)
{
}

bool CVerifyCorrMeasMeasure::OnWizardBack()
{
    // Going back discards the running process. An exception from that is dropped on purpose here,
    // so the step back is allowed in every case.
    try {
        m_verifySheet.ResetProcess();
    } catch (...) {
    }
    return true;
}

bool CVerifyCorrMeasMeasure::validatePage()
{
    // The base's work is done first, but its return value is not used; only an exception from
    // TruncateResults keeps the user on this page.
    CSpkrMeasureWizMeas::validatePage();
    try {
        m_verifySheet.Verify().TruncateResults();
        return true;
    } catch (...) {
        m_verifySheet.Host().ReportError(std::current_exception());
        return false;
    }
}

// The accept page.

CVerifyCorrMeasAccept::CVerifyCorrMeasAccept(CVerifyCorrMeasWiz& sheet, QWidget* parent)
    : CSpkrMeasureWizRes(sheet, parent), m_verifySheet(sheet)
{
}

// Replaces the results page's own acceptance: the base validatePage, and with it Accept, is not
// called, and the outcome is stored as a verification in the control panel's project.
bool CVerifyCorrMeasAccept::validatePage()
{
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const CVerifyMeasWizModel::Stored stored =
            m_verifySheet.Verify().StoreVerification(SpkrMeasureControlPanelProject());
        auto* viewer = new CTavoViewerSubDoc;
        // The viewer is deleted here only if no frame could be created for it. That does not hold
        // the page back, because the results are already stored by then.
        viewer->AddItem(stored.datum.Get(), stored.smoothing, false);
        if (!viewer->CreateFrame(true, nullptr))
            delete viewer;
        QApplication::restoreOverrideCursor();
        return true;
    } catch (...) {
        // The page stays; there is nothing more to tell.
        QApplication::restoreOverrideCursor();
        return false;
    }
}

// The closing page.

CVerifyCorrMeasPostHint::CVerifyCorrMeasPostHint(QWidget* parent)
    : CWizardWarning(kVerifyPostHint, QString(), QString(), parent)
{
    setTitle(kVerifyWizCaption);
    m_bLastPage = true;
}

void CVerifyCorrMeasPostHint::OnSetActive()
{
    CWizardWarning::OnSetActive();
    // Finish alone is offered, so the user cannot step back from here and store the same results
    // again.
    SetWizardButtons(PSWIZB_FINISH);
}

// The entry points.

CVerifyCorrMeasWiz* LaunchVerifyWiz(ISpkrMeasureHost& host, ISpkrEQDesign* design, float designRate,
                                    ICorrection* correction, CPoint* position, QWidget* parent)
{
    // Both checks run before the sheet exists, so a refusal returns null with nothing to undo.
    if (!CanLaunchVerifyWiz() || !host.CheckMicrophoneInstalled())
        return nullptr;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* sheet = new CVerifyCorrMeasWiz(host, design, designRate, correction, position, parent);
    // The result of AddPages is not needed, as the sheet is run with the one-page warning just as
    // with the full set. The choice rests on the link state, the cached box information and the
    // design's rate.
    sheet->AddPages(VerifyPagesFor(host.IsLinkConnected(), host.CachedBoxInfo(), designRate));
    QApplication::restoreOverrideCursor();
    sheet->RunModeless(true);
    return sheet;
}

bool CanLaunchVerifyWiz()
{
    // A second measurement sheet would take the open one's place as the one the program
    // cancels on exit, and both would use the device.
    return CVerifyMeasWizModel::CanLaunch() && CSpkrMeasureWizModel::Open() == nullptr;
}

bool IsVerifyWizOpen()
{
    return CVerifyCorrMeasWiz::OpenSheet() != nullptr;
}

bool CancelVerifyWiz()
{
    CVerifyCorrMeasWiz* sheet = CVerifyCorrMeasWiz::OpenSheet();
    // False tells the caller that there was no sheet to cancel; true means that one was found and
    // told to end as rejected.
    if (sheet == nullptr)
        return false;
    sheet->EndWizard(QDialog::Rejected);
    return true;
}
