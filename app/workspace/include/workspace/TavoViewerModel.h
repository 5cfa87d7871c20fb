#pragma once

// What the measurement viewer decides without its window: which data-model items it takes, how
// many plots an item gives and their names, the smoothing and normalisation a room item is
// always shown with, the largest sample rate so far, the normalisation groups, the window's
// title and whether a worker's result still counts.
#include "com/Unknown.h"
#include "pelmo/BaseInterfaces.h"

#include <string>
#include <vector>

inline constexpr char kViewerTitleFormat[] = "Viewer (%d) ";
inline constexpr char kViewerChartTitle[] = "Measurements/Corrections";
inline constexpr char kAutoEqFailed[] =
    "An auto EQ could not be set.  Try varying the autoset parameters";
inline constexpr float kViewerDefaultRate = 48000.0f;

// The driver label of a configuration kind (0 single-amp, 1 bi-amp, 2 tri-amp, 3 subwoofer) and
// a data column; the last column of a measurement is its full-range sum, of a correction the
// calibrated response. Empty for a column without a label.
std::string GetDriverName(int kind, int driver, bool correction);

class CTavoViewerModel
{
public:
    // Items whose type information has the Data member (dispatch id 39).
    static bool CanAcceptItem(IUnknown* item);
    // A room position or room measurement is always smoothed fully and normalised as a group.
    static void ApplyRoomRule(IUnknown* item, float& smoothing, bool& normalise);
    // The item's SampleRate (dispatch id 74) when it has one, else 48000.
    static float ItemSampleRate(IUnknown* item);
    // 6 for a configuration bank, the room measurements of a room position, the drivers of a
    // measurement's or correction's configuration; 0 for anything else.
    static int GetChannelCount(IUnknown* item);
    static std::string GetChannelName(IUnknown* item, int channel);
    // The full name, "/" and the channel's name; the full name alone when the item's kind
    // names no channels.
    static std::string PlotName(const std::string& fullName, int channelCount,
                                const std::string& channelName);
    static std::string FullName(IUnknown* item);
    static std::string DisplayName(IUnknown* item);

    // Results count only while the worker exists and its thread runs: a notification that
    // arrives after the worker stopped is dropped.
    static bool AcceptsResults(bool workerExists, bool running) { return workerExists && running; }

    // The plots of a normalisation request go in two groups: those at 96 kHz, and the rest
    // (asked for at 48 kHz). Empty groups are left out; the other group comes first.
    struct NormaliseGroup
    {
        float sampleRate = 0;
        std::vector<int> members; // indices into the list given
    };
    static std::vector<NormaliseGroup> NormaliseGroups(const std::vector<float>& plotRates);

    explicit CTavoViewerModel(int number = 0) : m_nNumber(number) {}

    int GetNumber() const { return m_nNumber; }
    void SetNumber(int number) { m_nNumber = number; }
    float GetSampleRate() const { return m_fSampleRate; }
    // The viewer's rate is the largest rate of its items.
    void TakeItemRate(float rate);
    void AppendItem(IUnknown* item);
    const std::vector<com::ComPtr<IUnknown>>& Items() const { return m_items; }
    bool HoldsItem(IUnknown* object) const;

    // "Viewer (n) ", then "[full name]" for one item or "[display name]" for each of several.
    std::string Title() const;

private:
    int m_nNumber;
    float m_fSampleRate = kViewerDefaultRate;
    std::vector<com::ComPtr<IUnknown>> m_items;
};
