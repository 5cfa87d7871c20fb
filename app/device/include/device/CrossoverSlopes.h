#pragma once

// The slopes a device output can realise for a crossover or limit filter: the delay a
// linear-phase slope costs, the steepest recursive slopes a filter length allows, and the slope
// list of the crossover pages without its control.

#include <string>
#include <vector>

// Half the length of the Kaiser-window FIR filter that reaches `attenuation` dB at `slope`
// dB/octave from `frequency`, in milliseconds.
float KaiserDelayMs(float frequency, float sampleRate, float slope, float attenuation);
// The delay of a linear-phase crossover (100 dB); 0 for the other methods and for a frequency,
// rate or slope that is not positive. The one delay rule of every page and ledger.
float LinearPhaseDelayMs(int method, float frequency, float sampleRate, float slope);
// The steepest slope (12 ... 120 dB/octave) a recursive filter of `length` taps realises at
// `frequency`.
int MaxLinkwitzRileySlope(float frequency, float sampleRate, int length);
int MaxButterworthSlope(float frequency, float sampleRate, int length);

enum CrossoverMethod : int {
    kLinearPhase = 0,
    kLinkwitzRiley = 1,
    kButterworth = 2,
};

// The method and slope lists of the crossover pages: entries of text and value, a selection and
// the text of the edit field.
class CCrossoverSlopeList
{
public:
    struct Entry
    {
        std::string text;
        unsigned value;
    };

    void FillMethods();
    void FillSlopes(float start, float end, float step);
    void UpdateSlopes(int method, float frequency, float maxDelayMs, float sampleRate,
                      float maxLengthMs);
    float GetValue() const;
    float GetSelectedData() const;
    void SelectValue(float value);
    void SelectAtLeast(float value);
    bool IsTextInList() const;
    int GetCurSel() const { return m_selection; }
    // On a method list: the delay of the slope for the selected method.
    float GetDelayMs(float frequency, float slope, float sampleRate) const;

    // What the control shows.
    const std::vector<Entry>& Entries() const { return m_entries; }
    const std::string& EditText() const { return m_editText; }
    void SetEditText(std::string text);
    void SetCurSel(int index);
    void Clear();

private:
    std::vector<Entry> m_entries;
    int m_selection = -1;
    std::string m_editText;
};
