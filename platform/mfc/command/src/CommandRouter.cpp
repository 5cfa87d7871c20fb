/*
 * Turns a route into a list of targets and walks it to answer updates and to run commands. Running
 * an id first makes a full update pass, then fetches the route again from the provider for the run
 * itself.
 */
#include "mfc/command/CommandRouter.h"

#include <algorithm>

std::vector<CommandTarget*> CommandRoute::Targets() const
{
    std::vector<CommandTarget*> targets;
    for (CommandTarget* target : {view, document, frame, mainFrame, application}) {
        if (target != nullptr && std::find(targets.begin(), targets.end(), target) == targets.end())
            targets.push_back(target);
    }
    return targets;
}

CommandRoute CommandRouter::GetRoute() const
{
    return m_provider ? m_provider() : CommandRoute{};
}

bool CommandRouter::Run(unsigned id) const
{
    // Update handlers therefore run on every command, before the command does.
    if (!Update(id).IsEnabled())
        return false;
    for (CommandTarget* target : GetRoute().Targets()) {
        if (target->RunCommand(id))
            return true;
    }
    return false;
}

CommandUpdate CommandRouter::Update(unsigned id) const
{
    CommandUpdate update(id);
    const std::vector<CommandTarget*> targets = GetRoute().Targets();
    for (CommandTarget* target : targets) {
        if (target->UpdateCommand(update)) {
            update.SetAnswered(true);
            break;
        }
    }
    // A handler that set just a check mark or text ends up here; the whole route counts, not
    // merely the target that answered.
    if (!update.GetEnabled().has_value()) {
        const bool runnable =
            std::any_of(targets.begin(), targets.end(),
                        [id](const CommandTarget* t) { return t->HasCommand(id); });
        update.Enable(runnable);
    }
    return update;
}
