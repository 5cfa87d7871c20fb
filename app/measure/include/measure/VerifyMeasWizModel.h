#pragma once

// The verification wizard without its windows: which pages the connected device allows, the
// driver selections that measure through one column of the chosen correction's filters, the
// length the verification keeps, storing it in the correction and in the control panel's
// in-memory project, and the selection page with its tree of corrections.
#include "measure/SpkrMeasureWizModel.h"

#include "workspace/ComboLists.h"
#include "workspace/PelmTreeModel.h"

#include "com/Unknown.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include <string>
#include <vector>

class CBoxInfo;

inline constexpr char kVerifyWizCaption[] = "Verification Measurement";
inline constexpr UINT IDS_VERIFY_WELCOME = 51559;
inline constexpr char kVerifyWelcome[] =
    "Welcome to the verification wizard.  This wizard will guide you through the process of "
    "verifying your loudspeakers calibration.";
inline constexpr UINT IDS_VERIFY_NO_DEVICE = 51557;
inline constexpr char kVerifyNoDevice[] =
    "To perform a verification measurement, you must have a Tavo connected.";
inline constexpr UINT IDS_VERIFY_OLD_FIRMWARE = 51558;
inline constexpr char kVerifyOldFirmware[] =
    "You are currently connected to a Tavo that is using old firmware. This feature is disabled.";
inline constexpr UINT IDD_VERIFY_SELECT = 13149;
inline constexpr char kVerifySelectTitle[] = "Select the calibration you wish to verify";
inline constexpr UINT IDD_VERIFY_POST_HINT = 13148;
inline constexpr char kVerifyPostHint[] =
    "The verification measurement has completed.  It will be shown in a new window.";
inline constexpr char kNoCorrectionsYet[] =
    "No correction filters from this template have been calculated yet";
inline constexpr char kCorrectionDataError[] =
    "Couldn't retrieve correction data - using uncorrected speaker";
// The wizard's temporary objects in the control panel's project, which is never saved.
inline constexpr char kVerifyBoxCfgName[] = "New Box";
inline constexpr char kVerificationDatumName[] = "Verification Measurement";

// What the wizard shows for the device it finds.
enum class VerifyPageSet {
    NoDevice,    // one warning: no device connected
    OldFirmware, // one warning: the device cannot measure through its filters (at this rate)
    Full,        // welcome, selection, configuration, level, measure, accept, closing hint
};
VerifyPageSet VerifyPagesFor(bool connected, const CBoxInfo& device, float sampleRate);

// The rows a verification keeps: the correction's window, its delay and end in ms.
int VerifiedRows(float actDelayMs, float measureEndMs, LONG sampleRate);

class CVerifyMeasWizModel
{
public:
    // The drivers a pass may measure.
    enum class Driver { Tweeter, Woofer, Midrange, Sub, FullRange };

    // `design` is the speaker design that launched the wizard, `startCorrection` the one it
    // suggests (may be null); the sheet measures at the design's rate.
    CVerifyMeasWizModel(CSpkrMeasureWizModel& sheet, ISpkrEQDesign* design, float designRate,
                        ICorrection* startCorrection);
    ~CVerifyMeasWizModel();
    CVerifyMeasWizModel(const CVerifyMeasWizModel&) = delete;
    CVerifyMeasWizModel& operator=(const CVerifyMeasWizModel&) = delete;

    // At most one verification wizard lives at a time.
    static CVerifyMeasWizModel* Open() { return s_pOpen; }
    static bool CanLaunch() { return s_pOpen == nullptr; }

    // The sheet's temporary configuration, added to the control panel's project.
    static com::ComPtr<IBoxCfg> AddBoxCfg(IProject* controlPanelProject);

    // The replacement of the sheet's driver selections: no protective high-pass, the
    // correction's filters applied, the output the sheet's position gives, and the filter
    // column of the driver.
    void Select(Driver driver);
    // Column `column` (1-based) of the correction's filters into the sheet's m_Filter; 1 (no
    // filtering) when the correction has none, or, with a message, when they cannot be read.
    void LoadCorrectionFilter(int column);

    // The measure page's Next: keeps the rows the correction's window covers. Returns them.
    int TruncateResults();

    // The accept page's Next: the result into the correction's VerifyMeas and into a new
    // "Verification Measurement" datum of the control panel's project, which the caller shows
    // with the correction's smoothing. Throws on any failure.
    struct Stored
    {
        com::ComPtr<IDatum> datum;
        float smoothing = 0.0f;
    };
    Stored StoreVerification(IProject* controlPanelProject);

    CSpkrMeasureWizModel& Sheet() const { return m_sheet; }
    ISpkrEQDesign* Design() const { return m_pDesign.Get(); }

    com::ComPtr<ICorrection> m_pStartCorrection;
    com::ComPtr<ISpkrEQDesign> m_pDesign;
    com::ComPtr<ICorrection> m_pCorrection;

private:
    CSpkrMeasureWizModel& m_sheet;
    static CVerifyMeasWizModel* s_pOpen;
};

// The selection page without its window: the design's corrections as a check-box tree, one
// checked at a time, the signal and averages lists, the expected improvement, and Next, which
// gives the sheet the chosen correction's configuration and the signal.
class CVerifyCorrMeasSelectModel
{
public:
    CVerifyCorrMeasSelectModel(CVerifyMeasWizModel& wizard, CPelmTreeModel& tree);

    // The tree's flags for an object (1 show, 2 keep without children, 4 list children,
    // 8 check box): groups and the design show their children, links are checkable.
    static BYTE FilterItem(IUnknown* object);

    // The page is made.
    void Initialise(const CBoxInfo& device);
    // The page becomes active, and is left.
    void OnSetActive();
    void OnKillActive();
    // The user checked or unchecked an item (0x810A).
    void OnItemChecked(CPelmTreeItems::Item* item);
    void OnAveragesSelChange(int index);
    void On96kClicked(bool checked);
    void SetSignalIndex(int index) { m_nSignal = index; }
    void SetPause(bool on) { m_bPause = on; }
    void SetSkipLevel(bool on) { m_wizard.Sheet().m_bSkipLevel = on ? 1 : 0; }
    // Next: fills the sheet's set-up; false keeps the page.
    bool OnWizardNext();

    const std::vector<TestSignalEntry>& Signals() const { return m_signals; }
    int SignalIndex() const { return m_nSignal; }
    int AveragesIndex() const { return m_nAverages; }
    // "%2d" of the averages' signal-to-noise gain.
    const std::string& ImprovementText() const { return m_strImprovement; }
    bool Is96k() const { return m_b96k; }
    bool Pause() const { return m_bPause; }
    bool SkipLevel() const { return m_wizard.Sheet().m_bSkipLevel != 0; }
    // PSWIZB_BACK, with PSWIZB_NEXT once a correction is chosen.
    unsigned Buttons() const;
    // The tree has no correction to offer (it shows the one line saying so).
    bool IsEmpty() const { return m_bEmpty; }
    CPelmTreeItems::Item* LastChecked() const { return m_pLastChecked; }

private:
    void RefillSignals();
    void UpdateImprovement();

    CVerifyMeasWizModel& m_wizard;
    CPelmTreeModel& m_tree;
    CBoxInfo const* m_pDevice = nullptr;
    int m_nMaxLength = 0;
    std::vector<TestSignalEntry> m_signals;
    int m_nSignal = -1;
    int m_nAverages = 0;
    std::string m_strImprovement;
    bool m_b96k = false;
    bool m_bPause = false;
    bool m_bEmpty = false;
    CPelmTreeItems::Item* m_pLastChecked = nullptr;
};
