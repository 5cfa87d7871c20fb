/*
 * Answers version queries from a map held in memory, keyed by canonical file path, so the version
 * data comes from registration and not from the files themselves. The running program's own entry
 * is added the first time the map is asked or changed, and one mutex guards the map after that. A
 * CVFXVersionInfo looks a path up, splits the packed version words and copies the strings of its
 * language and code page into a CVFXVersionRes. It also switches the calling thread's locale for
 * its lifetime, so it must be destroyed on the thread that made it.
 */
#include "tesk/VersionInfo.h"

#include "win/Module.h"

#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <mutex>

#ifndef TESK_SUITE_VERSION
// Used when the build defines no version; all four parts are then reported as zero.
#define TESK_SUITE_VERSION "0.0.0.0"
#endif

namespace {

// The lock and the map are statics inside functions, so they are built on first use and a caller
// running during static initialisation finds them ready. The map may only be touched while this
// lock is held.
std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::string, VersionResource>& Registry()
{
    static std::map<std::string, VersionResource> registry;
    return registry;
}

// Resolves links and relative parts so that different spellings of one file share one key. Qt
// returns an empty string for a file that does not exist; the path then serves as its own key,
// exactly as spelled.
std::string CanonicalPath(const std::string& path)
{
    const QString canonical = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical.toStdString();
}

// Takes RegistryLock itself, so callers must call it before they lock: the mutex is not recursive.
void EnsureOwnResource()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string program = GetModuleFileName();
        // Returning here still completes the call_once, so an unknown program path is not tried
        // again.
        if (program.empty())
            return;
        const std::string key = CanonicalPath(program);
        const std::lock_guard<std::mutex> guard(RegistryLock());
        Registry().emplace(key,
                           GetSuiteVersionResource(
                               QFileInfo(QString::fromStdString(key)).fileName().toStdString()));
    });
}

// The locales of the languages the program's tables are written in.
const char* LocaleName(WORD language)
{
    // An unlisted language yields null, and the constructor of CVFXVersionInfo then leaves the
    // thread's locale alone.
    switch (language) {
    case 1031:
        return "de_DE.UTF-8";
    case 1033:
        return "en_US.UTF-8";
    case 1036:
        return "fr_FR.UTF-8";
    case 2057:
        return "en_GB.UTF-8";
    default:
        return nullptr;
    }
}

} // namespace

// Replaces an earlier entry for the same canonical path. That includes the program's own entry,
// which is in place before the assignment and so can be overridden here.
void RegisterVersionResource(const std::string& path, VersionResource resource)
{
    EnsureOwnResource();
    const std::lock_guard<std::mutex> guard(RegistryLock());
    Registry()[CanonicalPath(path)] = std::move(resource);
}

VersionResource GetSuiteVersionResource(const std::string& fileName)
{
    unsigned v[4] = {0, 0, 0, 0};
    // Parts that cannot be read keep their zeros: "2.5" gives 2, 5, 0, 0.
    std::sscanf(TESK_SUITE_VERSION, "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]);
    VersionResource resource;
    resource.dwFileVersionMS = resource.dwProductVersionMS = (v[0] << 16) | (v[1] & 0xFFFF);
    resource.dwFileVersionLS = resource.dwProductVersionLS = (v[2] << 16) | (v[3] & 0xFFFF);
    char version[64];
    std::snprintf(version, sizeof version, "%u.%u.%u.%u", v[0], v[1], v[2], v[3]);
    // Language 0409 (1033) and code page 04b0 (1200) in hexadecimal. Lookups compare the whole
    // key, so only a CVFXVersionInfo made with these two values finds the strings below.
    const std::string table = "\\StringFileInfo\\040904b0\\";
    // Cuts at the first dot, so "a.b.exe" gives "a"; a name without a dot is kept whole.
    const std::string internalName = fileName.substr(0, fileName.find('.'));
    resource.strings = {
        {table + "FileVersion", version},       {table + "ProductVersion", version},
        {table + "CompanyName", "Tavo"},        {table + "FileDescription", internalName},
        {table + "InternalName", internalName}, {table + "OriginalFilename", fileName},
        {table + "ProductName", "Sorvan"},
    };
    return resource;
}

// Zero means that nothing is registered for the path. A registered file gives more than zero even
// without strings, because the four version words are counted first.
DWORD GetFileVersionInfoSize(const std::string& path)
{
    VersionResource resource;
    if (!GetFileVersionInfo(path, resource))
        return 0;
    DWORD size = sizeof(DWORD) * 4;
    for (const auto& [key, value] : resource.strings)
        size += static_cast<DWORD>(key.size() + value.size() + 2);
    return size;
}

// Copies the entry while the lock is held, so later registrations do not affect the caller's copy.
// On FALSE the caller's resource is left as it was.
BOOL GetFileVersionInfo(const std::string& path, VersionResource& resource)
{
    EnsureOwnResource();
    const std::lock_guard<std::mutex> guard(RegistryLock());
    const auto found = Registry().find(CanonicalPath(path));
    if (found == Registry().end())
        return FALSE;
    resource = found->second;
    return TRUE;
}

BOOL VerQueryValue(const VersionResource& resource, const std::string& subBlock, std::string& value)
{
    // Cleared first so that a failed lookup cannot leave an older text behind.
    value.clear();
    // The root block succeeds with an empty value: the fixed version words are read straight from
    // the resource's members.
    if (subBlock == "\\")
        return TRUE;
    const auto found = resource.strings.find(subBlock);
    if (found == resource.strings.end())
        return FALSE;
    value = found->second;
    return TRUE;
}

// The message box is modal: the call returns once the user has closed it.
void CVFXVersionRes::Display(bool console) const
{
    const CString text = GetDisplay();
    if (console)
        std::printf("%s", text.GetString());
    else
        QMessageBox::information(nullptr, QString(), QString::fromStdString(text.str()));
}

void CVFXVersionRes::Empty()
{
    *this = CVFXVersionRes();
}

// The file name counts too, so a result filled by GetVersionInfo is not empty even when no string
// was found.
bool CVFXVersionRes::IsEmpty() const
{
    for (int i = 0; i < 4; ++i) {
        if (m_wFileVersion[i] != 0 || m_wProductVersion[i] != 0)
            return false;
    }
    for (const CString* s :
         {&m_strFileName, &m_strFileVersion, &m_strProductVersion, &m_strCompanyName,
          &m_strFileDescription, &m_strInternalName, &m_strLegalCopyright, &m_strOriginalFilename,
          &m_strProductName, &m_strComments, &m_strLegalTrademarks, &m_strPrivateBuild,
          &m_strSpecialBuild}) {
        if (!s->IsEmpty())
            return false;
    }
    return true;
}

// Copies field by field. A new field must be added here, or copies would miss it and Empty, which
// assigns a fresh object, would not reset it.
CVFXVersionRes& CVFXVersionRes::operator=(const CVFXVersionRes& other)
{
    if (this == &other)
        return *this;
    m_strFileName = other.m_strFileName;
    for (int i = 0; i < 4; ++i) {
        m_wFileVersion[i] = other.m_wFileVersion[i];
        m_wProductVersion[i] = other.m_wProductVersion[i];
    }
    m_strFileVersion = other.m_strFileVersion;
    m_strProductVersion = other.m_strProductVersion;
    m_strCompanyName = other.m_strCompanyName;
    m_strFileDescription = other.m_strFileDescription;
    m_strInternalName = other.m_strInternalName;
    m_strLegalCopyright = other.m_strLegalCopyright;
    m_strOriginalFilename = other.m_strOriginalFilename;
    m_strProductName = other.m_strProductName;
    m_strComments = other.m_strComments;
    m_strLegalTrademarks = other.m_strLegalTrademarks;
    m_strPrivateBuild = other.m_strPrivateBuild;
    m_strSpecialBuild = other.m_strSpecialBuild;
    return *this;
}

CString CVFXVersionRes::GetDisplay() const
{
    if (IsEmpty())
        return "No version information is available";
    CString text;
    // The arguments follow the order of the thirteen placeholders; both lists must change
    // together. Empty fields still get their line.
    text.Format("VS_VERSION_INFO for %s:\n\nFileVersion: %s\nProductVersion: %s\nCompanyName: "
                "%s\nFileDescription: %s\nInternalName: %s\nLegalCopyright: %s\n"
                "OriginalFileName: %s\nProductName: %s\nComments %s\nLegalTradeMarks: %s\n"
                "PrivateBuild: %s\nSpecialBuild: %s\n",
                m_strFileName.GetString(), m_strFileVersion.GetString(),
                m_strProductVersion.GetString(), m_strCompanyName.GetString(),
                m_strFileDescription.GetString(), m_strInternalName.GetString(),
                m_strLegalCopyright.GetString(), m_strOriginalFilename.GetString(),
                m_strProductName.GetString(), m_strComments.GetString(),
                m_strLegalTrademarks.GetString(), m_strPrivateBuild.GetString(),
                m_strSpecialBuild.GetString());
    return text;
}

// Passing null to uselocale only asks for the current locale, which is kept for the destructor to
// restore.
CVFXVersionInfo::CVFXVersionInfo(WORD codePage, WORD language)
    : m_wLanguage(language), m_wCodePage(codePage), m_previousLocale(uselocale(nullptr))
{
    const char* name = LocaleName(language);
    if (name == nullptr)
        return;
    locale_t locale = newlocale(LC_ALL_MASK, name, nullptr);
    if (locale == nullptr)
        return; // not installed: the thread keeps its locale
    if (uselocale(locale) == nullptr) {
        uselocale(m_previousLocale);
        freelocale(locale);
        return;
    }
    // Recorded only once the thread uses it, so the destructor frees just a locale that was really
    // selected.
    m_localeInUse = locale;
}

CVFXVersionInfo::~CVFXVersionInfo()
{
    // The old locale goes back first, because a locale must not be freed while a thread still uses
    // it.
    uselocale(m_previousLocale);
    if (m_localeInUse != nullptr)
        freelocale(m_localeInUse);
}

std::string CVFXVersionInfo::StringPath(const char* key) const
{
    char path[300];
    // Language 1033, code page 1200 and "ProductName" give \StringFileInfo\040904b0\ProductName.
    // The digits are lower case, as in the registered keys.
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", m_wLanguage, m_wCodePage,
                  key);
    return path;
}

bool CVFXVersionInfo::GetStringFileInfo(const VersionResource& resource, const char* key,
                                        CString& destination, std::size_t size) const
{
    destination.Empty();
    std::string value;
    if (!VerQueryValue(resource, StringPath(key), value))
        return false;
    // The size includes a terminator, so 256 keeps at most 255 bytes. It must be at least 1, since
    // 0 - 1 would wrap round to a huge limit.
    if (value.size() > size - 1)
        value.resize(size - 1);
    destination = CString(value);
    return true;
}

// Fills the result from the registry; an empty or blank path means the running program. The result
// is emptied first, so after a return of false it holds no data from an earlier call.
bool CVFXVersionInfo::GetVersionInfo(CVFXVersionRes& result, const char* path)
{
    result.Empty();
    CString file(path);
    file.Trim();
    if (!file.IsEmpty()) {
        if (!QFileInfo(QString::fromStdString(file.str())).isFile())
            return false;
    } else {
        file = CString(GetModuleFileName());
        if (file.IsEmpty())
            return false;
    }
    if (GetFileVersionInfoSize(file.str()) == 0)
        return false;
    VersionResource resource;
    if (!GetFileVersionInfo(file.str(), resource))
        return false;
    std::string fixed;
    if (!VerQueryValue(resource, "\\", fixed))
        return false;

    result.m_strFileName = file;
    // Upper half first: 0x00010002 gives 1 and then 2.
    result.m_wFileVersion[0] = static_cast<WORD>(resource.dwFileVersionMS >> 16);
    result.m_wFileVersion[1] = static_cast<WORD>(resource.dwFileVersionMS & 0xFFFF);
    result.m_wFileVersion[2] = static_cast<WORD>(resource.dwFileVersionLS >> 16);
    result.m_wFileVersion[3] = static_cast<WORD>(resource.dwFileVersionLS & 0xFFFF);
    result.m_wProductVersion[0] = static_cast<WORD>(resource.dwProductVersionMS >> 16);
    result.m_wProductVersion[1] = static_cast<WORD>(resource.dwProductVersionMS & 0xFFFF);
    result.m_wProductVersion[2] = static_cast<WORD>(resource.dwProductVersionLS >> 16);
    result.m_wProductVersion[3] = static_cast<WORD>(resource.dwProductVersionLS & 0xFFFF);

    constexpr std::size_t kMaxString = 256; // 255 characters and the terminator
    const struct
    {
        const char* key;
        CString* field;
    } keys[] = {
        {"ProductVersion", &result.m_strProductVersion},
        {"FileVersion", &result.m_strFileVersion},
        {"CompanyName", &result.m_strCompanyName},
        {"FileDescription", &result.m_strFileDescription},
        {"InternalName", &result.m_strInternalName},
        {"LegalCopyright", &result.m_strLegalCopyright},
        {"OriginalFilename", &result.m_strOriginalFilename},
        {"ProductName", &result.m_strProductName},
        {"Comments", &result.m_strComments},
        {"LegalTrademarks", &result.m_strLegalTrademarks},
        {"PrivateBuild", &result.m_strPrivateBuild},
        {"SpecialBuild", &result.m_strSpecialBuild},
    };
    // The return value is ignored because a string may be missing: its field stays empty and the
    // call still succeeds.
    for (const auto& entry : keys)
        GetStringFileInfo(resource, entry.key, *entry.field, kMaxString);
    return true;
}
