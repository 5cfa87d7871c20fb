/*
 * Turns floating-point status flags into CMathException objects. InstallHandler does not set a
 * trap; it clears the flags and stores which ones to watch, and a fault surfaces at the next
 * ThrowIfRaised call. FromSubCode maps the fault to an error number, which also selects the
 * message.
 */
#include "tesk/MathException.h"

#include <atomic>
#include <cfenv>

namespace {

// The order must match the numbers returned by ErrorCodeOf: FPE_ZERODIVIDE gives 7, which is
// "Divide by zero". Entry 0 serves unknown codes and exceptions without a message.
const char* const kMessages[16] = {
    "Returned error code is unknown",
    "Domain error",
    "Result is undefined",
    "Resultant too large to represent",
    "Partial loss of significance",
    "Total loss of significance",
    "Resultant too small to represent",
    "Divide by zero",
    "Invalid argument",
    "Denormal",
    "Inexact",
    "Floating point instruction not supported on emulator",
    "Square root of negative",
    "Floating point stack overflow",
    "Floating point stack underflow",
    "signal() raised this exception",
};

int ErrorCodeOf(int subCode)
{
    switch (subCode) {
    case CMathException::FPE_OVERFLOW:
        return 3;
    case CMathException::FPE_UNDERFLOW:
        return 6;
    case CMathException::FPE_ZERODIVIDE:
        return 7;
    case CMathException::FPE_INVALID:
        return 8;
    case CMathException::FPE_DENORMAL:
        return 9;
    case CMathException::FPE_INEXACT:
        return 10;
    case CMathException::FPE_UNEMULATED:
        return 11;
    case CMathException::FPE_SQRTNEG:
        return 12;
    case CMathException::FPE_STACKOVERFLOW:
        return 13;
    case CMathException::FPE_STACKUNDERFLOW:
        return 14;
    case CMathException::FPE_EXPLICITGEN:
        return 15;
    default:
        return 0;
    }
}

// The mask is shared by all threads, whereas the status flags it is tested against belong to the
// calling thread.
std::atomic<int> g_watched{0};

} // namespace

CMathException CMathException::FromSubCode(int subCode)
{
    CMathException e;
    e.m_nError = ErrorCodeOf(subCode);
    e.m_pszSource = "Floating Point Package";
    e.m_pszMessage = kMessages[e.m_nError];
    return e;
}

BOOL CMathException::InstallHandler(int mask)
{
    std::feclearexcept(FE_ALL_EXCEPT);
    g_watched = mask & FE_ALL_EXCEPT;
    return TRUE;
}

void CMathException::ThrowIfRaised()
{
    const int raised = std::fetestexcept(g_watched.load());
    if (raised == 0)
        return;
    // Clearing before the throw keeps the same fault from being reported again by the next call.
    // Flags that are not watched are cleared as well.
    std::feclearexcept(FE_ALL_EXCEPT);
    // The most serious fault first, as the unit would have trapped on it.
    if (raised & FE_INVALID)
        throw FromSubCode(FPE_INVALID);
    if (raised & FE_DIVBYZERO)
        throw FromSubCode(FPE_ZERODIVIDE);
    if (raised & FE_OVERFLOW)
        throw FromSubCode(FPE_OVERFLOW);
    if (raised & FE_UNDERFLOW)
        throw FromSubCode(FPE_UNDERFLOW);
    // What is left after the four tests is reported as inexact.
    throw FromSubCode(FPE_INEXACT);
}

std::string CMathException::GetErrorMessage() const
{
    return m_pszMessage != nullptr ? m_pszMessage : kMessages[0];
}
