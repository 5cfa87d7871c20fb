/*
 * Turns the main frame's timers and worker notices into link polls, the offer to set up
 * communications, and a busy indicator shared by several workers.
 */
#include "halvane/MainFrameModel.h"

#include "halvane/Messages.h"
#include "halvane/StatusBarModel.h"
#include "halvane/VeskelApp.h"

CWarningModel MakeCommsOffer(IWarningFlags& flags)
{
    return CWarningModel(IDS_FIRST_RUN_COMMS, LoadMessage(IDS_FIRST_RUN_COMMS),
                         MB_YESNO | MB_ICONQUESTION, flags);
}

BOOL CMainFrameModel::OnLinkPollTimer()
{
    return m_app.Link().PollLink();
}

BOOL CMainFrameModel::OnCommsOfferTimer(bool& offer)
{
    offer = false;
    if (m_app.Link().IsLinkConnected()) {
        m_bDeviceAnswered = true;
        return FALSE;
    }
    // Once a device has been seen, a later loss of connection no longer brings up the offer.
    offer = !m_bDeviceAnswered;
    return TRUE;
}

void CMainFrameModel::OnWorkerBusy()
{
    // Only the first of several overlapping workers starts the indicator, and only the last to
    // finish ends it.
    if (m_nBusyWorkers++ == 0)
        m_app.BeginBusyIndicator(IDR_BUSY_CLIP);
}

void CMainFrameModel::OnWorkerIdle()
{
    // A surplus idle notice is dropped; a negative count would keep the next worker from starting
    // the indicator.
    if (m_nBusyWorkers <= 0)
        return;
    if (--m_nBusyWorkers == 0)
        m_app.EndBusyIndicator();
}

bool CMainFrameModel::SafeUpdate(const std::function<bool()>& enabled)
{
    try {
        return enabled();
    } catch (...) {
        // A command whose check throws is treated as disabled.
        return false;
    }
}
