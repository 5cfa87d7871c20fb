#include "win/Registry.h"

#include "SplitIntoNames.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Levels of a path below HKEY_CURRENT_USER: "Software", the vendor (a folder), the product
// (an INI file), then groups inside the file.
constexpr std::size_t kProductLevel = 3;

// A key with nothing in it still has to exist: each created group carries this entry. Value
// names may therefore not begin with "@"; the unnamed default value is stored as "@".
const QString kKeyMarker = QStringLiteral("@key");
const QString kDefaultValue = QStringLiteral("@");

// Value texts: strings as they are, other types with a prefix; a string that happens to begin
// with a prefix gets the string prefix, so every value reads back with its own type.
constexpr std::string_view kDwordPrefix = "dword:";
constexpr std::string_view kBinaryPrefix = "hex:";
constexpr std::string_view kStringPrefix = "sz:";

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

fs::path ConfigFolder()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
        return fs::path(config);
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr && *home ? home : "/") / ".config";
}

// The key names of a path, between "\".
std::vector<std::string> SplitPath(const std::string& path)
{
    return SplitIntoNames(path, [](char c) { return c == '\\'; });
}

bool ValidKeyName(const std::string& name)
{
    // A "/" would split a group in two; "." and ".." would leave the folder.
    return !name.empty() && name.find('/') == std::string::npos && name.front() != '@' &&
           name != "." && name != "..";
}

bool ValidValueName(const std::string& name)
{
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           (name.empty() || name.front() != '@');
}

QString StoredValueName(const std::string& name)
{
    return name.empty() ? kDefaultValue : QString::fromStdString(name);
}

// The entry of `wanted` among `names`, compared without case.
std::optional<QString> FindNoCase(const QStringList& names, const QString& wanted)
{
    for (const QString& name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return name;
    }
    return std::nullopt;
}

std::optional<std::string> FindEntryNoCase(const fs::path& folder, const std::string& wanted,
                                           const std::string& extension)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < extension.size() ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        const std::string stem = name.substr(0, name.size() - extension.size());
        if (EqualNoCase(stem, wanted))
            return stem;
    }
    return std::nullopt;
}

fs::path ProductFile(const std::vector<std::string>& path)
{
    return ConfigFolder() / path[1] / (path[2] + ".ini");
}

QString GroupOf(const std::vector<std::string>& path)
{
    QStringList groups;
    for (std::size_t i = kProductLevel; i < path.size(); ++i)
        groups << QString::fromStdString(path[i]);
    return groups.join('/');
}

// One settings object per operation: it reads the file as it is now, and its sync merges this
// operation's change into whatever other processes saved meanwhile, under Qt's lock file.
class Store
{
public:
    explicit Store(const std::vector<std::string>& path)
        : m_settings(QString::fromStdString(ProductFile(path).string()), QSettings::IniFormat)
    {
        m_settings.setFallbacksEnabled(false);
        const QString group = GroupOf(path);
        if (!group.isEmpty())
            m_settings.beginGroup(group);
    }

    QSettings& Settings() { return m_settings; }

    bool Readable() const { return m_settings.status() != QSettings::AccessError; }

    // Checked before any change. A file Qt could only partly parse is still written: the lines
    // it drops are those that hold no setting.
    LONG CheckWritable() const { return Readable() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED; }

    // A format error only says that some line was not understood; the save itself went through.
    LONG Commit()
    {
        m_settings.sync();
        return m_settings.status() == QSettings::AccessError ? ERROR_REGISTRY_IO_FAILED
                                                             : ERROR_SUCCESS;
    }

    std::optional<QString> FindValue(const std::string& name)
    {
        return FindNoCase(m_settings.childKeys(), StoredValueName(name));
    }

private:
    QSettings m_settings;
};

struct RawValue
{
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes; // a string's bytes end with one NUL
};

bool ParseHex(std::string_view text, std::vector<BYTE>& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<BYTE>(high * 16 + low));
    }
    return true;
}

// False for a text that claims a type and does not hold a value of it.
bool DecodeValue(const QVariant& stored, RawValue& value)
{
    QString qtext;
    if (stored.typeId() == QMetaType::QStringList)
        qtext = stored.toStringList().join(QStringLiteral(", ")); // an unquoted hand edit
    else
        qtext = stored.toString();
    const std::string text = qtext.toStdString();
    const std::string_view view(text);
    if (view.starts_with(kDwordPrefix)) {
        std::vector<BYTE> bytes;
        const auto digits = view.substr(kDwordPrefix.size());
        if (digits.size() != 8 || !ParseHex(digits, bytes))
            return false;
        const DWORD number = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) |
                             (DWORD(bytes[2]) << 8) | DWORD(bytes[3]);
        value.type = REG_DWORD;
        value.bytes = {BYTE(number), BYTE(number >> 8), BYTE(number >> 16), BYTE(number >> 24)};
        return true;
    }
    if (view.starts_with(kBinaryPrefix)) {
        value.type = REG_BINARY;
        return ParseHex(view.substr(kBinaryPrefix.size()), value.bytes);
    }
    const std::string_view string =
        view.starts_with(kStringPrefix) ? view.substr(kStringPrefix.size()) : view;
    value.type = REG_SZ;
    value.bytes.assign(string.begin(), string.end());
    value.bytes.push_back(0);
    return true;
}

QString EncodeDword(DWORD number)
{
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", number);
    return QString::fromLatin1(text);
}

QString EncodeBinary(const BYTE* data, ULONG size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text(kBinaryPrefix);
    for (ULONG i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString EncodeString(const std::string& string)
{
    const std::string_view view(string);
    if (view.starts_with(kDwordPrefix) || view.starts_with(kBinaryPrefix) ||
        view.starts_with(kStringPrefix))
        return QString::fromStdString(std::string(kStringPrefix) + string);
    return QString::fromStdString(string);
}

} // namespace

std::string RegistryFolder(const std::string& vendor)
{
    return (ConfigFolder() / vendor).string();
}

// --- opening ---

LONG CRegKey::OpenPath(HKEY_ROOT root, std::vector<std::string> path, REGSAM access, bool create,
                       DWORD* disposition)
{
    Close();
    if (root != HKEY_CURRENT_USER)
        return ERROR_ACCESS_DENIED;
    for (const std::string& name : path) {
        if (!ValidKeyName(name))
            return ERROR_INVALID_PARAMETER;
    }
    if (!path.empty() && !EqualNoCase(path[0], "Software"))
        return ERROR_ACCESS_DENIED;
    if (!path.empty())
        path[0] = "Software";

    bool created = false;
    std::error_code error;
    if (path.size() >= 2) {
        const fs::path config = ConfigFolder();
        if (auto found = FindEntryNoCase(config, path[1], "");
            found && fs::is_directory(config / *found))
            path[1] = *found;
        else if (!create)
            return ERROR_FILE_NOT_FOUND;
        else if (fs::create_directories(config / path[1], error); error)
            return ERROR_ACCESS_DENIED;
        else
            created = path.size() == 2;
    }
    if (path.size() >= kProductLevel) {
        const fs::path folder = ConfigFolder() / path[1];
        if (auto found = FindEntryNoCase(folder, path[2], ".ini"))
            path[2] = *found;
        else if (!create)
            return ERROR_FILE_NOT_FOUND;
        else {
            std::ofstream file(ProductFile(path), std::ios::app);
            if (!file)
                return ERROR_ACCESS_DENIED;
            created = path.size() == kProductLevel;
        }
    }
    if (path.size() > kProductLevel) {
        Store store(std::vector<std::string>(path.begin(), path.begin() + kProductLevel));
        QSettings& settings = store.Settings();
        if (!store.Readable())
            return ERROR_REGISTRY_IO_FAILED;
        std::size_t depth = 0;
        bool missing = false;
        for (std::size_t i = kProductLevel; i < path.size(); ++i) {
            const QString wanted = QString::fromStdString(path[i]);
            if (!missing) {
                if (auto found = FindNoCase(settings.childGroups(), wanted)) {
                    path[i] = found->toStdString();
                    settings.beginGroup(*found);
                    ++depth;
                    continue;
                }
                if (!create)
                    return ERROR_FILE_NOT_FOUND;
                missing = true;
            }
            if (const LONG result = store.CheckWritable(); result != ERROR_SUCCESS)
                return result;
            settings.beginGroup(wanted);
            ++depth;
            settings.setValue(kKeyMarker, QString());
            created = true;
        }
        while (depth-- > 0)
            settings.endGroup();
        if (missing) {
            if (const LONG result = store.Commit(); result != ERROR_SUCCESS)
                return result;
        }
    }

    m_bOpen = true;
    m_root = root;
    m_path = std::move(path);
    m_access = access;
    if (disposition != nullptr)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG CRegKey::Create(HKEY_ROOT root, const std::string& path, REGSAM access, DWORD* disposition)
{
    return OpenPath(root, SplitPath(path), access, true, disposition);
}

LONG CRegKey::Create(const CRegKey& parent, const std::string& path, REGSAM access,
                     DWORD* disposition)
{
    if (!parent.m_bOpen)
        return ERROR_INVALID_HANDLE;
    if ((parent.m_access & KEY_CREATE_SUB_KEY) == 0)
        return ERROR_ACCESS_DENIED;
    auto full = parent.m_path;
    for (auto& name : SplitPath(path))
        full.push_back(std::move(name));
    return OpenPath(parent.m_root, std::move(full), access, true, disposition);
}

LONG CRegKey::Open(HKEY_ROOT root, const std::string& path, REGSAM access)
{
    return OpenPath(root, SplitPath(path), access, false, nullptr);
}

LONG CRegKey::Open(const CRegKey& parent, const std::string& path, REGSAM access)
{
    if (!parent.m_bOpen)
        return ERROR_INVALID_HANDLE;
    auto full = parent.m_path;
    for (auto& name : SplitPath(path))
        full.push_back(std::move(name));
    return OpenPath(parent.m_root, std::move(full), access, false, nullptr);
}

LONG CRegKey::Close()
{
    m_bOpen = false;
    m_path.clear();
    m_access = 0;
    return ERROR_SUCCESS;
}

std::string CRegKey::GetPath() const
{
    std::string path;
    for (const auto& name : m_path) {
        if (!path.empty())
            path += '\\';
        path += name;
    }
    return path;
}

// --- values ---

namespace {

LONG ReadValue(const std::vector<std::string>& path, const std::string& name, RawValue& value)
{
    if (!ValidValueName(name))
        return ERROR_INVALID_PARAMETER;
    Store store(path);
    if (!store.Readable())
        return ERROR_REGISTRY_IO_FAILED;
    const auto stored = store.FindValue(name);
    if (!stored)
        return ERROR_FILE_NOT_FOUND;
    if (!DecodeValue(store.Settings().value(*stored), value))
        return ERROR_INVALID_DATA;
    return ERROR_SUCCESS;
}

LONG WriteValue(const std::vector<std::string>& path, const std::string& name, const QString& text)
{
    if (!ValidValueName(name))
        return ERROR_INVALID_PARAMETER;
    Store store(path);
    if (const LONG result = store.CheckWritable(); result != ERROR_SUCCESS)
        return result;
    // A value whose name differs only in case replaces the stored one, under its spelling.
    const auto stored = store.FindValue(name);
    store.Settings().setValue(stored ? *stored : StoredValueName(name), text);
    return store.Commit();
}

} // namespace

LONG CRegKey::CheckCanQueryValues() const
{
    if (!m_bOpen)
        return ERROR_INVALID_HANDLE;
    if ((m_access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    // The keys above the product level hold no values.
    if (m_path.size() < kProductLevel)
        return ERROR_FILE_NOT_FOUND;
    return ERROR_SUCCESS;
}

LONG CRegKey::CheckCanSetValues() const
{
    if (!m_bOpen)
        return ERROR_INVALID_HANDLE;
    if ((m_access & KEY_SET_VALUE) == 0 || m_path.size() < kProductLevel)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryValue(const std::string& name, DWORD* type, void* data, ULONG* bytes) const
{
    if (const LONG refused = CheckCanQueryValues(); refused != ERROR_SUCCESS)
        return refused;
    if (data != nullptr && bytes == nullptr)
        return ERROR_INVALID_PARAMETER;
    RawValue value;
    if (const LONG result = ReadValue(m_path, name, value); result != ERROR_SUCCESS)
        return result;
    if (type != nullptr)
        *type = value.type;
    if (bytes == nullptr)
        return ERROR_SUCCESS;
    const ULONG room = *bytes;
    *bytes = static_cast<ULONG>(value.bytes.size());
    if (data == nullptr)
        return ERROR_SUCCESS;
    if (room < value.bytes.size())
        return ERROR_MORE_DATA;
    if (!value.bytes.empty())
        std::memcpy(data, value.bytes.data(), value.bytes.size());
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryDWORDValue(const std::string& name, DWORD& value) const
{
    DWORD type = REG_NONE;
    ULONG size = 0;
    if (const LONG result = QueryValue(name, &type, nullptr, &size); result != ERROR_SUCCESS)
        return result;
    if (type != REG_DWORD)
        return ERROR_INVALID_DATA;
    BYTE bytes[4] = {};
    size = sizeof bytes;
    if (const LONG result = QueryValue(name, &type, bytes, &size); result != ERROR_SUCCESS)
        return result;
    if (type != REG_DWORD || size != 4)
        return ERROR_INVALID_DATA;
    value = DWORD(bytes[0]) | (DWORD(bytes[1]) << 8) | (DWORD(bytes[2]) << 16) |
            (DWORD(bytes[3]) << 24);
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryStringValue(const std::string& name, std::string& value) const
{
    if (const LONG refused = CheckCanQueryValues(); refused != ERROR_SUCCESS)
        return refused;
    RawValue raw;
    if (const LONG result = ReadValue(m_path, name, raw); result != ERROR_SUCCESS)
        return result;
    if (raw.type != REG_SZ)
        return ERROR_INVALID_DATA;
    value.assign(raw.bytes.begin(), raw.bytes.end() - 1);
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryBinaryValue(const std::string& name, std::vector<BYTE>& value) const
{
    if (const LONG refused = CheckCanQueryValues(); refused != ERROR_SUCCESS)
        return refused;
    RawValue raw;
    if (const LONG result = ReadValue(m_path, name, raw); result != ERROR_SUCCESS)
        return result;
    if (raw.type != REG_BINARY)
        return ERROR_INVALID_DATA;
    value = std::move(raw.bytes);
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryBinaryValue(const std::string& name, void* data, ULONG size) const
{
    if (data == nullptr && size != 0)
        return ERROR_INVALID_PARAMETER;
    std::vector<BYTE> bytes;
    if (const LONG result = QueryBinaryValue(name, bytes); result != ERROR_SUCCESS)
        return result;
    if (bytes.size() != size)
        return ERROR_INVALID_DATA;
    if (size != 0)
        std::memcpy(data, bytes.data(), size);
    return ERROR_SUCCESS;
}

LONG CRegKey::SetDWORDValue(const std::string& name, DWORD value)
{
    if (const LONG refused = CheckCanSetValues(); refused != ERROR_SUCCESS)
        return refused;
    return WriteValue(m_path, name, EncodeDword(value));
}

LONG CRegKey::SetStringValue(const std::string& name, const std::string& value)
{
    if (const LONG refused = CheckCanSetValues(); refused != ERROR_SUCCESS)
        return refused;
    // A registry string ends at its first NUL.
    return WriteValue(m_path, name, EncodeString(std::string(value.c_str())));
}

LONG CRegKey::SetBinaryValue(const std::string& name, const void* data, ULONG size)
{
    if (const LONG refused = CheckCanSetValues(); refused != ERROR_SUCCESS)
        return refused;
    if (data == nullptr && size != 0)
        return ERROR_INVALID_PARAMETER;
    return WriteValue(m_path, name, EncodeBinary(static_cast<const BYTE*>(data), size));
}

LONG CRegKey::DeleteValue(const std::string& name)
{
    if (const LONG refused = CheckCanSetValues(); refused != ERROR_SUCCESS)
        return refused;
    if (!ValidValueName(name))
        return ERROR_INVALID_PARAMETER;
    Store store(m_path);
    const auto stored = store.FindValue(name);
    if (!stored)
        return ERROR_FILE_NOT_FOUND;
    if (const LONG result = store.CheckWritable(); result != ERROR_SUCCESS)
        return result;
    store.Settings().remove(*stored);
    return store.Commit();
}

// --- subkeys ---

LONG CRegKey::DeleteSubKey(const std::string& path)
{
    if (!m_bOpen)
        return ERROR_INVALID_HANDLE;
    CRegKey key;
    if (const LONG result = key.Open(*this, path, KEY_READ); result != ERROR_SUCCESS)
        return result;
    std::string child;
    if (key.EnumKey(0, child) == ERROR_SUCCESS)
        return ERROR_KEY_HAS_CHILDREN;
    return RecurseDeleteKey(path);
}

LONG CRegKey::RecurseDeleteKey(const std::string& path)
{
    if (!m_bOpen)
        return ERROR_INVALID_HANDLE;
    if ((m_access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    CRegKey key;
    if (const LONG result = key.Open(*this, path, KEY_READ); result != ERROR_SUCCESS)
        return result;
    const auto& full = key.m_path;
    if (full.size() < kProductLevel || full.size() <= m_path.size())
        return ERROR_ACCESS_DENIED; // never a whole vendor folder, never the key itself
    if (full.size() == kProductLevel) {
        std::error_code error;
        if (!fs::remove(ProductFile(full), error) || error)
            return ERROR_ACCESS_DENIED;
        return ERROR_SUCCESS;
    }
    Store store(std::vector<std::string>(full.begin(), full.begin() + kProductLevel));
    if (const LONG result = store.CheckWritable(); result != ERROR_SUCCESS)
        return result;
    store.Settings().remove(GroupOf(full));
    return store.Commit();
}

LONG CRegKey::EnumKey(DWORD index, std::string& name) const
{
    if (!m_bOpen)
        return ERROR_INVALID_HANDLE;
    if ((m_access & KEY_ENUMERATE_SUB_KEYS) == 0)
        return ERROR_ACCESS_DENIED;
    std::vector<std::string> names;
    if (m_path.empty()) {
        names.push_back("Software");
    } else if (m_path.size() < kProductLevel) {
        const fs::path folder = m_path.size() == 1 ? ConfigFolder() : ConfigFolder() / m_path[1];
        const std::string extension = m_path.size() == 1 ? "" : ".ini";
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            const std::string file = entry.path().filename().string();
            if (extension.empty()) {
                if (entry.is_directory(error))
                    names.push_back(file);
            } else if (file.size() > extension.size() && file.ends_with(extension) &&
                       entry.is_regular_file(error)) {
                names.push_back(file.substr(0, file.size() - extension.size()));
            }
        }
        std::sort(names.begin(), names.end());
    } else {
        Store store(m_path);
        for (const QString& group : store.Settings().childGroups())
            names.push_back(group.toStdString());
    }
    if (index >= names.size())
        return ERROR_NO_MORE_ITEMS;
    name = names[index];
    return ERROR_SUCCESS;
}

LONG CRegKey::EnumValue(DWORD index, std::string& name, DWORD* type) const
{
    if (!m_bOpen)
        return ERROR_INVALID_HANDLE;
    if ((m_access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    if (m_path.size() < kProductLevel)
        return ERROR_NO_MORE_ITEMS;
    Store store(m_path);
    QStringList keys = store.Settings().childKeys();
    keys.removeAll(kKeyMarker);
    if (index >= static_cast<DWORD>(keys.size()))
        return ERROR_NO_MORE_ITEMS;
    const QString stored = keys[static_cast<qsizetype>(index)];
    name = stored == kDefaultValue ? std::string() : stored.toStdString();
    if (type != nullptr) {
        RawValue value;
        *type = DecodeValue(store.Settings().value(stored), value) ? value.type : REG_NONE;
    }
    return ERROR_SUCCESS;
}
