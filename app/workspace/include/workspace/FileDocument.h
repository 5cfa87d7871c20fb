#pragma once

// A document with a title, a file and a modified flag, and the framework's new, open, save and
// close sequence as virtual steps. The workspace and the project documents build on it.
#include "shell/Document.h"
#include "win/WinTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

class CFileDocument : public CDocument
{
public:
    CFileDocument() = default;
    ~CFileDocument() override = default;

    const std::string& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const std::string& title) { m_strTitle = title; }
    const std::string& GetPathName() const { return m_strPathName; }
    // The path and, as title, its file name with the extension.
    virtual void SetPathName(const std::string& path, bool addToRecentFiles = true);
    bool IsModified() const { return m_bModified; }
    virtual void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(const std::string& path) = 0;
    virtual BOOL OnSaveDocument(const std::string& path) = 0;
    virtual void OnCloseDocument() {}
    virtual void DeleteContents() {}
    virtual BOOL SaveModified() { return TRUE; }

    // The framework's own question before a modified document goes ("Save changes to %1?"):
    // Yes saves, No goes on, Cancel (or a save that fails) answers FALSE.
    BOOL PromptToSave();
    virtual BOOL DoFileSave() { return OnSaveDocument(m_strPathName); }

private:
    std::string m_strTitle;
    std::string m_strPathName;
    bool m_bModified = false;
};

// The text after the last separator ("/" or "\") of a path.
std::string FileNameOfPath(const std::string& path);
// Paths compared as the first platform's file system does, ignoring letter case.
bool SamePathIgnoringCase(const std::string& a, const std::string& b);
// Whether a file (or anything else) exists at the path.
bool FileExists(const std::string& path);

// The system's reason for a failed file operation (as "No space left on device"), by the
// data model's result code; the error's own description when the code names no reason.
std::string SystemReasonOf(HRESULT hr, std::u16string_view description = {});
// One of the data model's own failures (a damaged file, among others).
inline bool IsDataModelError(HRESULT hr)
{
    const auto code = static_cast<std::uint32_t>(hr);
    return code >= 0x80040FA0u && code <= 0x80040FB4u;
}
// The box of a save that failed: the file's name and the reason.
inline constexpr char kSaveFailed[] = "Could not save \"%s\":\n%s.";
std::string SaveFailedText(const std::string& path, const std::string& reason);
