/*
 * Opens, saves and switches the name library, whose root object stays in m_spRoot while the
 * library is open. Open sets the root, Close clears it, and Change runs one after the other while
 * carrying the microphones across in memory. A file locked elsewhere is retried for a while and
 * then opened for reading only, and Close then skips the save. A file that can't be read stays
 * untouched, and an empty library takes a new name beside it.
 */
#include "halvane/NameLibrary.h"

#include "com/Bstr.h"
#include "com/Variant.h"
#include "halvane/Messages.h"
#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "shell/ComError.h"
#include "shell/MessageSink.h"
#include "win/Path.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

com::ComBstr Bstr(const std::string& text)
{
    com::ComBstr bstr;
    bstr.Attach(com::AllocBstrFromUtf8(text));
    return bstr;
}

bool FileExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::exists(path, error);
}

// One microphone held outside its library. Nothing here clears data on destruction, so whoever
// holds the copies must end with FreeCopies. Moving a copy duplicates the VARIANT's bits, and only
// the moved-to element may be cleared.
struct MicrophoneCopy
{
    com::ComBstr name;
    VARIANT data{};
    LONG delay = 0;
    LONG method = 0;
};

// Every microphone of the library, in index order; an error ends the copying.
std::vector<MicrophoneCopy> CopyMicrophones(ISpecifications* library)
{
    std::vector<MicrophoneCopy> copies;
    com::ComPtr<IMicrophones> microphones;
    LONG count = 0;
    if (library == nullptr || FAILED(library->get_Microphones(microphones.Put())) || !microphones ||
        FAILED(microphones->get_Count(&count)))
        return copies;
    // The collection is indexed from 1, so count itself is the last valid index.
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<IMicrophone> microphone;
        if (FAILED(microphones->get_Item(i, microphone.Put())) || !microphone)
            break;
        MicrophoneCopy copy;
        VariantInit(&copy.data);
        if (FAILED(microphone->get_Name(copy.name.Put())) ||
            FAILED(microphone->get_Data(&copy.data)) ||
            FAILED(microphone->get_Delay(&copy.delay)) ||
            FAILED(microphone->get_CalibrationMethod(&copy.method))) {
            // This copy isn't in the vector yet, so FreeCopies would miss whatever data it already
            // holds.
            VariantClear(&copy.data);
            break;
        }
        copies.push_back(std::move(copy));
    }
    return copies;
}

void AddMicrophones(ISpecifications* library, std::vector<MicrophoneCopy>& copies)
{
    com::ComPtr<IMicrophones> microphones;
    if (library == nullptr || FAILED(library->get_Microphones(microphones.Put())) || !microphones)
        return;
    for (MicrophoneCopy& copy : copies) {
        com::ComPtr<IMicrophone> added;
        if (FAILED(microphones->Add(copy.name, added.Put())) || !added)
            break;
        if (FAILED(added->put_Data(copy.data)) || FAILED(added->put_Delay(copy.delay)) ||
            FAILED(added->put_CalibrationMethod(copy.method)))
            break;
    }
}

void FreeCopies(std::vector<MicrophoneCopy>& copies)
{
    for (MicrophoneCopy& copy : copies)
        VariantClear(&copy.data);
    copies.clear();
}

} // namespace

// On failure root comes back null, even if the object was made but refused its access mode.
HRESULT CNameLibrary::CreateRoot(com::ComPtr<ISpecifications>& root, LONG accessMode)
{
    HRESULT hr = m_dataModel.CreateSpecifications(root);
    if (SUCCEEDED(hr) && root)
        hr = root->put_AccessMode(accessMode);
    if (FAILED(hr))
        root = nullptr;
    return hr;
}

// For names.dat it tries names-1.dat, then names-2.dat, and returns the first one that doesn't
// exist.
std::string CNameLibrary::NewFileBeside(const std::string& path)
{
    const fs::path original(path);
    const std::string stem = original.stem().string();
    const std::string extension = original.extension().string();
    for (int n = 1;; ++n) {
        const fs::path candidate =
            original.parent_path() / (stem + "-" + std::to_string(n) + extension);
        if (!FileExists(candidate.string()))
            return candidate.string();
    }
}

com::ComPtr<ISpecifications> CNameLibrary::OpenExisting(const std::string& path)
{
    const com::ComBstr file = Bstr(path);
    const auto busy = [](HRESULT hr) {
        return hr == STG_E_SHAREVIOLATION || hr == STG_E_LOCKVIOLATION;
    };
    // With 120 ms allowed and quick replies, tries fall at about 0, 50, 100 and 150 ms, and the
    // last one ends the loop. The clock is read after a try, so even a wait of 0 gives one.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nBusyWaitMs);
    for (;;) {
        com::ComPtr<ISpecifications> root;
        if (FAILED(CreateRoot(root, PQ_SHARE_READWRITE)))
            return nullptr;
        const HRESULT hr = root->OpenFile(file);
        if (SUCCEEDED(hr))
            return root;
        // Only a sharing or lock violation is worth waiting for; other errors return null at once,
        // and Open then starts a new library.
        if (!busy(hr))
            return nullptr;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Still held by another copy: its content, not to be saved from here.
    com::ComPtr<ISpecifications> root;
    if (FAILED(CreateRoot(root, PQ_SHARE_READ)) || FAILED(root->OpenFile(file)))
        return nullptr;
    m_bReadOnly = true;
    return root;
}

BOOL CNameLibrary::Open(std::string& path)
{
    m_bReadOnly = false;
    const bool exists = FileExists(path);
    if (exists)
        m_spRoot = OpenExisting(path);
    if (!m_spRoot && exists) {
        // Never delete what we could not read: it may be the user's only copy.
        const std::string beside = NewFileBeside(path);
        std::vector<char> text(sizeof kNameLibraryReplaced + path.size() + beside.size() + 1);
        std::snprintf(text.data(), text.size(), kNameLibraryReplaced, path.c_str(), beside.c_str());
        AfxMessageBox(text.data(), MB_ICONWARNING);
        path = beside;
    }
    // Reached for a missing file as well as an unreadable one. No file is saved here; that is left
    // to Close, under the path now in use.
    if (!m_spRoot) {
        com::ComPtr<ISpecifications> root;
        if (SUCCEEDED(CreateRoot(root, PQ_SHARE_READWRITE)))
            m_spRoot = root;
    }
    return m_spRoot ? TRUE : FALSE;
}

BOOL CNameLibrary::Close(const std::string& path, bool save)
{
    if (!m_spRoot)
        return FALSE;
    // The member and the read-only flag are cleared before the calls that can throw, so after a
    // failure the library already counts as closed and a second Close returns FALSE.
    com::ComPtr<ISpecifications> root = m_spRoot;
    m_spRoot = nullptr;
    const bool readOnly = std::exchange(m_bReadOnly, false);
    const com::ComBstr file = Bstr(path);
    if (!readOnly && save)
        ThrowIfFailed(root->SaveFileAs(file));
    ThrowIfFailed(root->CloseFile());
    root = nullptr;
    return TRUE;
}

BOOL CNameLibrary::Change(std::string& currentPath, const std::string& newPath,
                          const std::function<BOOL()>& closeWorkspace,
                          const std::function<void()>& reopenWorkspace)
{
    // A missing target is first saved as an empty library, so a path that can't be written is
    // refused while the current library is still open.
    if (!FileExists(newPath)) {
        com::ComPtr<ISpecifications> created;
        const com::ComBstr file = Bstr(newPath);
        if (FAILED(CreateRoot(created, PQ_SHARE_READWRITE)) || FAILED(created->SaveFileAs(file)))
            return FALSE;
        created->CloseFile();
    }
    if (newPath == currentPath && m_spRoot)
        return TRUE;
    // A refusal leaves the open library and currentPath as they were, though a file created above
    // stays on disk.
    if (closeWorkspace && !closeWorkspace())
        return FALSE;
    // Has to run before Close, which drops the root the microphones are read from.
    std::vector<MicrophoneCopy> kept = CopyMicrophones(m_spRoot.Get());
    try {
        Close(currentPath);
    } catch (const _com_error&) {
        // The old library keeps what it had on disk; the microphones travel on in memory.
    }
    // Open may change currentPath once more if the new file can't be read, so the caller's path
    // follows the library in use.
    currentPath = newPath;
    if (Open(currentPath))
        AddMicrophones(m_spRoot.Get(), kept);
    FreeCopies(kept);
    if (reopenWorkspace)
        reopenWorkspace();
    return m_spRoot ? TRUE : FALSE;
}
