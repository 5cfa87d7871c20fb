/*
 * Runs the wizard that turns checked speaker measurements into a calibration template of the
 * project. LaunchSpkrAnalysisWiz() builds the sheet, whose pages pass their results on through it:
 * the configuration page stores m_nConfig, the measurement page fills its tree for that
 * configuration and runs the crossover estimate, and the finish page has the sheet create the
 * design. One guarded pointer, shared by the launch, cancel and query functions, keeps the program
 * to a single open wizard. Contact with the rest of the program goes through a replaceable set of
 * services, and an empty hook has a fallback.
 */
#include "design/ui/SpkrAnalysisWiz.h"
#include "widgets/ui/WaitCursor.h"

#include "design/Design.h"

#include "widgets/WarningModel.h"
#include "widgets/ui/WarningDialog.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/ErrorReport.h"
#include "shell/MessageSink.h"
#include "shell/RindleCalls.h"
#include "workspace/ProjectDoc.h"
#include "workspace/WorkspaceDoc.h"
#include "workspace/ui/WizardPrj.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The QPointer turns null by itself when the sheet is destroyed, so a sheet deleted along with its
// parent leaves no dangling pointer here.
QPointer<CSpkrAnalysisWiz>& OpenWizard()
{
    static QPointer<CSpkrAnalysisWiz> open;
    return open;
}

QLabel* WrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// The project document of the sheet, or null.
CProjectDoc* ProjectDocOf(const CWizardSheet* sheet)
{
    return sheet ? dynamic_cast<CProjectDoc*>(sheet->GetProjectDoc()) : nullptr;
}

// Compares addresses without following the one passed in, so it can be asked about a document that
// has closed meanwhile. Without a workspace the loop doesn't run and the answer is false.
bool IsOpenProject(const CProjectDoc* document)
{
    const CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
    for (int i = 0; workspace && i < workspace->GetProjectCount(); ++i)
        if (workspace->GetProjectDoc(i) == document)
            return true;
    return false;
}

} // namespace

// Replaces the whole set at once: a hook left empty in the new set is empty afterwards, so passing
// {} brings back the fallbacks.
void SetSpkrAnalysisWizServices(SpkrAnalysisWizServices services)
{
    GetSpkrAnalysisWizServices() = std::move(services);
}

SpkrAnalysisWizServices& GetSpkrAnalysisWizServices()
{
    static SpkrAnalysisWizServices services;
    return services;
}

BOOL CanLaunchSpkrAnalysisWiz()
{
    if (!OpenWizard().isNull())
        return FALSE;
    // Hardware version 14 is the one value refused; all others may launch.
    return CSpkrAnalysisWiz::BoxInfo().GetHardwareVersion() == 14 ? FALSE : TRUE;
}

BOOL IsSpkrAnalysisWizOpen()
{
    return OpenWizard().isNull() ? FALSE : TRUE;
}

// Returns 1 when there was a wizard to end and 0 when none was open.
int CancelSpkrAnalysisWiz()
{
    CSpkrAnalysisWiz* wizard = OpenWizard();
    if (!wizard)
        return 0;
    wizard->EndWizard(QDialog::Rejected);
    return 1;
}

// TRUE means the wizard is up, not that it has finished, since it runs modeless. FALSE means that
// one was open already or that the user answered No to the connection warning.
BOOL LaunchSpkrAnalysisWiz(const std::vector<IDispatch*>& items)
{
    // A second sheet would overwrite the shared pointer in its constructor, and cancelling could
    // no longer reach the first one.
    if (!OpenWizard().isNull())
        return FALSE;
    CWaitCursor wait;
    const SpkrAnalysisWizServices& services = GetSpkrAnalysisWizServices();
    // A missing hook counts as not being in safe mode.
    const bool safeMode = services.isSafeMode && services.isSafeMode();
    if (CSpkrAnalysisWiz::BoxInfo().KwtNotConnectedYet() || safeMode) {
        int answer = IDYES;
        if (services.askWarning) {
            answer = services.askWarning(IDS_SPKRANALYSIS_CONNECT_FIRST, kSpkrAnalysisConnectFirst,
                                         MB_YESNO | MB_ICONWARNING);
        } else {
            CWarningModel warning(kSpkrAnalysisConnectFirst, MB_YESNO | MB_ICONWARNING);
            answer = CWarningDlg::Ask(warning, nullptr, {});
        }
        // Only IDNO stops the launch; after IDYES the wizard comes up even though the device isn't
        // connected.
        if (answer == IDNO)
            return FALSE;
    }
    auto* wizard =
        new CSpkrAnalysisWiz(items, services.mainWindow ? services.mainWindow() : nullptr);
    wizard->RunModeless(true);
    return TRUE;
}

// Wraps the free functions for the wizard table, turning BOOL into bool. The results of launching
// and cancelling are dropped, so a caller that needs them asks isOpen.
WizardEntry SpkrAnalysisWizEntry()
{
    WizardEntry entry;
    entry.launch = [] { LaunchSpkrAnalysisWiz({}); };
    entry.canLaunch = [] { return CanLaunchSpkrAnalysisWiz() != FALSE; };
    entry.cancel = [] { CancelSpkrAnalysisWiz(); };
    entry.isOpen = [] { return IsSpkrAnalysisWizOpen() != FALSE; };
    entry.launchWithItems = [](const std::vector<IDispatch*>& items) {
        LaunchSpkrAnalysisWiz(items);
    };
    return entry;
}

// Null until the page has been added to a sheet of this type, so it can't be used in a page's
// constructor.
CSpkrAnalysisWiz* CSpkrAnalysisWizPage::AnalysisSheet() const
{
    return dynamic_cast<CSpkrAnalysisWiz*>(wizard());
}

// The old/new page.

CSpkrAnalysisWizOldNew::CSpkrAnalysisWizOldNew(QWidget* parent)
    : CWizardOldNew({kSpkrAnalysisOldNewQuestion, kSpkrAnalysisNewChoice, kSpkrAnalysisOldChoice,
                     kSpkrAnalysisTreeLabel},
                    &CSpkrAnalysisWizModel::FilterTemplates, false, true, CWizardOldNew::New,
                    parent)
{
    if (auto* box = qobject_cast<QBoxLayout*>(layout()))
        box->addStretch();
}

void CSpkrAnalysisWizOldNew::OnSetActive()
{
    // The title is read again on each activation, because the user can go back to the project page
    // before this one.
    if (const CProjectDoc* document = ProjectDocOf(Sheet()))
        SetProjectTitle(QString::fromStdString(document->GetTitle()));
    CWizardOldNew::OnSetActive();
}

// Choosing a new template needs no work here. For an existing one, the first checked item is
// opened as a design if it is a _Collectable and the sheet has a project document. The page lets
// the user go on in every case.
bool CSpkrAnalysisWizOldNew::validatePage()
{
    if (GetChoice() != Existing)
        return true;
    CWaitCursor wait;
    com::ComPtr<IUnknown> object;
    Tree().Model().GetFirstCheckedItem(&object);
    if (auto item = com::QueryAs<_Collectable>(object.Get()))
        if (CProjectDoc* document = ProjectDocOf(Sheet()))
            document->OpenDesign(item.Get());
    return true;
}

// The configuration page.

CSpkrAnalysisWizCfg::CSpkrAnalysisWizCfg(QWidget* parent)
    : CSpkrAnalysisWizPage(parent),
      m_pConfigs(new CPelmComboBox(CPelmCombo::Style::DropDownList, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedLabel(kSpkrAnalysisCfgText, this));
    auto* form = new QFormLayout;
    auto* label = new QLabel("Speaker &Config", this);
    // With the buddy set, the mnemonic in the label (Alt+C) moves the focus to the combo box.
    label->setBuddy(m_pConfigs);
    form->addRow(label, m_pConfigs);
    layout->addLayout(form);
    layout->addStretch();
}

// QWizard calls this when the page is reached with Next, not on the way back, so the list is
// refilled only then. Without a project the list is left as it is.
void CSpkrAnalysisWizCfg::initializePage()
{
    SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    CSpkrAnalysisWiz* sheet = AnalysisSheet();
    if (!sheet || !sheet->GetProject())
        return;
    CPelmCombo& combo = m_pConfigs->Combo();
    com::ComPtr<IConfigs> configs;
    if (SUCCEEDED(sheet->GetProject()->get_Configs(configs.Put())))
        combo.SetConfigs(configs.Get());
    std::vector<std::string> entries;
    for (int i = 0; i < combo.GetCount(); ++i)
        entries.emplace_back(combo.GetLBText(i).GetString());
    // Gives the index of the entry to drop, or a negative number when all stay. The deletion must
    // come before the selection is worked out, because it shifts later entries and lowers the
    // count.
    const int removed = CSpkrAnalysisWizModel::TriAmpEntryToRemove(
        entries, CSpkrAnalysisWiz::BoxInfo().GetModelVersion());
    if (removed >= 0)
        combo.DeleteString(removed);
    const SpkrAnalysisWizServices& services = GetSpkrAnalysisWizServices();
    const int active = services.activeConfig ? services.activeConfig() : 0;
    // The count is read after the deletion, so the selection is chosen for the shortened list.
    combo.SetCurSel(CSpkrAnalysisWizModel::ConfigSelection(active, combo.GetCount()));
    m_pConfigs->Sync();
}

void CSpkrAnalysisWizCfg::OnSetActive()
{
    CSpkrAnalysisWizPage::OnSetActive();
    // Set here as well as in initializePage(), which doesn't run when the user returns with Back.
    SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
}

// Returning false keeps the user on the page; that happens when no configuration is selected or
// its id can't be read. Nothing is stored in that case.
bool CSpkrAnalysisWizCfg::validatePage()
{
    CWaitCursor wait;
    com::ComPtr<IConfig> config;
    if (!m_pConfigs->Combo().GetSelectedConfig(&config) || !config)
        return false;
    LONG id = 0;
    if (FAILED(config->get_ConfigID(&id)))
        return false;
    // The id comes from the configuration object and not from the list position, which no longer
    // matches once an entry has been removed.
    AnalysisSheet()->m_nConfig = static_cast<int>(id);
    if (const auto& store = GetSpkrAnalysisWizServices().setActiveConfig)
        store(static_cast<int>(id));
    return true;
}

// The measurement page.

CSpkrAnalysisWizMeas::CSpkrAnalysisWizMeas(QWidget* parent)
    : CSpkrAnalysisWizPage(parent), m_pTree(new CPelmTreeCtrl(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedLabel(kSpkrAnalysisMeasText, this));
    layout->addWidget(m_pTree, 1);
    m_pTree->SetCheckChangedHandler([this](CPelmTreeItems::Item*) { UpdateButtons(); });
}

std::vector<com::ComPtr<IUnknown>> CSpkrAnalysisWizMeas::Checked() const
{
    return CSpkrAnalysisWizModel::CheckedItems(m_pTree->Model());
}

// Next is offered only while at least one measurement is checked, so validatePage() is reached
// with a list that isn't empty.
void CSpkrAnalysisWizMeas::UpdateButtons()
{
    SetWizardButtons(Checked().empty() ? PSWIZB_BACK : PSWIZB_BACK | PSWIZB_NEXT);
}

// Refills the tree only when the project or the configuration differs from the last fill, so the
// user's checks survive going back and forth. A null project is filled again each time.
void CSpkrAnalysisWizMeas::FillMeasurementTree()
{
    CSpkrAnalysisWiz* sheet = AnalysisSheet();
    if (!sheet)
        return;
    CPelmTreeModel& model = m_pTree->Model();
    const com::ComPtr<IProject> project = sheet->GetProject();
    if (project && project == m_spFilledProject && sheet->m_nConfig == m_nFilledConfig) {
        // OnKillActive() ended the notifications, so a tree that is kept has to ask for them
        // again.
        model.Advise(true);
        return;
    }
    m_spFilledProject = project;
    m_nFilledConfig = sheet->m_nConfig;
    // The filter and the check boxes are set up before SetRoot(), so they are in force when the
    // tree is built.
    model.SetItemCallback([sheet](IUnknown* object) { return sheet->FilterMeasurements(object); });
    model.EnableCheckBoxes(true);
    const CProjectDoc* document = ProjectDocOf(sheet);
    model.SetRoot(project.Get(),
                  QString::fromStdString(document ? document->GetTitle() : std::string()));
    if (model.GetRootCount() > 0) {
        m_pTree->setRootIsDecorated(true);
        m_pTree->expand(model.IndexOf(model.FirstRootItem()));
    } else {
        // With nothing to show, a single text row takes the place of the tree and the expander is
        // dropped.
        m_pTree->setRootIsDecorated(false);
        model.InsertItem(nullptr, nullptr, kSpkrAnalysisNoMeasurements);
    }
}

// The tree has to be filled before the preset items are looked up in it, and the buttons come last
// because the presets may have changed the checks. Preset items that the filter left out aren't
// found and are passed over.
void CSpkrAnalysisWizMeas::OnSetActive()
{
    CSpkrAnalysisWizPage::OnSetActive();
    FillMeasurementTree();
    if (CSpkrAnalysisWiz* sheet = AnalysisSheet()) {
        CPelmTreeModel& model = m_pTree->Model();
        for (const auto& item : sheet->PresetItems())
            if (CPelmTreeItems::Item* found = model.FindItem(item.Get())) {
                model.SetItemCheck(found, true, true);
                model.EnsureVisible(found);
                m_pTree->scrollTo(model.IndexOf(found));
            }
    }
    UpdateButtons();
}

void CSpkrAnalysisWizMeas::OnKillActive()
{
    // This page may have switched Next off, so it is switched on again for the page that follows.
    SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    m_pTree->Model().Unadvise();
    CSpkrAnalysisWizPage::OnKillActive();
}

bool CSpkrAnalysisWizMeas::validatePage()
{
    CWaitCursor wait;
    CSpkrAnalysisWiz* sheet = AnalysisSheet();
    const std::vector<com::ComPtr<IUnknown>> checked = Checked();
    // One checked measurement gives false, two or more give true. The flag and the estimate use
    // the same list, taken once.
    sheet->m_bSeveralMeasurements = checked.size() > 1;
    sheet->EstimateCrossover(checked, sheet->Calls());
    return true;
}

// The name page.

CSpkrAnalysisWizName::CSpkrAnalysisWizName(QWidget* parent)
    : CSpkrAnalysisWizPage(parent), m_pEdit(new QLineEdit(this))
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(new QLabel(kSpkrAnalysisNameLabel, this), m_pEdit);
    layout->addLayout(form);
    layout->addStretch();
    // setText() with an unchanged text sends no signal, which is why OnSetActive() also calls
    // UpdateButtons() itself.
    connect(m_pEdit, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
}

void CSpkrAnalysisWizName::UpdateButtons()
{
    SetWizardButtons(m_pEdit->text().isEmpty() ? PSWIZB_BACK : PSWIZB_BACK | PSWIZB_NEXT);
}

// A name is proposed only while none is held, so one the user typed comes back unchanged. If the
// field was empty when the page was left, a new proposal is made.
void CSpkrAnalysisWizName::OnSetActive()
{
    CSpkrAnalysisWizPage::OnSetActive();
    CSpkrAnalysisWiz* sheet = AnalysisSheet();
    if (m_strName.empty() && sheet)
        m_strName = sheet->BuildDefaultTemplateName(sheet->GetProject().Get(),
                                                    sheet->CheckedMeasurements());
    m_pEdit->setText(QString::fromStdString(m_strName));
    UpdateButtons();
}

void CSpkrAnalysisWizName::OnKillActive()
{
    m_strName = m_pEdit->text().toStdString();
    CSpkrAnalysisWizPage::OnKillActive();
}

// The finish page.

CSpkrAnalysisWizFnsh::CSpkrAnalysisWizFnsh(QWidget* parent)
    : CSpkrAnalysisWizPage(parent), m_pList(new QTreeWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedLabel(kSpkrAnalysisFinishText, this));
    layout->addWidget(m_pList, 1);
    m_pList->setColumnCount(2);
    m_pList->setHeaderLabels({"Parameter", "Value"});
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->header()->setDefaultAlignment(Qt::AlignLeft);
}

// The list is built afresh on each activation, since going back may have changed what the
// parameters are taken from.
void CSpkrAnalysisWizFnsh::OnSetActive()
{
    CSpkrAnalysisWizPage::OnSetActive();
    SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    m_pList->clear();
    CSpkrAnalysisWiz* sheet = AnalysisSheet();
    if (!sheet)
        return;
    const bool analog96k = CSpkrAnalysisWiz::BoxInfo().SupportAnalog96K() != 0;
    // Each item adds itself to the list given as its parent, which then owns it; clear() above
    // deletes those of the last visit.
    for (const auto& row : sheet->FillParameterList(analog96k))
        new QTreeWidgetItem(m_pList,
                            {QString::fromStdString(row.label), QString::fromStdString(row.value)});
    // Sized to the contents, with room between the columns.
    for (int column : {0, 1}) {
        m_pList->resizeColumnToContents(column);
        // Adds 16 pixels to the fitted width: a column fitted to 90 becomes 106.
        m_pList->setColumnWidth(column, m_pList->columnWidth(column) + 16);
    }
}

void CSpkrAnalysisWizFnsh::OnKillActive()
{
    SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    CSpkrAnalysisWizPage::OnKillActive();
}

// On failure the wizard stays open on this page after the message, so the user can go back, change
// something and try again.
bool CSpkrAnalysisWizFnsh::validatePage()
{
    CSpkrAnalysisWiz* sheet = AnalysisSheet();
    if (sheet && sheet->CreateAndOpenTemplate())
        return true;
    AfxMessageBox(kSpkrAnalysisCreateFailed, MB_OK);
    return false;
}

// The sheet.

CSpkrAnalysisWiz::CSpkrAnalysisWiz(const std::vector<IDispatch*>& items, QWidget* parent)
    : CWizardSheet(kSpkrAnalysisWizCaption, GetSpkrAnalysisWizServices().position, parent)
{
    // Registered before the pages are made, so the sheet already counts as open while they are
    // built. The preset items are also set first, because CreatePages() begins with the preset
    // configuration.
    OpenWizard() = this;
    setMinimumSize(600, 480);
    SetPresetItems(items);
    CreatePages();
}

CSpkrAnalysisWiz::~CSpkrAnalysisWiz()
{
    // A closed sheet may be deleted after a new one has opened; the comparison keeps it from
    // clearing the newer sheet's entry.
    if (OpenWizard() == this)
        OpenWizard() = nullptr;
}

CSpkrAnalysisWiz* CSpkrAnalysisWiz::Open()
{
    return OpenWizard();
}

// The order matters: pages are later fetched by number (kPageMeas, kPageName) and NextTarget()
// works on page numbers, so a page added or moved here needs those changed too.
void CSpkrAnalysisWiz::CreatePages()
{
    TakePresetConfiguration();
    AddPage(new CWizardPrj(kSpkrAnalysisWelcome, kSpkrAnalysisProjectPrompt));
    AddPage(new CSpkrAnalysisWizOldNew);
    AddPage(new CSpkrAnalysisWizCfg);
    AddPage(new CSpkrAnalysisWizMeas);
    AddPage(new CWizardWarning(kSpkrAnalysisWarning1, kSpkrAnalysisWarning2, QString()));
    AddPage(new CSpkrAnalysisWizName);
    AddPage(new CSpkrAnalysisWizFnsh);
}

CBoxInfo CSpkrAnalysisWiz::BoxInfo()
{
    const auto& source = GetSpkrAnalysisWizServices().cachedBoxInfo;
    return source ? source() : CBoxInfo();
}

std::optional<int> CSpkrAnalysisWiz::NextTarget(int active) const
{
    return CSpkrAnalysisWizModel::NextPage(-1, active);
}

CSpkrAnalysisWizMeas* CSpkrAnalysisWiz::MeasPage() const
{
    return dynamic_cast<CSpkrAnalysisWizMeas*>(page(kPageMeas));
}

CSpkrAnalysisWizName* CSpkrAnalysisWiz::NamePage() const
{
    return dynamic_cast<CSpkrAnalysisWizName*>(page(kPageName));
}

std::vector<com::ComPtr<IUnknown>> CSpkrAnalysisWiz::CheckedMeasurements() const
{
    const CSpkrAnalysisWizMeas* meas = MeasPage();
    return meas ? meas->Checked() : std::vector<com::ComPtr<IUnknown>>{};
}

// Calls set in the services take precedence over the program's own. The pointer isn't owned here,
// so its object must outlive the wizard.
IRindleCalls& CSpkrAnalysisWiz::Calls() const
{
    IRindleCalls* calls = GetSpkrAnalysisWizServices().calls;
    return calls ? *calls : GetRindleCalls();
}

// Creates the design from the checked measurements and the chosen name, adds it to the project
// document, marks it dirty and schedules its window. False means there was no project document, no
// design was made or the document didn't take it; no window is scheduled then.
bool CSpkrAnalysisWiz::CreateAndOpenTemplate()
{
    CWaitCursor wait;
    CProjectDoc* document = ProjectDocOf(this);
    if (!document)
        return false;
    const CSpkrAnalysisWizName* names = NamePage();
    int type = 0;
    // The creation also reports the design's type, which AddDesign() needs below.
    const com::ComPtr<ISpkrEQDesign> design = CreateCalibrationTemplate(
        GetProject().Get(), CheckedMeasurements(), names ? names->Name() : std::string(),
        [document](bool resume) { document->SuspendEvents(resume); }, &type);
    if (!design)
        return false;
    const int index = document->AddDesign(type, design.Get());
    if (index < 0)
        return false;
    if (auto* made = dynamic_cast<CDesign*>(document->GetDesign(index))) {
        made->SetDirty();
        made->Refresh();
    }
    // The frame comes up once the wizard has gone; the project may have closed meanwhile.
    const com::ComPtr<IUnknown> item(design.Get());
    // The timer hangs on the application, not on the sheet, which may be gone after 250 ms. The
    // captured reference keeps the design alive, while the document is a plain pointer and must
    // pass IsOpenProject() before it is used. The index is looked up again because designs may
    // have been added or removed since.
    QTimer::singleShot(250, qApp, [document, item] {
        if (!IsOpenProject(document))
            return;
        const int found = document->FindDesign(item.Get());
        if (found >= 0)
            document->GetDesign(found)->CreateFrame(true);
    });
    return true;
}

// The base class handles the result first; a modeless sheet is then closed as well, which leads to
// closeEvent() and frees the way for the next launch.
void CSpkrAnalysisWiz::done(int result)
{
    CWizardSheet::done(result);
    if (IsModeless())
        close();
}

void CSpkrAnalysisWiz::closeEvent(QCloseEvent* event)
{
    CWizardSheet::closeEvent(event);
    // Cleared as soon as the close is accepted, without waiting for the destructor, so a new
    // wizard can start while this one is still to be deleted. A refused close leaves the sheet
    // registered.
    if (event->isAccepted() && OpenWizard() == this)
        OpenWizard() = nullptr;
}
