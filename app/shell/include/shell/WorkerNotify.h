#pragma once

// Worker results reach windows and documents only as command ids posted to the main window with
// a target id; the user-interface thread runs the command on the target only while the target is
// still registered, so a result never reaches a closed window. A post runs on the target's own
// command and update handlers, the ones its menu commands use.
#include "mfc/command/CommandTarget.h"
#include "win/WinTypes.h"

#include <cstdint>
#include <map>

using CommandTargetId = std::uint64_t;
inline constexpr CommandTargetId kNoTarget = 0;
// The main frame registers under this id.
inline constexpr CommandTargetId kMainWindowTarget = 1;

// Posts to the main window; the program implements it with a queued call to the user-interface
// thread, which then calls DispatchWorkerCommand. Posts are delivered in posting order.
class IWorkerPoster
{
public:
    virtual BOOL PostToMainWnd(UINT command, CommandTargetId target) = 0;

protected:
    ~IWorkerPoster() = default;
};

// The poster that workers use (null: posts are dropped and answer FALSE).
void SetWorkerPoster(IWorkerPoster* poster);
BOOL PostToMainWnd(UINT command, CommandTargetId target);

// The registered targets, touched on the user-interface thread only.
class CCommandTargetMap
{
public:
    // A new id for the target.
    CommandTargetId AddCommandTarget(CommandTarget* target);
    // Registers under a fixed id (the main frame's); a second registration of an id replaces it.
    void AddCommandTarget(CommandTargetId id, CommandTarget* target);
    void RemoveCommandTarget(CommandTargetId id);
    void RemoveAllCommandTargets();
    bool IsRegistered(CommandTargetId id) const;

    // Runs the command on the target when it is still registered and its update handler (if
    // any) does not disable it.
    void DispatchWorkerCommand(UINT command, CommandTargetId target);

private:
    std::map<CommandTargetId, CommandTarget*> m_targets;
    CommandTargetId m_nNextId = kMainWindowTarget + 1;
};

// The application's map.
CCommandTargetMap& GetCommandTargetMap();
