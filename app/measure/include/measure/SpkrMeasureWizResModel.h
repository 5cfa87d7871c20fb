#pragma once

// The results page without its window: the diagnosis of the run, the four chart views of its
// responses, and Accept, which stores the measurement parameters and the measurement.
#include "measure/SpkrMeasureWizModel.h"

#include <numrt/Array.h>

#include <string>
#include <vector>

inline constexpr char kResultsText[] =
    "The results of the measurement are shown below.  Press the Accept button to add the "
    "measurement to the project, or Retry to run the measurement again.";
inline constexpr char kResultColumn[] = "Measurement Result";
inline constexpr char kActionColumn[] = "Suggested Action";
inline constexpr char kAcceptText[] = "Accept";
inline constexpr char kRetryText[] = "Retry";
inline constexpr UINT IDS_MEASURE_ERROR_RESULTS = 325;
inline constexpr char kMeasureErrorResults[] = "An error occured while processing the measurement.";
inline constexpr UINT IDS_ADD_MEASUREMENT_FAILED = 327;
inline constexpr char kAddMeasurementFailed[] =
    "An error occured when adding the measurement to the speakers collection.";
// The lowest confidence that needs no action.
inline constexpr float kGoodConfidenceDb = 19.5f;

struct DiagnosisLine
{
    UINT id = 0;
    std::string text;
    int image = 0; // 0 warning, 1 tick
    std::string action;
};

// One chart view of the run's responses: one curve per driver.
struct ResultsView
{
    std::string title, xTitle, yTitle;
    int mapping = 1;              // 1 logarithmic frequency axis, 0 linear
    numrt::Array y;               // one column per driver
    double x0 = 0.0, xStep = 1.0; // x of row i (from 0) is x0 + i * xStep
    // The curves' names, one per column; empty: named after the drivers.
    std::vector<std::string> names;
};

class CSpkrMeasureWizResModel
{
public:
    explicit CSpkrMeasureWizResModel(CSpkrMeasureWizModel& sheet) : m_sheet(sheet) {}
    virtual ~CSpkrMeasureWizResModel() = default;

    std::vector<DiagnosisLine> Diagnose() const;
    // View 0 frequency, 1 phase, 2 impulse, 3 group delay; the curves are empty when the run
    // has none. Numeric failures throw.
    virtual ResultsView Compute(int view) const;
    // Stores the measurement; false keeps the page (the failure was shown).
    virtual bool Accept();

private:
    CSpkrMeasureWizModel& m_sheet;
};
