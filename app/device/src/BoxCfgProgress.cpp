/*
 * Follows a worker that writes to the device and turns its stage number into step states for a
 * progress window. Init fetches the stage texts and starts the worker, OnTimer polls it until an
 * error or the last stage, and OnDestroy cancels it. The worker has to be set before Init, which
 * throws without one.
 */
#include "device/BoxCfgProgress.h"

#include "common/SorvanException.h"
#include "shell/MessageSink.h"

CBoxCfgProgress::CBoxCfgProgress(IBoxCfgClock* clock)
    : m_pClock(clock ? clock : &SystemBoxCfgClock())
{
}

CBoxCfgProgress::~CBoxCfgProgress()
{
    OnDestroy();
}

void CBoxCfgProgress::SetWorker(CBoxCfgProcess* worker)
{
    m_worker = worker;
}

void CBoxCfgProgress::Init()
{
    if (!m_worker)
        throw CSorvanException(CSorvanException::kMissingObject);
    m_texts.clear();
    const int count = m_worker->GetStageCount();
    for (int i = 0; i < count && i < kStepLines; ++i)
        m_texts.push_back(m_worker->GetStageText(i));
    m_nCurrent = 0;
    // A worker that is already running is only watched, not started a second time.
    if (!m_worker->IsRunning())
        m_worker->StartThread();
    m_bPolling = true;
}

void CBoxCfgProgress::OnTimer()
{
    // Zero means no close is pending. This test comes first because polling is already off once a
    // close time is set.
    if (m_closeAt != 0) {
        if (m_pClock->NowMs() >= m_closeAt) {
            m_closeAt = 0;
            m_bWantsClose = true;
        }
        return;
    }
    if (!m_bPolling || !m_worker)
        return;
    try {
        const int previous = m_nCurrent;
        m_nCurrent = m_worker->GetStage();
        m_nProgress = m_worker->GetProgress();
        if (m_nCurrent == -1) {
            m_bError = true;
            // Puts back the step that was running, so GetStepState marks that one as failed. With
            // -1 every step would count as pending.
            m_nCurrent = previous;
            m_bPolling = false;
            if (m_onRereadEq)
                m_onRereadEq();
            return;
        }
        if (m_nCurrent == GetStepCount() - 1) {
            if (!m_bCloseWhenDone) {
                m_bCancel = false;
                m_bOk = true;
            }
            m_bPolling = false;
            m_bCompleted = true;
            if (m_onResetDeviceState)
                m_onResetDeviceState();
            // The window closes itself a second later, without holding up the user interface.
            if (m_bCloseWhenDone)
                m_closeAt = m_pClock->NowMs() + kCloseDelayMs;
        }
    } catch (...) {
        m_bError = true;
        m_bPolling = false;
        AfxMessageBox("An error occured whilst writing to the Tavo", MB_OK);
    }
}

void CBoxCfgProgress::OnDestroy()
{
    // The destructor calls this too, so the flag keeps Cancel from being sent twice.
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    if (m_worker)
        m_worker->Cancel();
    m_bPolling = false;
    m_closeAt = 0;
}

CBoxCfgProgress::StepState CBoxCfgProgress::GetStepState(int step) const
{
    // With m_nCurrent at 2, steps 0 and 1 are done and step 3 is pending.
    if (step < m_nCurrent)
        return StepState::Done;
    if (step == m_nCurrent) {
        if (m_bError)
            return StepState::Failed;
        // The last stage is the "complete" text: reaching it is the end.
        return m_bCompleted ? StepState::Done : StepState::Current;
    }
    return StepState::Pending;
}

std::string CBoxCfgProgress::GetStepLine(int step) const
{
    const std::string& text = GetStepText(step);
    return GetStepState(step) == StepState::Failed ? text + " (Error)" : text;
}
