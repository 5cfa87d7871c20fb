#pragma once

// The user-interface side's hold of the speaker workers' lock across a whole handler. The
// workers take the numerical lock first and this one inside it, so the user interface must
// never hold the numerical lock when it takes this one; debug builds assert it.
#include "win/Sync.h"

class CSpkrProcessLockScope
{
public:
    CSpkrProcessLockScope();
    ~CSpkrProcessLockScope();
    CSpkrProcessLockScope(const CSpkrProcessLockScope&) = delete;
    CSpkrProcessLockScope& operator=(const CSpkrProcessLockScope&) = delete;

    // False while the calling thread holds the numerical lock.
    static bool LockOrderKept();

private:
    CSingleLock m_lock;
};
