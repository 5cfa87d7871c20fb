#pragma once

// The correction wizard's rules without its windows: which pages a design gets, the delay the
// device leaves for the group-delay correction, the parameter page's set choice and checks, and
// the progress page's following of the design's worker.
#include "widgets/ProgressModel.h"

#include <optional>
#include <string>
#include <utility>

// What the wizard reads and sets on the speaker design it works on, and on the design's worker.
class ICorrectionWizDesign
{
public:
    // The design's mode (design_rules::kSingleAmp ... kSubwoofer).
    virtual int GetMode() const = 0;
    virtual int GetSampleRate() const = 0;
    virtual float GetMaxCrossoverDelay(int k) const = 0;
    virtual float GetCrossoverPointDelay(int k) const = 0;
    // The longest filter delay (samples) of driver 0 at `sampleRate` on the cached device
    // description; 0 without one.
    virtual int GetMaxFilterDelay(int sampleRate) const = 0;

    virtual float GetMaxDelay() const = 0;
    virtual float GetGDTol() const = 0;
    virtual float GetMagTol() const = 0;
    virtual long GetStepResponseCorr() const = 0;
    virtual float GetGDRangeMin() const = 0;
    virtual void SetGDTol(float value) = 0;
    virtual void SetMagTol(float value) = 0;
    virtual void SetMaxDelay(float value) = 0;
    virtual void SetOptMethod(long method) = 0;
    virtual void SetStepResponseCorr(long value) = 0;
    virtual void SetGDRangeMin(float value) = 0;

    virtual int GetCorrectionSetCount() const = 0;
    virtual bool GetReuseLastSet() const = 0;
    virtual void SetReuseLastSet(bool reuse) = 0;
    virtual std::string GetNewSetName() = 0;
    virtual void SetPendingSetName(const std::string& name) = 0;

    virtual void StartCalculation() = 0;
    // The design's frame shows its crossovers chart.
    virtual void ShowCrossoverTab() = 0;

    // Whether the worker's thread exists.
    virtual bool IsWorkerRunning() const = 0;
    virtual bool IsWorkerBusy() const = 0;
    virtual int GetWorkerStatus() const = 0;
    virtual int GetPartialFlag() const = 0;
    virtual int GetLimitWarning() const = 0;
    virtual void CancelWorker() = 0;

protected:
    ~ICorrectionWizDesign() = default;
};

inline constexpr char kCorrectionWizCaption[] = "Correction Wizard";
inline constexpr char kCorrectionWizError[] = "An error occured when processing.";

// The design's crossover needs more delay than the device's filters leave it, so the wizard is
// the crossover-error page alone.
bool CrossoverCannotBeRealised(const ICorrectionWizDesign& design);
// The largest group-delay correction delay (ms) the device leaves the design, never below 0.
float AllowedMaxDelay(const ICorrectionWizDesign& design);
// A maximum delay above `allowed` becomes `allowed` cut down to a multiple of 0.1 ms.
float LimitMaxDelay(float maxDelay, float allowed);

// The sheet: its pages and the worker's flags that decide whether the after-error page is shown.
class CCorrectionWizModel
{
public:
    enum Page { kParam = 0, kProgress = 1, kPostError = 2, kCrossoverError = 0 };

    explicit CCorrectionWizModel(ICorrectionWizDesign& design);

    ICorrectionWizDesign& Design() const { return m_design; }
    bool IsCrossoverErrorOnly() const { return m_bCrossoverErrorOnly; }
    int PageCount() const { return m_bCrossoverErrorOnly ? 1 : 3; }

    // The worker's flags as the finished calculation left them.
    void CopyFlags(int partial, int limitWarning);
    int PartialFlag() const { return m_nPartial; }
    int LimitWarning() const { return m_nLimitWarning; }
    bool NeedsPostError() const { return m_nPartial != 0 || m_nLimitWarning != 0; }

    // The page Next goes to from `active`: the after-error page only after a flagged result.
    std::optional<int> NextTarget(int active) const;
    // Cancel (or closing the window): a busy worker is cancelled first.
    void Cancel();

private:
    ICorrectionWizDesign& m_design;
    bool m_bCrossoverErrorOnly;
    int m_nPartial = 0;
    int m_nLimitWarning = 0;
};

// The parameter page.
class CCorrectionWizParamModel
{
public:
    enum SetChoice { kOverwrite = 0, kNewSet = 1 };
    enum Field { kMaxDelayField, kGDTolField, kMagTolField };
    struct Failure
    {
        Field field;
        std::string message;
    };
    static constexpr float kMaxTolerance = 10.0f;

    explicit CCorrectionWizParamModel(ICorrectionWizDesign& design);

    // The design's values, the set choice and the allowed maximum delay.
    void Init();
    // The page became active: the set name is asked for again.
    void Activate();

    float MaxDelay() const { return m_fMaxDelay; }
    float GDTol() const { return m_fGDTol; }
    float MagTol() const { return m_fMagTol; }
    long StepResponseCorr() const { return m_nStepResponseCorr; }
    void SetStepResponseCorr(long on) { m_nStepResponseCorr = on; }
    float GDRangeMin() const { return m_fGDRangeMin; }
    float AllowedMax() const { return m_fAllowedMax; }
    const std::string& SetName() const { return m_strSetName; }
    void SetSetName(std::string name) { m_strSetName = std::move(name); }
    int Choice() const { return m_nChoice; }
    void Choose(int choice) { m_nChoice = choice; }
    bool CanOverwrite() const { return m_bCanOverwrite; }
    bool IsSetNameEnabled() const { return m_nChoice != kOverwrite; }

    // The typed numbers, checked in the page's order; the values change only when all pass.
    std::optional<Failure> Validate(const std::string& maxDelay, const std::string& gdTol,
                                    const std::string& magTol);
    // The checked values and the set choice into the design.
    void Store();

    // A number as the page shows it.
    static std::string Shown(float value);

private:
    ICorrectionWizDesign& m_design;
    float m_fGDTol = 0;
    float m_fMagTol = 0;
    float m_fMaxDelay = 0;
    long m_nStepResponseCorr = 1;
    std::string m_strSetName;
    float m_fGDRangeMin = 0;
    int m_nChoice = kNewSet;
    bool m_bCanOverwrite = false;
    float m_fAllowedMax = 0;
};

// The progress page: five step lines, the bar's position and the worker's status polled on a
// timer.
class CCorrectionWizProgressModel : public CProgress
{
public:
    static constexpr int kStepLines = 5;
    static constexpr int kTimerMs = 200;
    enum Status { kTarget = 1, kCorrection = 2, kDone = 3, kError = 4 };

    explicit CCorrectionWizProgressModel(CCorrectionWizModel& sheet);

    // The step texts.
    void Init();
    // Entering starts the calculation; the buttons are Back alone.
    void Activate();
    // What one timer tick asks of the page.
    struct Tick
    {
        bool stopTimer = false;
        // The step lines from first to last (both included) need drawing again.
        std::optional<std::pair<int, int>> redraw;
        // The tick failed: the page shows the error text.
        bool failed = false;
    };
    Tick OnTimer();
    // Leaving (Back or the sheet going): a busy worker is cancelled.
    void Leave();

    int Position() const { return m_nPosition; }
    unsigned Buttons() const { return m_nButtons; }
    bool IsTimerRunning() const { return m_bTimer; }

private:
    Tick Poll();

    CCorrectionWizModel& m_sheet;
    int m_nPosition = 0;
    unsigned m_nButtons = 0;
    bool m_bTimer = false;
};
