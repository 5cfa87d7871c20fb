/*
 * Runs the write, export and read jobs of a configuration on a worker thread and reports their
 * progress. SetCommand stores a job or queues it behind the running one, Run wakes and calls
 * RunPass, and RunPass carries the job out and then brings up the next. Job number, flags and
 * queue are guarded by m_jobLock, which is released while a job works. Each job is a chain of
 * stages that ends at the first failure or cancellation. The stages work on members that
 * LoadFromModel fills, so that has to succeed before a write or an export is set.
 */
#include "device/BoxCfgProcess.h"

#include "device/DeviceJobCounter.h"
#include "shell/WorkerNotify.h"

#include <chrono>
#include <thread>

namespace {

constexpr int kStageError = -1;
constexpr int kStageFinished = -2;
// An argument for GetStageText, meaning the stage reached now; it is not a stage itself.
constexpr int kStageTextCurrent = -100;

// The stage texts of the string table, by id.
const char* StringText(int id)
{
    switch (id) {
    case 303:
        return "An error occured whilst writing to the Tavo";
    case 381:
        return "Creating the combined filter sets";
    case 382:
        return "Configuration complete";
    case 386:
        return "Initializing";
    case 387:
        return "Compressing the filters";
    case 391:
        return "Saving filters to the Tavo";
    case 407:
        return "Decompressing the filters";
    case 429:
        return "Loading filters from the Tavo";
    case 51550:
        return "Filter read complete";
    default:
        return "";
    }
}

class CSystemClock final : public IBoxCfgClock
{
public:
    void Sleep(DWORD milliseconds) override
    {
        // Zero gives up the time slice without a set wait.
        if (milliseconds == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    std::uint64_t NowMs() override
    {
        // A steady clock, so a change of the system time can't make an interval negative. The
        // values are good for differences, not as a time of day.
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
};

} // namespace

IBoxCfgClock& SystemBoxCfgClock()
{
    // Built on first use and shared by the workers that were given no clock of their own.
    static CSystemClock clock;
    return clock;
}

// A null clock or call table selects the default. The clock is kept by pointer, so one passed in
// must outlive the worker.
CBoxCfgProcess::CBoxCfgProcess(IBoxCfgLink* link, IBoxCfgHost* host, IBoxCfgClock* clock,
                               IRindleCalls* calls)
    : CThread("BoxCfgThread"), m_pLink(link), m_pHost(host),
      m_pClock(clock ? clock : &SystemBoxCfgClock()), m_calls(calls ? *calls : GetRindleCalls()),
      m_bankNameArea(kBankNameBytes, 0)
{
}

CBoxCfgProcess::~CBoxCfgProcess()
{
    // Arrays go under the numerical lock, and a holder never leaves it held.
    CNumericLockScope lock;
    for (ProfileState& p : m_profiles)
        p = ProfileState{};
    for (numrt::Array& f : m_filters)
        f = numrt::Array();
    LeaveAll();
}

// Returns the job number held before the call. When the new job is queued, that number stays the
// current one.
UINT CBoxCfgProcess::SetCommand(UINT job)
{
    std::lock_guard<std::mutex> lock(m_jobLock);
    const UINT previous = m_nJob;
    if (m_bRunning) {
        // Never two jobs at once: this one runs when the running one has ended.
        m_pending.push_back(job);
        return previous;
    }
    m_bDone = false;
    m_bRunning = false;
    ClearCancel();
    m_nJob = job;
    // Wakes the thread after the flags and the number are set. RunPass needs the same lock, so it
    // can't see them half changed.
    CThread::SetCommand(job);
    return previous;
}

// Progress and error text are cleared before the start, so that nothing the new thread reports is
// wiped out.
void CBoxCfgProcess::StartThread()
{
    if (IsRunning())
        return;
    StoreProgress(0, 0);
    ClearErrorText();
    Start(THREAD_PRIORITY_NORMAL);
}

void CBoxCfgProcess::Cancel()
{
    // Cleared when the cancelled job has ended or a new one is set.
    CThread::Cancel();
}

UINT CBoxCfgProcess::GetJob() const
{
    std::lock_guard<std::mutex> lock(m_jobLock);
    return m_nJob;
}

BOOL CBoxCfgProcess::IsJobRunning() const
{
    std::lock_guard<std::mutex> lock(m_jobLock);
    return m_bRunning ? TRUE : FALSE;
}

BOOL CBoxCfgProcess::IsJobDone() const
{
    std::lock_guard<std::mutex> lock(m_jobLock);
    return m_bDone ? TRUE : FALSE;
}

void CBoxCfgProcess::SetExportFileName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_exportLock);
    m_strExportName = name;
}

std::string CBoxCfgProcess::GetExportFileName() const
{
    std::lock_guard<std::mutex> lock(m_exportLock);
    return m_strExportName;
}

int CBoxCfgProcess::GetStageCount()
{
    switch (GetJob()) {
    case kJobWrite:
        return 5;
    case kJobExport:
        return 2;
    case kJobRead:
        return 3;
    default:
        return 0;
    }
}

// Translates the internal stage into the zero-based step shown for the job. In a write, 2 becomes
// 1 and the finished mark becomes 4, the last of the five counted by GetStageCount; stage 1 falls
// to the default, 0.
int CBoxCfgProcess::GetStage() const
{
    const int stage = GetStageNumber();
    if (stage == kStageError && GetJob() >= kJobWrite && GetJob() <= kJobRead)
        return -1;
    switch (GetJob()) {
    case kJobWrite:
        switch (stage) {
        case 2:
            return 1;
        case 3:
            return 2;
        case 4:
            return 3;
        case kStageFinished:
            return 4;
        default:
            return 0;
        }
    case kJobExport:
        return stage == kStageFinished ? 1 : 0;
    case kJobRead:
        return stage == 5 ? 1 : (stage == kStageFinished ? 2 : 0);
    default:
        return 0;
    }
}

std::string CBoxCfgProcess::GetStageText(int stage)
{
    // One row per job in the order write, export, read, and one column per shown step. Read at
    // step 1 gives id 407, "Decompressing the filters". Zeros fill the unused places, which the
    // stage count keeps out of reach.
    static constexpr int kTexts[3][5] = {
        {386, 381, 387, 391, 382},
        {381, 382, 0, 0, 0},
        {429, 407, 51550, 0, 0},
    };
    const UINT job = GetJob();
    // Also keeps job - 1 inside the table.
    if (job < kJobWrite || job > kJobRead)
        return "";
    if (stage == kStageTextCurrent)
        stage = GetStage();
    if (stage == -1)
        return StringText(303);
    if (stage < 0 || stage >= GetStageCount())
        return "";
    return StringText(kTexts[job - 1][stage]);
}

// Waits after storing, so every call costs the job 200 ms; SetProgressValue stores without waiting
// and suits the small steps.
void CBoxCfgProcess::SetProgressStage(int stage, int value)
{
    StoreProgress(stage, value);
    // At most five reports a second.
    m_pClock->Sleep(200);
}

void CBoxCfgProcess::SetProgressValue(int value)
{
    StoreProgressValue(value);
}

// With error FALSE it just clears the text. Otherwise text and stage are stored before the message
// is posted, so that the owner finds both when it reacts.
void CBoxCfgProcess::SetError(const std::string& text, BOOL error)
{
    if (!error) {
        ClearErrorText();
        return;
    }
    SetErrorText(text);
    SetStage(kStageError);
    PostToOwner(ID_BOXCFG_FAILED);
}

void CBoxCfgProcess::ReportDeviceError(const char* prefix, RespCode code)
{
    SetError(std::string(prefix) + GetCorvelErrorType(code));
}

void CBoxCfgProcess::OnError(std::exception_ptr)
{
    SetError("Unhandled exception in Tavo Config thread");
}

void CBoxCfgProcess::Run()
{
    while (!IsStopped()) {
        m_pClock->Sleep(0);
        SetBusy(FALSE);
        // A wait that times out leads to RunPass as well, which doesn't repeat a job already
        // marked done.
        WaitForWake(5000);
        if (IsStopped())
            break;
        RunPass();
    }
}

// Chooses the job under the lock, works without it and takes it again to settle the flags. The
// device counter is raised for the length of the pass and lowered on both ways out.
void CBoxCfgProcess::RunPass()
{
    std::unique_lock<std::mutex> lock(m_jobLock);
    const UINT job = m_nJob;
    if (job < kJobWrite || job > kJobRead)
        return;
    DeviceJobCounter::Increment();
    try {
        if (!m_bDone) {
            // Set before the lock is released: from here on SetCommand queues instead of replacing
            // the job.
            m_bRunning = true;
            lock.unlock();
            SetBusy(TRUE);
            const BOOL ok = RunJob(job);
            if (ok && !Cancelled()) {
                SetProgressStage(kStageFinished, 100);
                SetBusy(FALSE);
            }
            lock.lock();
            // Asked a second time, because a cancellation may have arrived during the wait in
            // SetProgressStage.
            if (ok && !Cancelled())
                m_bDone = true;
        }
    } catch (...) {
        // The exception can arrive with the lock held or released, and the flags below need it
        // held.
        if (!lock.owns_lock())
            lock.lock();
        DeviceJobCounter::Decrement();
        m_bRunning = false;
        m_bDone = true;
        ClearCancel();
        throw;
    }
    DeviceJobCounter::Decrement();
    if (m_bRunning) {
        // Holds for failed jobs too, so they are not run again at the next wake.
        m_bDone = true;
        m_bRunning = false;
    }
    if (Cancelled()) {
        SetBusy(FALSE);
        m_bDone = true;
        // Used up here, or the next job would end at its first stage.
        ClearCancel();
    }
    // Jobs waiting are taken in the order they were set, one per pass; the wake makes Run come
    // round again for it.
    if (!m_pending.empty()) {
        m_nJob = m_pending.front();
        m_pending.pop_front();
        m_bDone = false;
        StoreProgress(0, 0);
        ClearErrorText();
        CThread::SetCommand(m_nJob);
    }
}

BOOL CBoxCfgProcess::RunJob(UINT job)
{
    switch (job) {
    case kJobWrite:
        return RunWriteJob();
    case kJobExport:
        return RunExportJob();
    case kJobRead:
        return RunReadJob();
    default:
        return FALSE;
    }
}

// Cancellation is looked at after each stage, so a stage that has begun runs until it returns.
BOOL CBoxCfgProcess::RunStages(std::initializer_list<Stage> stages)
{
    for (Stage stage : stages)
        if (!stage(*this) || Cancelled())
            return FALSE;
    return TRUE;
}

// The numbers passed are each stage's share of the progress bar, which starts from 0 at every
// SetProgressStage: 10 + 45 + 45 make 100 in the first group.
BOOL CBoxCfgProcess::RunWriteJob()
{
    SetProgressStage(1, 0);
    if (!RunStages({[](CBoxCfgProcess& w) { return w.CheckDevice(10); },
                    [](CBoxCfgProcess& w) { return w.MakeCrossovers(45); },
                    [](CBoxCfgProcess& w) { return w.MakeEqualisers(45); }}))
        return FALSE;
    SetProgressStage(2, 0);
    if (!RunStages({[](CBoxCfgProcess& w) { return w.CombineFilters(40); },
                    [](CBoxCfgProcess& w) { return w.BankAlign(10); },
                    [](CBoxCfgProcess& w) { return w.CheckConstraints(5); },
                    [](CBoxCfgProcess& w) { return w.SResample(40); },
                    [](CBoxCfgProcess& w) { return w.stateSaveToMkl(5); }}))
        return FALSE;
    SetProgressStage(3, 0);
    if (!RunStages({[](CBoxCfgProcess& w) { return w.InitFlashImage(10); },
                    [](CBoxCfgProcess& w) { return w.CompressFilters(60); },
                    [](CBoxCfgProcess& w) { return w.WriteBankNames(20); },
                    [](CBoxCfgProcess& w) { return w.DumpFlashImage(10); }}))
        return FALSE;
    SetProgressStage(4, 0);
    if (m_boxInfo.IsZvA() && !RunStages({[](CBoxCfgProcess& w) { return w.SaveWriteCopy(); }}))
        return FALSE;
    if (!RunStages({[](CBoxCfgProcess& w) { return w.WriteToDevice(80); }}))
        return FALSE;
    m_pClock->Sleep(5);
    // Posted while the job is still running; FinishWrite comes after it and can still fail.
    PostToOwner(ID_BOXCFG_RESULTS);
    return RunStages({[](CBoxCfgProcess& w) { return w.FinishWrite(30); }});
}

BOOL CBoxCfgProcess::RunExportJob()
{
    SetProgressStage(2, 0);
    if (!RunStages({[](CBoxCfgProcess& w) { return w.MakeCrossovers(10); },
                    [](CBoxCfgProcess& w) { return w.MakeEqualisers(10); },
                    [](CBoxCfgProcess& w) { return w.CombineFilters(10); },
                    [](CBoxCfgProcess& w) { return w.BankAlign(10); },
                    [](CBoxCfgProcess& w) { return w.CheckConstraints(10); },
                    [](CBoxCfgProcess& w) { return w.stateSaveToMkl(10); }}))
        return FALSE;
    // Without a file name the job ends with the computed filters. With one, resampling comes after
    // stateSaveToMkl, whereas the write job does it before.
    if (!GetExportFileName().empty() &&
        !RunStages({[](CBoxCfgProcess& w) { return w.SResample(10); },
                    [](CBoxCfgProcess& w) { return w.InitFlashImage(10); },
                    [](CBoxCfgProcess& w) { return w.CompressFilters(10); },
                    [](CBoxCfgProcess& w) { return w.WriteBankNames(5); },
                    [](CBoxCfgProcess& w) { return w.DumpFlashImage(4); },
                    [](CBoxCfgProcess& w) { return w.ExportImage(1); }}))
        return FALSE;
    m_pClock->Sleep(200);
    PostToOwner(ID_BOXCFG_RESULTS);
    return TRUE;
}

BOOL CBoxCfgProcess::RunReadJob()
{
    SetProgressStage(1, 0);
    // A second count on top of the one from RunPass, held just while the device is being read and
    // given back before decompression.
    DeviceJobCounter::Increment();
    BOOL ok = FALSE;
    try {
        ok = PrepareRead(1) && !Cancelled() && ReadFilters(99) && !Cancelled();
    } catch (...) {
        DeviceJobCounter::Decrement();
        throw;
    }
    DeviceJobCounter::Decrement();
    if (!ok)
        return FALSE;
    // Stage 5 is the number GetStage shows as step 1 of a read.
    SetProgressStage(5, 0);
    if (!DecompressFilters(100) || Cancelled())
        return FALSE;
    PostToOwner(ID_BOXCFG_RESULTS);
    return TRUE;
}

// Stands first in the write job, so the later stages can count on these limits: names of 256, at
// most 4 banks and exactly 6 channels. The first test that fails sets the error and ends the job.
BOOL CBoxCfgProcess::CheckDevice(int weight)
{
    if (!m_pLink || !m_pLink->IsLinkOK()) {
        SetError("No connection to the Tavo");
        return FALSE;
    }
    if (m_boxInfo.GetBankNameSize() != 256) {
        SetError("Invalid Profile name size");
        return FALSE;
    }
    if (m_boxInfo.GetNumBanks() > 4) {
        SetError("Invalid number of profiles");
        return FALSE;
    }
    if (m_boxInfo.GetNumChannels() != 6) {
        SetError("Invalid number of output channels");
        return FALSE;
    }
    if (Rate() == 96000 && !m_boxInfo.Supports96kFiltering()) {
        SetError("96kHz filtering not supported on this Tavo");
        return FALSE;
    }
    SetProgressValue(GetProgress() + weight);
    return TRUE;
}
