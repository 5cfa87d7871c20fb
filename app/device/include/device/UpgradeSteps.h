#pragma once

// The firmware upgrade without windows: which firmware file fits the connected device, what the
// welcome page offers for it, and the progress page's step machine that sends the image and
// restarts the device. The machine never blocks: each tick looks at the requests it sent.

#include "device/EqFirmwareFile.h"

#include "common/InstancePtr.h"
#include "link/LinkMsg.h"
#include "link/LinkWrap.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

// "eqf3.kwt", "eqf.kwt" or "eqf2.kwt" by the device's hardware version.
std::string UpgradeFileName(int hardwareVersion);

// The first folder (non-empty ones only) that holds `name`, combined with it; empty when none.
std::string FindUpgradeFile(const std::vector<std::string>& folders, const std::string& name);

// Reads the file into `firmware`; false (and `firmware` not valid) when it cannot be read or is
// damaged, with what is wrong with it in `problem` when given.
bool LoadUpgradeFile(const std::string& path, CEqFirmwareFile& firmware,
                     std::string* problem = nullptr);

enum class UpgradeButtons { None, Next };

struct UpgradeOffer
{
    std::string hint;
    UpgradeButtons buttons = UpgradeButtons::None;
    std::string nextLabel; // "Upgrade", "Downgrade" or "Safe Mode" when Next is offered
};

struct UpgradeDevice
{
    int major = 0, minor = 0, hardware = 0;
    bool safeMode = false;
};

// What the welcome page says and offers for a loaded (or failed) file. A file for the other
// hardware line is refused in every mode, safe mode included.
UpgradeOffer EvaluateUpgrade(const UpgradeDevice& device, const CEqFirmwareFile* firmware);
// The hint when no file was found.
std::string NoUpgradeFileHint();
// The hint when the file found could not be used, with the problem LoadUpgradeFile gave.
std::string UnusableUpgradeFileHint(const std::string& path, const std::string& problem);

// The progress page's timer, so that tests drive the ticks themselves.
class IUpgradeTimer
{
public:
    virtual ~IUpgradeTimer() = default;
    virtual void Start(int periodMs) = 0;
    virtual void Stop() = 0;
};

class CUpgradeSteps
{
public:
    enum Step { Initializing, Transferring, Saving, Restarting, Finished, Done };
    static constexpr int kTimerPeriodMs = 500;
    static constexpr int kMaxTestAttempts = 20;
    static constexpr int kBarStep = 7;

    struct Services
    {
        std::function<bool()> isFilteringOn;
        std::function<void()> markFirmwarePromptShown;
    };

    // `firmware` must outlive the machine; the link wrap is the machine's own.
    CUpgradeSteps(CLinkWrap link, const CEqFirmwareFile& firmware, IUpgradeTimer& timer,
                  Services services);
    ~CUpgradeSteps();
    CUpgradeSteps(const CUpgradeSteps&) = delete;
    CUpgradeSteps& operator=(const CUpgradeSteps&) = delete;

    // The page became active: step 0, no error, no requests, the timer running.
    void Activate();
    void Deactivate();
    void Tick();
    // Cancel of the sheet: a running transfer is cancelled first.
    void Cancel();

    Step CurrentStep() const { return m_step; }
    bool HasError() const { return m_bError; }
    int Progress() const { return m_nProgress; }
    int TestAttempts() const { return m_nAttempts; }
    bool TimerRunning() const { return m_bTimer; }
    bool CanFinish() const { return m_step == Done; }
    // Called once when a step fails; the text to show the user.
    std::function<void(const std::string&)> onError;
    // Called when the current step changes (old, new).
    std::function<void(int, int)> onStepChanged;

    static const char* StepText(int step);
    static const char* ErrorText();

private:
    enum Slot { FilterSlot, WriteSlot, SaveSlot, TestSlot, ResetSlot, kSlots };
    bool Work();
    bool Completed(Slot slot) const;
    RespCode Result(Slot slot) const;
    CLinkMsg* NewRequest(Slot slot);
    void Advance();
    void StopTimer();
    void Fail();

    CLinkWrap m_link;
    const CEqFirmwareFile& m_firmware;
    std::vector<int> m_words; // the image as words, alive while the transfer may read it
    IUpgradeTimer& m_timer;
    Services m_services;
    std::array<TInstancePtr<CLinkMsg>, kSlots> m_slots;
    Step m_step = Initializing;
    bool m_bError = false;
    bool m_bTimer = false;
    int m_nAttempts = 0;
    int m_nProgress = 0;
};
