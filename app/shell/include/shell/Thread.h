#pragma once

// The base of the program's background workers: a named, reference-counted object with a wake
// event, a command word, stage and progress, cancel, stop and busy flags, the error text, and a
// list of command ids that it posts to its owner at the end of a pass.
//
// Lock order. The thread-state lock is the innermost lock of the program: nothing is taken while
// it is held (posts leave it first), so a worker may take it under the numerical lock or under
// its own class lock, and the user-interface thread under any of its locks. Reference counts do
// not take it: the last Release runs the destructor, which takes the numerical lock and the
// worker's class lock.
//
// Commands. SetCommand stores a command, wakes the worker and returns the one before; the worker
// reads it with GetCommand, which takes no lock. A negative command ends a worker's loop, and
// kStopCommand is final: no later command replaces it. A worker may name some commands requests
// that run to their end (IsRunToEnd): while one is current, a command set meanwhile only becomes
// the command to resume, and another request replaces it with the command to resume still the
// one from before both. The worker ends a request with EndRunToEnd, Cancel drops it, and either
// makes the command to resume current again. A failed stage idles the worker (IdleCommand). The
// command, the command to resume and the request's start (stage 0) change under the state lock,
// so IsRunToEnd, which is called under it, takes no lock.
#include "common/Instance.h"
#include "shell/WorkerNotify.h"
#include "win/Sync.h"
#include "win/Thread.h"

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The kinds of error a stage tells apart.
enum StageErrorKind : unsigned {
    kRunTimeError = 1, // numrt::Error
    kArrayError = 2,   // CMklException
    kFileError = 4,    // CException (files and archives)
    kOtherError = 8,
    kAnyError = 15,
};

// What a stage reports when an exception leaves it: `format` with the error's text (after the
// position, or the two positions, when there are), or `unknown` for an error of no known kind.
// A stage may catch fewer kinds (the others leave it as they came), name fewer kinds by their
// text, or give the array library's errors a format of their own. A stage with neither text
// drops the error: a step that may fail without harm.
struct StageError
{
    const char* format;
    const char* unknown;
    int position = -1;
    std::optional<int> second = std::nullopt;
    const char* arrayFormat = nullptr;
    unsigned known = kRunTimeError | kArrayError;
    unsigned caught = kAnyError;
};

// The command that ends a worker for good.
inline constexpr int kStopCommand = -2;

// Busy and idle of a worker, posted to the main window.
inline constexpr UINT ID_WORKER_BUSY = 36001;
inline constexpr UINT ID_WORKER_IDLE = 36002;

class CThread : public CInstance
{
public:
    explicit CThread(std::string name);
    ~CThread() override;

    // FALSE when a worker thread is running already.
    virtual BOOL Start(int priority = THREAD_PRIORITY_NORMAL);
    virtual void Cancel();
    virtual void Stop(BOOL cancelToo);
    // Stage -100 is the current stage.
    virtual std::string GetStageText(int stage);
    virtual int GetStageCount();
    virtual int GetProgress();
    // The stage as the worker shows it; the base shows the stored stage number.
    virtual int GetStage() const;
    // Stores the command (see "Commands" above), wakes the worker and returns the previous
    // command. A worker that does more on a command overrides it and calls the base.
    virtual UINT SetCommand(UINT command);
    int SetCommand(int command) { return static_cast<int>(SetCommand(static_cast<UINT>(command))); }

    std::int32_t AddRef() override;
    std::int32_t Release() override;

    BOOL IsRunning() const;
    int IsCancelled() const { return m_nCancel.load(); }
    // Clears the cancel flag: a worker does so before it waits for its next request.
    virtual void ClearCancel();
    int IsStopped() const;
    int GetCommand() const { return m_nCommand.load(); }
    int GetCommandToResume() const;
    // A request is current and not cancelled.
    BOOL IsRunToEndPending() const;
    // The stored stage number.
    int GetStageNumber() const { return m_nStage.load(); }
    const std::string& GetName() const { return m_strName; }

    std::string GetErrorText() const;
    void SetOwner(CommandTargetId owner) { m_owner.store(owner); }
    CommandTargetId GetOwner() const { return m_owner.load(); }

    // Stores stage and percent, then pauses 200 ms outside the lock so that a worker reports at
    // most five times a second.
    void SetProgress(int stage, int percent);
    // TRUE when the wake event came within 5000 ms.
    BOOL WaitForWake(DWORD timeoutMs = 5000);
    void SetBusy(BOOL busy);
    BOOL IsBusy() const;
    void AddNotify(UINT id);
    // Posts the queued ids in order to the target (none for kNoTarget), then empties the list.
    void PostNotifies(CommandTargetId target);
    // The same to the owner.
    void PostNotifies() { PostNotifies(GetOwner()); }
    // Posts one id to the owner at once (nothing without an owner).
    void PostToOwner(UINT id);

    // The pause of SetProgress; tests shorten it.
    static void SetProgressPause(DWORD milliseconds);

    // Runs one stage of a worker: an exception that leaves it is reported as the stage's error
    // (ReportError) and the stage answers "failed" (false, FALSE or empty).
    template <class Body> auto RunStage(const StageError& error, Body&& body) -> decltype(body())
    {
        return RunStage([&error] { return error; }, std::forward<Body>(body));
    }
    // The same, with the error made when the stage fails: its positions are where it was then.
    template <class MakeError, class Body>
    requires std::is_invocable_r_v<StageError, MakeError&>
    auto RunStage(MakeError&& error, Body&& body) -> decltype(body())
    {
        using Result = decltype(body());
        try {
            return body();
        } catch (...) {
            FailStage(error(), std::current_exception());
        }
        if constexpr (!std::is_void_v<Result>)
            return Result{};
    }
    // The error's text as the stage reports it.
    static std::string StageErrorText(const StageError& error, std::exception_ptr exception);
    // Reports the error (nothing for a stage without texts); one of a kind the stage does not
    // catch is thrown again.
    void FailStage(const StageError& error, std::exception_ptr exception);

protected:
    virtual void OnError(std::exception_ptr error) = 0;
    virtual void Run() = 0;

    // Whether a command is a request that runs to its end; none is in the base. Called under
    // the state lock: it takes no lock.
    virtual bool IsRunToEnd(int command) const;
    // The request `command` is served: the command to resume is current again. FALSE when it is
    // no longer current (cancelled, replaced or stopped), which leaves the command as it is.
    BOOL EndRunToEnd(int command);
    // A stage failed: the worker idles with command 0 (a negative command stays).
    void IdleCommand();
    // Wakes the worker with its command unchanged.
    void Wake();

    // Stage and progress without the reporting pause.
    void StoreProgress(int stage, int percent);
    void StoreProgressValue(int percent) { m_nProgress.store(percent); }
    void SetStage(int stage) { m_nStage.store(stage); }
    // Stores the stage and returns the one before.
    int ExchangeStage(int stage) { return m_nStage.exchange(stage); }
    void SetErrorText(std::string text);
    void ClearErrorText() { SetErrorText({}); }
    // A stage failed: the base keeps the first error text until it is cleared; workers add
    // their own error state and notification.
    virtual void ReportError(const std::string& text);

private:
    DWORD ThreadProcedure();

    CEvent m_wakeEvent{FALSE, FALSE};
    // Written under the state lock, read without it.
    std::atomic<int> m_nCommand{0};
    int m_nResume = 0;
    std::atomic<int> m_nProgress{0};
    std::atomic<int> m_nStage{0};
    std::atomic<int> m_nCancel{0};
    int m_nStop = 0;
    const std::string m_strName;
    std::shared_ptr<CWinThread> m_pThread;
    int m_nBusy = 0;
    std::vector<UINT> m_notifies;
    std::string m_strError;
    std::atomic<CommandTargetId> m_owner{kNoTarget};
};
