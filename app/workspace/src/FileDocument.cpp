#include "workspace/FileDocument.h"

#include "shell/MessageSink.h"

#include <algorithm>
#include <cctype>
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
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool SamePathIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool FileExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}
