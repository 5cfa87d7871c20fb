/*
 * Launches the one-page measurement wizard and registers the page factories of the general one.
 * LaunchSpkrMeasureWizSimple checks its conditions, builds the sheet, adds the page and runs it
 * modeless. The page receives callbacks through which its model can test for a configuration
 * document and attach one to the sheet. RegisterSpkrMeasureSetupPages also stores the control
 * panel project provider used for temporary configurations.
 */
#include "measure/ui/SpkrMeasureWizSimple.h"

#include "measure/ui/SpkrMeasureWizCfg.h"
#include "measure/ui/SpkrMeasureWizFreq.h"
#include "measure/ui/SpkrMeasureWizOldNew.h"
#include "measure/ui/SpkrMeasureWizParam.h"
#include "measure/ui/SpkrMeasureWizPrj.h"
#include "measure/ui/SpkrMeasureWizSN.h"
#include "measure/ui/SpkrMeasureWizSimple1.h"

#include "shell/SubDocument.h"
#include "workspace/WorkspaceDoc.h"

#include <QApplication>

namespace {

// The sheet's configuration document over a new temporary configuration, made once.
CSpkrMeasureWizSimple1Model::ConfigDocument SheetConfigDocument(CSpkrMeasureWiz& sheet)
{
    CSpkrMeasureWizSimple1Model::ConfigDocument document;
    // Both lambdas share this flag, and shared ownership keeps it alive as long as either exists.
    // It is set before the attempt, so after one attach exists() stays true even if
    // AttachConfigDocument found no factory and left the sheet without a document.
    auto made = std::make_shared<bool>(false);
    document.exists = [&sheet, made] { return sheet.m_pCfgDoc != nullptr || *made; };
    document.attach = [&sheet, made](IBoxCfg* config) {
        *made = true;
        AttachConfigDocument(sheet, config);
    };
    // The project is fetched here, when the page is being made, and not again when the
    // configuration is added.
    document.controlPanelProject = SpkrMeasureControlPanelProject();
    return document;
}

} // namespace

void CSpkrMeasureWizSimple::AddPages()
{
    AddPage(new CSpkrMeasureWizSimple1(*this, SheetConfigDocument(*this)));
}

CSpkrMeasureWizSimple* LaunchSpkrMeasureWizSimple(ISpkrMeasureHost& host, ISubDocument* cfgDoc,
                                                  CPoint* position, QWidget* parent)
{
    // Both checks come before anything is built, so a null result means that no sheet was created.
    if (!CanLaunchSpkrMeasureWiz(host) || !host.CheckMicrophoneInstalled())
        return nullptr;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* sheet = new CSpkrMeasureWizSimple(host, cfgDoc, position, parent);
    // The page has to be in place before RunModeless shows the sheet.
    sheet->AddPages();
    QApplication::restoreOverrideCursor();
    sheet->RunModeless(true);
    return sheet;
}

void RegisterSpkrMeasureSetupPages(std::function<IProject*()> controlPanelProject)
{
    SetSpkrMeasureControlPanelProject(std::move(controlPanelProject));
    // Factories rather than pages are registered, so each sheet gets pages of its own, bound to
    // the sheet passed in.
    CSpkrMeasureWiz::SetPageFactory(kPageProject, [](CSpkrMeasureWiz& sheet) -> CWizardPage* {
        return new CSpkrMeasureWizPrj(sheet);
    });
    CSpkrMeasureWiz::SetPageFactory(
        kPageOldNew, [](CSpkrMeasureWiz&) -> CWizardPage* { return new CSpkrMeasureWizOldNew; });
    CSpkrMeasureWiz::SetPageFactory(kPageParams, [](CSpkrMeasureWiz& sheet) -> CWizardPage* {
        return new CSpkrMeasureWizParam(sheet);
    });
    CSpkrMeasureWiz::SetPageFactory(kPageFreq, [](CSpkrMeasureWiz& sheet) -> CWizardPage* {
        return new CSpkrMeasureWizFreq(sheet);
    });
    CSpkrMeasureWiz::SetPageFactory(kPageSerial, [](CSpkrMeasureWiz& sheet) -> CWizardPage* {
        return new CSpkrMeasureWizSN(sheet);
    });
    CSpkrMeasureWiz::SetPageFactory(kPageConfig, [](CSpkrMeasureWiz& sheet) -> CWizardPage* {
        return new CSpkrMeasureWizCfg(sheet);
    });
}
