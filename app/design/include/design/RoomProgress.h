#pragma once

// The room progress dialog without its window: every period it reads the room worker's stage
// and moves a cycling bar and the step lines; Cancel waits until the worker has taken the
// request. The clock is given so that tests step time themselves.
#include <chrono>
#include <functional>
#include <string>

inline constexpr char kRoomProgressTitle[] = "Calculating correction";
inline constexpr char kRoomStepPrepare[] = "Prepare measurement data";
inline constexpr char kRoomStepCalibrate[] = "Calibrating magnitude response";
inline constexpr char kRoomStepFinished[] = "Finished";
inline constexpr char kRoomProgressError[] = "An error occured when processing.";

// What the dialog reads of the worker, and its one request.
struct RoomProgressWorker
{
    std::function<int()> state;
    // The cancel request is still set (the worker has not reached its wait since).
    std::function<bool()> cancelPending;
    std::function<void()> cancel;
};

class CRoomProgressModel
{
public:
    using Clock = std::function<std::chrono::milliseconds()>;
    static constexpr std::chrono::milliseconds kPeriod{200};
    static constexpr int kSteps = 3;

    explicit CRoomProgressModel(RoomProgressWorker worker, Clock clock = SteadyClock);
    static std::chrono::milliseconds SteadyClock();

    // The timer starts now.
    void Start();
    // Runs every tick that fell due since the last; false when none did.
    bool Poll();
    // One tick; an exception of the worker's getters propagates (the window reports it).
    void Tick();
    // Cancel: closes at once when the worker's request is already clear.
    void Cancel();

    void SetCloseWhenDone(bool close) { m_bCloseWhenDone = close; }
    int Progress() const { return m_nProgress; }
    int Step() const { return m_nStep; }
    // The lowest step whose line changed since the last call, and the highest; -1 for none.
    std::pair<int, int> TakeChangedSteps();
    const std::string& StepText(int step) const;
    bool TimerRunning() const { return m_bTimer; }
    bool ShouldClose() const { return m_bClose; }
    bool IsCancelRequested() const { return m_bCancelRequested; }
    // After the worker finished: Cancel gives way to OK, unless the dialog closes when done.
    bool ShowsOk() const { return m_bShowOk; }

private:
    void MarkChanged(int from, int to);

    RoomProgressWorker m_worker;
    Clock m_clock;
    std::chrono::milliseconds m_next{0};
    int m_nProgress = 0;
    int m_nStep = 0;
    std::string m_texts[kSteps] = {kRoomStepPrepare, kRoomStepCalibrate, kRoomStepFinished};
    bool m_bTimer = false;
    bool m_bClose = false;
    bool m_bCancelRequested = false;
    bool m_bCloseWhenDone = false;
    bool m_bShowOk = false;
    int m_nChangedFrom = -1;
    int m_nChangedTo = -1;
};
