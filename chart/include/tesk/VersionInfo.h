#pragma once

// Version information of a module. Linux files carry no version resource, so a module's
// resource is compiled in and registered by its path; the running program has the suite's own
// from the start. CVFXVersionInfo reads a resource into a CVFXVersionRes record.
#include "mfc/String.h"
#include "win/WinTypes.h"

#include <clocale>
#include <locale.h>
#include <map>
#include <memory>
#include <string>

// The fixed part (VS_FIXEDFILEINFO: most significant word first) and the string tables, keyed
// by their query path ("\StringFileInfo\040904b0\CompanyName").
struct VersionResource
{
    DWORD dwFileVersionMS = 0;
    DWORD dwFileVersionLS = 0;
    DWORD dwProductVersionMS = 0;
    DWORD dwProductVersionLS = 0;
    std::map<std::string, std::string> strings;
};

// Gives the file at path (a full path; symbolic links resolved) this resource.
void RegisterVersionResource(const std::string& path, VersionResource resource);
// The suite's own resource (version, company and product compiled in), in the table 040904b0.
VersionResource GetSuiteVersionResource(const std::string& fileName);
// 0 when the file has no resource.
DWORD GetFileVersionInfoSize(const std::string& path);
BOOL GetFileVersionInfo(const std::string& path, VersionResource& resource);
// "\" gives the fixed part (value empty); another path a string of a table.
BOOL VerQueryValue(const VersionResource& resource, const std::string& subBlock,
                   std::string& value);

class CVFXVersionRes
{
public:
    CVFXVersionRes() = default;
    CVFXVersionRes(const CVFXVersionRes& other) { *this = other; }
    virtual ~CVFXVersionRes() = default;

    // Writes the text to standard output with console set; else into the message sink.
    virtual void Display(bool console) const;
    virtual void Empty();
    virtual bool IsEmpty() const;
    virtual CVFXVersionRes& operator=(const CVFXVersionRes& other);
    virtual CString GetDisplay() const;

    CString m_strFileName;
    WORD m_wFileVersion[4] = {};
    WORD m_wProductVersion[4] = {};
    CString m_strFileVersion;
    CString m_strProductVersion;
    CString m_strCompanyName;
    CString m_strFileDescription;
    CString m_strInternalName;
    CString m_strLegalCopyright;
    CString m_strOriginalFilename;
    CString m_strProductName;
    CString m_strComments;
    CString m_strLegalTrademarks;
    CString m_strPrivateBuild;
    CString m_strSpecialBuild;
};

class CVFXVersionInfo
{
public:
    // 1200 is UTF-16, 1033 US English: the table 040904b0.
    explicit CVFXVersionInfo(WORD codePage = 1200, WORD language = 1033);
    CVFXVersionInfo(const CVFXVersionInfo&) = delete;
    CVFXVersionInfo& operator=(const CVFXVersionInfo&) = delete;
    virtual ~CVFXVersionInfo();

    // An empty (or blank) path reads the running program.
    bool GetVersionInfo(CVFXVersionRes& result, const char* path);
    // The string-table query path of a key ("\StringFileInfo\040904b0\<key>").
    std::string StringPath(const char* key) const;
    // Whether the thread runs in the language's locale (installed) or kept its own.
    bool IsLanguageLocaleSet() const { return m_localeInUse != nullptr; }

private:
    bool GetStringFileInfo(const VersionResource& resource, const char* key, CString& destination,
                           std::size_t size) const;

    WORD m_wLanguage;
    WORD m_wCodePage;
    locale_t m_previousLocale;
    locale_t m_localeInUse = nullptr;
};
