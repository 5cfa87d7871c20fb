#pragma once

// Routing of command ids: the active view, its document, its frame, the main frame and the
// application are asked in that order; the first that knows the id answers.
#include "mfc/command/CommandTarget.h"

#include <functional>
#include <vector>

struct CommandRoute
{
    CommandTarget* view = nullptr;
    CommandTarget* document = nullptr;
    CommandTarget* frame = nullptr;
    CommandTarget* mainFrame = nullptr;
    CommandTarget* application = nullptr;

    // In routing order, without the missing ones and without repeats (a frame that is also the
    // main frame is asked once).
    std::vector<CommandTarget*> Targets() const;
};

class CommandRouter
{
public:
    using RouteProvider = std::function<CommandRoute()>;

    CommandRouter() = default;
    explicit CommandRouter(RouteProvider provider) : m_provider(std::move(provider)) {}

    // Asked afresh for every command and update, so that a closed view is never reached.
    void SetRouteProvider(RouteProvider provider) { m_provider = std::move(provider); }
    CommandRoute GetRoute() const;

    // Runs the id on the first target that has a handler for it. A command whose update says
    // it is disabled is not run. False when nothing ran.
    bool Run(unsigned id) const;

    // The update pass for one id: the first target with an update handler answers. A command
    // whose handlers leave its enabled state unset is enabled exactly when some target of the
    // route can run it.
    CommandUpdate Update(unsigned id) const;

private:
    RouteProvider m_provider;
};
