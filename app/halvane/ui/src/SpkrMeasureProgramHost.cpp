/*
 * Gives the speaker measuring wizard what it needs from the program: link state, microphone,
 * settings, project document, main frame and messages. The methods forward to the app object, to
 * the project document of the open wizard sheet, or to the main frame, which m_frame looks up at
 * each call. Document and frame can both be absent, and requests to save, notify, suspend or show
 * something then do nothing. Settings travel as a copy through ReadSettings and WriteSettings.
 */
#include "halvane/ui/SpkrMeasureProgramHost.h"

#include "halvane/DialogServices.h"
#include "halvane/Messages.h"
#include "halvane/VeskelApp.h"
#include "halvane/ui/MainCommands.h"
#include "halvane/ui/MainFrame.h"
#include "widgets/ui/WarningDialog.h"
#include "measure/ui/SpkrMeasureWiz.h"
#include "shell/ErrorReport.h"
#include "shell/MessageSink.h"
#include "workspace/Microphone.h"
#include "workspace/ProjectDoc.h"
#include "workspace/WorkspaceDoc.h"

namespace {

// Looks the sheet up at each call, so no document pointer is kept after the wizard closes. Yields
// null when no sheet is open or its document is not a CProjectDoc.
CProjectDoc* WizardProjectDoc()
{
    CSpkrMeasureWiz* sheet = CSpkrMeasureWiz::OpenSheet();
    return sheet != nullptr ? dynamic_cast<CProjectDoc*>(sheet->GetProjectDoc()) : nullptr;
}

} // namespace

// frame must hold a callable, since calling an empty std::function throws; the callable itself may
// return null.
CSpkrMeasureProgramHost::CSpkrMeasureProgramHost(CVeskelApp& app,
                                                 std::function<CMainFrame*()> frame)
    : m_app(app), m_frame(std::move(frame))
{
}

IIOManagerBar& CSpkrMeasureProgramHost::Bar()
{
    return m_app.GetControlPanelBar();
}

const CBoxInfo& CSpkrMeasureProgramHost::CachedBoxInfo()
{
    return m_app.Link().GetCachedInfo();
}

bool CSpkrMeasureProgramHost::IsLinkConnected()
{
    return m_app.Link().IsLinkConnected() != FALSE;
}

com::ComPtr<ISpecifications> CSpkrMeasureProgramHost::GetSpecifications()
{
    return m_app.GetNameLibrary();
}

com::ComPtr<IMicrophone> CSpkrMeasureProgramHost::GetSelectedMicrophone()
{
    return m_app.GetControlPanelBar().GetSelectedMicrophone();
}

// False without a workspace and its root, as there is then no library to look in. Otherwise the
// free function of the same name decides, with one callback for asking the user and one for
// installing.
bool CSpkrMeasureProgramHost::CheckMicrophoneInstalled()
{
    CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
    if (workspace == nullptr || workspace->Root() == nullptr)
        return false;
    const auto library = com::QueryAs<ISpecifications>(workspace->Root());
    // The :: is needed: the plain name would find this member function, which takes no arguments.
    // library stays in scope for the whole call, so the pointer from Get() remains valid.
    return ::CheckMicrophoneInstalled(
               library.Get(),
               [this] {
                   return Warning(IDS_INSTALL_MICROPHONE, kInstallMicrophoneQuestion,
                                  MB_YESNO | MB_ICONQUESTION);
               },
               [workspace] { return workspace->OnInstallMicrophone(); }) != FALSE;
}

SpkrMeasureSettings CSpkrMeasureProgramHost::ReadSettings()
{
    const CAppSettings& s = m_app.Settings();
    SpkrMeasureSettings out;
    out.nUnits = s.m_nUnits;
    out.bPausMeas = s.m_bPausMeas;
    out.bFastMeasure = s.m_bFastMeasure;
    out.bMeasure96k = s.m_bMeasure96k;
    out.bParaMeasure = s.m_bParaMeasure;
    out.bSaveMore = s.m_bSaveMore;
    out.nLastAveNumSel = s.m_nLastAveNumSel;
    out.nLastSourceSel = s.m_nLastSourceSel;
    out.strLastManufPQID = s.m_strLastManufPQID;
    out.strLastModelPQID = s.m_strLastModelPQID;
    out.fLastMeasureDistance = s.m_fLastMeasureDistance;
    out.fLastMeasureHeight = s.m_fLastMeasureHeight;
    out.fLastMeasureAngle = s.m_fLastMeasureAngle;
    out.nActiveConfig = s.m_nActiveConfig;
    out.bMoreMeasureSignals = s.m_bMoreMeasureSignals;
    out.nMeasureLen = s.m_nMeasureLen;
    return out;
}

// Writes back eleven of the sixteen values that ReadSettings hands out. m_nUnits, m_bPausMeas,
// m_bSaveMore, m_bMoreMeasureSignals and m_nMeasureLen stay as they are, so a change to them in
// the wizard's copy is dropped here.
void CSpkrMeasureProgramHost::WriteSettings(const SpkrMeasureSettings& in)
{
    CAppSettings& s = m_app.Settings();
    s.m_nLastAveNumSel = in.nLastAveNumSel;
    s.m_nLastSourceSel = in.nLastSourceSel;
    s.m_strLastManufPQID = in.strLastManufPQID;
    s.m_strLastModelPQID = in.strLastModelPQID;
    s.m_fLastMeasureDistance = in.fLastMeasureDistance;
    s.m_fLastMeasureHeight = in.fLastMeasureHeight;
    s.m_fLastMeasureAngle = in.fLastMeasureAngle;
    s.m_nActiveConfig = in.nActiveConfig;
    s.m_bFastMeasure = in.bFastMeasure;
    s.m_bMeasure96k = in.bMeasure96k;
    s.m_bParaMeasure = in.bParaMeasure;
}

void CSpkrMeasureProgramHost::SuspendProjectEvents(bool resume)
{
    if (CProjectDoc* doc = WizardProjectDoc())
        doc->SuspendEvents(resume);
}

void CSpkrMeasureProgramHost::MeasurementAdded(IUnknown* measurement)
{
    if (CProjectDoc* doc = WizardProjectDoc())
        doc->NotifyItemChanged(measurement);
}

void CSpkrMeasureProgramHost::SaveProject()
{
    if (CProjectDoc* doc = WizardProjectDoc())
        doc->FileSave();
}

void CSpkrMeasureProgramHost::SuspendLinkPoll(bool suspend)
{
    if (CMainFrame* frame = m_frame())
        frame->SuspendLinkPoll(suspend);
}

void CSpkrMeasureProgramHost::ShowControlPanel()
{
    if (CMainFrame* frame = m_frame())
        frame->RunCommand(ID_CONTROL_PANEL);
}

// The id is ignored here; Warning is the variant that hands it to the warning model, together with
// the app's flags.
int CSpkrMeasureProgramHost::Message(UINT, const std::string& text, UINT style)
{
    return AfxMessageBox(text, style);
}

int CSpkrMeasureProgramHost::Warning(UINT id, const std::string& text, UINT style)
{
    CAppWarningFlags flags(m_app);
    CWarningModel warning(id, text, style, flags);
    return CWarningDlg::Ask(warning, m_frame());
}

// The stored exception is rethrown and caught so that it is the current one when
// ReportCurrentException runs. error must not be null, which std::rethrow_exception does not
// allow.
void CSpkrMeasureProgramHost::ReportError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (...) {
        ReportCurrentException();
    }
}
