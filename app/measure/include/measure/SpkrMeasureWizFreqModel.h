#pragma once

// The frequency-limits page of the speaker measurement wizard without its window: the lowest
// frequency each driver's measurement may send, checked against 40 Hz and 5/12 of the sample
// rate, and the warnings before a tweeter is measured with bass.
#include "measure/SpkrMeasureWizModel.h"

#include "win/WinTypes.h"

#include <array>
#include <functional>
#include <string>

// The warnings Next may ask (OK and Cancel).
inline constexpr UINT kLowTweeterLimitWarning = 338;
inline constexpr UINT kNoTweeterFilterWarning = 351;

class CSpkrMeasureWizFreqModel
{
public:
    enum Driver { Tweeter = 0, Midrange = 1, Woofer = 2 };
    // The question's id and text; true when the user answered OK.
    using Ask = std::function<bool(UINT id, const std::string& text)>;

    explicit CSpkrMeasureWizFreqModel(CSpkrMeasureWizModel& sheet) : m_sheet(sheet) {}

    // Initial texts and the sheet's limit flags: tweeter on, midrange and woofer off.
    void Initialise();
    // The configuration (`ConfigID`) and sample rate of the sheet when the page shows.
    void OnSetActive(long configId, float sampleRate);
    void OnLimitChange(Driver driver, const std::string& text);
    // Rewrites a text that reads as a frequency as "%dHz"; one that reads as 0 stays.
    void OnLimitKillFocus(Driver driver);
    void OnCheck(Driver driver, bool checked);
    // Asks what it must, then stores the limits; false keeps the page and stores nothing.
    bool OnWizardNext(const Ask& ask);

    const std::string& Text(Driver driver) const { return m_texts[driver]; }
    bool Checked(Driver driver) const;
    // The midrange row is shown for tri-amp only; the woofer row never.
    bool Shown(Driver driver) const;
    bool EditEnabled(Driver driver) const { return Checked(driver); }
    static std::string Recommendation(Driver driver);
    unsigned Buttons() const { return m_nButtons; }
    static bool Valid(int limit, float sampleRate);

private:
    int& Flag(Driver driver);
    void UpdateButtons();

    CSpkrMeasureWizModel& m_sheet;
    std::array<std::string, 3> m_texts;
    long m_nConfigId = 0;
    float m_fSampleRate = 48000.0f;
    unsigned m_nButtons = 0;
};
