#pragma once

// A data-model call that returned a failure HRESULT, with the rich error information the call
// left on the thread (its description text).
#include "com/ComTypes.h"
#include "com/ErrorInfo.h"
#include "win/WinTypes.h"

#include <exception>
#include <string>

class _com_error : public std::exception
{
public:
    explicit _com_error(HRESULT hr, IErrorInfo* info = nullptr) noexcept : m_hr(hr), m_pInfo(info)
    {
    }

    HRESULT Error() const noexcept { return m_hr; }
    IErrorInfo* ErrorInfo() const noexcept { return m_pInfo.Get(); }
    // The description of the error information; empty when there is none.
    std::u16string Description() const;
    const char* what() const noexcept override { return "data-model call failed"; }

private:
    HRESULT m_hr;
    com::ComPtr<IErrorInfo> m_pInfo;
};

// Throws _com_error with the thread's error information when hr is a failure.
void ThrowIfFailed(HRESULT hr);
