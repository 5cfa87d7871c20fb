/*
 * Lets the box configuration code reach the running program through one host object, by passing
 * each call on to the application. Box information comes from the link object, input and output
 * state from the control panel bar, and device commands go to the link's worker wrap. Results and
 * response codes are handed back without being stored here, so each call asks again.
 */
#include "halvane/BoxCfgHosts.h"

#include "halvane/VeskelApp.h"
#include "link/LinkWrap.h"
#include "shell/MessageSink.h"

// A null pointer from the link means no information for this target, and the cached record takes
// its place. The caller gets a copy, so it need not care how long the link keeps its own.
CBoxInfo CBoxCfgProgramHost::GetBoxInfo(float firmwareTarget)
{
    const CBoxInfo* info = m_app.Link().GetBoxInfo(firmwareTarget);
    return info ? *info : m_app.Link().GetCachedInfo();
}

CBoxInfo CBoxCfgProgramHost::GetCachedBoxInfo()
{
    return m_app.Link().GetCachedInfo();
}

// The four values are asked one after another and form a snapshot; the returned state does not
// follow later changes.
BoxCfgIoState CBoxCfgProgramHost::GetIoState()
{
    IIOManagerBar& bar = m_app.GetControlPanelBar();
    BoxCfgIoState state;
    state.muted = bar.IsMuted() != FALSE;
    state.digitalInputUnlocked = bar.IsDigitalInputUnlocked() != FALSE;
    state.ready = bar.IsReady() != FALSE;
    state.is96kHz = bar.Is96kHz() != FALSE;
    return state;
}

bool CBoxCfgProgramHost::IsLinkConnected()
{
    return m_app.Link().IsLinkConnected() != FALSE;
}

bool CBoxCfgProgramHost::IsSafeMode()
{
    return m_app.GetControlPanelBar().IsSafeMode() != FALSE;
}

bool CBoxCfgProgramHost::IsFilteringOn()
{
    return m_app.GetControlPanelBar().IsFilteringOn() != FALSE;
}

bool CBoxCfgProgramHost::IsIOReady()
{
    return m_app.GetControlPanelBar().IsReady() != FALSE;
}

bool CBoxCfgProgramHost::GetParaEQCopy(std::array<BYTE, kParaEqBlockBytes>& block)
{
    return m_app.GetControlPanelBar().GetParaEQCopy(block);
}

// The mask isolates the button set, so MB_YESNO combined with a default-button flag still answers
// IDYES. Other sets, MB_OKCANCEL among them, answer IDOK.
int CBoxCfgProgramHost::ShowWarning(UINT id, const std::string& text, UINT style)
{
    // A warning the user switched off answers as if accepted.
    if (m_app.GetWarningFlag(id, 1) == 0)
        return (style & 0x0F) == MB_YESNO ? IDYES : IDOK;
    // The icon is added here, so callers pass only their buttons.
    return AfxMessageBox(text, style | MB_ICONWARNING);
}

int CBoxCfgProgramHost::IsLinkOK()
{
    return m_app.Link().WorkerWrap().IsLinkOK();
}

RespCode CBoxCfgProgramHost::GetStatus(int* status)
{
    return m_app.Link().WorkerWrap().GetStatus(status);
}

RespCode CBoxCfgProgramHost::FilterEnable(int a, int b)
{
    return m_app.Link().WorkerWrap().FilterEnable(a, b);
}

RespCode CBoxCfgProgramHost::WriteProg(int words, int type, int* data)
{
    return m_app.Link().WorkerWrap().WriteProg(words, type, data);
}

RespCode CBoxCfgProgramHost::ReadProg(int words, int type, int* data)
{
    return m_app.Link().WorkerWrap().ReadProg(words, type, data);
}

int CBoxCfgProgramHost::WaitXmodem()
{
    return m_app.Link().WorkerWrap().WaitXmodem();
}

int CBoxCfgProgramHost::UserCancelXmodem()
{
    return m_app.Link().WorkerWrap().UserCancelXmodem();
}

// The result is not returned by the transfer calls; it is picked out of the link information,
// which is fetched afresh each time.
int CBoxCfgProgramHost::GetXmodemResult()
{
    sLinkInfo info;
    m_app.Link().WorkerWrap().GetLinkInfo(info);
    return info.nXmdmError;
}

RespCode CBoxCfgProgramHost::WriteEQ(int channel, int point, _PARAMETRICDATAV1* data)
{
    return m_app.Link().WorkerWrap().WriteEQ(channel, point, data);
}

// The response code goes back as it came, so the caller has to check it to learn whether the
// command succeeded.
RespCode CBoxCfgProgramHost::SaveToFlash(int type)
{
    return m_app.Link().WorkerWrap().SaveToFlash(type);
}

RespCode CBoxCfgProgramHost::LoadFromFlash(int type)
{
    return m_app.Link().WorkerWrap().LoadFromFlash(type);
}
