/*
 * Keeps command and update handlers as id ranges in registration order and finds them by a linear
 * search in which the first match wins. A single id is stored as a range of one, so both kinds of
 * registration share one lookup.
 */
#include "mfc/command/CommandTarget.h"

void CommandTarget::OnCommand(unsigned id, Handler handler)
{
    m_commands.push_back({id, id, [handler = std::move(handler)](unsigned) { handler(); }});
}

void CommandTarget::OnCommandRange(unsigned first, unsigned last, RangeHandler handler)
{
    // A reversed range registers nothing.
    if (first <= last)
        m_commands.push_back({first, last, std::move(handler)});
}

void CommandTarget::OnUpdate(unsigned id, UpdateHandler handler)
{
    m_updates.push_back({id, id, std::move(handler)});
}

void CommandTarget::OnUpdateRange(unsigned first, unsigned last, UpdateHandler handler)
{
    if (first <= last)
        m_updates.push_back({first, last, std::move(handler)});
}

// The result points into m_commands and holds until that vector changes.
const CommandTarget::CommandEntry* CommandTarget::FindCommand(unsigned id) const
{
    for (const CommandEntry& entry : m_commands) {
        if (id >= entry.first && id <= entry.last)
            return &entry;
    }
    return nullptr;
}

bool CommandTarget::HasCommand(unsigned id) const
{
    return FindCommand(id) != nullptr;
}

bool CommandTarget::RunCommand(unsigned id)
{
    const CommandEntry* entry = FindCommand(id);
    if (entry == nullptr)
        return false;
    // A copy: the handler may register or drop handlers of this target.
    const RangeHandler handler = entry->handler;
    handler(id);
    return true;
}

bool CommandTarget::UpdateCommand(CommandUpdate& update)
{
    for (const UpdateEntry& entry : m_updates) {
        if (update.GetID() >= entry.first && update.GetID() <= entry.last) {
            // Copied because registering from inside the handler could reallocate m_updates and
            // destroy the function being run.
            const UpdateHandler handler = entry.handler;
            handler(update);
            return true;
        }
    }
    return false;
}
