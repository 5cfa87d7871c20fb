#pragma once

// The one process-wide lock around every call into the numerical run time and every conversion
// of numeric arrays. It is re-entrant for the thread that holds it; its owner word tells the user
// interface that a calculation is running.
#include "win/WinTypes.h"

// A holder of the lock: counts how often it has entered and not yet left, so that a holder that
// ends in the middle of a calculation never leaves the lock held.
class CMatlabContext
{
public:
    CMatlabContext() = default;
    CMatlabContext(const CMatlabContext&) = delete;
    CMatlabContext& operator=(const CMatlabContext&) = delete;
    ~CMatlabContext() { LeaveAll(); }

    void Enter();
    // Leaves once; nothing when this holder has not entered.
    void Leave();
    void LeaveAll();
    int GetEnterCount() const { return m_nEntered; }

private:
    int m_nEntered = 0;
};

// Holds the lock for the life of a scope.
class CNumericLockScope
{
public:
    CNumericLockScope() { m_context.Enter(); }

private:
    CMatlabContext m_context;
};

// Holds a context's entry of the lock for a scope, left however the scope ends.
class CContextScope
{
public:
    explicit CContextScope(CMatlabContext& context) : m_context(context) { m_context.Enter(); }
    ~CContextScope() { m_context.Leave(); }
    CContextScope(const CContextScope&) = delete;
    CContextScope& operator=(const CContextScope&) = delete;

private:
    CMatlabContext& m_context;
};

// The id of the thread that holds the lock, 0 while it is free. Only a hint: it may change at once.
DWORD GetNumericLockOwner();
// How often the calling thread has entered the lock and not yet left it.
int GetNumericLockDepth();
