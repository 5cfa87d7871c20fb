/*
 * Lets the user pick the project that a measurement goes into and keeps the sheet's configuration
 * document in step with that choice. A provider function, set from outside, yields the control
 * panel's project. MakeTempConfigDocument adds a temporary configuration to that project and
 * AttachConfigDocument wraps it in a sub-document that the sheet then owns. The page's
 * validatePage starts this chain when the model's decision asks for a new document.
 */
#include "measure/ui/SpkrMeasureWizPrj.h"

#include "measure/SpkrMeasureWizPrjModel.h"
#include "measure/SpkrMeasureWizSimple1Model.h"

#include "shell/ComError.h"
#include "shell/SubDocument.h"
#include "workspace/WorkspaceDoc.h"

namespace {

std::function<IProject*()>& ControlPanelProject()
{
    // Being local to the function, the provider is built on first use, so callers don't depend on
    // the initialisation order of statics.
    static std::function<IProject*()> provider;
    return provider;
}

} // namespace

void SetSpkrMeasureControlPanelProject(std::function<IProject*()> provider)
{
    ControlPanelProject() = std::move(provider);
}

IProject* SpkrMeasureControlPanelProject()
{
    // The provider is called on each request, so the answer can change between calls; with no
    // provider set the result is null.
    return ControlPanelProject() ? ControlPanelProject()() : nullptr;
}

void AttachConfigDocument(CSpkrMeasureWiz& sheet, IBoxCfg* config)
{
    CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
    CSubDocumentFactories* factories = workspace ? workspace->Host().SubDocuments() : nullptr;
    std::unique_ptr<ISubDocument> doc =
        factories ? factories->Create(SubDocumentKind::BoxCfg, config) : nullptr;
    // The old document is touched only once a new one exists, so without a workspace or factory
    // the sheet keeps what it had.
    if (!doc)
        return;
    // A document the sheet does not own is merely replaced; deleting it here would pull it from
    // under its owner.
    if (sheet.m_bOwnsCfgDoc)
        delete sheet.m_pCfgDoc;
    sheet.m_pCfgDoc = doc.release();
    sheet.m_bOwnsCfgDoc = 1;
}

bool MakeTempConfigDocument(CSpkrMeasureWiz& sheet)
{
    const com::ComPtr<IBoxCfg> config = AddTempBoxCfg(SpkrMeasureControlPanelProject());
    AttachConfigDocument(sheet, config.Get());
    return true;
}

CSpkrMeasureWizPrj::CSpkrMeasureWizPrj(CSpkrMeasureWiz& sheet, QWidget* parent)
    : CWizardPrj("Welcome to the measurement wizard.  This wizard will guide you through the "
                 "process of measurements your loudspeakers or loading measurements you may have "
                 "done earlier.",
                 "The measurements must be linked to a project.  Please select the project where "
                 "you wish to store the results.",
                 parent),
      m_sheet(sheet)
{
}

bool CSpkrMeasureWizPrj::validatePage()
{
    // Read before OnWizardNext, because AfterNext needs the earlier choice to compare with the
    // project document in force afterwards.
    const CDocument* previous = m_sheet.GetProjectDoc();
    if (!CWizardPrj::OnWizardNext())
        return false;
    m_sheet.m_pProject = m_sheet.GetProject();
    const auto action = CSpkrMeasureWizPrjModel::AfterNext(previous, m_sheet.GetProjectDoc(),
                                                           m_sheet.m_pCfgDoc != nullptr,
                                                           m_sheet.m_bOwnsCfgDoc != 0);
    if (action.closeOwned) {
        delete m_sheet.m_pCfgDoc;
        // The ownership flag stays set, so the pointer must be cleared: AttachConfigDocument would
        // otherwise delete the same document again.
        m_sheet.m_pCfgDoc = nullptr;
    }
    if (action.make) {
        try {
            MakeTempConfigDocument(m_sheet);
        } catch (...) {
            m_sheet.Host().ReportError(std::current_exception());
        }
    }
    return true;
}
