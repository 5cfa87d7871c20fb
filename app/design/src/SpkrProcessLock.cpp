/*
 * Holds the process lock for a scope; the comma expression asserts a numeric lock depth of zero
 * before m_lock is constructed, not after.
 */
#include "design/SpkrProcessLock.h"

#include "design/DesignSpkrProcess.h"
#include "shell/NumericLock.h"

#include <cassert>

bool CSpkrProcessLockScope::LockOrderKept()
{
    return GetNumericLockDepth() == 0;
}

CSpkrProcessLockScope::CSpkrProcessLockScope()
    : m_lock((assert(LockOrderKept() && "numerical lock held under the process lock"),
              &CDesignSpkrProcess::SpkrProcessLock()),
             TRUE)
{
}

CSpkrProcessLockScope::~CSpkrProcessLockScope() = default;
