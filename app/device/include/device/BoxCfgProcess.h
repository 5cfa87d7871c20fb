#pragma once

// The configuration worker "BoxCfgThread": turns a device configuration into one filter per
// profile and output, packs them with the profiles' bank names into the device's filter-flash
// image, sends the image and the parametric equalisers to the device, exports the image, and
// reads a configuration back. It reports only through its stage, progress and error text, which
// the progress dialog polls, and through two commands posted to its owner.
//
// Jobs: 1 write to the device, 2 compute (and export when an export name is set), 3 read from
// the device. A job set while another runs is queued and runs after it.
#include "device/BoxCfgBankName.h"
#include "device/BoxCfgServices.h"
#include "device/KwtFlashBlock.h"
#include "device/ZefFlashBlock.h"
#include "device/ZvATweaks.h"
#include "link/BoxInfo.h"
#include "link/LinkMsg.h"
#include "shell/NumericLock.h"
#include "shell/RindleCalls.h"
#include "shell/Thread.h"

#include <numrt/Array.h>

#include <array>
#include <atomic>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Posted to the owner: a job failed (the error text says why), and results are ready.
inline constexpr UINT ID_BOXCFG_FAILED = 35004;
inline constexpr UINT ID_BOXCFG_RESULTS = 13234;

class CBoxCfgProcess : public CThread, public CMatlabContext
{
public:
    static constexpr int kProfiles = 4;
    static constexpr int kOutputs = 6;
    static constexpr int kEqPoints = 10;
    static constexpr int kBankNameBytes = 1024;

    enum Job : UINT {
        kJobWrite = 1,
        kJobExport = 2,
        kJobRead = 3,
    };

    // The worker keeps the pointers; they must outlive it. A null clock is the real one, null
    // calls the process-wide library.
    CBoxCfgProcess(IBoxCfgLink* link, IBoxCfgHost* host, IBoxCfgClock* clock = nullptr,
                   IRindleCalls* calls = nullptr);
    ~CBoxCfgProcess() override;

    // On the user-interface thread before every job; FALSE: the job must not be started.
    BOOL LoadFromModel(IBoxCfgOwner* owner);
    // Stores the results of the last job into the configuration (on 13234).
    void WriteBackResults(IBoxCfg* config);

    // The job's command: queued behind a running job. Returns the previous job.
    UINT SetJob(UINT job) { return SetCommand(job); }
    UINT SetCommand(UINT job) override;
    // Starts the thread when none runs.
    void StartThread();
    void Cancel() override;

    std::string GetStageText(int stage) override;
    int GetStageCount() override;
    // The display stage of the current job; the stage number (GetStageNumber) is -1 after an
    // error and -2 once finished.
    int GetStage() const override;
    UINT GetJob() const;
    void SetError(const std::string& text, BOOL error = TRUE);
    // Whether a job runs (LoadFromModel refuses then).
    BOOL IsJobRunning() const;
    BOOL IsJobDone() const;

    float GetSampleRate() const { return m_fSampleRate; }
    void SetSampleRate(float rate) { m_fSampleRate = rate; }
    void SetExportFileName(const std::string& name);
    std::string GetExportFileName() const;

    // Results and state the owner and the tests read.
    const CBoxInfo& GetBoxInfo() const { return m_boxInfo; }
    CFilterFlashBlock* GetFlashBlock() const { return m_pFlash; }
    const CKwtFlashBlock& GetKwtBlock() const { return m_kwt; }
    const CZefFlashBlock& GetZefBlock() const { return m_zef; }
    // The profile's final filters, one column per output.
    const numrt::Array& GetFinalFilters(int profile) const;
    // The filter cell element (profile, output, layer 1 or 2).
    const numrt::Array& GetFilter(int profile, int output, int layer) const;
    const numrt::Array& GetCrossoverFilter(int profile, int output) const;
    const _PARAMETRICDATAV1* GetEqTable() const { return &m_eqTable[0][0]; }
    const BYTE* GetBankNameArea() const { return m_bankNameArea.data(); }
    float GetPackingScale() const { return m_fScale; }

    // The loaded design state of one output and one profile side.
    struct OutputState
    {
        numrt::Array room;
        numrt::Array speaker;
        numrt::Array crossover;
        int filterRate = 48000;
        int correctionDelay = 0;
        int userDelay = 0;
        float gain = 1.0f;
        int invert = 0;
        int tweak = 0;
        double accumulatedDelay = 0;
    };
    struct SideState
    {
        std::vector<double> frequency, slope, q, method;
    };
    struct ProfileState
    {
        int mode = 0;
        int crossoverMode = 0;
        std::array<OutputState, kOutputs> outputs;
        std::array<SideState, 2> sides;
        numrt::Array eqFrequency, eqGain, eqWidth;
        double largestDelay = 0;
        numrt::Array finalFilters;
    };
    const ProfileState& GetProfile(int profile) const
    {
        return m_profiles.at(static_cast<std::size_t>(profile));
    }
    ProfileState& Profile(int profile) { return m_profiles.at(static_cast<std::size_t>(profile)); }
    const ZvATweaks& GetTweaks() const { return m_tweaks; }
    double GetBankAlignment(int profile) const
    {
        return m_bankAlign.at(static_cast<std::size_t>(profile));
    }

    // The stages, each with its share of the progress bar; FALSE ends the job.
    BOOL CheckDevice(int weight);
    BOOL MakeCrossovers(int weight);
    BOOL MakeEqualisers(int weight);
    BOOL CombineFilters(int weight);
    BOOL BankAlign(int weight);
    BOOL CheckConstraints(int weight);
    BOOL SResample(int weight);
    BOOL stateSaveToMkl(int weight);
    BOOL InitFlashImage(int weight);
    BOOL CompressFilters(int weight);
    BOOL WriteBankNames(int weight);
    BOOL DumpFlashImage(int weight);
    BOOL SaveWriteCopy();
    BOOL ExportImage(int weight);
    BOOL WriteToDevice(int weight);
    BOOL FinishWrite(int weight);
    BOOL PrepareRead(int weight);
    BOOL ReadFilters(int weight);
    BOOL DecompressFilters(int weight);

protected:
    void OnError(std::exception_ptr error) override;
    void Run() override;
    // A stage's error ends the job (SetError).
    void ReportError(const std::string& text) override { SetError(text); }

private:
    struct BoxCfgError
    {
        int code;
    };

    void RunPass();
    BOOL RunJob(UINT job);
    // Runs the stages in order; FALSE at the first that fails or once cancelled.
    using Stage = BOOL (*)(CBoxCfgProcess&);
    BOOL RunStages(std::initializer_list<Stage> stages);
    BOOL RunWriteJob();
    BOOL RunExportJob();
    BOOL RunReadJob();
    // Stage and progress, then the reporting pause.
    void SetProgressStage(int stage, int value);
    void SetProgressValue(int value);
    bool Cancelled() const { return IsCancelled() != 0; }
    int Rate() const { return static_cast<int>(m_fSampleRate); }
    int MaxLength(int profile, int output) const;
    int OutputSlot(int mode, int output) const;
    void ReportDeviceError(const char* prefix, RespCode code);
    void ClearLoadedProfile(ProfileState& profile);
    void LoadOutputFilter(IBoxCfg* config, int profile, int speaker, int output, int pass, int role,
                          int band);
    void LoadSpeakerCrossover(IBoxCfg* config, int profile, int side, int speaker);
    void ValidateCrossover(int profile, int side);
    void ValidateEqualiser(int profile, const numrt::Array& alpha);
    void LoadBankNames(IBoxCfg* config);
    BOOL BuildBankName(int profile);
    int MutedFlag();
    int RestartFlags() const { return static_cast<int>(0xFFFF1000u | (m_nMuted ? 0x4000u : 0u)); }
    numrt::Array& Filter(int profile, int output, int layer);
    // The filter cell of `layers` layers (profile, output, layer).
    numrt::Array FilterCell(int layers = 2) const;

    IBoxCfgLink* m_pLink;
    IBoxCfgHost* m_pHost;
    IBoxCfgClock* m_pClock;
    IRindleCalls& m_calls;

    // Job control, under the job lock.
    mutable std::mutex m_jobLock;
    UINT m_nJob = 0;
    bool m_bDone = false;
    bool m_bRunning = false;
    std::deque<UINT> m_pending;

    mutable std::mutex m_exportLock;
    std::string m_strExportName;

    CBoxInfo m_boxInfo;
    int m_nMuted = 0;
    float m_fSampleRate = 48000.0f;
    float m_fFirmwareTarget = 0.0f;
    std::array<ProfileState, kProfiles> m_profiles;
    std::array<numrt::Array, kProfiles * kOutputs * 2> m_filters;
    std::array<double, kProfiles> m_bankAlign{};
    _PARAMETRICDATAV1 m_eqTable[kProfiles][kEqPoints] = {};
    float m_fScale = 1.0f;

    CKwtFlashBlock m_kwt;
    CZefFlashBlock m_zef;
    CFilterFlashBlock* m_pFlash = nullptr;
    std::vector<BYTE> m_bankNameArea;
    // Taken from the data model on the user-interface thread when the configuration is loaded.
    std::array<CBoxCfgBankName, kProfiles> m_bankNames;
    std::array<bool, kProfiles> m_bankNameReady{};
    std::string m_strConfigName;
    ZvATweaks m_tweaks;
    std::vector<DWORD> m_readBuffer;
};
