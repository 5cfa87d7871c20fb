#pragma once

// The calibration wizard without its windows: which pages it passes over, the crossover estimate
// over the checked measurements, the template's defaults, the creation of the calibration
// template, the finish page's parameter list, the name proposal and the filters of its trees.
#include "arraymath/MklArray.h"
#include "com/Unknown.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "win/WinTypes.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CPelmTreeModel;
class IRindleCalls;

inline constexpr char kSpkrAnalysisWizCaption[] = "Calibration Wizard";
inline constexpr char kSpkrAnalysisConnectFirst[] = // string 51484
    "To calculate optimum correction filters it is recommended that you connect to a Tavo "
    "before calculating any corrections. Are you sure you want to continue?";
inline constexpr UINT IDS_SPKRANALYSIS_CONNECT_FIRST = 51484;
inline constexpr char kSpkrAnalysisWelcome[] = // 51486
    "Welcome to the calibration wizard.  This wizard will guide you through the process of "
    "correcting your loudspeakers, or loading existing corrections you may have done earlier.";
inline constexpr char kSpkrAnalysisProjectPrompt[] = // 51487
    "Please select the project containing the measurements you wish to use. The new "
    "calibration template will also be stored there.";
inline constexpr char kSpkrAnalysisWarning1[] = // 51553
    "When calibrating your system, it is recommended to calibrate all speakers together (eg. "
    "both Left and Right). This will ensure a matched phase response.";
inline constexpr char kSpkrAnalysisWarning2[] = // 51554
    "Press BACK to select more measurements, or NEXT to continue anyway.";
inline constexpr char kSpkrAnalysisOldNewQuestion[] = // 51521
    "Do you wish to create a new speaker calibration, or load one you created earlier?";
inline constexpr char kSpkrAnalysisNewChoice[] = "Create a new speaker calibration";     // 51522
inline constexpr char kSpkrAnalysisOldChoice[] = "Load an existing speaker calibration"; // 51523
inline constexpr char kSpkrAnalysisTreeLabel[] =
    "Select from the existing speaker calibration"; // 51524
inline constexpr char kSpkrAnalysisCfgText[] =
    "Select the configuration of the speakers you wish to calibrate.";
inline constexpr char kSpkrAnalysisMeasText[] =
    "Select the measurements you wish to use for this analysis. For best results, all "
    "measurements should be for the same model of speaker.";
inline constexpr char kSpkrAnalysisNoMeasurements[] =
    "Could not find any measurements of the specified configuration";
inline constexpr char kSpkrAnalysisNameLabel[] = "Calibration template name:";
inline constexpr char kSpkrAnalysisFinishText[] =
    "Congratulations!  Your loudspeaker calibration template is complete. You can review the "
    "calibration parameters below.  When you exit this wizard, the correction results will be "
    "displayed, and can then be modified or uploaded to a Tavo.";
inline constexpr char kSpkrAnalysisCreateFailed[] = // 405
    "An error occured creating the calibration template";
inline constexpr char kSpkrAnalysisTypeNotImplemented[] =
    "Design type not implemented yet.\nProceeding with type 'singleamp'.";
inline constexpr char kTriAmpConfigName[] = "Tri amp";

// What a limit band of a new template holds: the centre frequency and the width as a ratio.
struct CalibrationBand
{
    double x;
    double w;
};

// What the template's limit bands store: the worker takes the lower limit's size as the largest
// boost and the upper limit as the largest cut.
inline constexpr float kTemplateUpperLimitDb = 20.0f;
inline constexpr float kTemplateLowerLimitDb = -6.0f;

class CSpkrAnalysisWizModel
{
public:
    enum Page : int {
        kPageProject,
        kPageOldNew,
        kPageCfg,
        kPageMeas,
        kPageWarning,
        kPageName,
        kPageFinish,
        kPageCount
    };

    struct ParameterRow
    {
        std::string label;
        std::string value;
    };

    // The items handed to the launch (measurements or measurement links), one reference each.
    void SetPresetItems(const std::vector<IDispatch*>& items);
    const std::vector<com::ComPtr<IDispatch>>& PresetItems() const { return m_PresetItems; }
    // The configuration of the preset items when they all agree on one.
    void TakePresetConfiguration();

    bool IsPageSkipped(int page) const;
    // -1 is the active page; the pages passed over chain; nothing past either end.
    std::optional<int> NextPage(int index, int active) const;
    std::optional<int> PrevPage(int index, int active) const;

    // The checked leaves of a tree, in its order.
    static std::vector<com::ComPtr<IUnknown>> CheckedItems(const CPelmTreeModel& tree);
    // A measurement, or a measurement link's target; null for anything else.
    static com::ComPtr<IMeasurement> MeasurementOf(IUnknown* item);

    // Estimates the crossovers of the checked measurements (bi-amp and tri-amp); failures are
    // reported and leave the defaults. Always 1.
    int EstimateCrossover(const std::vector<com::ComPtr<IUnknown>>& checked, IRindleCalls& calls);
    void ApplyCalibrationDefaults(bool analog96k);
    // The defaults, then the finish page's rows.
    std::vector<ParameterRow> FillParameterList(bool analog96k);

    // Creates the template in the project with the checked measurements linked; null on failure
    // (a data-model error is reported). `suspendEvents` (false: suspend, true: resume) brackets
    // the project document's event handling while the template is filled. `designType` gets the
    // design type the project document opens it as.
    com::ComPtr<ISpkrEQDesign>
    CreateCalibrationTemplate(IProject* project, const std::vector<com::ComPtr<IUnknown>>& checked,
                              const std::string& name,
                              const std::function<void(bool resume)>& suspendEvents,
                              int* designType);

    // The name page's proposal; empty when anything fails.
    std::string BuildDefaultTemplateName(IProject* project,
                                         const std::vector<com::ComPtr<IUnknown>>& checked) const;

    // The old/new page's tree of existing templates.
    static BYTE FilterTemplates(IUnknown* object);
    // The measurement page's tree, for the sheet's configuration.
    BYTE FilterMeasurements(IUnknown* object) const;

    // The N limit bands from `low` to `high` (Hz), equal on a log scale.
    static std::vector<CalibrationBand> LimitBands(double low, double high, int count);
    // Frequency `f` rounded as the estimate's frequency extent is.
    static float RoundLowestFrequency(float f);

    // The configuration page: the entry that a model-version-1 device removes (-1 none), and
    // the entry preselected from "ActiveConfig" (-1 none).
    static int TriAmpEntryToRemove(const std::vector<std::string>& entries, int modelVersion);
    static int ConfigSelection(int activeConfig, int count);

    // The templates collection of the configuration in the project; null when there is none.
    static com::ComPtr<ISpkrEQDesigns> TemplatesOf(IProject* project, int config);

    int m_nConfig = 0; // PQConfig; 0 not set
    CMklArray m_XoverFreqs;
    CMklArray m_XoverSlopes;
    float m_fLowFreq = 20.0f;
    float m_fHighFreq = 23000.0f;
    bool m_bConfigAgreed = false;
    int m_nBoostCutBands = 0;
    int m_nXoverFreq = 0;
    int m_nXoverSlope = 0;
    int m_nUpperXover = 0;
    int m_nLowerXover = 0;
    int m_nSampleRate = 96000;
    bool m_bSeveralMeasurements = false;

private:
    std::vector<com::ComPtr<IDispatch>> m_PresetItems;
};
