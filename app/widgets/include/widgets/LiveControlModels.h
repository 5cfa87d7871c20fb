#pragma once

// What the live-control bars rely on of their three small controls, without a window: the
// two-state push button, the level meter with numbered channels and the fader.
#include <string>
#include <vector>

// Two-state push button: property 1 Value (pressed), the click event (-600), a caption.
class CTavoButtonModel
{
public:
    bool GetValue() const { return m_bValue; }
    void SetValue(bool pressed) { m_bValue = pressed; }
    const std::string& GetCaption() const { return m_strCaption; }
    void SetCaption(std::string caption) { m_strCaption = std::move(caption); }
    // A click by the user: the state changes over, then the bar hears of the click.
    void Click() { m_bValue = !m_bValue; }

private:
    bool m_bValue = false;
    std::string m_strCaption;
};

// Level meter: channels numbered from 0, each with a label, a level (fraction of full scale)
// and a clip lamp; a dB offset shown beside the scale; the stock Enabled property.
class CTavoMeterModel
{
public:
    struct Channel
    {
        std::string label;
        double level = 0; // 0..1, as shown
        bool clip = false;
    };
    static constexpr int kScaleMarks[] = {0, -6, -12, -24, -48};
    static constexpr double kFloorDb = -60;

    // Method 8; a channel that does not exist yet is added.
    void SetLabel(short channel, std::string text);
    // Method 10: the level is held within 0..1.
    void SetLevel(short channel, double level);
    // Method 11.
    void SetClip(short channel, short on);
    // Property 5.
    short GetDbOffset() const { return m_nDbOffset; }
    void SetDbOffset(short offset) { m_nDbOffset = offset; }
    bool IsEnabled() const { return m_bEnabled; }
    void SetEnabled(bool enabled) { m_bEnabled = enabled; }

    int GetChannelCount() const { return static_cast<int>(m_channels.size()); }
    const Channel& GetChannel(int channel) const
    {
        return m_channels[static_cast<std::size_t>(channel)];
    }
    // How far up the bar is lit, 0..1, on the dB scale from kFloorDb to 0 dB.
    double BarFraction(int channel) const;
    // The scale's labels: each mark plus the dB offset.
    std::vector<std::string> ScaleLabels() const;
    // Where a mark sits on the scale, 0 (floor) to 1 (full scale).
    static double MarkFraction(double dB);

private:
    Channel& At(short channel);

    std::vector<Channel> m_channels;
    short m_nDbOffset = 0;
    bool m_bEnabled = true;
};

// Fader: property 1 value (a gain 0..1), property 3 step (dB per key press), property 4 dB
// offset shown beside the scale; event 1 with the new value when the user moves it.
class CTavoFaderModel
{
public:
    static constexpr double kFloorDb = -60;

    double GetValue() const { return m_dValue; }
    // The program's setting: held within 0..1, no event.
    void SetValue(double value);
    double GetStep() const { return m_dStep; }
    void SetStep(double step) { m_dStep = step; }
    short GetDbOffset() const { return m_nDbOffset; }
    void SetDbOffset(short offset) { m_nDbOffset = offset; }

    // Travel 0 (bottom, silent) to 1 (top, full scale), on the dB scale.
    double Travel() const;
    // The user's moves; each returns true when the value changed, so event 1 is raised.
    bool MoveToTravel(double travel);
    bool StepBy(int steps);
    // The value as the scale reads it, with the offset, e.g. "-12.0 dB"; "-inf" at the bottom.
    std::string ValueText() const;

private:
    bool Change(double value);

    double m_dValue = 1.0;
    double m_dStep = 0.1;
    short m_nDbOffset = 0;
};
