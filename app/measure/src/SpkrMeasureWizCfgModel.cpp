/*
 * Drives a page on which one box of a speaker diagram is picked. OnSetActive shapes the diagram
 * for a configuration and selects the remembered box again, while OnSelectSpeaker records a new
 * pick. The buttons and the selection text both follow from the stored position.
 */
#include "measure/SpkrMeasureWizCfgModel.h"

#include "widgets/WizardModel.h"
#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "shell/ComError.h"

CSpkrMeasureWizCfgModel::Layout CSpkrMeasureWizCfgModel::LayoutOf(LONG configId)
{
    switch (configId) {
    case PQ_SINGLEAMP:
        return {PQ_BM_FULLRANGEMONO, {{1, 1}}, {{1, 1}, {0, 1}}};
    case PQ_BIAMP:
        return {PQ_BM_BIAMPMONO, {{1, 1}}, {{1, 1}, {0, 1}}};
    case PQ_TRIAMP:
        return {PQ_BM_TRIAMP, {{1, 1}}, {}};
    case PQ_SUBWOOFER:
        // Each pair is row, then position. Here positions 0 and 3 are hidden in both rows, which
        // leaves 1 and 2.
        return {PQ_BM_FULLRANGESTEREO, {{1, 0}, {1, 3}}, {{1, 0}, {0, 0}, {1, 3}, {0, 3}}};
    default:
        return {};
    }
}

const char* CSpkrMeasureWizCfgModel::PositionLabel(int position)
{
    switch (position) {
    case 0:
        return "Left Speaker";
    case 1:
        return "Mono or Left Subwoofer";
    case 2:
        return "Right Subwoofer";
    case 3:
        return "Right Speaker";
    default:
        return "None selected";
    }
}

void CSpkrMeasureWizCfgModel::OnSetActive(LONG configId)
{
    bool failed = false;
    try {
        // Shows every box first, since an earlier activation with another configuration may have
        // hidden some.
        for (int row = 0; row < CBoxCfgCtrlModel::kRows; ++row)
            for (int index = 0; index < CBoxCfgCtrlModel::kPositions; ++index)
                m_diagram.ShowFilter(row, index, TRUE);
        const Layout layout = LayoutOf(configId);
        // A negative mode skips the bank and the rebuild; the steps after it still run.
        if (layout.mode >= 0) {
            const com::ComPtr<IBoxCfgBank> bank = m_diagram.GetBank();
            if (!bank)
                ThrowIfFailed(E_POINTER);
            ThrowIfFailed(bank->put_Config(layout.mode));
            m_diagram.Rebuild(TRUE);
        }
        for (const Box& box : layout.greyed)
            m_diagram.EnableFilter(box.first, box.second, FALSE);
        for (const Box& box : layout.hidden)
            m_diagram.ShowFilter(box.first, box.second, FALSE);
        // Row 0 is disabled in every configuration.
        for (int index = 0; index < CBoxCfgCtrlModel::kPositions; ++index)
            m_diagram.EnableFilter(0, index, FALSE);
        m_diagram.m_bSelectable = TRUE;
        m_diagram.m_bReadOnlyMessage = FALSE;
        m_diagram.SelectFilter(m_row, m_position);
    } catch (const std::exception&) {
        failed = true;
    }
    UpdateButtons();
    // Must follow UpdateButtons, which would offer Next for a remembered valid position even
    // though the diagram failed.
    if (failed)
        m_nButtons = PSWIZB_BACK;
}

void CSpkrMeasureWizCfgModel::OnSelectSpeaker(int row, int position)
{
    m_row = row;
    m_position = position;
    UpdateButtons();
}

void CSpkrMeasureWizCfgModel::UpdateButtons()
{
    m_nButtons = PSWIZB_BACK | (m_position >= 0 && m_position <= 3 ? PSWIZB_NEXT : 0u);
}

std::string CSpkrMeasureWizCfgModel::SelectionText() const
{
    return std::string("Current selection: ") + PositionLabel(m_position);
}
