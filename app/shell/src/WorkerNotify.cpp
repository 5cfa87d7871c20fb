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

CommandTargetId CCommandTargetMap::AddCommandTarget(ICommandTarget* target)
{
    for (const auto& [id, registered] : m_targets)
        if (registered == target)
            return id; // registered once
    const CommandTargetId id = m_nNextId++;
    m_targets[id] = target;
    return id;
}

void CCommandTargetMap::AddCommandTarget(CommandTargetId id, ICommandTarget* target)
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
    ICommandTarget* const receiver = it->second;
    CTestCmdUI state(command);
    receiver->OnUpdateCommand(command, state);
    // The update handler may have removed the target.
    if (state.m_bEnabled && IsRegistered(target))
        receiver->OnCommand(command);
}

CCommandTargetMap& GetCommandTargetMap()
{
    static CCommandTargetMap map;
    return map;
}
