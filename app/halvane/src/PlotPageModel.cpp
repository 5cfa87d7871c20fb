/*
 * Edits a private copy of the plot settings; the program's own settings change only in Apply. Show
 * picks the record on display and loads its check flags into m_nChecks, and StoreChecks writes
 * them back, so checks that are to last must be stored before another record is shown. Either all
 * plots share the common record (m_bSame) or each kind has its own, and following the system
 * colours (m_bSync) is possible only while they share.
 */
#include "halvane/PlotPageModel.h"

#include "tesk/ChartFonts.h"

#include <utility>

CPlotPageModel::CPlotPageModel(CAppSettings& settings) : m_settings(settings)
{
    m_bSame = settings.m_bAllPlotsSame != 0;
    m_bSync = m_bSame && settings.m_bSyncWithSystemColors != 0;
    m_bRememberedSync = m_bSync;
    for (int i = 0; i < kPlotSettingsCount; ++i)
        Record(i) = settings.m_PlotSettings[static_cast<std::size_t>(i)];
    if (m_bSame) {
        Show(kPlotCommonRecord);
    } else {
        m_nShownKind = 0;
        Show(0);
    }
}

int CPlotPageModel::ShownRecord() const
{
    return m_nShownRecord;
}

void CPlotPageModel::Show(int record)
{
    m_nShownRecord = record;
    m_nSelected = -1;
    m_nChecks = record >= 0 ? Record(record).m_nStyle & kPlotShowMask : 0;
}

// Replaces only the bits under the mask: if the mask were 0x0F, style 0x35 with checks 0x0A would
// become 0x3A. A negative record means that none is shown.
void CPlotPageModel::StoreChecks(int record)
{
    if (record < 0)
        return;
    int& style = Record(record).m_nStyle;
    style = (style & ~kPlotShowMask) | (m_nChecks & kPlotShowMask);
}

void CPlotPageModel::SetCheck(int flag, bool on)
{
    if (!ChecksEnabled())
        return;
    m_nChecks = on ? (m_nChecks | flag) : (m_nChecks & ~flag);
    m_nChecks &= kPlotShowMask;
    m_bModified = true;
}

// Entry 6 counts as text but has no font in EntryFont, so its colour can be changed and its font
// can't.
const char* CPlotPageModel::EntryType(int entry)
{
    if (entry >= 3 && entry <= 7)
        return kItemTypeText;
    if (entry >= 8 && entry <= 11)
        return kItemTypeLine;
    return kItemTypeBackground;
}

LOGFONT* CPlotPageModel::EntryFont(CPlotSettings& record, int entry)
{
    return const_cast<LOGFONT*>(EntryFont(std::as_const(record), entry));
}

const LOGFONT* CPlotPageModel::EntryFont(const CPlotSettings& record, int entry)
{
    switch (entry) {
    case 3:
        return &record.m_lfTitle;
    case 4:
        return &record.m_lfXTitle;
    case 5:
        return &record.m_lfYTitle;
    case 7:
        return &record.m_lfLabels;
    default:
        return nullptr;
    }
}

std::vector<PlotPageItem> CPlotPageModel::Items() const
{
    std::vector<PlotPageItem> items;
    if (m_nShownRecord < 0)
        return items;
    const CPlotSettings& record = Record(m_nShownRecord);
    // Unnamed entries are skipped, so a row's position can differ from its entry: if only entry 6
    // had no name, the seventh row would carry entry 7. SelectItem takes the entry, not the row.
    for (int i = 0; i < record.GetNumColors(); ++i) {
        CString name;
        record.GetColorName(i, name);
        if (!name.IsEmpty())
            items.push_back({i, std::string(name.GetString()), EntryType(i)});
    }
    return items;
}

void CPlotPageModel::SelectItem(int entry)
{
    const bool valid = m_nShownRecord >= 0 && entry >= 0 &&
                       entry < Record(m_nShownRecord).GetNumColors();
    m_nSelected = valid ? entry : -1;
}

bool CPlotPageModel::ColorEnabled() const
{
    return m_nSelected >= 0 && ListEnabled();
}

bool CPlotPageModel::FontEnabled() const
{
    return ColorEnabled() && (m_nSelected == 3 || m_nSelected == 4 || m_nSelected == 5 ||
                              m_nSelected == 7);
}

void CPlotPageModel::ChooseKind(int kind)
{
    if (m_bSame || kind < 0 || kind >= kPlotKindCount)
        return;
    // Show overwrites m_nChecks, so the old kind's checks have to be stored first.
    StoreChecks(m_nShownRecord);
    m_nShownKind = kind;
    Show(kind);
    m_bModified = true;
}

void CPlotPageModel::SetSame(bool on)
{
    if (on == m_bSame)
        return;
    m_bSame = on;
    if (on) {
        m_bSync = m_bRememberedSync;
        if (m_bSync)
            FillPlotDefaultColors(Record(kPlotCommonRecord));
        // Show loads the common flags into m_nChecks, so the StoreChecks after it writes those; in
        // the reverse order the kind would keep its own checks.
        const int before = m_nShownKind;
        Show(kPlotCommonRecord);
        // The kind shown until now takes the common record's flags.
        StoreChecks(before);
        m_nRememberedKind = before;
        m_nShownKind = -1;
    } else {
        StoreChecks(kPlotCommonRecord);
        // Remembered because separate records can't be synced; turning the shared mode back on
        // restores it.
        m_bRememberedSync = m_bSync;
        m_bSync = false;
        m_nShownKind = m_nRememberedKind;
        Show(m_nShownKind);
    }
    m_nSelected = -1;
    m_bModified = true;
}

// Returns the state that holds afterwards, which can differ from the one asked for: the plots may
// not share a record, or the question may be declined.
bool CPlotPageModel::SetSync(bool on)
{
    if (!m_bSame || on == m_bSync)
        return m_bSync;
    if (on) {
        if (confirm && !confirm(kResetPaletteQuestion))
            return m_bSync;
        // Reset returns at once while m_bSync is set, so the flag may be raised only after it.
        Reset();
        m_bSync = true;
        FillPlotDefaultColors(Record(kPlotCommonRecord));
    } else {
        m_bSync = false;
    }
    Show(kPlotCommonRecord);
    m_bModified = true;
    return m_bSync;
}

COLORREF CPlotPageModel::SelectedColor() const
{
    return m_nSelected >= 0 ? Record(m_nShownRecord).GetColor(m_nSelected) : 0;
}

void CPlotPageModel::SetSelectedColor(COLORREF color)
{
    if (!ColorEnabled())
        return;
    Record(m_nShownRecord).SetColor(m_nSelected, color);
    m_bModified = true;
}

const LOGFONT* CPlotPageModel::SelectedFont() const
{
    if (!FontEnabled())
        return nullptr;
    return EntryFont(Record(m_nShownRecord), m_nSelected);
}

void CPlotPageModel::SetSelectedFont(const LOGFONT& font)
{
    if (!FontEnabled())
        return;
    *EntryFont(Record(m_nShownRecord), m_nSelected) = font;
    m_bModified = true;
}

void CPlotPageModel::Reset()
{
    if (m_bSync)
        return;
    // The checks on screen are the shown record's: keep their X Title as the user left it.
    StoreChecks(m_nShownRecord);
    // Records that aren't on display are reset too. Style bits outside kPlotResetOn and
    // kShowYLabelsInside survive.
    for (CPlotSettings& record : m_records) {
        GetDefaultChartTitleFont(record.m_lfTitle);
        GetDefaultChartAxisTitleFont(record.m_lfXTitle);
        GetDefaultChartAxisTitleFont(record.m_lfYTitle);
        GetDefaultChartLabelsFont(record.m_lfLabels);
        record.SetColorsToDefaults();
        record.m_nStyle = (record.m_nStyle | kPlotResetOn) & ~kShowYLabelsInside;
    }
    Show(m_bSame ? kPlotCommonRecord : m_nShownKind);
    m_bModified = true;
}

void CPlotPageModel::Apply()
{
    if (m_bSame) {
        StoreChecks(kPlotCommonRecord);
        if (m_bSync)
            FillPlotDefaultColors(Record(kPlotCommonRecord));
        // The settings get the common record throughout, while m_records keeps the kinds' own
        // values for a later SetSame(false).
        for (CPlotSettings& target : m_settings.m_PlotSettings)
            target = Record(kPlotCommonRecord);
    } else {
        StoreChecks(m_nShownRecord);
        for (int i = 0; i < kPlotKindCount; ++i)
            m_settings.m_PlotSettings[static_cast<std::size_t>(i)] = Record(i);
    }
    m_settings.m_bAllPlotsSame = m_bSame ? 1 : 0;
    m_settings.m_bSyncWithSystemColors = m_bSync ? 1 : 0;
    // Comes after the settings are written, so a view that reads them now finds the new values.
    if (updateAllViews)
        updateAllViews(kHintPlotSettings);
    m_bModified = false;
}
