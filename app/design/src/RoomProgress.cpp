/*
 * Models a progress display that is driven by polling. Start arms a timer, Poll runs each tick
 * that has fallen due, and Tick turns the worker's state into a step and a percentage. The display
 * fetches the steps to redraw with TakeChangedSteps. Cancel closes at once if the worker has
 * nothing pending; otherwise a later Tick closes it.
 */
#include "design/RoomProgress.h"

#include <algorithm>

CRoomProgressModel::CRoomProgressModel(RoomProgressWorker worker, Clock clock)
    : m_worker(std::move(worker)), m_clock(std::move(clock))
{
}

std::chrono::milliseconds CRoomProgressModel::SteadyClock()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void CRoomProgressModel::Start()
{
    m_bTimer = true;
    m_next = m_clock() + kPeriod;
    MarkChanged(0, 0);
}

bool CRoomProgressModel::Poll()
{
    bool ticked = false;
    // A late timer catches up, so the bar keeps its pace of one step per period.
    while (m_bTimer && !m_bClose && m_clock() >= m_next) {
        m_next += kPeriod;
        Tick();
        ticked = true;
    }
    return ticked;
}

void CRoomProgressModel::Tick()
{
    // A worker without a cancelPending callback counts as having nothing pending.
    if (m_bCancelRequested && !(m_worker.cancelPending && m_worker.cancelPending())) {
        m_bClose = true;
        m_bTimer = false;
        return;
    }
    const int noted = m_nStep;
    const int state = m_worker.state ? m_worker.state() : 0;
    switch (state) {
    case 2:
        m_nProgress = 100;
        m_nStep = 2;
        m_bShowOk = !m_bCloseWhenDone;
        m_bTimer = false;
        break;
    case 3:
        m_nStep = 0;
        m_nProgress = 0;
        if (m_texts[0] != kRoomProgressError) {
            m_texts[0] = kRoomProgressError;
            MarkChanged(0, 0);
        }
        break;
    case 0:
    case 1:
        m_nStep = state;
        // A new step starts at 0 and an unchanged one gains 5. After 100 the bar wraps: 105 % 101
        // is 4.
        m_nProgress = m_nStep == noted ? m_nProgress + 5 : 0;
        m_nProgress %= 101;
        break;
    default:
        break;
    }
    if (m_nStep != noted)
        MarkChanged(std::min(noted, m_nStep), std::max(noted, m_nStep));
}

void CRoomProgressModel::Cancel()
{
    m_bCancelRequested = true;
    if (m_worker.cancel)
        m_worker.cancel();
    if (!(m_worker.cancelPending && m_worker.cancelPending())) {
        m_bClose = true;
        m_bTimer = false;
    }
}

std::pair<int, int> CRoomProgressModel::TakeChangedSteps()
{
    const std::pair<int, int> changed{m_nChangedFrom, m_nChangedTo};
    m_nChangedFrom = m_nChangedTo = -1;
    return changed;
}

const std::string& CRoomProgressModel::StepText(int step) const
{
    static const std::string none;
    return step >= 0 && step < kSteps ? m_texts[step] : none;
}

void CRoomProgressModel::MarkChanged(int from, int to)
{
    // -1 means no change is waiting, so the first range is taken as it is and later ones only
    // widen it.
    m_nChangedFrom = m_nChangedFrom < 0 ? from : std::min(m_nChangedFrom, from);
    m_nChangedTo = std::max(m_nChangedTo, to);
}
