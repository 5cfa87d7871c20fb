/*
 * Finds, loads and judges a firmware file, then carries out the upgrade one timer tick at a time.
 * EvaluateUpgrade decides which message and button to offer. CUpgradeSteps then moves from
 * switching filtering off through transfer, saving and restart to the end. Each request has its
 * own slot: an empty slot means not yet sent, and a filled one is polled on later ticks until its
 * reply is in. Any failure ends the sequence through Fail.
 */
#include "device/UpgradeSteps.h"

#include "mfc/Archive.h"
#include "mfc/Exception.h"
#include "mfc/File.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// Each pattern must take four integers in this order: device major and minor, then file major and
// minor.
std::string Format(const char* pattern, const UpgradeDevice& device, const CEqFirmwareFile& file)
{
    char text[512];
    std::snprintf(text, sizeof text, pattern, device.major, device.minor, file.GetMajorVersion(),
                  file.GetMinorVersion());
    return text;
}

} // namespace

std::string UpgradeFileName(int hardwareVersion)
{
    // Versions 13 and 15 are picked out before the ranges, so 14 still gets eqf2.kwt, as do 9 to
    // 12.
    if (hardwareVersion == 13 || hardwareVersion == 15)
        return "eqf3.kwt";
    if (hardwareVersion < 9)
        return "eqf.kwt";
    return "eqf2.kwt";
}

std::string FindUpgradeFile(const std::vector<std::string>& folders, const std::string& name)
{
    namespace fs = std::filesystem;
    // The order of the folders is their priority, since the first one that holds the file wins.
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        std::error_code error;
        fs::path path = fs::weakly_canonical(fs::absolute(folder, error), error);
        if (error)
            continue;
        path /= name;
        if (fs::exists(path, error))
            return path.string();
    }
    return {};
}

bool LoadUpgradeFile(const std::string& path, CEqFirmwareFile& firmware, std::string* problem)
{
    // Cleared first so that a failed load cannot leave an earlier image marked valid.
    firmware.m_bValid = FALSE;
    std::string why;
    try {
        CFile file;
        if (!file.Open(path, CFile::modeRead | CFile::typeBinary)) {
            why = "it could not be opened";
        } else {
            // Declared after the file, so it is destroyed while the file still exists.
            CArchive archive(&file, CArchive::load, 4096);
            firmware.Serialize(archive);
            if (!firmware.m_bValid)
                why = "it is damaged: it holds no firmware image";
        }
    } catch (const CArchiveException& e) {
        // Serialize may have set the flag before it threw.
        firmware.m_bValid = FALSE;
        switch (e.m_cause) {
        case CArchiveException::badSchema:
            why = "it is damaged: it does not begin as a Tavo firmware file does";
            break;
        case CArchiveException::endOfFile:
            why = "it is damaged: it ends too soon";
            break;
        case CArchiveException::badIndex:
            why = "it is damaged: its checksum does not match its firmware image";
            break;
        default:
            why = "it is damaged: " + e.GetErrorMessage();
            break;
        }
    } catch (const CException& e) {
        firmware.m_bValid = FALSE;
        why = "it could not be read: " + e.GetErrorMessage();
    }
    // On success the text is empty, so an old message does not linger.
    if (problem)
        *problem = why;
    return firmware.m_bValid != FALSE;
}

std::string NoUpgradeFileHint()
{
    return "Tavo Calibration could not find a suitable firmware upgrade file.  If you wish to "
           "specify the location, please do so using the Change button.  Otherwise please "
           "contact Tavo to obtain an upgrade file.";
}

std::string UnusableUpgradeFileHint(const std::string& path, const std::string& problem)
{
    return "Tavo Calibration found the firmware upgrade file " + path + ", but " + problem +
           ".  Please choose another upgrade file with the Change button, or contact Tavo to "
           "obtain a new one.";
}

// The order of the checks matters, since the first match decides the offer. An unusable file or
// the wrong hardware line gives no button, while safe mode and an older file only warn.
UpgradeOffer EvaluateUpgrade(const UpgradeDevice& device, const CEqFirmwareFile* firmware)
{
    if (!firmware || !firmware->m_bValid)
        return {"The Tavo firmware file that you have selected failed to load.",
                UpgradeButtons::None,
                {}};
    const int fileMajor = firmware->GetMajorVersion();
    // The line check comes before safe mode: a recovery must not flash the other line's image.
    if ((device.hardware < 9 && fileMajor >= 200) || (device.hardware > 8 && fileMajor < 200))
        return {Format("Incompatable Hardware and Firmware combination. Attempting to upgrade "
                       "the Tavo firmware from v%d.%d to v%d.%d.",
                       device, *firmware),
                UpgradeButtons::None,
                {}};
    if (device.safeMode)
        return {Format("WARNING! System running in Safe Mode. Attempting to upgrade the Tavo "
                       "firmware from v%d.%d to v%d.%d.",
                       device, *firmware),
                UpgradeButtons::Next, "Safe Mode"};
    // Joins major and minor into one number: file 200.5 is 51205 and device 200.7 is 51207, so
    // this is a downgrade. Equal versions fall through to the normal upgrade.
    if (fileMajor * 256 + firmware->GetMinorVersion() < device.major * 256 + device.minor)
        return {Format("WARNING: The connected Tavo is already up to date.  It is running "
                       "firmware v%d.%d, whilst the upgrade file contains firmware v%d.%d.  "
                       "Continue with caution.",
                       device, *firmware),
                UpgradeButtons::Next, "Downgrade"};
    return {Format("This will upgrade the Tavo firmware from v%d.%d to v%d.%d.  Please click "
                   "Upgrade to continue.",
                   device, *firmware),
            UpgradeButtons::Next, "Upgrade"};
}

CUpgradeSteps::CUpgradeSteps(CLinkWrap link, const CEqFirmwareFile& firmware, IUpgradeTimer& timer,
                             Services services)
    : m_link(std::move(link)), m_firmware(firmware), m_timer(timer), m_services(std::move(services))
{
}

CUpgradeSteps::~CUpgradeSteps()
{
    StopTimer();
    // A request still out must never write into this object again.
    for (TInstancePtr<CLinkMsg>& slot : m_slots)
        if (slot && !slot->IsMsgProcessed())
            slot->Abandon();
}

const char* CUpgradeSteps::StepText(int step)
{
    static const char* const kTexts[] = {"Initializing", "Transferring new firmware to Tavo",
                                         "Saving new firmware to flash", "Restarting Tavo",
                                         "Finished"};
    return step >= 0 && step < 5 ? kTexts[step] : "";
}

const char* CUpgradeSteps::ErrorText()
{
    return "An error occurred whilst upgrading the firmware";
}

void CUpgradeSteps::Activate()
{
    m_bError = false;
    // Work sends a request only when its slot is empty, so clearing the slots lets a new run send
    // them all again.
    for (TInstancePtr<CLinkMsg>& slot : m_slots)
        slot = nullptr;
    m_nAttempts = 0;
    m_nProgress = 0;
    m_step = Initializing;
    m_timer.Start(kTimerPeriodMs);
    m_bTimer = true;
}

void CUpgradeSteps::Deactivate()
{
    StopTimer();
}

void CUpgradeSteps::StopTimer()
{
    // The flag pairs each Stop with a Start, so this may be called repeatedly, as happens when
    // Cancel is followed by Deactivate.
    if (m_bTimer)
        m_timer.Stop();
    m_bTimer = false;
}

void CUpgradeSteps::Cancel()
{
    // Only the transfer has to be cancelled on the link; in the other steps it is enough that no
    // more ticks follow.
    if (m_step == Transferring)
        m_link.UserCancelXmodem();
    StopTimer();
}

bool CUpgradeSteps::Completed(Slot slot) const
{
    return m_slots[slot] && m_slots[slot]->IsMsgProcessed();
}

RespCode CUpgradeSteps::Result(Slot slot) const
{
    // Valid only for a filled slot, so callers test Completed first.
    return m_slots[slot]->GetMsgItems().nResult;
}

CLinkMsg* CUpgradeSteps::NewRequest(Slot slot)
{
    // The slot keeps hold of the request while the link works on the raw pointer returned here.
    m_slots[slot] = new CLinkMsg;
    return m_slots[slot].get();
}

// Like a progress bar's step: past the end it starts over.
void CUpgradeSteps::Advance()
{
    m_nProgress += kBarStep;
    if (m_nProgress > 100)
        m_nProgress -= 100;
}

void CUpgradeSteps::Fail()
{
    // The step is left where it failed, and the flag makes Tick ignore any late timer call. Both
    // are settled before the callback runs.
    m_bError = true;
    StopTimer();
    if (onError)
        onError(ErrorText());
}

void CUpgradeSteps::Tick()
{
    // A tick can still arrive after the timer was stopped.
    if (!m_bTimer || m_bError)
        return;
    const Step before = m_step;
    bool ok = true;
    try {
        ok = Work();
    } catch (...) {
        // An exception from the link or a service counts as a failed step and does not reach the
        // timer's caller.
        ok = false;
    }
    if (!ok)
        Fail();
    if (m_step != before && onStepChanged)
        onStepChanged(before, m_step);
}

// False on an error.
bool CUpgradeSteps::Work()
{
    switch (m_step) {
    case Initializing:
        Advance();
        if (m_services.isFilteringOn && !m_services.isFilteringOn()) {
            // Filtering is off already; the request below still goes out once.
            m_step = Transferring;
            m_nProgress = 100;
        }
        // The request goes out once even if the step has just moved on. Its reply is awaited only
        // while the step is still Initializing, so with filtering already off the result does not
        // matter.
        if (!m_slots[FilterSlot]) {
            m_link.FilterEnable(0, 0, NewRequest(FilterSlot));
        } else if (m_step == Initializing && Completed(FilterSlot)) {
            if (Result(FilterSlot) != RC_OK)
                return false;
            m_step = Transferring;
            m_nProgress = 100;
        }
        return true;
    case Transferring:
        if (!m_slots[WriteSlot]) {
            // Only whole 32-bit words are sent. They are kept in a member so that the pointer
            // given to WriteProg stays valid after this tick returns.
            const std::size_t words = m_firmware.m_data.size() / 4;
            m_words.assign(words, 0);
            // With no words there may be no buffer to copy from.
            if (words)
                std::memcpy(m_words.data(), m_firmware.m_data.data(), words * 4);
            m_link.WriteProg(static_cast<int>(words), 1, m_words.data(), NewRequest(WriteSlot));
        } else if (Completed(WriteSlot)) {
            if (Result(WriteSlot) != RC_OK)
                return false;
            sLinkInfo info;
            // A good reply to the write does not end the transfer. The link's progress is polled
            // on each tick until it reaches 100, and only then does the transfer error decide
            // whether saving may start.
            m_link.GetLinkInfo(info);
            // The clamp is for the bar only; the test below uses the raw value.
            m_nProgress = std::clamp(info.nXmdmProgress, 0, 100);
            if (info.nXmdmProgress >= 100) {
                if (info.nXmdmError != XE_NONE)
                    return false;
                m_step = Saving;
            }
        }
        return true;
    case Saving:
        Advance();
        if (!m_slots[SaveSlot]) {
            // Reached only after a transfer without error, so a broken image is not saved.
            m_link.SaveToFlash(1, NewRequest(SaveSlot));
        } else if (Completed(SaveSlot)) {
            if (Result(SaveSlot) != RC_OK)
                return false;
            m_nProgress = 100;
            m_step = Restarting;
        }
        return true;
    case Restarting:
        // Runs on each tick of this step, so the service must tolerate repeated calls.
        if (m_services.markFirmwarePromptShown)
            m_services.markFirmwarePromptShown();
        Advance();
        if (!m_slots[ResetSlot]) {
            m_link.Reset(NewRequest(ResetSlot));
            return true;
        }
        if (!Completed(ResetSlot))
            return true;
        // The device restarts without answering: a reply means it did not restart.
        if (Result(ResetSlot) != RC_RESPONSE_TIMEOUT)
            return false;
        if (!m_slots[TestSlot]) {
            // Each test command sent counts, the repeats after RC_NOT_SENT included, so a device
            // that does not come back ends in an error after kMaxTestAttempts tries.
            if (++m_nAttempts > kMaxTestAttempts)
                return false;
            // Any result other than RC_NOT_SENT ends the wait, because it shows that the link did
            // send the command.
            m_link.TestCmd(NewRequest(TestSlot));
        } else if (Completed(TestSlot)) {
            // Not sent: the link is still finding the restarted device; ask again next tick.
            if (Result(TestSlot) == RC_NOT_SENT)
                m_slots[TestSlot] = nullptr;
            else
                m_step = Finished;
        }
        return true;
    // Takes a tick of its own, so that onStepChanged reports Finished before Done. The timer is
    // stopped here because nothing is left to poll.
    case Finished:
        m_nProgress = 100;
        StopTimer();
        m_step = Done;
        return true;
    case Done:
        return true;
    }
    return true;
}
