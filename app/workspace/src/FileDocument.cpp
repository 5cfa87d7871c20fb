/*
 * Supplies the path, title and modified-state handling shared by file-based documents, along with
 * helpers for paths and for save error messages. PromptToSave stands between a changed document
 * and whatever would discard it: its result tells the caller whether to go on. SystemReasonOf
 * turns a failure code into a readable reason, which SaveFailedText can put beside the path.
 */
#include "workspace/FileDocument.h"

#include "com/Bstr.h"
#include "shell/ErrorReport.h"
#include "shell/MessageSink.h"
#include "win/WinError.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

void CFileDocument::SetPathName(const std::string& path, bool /*addToRecentFiles*/)
{
    m_strPathName = path;
    SetTitle(FileNameOfPath(path));
}

BOOL CFileDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.clear();
    SetModifiedFlag(false);
    return TRUE;
}

// TRUE means the caller may go on, which includes the answer No: the changes are then left unsaved
// and the modified flag stays set. Cancel gives FALSE, and Yes passes on the result of the save.
BOOL CFileDocument::PromptToSave()
{
    if (!IsModified())
        return TRUE;
    std::string name = m_strPathName.empty() ? m_strTitle : FileNameOfPath(m_strPathName);
    switch (AfxMessageBox("Save changes to " + name + "?", MB_YESNOCANCEL | MB_ICONWARNING)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        return DoFileSave();
    default:
        return TRUE;
    }
}

std::string FileNameOfPath(const std::string& path)
{
    // Both separators count: "a/b\c.x" gives "c.x", and a path ending in a separator gives an
    // empty name.
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool SamePathIgnoringCase(const std::string& a, const std::string& b)
{
    // The sizes must be compared first, because std::equal reads as many characters from b as a
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool FileExists(const std::string& path)
{
    // The error_code overload reports failure instead of throwing, so a path that can't be
    // examined counts as absent.
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

std::string SystemReasonOf(HRESULT hr, std::u16string_view description)
{
    int error = 0;
    // Storage codes with a close errno counterpart borrow the system's wording; sharing and lock
    // violations have a fixed text instead.
    switch (hr) {
    case STG_E_MEDIUMFULL:
        error = ENOSPC;
        break;
    case STG_E_ACCESSDENIED:
        error = EACCES;
        break;
    case STG_E_DISKISWRITEPROTECTED:
        error = EROFS;
        break;
    case STG_E_FILENOTFOUND:
    case STG_E_PATHNOTFOUND:
        error = ENOENT;
        break;
    case STG_E_TOOMANYOPENFILES:
        error = EMFILE;
        break;
    case STG_E_INSUFFICIENTMEMORY:
        error = ENOMEM;
        break;
    case STG_E_WRITEFAULT:
    case STG_E_READFAULT:
        error = EIO;
        break;
    case STG_E_SHAREVIOLATION:
    case STG_E_LOCKVIOLATION:
        return "The file is in use by another program";
    default:
        break;
    }
    if (error != 0)
        return std::strerror(error);
    // The data model's own failures carry their text; others show their number too.
    std::string text = IsDataModelError(hr) && !description.empty()
                           ? com::Utf8FromUtf16(description)
                           : ErrorTextForHResult(hr, description);
    // Trailing stops, spaces and newlines go, so "Disk error. \n" becomes "Disk error" and fits
    // inside a longer sentence.
    while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\n'))
        text.pop_back();
    return text;
}

std::string SaveFailedText(const std::string& path, const std::string& reason)
{
    // kSaveFailed must contain two "%s" marks, the path's before the reason's; if find came back
    // with npos, replace would throw.
    std::string text = kSaveFailed;
    text.replace(text.find("%s"), 2, path);
    text.replace(text.find("%s"), 2, reason);
    return text;
}
