#pragma once

// The speaker measurement wizard's sheet without its window: the set-up its pages gather, the
// measurement process it starts pass by pass, the driver a pass measures, the run's responses,
// the page flow and the link watch, and the measurement parameters it writes into the project.
// The quick, room and verification wizards build on it and replace the driver selection.
#include "measure/DeviceBusy.h"
#include "measure/MeasurePrcss.h"
#include "measure/SpkrMeasureHost.h"

#include "com/Unknown.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/NumericLock.h"

#include <numrt/Array.h>

#include <cfloat>
#include <string>
#include <vector>

class ISubDocument;

inline constexpr char kSpkrMeasureWizCaption[] = "Measurement Wizard";
inline constexpr char kLinkChangeMessageName[] = "SorvanSpkrMeasureWiz.LinkChangeMessage";
inline constexpr UINT IDS_NO_LINK_WARNING = 51551;
inline constexpr char kNoLinkWarning[] =
    "No connection to a Tavo has been found. The wizard will fail to create a new measurement.";
inline constexpr UINT IDS_NO_LINK_ADVICE = 51552;
inline constexpr char kNoLinkAdvice[] =
    "You are advised to connect a Tavo to your computer before proceeding.";
// A pass failed because the device no longer answers.
inline constexpr UINT IDS_LINK_NOT_DETECTED = 326;
inline constexpr char kLinkNotDetected[] = "The connection to the Tavo was not detected.";
inline constexpr UINT IDS_INVALID_MIC_RESPONSE = 420;
inline constexpr char kInvalidMicResponse[] =
    "An invalid microphone impulse response was found.  The measurement will continue, but the "
    "microphone response will not be removed.";
inline constexpr char kQuietMeasurementPrompt[] =
    "A quiet measurement is in progress. Click OK when the measurement has finished";
inline constexpr UINT IDS_DATABASE_QUERY_FAILED = 412;
inline constexpr char kDatabaseQueryFailed[] = "The database could not be queried.";
inline constexpr UINT IDS_HIDE_METERS = 458;
inline constexpr char kHideMeters[] = "Hide Meters";
inline constexpr UINT IDS_SHOW_METERS = 601;
inline constexpr char kShowMeters[] = "Show Meters";

// The hardware version that cannot measure.
inline constexpr int kNoMeasureHardware = 14;

// The pages of the wizard, in the order of the sheet (0-based).
enum SpkrMeasurePage : int {
    kPageProject = 0,
    kPageOldNew = 1,
    kPageViewerFinish = 2,
    kPageWarning = 3,
    kPageParams = 4,
    kPageFreq = 5,
    kPageSerial = 6,
    kPageConfig = 7,
    kPageLevel = 8,
    kPageMeasure = 9,
    kPageResults = 10,
    kPageFinish = 11,
    kSpkrMeasurePageCount = 12,
};

// Speaker positions (`m_nPosition`).
inline constexpr int kPositionLeft = 0;
inline constexpr int kPositionMono = 1; // mono, or the left subwoofer
inline constexpr int kPositionRightSub = 2;
inline constexpr int kPositionRight = 3;

// `m_nPhaseResult` before any polarity check gave one.
inline constexpr int kNoPhaseResult = -1;

class CSpkrMeasureWizModel : public CMatlabContext
{
public:
    // `cfgDoc` is the configuration document of the configuration page; null makes the sheet
    // own the one it gets.
    explicit CSpkrMeasureWizModel(ISpkrMeasureHost& host, ISubDocument* cfgDoc = nullptr);
    virtual ~CSpkrMeasureWizModel();
    CSpkrMeasureWizModel(const CSpkrMeasureWizModel&) = delete;
    CSpkrMeasureWizModel& operator=(const CSpkrMeasureWizModel&) = delete;

    ISpkrMeasureHost& Host() const { return m_host; }

    // Starts one pass with the set-up of the members (a level pass with bManualLevel); a
    // failure is reported and leaves m_bStartFailed set.
    virtual void StartMeasurement(int bManualLevel);
    // The driver of the next pass.
    virtual void SelectTweeter();
    virtual void SelectWoofer();
    virtual void SelectMidrange();
    virtual void SelectSub();
    virtual void SelectFullRange();

    // Stops a running pass (remembering a stop while sending) and makes an idle one.
    void ResetProcess();
    // 0 sending, 1 measuring, 2 reading, 3 analysing, 4 finished or cancelled, 5 failed.
    int GetStage() const;
    int GetProgress(int stage) const;
    int GetLastError() const;
    bool IsProcessRunning() const;
    // The link is down, as the program sees it or as the failed pass found it.
    bool IsLinkLost() const;
    // A failed pass's message: that the device is gone when the link is lost, else the page's.
    void SayPassFailed(UINT id, const char* text);
    // The result of the current pass, complete once its stage is 4 or 5.
    const MeasureResult& GetResult() const;
    // The pass's delay, reflection and volume into the sheet's results.
    void TakePassResults();
    void UpdateSNRStats();
    void ResetSNRStats();
    void MuteAll();
    // Holds the quiet pass at its gate until the user confirms its end.
    virtual void QuietMeasurementPrompt();
    // Adds m_pExperiment named m_strName to the project; false after any failure.
    bool WriteExperiment();
    // A speaker or speaker configuration the wizard added to the project for the run.
    void NoteAdded(ISpeakerEQ* speaker);
    void NoteAdded(ISpkrEQConfig* config);
    // Removes again what the wizard added that holds nothing (a run that failed or was
    // cancelled adds nothing to the project); returns the collections it changed. Called when
    // the wizard closes.
    std::vector<com::ComPtr<IUnknown>> RemoveUnmeasured();
    // The request the last start gave its process.
    const MeasureRequest& LastRequest() const;

    // The configuration whose drivers are measured (m_pConfig's ConfigID; 0 without one).
    LONG ConfigID() const;
    // The page Next (Back) goes to from `page`, with the skips; -1 for none.
    int NextTarget(int page) const;
    int PrevTarget(int page) const;
    // The viewer item list of the old-or-new page was filled.
    bool m_bHasViewerItems = false;

    // The link watch: true when the link state changed since the last call (the pages then
    // learn of it).
    bool PollLink();
    // The meters button's text for the control panel window's state.
    std::string MetersButtonText() const;
    // Shows or hides the control panel window; the button's text for its new state.
    std::string ToggleMeters();
    // Whether the microphone input's gain is on (the I/O manager's own answer).
    bool IsMicGainOn() const;
    com::ComPtr<IMicrophone> GetSelectedMicrophone() const;
    // Remembers the accepted set-up in the host's settings (on closing).
    void RememberSettings();
    // Whether the wizard may open now: no sheet open and a device that can measure.
    static bool CanLaunch(ISpkrMeasureHost& host);
    // The data path of a measurement from the I/O manager's selections.
    static int IOConfigOf(IIOManagerBar& bar);
    static CSpkrMeasureWizModel* Open() { return s_pOpen; }

    com::ComPtr<IProject> m_pProject;

    // The set-up, in the order the sheet holds it.
    com::ComPtr<IManufacturer> m_pManufacturer;
    std::string m_strNewManufacturer;
    com::ComPtr<IModel> m_pModel;
    std::string m_strNewModel;
    com::ComPtr<ISpeakerEQ> m_pSpeakerEQ;
    std::string m_strSerialNo;
    CDeviceBusy m_DeviceBusy;
    com::ComPtr<IModelConfig> m_pModelConfig;
    com::ComPtr<IConfig> m_pConfig;
    com::ComPtr<ISpkrEQConfig> m_pSpkrEQConfig;
    com::ComPtr<IExperiment> m_pExperiment;
    com::ComPtr<ISpecifications> m_pSpecifications;
    ISubDocument* m_pCfgDoc = nullptr;
    int m_bOwnsCfgDoc = 0;
    float m_fSampleRate = 48000.0f;
    int m_bLinkUp = 0;
    int m_nRow = 1;
    int m_nPosition = -1;
    int m_bPhaseOk = kNoPhaseResult; // 1 passed, 0 failed (m_nPhaseResult says which check)
    int m_bSkipLevel = 0;
    int m_bFaderReset = 0;
    std::string m_strLastName;
    int m_nIOConfig = 0;
    int m_bParamsAccepted = 0;
    numrt::Array m_Results;
    int m_nPhaseResult = kNoPhaseResult;
    int m_bVolumeChanged = 0;
    int m_bInputClipped = 0;
    int m_bQuiet = 0;
    int m_bSignalInterrupted = 0;
    int m_nAverages = 1;
    int m_nSignalId = 0;
    float m_fMicAngle = 0.0f;
    float m_fMicDistance = 1.0f;
    float m_fMicHeight = 1.0f;
    float m_fMidLimit = FLT_MIN;
    float m_fTweeterLimit = FLT_MIN;
    float m_fWooferLimit = FLT_MIN;
    std::string m_strMicSerialNo;
    std::string m_strKwtSerialNo;
    std::string m_strName;
    float m_fLastSNR = 0.0f;
    int m_bCompressedSignal = 0;
    int m_b96k = 0;
    int m_bParaMeasure = 0;
    int m_bPause = 0;
    int m_bOption100 = 0;
    int m_bOption200 = 1;
    TInstancePtr<CMeasurePrcss> m_pProcess;
    const float* m_pSignal = nullptr;
    int m_nSignalLength = 0;
    int m_nOutputMask = 0;
    float m_fMinSNR = FLT_MAX;
    float m_fMaxSNR = FLT_MIN;
    float m_fDelayMs = 0.0f;
    float m_fReflectionMs = 0.0f;
    float m_fVolumeDb = 0.0f;
    int m_nProfile = 0;
    int m_bTweeterFilter = 1;
    int m_bMidFilter = 0;
    int m_bWooferFilter = 0;
    std::vector<com::ComPtr<IMeasurement>> m_Stored;
    int m_bApplyFilter = 0;
    int m_bUseProfile = 0;
    int m_nLinkState = -1;
    int m_bHighPass = 0;
    float m_fHighPassFreq = 0.0f;
    numrt::Array m_Filter;
    int m_bStartFailed = 0;

    // The settings read when the sheet was made.
    SpkrMeasureSettings m_Settings;

protected:
    // The device channel bit of output 0-5 (the partner line's table on its hardware).
    DWORD OutputBit(int output) const;
    // The model configuration's ConfigID (0 without one).
    LONG ModelConfigID() const;

private:
    MeasureRequest BuildRequest(int bManualLevel);
    TInstancePtr<CMeasurePrcss> MakeIdleProcess() const;

    ISpkrMeasureHost& m_host;
    std::vector<com::ComPtr<ISpeakerEQ>> m_addedSpeakers;
    std::vector<com::ComPtr<ISpkrEQConfig>> m_addedConfigs;
    static CSpkrMeasureWizModel* s_pOpen;
};
