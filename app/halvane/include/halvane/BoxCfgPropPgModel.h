#pragma once

// The options sheet's configuration-diagram page without its window: a copy of the diagram's
// colour scheme, its three check boxes, which buttons apply to the activated item, the
// system-colour sync, "&Reset" and what applying changes.
#include "halvane/AppSettings.h"

#include "device/BoxCfgScheme.h"

#include <functional>
#include <string>
#include <vector>

inline constexpr char kBoxCfgPageTitle[] = "Tavo";
// The update hint on which the configuration views redraw their diagrams.
inline constexpr int kHintBoxCfgColors = 301;

struct BoxCfgPageItem
{
    int nEntry;          // the palette entry
    std::string strName; // its name
    std::string strType; // "Background", "Line" or "Text"; a further colour its name again
};

class CBoxCfgPropPgModel
{
public:
    explicit CBoxCfgPropPgModel(CAppSettings& settings);

    // OK (true) or Cancel to a question.
    std::function<bool(const std::string& question)> confirm;
    // Sends an update hint to every view.
    std::function<void(int hint)> updateAllViews;

    const CBoxCfgColors& Scheme() const { return m_copy; }
    // The palette's named colours in list order.
    std::vector<BoxCfgPageItem> Items() const;

    bool ShowProperties() const { return m_bShowProperties; }
    bool Sync() const { return m_bSync; }
    bool DropShadows() const { return m_bDropShadows; }
    void SetShowProperties(bool on);
    void SetDropShadows(bool on);
    // Turning the sync on asks first; the result is the sync value afterwards.
    bool SetSync(bool on);

    // One click on list row `row` (-1 for none).
    void ActivateItem(int row);
    int SelectedRow() const { return m_nSelectedRow; }
    // The palette entry of the selected row; -1 without one.
    int SelectedEntry() const;

    bool ListEnabled() const { return !m_bSync; }
    bool ResetEnabled() const { return !m_bSync; }
    bool ColorEnabled() const { return m_bColorEnabled; }
    bool FontEnabled() const { return m_bFontEnabled; }
    bool IsModified() const { return m_bModified; }

    void SetSelectedColor(COLORREF color);
    // Only while "Text" is selected; FALSE otherwise.
    BOOL SetFont(const LOGFONT& font);
    void Reset();
    void Apply();

private:
    CAppSettings& m_settings;
    CBoxCfgColors m_copy;
    bool m_bShowProperties = false;
    bool m_bSync = false;
    bool m_bDropShadows = false;
    int m_nSelectedRow = -1;
    bool m_bColorEnabled = false;
    bool m_bFontEnabled = false;
    bool m_bModified = false;
};

// The diagram's drawing record from the application's scheme.
BoxCfgScheme MakeBoxCfgScheme(const CBoxCfgColors& colors);
