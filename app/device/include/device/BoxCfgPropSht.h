#pragma once

// What the output property sheet's pages share, without the window: the output and its kind,
// the profile's sample rate and device, the main filter chosen, and a ledger of the filter delay
// each device channel already carries, from which every page works out what is still free.
// Pages change the data model only when they apply; until then the ledger holds what they show.
#include "link/BoxInfo.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"

#include "com/Unknown.h"

#include <array>
#include <string>

// "%s: Filter Properties" with the output's display name.
std::string BoxCfgPropShtTitle(IBoxCfgSpkr* output);

class CBoxCfgPropShtModel
{
public:
    static constexpr int kMaxChannels = 6;
    static constexpr float kUnset = -1.0f;
    // The filter choices of the Main Filter page.
    enum FilterChoice {
        kChoiceCorrection = 0,
        kChoiceCrossover = 1,
        kChoiceBypass = 2,
        kChoiceDisabled = 3,
    };
    // The two sides of a filter position.
    enum Side {
        kHighPass = 0,
        kLowPass = 1,
    };

    CBoxCfgPropShtModel();
    CBoxCfgPropShtModel(const CBoxCfgPropShtModel&) = delete;
    CBoxCfgPropShtModel& operator=(const CBoxCfgPropShtModel&) = delete;

    // The opener's inputs.
    int m_nPageSet = 0;
    void SetConfigKind(int kind) { m_nConfigKind = kind; }
    int GetConfigKind() const { return m_nConfigKind; }
    void SetOutput(IBoxCfgSpkr* output) { m_spOutput = output; }
    IBoxCfgSpkr* GetOutput() const { return m_spOutput.Get(); }
    void SetRoot(IProject* root) { m_spRoot = root; }
    IProject* GetRoot() const { return m_spRoot.Get(); }
    void SetSampleRate(float rate) { m_fSampleRate = rate; }
    float GetSampleRate() const { return m_fSampleRate; }
    void SetFirmwareTarget(float target) { m_fFirmwareTarget = target; }
    float GetFirmwareTarget() const { return m_fFirmwareTarget; }
    // The diagram box's further outputs: only held.
    void SetFurtherOutputs(IBoxCfgSpkr* first, IBoxCfgSpkr* second, IBoxCfgSpkr* third);
    // The connected device's description (its hardware version) and the description of the
    // profile's firmware target (its filter memory).
    void SetCachedBoxInfo(const CBoxInfo& info) { m_cachedInfo = info; }
    void SetTargetBoxInfo(const CBoxInfo& info) { m_targetInfo = info; }
    int GetHardwareVersion() const { return m_cachedInfo.GetHardwareVersion(); }
    // Hardware version 14 has the Main Filter page alone.
    bool HasOnlyMainFilter() const { return GetHardwareVersion() == 14; }
    // The lowest crossover frequency of the program's settings.
    void SetXoverMinFreq(float frequency) { m_fXoverMinFreq = frequency; }
    float GetXoverMinFreq() const { return m_fXoverMinFreq; }

    void SetFilterChoice(int choice) { m_nFilterChoice = choice; }
    int GetFilterChoice() const { return m_nFilterChoice; }
    void SetFilterActive(bool active) { m_bFilterActive = active; }
    bool IsFilterActive() const { return m_bFilterActive; }

    // 3 for tri-amp, 2 for bi-amp, 1 for every other kind.
    int GetChannelCount() const;
    // The filter position of the top driver: 3 tri-amp, 2 bi-amp, 1 otherwise.
    int GetTopPosition() const;
    // Channel 0 the woofer (position 1), 1 the top driver, 2 the midrange (position 2).
    int GetChannelPosition(int channel) const;

    // Ledger readers: an unset entry is read from the output when its mode allows.
    float GetCorrectionDelay(int channel);
    float GetCrossoverDelay(int channel);
    float GetLimitDelay(int channel);
    float GetTotalDelay(int channel);
    void SetCorrectionDelay(int channel, float ms);
    void SetCrossoverDelay(int channel, float ms);
    void SetLimitDelay(int channel, float ms);
    void ClearCorrectionDelays() { m_afCorrectionDelays.fill(0.0f); }
    void ClearCrossoverDelays() { m_afCrossoverDelays.fill(0.0f); }
    void ClearLimitDelays() { m_afLimitDelays.fill(0.0f); }
    // The raw entry, kUnset when not yet read.
    float CorrectionEntry(int channel) const { return Entry(m_afCorrectionDelays, channel); }
    float CrossoverEntry(int channel) const { return Entry(m_afCrossoverDelays, channel); }
    float LimitEntry(int channel) const { return Entry(m_afLimitDelays, channel); }

    // The device's filter memory of the channel at the sample rate, in ms.
    float MaxFilterDelayMs(int channel) const;
    float MaxFilterLengthMs(int channel) const;

    // Puts one side into the output, enabling the position and widening its mode as needed;
    // false (after the report) on a data-model error, with the writes stopped there.
    bool SetFilterSide(int side, float frequency, float slope, int position, int method, float q);
    // Takes one side out of the output: a band-pass keeps the other side, a single side switches
    // the position off.
    void ClearFilterSide(int side, int position);

private:
    static bool ValidChannel(int channel) { return channel >= 0 && channel < kMaxChannels; }
    static float Entry(const std::array<float, kMaxChannels>& ledger, int channel)
    {
        return ValidChannel(channel) ? ledger[static_cast<std::size_t>(channel)] : kUnset;
    }
    bool IsSingleDriver() const;
    // The delay of a side in use, 0 when it is not.
    float SideDelay(int side, int position, bool requireInUse);

    int m_nConfigKind = 0;
    com::ComPtr<IBoxCfgSpkr> m_spOutput;
    com::ComPtr<IProject> m_spRoot;
    std::array<com::ComPtr<IBoxCfgSpkr>, 3> m_spFurther;
    float m_fSampleRate = 48000.0f;
    float m_fFirmwareTarget = 0.0f;
    float m_fXoverMinFreq = 20.0f;
    CBoxInfo m_cachedInfo;
    CBoxInfo m_targetInfo;
    int m_nFilterChoice = kChoiceCorrection;
    bool m_bFilterActive = true;
    std::array<float, kMaxChannels> m_afCorrectionDelays;
    std::array<float, kMaxChannels> m_afCrossoverDelays;
    std::array<float, kMaxChannels> m_afLimitDelays;
};
