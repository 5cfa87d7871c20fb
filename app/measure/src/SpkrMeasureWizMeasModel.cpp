/*
 * Runs the measuring page of the speaker wizard, one pass per driver. Activate picks the plan from
 * the configuration id, fills the step texts, starts the first pass and turns on the timer. Each
 * Tick then reads the pass's stage from the sheet, stores a finished result, selects the next
 * driver's output and starts the next pass. m_nSequence holds the driver being measured, m_bDone
 * marks the end of the run, and the results collect in the sheet.
 */
#include "measure/SpkrMeasureWizMeasModel.h"

#include "device/IOManagerBar.h"
#include "shell/MessageSink.h"

#include <cstdio>

namespace {

constexpr char kInitialising[] = "Initializing measurement";
constexpr char kCalculating[] = "Calculating impulse response";

} // namespace

CSpkrMeasureWizMeasModel::CSpkrMeasureWizMeasModel(CSpkrMeasureWizModel& sheet)
    : CProgress(kMeasureSteps), m_sheet(sheet)
{
}

void CSpkrMeasureWizMeasModel::SetTimer(bool run)
{
    m_bTimer = run;
    if (m_onTimer)
        m_onTimer(run);
}

// Each driver owns four step texts, so stage 2 of the third pass is shown as step 10. kFinished
// keeps 8 so that the last driver's steps stay current after the run.
int CSpkrMeasureWizMeasModel::Offset() const
{
    switch (m_nSequence) {
    case kSecondDriver:
        return 4;
    case kThirdDriver:
    case kFinished:
        return 8;
    default:
        return 0;
    }
}

CSpkrMeasureWizMeasModel::Outcome CSpkrMeasureWizMeasModel::Activate(bool quietKeys)
{
    const com::ComPtr<IConfig> config = m_sheet.m_pConfig;
    LONG id = 0;
    {
        CNumericLockScope lock;
        m_sheet.m_Results = numrt::Array();
        SetError(false);
        ClearStepTexts();
        id = m_sheet.ConfigID();
        switch (id) {
        case PQ_SINGLEAMP:
        case PQ_SUBWOOFER:
            SetStepText(0, kInitialising);
            SetStepText(1, "Running measurement");
            SetStepText(2, "Retrieving data");
            SetStepText(3, kCalculating);
            m_nSequence = kOneDriver;
            break;
        case PQ_BIAMP:
        case PQ_TRIAMP: {
            // Rows stand in the order Tick measures the drivers. A bi-amp run uses the first two
            // rows and fills texts 0 to 7, a tri-amp run fills 0 to 11.
            static const char* const kDrivers[][2] = {
                {"Measuring Woofer", "Retrieving Woofer data"},
                {"Measuring Tweeter", "Retrieving Tweeter data"},
                {"Measuring Mid", "Retrieving Mid data"}};
            const int drivers = id == PQ_TRIAMP ? 3 : 2;
            for (int d = 0; d < drivers; ++d) {
                SetStepText(4 * d, kInitialising);
                SetStepText(4 * d + 1, kDrivers[d][0]);
                SetStepText(4 * d + 2, kDrivers[d][1]);
                SetStepText(4 * d + 3, kCalculating);
            }
            m_nSequence = kFirstDriver;
            break;
        }
        // Any other id ends the wizard before an output is selected or the timer started.
        default:
            return Outcome::EndWizard;
        }
        if (id == PQ_SINGLEAMP)
            m_sheet.SelectFullRange();
        else if (id == PQ_SUBWOOFER)
            m_sheet.SelectSub();
        else
            m_sheet.SelectWoofer();

        IIOManagerBar& bar = m_sheet.Host().Bar();
        bar.EnableControls(0);
        bar.ClearVolumeChanged();
        bar.ClearInputClipped();
        // The quiet flag and the output selection must be set before StartMeasurement, which
        // copies both into the request.
        m_sheet.m_bQuiet = quietKeys ? 1 : 0;
        m_bDone = 0;
        m_nProgress = 0;
        m_sheet.ResetSNRStats();
        m_sheet.StartMeasurement(0);
        SetCurrentStep(0);
        SetTimer(true);
    }
    return Outcome::Running;
}

// Files a finished pass under its driver's column, counted from 1. Column 1 replaces the whole
// array, so the passes must be stored in order. The SNR text takes the place of the driver's last
// step text: column 2 writes text 4 * 2 - 1 = 7.
void CSpkrMeasureWizMeasModel::Store(int column)
{
    const MeasureResult& result = m_sheet.GetResult();
    if (column <= 1)
        m_sheet.m_Results = result.response;
    else
        m_sheet.m_Results(numrt::all, column) = result.response;
    m_sheet.m_bSignalInterrupted = 0;
    m_sheet.TakePassResults();
    m_sheet.UpdateSNRStats();
    char text[96];
    std::snprintf(text, sizeof text, kMeasurementDone, static_cast<double>(m_sheet.m_fLastSNR));
    SetStepText(4 * (column <= 1 ? 1 : column) - 1, text);
}

// Expects the next driver's output to be selected already. The timer is off while the message is
// up, so no timed tick handles the old pass again in the meantime.
void CSpkrMeasureWizMeasModel::NextPass()
{
    if (m_sheet.m_bPause) {
        SetTimer(false);
        m_sheet.Host().Message(0, kPauseBetweenDrivers, MB_OK);
        SetTimer(true);
    }
    m_sheet.StartMeasurement(0);
}

void CSpkrMeasureWizMeasModel::Finish()
{
    IIOManagerBar& bar = m_sheet.Host().Bar();
    m_sheet.m_bVolumeChanged = bar.IsVolumeChanged() ? 1 : 0;
    m_sheet.m_bInputClipped = bar.IsInputClipped() ? 1 : 0;
    m_sheet.m_bSignalInterrupted = 0;
    bar.EnableControls(1);
    m_bDone = 1;
}

CSpkrMeasureWizMeasModel::Outcome CSpkrMeasureWizMeasModel::Tick()
{
    try {
        const int old = CurrentStep();
        const int stage = m_sheet.GetStage();
        int step = stage;
        if (stage == CMeasurePrcss::kStageFailed) {
            SetTimer(false);
            SetError(true);
            SetCurrentStep(old);
            m_sheet.MuteAll();
            // The bar stays where the pass stopped.
            m_sheet.SayPassFailed(IDS_MEASURE_ERROR, kMeasureError);
            return Outcome::Failed;
        }
        m_nProgress = m_sheet.GetProgress(stage);
        // Tested on the stage before Offset is added, so the prompt applies to each driver's pass.
        if (m_sheet.m_bQuiet && (step == 1 || (step == 0 && m_nProgress == 100))) {
            SetTimer(false);
            m_sheet.QuietMeasurementPrompt();
            SetTimer(true);
            m_sheet.m_bSignalInterrupted = 0;
        }
        // Taken before m_nSequence moves on below, so the tick that ends a pass still shows that
        // driver's own steps.
        step += Offset();
        if (stage == CMeasurePrcss::kStageFinished) {
            CNumericLockScope lock;
            switch (m_nSequence) {
            case kOneDriver:
                // The timer runs on after the last pass and the stage stays finished, so without
                // m_bDone later ticks would store the result again.
                if (!m_bDone) {
                    Store(1);
                    Finish();
                }
                break;
            case kFirstDriver:
                Store(1);
                m_nSequence = kSecondDriver;
                m_sheet.SelectTweeter();
                NextPass();
                break;
            case kSecondDriver:
                if (m_bDone)
                    break;
                Store(2);
                // A bi-amp run ends here with m_nSequence still at kSecondDriver, which is why
                // this case tests m_bDone too.
                if (m_sheet.ConfigID() == PQ_TRIAMP) {
                    m_nSequence = kThirdDriver;
                    m_sheet.SelectMidrange();
                    NextPass();
                } else {
                    Finish();
                }
                break;
            case kThirdDriver:
                if (!m_bDone) {
                    Store(3);
                    m_sheet.MuteAll();
                    m_nSequence = kFinished;
                    Finish();
                }
                break;
            default:
                break;
            }
        }
        SetCurrentStep(step);
        return Outcome::Running;
    } catch (...) {
        SetTimer(false);
        m_sheet.Host().Message(IDS_MEASURE_ERROR, kMeasureError, MB_OK);
        return Outcome::EndWizard;
    }
}

// Covers a run that stopped before Finish, which would otherwise leave the bar's controls
// disabled.
void CSpkrMeasureWizMeasModel::Leave()
{
    m_sheet.Host().Bar().EnableControls(1);
    SetTimer(false);
}

void CSpkrMeasureWizMeasModel::Next()
{
    m_sheet.m_bPhaseOk = 1;
}
