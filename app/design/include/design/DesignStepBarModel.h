#pragma once

// The steps a speaker design leads the user through: the measurement window, the smoothing, the
// crossover, the limits and one results step per correction group. A step's number is the slot
// of the chart it shows, so moving to a step is activating that chart. This holds which steps
// exist, where Back and Next go, when Finish, "Verify Results" and "&Configure Tavo" are
// enabled, and the texts of the smoothing, crossover and results steps.
#include "com/Unknown.h"
#include "pelmo/classes/CorrectionInterfaces.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

class CLinkArray;

inline constexpr int kStepWindow = 0;
inline constexpr int kStepSmoothing = 2;
inline constexpr int kStepCrossover = 3;
inline constexpr int kStepLimits = 4;
// Step 6 + n shows correction group n (1-based).
inline constexpr int kStepResultsBase = 6;

inline constexpr unsigned ID_STEP_NEXT = 32768;
inline constexpr unsigned ID_STEP_BACK = 32769;
inline constexpr unsigned ID_STEP_FINISH = 32770;
inline constexpr unsigned ID_VERIFY_RESULTS = 7268;
inline constexpr unsigned ID_CONFIGURE_TAVO = 35145;
inline constexpr unsigned IDC_CROSSOVER_TYPE = 1768;
inline constexpr unsigned ID_BAR_TIME_ALIGN = 7306;
inline constexpr unsigned ID_BAR_AUTO_SCALE = 7261;
inline constexpr unsigned ID_BAR_RESCALE = 7269;

// What Finish needs of the design's worker and the correction wizard.
struct FinishConditions
{
    bool hasWorker = false;
    bool running = false;
    bool designPending = false;
    bool cancelled = false;
    bool correctionWizardOpen = false;
};

// What "Verify Results" needs of the design and the program.
struct VerifyConditions
{
    bool designPending = false;
    int groups = 0;
    bool measureWizardOpen = false;
    bool canLaunchVerify = false;
};

class DesignStepBarModel
{
public:
    // The four fixed steps, then 6 + n for each of `groups` correction groups. The current
    // step stays; when it is gone, the last step before it becomes current.
    void Rebuild(int mode, int groups);
    const std::vector<int>& Steps() const { return m_steps; }
    int GetMode() const { return m_nMode; }
    int GetCurrentStep() const { return m_nCurrent; }
    int GetGroupCount() const;

    // The step after (before) the current one; single-amp and subwoofer designs have no
    // crossover to choose, so step 3 is passed over. None at either end.
    std::optional<int> NextStep() const { return Neighbour(+1); }
    std::optional<int> PrevStep() const { return Neighbour(-1); }
    // Moves to the neighbour; false when there is none.
    bool GoNext();
    bool GoBack();
    // Makes a listed step current; any other number is ignored (false), so the bar never
    // shows no step.
    bool ShowStep(int step);

    bool CanFinish(const FinishConditions& conditions) const;
    static bool CanVerify(const VerifyConditions& conditions);
    static bool CanConfigure(bool canMeasure, bool canRunBoxCfg)
    {
        return canMeasure && canRunBoxCfg;
    }

    // The correction group of a results step (1-based); 0 for the fixed steps.
    static int GroupOfStep(int step)
    {
        return step > kStepResultsBase ? step - kStepResultsBase : 0;
    }

private:
    std::optional<int> Neighbour(int direction) const;

    std::vector<int> m_steps{kStepWindow, kStepSmoothing, kStepCrossover, kStepLimits};
    int m_nMode = 0;
    int m_nCurrent = kStepWindow;
};

namespace design_steps {

// The smoothing slider runs 0 to kSmoothingMaximum; the design keeps 0 to 1.
inline constexpr int kSmoothingMaximum = 100;
int SmoothingPosition(float measSmooth);
float SmoothingOfPosition(int position);
std::string SmoothingLabel(int position);

// The crossover choices in list order: text and `PQXover` value.
struct CrossoverChoice
{
    const char* text;
    LONG type;
};
const std::vector<CrossoverChoice>& CrossoverChoices();
// The list position of a type, -1 when it is not offered.
int CrossoverChoiceIndex(LONG type);
// Whether the second row of read-outs (the lower crossover of a tri-amp design) shows.
bool ShowsLowerCrossover(int mode);
// The crossover a read-out control shows (the delays' index k), none when it shows none in
// this mode and keeps its colour.
std::optional<int> CrossoverOfReadout(unsigned control, int mode);

// A correction's figures for the results list.
struct CorrectionFigures
{
    std::string name;
    float actDelay = 0;
    float actMagError = 0;
    float actGDError = 0;
};
// The template parameters the first correction was designed with.
struct TemplateFigures
{
    double sampleRate = 0;
    float gdTol = 0;
    float magTol = 0;
    float maxDelay = 0;
    float fwTarget = 0;
    LONG optMethod = 0;
    float measSmooth = 0;
    float measureEnd = 0;
};

using ResultRow = std::array<std::string, 4>;
using ParameterRow = std::array<std::string, 2>;
const ResultRow& ResultColumns();
const ParameterRow& ParameterColumns();
ResultRow ResultRowOf(const CorrectionFigures& figures);
std::vector<ParameterRow> ParameterRowsOf(const TemplateFigures& figures);
// 0 lets the program pick the target: "Auto".
std::string FirmwareTargetText(float target);

// The corrections of group n of the groups, in link order; none for a group that is not
// there. Data-model failures throw _com_error.
std::vector<com::ComPtr<ICorrection>> CorrectionsOfGroup(const CLinkArray& groups, int n);
CorrectionFigures ReadCorrectionFigures(ICorrection* correction);
TemplateFigures ReadTemplateFigures(ICorrection* correction);
// Whether a correction has its verification measurement.
bool IsVerified(ICorrection* correction);
// The first correction that has no verification measurement; null when every one has.
com::ComPtr<ICorrection> FirstUnverified(const std::vector<com::ComPtr<ICorrection>>& corrections);

// The results step's alternative layout: the results list beside the parameter list once the
// step is wider than the right edge of the alternative rectangle.
inline bool UsesWideResults(int width, int alternativeRight)
{
    return width > alternativeRight;
}

} // namespace design_steps
