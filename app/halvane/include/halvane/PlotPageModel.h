#pragma once

// The chart page of the options sheet without its window: the five chart appearance records it
// edits, the "By default show" checks of the record on screen, "Same" and the system-colour
// sync, and what applying them changes.
#include "halvane/AppSettings.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

inline constexpr char kChartPageTitle[] = "Chart";
inline constexpr char kResetPaletteQuestion[] =
    "This will reset the current color palette and font selections";
inline constexpr char kItemTypeBackground[] = "Background";
inline constexpr char kItemTypeText[] = "Text";
inline constexpr char kItemTypeLine[] = "Line";
// The update hint every view gets after the chart appearance changed.
inline constexpr int kHintPlotSettings = 257;

inline constexpr int kPlotKindCount = 4;
// The record used for every chart kind while "Same" is checked.
inline constexpr int kPlotCommonRecord = 4;
inline constexpr std::array<const char*, kPlotKindCount> kPlotKindNames = {
    "Standard View", "Correction View", "Limit Design View", "Crossover Design View"};

// The bits of a record's flags word, one per check box of "By default show".
enum PlotShowFlag : int {
    kShowYLabelsInside = 1 << 0,
    kShowGridLines = 1 << 1,
    kShowTitle = 1 << 2,
    kShowXLabels = 1 << 3,
    kShowXTitle = 1 << 4,
    kShowYLabels = 1 << 5,
    kShowYTitle = 1 << 6,
};
inline constexpr int kPlotShowFlagCount = 7;
inline constexpr int kPlotShowMask = (1 << kPlotShowFlagCount) - 1;
// The bits "Reset" turns on; "Y labels Inside" goes off and "X Title" is kept.
inline constexpr int kPlotResetOn =
    kShowGridLines | kShowTitle | kShowXLabels | kShowYLabels | kShowYTitle;

struct PlotPageItem
{
    int nEntry;          // the palette entry
    std::string strName; // its name
    const char* pszType; // "Background", "Text" or "Line"
};

class CPlotPageModel
{
public:
    explicit CPlotPageModel(CAppSettings& settings);

    // OK (true) or Cancel to a question; the page asks before syncing with the system colours.
    std::function<bool(const std::string& question)> confirm;
    // Sends an update hint to every view.
    std::function<void(int hint)> updateAllViews;

    bool Same() const { return m_bSame; }
    bool Sync() const { return m_bSync; }
    // The chart kind on screen, -1 with "Same" checked or when none is chosen.
    int ShownKind() const { return m_nShownKind; }
    // The record on screen: the common one with "Same", else the shown kind's; -1 for none.
    int ShownRecord() const;
    CPlotSettings& Record(int index) { return m_records[static_cast<std::size_t>(index)]; }
    const CPlotSettings& Record(int index) const
    {
        return m_records[static_cast<std::size_t>(index)];
    }

    // The check boxes of "By default show" (PlotShowFlag bits).
    int Checks() const { return m_nChecks; }
    bool IsChecked(int flag) const { return (m_nChecks & flag) != 0; }
    void SetCheck(int flag, bool on);

    // The named palette entries of the record on screen.
    std::vector<PlotPageItem> Items() const;
    int SelectedItem() const { return m_nSelected; }
    void SelectItem(int entry);

    bool KindEnabled() const { return !m_bSame; }
    bool SyncEnabled() const { return m_bSame; }
    bool ChecksEnabled() const { return ShownRecord() >= 0; }
    bool YLabelsInsideEnabled() const { return ChecksEnabled() && IsChecked(kShowYLabels); }
    bool ListEnabled() const { return !m_bSync; }
    bool ResetEnabled() const { return !m_bSync; }
    bool ColorEnabled() const;
    bool FontEnabled() const;
    bool IsModified() const { return m_bModified; }

    void ChooseKind(int kind);
    void SetSame(bool on);
    // Turning the sync on asks first; the result is the sync value afterwards.
    bool SetSync(bool on);
    // The colour and font of the selected entry in the record on screen.
    COLORREF SelectedColor() const;
    void SetSelectedColor(COLORREF color);
    // Null when the selected entry has no font.
    const LOGFONT* SelectedFont() const;
    void SetSelectedFont(const LOGFONT& font);
    void Reset();
    void Apply();

    // The font of a palette entry: title 3, X title 4, Y title 5, labels 7; null otherwise.
    static LOGFONT* EntryFont(CPlotSettings& record, int entry);
    static const LOGFONT* EntryFont(const CPlotSettings& record, int entry);
    static const char* EntryType(int entry);

private:
    void Show(int record);
    void StoreChecks(int record);

    CAppSettings& m_settings;
    std::array<CPlotSettings, kPlotSettingsCount> m_records;
    int m_nChecks = 0;
    bool m_bSame = false;
    bool m_bSync = false;
    int m_nShownKind = -1;
    int m_nShownRecord = -1;
    int m_nRememberedKind = 0;
    bool m_bRememberedSync = false;
    int m_nSelected = -1;
    bool m_bModified = false;
};
