#pragma once

// The one chain that turns whatever went wrong in a user command into one message box: data-model
// errors, numerical run-time errors, framework exceptions, array-library errors, anything else.
// Background workers never report; they post ids to their owners.
#include "shell/ComError.h"
#include "shell/MessageSink.h"

#include <exception>
#include <string>
#include <string_view>

class CMklException;
namespace numrt {
class Error;
}

inline constexpr UINT IDP_UNKNOWN_EXCEPTION = 355;
inline constexpr UINT IDP_DIRECTORY_NOT_EXIST = 341;
inline constexpr UINT IDP_MIN_CHARS = 342;
inline constexpr UINT AFX_IDP_PARSE_STRING_SIZE = 0xF114;

// The text ReportError shows for an HRESULT and a description.
std::string ErrorTextForHResult(HRESULT hr, std::u16string_view description);

int ReportError(HRESULT hr, std::u16string_view description, UINT helpContext);
int ReportComError(const _com_error& error, UINT helpContext);
int ReportMatlabError(const numrt::Error& error, UINT helpContext);
int ReportMklError(const CMklException& error, UINT helpContext);
int ReportUnknownError();

// The catch chain: reports the exception in flight (call it inside a catch block).
void ReportCurrentException();

// Runs a command body; an exception is reported and never leaves.
template <class F> void RunReportingErrors(F&& body)
{
    try {
        body();
    } catch (...) {
        ReportCurrentException();
    }
}

// Dialog-data validation in place of the framework's exchange: Fail marks the exchange failed
// (the dialog puts the focus back on the control and keeps itself open).
struct CDataExchange
{
    BOOL m_bSaveAndValidate = TRUE;
    BOOL m_bControlVisible = TRUE;
    BOOL m_bControlEnabled = TRUE;
    BOOL m_bFailed = FALSE;
    void Fail() { m_bFailed = TRUE; }
};

inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 16;

// With the attribute FILE_ATTRIBUTE_DIRECTORY the path must be an existing directory, otherwise
// it must exist. FALSE (after the box and Fail) when it does not hold.
BOOL DDV_PathExists(CDataExchange& dx, const std::string& path, DWORD attribute);
BOOL DDV_MinChars(CDataExchange& dx, const std::string& text, int minimum);
