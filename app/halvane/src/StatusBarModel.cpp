/*
 * Keeps what the status bar shows apart from its drawing: a fixed pane table, texts set over its
 * defaults, the link state, an animation flag and the link area's hit test.
 */
#include "halvane/StatusBarModel.h"

#include "halvane/Messages.h"

const std::array<StatusPane, kStatusPaneCount>& StatusPanes()
{
    static const std::array<StatusPane, kStatusPaneCount> panes = {{
        {ID_SEPARATOR, "", false},
        {ID_INDICATOR_FWLABEL, "Firmware Target:", false},
        {ID_INDICATOR_FW, "Tavo 60.0+", false},
        {ID_INDICATOR_XLABEL, "X:", false},
        {ID_INDICATOR_X, "0000000Hz/0000000m", true},
        {ID_INDICATOR_YLABEL, "Y:", false},
        {ID_INDICATOR_Y, "0000000", true},
        {ID_INDICATOR_LINK, "      ", true},
    }};
    return panes;
}

void CStatusBarModel::SetLinkState(BOOL connected)
{
    m_bLinkConnected = connected ? TRUE : FALSE;
    // Counts calls, so setting the same state again also raises it.
    ++m_nLinkChanges;
}

const char* CStatusBarModel::GetLinkToolTip() const
{
    return m_bLinkConnected ? kLinkOkTip : kNoLinkTip;
}

void CStatusBarModel::StartAnimation(UINT clip)
{
    if (clip != IDR_BUSY_CLIP)
        return;
    m_bAnimating = true;
}

void CStatusBarModel::StopAnimation()
{
    m_bAnimating = false;
}

std::string CStatusBarModel::GetPaneText(int index) const
{
    if (index < 0 || index >= kStatusPaneCount)
        return {};
    const auto i = static_cast<std::size_t>(index);
    // The flag, not the text, decides: a pane set to an empty text stays empty instead of falling
    // back to its default.
    if (m_bTextSet[i])
        return m_texts[i];
    // The owner-drawn read-outs start empty; their default text only sets the width.
    return StatusPanes()[i].ownerDrawn ? std::string() : std::string(StatusPanes()[i].text);
}

void CStatusBarModel::SetPaneText(int index, const std::string& text)
{
    if (index < 0 || index >= kStatusPaneCount)
        return;
    const auto i = static_cast<std::size_t>(index);
    m_texts[i] = text;
    m_bTextSet[i] = true;
}

int CStatusBarModel::HitTestLinkArea(int x, int linkPaneLeft, int linkPaneRight)
{
    // The area begins kLinkBitmapOffset left of the pane and excludes the right edge: with an
    // offset of 30, a pane from 500 to 560 is hit from 470 to 559.
    return x >= linkPaneLeft - kLinkBitmapOffset && x < linkPaneRight ? kLinkPane : -1;
}
