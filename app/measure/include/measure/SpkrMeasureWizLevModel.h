#pragma once

// The level page without its window: the driver radios of the speaker's side, the level pass
// that plays the test signal on the chosen driver, and the 500 ms tick that follows it while
// the user sets volume and microphone on the I/O manager.
#include "measure/SpkrMeasureWizModel.h"

#include "widgets/ProgressModel.h"
#include "widgets/WizardModel.h"
#include "tesk/ChartTypes.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

inline constexpr UINT IDS_MEASURE_ERROR_LEVEL = 325;
inline constexpr char kRunText[] = "&Run >";
inline constexpr char kLevelUploading[] =
    "A test signal is now being uploaded to the Tavo. This will be played back so that you can "
    "set the output volume and select the microphone used for this measurement. Please wait...";
inline constexpr char kLevelPlaying[] =
    "A test signal has been uploaded to the Tavo. Use the IO manager to adjust the output volume "
    "and select the microphone. This can be accessed by clicking \"Show Meters\". Click run when "
    "you are ready to begin measuring.";

// Where a window of `window`'s size goes on `screen` while the meters show: the place of those
// beside, under or over the meters that covers least of them, and of equals the one nearest
// where the window stands. A window larger than the screen keeps its top left corner on it.
CRect PlaceClearOfMeters(const CRect& screen, const CRect& window, const CRect& meters);
// The same for meters in parts, the one the user most needs first: where no place clears them
// all (a small screen), the place that covers least of the first part, then of the next, and so
// on; besides the places about all of them, those beside, under or over each part are tried.
CRect PlaceClearOfMeters(const CRect& screen, const CRect& window, const std::vector<CRect>& parts);

class CSpkrMeasureWizLevModel : public CProgress
{
public:
    enum class Outcome { Running, Failed, EndWizard };
    // The radio of output 0-5 (L1, R1, L2, R2, L3, R3).
    struct Radio
    {
        bool shown = false;
        bool enabled = false;
        bool checked = false;
        std::string label;
    };

    explicit CSpkrMeasureWizLevModel(CSpkrMeasureWizModel& sheet);
    virtual ~CSpkrMeasureWizLevModel() = default;

    virtual void Activate();
    // Chooses the driver of the checked radio and starts the level pass.
    void StartLevelPass();
    // The user picked output 0-5.
    virtual void DriverClicked(int output);
    // The group of the driver radios takes clicks.
    virtual bool DriversEnabled() const { return true; }
    Outcome Tick();
    void Back();
    void Next();
    void Leave();

    const std::array<Radio, 6>& Radios() const { return m_radios; }
    // PSWIZB_BACK and PSWIZB_NEXT.
    unsigned Buttons() const { return m_nButtons; }
    int Progress() const { return m_nProgress; }
    const std::string& Instruction() const { return m_strInstruction; }
    const std::array<std::string, 3>& IOTexts() const { return m_ioTexts; }
    bool Playing() const { return m_bPlaying; }
    bool TimerRunning() const { return m_bTimer; }
    std::function<void(bool run)> m_onTimer;

protected:
    void SetTimer(bool run);
    // The bar as the level pass wants it: fader reset once, controls off, set up for levels
    // unless Next was pressed before.
    void PrepareBar();

    CSpkrMeasureWizModel& m_sheet;
    std::array<Radio, 6> m_radios;
    std::array<std::string, 3> m_ioTexts;
    std::string m_strInstruction;
    unsigned m_nButtons = 0;
    int m_nProgress = 0;
    bool m_bPlaying = false;
    bool m_bNextPressed = false;
    bool m_bTimer = false;
};
