/*
 * Holds the state behind a property page that edits the box diagram colours. The setters work on a
 * private copy and mark the page as modified; Apply writes the copy to the settings and tells the
 * views, while Reset takes the settings' version again. The three check boxes are kept apart from
 * the copy's flags and merged into them by Apply. A selected row is translated to a palette entry
 * before a colour or font is changed.
 */
#include "halvane/BoxCfgPropPgModel.h"

#include "halvane/PlotPageModel.h"

namespace {

// The numbers follow the order of FillBoxCfgDefaultColors: 1 is the borders, 4 the text, and the
// others are areas. An entry beyond 4 shows its own name as its type.
const char* TypeOf(int entry, const char* name)
{
    switch (entry) {
    case 0:
    case 2:
    case 3:
        return kItemTypeBackground;
    case 1:
        return kItemTypeLine;
    case 4:
        return kItemTypeText;
    default:
        return name;
    }
}

} // namespace

CBoxCfgPropPgModel::CBoxCfgPropPgModel(CAppSettings& settings)
    : m_settings(settings), m_copy(settings.m_BoxCfgColors)
{
    m_bShowProperties = (m_copy.m_nFlags & kBoxCfgSchemeShowProperties) != 0;
    m_bSync = (m_copy.m_nFlags & kBoxCfgSchemeSync) != 0;
    m_bDropShadows = (m_copy.m_nFlags & kBoxCfgSchemeDropShadows) != 0;
}

std::vector<BoxCfgPageItem> CBoxCfgPropPgModel::Items() const
{
    std::vector<BoxCfgPageItem> items;
    for (int i = 0; i < m_copy.GetNumColors(); ++i) {
        CString name;
        m_copy.GetColorName(i, name);
        if (name.IsEmpty())
            continue;
        // Entries without a name are skipped, so a row can differ from its palette index; the
        // index is stored with the item for SelectedEntry to find.
        items.push_back({i, name.GetString(), TypeOf(i, name.GetString())});
    }
    return items;
}

void CBoxCfgPropPgModel::SetShowProperties(bool on)
{
    m_bShowProperties = on;
    m_bModified = true;
}

void CBoxCfgPropPgModel::SetDropShadows(bool on)
{
    m_bDropShadows = on;
    m_bModified = true;
}

// Turning syncing on discards the edited colours, so it asks first if a confirm callback is set. A
// refusal returns the old state, which lets the page put its check box back. Turning it off keeps
// the colours and asks nothing.
bool CBoxCfgPropPgModel::SetSync(bool on)
{
    if (on) {
        if (confirm && !confirm(kResetPaletteQuestion))
            return m_bSync;
        FillBoxCfgDefaultColors(m_copy);
    }
    m_bSync = on;
    m_copy.m_nFlags = (m_copy.m_nFlags & ~kBoxCfgSchemeSync) | (on ? kBoxCfgSchemeSync : 0);
    // Whether a colour may be edited depends on syncing, so the selection is dropped and
    // ActivateItem works it out anew for the next row.
    m_nSelectedRow = -1;
    m_bColorEnabled = false;
    m_bFontEnabled = false;
    m_bModified = true;
    return m_bSync;
}

void CBoxCfgPropPgModel::ActivateItem(int row)
{
    m_nSelectedRow = row;
    const int entry = SelectedEntry();
    // Colours are locked while they follow the system; the font of the text entry stays editable.
    m_bColorEnabled = entry >= 0 && entry <= 4 && !m_bSync;
    m_bFontEnabled = entry == 4;
}

// Gives -1 for no selection or a row past the end, which callers treat as nothing to change.
int CBoxCfgPropPgModel::SelectedEntry() const
{
    const std::vector<BoxCfgPageItem> items = Items();
    if (m_nSelectedRow < 0 || m_nSelectedRow >= static_cast<int>(items.size()))
        return -1;
    return items[static_cast<std::size_t>(m_nSelectedRow)].nEntry;
}

void CBoxCfgPropPgModel::SetSelectedColor(COLORREF color)
{
    const int entry = SelectedEntry();
    if (entry < 0)
        return;
    m_copy.SetColor(entry, color);
    m_bModified = true;
}

BOOL CBoxCfgPropPgModel::SetFont(const LOGFONT& font)
{
    if (SelectedEntry() != 4)
        return FALSE;
    m_copy.m_lfFont = font;
    m_bModified = true;
    return TRUE;
}

void CBoxCfgPropPgModel::Reset()
{
    // The three check boxes keep what they show.
    m_copy = m_settings.m_BoxCfgColors;
    m_bModified = false;
}

void CBoxCfgPropPgModel::Apply()
{
    const int shown = (m_bShowProperties ? kBoxCfgSchemeShowProperties : 0) |
                      (m_bSync ? kBoxCfgSchemeSync : 0) |
                      (m_bDropShadows ? kBoxCfgSchemeDropShadows : 0);
    constexpr int kPageBits =
        kBoxCfgSchemeShowProperties | kBoxCfgSchemeSync | kBoxCfgSchemeDropShadows;
    // Only the page's own three bits are replaced; other flags in the copy pass through unchanged.
    m_copy.m_nFlags = (m_copy.m_nFlags & ~kPageBits) | shown;
    m_settings.m_BoxCfgColors = m_copy;
    // Comes after the settings are stored, so a view that reads them in response finds the new
    // colours.
    if (updateAllViews)
        updateAllViews(kHintBoxCfgColors);
    m_bModified = false;
}

BoxCfgScheme MakeBoxCfgScheme(const CBoxCfgColors& colors)
{
    // Starting from the default scheme keeps its colours for entries the palette lacks; the loop
    // stops at the shorter of the two lists.
    BoxCfgScheme scheme = DefaultBoxCfgScheme();
    for (int i = 0; i < colors.GetNumColors() && i < static_cast<int>(scheme.colors.size()); ++i)
        scheme.colors[static_cast<std::size_t>(i)] = colors.GetColor(i);
    scheme.font = colors.m_lfFont;
    scheme.flags = colors.m_nFlags;
    return scheme;
}
