/*
 * Runs the wizard that opens chosen measurements or filters in a new or existing viewer window.
 * CViewerWiz lines up the project, selection and finish pages. On finishing, CViewerWizFnsh gives
 * the chosen destination and items to CViewerWizModel::Finish, which reaches real windows through
 * a WindowSite. That site depends on hooks installed by SetViewerArea and SetControlPanel, and
 * s_pOpen keeps track of the open wizard.
 */
#include "workspace/ui/ViewerWiz.h"
#include "widgets/ui/WaitCursor.h"

#include "workspace/TavoViewerSubDoc.h"
#include "workspace/WorkspaceDoc.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMdiArea>
#include <QVBoxLayout>

namespace {

// A function-local static is constructed on first use, so the hook can be set or read at any point
// of start-up.
std::function<QMdiArea*()>& ViewerArea()
{
    static std::function<QMdiArea*()> area;
    return area;
}

struct ControlPanelHooks
{
    std::function<CTavoViewerSubDoc*()> viewer;
    std::function<void()> show;
};

ControlPanelHooks& ControlPanel()
{
    static ControlPanelHooks hooks;
    return hooks;
}

// Gives the wizard's model its access to windows, so that CViewerWizModel can decide on a
// destination without creating or finding viewers itself.
class WindowSite : public IViewerWizSite
{
public:
    CTavoViewerSubDoc* ControlPanelViewer() override
    {
        // An unset hook means that there is no control panel viewer, and the caller gets null.
        return ControlPanel().viewer ? ControlPanel().viewer() : nullptr;
    }
    void ShowControlPanel() override
    {
        if (ControlPanel().show)
            ControlPanel().show();
    }
    CTavoViewerSubDoc* NewViewer() override
    {
        auto* viewer = new CTavoViewerSubDoc;
        // The frame owns the viewer from here on.
        if (!viewer->CreateFrame(true, ViewerArea() ? ViewerArea()() : nullptr)) {
            // No frame took the viewer over, so it is still ours to delete.
            delete viewer;
            return nullptr;
        }
        return viewer;
    }
    CTavoViewerSubDoc* FindViewer(int number) override
    {
        const CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
        for (int i = 0; workspace && i < workspace->GetViewerCount(); ++i) {
            CTavoViewerSubDoc* viewer = nullptr;
            // The number comes from GetViewer and is not the loop index. With viewers numbered 1
            // and 3, a search for 3 ends at index 1.
            if (workspace->GetViewer(i, &viewer) == number)
                return viewer;
        }
        return nullptr;
    }
    void AddItem(CTavoViewerSubDoc& viewer, _Collectable* item) override
    {
        viewer.AddItem(item, 0, false);
    }
};

} // namespace

CViewerWizOldNew::CViewerWizOldNew(QWidget* parent)
    : CWizardOldNew({"Do you wish to create a blank viewer page, or load existing measurements or "
                     "filters into a new one?",
                     "Create a blank measurement viewer",
                     "Load old measurements or filters into a new viewer",
                     "Select from the existing measurements or filters"},
                    &CViewerWizModel::ItemFilter, false, false, CWizardOldNew::Existing, parent)
{
}

CViewerWizFnsh::CViewerWizFnsh(bool preselectNewViewer, QWidget* parent)
    : CWizardPage(parent), m_bNewViewer(preselectNewViewer),
      m_pWindowText(new QLabel("You can view these results in a new window, or in one you have "
                               "created previously.",
                               this)),
      m_pComboLabel(new QLabel("Display the results in the:", this)), m_pCombo(new QComboBox(this))
{
    auto* complete = new QLabel("The configuration of the viewer is complete. Please select "
                                "additional options to modify the data from the viewer itself.",
                                this);
    auto* click = new QLabel("Click Finish to begin using the viewer.", this);
    for (QLabel* label : {complete, m_pWindowText, click})
        label->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(complete);
    layout->addSpacing(12);
    layout->addWidget(m_pWindowText);
    layout->addWidget(m_pComboLabel);
    layout->addWidget(m_pCombo);
    layout->addStretch();
    layout->addWidget(click);
}

// Runs on each activation, since the user can go back and change the selection, and viewers can
// come and go while the modeless wizard is open.
void CViewerWizFnsh::OnSetActive()
{
    CWizardPage::OnSetActive();
    auto* sheet = dynamic_cast<CViewerWizShtBase*>(wizard());
    const bool shown =
        sheet != nullptr && CViewerWizModel::ShowsDestinations(sheet->ChosenItems().size());
    for (QWidget* widget : {static_cast<QWidget*>(m_pCombo), static_cast<QWidget*>(m_pComboLabel),
                            static_cast<QWidget*>(m_pWindowText)})
        widget->setVisible(shown);
    // m_destinations and the combo are filled in the same order, because validatePage passes the
    // combo's index together with that list. Clearing first prevents duplicates on a second visit.
    if (shown) {
        m_destinations = CViewerWizModel::Destinations(CWorkspaceDoc::Get());
        m_pCombo->clear();
        for (const ViewerWizDestination& destination : m_destinations)
            m_pCombo->addItem(QString::fromStdString(destination.text), destination.viewer);
        m_pCombo->setCurrentIndex(CViewerWizModel::InitialSelection(m_bNewViewer));
    }
    if (QWizard* owner = wizard()) {
        // Both buttons get the same caption, so the page reads the same whichever of the two
        // QWizard shows.
        owner->setButtonText(QWizard::NextButton, kFinishCaption);
        owner->setButtonText(QWizard::FinishButton, kFinishCaption);
    }
    SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
}

bool CViewerWizFnsh::validatePage()
{
    CWaitCursor wait;
    auto* sheet = dynamic_cast<CViewerWizShtBase*>(wizard());
    static const std::vector<com::ComPtr<_Collectable>> none;
    WindowSite site;
    // A hidden combo means that no destination was offered. It is passed as -1, so an index left
    // from an earlier visit has no effect.
    m_nOutcome = CViewerWizModel::Finish(m_pCombo->isVisible() ? m_pCombo->currentIndex() : -1,
                                         m_destinations, sheet ? sheet->ChosenItems() : none, site);
    // The page lets the wizard close whatever the outcome, which stays in m_nOutcome.
    return true;
}

CViewerWiz* CViewerWiz::s_pOpen = nullptr;

CViewerWiz::CViewerWiz(QWidget* parent) : CViewerWizShtBase(kViewerWizTitle, nullptr, parent)
{
    s_pOpen = this;
    AddPage(new CWizardPrj("Welcome to the Viewer wizard. This wizard will guide you through the "
                           "process of viewing previously created data.",
                           "Please select the project containing the items you wish to view."));
    AddPage(new CViewerWizOldNew);
    // A new viewer is preselected when this wizard offers destinations.
    AddPage(new CViewerWizFnsh(true));
}

CViewerWiz::~CViewerWiz()
{
    // The check keeps a wizard from clearing the pointer when it refers to another instance.
    if (s_pOpen == this)
        s_pOpen = nullptr;
}

// Returns null if a wizard is already open. Otherwise the wizard is modeless, so the caller gets
// it back while the user is still working in it.
CViewerWiz* CViewerWiz::ShowViewerWizard(QWidget* parent)
{
    if (IsViewerWizOpen())
        return nullptr;
    CWaitCursor wait;
    auto* wizard = new CViewerWiz(parent);
    wizard->RunModeless(true);
    return wizard;
}

void CViewerWiz::CancelViewerWiz()
{
    // Clicking the button takes the same route as a cancel by the user. With no wizard open
    // nothing happens.
    if (s_pOpen != nullptr)
        if (QAbstractButton* cancel = s_pOpen->button(QWizard::CancelButton))
            cancel->click();
}

void CViewerWiz::SetViewerArea(std::function<QMdiArea*()> area)
{
    ViewerArea() = std::move(area);
}

void CViewerWiz::SetControlPanel(std::function<CTavoViewerSubDoc*()> viewer,
                                 std::function<void()> show)
{
    // Both hooks are replaced together, so passing an empty function switches that one off.
    ControlPanel() = {std::move(viewer), std::move(show)};
}
