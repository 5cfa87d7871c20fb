#pragma once

// The measure page without its window: the driver sequence of the speaker's configuration,
// the status lines of the run, and the 500 ms tick that follows each pass, stores each
// driver's response in the sheet and starts the next driver.
#include "measure/SpkrMeasureWizModel.h"

#include "widgets/ProgressModel.h"

#include <functional>
#include <string>

inline constexpr UINT IDS_MEASURE_ERROR = 325;
inline constexpr char kMeasureError[] = "An error occured while processing the measurement.";
inline constexpr UINT IDS_MEASUREMENT_DONE = 51473;
inline constexpr char kMeasurementDone[] = "Measurement done. Confidence %3.0f dB";
inline constexpr char kPauseBetweenDrivers[] =
    "You have selected to pause in between driver measurements.  Please hit OK to continue.";
inline constexpr int kMeasureSteps = 13;

class CSpkrMeasureWizMeasModel : public CProgress
{
public:
    // Where the run stands (`m_nSequence`).
    enum Sequence : int {
        kFinished = 0,
        kOneDriver = 1,
        kFirstDriver = 2,  // the woofer of a bi-amp or tri-amp speaker
        kThirdDriver = 3,  // the midrange of a tri-amp speaker
        kSecondDriver = 4, // the tweeter
    };
    // What the window does after an activation or a tick.
    enum class Outcome { Running, Failed, EndWizard };

    explicit CSpkrMeasureWizMeasModel(CSpkrMeasureWizModel& sheet);

    // The page became active: lines, first driver, first pass. `quietKeys`: Shift and Ctrl are
    // held down now. EndWizard for a configuration the page cannot measure.
    Outcome Activate(bool quietKeys);
    // One timer tick.
    Outcome Tick();
    // The page is left.
    void Leave();
    // Next: the run's polarity is taken as checked.
    void Next();

    int Progress() const { return m_nProgress; }
    bool Done() const { return m_bDone != 0; }
    bool TimerRunning() const { return m_bTimer; }
    // Called with false before a modal prompt and with true after it, so that the window's
    // timer does not tick while the prompt waits.
    std::function<void(bool run)> m_onTimer;

    int m_nSequence = kFinished;
    int m_bDone = 0;

private:
    void SetTimer(bool run);
    // The driver's response into the sheet's result matrix, its line's confidence text.
    void Store(int column);
    void NextPass();
    void Finish();
    int Offset() const;

    CSpkrMeasureWizModel& m_sheet;
    int m_nProgress = 0;
    bool m_bTimer = false;
};
