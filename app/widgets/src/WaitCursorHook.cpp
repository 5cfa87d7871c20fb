/*
 * Shows a wait cursor for the life of a scope through a process-wide pair of functions, and does
 * nothing unless both are set.
 */
#include "widgets/WaitCursorHook.h"

namespace {

WaitCursorHook& Hook()
{
    static WaitCursorHook hook;
    return hook;
}

} // namespace

void SetWaitCursorHook(WaitCursorHook hook)
{
    Hook() = hook;
}

CWaitCursorScope::CWaitCursorScope()
{
    const WaitCursorHook& hook = Hook();
    if (hook.show == nullptr || hook.restore == nullptr)
        return;
    hook.show();
    // Kept per scope, so that a hook replaced meanwhile does not change how this one ends.
    m_restore = hook.restore;
}

CWaitCursorScope::~CWaitCursorScope()
{
    if (m_restore != nullptr)
        m_restore();
}
