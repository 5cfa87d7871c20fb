/*
 * Keeps a record of each worker so that shutdown can ask the workers to stop and wait for their
 * end. A worker registers on its own thread, clears its stop request, then unregisters, which
 * signals the record's event. The list keeps a record until its thread is found ended, while the
 * map holds it by thread id for lookups; one lock guards both.
 */
#include "shell/ThreadRegistry.h"

#include <vector>

void CThreadRegistry::RegisterThread(const std::string& name, std::shared_ptr<CWinThread> thread,
                                     std::function<void()> stop)
{
    CSingleLock lock(&m_lock, TRUE);
    const DWORD id = GetCurrentThreadId();
    // A closed registry and a second registration from the same thread are both ignored.
    if (!m_bOpen || m_byThread.contains(id))
        return;
    TInstancePtr<THREAD_WAIT_INFO> info(new THREAD_WAIT_INFO(name, id, std::move(thread)));
    info->stop = std::move(stop);
    m_list.push_back(info);
    m_byThread.emplace(id, info);
}

void CThreadRegistry::UnregisterThread()
{
    CSingleLock lock(&m_lock, TRUE);
    const auto it = m_byThread.find(GetCurrentThreadId());
    if (it == m_byThread.end())
        return;
    TInstancePtr<THREAD_WAIT_INFO> info = it->second;
    m_byThread.erase(it);
    // Wakes WaitForThreads. The record stays in m_list because the thread has yet to return.
    info->event.SetEvent();
}

void CThreadRegistry::ClearStopRequest()
{
    CSingleLock lock(&m_lock, TRUE);
    const auto it = m_byThread.find(GetCurrentThreadId());
    if (it != m_byThread.end())
        it->second->stop = nullptr;
}

void CThreadRegistry::RequestStopAll()
{
    // Under the lock: a thread clears its request under it before its object can go.
    CSingleLock lock(&m_lock, TRUE);
    // The callbacks run with this lock held, so they must not wait for a worker that needs it.
    // CThread::Stop takes the worker state lock inside it, which fixes the order of the two.
    for (const auto& info : m_list)
        if (info->stop && !IsEnded(*info))
            info->stop();
}

bool CThreadRegistry::IsEnded(const THREAD_WAIT_INFO& info)
{
    // A record without a thread object counts as ended.
    return !info.pThread || info.pThread->GetExitCode() != STILL_ACTIVE;
}

void CThreadRegistry::DropEndedThreads()
{
    CSingleLock lock(&m_lock, TRUE);
    for (auto it = m_list.begin(); it != m_list.end();) {
        if (IsEnded(**it)) {
            // Every reference goes, the per-thread one included.
            const auto slot = m_byThread.find((*it)->nThreadId);
            // The system can reuse a thread id, so the slot may already belong to a newer record.
            if (slot != m_byThread.end() && slot->second.get() == it->get())
                m_byThread.erase(slot);
            it = m_list.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t CThreadRegistry::WaitForThreads(DWORD timeoutMs)
{
    std::vector<TInstancePtr<THREAD_WAIT_INFO>> records;
    {
        CSingleLock lock(&m_lock, TRUE);
        if (!m_bOpen)
            return 0;
        // The copied references keep the records alive while the waits run unlocked.
        records.assign(m_list.begin(), m_list.end());
    }
    // The timeout applies to each wait, not to the whole call: three threads that never unregister
    // take about 3 seconds at 1000 ms, and one that unregisters without returning can use it
    // twice.
    std::size_t running = 0;
    for (const auto& info : records) {
        // The wait happens outside the lock: the thread takes it to unregister.
        // An unregistered thread has only its return left: wait for that too, so that it is
        // not counted as still running.
        if (!IsEnded(*info) && info->event.Wait(timeoutMs) == WAIT_OBJECT_0 && info->pThread)
            info->pThread->Join(timeoutMs);
        if (IsEnded(*info)) {
            CSingleLock lock(&m_lock, TRUE);
            m_list.remove_if([&](const auto& p) { return p.get() == info.get(); });
        } else {
            ++running;
        }
    }
    CSingleLock lock(&m_lock, TRUE);
    // Threads still running are forgotten too; when one later unregisters, it finds no entry and
    // returns. New registrations are refused until Open.
    m_list.clear();
    m_byThread.clear();
    m_bOpen = false;
    return running;
}

void CThreadRegistry::Open()
{
    CSingleLock lock(&m_lock, TRUE);
    m_bOpen = true;
}

bool CThreadRegistry::IsOpen() const
{
    CSingleLock lock(&m_lock, TRUE);
    return m_bOpen;
}

std::size_t CThreadRegistry::GetCount() const
{
    CSingleLock lock(&m_lock, TRUE);
    return m_list.size();
}

bool CThreadRegistry::IsRegistered(DWORD threadId) const
{
    CSingleLock lock(&m_lock, TRUE);
    // Searches the list, not the map, so a thread that has unregistered still counts until its
    // record is dropped.
    for (const auto& info : m_list)
        if (info->nThreadId == threadId)
            return true;
    return false;
}

CThreadRegistry& GetThreadRegistry()
{
    static CThreadRegistry registry;
    return registry;
}

CEvent& StartupGate()
{
    // Starts unset and is reset by hand, so setting it once lets through all workers waiting
    // before Run, and later ones as well.
    static CEvent gate(FALSE, TRUE);
    return gate;
}
