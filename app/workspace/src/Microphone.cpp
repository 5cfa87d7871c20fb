/*
 * Installs microphones from signal files into the specifications' collection and offers
 * installation when there are none. Each file is read completely before the collection is touched,
 * and its serial number serves as the microphone's name, which must not be in use yet. Files are
 * handled one by one, so a failure in one doesn't stop the rest.
 */
#include "workspace/Microphone.h"

#include "workspace/SignalFile.h"

#include "com/Bstr.h"
#include "com/Variant.h"
#include "mfc/Ansi.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "shell/ComError.h"
#include "shell/MessageSink.h"

namespace {

bool EndsInMic(const std::string& path)
{
    // The comparison is case-sensitive: "a.mic" passes and "a.MIC" does not.
    constexpr std::string_view extension = ".mic";
    return path.size() >= extension.size() &&
           path.compare(path.size() - extension.size(), extension.size(), extension) == 0;
}

// TRUE when a new microphone was added from the file.
bool InstallOne(IMicrophones* microphones, const std::string& path, std::string* remembered)
{
    COleSafeArray samples;
    CString serial;
    int method = 0;
    int delay = 0;
    float scale = 1.0f;
    int sampleRate = 0;
    // A file without a serial number is refused like an unreadable one, since there would be no
    // name to look up or add.
    if (!ReadSignalFile(path, samples, {&serial, &method, &delay, &scale, &sampleRate}) ||
        serial.IsEmpty())
        return false;
    const com::ComBstr name(Utf8ToUtf16(static_cast<const char*>(serial)));
    com::ComVariant existing;
    ThrowIfFailed(microphones->FindName(name.Get(), &existing));
    // The lookup can succeed without finding anything, so a match is recognised by a non-null
    // object in the variant, not by the HRESULT.
    if ((existing.vt == VT_DISPATCH || existing.vt == VT_UNKNOWN) && existing.punkVal) {
        AfxMessageBox("Microphone " + std::string(serial) +
                          " is already installed. Try deleting the existing microphone manually "
                          "and re-installing.",
                      MB_OK | MB_ICONWARNING);
        return false;
    }
    com::ComPtr<IMicrophone> microphone;
    ThrowIfFailed(microphones->Add(name.Get(), microphone.Put()));
    com::ComBstr id;
    ThrowIfFailed(microphone->get_ID(id.Put()));
    // The ID is handed out as soon as the microphone exists. When several files are installed, the
    // one added last is remembered.
    if (remembered)
        *remembered = com::Utf8FromBstr(id.Get());
    ThrowIfFailed(microphone->put_Delay(delay));
    ThrowIfFailed(microphone->put_CalibrationMethod(method));
    ThrowIfFailed(microphone->put_Scale(scale));
    ThrowIfFailed(microphone->put_Data(samples));
    // Zero is the value set before reading, so the rate is passed on only when the file supplied
    // one.
    if (sampleRate != 0)
        ThrowIfFailed(microphone->put_SampleRate(sampleRate));
    return true;
}

} // namespace

// Returns TRUE when at least one file added a microphone, even if others were refused or failed.
BOOL InstallMicrophoneFiles(ISpecifications* specifications, const std::vector<std::string>& paths,
                            std::string* rememberedMicrophone)
{
    if (!specifications)
        return FALSE;
    BOOL installed = FALSE;
    for (const std::string& path : paths) {
        if (!EndsInMic(path)) {
            AfxMessageBox(kInvalidFileType, MB_OK | MB_ICONWARNING);
            continue;
        }
        try {
            com::ComPtr<IMicrophones> microphones;
            ThrowIfFailed(specifications->get_Microphones(microphones.Put()));
            if (InstallOne(microphones.Get(), path, rememberedMicrophone))
                installed = TRUE;
        } catch (...) {
            // The next file still follows.
        }
    }
    return installed;
}

std::string MicrophoneFolderOf(const std::string& chosenPath)
{
    // The slash is kept: "/mics/a.mic" gives "/mics/", while a bare file name gives an empty
    // string.
    const std::size_t slash = chosenPath.find_last_of('/');
    return slash == std::string::npos ? std::string() : chosenPath.substr(0, slash + 1);
}

// Returns whether the caller may go on. Having no microphones is not itself an obstacle: declining
// the offer still gives TRUE, whereas accepting it makes the result depend on the installation.
BOOL CheckMicrophoneInstalled(ISpecifications* specifications, const std::function<int()>& ask,
                              const std::function<BOOL()>& install)
{
    if (!specifications)
        return FALSE;
    LONG count = 0;
    com::ComPtr<IMicrophones> microphones;
    // The question is put only when the count is known to be zero; if it can't be read, the caller
    // goes on unasked.
    if (FAILED(specifications->get_Microphones(microphones.Put())) || !microphones ||
        FAILED(microphones->get_Count(&count)) || count != 0)
        return TRUE;
    // Either callback may be empty. Without ask there is no question and the result is TRUE; with
    // a Yes but no install it is FALSE.
    if (ask && ask() == IDYES)
        return install && install() ? TRUE : FALSE;
    return TRUE;
}
