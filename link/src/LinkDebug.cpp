/*
 * Passes the link's debug lines to one replaceable sink. Posting first tests an atomic flag, so
 * without a sink it costs neither a lock nor a copy.
 */
#include "link/LinkDebug.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace {

struct DebugSinkState
{
    std::mutex mutex; // held while the sink runs, so clearing it waits for a running call
    LinkDebugSink sink;
    std::atomic<bool> active{false};
};

DebugSinkState& State()
{
    static DebugSinkState state;
    return state;
}

} // namespace

void SetLinkDebugSink(LinkDebugSink sink)
{
    DebugSinkState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.sink = std::move(sink);
    state.active = static_cast<bool>(state.sink);
}

bool HasLinkDebugSink()
{
    return State().active.load();
}

void PostLinkDebugLine(int msgType, std::string_view text, LinkDebugColour colour)
{
    DebugSinkState& state = State();
    if (!state.active.load())
        return;
    std::string line;
    line.reserve(text.size());
    for (const char c : text)
        if (c != '\r' && c != '\n')
            line.push_back(c);
    std::lock_guard<std::mutex> lock(state.mutex);
    // Tested again under the lock, as the sink may have been cleared since the flag was read. The
    // sink must not post or set a sink itself: the mutex is not recursive.
    if (state.sink)
        state.sink(msgType, line, colour);
}
