#pragma once

// Floating-point faults as exceptions with a code and a text. Nothing may be thrown from a
// signal handler here, so faults are not trapped: InstallHandler starts watching the chosen
// exceptions (the <cfenv> FE_ bits) and ThrowIfRaised, called where a result is wanted, throws
// for the first watched flag that the floating-point unit has raised since.
#include "mfc/Exception.h"

class CMathException : public CException
{
public:
    // The run time's floating-point signal sub-codes.
    enum SubCode : int {
        FPE_INVALID = 0x81,
        FPE_DENORMAL = 0x82,
        FPE_ZERODIVIDE = 0x83,
        FPE_OVERFLOW = 0x84,
        FPE_UNDERFLOW = 0x85,
        FPE_INEXACT = 0x86,
        FPE_UNEMULATED = 0x87,
        FPE_SQRTNEG = 0x88,
        FPE_STACKOVERFLOW = 0x8A,
        FPE_STACKUNDERFLOW = 0x8B,
        FPE_EXPLICITGEN = 0x8C,
    };

    CMathException() = default;
    // The exception for a sub-code: its error code and message, source "Floating Point Package".
    static CMathException FromSubCode(int subCode);

    // Clears the raised flags and watches those in mask; TRUE when watching started.
    static BOOL InstallHandler(int mask);
    // Throws for a watched flag that is raised (clearing the flags), else does nothing.
    static void ThrowIfRaised();

    std::string GetErrorMessage() const override;

    int m_nError = 0;
    const char* m_pszSource = nullptr;
    const char* m_pszMessage = nullptr;
};
