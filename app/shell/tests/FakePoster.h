#pragma once

#include "shell/WorkerNotify.h"

#include <mutex>
#include <utility>
#include <vector>

// Records what workers post, in posting order, and installs itself as the poster.
class FakePoster : public IWorkerPoster
{
public:
    FakePoster() { SetWorkerPoster(this); }
    ~FakePoster() { SetWorkerPoster(nullptr); }

    BOOL PostToMainWnd(UINT command, CommandTargetId target) override
    {
        std::lock_guard lock(m_mutex);
        m_posts.emplace_back(command, target);
        return TRUE;
    }
    std::vector<std::pair<UINT, CommandTargetId>> Posts()
    {
        std::lock_guard lock(m_mutex);
        return m_posts;
    }
    // The commands posted to one target, in posting order.
    std::vector<UINT> PostsTo(CommandTargetId target)
    {
        std::lock_guard lock(m_mutex);
        std::vector<UINT> commands;
        for (const auto& [command, to] : m_posts)
            if (to == target)
                commands.push_back(command);
        return commands;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_posts.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<UINT, CommandTargetId>> m_posts;
};

// Whether `wanted` occurs in `posts` in its order, others between allowed.
inline bool InOrder(const std::vector<UINT>& posts, const std::vector<UINT>& wanted)
{
    std::size_t k = 0;
    for (UINT id : posts)
        if (k < wanted.size() && id == wanted[k])
            ++k;
    return k == wanted.size();
}
