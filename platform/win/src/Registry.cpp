/*
 * Keeps a registry-like tree of keys and values in INI files under the user's configuration
 * folder. An open CRegKey holds names and access rights, not a file: operations on values and
 * groups build a Store from the product file, record changes there and commit them. Commit saves
 * through SaveChanges, which reads the file again under a mutex named after it, or, inside a
 * CRegistryBatch, adds the changes to the calling thread's t_batch. The outermost batch saves
 * those per file when it is committed or destroyed. Names are matched without case and keep the
 * spelling found on disk.
 */
#include "win/Registry.h"

#include "SplitIntoNames.h"

#include "IniFile.h"
#include "common/ReplaceFile.h"
#include "win/Sync.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Levels of a path below HKEY_CURRENT_USER: "Software", the vendor (a folder), the product
// (an INI file), then groups inside the file.
constexpr std::size_t kProductLevel = 3;

// A key with nothing in it still has to exist: each created group carries this entry. Value
// names may therefore not begin with "@"; the unnamed default value is stored as "@".
const std::string kKeyMarker = "@key";
const std::string kDefaultValue = "@";

// Value texts: strings as they are, other types with a prefix; a string that happens to begin
// with a prefix gets the string prefix, so every value reads back with its own type.
constexpr std::string_view kDwordPrefix = "dword:";
constexpr std::string_view kBinaryPrefix = "hex:";
constexpr std::string_view kStringPrefix = "sz:";

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask, and $HOME/.config is
// used. Without HOME the folder is /.config.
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

// A "/" is refused because Store joins group and value name with it: a value "a/b" would land in
// the group a. The empty name is allowed and means the default value.
bool ValidValueName(const std::string& name)
{
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           (name.empty() || name.front() != '@');
}

std::string StoredValueName(const std::string& name)
{
    return name.empty() ? kDefaultValue : name;
}

// The entry of `wanted` among `names`, compared without case.
std::optional<std::string> FindNoCase(const std::vector<std::string>& names,
                                      const std::string& wanted)
{
    for (const std::string& name : names) {
        if (EqualNoCase(name, wanted))
            return name;
    }
    return std::nullopt;
}

// Gives the name as it is spelled on disk, without the extension: for "editor" and ".ini" the
// entry Editor.ini gives "Editor". The extension itself must match in case. A folder that does not
// exist has no entries and so gives no result.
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

// For Software, V, P, View, Colors the group is "View/Colors"; for the product itself it is empty.
std::string GroupOf(const std::vector<std::string>& path)
{
    std::string group;
    for (std::size_t i = kProductLevel; i < path.size(); ++i)
        group += (group.empty() ? "" : "/") + path[i];
    return group;
}

// A change of one operation, kept so that it can be applied again to the file as it is when the
// operation saves: what other processes saved meanwhile is merged, not overwritten.
struct Change
{
    std::string key;
    std::optional<std::string> value; // none: the key and everything below it go
};

using ChangeList = std::vector<Change>;

// The changes a batch of the calling thread holds back, per settings file, and the file as the
// batch sees it (read once, with those changes applied), so that a hundred values do not read
// the file a hundred times.
struct PendingBatch
{
    // Batches now open on this thread, nested ones included; above 0, Store::Commit holds changes
    // back.
    int depth = 0;
    std::map<std::string, ChangeList> files;
    std::map<std::string, std::pair<bool, win_detail::IniFile>> seen; // readable, content
};

// Each thread has its own batch, so no lock is needed, and what one thread holds back is invisible
// to the others until it is saved.
thread_local PendingBatch t_batch;

// The order matters: a removal followed by a set leaves the new value, the other way round leaves
// nothing.
void Apply(win_detail::IniFile& file, const ChangeList& changes)
{
    for (const Change& change : changes) {
        if (change.value)
            file.Set(change.key, *change.value);
        else
            file.RemoveTree(change.key);
    }
}

// The file's text; false when it exists and cannot be read. A missing file is empty.
bool ReadText(const std::string& file, std::string& text)
{
    text.clear();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Closing the file may change errno, which SaveChanges reports as the reason.
            const int error = errno;
            ::close(fd);
            errno = error;
            return got == 0;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// Writers of one file, in this process and every other, take turns: each reads the file as it
// is, applies its changes and replaces it. A failure gives the system's reason in `error`.
LONG SaveChanges(const std::string& file, const ChangeList& changes, int* error = nullptr)
{
    const auto failed = [error](int reason) {
        if (error != nullptr)
            *error = reason;
        return ERROR_REGISTRY_IO_FAILED;
    };
    CMutex turn(FALSE, ("Settings " + file).c_str());
    CSingleLock lock(&turn);
    if (!lock.Lock(10000))
        return failed(EBUSY);
    // Read only now that the turn is held. If another process saved x after this operation's Store
    // read the file, x is in this text and the change to y is applied on top; saving the Store's
    // own copy would undo x.
    std::string text;
    if (!ReadText(file, text))
        return failed(errno != 0 ? errno : EIO);
    win_detail::IniFile settings = win_detail::IniFile::Parse(text);
    Apply(settings, changes);
    const std::string updated = settings.Text();
    if (updated == text)
        return ERROR_SUCCESS;
    if (const int reason = sorvan::files::ReplaceFileContents(file, updated.data(), updated.size());
        reason != 0)
        return failed(reason);
    return ERROR_SUCCESS;
}

// The settings of one product file as one operation sees them: the file as it is now, with the
// changes the calling thread's batch holds back. A line that cannot be read costs that line
// alone; the file's other lines are read as written.
class Store
{
public:
    explicit Store(const std::vector<std::string>& path)
        : m_file(ProductFile(path).string()), m_group(GroupOf(path))
    {
        // Inside a batch the first Store of a file reads it, and later ones copy what t_batch.seen
        // holds, including the batch's earlier changes.
        if (const auto it = t_batch.seen.find(m_file); it != t_batch.seen.end()) {
            m_bReadable = it->second.first;
            m_settings = it->second.second;
            return;
        }
        std::string text;
        m_bReadable = ReadText(m_file, text);
        m_settings = win_detail::IniFile::Parse(text);
        if (const auto it = t_batch.files.find(m_file); it != t_batch.files.end())
            Apply(m_settings, it->second);
        if (t_batch.depth > 0)
            t_batch.seen[m_file] = {m_bReadable, m_settings};
    }

    bool Readable() const { return m_bReadable; }

    // Checked before any change: a file that cannot be read is never replaced by a guess.
    LONG CheckWritable() const { return Readable() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED; }

    // Saves this operation's changes, or leaves them to the batch the calling thread is in.
    LONG Commit()
    {
        if (m_changes.empty())
            return ERROR_SUCCESS;
        if (t_batch.depth > 0) {
            ChangeList& pending = t_batch.files[m_file];
            pending.insert(pending.end(), m_changes.begin(), m_changes.end());
            // Without this the next read in the batch would show the state before this change.
            t_batch.seen[m_file] = {m_bReadable, m_settings};
            m_changes.clear();
            return ERROR_SUCCESS;
        }
        const LONG result = SaveChanges(m_file, m_changes);
        m_changes.clear();
        return result;
    }

    // Group paths below the product, "/" between names; "" is the product's own values.
    const std::string& Group() const { return m_group; }
    void EnterGroup(const std::string& name) { m_group = Joined(m_group, name); }

    std::vector<std::string> ChildKeys() const { return m_settings.ChildKeys(m_group); }
    std::vector<std::string> ChildGroups() const { return m_settings.ChildGroups(m_group); }

    // Returns the stored spelling, which is the one to hand to Value, SetValue and Remove: asking
    // for "width" finds "Width".
    std::optional<std::string> FindValue(const std::string& name) const
    {
        return FindNoCase(ChildKeys(), StoredValueName(name));
    }
    std::optional<std::string> FindGroup(const std::string& name) const
    {
        return FindNoCase(ChildGroups(), name);
    }
    const std::string* Value(const std::string& stored) const
    {
        return m_settings.Find(Joined(m_group, stored));
    }

    void SetValue(const std::string& stored, const std::string& text)
    {
        Record({Joined(m_group, stored), text});
    }
    // A value, or a group with everything in it.
    void Remove(const std::string& name) { Record({Joined(m_group, name), std::nullopt}); }

private:
    static std::string Joined(const std::string& group, const std::string& name)
    {
        return group.empty() ? name : group + '/' + name;
    }
    // Applied to this copy so that later lookups see it, and listed so that SaveChanges can apply
    // it again to the file as it is then.
    void Record(Change change)
    {
        Apply(m_settings, {change});
        m_changes.push_back(std::move(change));
    }

    std::string m_file;
    std::string m_group;
    bool m_bReadable = false;
    win_detail::IniFile m_settings;
    ChangeList m_changes;
};

// A decoded value, with its bytes laid out as QueryValue hands them out: a DWORD has its lowest
// byte first.
struct RawValue
{
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes; // a string's bytes end with one NUL
};

// "0aFF" gives the bytes 10 and 255. An empty text is valid and gives none. On a bad digit, bytes
// keeps the pairs read so far, so it must not be used after a false result.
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
bool DecodeValue(const std::string& text, RawValue& value)
{
    const std::string_view view(text);
    if (view.starts_with(kDwordPrefix)) {
        std::vector<BYTE> bytes;
        const auto digits = view.substr(kDwordPrefix.size());
        // Exactly eight digits, as EncodeDword writes them: "dword:0000012c" gives 00 00 01 2c,
        // the number 300. The text has the highest byte first, the value's bytes the lowest, here
        // 2c 01 00 00.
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
    // One prefix comes off, so "sz:dword:5" reads as the string "dword:5".
    const std::string_view string =
        view.starts_with(kStringPrefix) ? view.substr(kStringPrefix.size()) : view;
    value.type = REG_SZ;
    value.bytes.assign(string.begin(), string.end());
    value.bytes.push_back(0);
    return true;
}

// The prefix written here must stay the same as kDwordPrefix, or DecodeValue would read the number
// as a string. The text and its NUL take 15 of the 16 bytes.
std::string EncodeDword(DWORD number)
{
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", number);
    return text;
}

// Two digits a byte, high half first. A size of 0 gives "hex:", which reads back as binary data of
// no bytes, and data is then not touched.
std::string EncodeBinary(const BYTE* data, ULONG size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text(kBinaryPrefix);
    for (ULONG i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

// A string that already starts with "sz:" needs the prefix as well: "sz:a" is stored as "sz:sz:a"
// and loses one on reading.
std::string EncodeString(const std::string& string)
{
    const std::string_view view(string);
    if (view.starts_with(kDwordPrefix) || view.starts_with(kBinaryPrefix) ||
        view.starts_with(kStringPrefix))
        return std::string(kStringPrefix) + string;
    return string;
}

} // namespace

// The depth is tested before it is raised, so the thread's first batch is the outer one. A batch
// must end on the thread that began it, because its state is thread_local.
CRegistryBatch::CRegistryBatch() : m_bOuter(t_batch.depth == 0)
{
    ++t_batch.depth;
}

// Saves what is left. The result is lost here, so a caller who must know of a failure calls Commit
// first.
CRegistryBatch::~CRegistryBatch()
{
    Commit();
    // What could not be saved is not kept past the batch: reads would show it as saved.
    if (--t_batch.depth == 0) {
        t_batch.files.clear();
        t_batch.seen.clear();
    }
}

// Goes through every file even after a failure and returns the first one, whose file and reason
// stay in m_failedFile and m_nFailedError. Changes that failed stay held back, so a second Commit
// tries them again. An inner batch does nothing and reports success, as its changes go out with
// the outer one.
LONG CRegistryBatch::Commit()
{
    if (!m_bOuter)
        return ERROR_SUCCESS;
    LONG first = ERROR_SUCCESS;
    m_failedFile.clear();
    m_nFailedError = 0;
    for (auto it = t_batch.files.begin(); it != t_batch.files.end();) {
        int error = 0;
        const LONG result = SaveChanges(it->first, it->second, &error);
        if (result == ERROR_SUCCESS) {
            // Dropped so that the next read takes the file with what other processes saved in it.
            // It has to come before the erase below, which destroys the key that it->first refers
            // to.
            t_batch.seen.erase(it->first);
            it = t_batch.files.erase(it);
        } else {
            if (first == ERROR_SUCCESS) {
                first = result;
                m_failedFile = it->first;
                m_nFailedError = error;
            }
            ++it;
        }
    }
    return first;
}

std::string RegistryFolder(const std::string& vendor)
{
    return (ConfigFolder() / vendor).string();
}

// --- opening ---

LONG CRegKey::OpenPath(HKEY_ROOT root, std::vector<std::string> path, REGSAM access, bool create,
                       DWORD* disposition)
{
    // Closed first, so a failed open leaves the key closed and not on its old path. The path is a
    // copy and survives this even when the key is opened from itself.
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

    // Tells whether the last key of the path is new. Nothing can exist below a new key, so looking
    // at the level where the path ends is enough.
    bool created = false;
    std::error_code error;
    // Each level takes over the spelling found on disk, or is created if the caller allows it.
    // Opening "Software\v\p" finds the folder V and the file P.ini and goes on with V and P.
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
            // Append mode creates the file but keeps its content if another process has created it
            // in the meantime.
            std::ofstream file(ProductFile(path), std::ios::app);
            if (!file)
                return ERROR_ACCESS_DENIED;
            created = path.size() == kProductLevel;
        }
    }
    if (path.size() > kProductLevel) {
        Store store(std::vector<std::string>(path.begin(), path.begin() + kProductLevel));
        if (!store.Readable())
            return ERROR_REGISTRY_IO_FAILED;
        bool missing = false;
        for (std::size_t i = kProductLevel; i < path.size(); ++i) {
            if (!missing) {
                if (auto found = store.FindGroup(path[i])) {
                    path[i] = *found;
                    store.EnterGroup(*found);
                    continue;
                }
                if (!create)
                    return ERROR_FILE_NOT_FOUND;
                // Nothing can exist below a missing group, so the search stops here and the
                // remaining names are created.
                missing = true;
            }
            if (const LONG result = store.CheckWritable(); result != ERROR_SUCCESS)
                return result;
            store.EnterGroup(path[i]);
            // With A present and B and C missing in A\B\C, this records "A/B/@key" and
            // "A/B/C/@key".
            store.SetValue(kKeyMarker, std::string());
            created = true;
        }
        if (missing) {
            // One commit for all new groups, so they are saved together; in a batch they wait for
            // its commit.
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
    // The new path is complete before OpenPath closes this key, so parent may be this very object.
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

// Tells three failures apart: a file that cannot be read, a name that is not there, and a text
// that does not hold a value of the type it claims.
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
    const std::string* text = store.Value(*stored);
    if (text == nullptr || !DecodeValue(*text, value))
        return ERROR_INVALID_DATA;
    return ERROR_SUCCESS;
}

LONG WriteValue(const std::vector<std::string>& path, const std::string& name,
                const std::string& text)
{
    if (!ValidValueName(name))
        return ERROR_INVALID_PARAMETER;
    Store store(path);
    if (const LONG result = store.CheckWritable(); result != ERROR_SUCCESS)
        return result;
    // A value whose name differs only in case replaces the stored one, under its spelling.
    const auto stored = store.FindValue(name);
    store.SetValue(stored ? *stored : StoredValueName(name), text);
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

// A key above the product is refused, since without a product file there is nowhere to store a
// value.
LONG CRegKey::CheckCanSetValues() const
{
    if (!m_bOpen)
        return ERROR_INVALID_HANDLE;
    if ((m_access & KEY_SET_VALUE) == 0 || m_path.size() < kProductLevel)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// With data null it gives type and size, so a caller can ask for the size first. For the string
// "ab" the size is 3 with the NUL; a buffer of 2 gets ERROR_MORE_DATA and *bytes set to 3, with
// nothing copied.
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
    // Kept because the next line overwrites the caller's buffer size with the value's size.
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
    // Outside a batch each query reads the file again, and another process may have saved in
    // between, so type and size are checked a second time.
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
    // Leaves out the NUL that DecodeValue added; bytes is never empty for REG_SZ, so end() - 1 is
    // valid.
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

// The size must match exactly: a stored value of another length gives ERROR_INVALID_DATA and
// leaves data alone. Null is allowed with size 0.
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
    store.Remove(*stored);
    return store.Commit();
}

// --- subkeys ---

LONG CRegKey::DeleteSubKey(const std::string& path)
{
    // A child is reported before the right to delete is looked at: the KEY_SET_VALUE test is in
    // RecurseDeleteKey, which also refuses vendor folders.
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

// Opens the key first, to make sure it exists and to get the stored spelling of its path, then
// deletes by that path. It needs KEY_SET_VALUE on this key, not on the deleted one.
LONG CRegKey::RecurseDeleteKey(const std::string& path)
{
    if (!m_bOpen)
        return ERROR_INVALID_HANDLE;
    if ((m_access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    CRegKey key;
    if (const LONG result = key.Open(*this, path, KEY_READ); result != ERROR_SUCCESS)
        return result;
    // With this key at Software\V, the path P gives three names and removes a product; from
    // Software, the path V gives two and is refused.
    const auto& full = key.m_path;
    if (full.size() < kProductLevel || full.size() <= m_path.size())
        return ERROR_ACCESS_DENIED; // never a whole vendor folder, never the key itself
    if (full.size() == kProductLevel) {
        std::error_code error;
        if (!fs::remove(ProductFile(full), error) || error)
            return ERROR_ACCESS_DENIED;
        return ERROR_SUCCESS;
    }
    // The Store stands at the product, so GroupOf gives the name as Remove needs it, for instance
    // "A/B" with everything below.
    Store store(std::vector<std::string>(full.begin(), full.begin() + kProductLevel));
    if (const LONG result = store.CheckWritable(); result != ERROR_SUCCESS)
        return result;
    store.Remove(GroupOf(full));
    return store.Commit();
}

// The list is built anew on each call, so deleting a key shifts the ones after it: a loop that
// deletes as it goes should ask for index 0 again.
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
        // One name means Software, whose children are the folders in the configuration folder; two
        // mean a vendor, whose children are its .ini files.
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
        // Directory order is not specified; sorting gives an index the same meaning from call to
        // call while the folder stays the same.
        std::sort(names.begin(), names.end());
    } else {
        const Store store(m_path);
        names = store.ChildGroups();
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
    const Store store(m_path);
    std::vector<std::string> keys = store.ChildKeys();
    // The marker goes before the index is applied, so it takes up no number and a key holding
    // nothing else has no values.
    std::erase(keys, kKeyMarker);
    if (index >= keys.size())
        return ERROR_NO_MORE_ITEMS;
    const std::string& stored = keys[index];
    name = stored == kDefaultValue ? std::string() : stored;
    if (type != nullptr) {
        RawValue value;
        // A text that cannot be decoded is still listed, with the type REG_NONE, so it can be
        // found and deleted by name.
        const std::string* text = store.Value(stored);
        *type = text != nullptr && DecodeValue(*text, value) ? value.type : REG_NONE;
    }
    return ERROR_SUCCESS;
}
