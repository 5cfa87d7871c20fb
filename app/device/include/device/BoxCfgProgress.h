#pragma once

// What the configuration progress dialog shows and does, without the window: it lists the
// job's display stages, starts the worker, polls its stage and progress, marks the failing
// stage, and at the end offers OK or asks to be closed a second later. Destroying it cancels
// the worker.
#include "device/BoxCfgProcess.h"

#include "common/InstancePtr.h"

#include <functional>
#include <string>
#include <vector>

class CBoxCfgProgress
{
public:
    static constexpr int kStepLines = 5;
    static constexpr DWORD kPollMs = 200;
    static constexpr DWORD kCloseDelayMs = 1000;

    enum class StepState
    {
        Pending,
        Current,
        Failed,
        Done,
    };

    explicit CBoxCfgProgress(IBoxCfgClock* clock = nullptr);
    ~CBoxCfgProgress();
    CBoxCfgProgress(const CBoxCfgProgress&) = delete;
    CBoxCfgProgress& operator=(const CBoxCfgProgress&) = delete;

    // The worker whose job is shown; the controller holds one reference until it goes.
    void SetWorker(CBoxCfgProcess* worker);
    CBoxCfgProcess* GetWorker() const { return m_worker.get(); }
    // The I/O manager's part: read the device's EQ again after a failure, forget its device
    // state after success.
    std::function<void()> m_onRereadEq;
    std::function<void()> m_onResetDeviceState;

    // The dialog is being initialised: throws CSorvanException (missing object) without a
    // worker.
    void Init();
    // Every 200 ms while polling or while a close is pending.
    void OnTimer();
    // The window goes: the job is cancelled.
    void OnDestroy();

    int GetStepCount() const { return static_cast<int>(m_texts.size()); }
    const std::string& GetStepText(int step) const { return m_texts.at(static_cast<std::size_t>(step)); }
    StepState GetStepState(int step) const;
    // The line as drawn: a failed step ends with " (Error)".
    std::string GetStepLine(int step) const;
    int GetCurrentStep() const { return m_nCurrent; }
    int GetProgressPosition() const { return m_nProgress; }
    bool HasError() const { return m_bError; }
    bool IsPolling() const { return m_bPolling; }
    bool IsCompleted() const { return m_bCompleted; }
    bool IsOkShown() const { return m_bOk; }
    bool IsCancelShown() const { return m_bCancel; }
    bool NeedsTimer() const { return m_bPolling || m_closeAt != 0; }
    // Close-when-done: the window closes itself a second after success.
    void SetCloseWhenDone(bool on) { m_bCloseWhenDone = on; }
    bool GetCloseWhenDone() const { return m_bCloseWhenDone; }
    bool WantsClose() const { return m_bWantsClose; }

private:
    IBoxCfgClock* m_pClock;
    TInstancePtr<CBoxCfgProcess> m_worker;
    std::vector<std::string> m_texts;
    int m_nCurrent = 0;
    int m_nProgress = 0;
    bool m_bError = false;
    bool m_bPolling = false;
    bool m_bCompleted = false;
    bool m_bOk = false;
    bool m_bCancel = true;
    bool m_bCloseWhenDone = false;
    bool m_bWantsClose = false;
    bool m_bDestroyed = false;
    std::uint64_t m_closeAt = 0;
};
