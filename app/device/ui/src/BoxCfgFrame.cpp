/*
 * Puts one box configuration into an MDI window with a tool bar, a diagram tab and three chart
 * tabs, and supplies the factory through which documents open such windows. User input travels
 * from buttons and combo boxes through RunCommand or the combo handlers to the sub-document, and
 * changes come back as hints to OnUpdate. The frame joins the document's views before it builds
 * its own, and Detach() ends that tie before the frame goes. Commands are offered to the visible
 * diagram first, then to the base frame, then to the document.
 */
#include "device/ui/BoxCfgFrame.h"

#include "device/BoxCfgOpenTemplate.h"
#include "device/BoxCfgSubDoc.h"
#include "device/ui/BoxCfgCtrl.h"
#include "device/ui/BoxCfgProgressDlg.h"
#include "device/ui/BoxCfgPropPageLedger.h"
#include "device/ui/BoxCfgPropSht.h"
#include "device/ui/ZefConfig.h"
#include "pelmo/TypeLibEnums.h"
#include "shell/ErrorReport.h"
#include "shell/RindleCalls.h"
#include "tesk/ChartCtrl.h"
#include "tesk/ChartParent.h"
#include "tesk/EqPlot.h"
#include "widgets/ui/TavoLegendView.h"
#include "workspace/ProjectDoc.h"
#include "workspace/WorkspaceDoc.h"
#include "workspace/ui/FrameViewState.h"
#include "workspace/ui/SelectDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QPointer>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using namespace boxcfg_commands;

struct ModeItem
{
    const char* text;
    int mode;
};
// The order here is just the order in the list: the mode value travels as item data and is found
// again with findData, so rows can be moved freely.
constexpr ModeItem kModes[] = {
    {"Tri-amp", PQ_BM_TRIAMP},
    {"Biamp with stereo subs", PQ_BM_BIAMPSTEREO},
    {"Bi-amp with mono subs", PQ_BM_BIAMPMONO},
    {"Single-amp stereo subs", PQ_BM_FULLRANGESTEREO},
    {"Single-amp mono subs", PQ_BM_FULLRANGEMONO},
};

constexpr UINT IDS_TOOLBAR_TITLE = 380;
constexpr unsigned ID_EDIT_COPY = 57634;
constexpr unsigned ID_EDIT_PASTE = 57637;

// The roots a dragged or pasted item is looked for in: the program's catalogue and projects.
OpenRoots ProgramRoots()
{
    OpenRoots roots;
    const CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
    // Without a workspace the roots stay empty, and a dragged or pasted item is simply not found.
    if (!workspace)
        return roots;
    roots.catalogue = workspace->Root();
    for (int index = 0; index < workspace->GetProjectCount(); ++index) {
        const CProjectDoc* project = workspace->GetProjectDoc(index);
        // A project document without a loaded project still adds an empty entry, so readers of the
        // list must expect null pointers in it.
        roots.projects.push_back(project && project->GetProject()
                                     ? com::QueryAs<_Root>(project->GetProject())
                                     : com::ComPtr<_Root>());
    }
    return roots;
}
constexpr char kToolBarTitle[] = "Tavo Configuration";

} // namespace

CBoxCfgView::CBoxCfgView(QWidget* parent) : QWidget(parent)
{
    setObjectName("BoxConfigView");
    // A plain widget holds the place until SetDiagram brings the real diagram, so the other
    // methods can use m_pDiagram without a null check.
    m_pDiagram = new QWidget(this);
    m_pDiagram->setObjectName("BoxConfig");
    m_pMessage = new QLabel(QString::fromUtf8(kNoDiagramText), this);
    m_pMessage->setAlignment(Qt::AlignCenter);
    m_pMessage->setWordWrap(true);
    m_pMessage->setMargin(24);
    m_pMessage->hide();
}

void CBoxCfgView::ShowDiagram(bool show)
{
    m_pDiagram->setVisible(show);
    m_pMessage->setVisible(!show);
}

bool CBoxCfgView::IsDiagramShown() const
{
    // isHidden() looks only at an explicit hide, so the answer stays right while another tab is in
    // front or the window is not on screen yet; isVisible() would say no in both cases.
    return !m_pDiagram->isHidden();
}

// The view takes ownership of the new diagram and deletes the old one, so the argument must not be
// the diagram already in place. The shown state is read before the delete and applied last,
// because setParent hides a widget that changes its parent.
void CBoxCfgView::SetDiagram(QWidget* diagram)
{
    const bool shown = IsDiagramShown();
    delete m_pDiagram;
    m_pDiagram = diagram;
    m_pDiagram->setParent(this);
    m_pDiagram->setGeometry(rect());
    m_pDiagram->setVisible(shown);
}

// There is no layout here, so both children are sized by hand. The hidden one is resized as well
// and fits as soon as ShowDiagram swaps them.
void CBoxCfgView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_pDiagram->setGeometry(rect());
    m_pMessage->setGeometry(rect());
}

CParaEQChartView::CParaEQChartView(CTavoChartData& data, CBoxCfgSubDoc& doc, QWidget* parent)
    : CTavoChartView(data, doc, parent), m_doc(doc)
{
}

// Carries a point dragged in the chart into the document. The stored points are read into before
// ahead of the write; read after it, they would equal the new ones and OnPointsChanged would see
// no difference.
void CParaEQChartView::OnEqPlotChanged()
{
    try {
        BoxCfgMatrix now, before;
        m_doc.SaveEQPlot(now);
        const int profile = m_doc.GetCurrentProfile();
        m_doc.Model().GetEqualiserArray(profile, before);
        m_doc.Model().SetEqualiserData(profile, now);
        OnPointsChanged(now, before);
    } catch (...) {
        // A data-model error leaves the stored points as they were.
    }
}

void CParaEQChartView::OnUpdate(QWidget* sender, std::uintptr_t hint, const void* hintObject)
{
    // The chart control is told first that its data changed, then the base class handles the hint.
    // The control can be missing, so it is tested.
    if (hint == HINT_EQ_POINTS && GetChartCtrl())
        GetChartCtrl()->NotifyDataChanged();
    CTavoChartView::OnUpdate(sender, hint, hintObject);
}

long CParaEQChartView::OnChartNotify(UINT id, NMHDR* record)
{
    // The notification code tells which structure lies behind the record, so the cast is valid
    // only after this test.
    if (record && record->code == CHN_POINTCHANGED) {
        const auto* change = reinterpret_cast<const NMCHARTPLOT*>(record);
        // Only an EQ plot's points are stored. A moved point of another plot is still reported as
        // handled, with nothing written.
        if (dynamic_cast<CEqPlot*>(change->pPlot))
            OnEqPlotChanged();
        return 0;
    }
    return CTavoChartView::OnChartNotify(id, record);
}

// Adding a point is claimed as this view's command so that UpdateCommand below gets to answer for
// it and can grey it out.
bool CParaEQChartView::HasCommand(unsigned id) const
{
    return id == ID_ADD_POINT || CTavoChartView::HasCommand(id);
}

bool CParaEQChartView::UpdateCommand(CommandUpdate& update)
{
    // Points come from the device's equalisers, never from the chart.
    if (update.GetID() == ID_ADD_POINT) {
        update.Enable(false);
        return true;
    }
    return CTavoChartView::UpdateCommand(update);
}

CBoxCfgFiltersView::CBoxCfgFiltersView(CTavoChartData& data, CBoxCfgSubDoc& doc, QWidget* parent)
    : CTavoChartView(data, doc, parent), m_doc(doc)
{
}

// An empty hint means that the filters are up to date. A missing bank and a failed query count as
// stale, the same as a bank that reports its data as not valid.
QString CBoxCfgFiltersView::HintText() const
{
    LONG valid = 0;
    com::ComPtr<IBoxCfgBank> bank = m_doc.Model().GetBank(-1);
    if (bank && SUCCEEDED(bank->get_DataValid(&valid)) && valid)
        return {};
    return QString::fromUtf8(kFiltersStaleHint);
}

CBoxCfgFrame::CBoxCfgFrame(CBoxCfgSubDoc& doc, QWidget* parent)
    : CTavoFrame(true, parent), m_pDoc(&doc), m_docAlive(doc.Lifetime())
{
    SetSubDoc(&doc);
    doc.SetFrame(this);
    doc.SetWindow(this);
    // The frame hears its document before the views it builds.
    doc.AddView(this);
    setObjectName("BoxCfgFrame");
    // The tool bar comes before the title and command updates further down, as UpdateCommands
    // walks the buttons it adds.
    BuildToolBar();
    BuildTabs();
    // The frame handles this command itself because the template needs a dialog parent and the
    // speaker selected in the diagram, which the document does not have.
    OnCommand(ID_OPEN_TEMPLATE, [this] { OnOpenTemplate(); });
    // The qualified name is needed because the frame's own OnUpdate, which receives the document's
    // hints, hides the registering function of the same name. After Detach() the command is
    // disabled, since m_pDoc is null.
    CommandTarget::OnUpdate(ID_OPEN_TEMPLATE, [this](CommandUpdate& update) {
        update.Enable(m_pDoc && m_pDoc->Model().CanOpenTemplate());
    });
    doc.HearDocument(doc.Owner());
    UpdateTitle();
    UpdateCommands();
}

// For frames that bring their own contents: it ties frame and document together but builds no tool
// bar, tabs or title. Methods shared with such frames therefore test m_pMode and m_pDiagram before
// using them.
CBoxCfgFrame::CBoxCfgFrame(CBoxCfgSubDoc& doc, OwnTabs, QWidget* parent)
    : CTavoFrame(true, parent), m_pDoc(&doc), m_docAlive(doc.Lifetime())
{
    SetSubDoc(&doc);
    doc.SetFrame(this);
    doc.SetWindow(this);
    doc.AddView(this);
    doc.HearDocument(doc.Owner());
}

CBoxCfgFrame::~CBoxCfgFrame()
{
    // The document's window is cleared only while it is still this frame, so a frame that has
    // taken its place stays registered.
    if (m_pDoc && m_pDoc->FrameWindow() == this)
        m_pDoc->SetWindow(nullptr);
    Detach();
}

void CBoxCfgFrame::Activate()
{
    if (QMdiArea* area = mdiArea())
        area->setActiveSubWindow(this);
}

// Closes and deletes the frame, so the caller must not touch it afterwards. The document is let go
// of before the delete, and the destructor's own Detach() then finds nothing left to remove.
void CBoxCfgFrame::Destroy()
{
    close();
    // A window that stays open when closed (the control panel's) is let go of here.
    Detach();
    SetSubDoc(nullptr);
    delete this;
}

ViewStateWindow CBoxCfgFrame::ViewState() const
{
    return FrameViewState(const_cast<CBoxCfgFrame*>(this));
}

void CBoxCfgFrame::RestoreViewState(const ViewStateWindow& window)
{
    // Size and position come first, because the row heights are fitted to the frame's final size.
    // If the saved layout is not valid, the present heights are kept and only recalculated.
    RestoreFrameGeometry(this, FrameGeometryOf(window.placement));
    // The heights again, once the frame has its final size.
    if (window.layout.valid)
        SetPendingLayout({window.layout.valid, window.layout.rowHeight[0],
                          window.layout.rowHeight[1], window.layout.rowMinimum[0],
                          window.layout.rowMinimum[1]});
    RecalcLayout();
}

// Reached from Destroy() and from the destructor. An expired lifetime token means that the
// document has already gone, and then the pointer is dropped without calling RemoveView. The
// diagram loses its document too, so a late repaint does not read from it.
void CBoxCfgFrame::Detach()
{
    if (m_pDoc != nullptr && !m_docAlive.expired())
        m_pDoc->RemoveView(this);
    m_pDoc = nullptr;
    if (m_pDiagram)
        m_pDiagram->SetDocument(nullptr);
}

QToolButton* CBoxCfgFrame::AddButton(unsigned id, const QString& text, const QString& tip)
{
    auto* button = new QToolButton(m_pToolBar);
    button->setText(text);
    button->setToolTip(tip);
    button->setObjectName(QString("command%1").arg(id));
    // A checkable button flips itself when clicked, even if the command then does nothing.
    // Updating the commands afterwards sets its state again from what the handlers report.
    QObject::connect(button, &QToolButton::clicked, this, [this, id] {
        RunCommand(id);
        UpdateCommands();
    });
    m_pToolBar->addWidget(button);
    m_buttons.emplace_back(id, button);
    return button;
}

// Returns null for a command that has no button, as with ID_ZEF_FILTERS after ResetToolbar has
// removed it; callers have to test for that.
QToolButton* CBoxCfgFrame::ToolButton(unsigned id) const
{
    for (const auto& [command, button] : m_buttons)
        if (command == id)
            return button;
    return nullptr;
}

void CBoxCfgFrame::BuildToolBar()
{
    auto* client = new QWidget(this);
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pToolBar = new QToolBar(QString::fromUtf8(kToolBarTitle), client);
    m_pToolBar->setObjectName("BoxCfgToolBar");
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    column->addWidget(m_pToolBar);
    // The base frame's tab widget is moved into a column below the tool bar. It gets its new
    // parent before setWidget puts the column in its place, so it lives on as part of that column.
    QWidget* tabs = widget();
    tabs->setParent(client);
    column->addWidget(tabs, 1);
    setWidget(client);
    (void)IDS_TOOLBAR_TITLE;

    AddButton(ID_BYPASS, "Bypass", "Bypass")->setCheckable(true);
    AddButton(ID_PROFILE1, "Profile1", "Profile1")->setCheckable(true);
    AddButton(ID_PROFILE2, "Profile 2", "Profile 2")->setCheckable(true);
    AddButton(ID_PROFILE3, "Profile 3", "Profile 3")->setCheckable(true);
    m_pToolBar->addSeparator();
    m_pMode = new QComboBox(m_pToolBar);
    m_pMode->setObjectName("ModeCombo");
    m_pMode->setToolTip("Tavo Mode");
    m_pMode->setMinimumWidth(164);
    m_pToolBar->addWidget(m_pMode);
    m_pRate = new QComboBox(m_pToolBar);
    m_pRate->setObjectName("RateCombo");
    m_pRate->setToolTip("Sample Rate");
    m_pRate->setMinimumWidth(64);
    m_pToolBar->addWidget(m_pRate);
    m_pToolBar->addSeparator();
    AddButton(ID_REFRESH_FILTERS, "Refresh Filters", "Refresh Filters");
    AddButton(ID_SAVE_ALL, "Save All to Tavo", "Save All to Tavo");
    AddButton(ID_READ_EQ, "Read EQ from Tavo", "Read EQ from Tavo");
    m_pToolBar->addSeparator();
    AddButton(ID_OPEN_TEMPLATE, "Open Template", "Open Template");
    m_pToolBar->addSeparator();
    AddButton(ID_ZEF_FILTERS, "Custom Zef", "Custom Zef");

    // The activated signal comes from a choice by the user and not from setCurrentIndex. The
    // m_bFilling test also keeps the document unchanged while the code fills the lists.
    QObject::connect(m_pMode, QOverload<int>::of(&QComboBox::activated), this, [this](int item) {
        if (!m_bFilling && m_pDoc)
            m_pDoc->OnModeChange(m_pMode->itemData(item).toInt());
    });
    QObject::connect(m_pRate, QOverload<int>::of(&QComboBox::activated), this, [this](int item) {
        if (!m_bFilling && m_pDoc)
            m_pDoc->OnSampleRateChange(m_pRate->itemData(item).toInt());
    });
    ResetToolbar();
}

// Fills both combo boxes from the document and matches the Custom Zef button to the edition. It
// can be run again at any time after BuildToolBar, as the lists are cleared first and the button
// is added only when missing.
void CBoxCfgFrame::ResetToolbar()
{
    m_bFilling = true;
    m_pMode->clear();
    for (const ModeItem& item : kModes)
        m_pMode->addItem(item.text, item.mode);
    const int mode = m_pDoc ? m_pDoc->Model().GetMode() : -1;
    // A mode that is not in kModes, or the -1 used without a document, makes findData return -1,
    // which leaves the box with nothing selected.
    m_pMode->setCurrentIndex(m_pMode->findData(mode));
    m_pRate->clear();
    m_pRate->addItem("48kHz", 0);
    m_pRate->addItem("96kHz", 1);
    m_pRate->setCurrentIndex(
        m_pDoc ? CBoxCfgDocModel::RateComboItem(m_pDoc->Model().GetSampleRate()) : 0);
    m_bFilling = false;

    const bool partner = m_pDoc && m_pDoc->Model().Host().IsPartnerEdition();
    QToolButton* zef = ToolButton(ID_ZEF_FILTERS);
    if (partner && !zef)
        AddButton(ID_ZEF_FILTERS, "Custom Zef", "Custom Zef");
    if (!partner && zef) {
        // The entry leaves m_buttons before the button is deleted; otherwise the next
        // UpdateCommands would use a dead pointer.
        m_buttons.erase(std::find(m_buttons.begin(), m_buttons.end(),
                                  std::make_pair(static_cast<unsigned>(ID_ZEF_FILTERS), zef)));
        delete zef;
    }
}

// Gathers what the property sheet needs, runs it modally and returns true only when it was closed
// with OK. A configuration without a project passes a null root.
bool CBoxCfgFrame::OpenOutputSheet(const BoxCfgOutputRequest& request)
{
    BoxCfgPropShtInputs inputs;
    inputs.configKind = static_cast<int>(request.configType);
    inputs.output = request.speaker;
    CProjectDoc* project = m_pDoc->Owner();
    inputs.root = project ? project->GetProject() : nullptr;
    inputs.sampleRate = m_pDoc->GetSampleRate();
    inputs.firmwareTarget = m_pDoc->GetFWTarget();
    // The lookup is an optional service. It is asked twice, with 0.0f for the cached information
    // and with the firmware target for the other; without it both keep their default values.
    if (const auto& boxInfo = GetBoxCfgPageServices().boxInfo) {
        inputs.cachedInfo = boxInfo(0.0f);
        inputs.targetInfo = boxInfo(inputs.firmwareTarget);
    }
    for (std::size_t k = 0; k < request.further.size(); ++k)
        inputs.further[k] = request.further[k];
    std::unique_ptr<CBoxCfgPropSht> sheet = MakeBoxCfgPropSht(inputs, this);
    sheet->setWindowTitle(QString::fromStdString(request.caption));
    const bool accepted = sheet->exec() == QDialog::Accepted;
    // What OK or an earlier Apply wrote shows in the diagram and the charts.
    m_pDoc->UpdateAllViews(0, nullptr);
    return accepted;
}

void CBoxCfgFrame::BuildTabs()
{
    QTabWidget* tabs = GetTabWindow();
    // Tabs are added in the order that constants such as kConfigurationTab and kEqualizerTab count
    // on. MakeConfigView also creates m_pDiagram, so it has to run before the diagram's model is
    // set up below.
    tabs->addTab(MakeConfigView(tabs), "Configuration");
    // Here the outputs are edited: a click selects one and a double-click opens its sheet.
    m_pDiagram->Model().m_bSelectable = TRUE;
    m_pDiagram->Model().m_bReadOnlyMessage = FALSE;
    CBoxCfgSubDoc& doc = *m_pDoc;
    // One legend factory serves the three chart tabs; each gets its own chart data and shares the
    // document.
    auto legend = [&doc](QWidget* parent, CTavoChartData& data) {
        return new CTavoLegendView(data, doc, false, parent);
    };
    CTavoChartData& eq = doc.ChartData(CBoxCfgSubDoc::kEqualizer);
    AddChartTab(
        &eq,
        [this, &eq, &doc](QWidget* parent) {
            return m_pEqView = new CParaEQChartView(eq, doc, parent);
        },
        true, legend);
    CTavoChartData& filters = doc.ChartData(CBoxCfgSubDoc::kFilters);
    AddChartTab(
        &filters,
        [this, &filters, &doc](QWidget* parent) {
            return m_pFiltersView = new CBoxCfgFiltersView(filters, doc, parent);
        },
        true, legend);
    CTavoChartData& result = doc.ChartData(CBoxCfgSubDoc::kResult);
    AddChartTab(
        &result,
        [this, &result, &doc](QWidget* parent) {
            return m_pResultView = new CTavoChartView(result, doc, parent);
        },
        true, legend);
    // Building ends on the diagram's tab, and the active view is set to match it, so that view
    // commands start out at the view the user sees.
    tabs->setCurrentIndex(kConfigurationTab);
    SetActiveView(m_pConfigView);
}

// The diagram is made without a document, takes the placeholder's position in the view and only
// then receives the document. Opening an output from the diagram comes back to this frame through
// m_onOpenOutput, and the sheet's result is returned to the model.
CBoxCfgView* CBoxCfgFrame::MakeConfigView(QWidget* parent)
{
    m_pConfigView = new CBoxCfgView(parent);
    m_pDiagram = new CBoxCfgCtrl(nullptr, m_pConfigView);
    m_pDiagram->setObjectName("BoxConfig");
    m_pDiagram->SetScheme(DefaultBoxCfgScheme());
    m_pConfigView->SetDiagram(m_pDiagram);
    m_pDiagram->SetDocument(m_pDoc);
    m_pDiagram->SetRootsProvider(ProgramRoots);
    m_pDiagram->Model().m_onOpenOutput = [this](const BoxCfgOutputRequest& request) {
        return OpenOutputSheet(request);
    };
    return m_pConfigView;
}

void CBoxCfgFrame::UpdateProfileButtons()
{
    if (!m_pDoc)
        return;
    const CBoxCfgDocModel& model = m_pDoc->Model();
    // The four command ids follow one another, so the distance from ID_BYPASS is the profile
    // number: ID_BYPASS is 0 and ID_PROFILE3 is 3. An id inserted between them would shift the
    // profiles.
    for (UINT id = ID_BYPASS; id <= ID_PROFILE3; ++id) {
        QToolButton* button = ToolButton(id);
        if (!button)
            continue;
        const int profile = static_cast<int>(id - ID_BYPASS);
        const std::string text = model.ProfileButtonText(profile);
        // A profile without a text of its own keeps the caption it had.
        if (!text.empty())
            button->setText(QString::fromStdString(text));
        button->setChecked(profile == model.GetCurrentProfile());
    }
    if (m_pMode && !m_bFilling) {
        m_bFilling = true;
        m_pMode->setCurrentIndex(m_pMode->findData(model.GetMode()));
        m_bFilling = false;
    }
}

void CBoxCfgFrame::UpdateTitle()
{
    if (!m_pDoc)
        return;
    const CProjectDoc* owner = m_pDoc->Owner();
    const std::string project = owner ? owner->GetTitle() : std::string();
    // No owner is passed as null rather than as an empty title, so the model can tell a
    // configuration outside a project from a project with no title.
    setWindowTitle(QString::fromStdString(m_pDoc->Model().FrameTitle(owner ? &project : nullptr)));
}

void CBoxCfgFrame::UpdateCommands()
{
    for (const auto& [id, button] : m_buttons) {
        CommandUpdate update(id);
        UpdateCommand(update);
        // A command for which no handler states an enabled value counts as enabled. The check mark
        // is touched only when a handler has given one, which leaves the profile buttons as
        // UpdateProfileButtons set them in the other case.
        button->setEnabled(update.GetEnabled().value_or(true));
        if (update.GetChecked())
            button->setChecked(*update.GetChecked());
    }
}

// Hints that can change the boxes call Refresh() on the diagram, while moved EQ points only
// repaint it. The diagram is tested each time because a frame with its own tabs may have none.
void CBoxCfgFrame::OnUpdate(QWidget* /*sender*/, std::uintptr_t hint, const void* /*hintObject*/)
{
    // The frame's own parts; its views hear the sub-document themselves.
    switch (hint) {
    case 297:
        UpdateProfileButtons();
        UpdateTitle();
        if (m_pDiagram)
            m_pDiagram->Refresh();
        break;
    case HINT_PROFILE_BUTTONS:
        UpdateProfileButtons();
        UpdateCommands();
        break;
    case HINT_PROFILE_CHANGED:
    case HINT_EQ_READ:
        if (m_pDiagram)
            m_pDiagram->Refresh();
        break;
    case HINT_EQ_POINTS:
        // The EQ box reads its points as it draws: a repaint keeps the boxes and the one
        // chosen, so that Paste goes on working on it.
        if (m_pDiagram)
            m_pDiagram->update();
        break;
    default:
        break;
    }
}

void CBoxCfgFrame::OnOpenTemplate()
{
    if (!m_pDoc)
        return;
    // The wait cursor is undone at the end of the method, so nothing in between may leave early;
    // errors from the data model are meant to end inside RunReportingErrors.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RunReportingErrors([&] {
        com::ComPtr<IBoxCfgSpkr> selected;
        // Only a box selected in row 1 supplies a speaker for the template. With another row
        // selected, or none, the pointer stays empty and is passed on as null.
        if (m_pDiagram && m_pDiagram->Model().GetSelectedRow() == 1)
            if (CBoxCfgCtrlFilter* box = m_pDiagram->Model().GetSelectedFilter())
                selected = box->GetProfileSpeaker();
        CSelectDlg dialog(this);
        CRindleTemplateNumerics numerics(GetRindleCalls());
        OpenTemplateHooks hooks;
        // The hook refers to the local dialog, so it may be used only while this call runs.
        // OpenConfigTemplates decides when to show the dialog and reads the choice from its model.
        hooks.choose = [&dialog] { return dialog.exec() == QDialog::Accepted; };
        OpenConfigTemplates(m_pDoc->Model().GetBoxCfg(), m_pDoc->Model().GetBank(-1).Get(),
                            selected.Get(), dialog.Model(), numerics, hooks);
    });
    QApplication::restoreOverrideCursor();
}

// Here isVisible() is wanted: it is false while another tab is in front, so Copy and Paste reach
// the diagram only when the user can see it.
bool CBoxCfgFrame::IsConfigViewShown() const
{
    return m_pConfigView && m_pDiagram && m_pConfigView->isVisible();
}

bool CBoxCfgFrame::HasCommand(unsigned id) const
{
    if ((id == ID_EDIT_COPY || id == ID_EDIT_PASTE) && IsConfigViewShown())
        return true;
    return CTavoFrame::HasCommand(id) || (m_pDoc && m_pDoc->HasCommand(id));
}

// Asks in the same order as HasCommand and UpdateCommand. The three have to stay in step, or a
// button could be enabled by one target and carried out by another. Copy and Paste count as
// handled even if no box is selected.
bool CBoxCfgFrame::RunCommand(unsigned id)
{
    if ((id == ID_EDIT_COPY || id == ID_EDIT_PASTE) && IsConfigViewShown()) {
        if (id == ID_EDIT_COPY)
            m_pDiagram->Copy();
        else
            m_pDiagram->Paste();
        return true;
    }
    if (CTavoFrame::RunCommand(id))
        return true;
    return m_pDoc && m_pDoc->RunCommand(id);
}

bool CBoxCfgFrame::UpdateCommand(CommandUpdate& update)
{
    if (IsConfigViewShown()) {
        if (update.GetID() == ID_EDIT_COPY) {
            update.Enable(m_pDiagram->CanCopy());
            return true;
        }
        if (update.GetID() == ID_EDIT_PASTE) {
            // Answering for Paste makes the diagram look up the clipboard's item, so each command
            // update with the diagram in view costs one such search.
            update.Enable(m_pDiagram->CanPaste() != FALSE);
            return true;
        }
    }
    if (CTavoFrame::UpdateCommand(update))
        return true;
    return m_pDoc && m_pDoc->UpdateCommand(update);
}

namespace {

// A handle whose end closes the progress dialog. The dialog deletes itself when the user closes
// it, and QPointer then turns null, so the destructor deletes it only if it still exists and
// Dialog() can return null.
class CProgressWindow final : public IBoxCfgProgressWindow
{
public:
    explicit CProgressWindow(CBoxCfgProgressDlg* dialog) : m_dialog(dialog) {}
    ~CProgressWindow() override
    {
        if (m_dialog)
            delete m_dialog.data();
    }
    CBoxCfgProgressDlg* Dialog() const override { return m_dialog; }

private:
    QPointer<CBoxCfgProgressDlg> m_dialog;
};

class CBoxCfgFrames final : public IBoxCfgFrameFactory
{
public:
    // Opens the window for a document and returns null when the place is not an MDI area or the
    // document's own factory yields no frame. The frame is owned by the area once added.
    IBoxCfgWindow* CreateFrame(CBoxCfgSubDoc& doc, QWidget* place,
                               const SPLITTER_LAYOUT& layout) override
    {
        auto* area = qobject_cast<QMdiArea*>(place);
        if (!area)
            return nullptr;
        const CBoxCfgSubDoc::FrameFactory& make = doc.GetFrameFactory();
        // A document can bring its own frame factory, which then replaces the standard frame.
        CBoxCfgFrame* frame = make ? make(doc) : new CBoxCfgFrame(doc);
        if (!frame)
            return nullptr;
        area->addSubWindow(frame);
        // Wide enough for the whole tool bar, and never larger than the area: a window reaching
        // past it shows only part of its contents. The control panel takes the whole area, its
        // I/O manager needing all the room there is.
        const QSize room = area->viewport()->size();
        // In an area of 1920 by 1000 this gives 1080 by 680. In one of 900 by 400 it gives 900 by
        // 480, and boundedTo then cuts the height back to 400.
        QSize size(std::min(std::max(room.width(), 640), 1080),
                   std::min(std::max(room.height(), 480), 680));
        if (doc.Model().IsRealTime())
            size = room;
        size = size.boundedTo(room);
        // Where the area put it, moved back as far as it must to lie wholly inside.
        const QPoint at(std::max(0, std::min(frame->x(), room.width() - size.width())),
                        std::max(0, std::min(frame->y(), room.height() - size.height())));
        frame->setGeometry(QRect(at, size));
        if (layout.bValid)
            frame->SetPendingLayout(layout);
        frame->show();
        if (!frame->GetPendingLayout().bValid) {
            // A first window: most of the height for the charts, the rest for their legends.
            if (CLegendSplitter* splitter = frame->GetLegendSplitter(CBoxCfgFrame::kEqualizerTab)) {
                // Measured after show(), when the tab window has its real height. A height of 540
                // leaves 500, split into 350 for the chart and 150 for the legend; taking the
                // second part by subtraction makes both add up to the total despite rounding.
                const int total = std::max(100, frame->GetTabWindow()->height() - 40);
                frame->SetPendingLayout({1, total * 7 / 10, total - total * 7 / 10,
                                         splitter->widget(0)->minimumHeight(),
                                         splitter->widget(1)->minimumHeight()});
            }
        }
        frame->RecalcLayout();
        area->setActiveSubWindow(frame);
        frame->UpdateProfileButtons();
        return frame;
    }

    std::unique_ptr<IBoxCfgProgressWindow> OpenProgress(CBoxCfgSubDoc& doc,
                                                        CBoxCfgProcess* worker) override
    {
        auto* dialog = new CBoxCfgProgressDlg(doc.Frame(), doc.Services().clock);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The worker is set before Start(), and the handle holds the dialog before it appears. The
        // dialog is modeless, so this returns at once and the caller ends the display by dropping
        // the handle.
        dialog->SetWorker(worker);
        auto progress = std::make_unique<CProgressWindow>(dialog);
        dialog->show();
        dialog->Start();
        return progress;
    }

    bool EditZvATweaks(CBoxCfgSubDoc& doc, ZvATweaks& tweaks) override
    {
        CZefConfig dialog(doc.Window());
        // The dialog edits a copy, and the caller's tweaks are overwritten only after OK; a
        // cancelled dialog leaves them as they were.
        dialog.Tweaks() = tweaks;
        if (dialog.exec() != QDialog::Accepted)
            return false;
        tweaks = dialog.Tweaks();
        return true;
    }
};

// Registers the factory during static initialisation, before main runs. Calling
// RegisterBoxCfgFrames again later only sets the same object once more.
[[maybe_unused]] const bool registered = [] {
    RegisterBoxCfgFrames();
    return true;
}();

} // namespace

void RegisterBoxCfgFrames()
{
    // Being local, the factory is built at the first call, which makes it ready even during static
    // initialisation. It stays alive until the program ends, as the stored pointer requires.
    static CBoxCfgFrames frames;
    SetBoxCfgFrameFactory(&frames);
}
