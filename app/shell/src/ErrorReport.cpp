/*
 * Turns failures into message boxes. ReportCurrentException rethrows the exception being handled
 * and sorts it by type, the Report functions build the text, and AfxMessageBox hands it to the one
 * registered sink. The two DDV checks report bad dialog input by the same path and then fail the
 * data exchange.
 */
#include "shell/ErrorReport.h"

#include "arraymath/MklException.h"
#include "com/Bstr.h"
#include "mfc/Ansi.h"
#include "mfc/Exception.h"
#include "numrt/Error.h"
#include "win/WinError.h"

#include <atomic>
#include <cstdio>
#include <filesystem>

namespace {

std::atomic<IMessageSink*> g_pSink{nullptr};

std::string RunTimeError(HRESULT hr)
{
    char text[48];
    std::snprintf(text, sizeof text, "Run-time error 0x%X\n\n", static_cast<unsigned>(hr));
    return text;
}

} // namespace

void SetMessageSink(IMessageSink* sink)
{
    g_pSink.store(sink);
}

int AfxMessageBox(const std::string& text, UINT style, UINT helpContext)
{
    // Loaded once, so a sink cleared by another thread cannot turn null between the test and the
    // call. Without a sink the answer is IDOK, even for a style that has no OK button.
    IMessageSink* sink = g_pSink.load();
    return sink ? sink->ShowMessage(text, style, helpContext) : IDOK;
}

MessageButtons ButtonsOfStyle(UINT style)
{
    // The low four bits select the button set; icon and help flags lie above them. MB_ICONWARNING
    // | MB_HELP leaves 0 and so gives the single OK button.
    switch (style & 0x0F) {
    case MB_OKCANCEL:
        return {{IDOK, IDCANCEL}, IDCANCEL};
    case MB_YESNOCANCEL:
        return {{IDYES, IDNO, IDCANCEL}, IDCANCEL};
    case MB_YESNO:
        return {{IDYES, IDNO}, IDNO};
    case MB_RETRYCANCEL:
        return {{IDRETRY, IDCANCEL}, IDCANCEL};
    default:
        return {{IDOK}, IDOK};
    }
}

std::u16string _com_error::Description() const
{
    if (!m_pInfo)
        return {};
    BSTR text = nullptr;
    if (FAILED(m_pInfo->GetDescription(&text)) || !text)
        return {};
    // The caller owns the returned BSTR, so the text is copied before it is freed.
    std::u16string result(text);
    SysFreeString(text);
    return result;
}

void ThrowIfFailed(HRESULT hr)
{
    if (SUCCEEDED(hr))
        return;
    IErrorInfo* info = nullptr;
    // This takes the thread's error object and clears it, so it has to follow the failed call
    // directly, before another COM call can replace it.
    GetErrorInfo(0, &info);
    _com_error error(hr, info);
    if (info)
        info->Release(); // the error holds its own reference
    throw error;
}

std::string ErrorTextForHResult(HRESULT hr, std::u16string_view description)
{
    // Failure codes are negative as HRESULT, so the cast is needed to match the unsigned labels.
    // The listed codes ignore the description; another one, such as 0x80004005, shows as "Run-time
    // error 0x80004005", a blank line and then the description.
    switch (static_cast<std::uint32_t>(hr)) {
    case 0x80004003: // E_POINTER
    case 0x80070057: // E_INVALIDARG
        return RunTimeError(hr) + "Invalid object";
    case 0x80030002:
        return "The file does not exist";
    case 0x80030003:
        return "The file path does not exist";
    case 0x80030004:
        return "The file was not created due to a lack of file handles";
    case 0x80030005:
        return "Access denied";
    case 0x80030020:
        return " Access denied - share violation";
    case 0x80030021:
        return "Access denied - lock violation";
    case 0x80030105:
        return "PELMO.DLL version is incorrect";
    default:
        return RunTimeError(hr) + Utf16ToUtf8(std::u16string(description));
    }
}

int ReportError(HRESULT hr, std::u16string_view description, UINT helpContext)
{
    return AfxMessageBox(ErrorTextForHResult(hr, description), MB_ICONWARNING | MB_HELP,
                         helpContext);
}

int ReportComError(const _com_error& error, UINT helpContext)
{
    return ReportError(error.Error(), error.Description(), helpContext);
}

int ReportMatlabError(const numrt::Error& error, UINT helpContext)
{
    return AfxMessageBox(error.message(), MB_OK, helpContext);
}

int ReportMklError(const CMklException& error, UINT helpContext)
{
    return AfxMessageBox(error.Description(), MB_OK, helpContext);
}

int ReportUnknownError()
{
    return AfxMessageBox("An exception occured during processing.", MB_ICONERROR,
                         IDP_UNKNOWN_EXCEPTION);
}

void ReportCurrentException()
{
    try {
        // Valid only while an exception is being handled; with none in flight a bare throw ends
        // the program.
        throw;
    } catch (const _com_error& e) {
        ReportComError(e, 0);
    } catch (const numrt::Error& e) {
        ReportMatlabError(e, 0);
    } catch (const CException& e) {
        AfxMessageBox(e.GetErrorMessage(), MB_OK, 0);
    } catch (const CMklException& e) {
        ReportMklError(e, 0);
    } catch (...) {
        ReportUnknownError();
    }
}

BOOL DDV_PathExists(CDataExchange& dx, const std::string& path, DWORD attribute)
{
    // Only the saving direction is checked; filling the dialog passes.
    if (!dx.m_bSaveAndValidate)
        return TRUE;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // The error-code overload makes a path that cannot be queried count as missing instead of
    // throwing. A plain file fails when a directory is asked for; with another attribute value,
    // whatever exists is accepted.
    const bool exists = !error && std::filesystem::exists(status);
    const bool ok = attribute == FILE_ATTRIBUTE_DIRECTORY
                        ? exists && std::filesystem::is_directory(status)
                        : exists;
    if (ok)
        return TRUE;
    AfxMessageBox("Directory does not exist", MB_ICONWARNING, IDP_DIRECTORY_NOT_EXIST);
    dx.Fail();
    return FALSE;
}

BOOL DDV_MinChars(CDataExchange& dx, const std::string& text, int minimum)
{
    if (!dx.m_bControlVisible || !dx.m_bControlEnabled || !dx.m_bSaveAndValidate)
        return TRUE;
    // Counts UTF-16 units, not bytes, so an accented letter stored as two UTF-8 bytes counts once.
    // The signed cast lets a zero or negative minimum pass.
    if (static_cast<long long>(Utf8ToUtf16(text).size()) >= minimum)
        return TRUE;
    AfxMessageBox("Please enter no less than " + std::to_string(minimum) + " character(s).",
                  MB_ICONWARNING, AFX_IDP_PARSE_STRING_SIZE);
    dx.Fail();
    return FALSE;
}
