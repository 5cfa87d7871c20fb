#pragma once

// Every user setting of the program, with its value name, default and whether it is saved, and
// the reading and writing of the two main sections ("Application" and "WorkSpace"), the chart
// appearance records and the configuration diagram's scheme.
#include "widgets/RememberedPlace.h"
#include "halvane/SettingsRecords.h"
#include "halvane/SettingsStore.h"
#include "link/BoxInfo.h"
#include "tesk/ChartTypes.h"
#include "tesk/Colors.h"

#include <array>
#include <string>
#include <vector>

inline constexpr char kSectionApplication[] = "Application";
inline constexpr char kSectionWorkSpace[] = "WorkSpace";
inline constexpr char kSectionBCGSettings[] = "BCGSettings";
inline constexpr char kSectionPlotSettings[] = "WorkSpace\\PlotSettings";
inline constexpr char kSectionBoxCfg[] = "Workspace\\BoxConfigSettingsV2";
inline constexpr char kSectionWarnings[] = "Warnings";
inline constexpr int kProfileVersion = 5;

inline constexpr int kMeasureLenMin = 8192;
inline constexpr int kMeasureLenMax = 131072;

inline constexpr int kPlotSettingsCount = 5;
// The configuration diagram's colours follow the system colours while its flags hold this bit.
inline constexpr int kBoxCfgFollowSystem = 2;

// One chart appearance record: thirteen named colours, four fonts and the style.
class CPlotSettings : public CColorPalette
{
public:
    CPlotSettings();
    CPlotSettings& operator=(const CPlotSettings& other);
    CPlotSettings(const CPlotSettings& other);

    LOGFONT m_lfTitle{};
    LOGFONT m_lfXTitle{};
    LOGFONT m_lfYTitle{};
    LOGFONT m_lfLabels{};
    int m_nStyle = -1;
};

// The thirteen chart colours, each from its system colour.
void FillPlotDefaultColors(CColorPalette& palette);

// The configuration diagram's colours, font and flags.
class CBoxCfgColors : public CColorPalette
{
public:
    CBoxCfgColors();
    CBoxCfgColors(const CBoxCfgColors& other);
    CBoxCfgColors& operator=(const CBoxCfgColors& other);

    LOGFONT m_lfFont{};
    int m_nFlags = 7;
};

void FillBoxCfgDefaultColors(CColorPalette& palette);
// Tahoma, height -12, normal weight.
LOGFONT MakeDefaultFont();

// The folders the settings' defaults come from.
struct CAppFolders
{
    std::string dataFolder;      // the program's per-user data ("Tavo" in the data location)
    std::string documentsFolder; // "Tavo" in the user's documents
};

class CAppSettings
{
public:
    explicit CAppSettings(const CAppFolders& folders = {});

    // The defaults that come from the folders.
    void SetFolders(const CAppFolders& folders);

    // Section "Application" without the link values and "CachedInfo"; then those.
    void LoadApplication(ISettingsStore& store);
    void LoadLinkValues(ISettingsStore& store);
    // Section "WorkSpace", the chart records, the diagram's scheme, the placements and axes.
    void LoadWorkSpace(ISettingsStore& store);
    void LoadPlotSettings(ISettingsStore& store);
    void LoadBoxCfgSettings(ISettingsStore& store);
    // The silent repairs of the axis defaults.
    void RepairAxes();

    // The values marked saved, in the order they are written; without the link values when
    // `linkValues` is false (communications suspended, or the link given for this run only).
    void SaveApplication(ISettingsStore& store, bool linkValues, bool cachedInfo);
    void SaveWorkSpace(ISettingsStore& store);
    void SavePlotSettings(ISettingsStore& store);
    void SaveBoxCfgSettings(ISettingsStore& store);

    // Section "Application".
    int m_bLastExitOK = 0;
    int m_bShowChartHints = 1;
    // The chart views' own hint flag: loading and the options page set it with the setting.
    // Null: the member alone.
    int* m_pShowChartHintsFlag = nullptr;
    void SetShowChartHints(int show)
    {
        m_bShowChartHints = show;
        if (m_pShowChartHintsFlag != nullptr)
            *m_pShowChartHintsFlag = show;
    }
    int m_bRunOnce = 0;
    int m_bReloadWorkspace = 1;
    int m_bEmptyWorkspace = 1;
    int m_bCloseProgressDlgsWhenDone = 1;
    int m_bAutoRunCorrectionWizard = 1;
    int m_bAutoHigh = 1;
    int m_nUnits = 0;
    int m_nMeasureMode = 1;
    std::string m_strWorkspacePath;
    int m_nMaxComPortsNumber = 10;
    int m_nMeasureLen = kMeasureLenMin;
    int m_bFastMeasure = 1;
    int m_bMeasure96k = 1;
    int m_bParaMeasure = 0;
    int m_bMeasureAllAtOnce = 1;
    int m_bLogMatlabFiles = 0;
    int m_bMoreMeasureSignals = 0;
    int m_bGDRangeBassHack = 0;
    std::string m_strLogDirectory;
    float m_fAutoEQMinFreq = 20.0f;
    float m_fAutoEQMaxFreq = 200.0f;
    int m_nAutoEQNumBands = 5;
    float m_fAutoEQMaxBoost = 0.0f;
    float m_fAutoEQMaxCut = -6.0f;
    int m_nEQStyle = 0;
    int m_bEQCommon = 1;
    float m_fXoverMinFreq = 20.0f;
    float m_fXoverMaxFreq = 20000.0f;
    float m_fFWTarget = 0.0f;
    CBoxInfo m_CachedInfo;
    int m_bConfigureKwt = 0;
    int m_bEnableUSB = 1;
    // The serial port by device path; empty takes the first serial device found.
    std::string m_strCommPort;
    int m_nPortType = 1;
    // The USB device of the link by its ids; 0 and 0 until the user picks one.
    int m_nUsbVendorId = 0;
    int m_nUsbProductId = 0;
    int m_bPausMeas = 0;
    std::string m_strGlobalTemplate;
    int m_nSilenceTime = 0;
    int m_nProfileVersion = 0;

    // Section "WorkSpace".
    int m_bDockWorkspace = 0;
    int m_bRestoreViews = 0;
    int m_nRestoreViewCount = 0;
    int m_nLastAveNumSel = 2;
    int m_nLastSourceSel = 4;
    std::string m_strLastMicrophoneSN;
    int m_bShowWeightedGrpDelay = 1;
    int m_bSaveMore = 1;
    std::string m_strLastManufPQID;
    std::string m_strLastModelPQID;
    float m_fLastMeasureAngle = 0.0f;
    float m_fLastMeasureDistance = 1.0f;
    float m_fLastMeasureHeight = 1.0f;
    int m_nActiveConfig = 0;
    WINDOWPLACEMENT m_IOManagerPlacement;
    // The main window's placement and its bars' layout (section "BCGSettings"); none until
    // the main window first closed.
    bool m_bHasMainPlacement = false;
    WINDOWPLACEMENT m_MainPlacement;
    std::vector<BYTE> m_MainBarLayout;
    CPoint m_ptProgress{kNoPosition, kNoPosition};
    CPoint m_ptViewerWiz{kNoPosition, kNoPosition};
    CPoint m_ptMeasWiz{kNoPosition, kNoPosition};
    CPoint m_ptRoomWiz{kNoPosition, kNoPosition};
    CPoint m_ptSpkrAnalysisWiz{kNoPosition, kNoPosition};
    CPoint m_ptBoxCfgWiz{kNoPosition, kNoPosition};
    CPoint m_ptIOMan{kNoPosition, kNoPosition};
    CPoint m_ptWarning{kNoPosition, kNoPosition};
    CPoint m_ptStartUpWiz{kNoPosition, kNoPosition};
    CPoint m_ptCorrWiz{kNoPosition, kNoPosition};
    int m_bAutoscaleFreq = 0;
    int m_bAutoscaleGain = 0;
    int m_bAutoscaleTime = 1;
    int m_bAutoscaleAmplitude = 1;
    float m_fFreqMax = 50000.0f;
    float m_fFreqMin = 10.0f;
    float m_fGainMax = 20.0f;
    float m_fGainMin = -30.0f;
    float m_fTimeMax = 50.0f;
    float m_fTimeMin = -50.0f;
    float m_fAmplitudeMin = -1.0f;
    float m_fAmplitudeMax = 1.0f;

    // Section "WorkSpace\PlotSettings" and below.
    int m_bSyncWithSystemColors = 1;
    int m_bAllPlotsSame = 1;
    int m_bKeepZoom = 0;
    // The charts' own keep-zoom flag, one for the whole program: loading sets it and saving
    // reads it, so a change made in any chart is what is saved. Null: the member alone.
    int* m_pKeepZoomFlag = nullptr;
    std::array<CPlotSettings, kPlotSettingsCount> m_PlotSettings;
    CBoxCfgColors m_BoxCfgColors;

    CAppFolders m_Folders;
};

// The placement "IOManager" starts from: length 44, normal rectangle right 970, bottom 630.
WINDOWPLACEMENT DefaultIOManagerPlacement();

// The bars' layout is the window library's own record; anything longer is not taken.
inline constexpr std::size_t kMaxBarLayoutBytes = 64 * 1024;

// Floats are stored as "%g" text and read with atof.
std::string FormatProfileFloat(float value);
float ParseProfileFloat(const std::string& text);
float GetProfileFloat(ISettingsStore& store, const std::string& section, const std::string& name,
                      float fallback);
void WriteProfileFloat(ISettingsStore& store, const std::string& section, const std::string& name,
                       float value);
