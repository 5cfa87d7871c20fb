#pragma once

// The wait cursor over a document's long step, for the length of a scope and put back on every
// path out of it. Documents have no widget: the window library sets how the cursor is shown, and
// until it does (the engines' tests) the scope shows nothing.
struct WaitCursorHook
{
    void (*show)() = nullptr;
    void (*restore)() = nullptr;
};

// GUI thread only; an empty hook removes it.
void SetWaitCursorHook(WaitCursorHook hook);

class CWaitCursorScope
{
public:
    CWaitCursorScope();
    ~CWaitCursorScope();
    CWaitCursorScope(const CWaitCursorScope&) = delete;
    CWaitCursorScope& operator=(const CWaitCursorScope&) = delete;

private:
    // The restore of the hook that showed it, should the hook change meanwhile.
    void (*m_restore)() = nullptr;
};
