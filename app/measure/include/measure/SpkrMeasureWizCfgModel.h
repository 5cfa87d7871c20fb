#pragma once

// The configuration page of the speaker measurement wizard without its window: the diagram's
// mode and boxes for the chosen arrangement, the speaker the user clicks, its label and the
// page's buttons.
#include "device/BoxCfgCtrlModel.h"

#include <string>
#include <utility>
#include <vector>

inline constexpr char kRunCaption[] = "&Run >";

class CSpkrMeasureWizCfgModel
{
public:
    // A box of the diagram: (row, position).
    using Box = std::pair<int, int>;
    struct Layout
    {
        LONG mode = -1; // a PQBoxMode; -1 leaves the profile's mode
        std::vector<Box> greyed;
        std::vector<Box> hidden;
    };
    // The boxes of a `ConfigID` (1 single amp, 2 bi-amp, 3 tri-amp, 4 subwoofer).
    static Layout LayoutOf(LONG configId);
    static const char* PositionLabel(int position);

    // `row` and `position` are the sheet's selection, kept across visits.
    CSpkrMeasureWizCfgModel(CBoxCfgCtrlModel& diagram, int& row, int& position)
        : m_diagram(diagram), m_row(row), m_position(position)
    {
    }

    // Sets the diagram up for the arrangement; a data-model failure leaves only Back.
    void OnSetActive(LONG configId);
    // The diagram's notice of a clicked box.
    void OnSelectSpeaker(int row, int position);
    // "Current selection: " and the position's label.
    std::string SelectionText() const;
    unsigned Buttons() const { return m_nButtons; }

private:
    void UpdateButtons();

    CBoxCfgCtrlModel& m_diagram;
    int& m_row;
    int& m_position;
    unsigned m_nButtons = 0;
};
