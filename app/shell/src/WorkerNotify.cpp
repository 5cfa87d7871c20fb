#include "shell/WorkerNotify.h"

#include <atomic>

namespace {

std::atomic<IWorkerPoster*> g_pPoster{nullptr};

} // namespace

void SetWorkerPoster(IWorkerPoster* poster)
{
    g_pPoster.store(poster);
}

BOOL PostToMainWnd(UINT command, CommandTargetId target)
{
    IWorkerPoster* poster = g_pPoster.load();
    return poster ? poster->PostToMainWnd(command, target) : FALSE;
}

CommandTargetId CCommandTargetMap::AddCommandTarget(CommandTarget* target)
{
    for (const auto& [id, registered] : m_targets)
        if (registered == target)
            return id; // registered once
    const CommandTargetId id = m_nNextId++;
    m_targets[id] = target;
    return id;
}

void CCommandTargetMap::AddCommandTarget(CommandTargetId id, CommandTarget* target)
{
    if (id != kNoTarget && target)
        m_targets[id] = target;
}

void CCommandTargetMap::RemoveCommandTarget(CommandTargetId id)
{
    m_targets.erase(id);
}

void CCommandTargetMap::RemoveAllCommandTargets()
{
    m_targets.clear();
}

bool CCommandTargetMap::IsRegistered(CommandTargetId id) const
{
    return m_targets.contains(id);
}

void CCommandTargetMap::DispatchWorkerCommand(UINT command, CommandTargetId target)
{
    const auto it = m_targets.find(target);
    if (it == m_targets.end())
        return; // the owner has gone
    CommandTarget* const receiver = it->second;
    CommandUpdate state(command);
    receiver->UpdateCommand(state);
    // The update handler may have removed the target. Unlike a menu pass, a command without an
    // update handler runs: the worker's result is the reason to run it.
    if (state.GetEnabled().value_or(true) && IsRegistered(target))
        receiver->RunCommand(command);
}

CCommandTargetMap& GetCommandTargetMap()
{
    static CCommandTargetMap map;
    return map;
}
