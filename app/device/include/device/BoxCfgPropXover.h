#pragma once

// The crossover panel of the Main Filter page without its window: one crossover (bi-amp) or a
// lower and an upper one (tri-amp), each a frequency, slope and method. Every change recomputes
// the delay the crossover adds, the delay and filter length still free on the channels it
// feeds, and the slopes that fit; a crossover that does not fit is refused when applied.
#include "device/BoxCfgPropSht.h"
#include "device/CrossoverSlopes.h"

#include <array>
#include <string>

inline constexpr UINT IDS_XOVER_WOOFER_TWEETER = 376;
inline constexpr UINT IDS_XOVER_WOOFER_MIDRANGE = 643;
inline constexpr UINT IDS_XOVER_MIDRANGE_TWEETER = 644;
inline constexpr UINT IDS_XOVER_UNREALISABLE = 357;
inline constexpr const char* kXoverUnrealisableText =
    "The changes cannot be applied because this would result in an unrealisable crossover.  Try "
    "reducing the slope or increasing the frequency.";

class CBoxCfgPropXoverModel
{
public:
    // Controls of the two rows, row 1 first.
    static constexpr int kLabelIds[2] = {7190, 7191};
    static constexpr int kFrequencyIds[2] = {7113, 7109};
    static constexpr int kSlopeIds[2] = {7114, 7110};
    static constexpr int kMethodIds[2] = {7209, 7193};
    static constexpr int kDelayIds[2] = {7154, 7155};
    static constexpr int kMaxDelayIds[2] = {7164, 7165};
    // Single-precision square root of one half.
    static constexpr float kCrossoverQ = 0.70710677f;

    struct Row
    {
        float frequency = 0;
        float slope = 0;
        float delay = 0;
        float maxDelay = 0;
        float maxLength = 0;
        CCrossoverSlopeList slopes;
        CCrossoverSlopeList methods;
        std::string label;
        std::string frequencyText;
        std::string delayText;
        std::string maxDelayText;
    };

    enum class ApplyResult {
        Applied,
        Unrealisable,
        DataModelError,
    };

    explicit CBoxCfgPropXoverModel(CBoxCfgPropShtModel& sheet);

    // Sets the rows up for the sheet's output; a single-driver output leaves the panel empty.
    void Init();
    bool IsEmpty() const { return m_bEmpty; }
    // Row 2 is the tri-amp output's upper crossover; a bi-amp output has row 1 alone.
    bool HasRow2() const { return m_sheet.GetConfigKind() != PQ_BIAMP; }

    Row& GetRow(int row) { return m_rows[static_cast<std::size_t>(row)]; }
    const Row& GetRow(int row) const { return m_rows[static_cast<std::size_t>(row)]; }

    // The user's edits: each recomputes delays, maxima and slope lists.
    void SetFrequencyText(int row, const std::string& text);
    void SetSlopeText(int row, const std::string& text);
    void SelectSlope(int row, int index);
    void SelectMethod(int row, int index);
    // A list changed by its control: delays, maxima and slope lists follow.
    void OnListChanged();

    void ReadControls();
    void ComputeDelays();
    void UpdateMaxima();
    void RefillSlopes();
    // What the page runs when it shows the panel.
    void Refresh();

    // Free delay and filter length of a channel beside this panel's own crossover, at least 0.
    float AvailableDelay(int channel);
    float AvailableLength(int channel);
    // The linear-phase delay of the crossover on channel k: row 1 for 0 and 2, row 2 for 1.
    float RowDelay(int k) const;
    // The delay of a row exceeds what the channels leave it.
    bool IsRowOverBudget(int row) const;

    // Every row fits its channels, has a frequency and a slope of its list.
    bool IsRealisable();
    // Writes the crossover sides into the output when it is realisable; on a data-model error
    // the writes stop there.
    ApplyResult Apply();

private:
    void LoadFromOutput();
    void LoadControls();
    int RowCount() const { return m_sheet.GetConfigKind() == PQ_TRIAMP ? 2 : 1; }

    CBoxCfgPropShtModel& m_sheet;
    std::array<Row, 2> m_rows;
    bool m_bEmpty = false;
};
