#pragma once

// What the output sheet's pages reach through their sheet: the output and its kind, the
// profile's rate and device description, the main filter choice, the delay each device channel
// already carries, and the writing of one filter side.

struct IBoxCfgSpkr;

class IBoxCfgPropShtLedger
{
public:
    virtual ~IBoxCfgPropShtLedger() = default;

    // A PQConfig; the pages never change it.
    virtual int GetConfigKind() const = 0;
    virtual int GetChannelCount() const = 0;
    virtual float GetSampleRate() const = 0;
    // The filter memory of a device channel at the sample rate, and the longest delay the
    // device adds to an output, for the profile's firmware target; in ms.
    virtual float MaxFilterDelayMs(int channel) const = 0;
    virtual float MaxFilterLengthMs(int channel) const = 0;
    virtual float MaxSportDelayMs() const = 0;
    // False only while the main filter choice is "disabled".
    virtual bool IsFilterActive() const = 0;
    // Not a counted reference: the sheet holds the output while its pages exist.
    virtual IBoxCfgSpkr* GetOutput() const = 0;

    virtual float GetTotalDelay(int channel) = 0;
    virtual float GetLimitDelay(int channel) = 0;
    virtual void SetLimitDelay(int channel, float milliseconds) = 0;
    virtual void ClearLimitDelays() = 0;

    // Side 0 high-pass, 1 low-pass; position 1 to 6. Both report a data-model failure
    // themselves; SetFilterSide then answers false.
    virtual bool SetFilterSide(int side, float frequency, float slope, int position, int method,
                               float q) = 0;
    virtual void ClearFilterSide(int side, int position) = 0;
};
