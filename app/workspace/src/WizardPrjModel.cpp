/*
 * Lists the workspace documents that hold a project and selects the active one by its place in
 * that filtered list, so skipped documents don't shift the selection.
 */
#include "workspace/WizardPrjModel.h"

CWizardPrjModel::CWizardPrjModel(const CWorkspaceDoc* workspace)
{
    if (!workspace)
        return;
    const CProjectDoc* active = workspace->GetActiveProjectDoc();
    for (int index = 0; index < workspace->GetProjectCount(); ++index) {
        CProjectDoc* document = workspace->GetProjectDoc(index);
        if (!document->GetProject())
            continue;
        if (document == active)
            m_nSelected = static_cast<int>(m_entries.size());
        m_entries.push_back({document->GetTitle(), document});
    }
}
