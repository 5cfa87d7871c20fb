#pragma once

// The main frame's status bar without its window: the panes and their texts, the link
// indicator and its tooltip, and the busy animation. The window draws what this holds.
#include "win/WinTypes.h"

#include <array>
#include <string>

inline constexpr UINT ID_SEPARATOR = 0;
inline constexpr UINT ID_INDICATOR_FWLABEL = 35104;
inline constexpr UINT ID_INDICATOR_FW = 35098;
inline constexpr UINT ID_INDICATOR_XLABEL = 35086;
inline constexpr UINT ID_INDICATOR_X = 35085;
inline constexpr UINT ID_INDICATOR_YLABEL = 35088;
inline constexpr UINT ID_INDICATOR_Y = 35087;
inline constexpr UINT ID_INDICATOR_LINK = 35084;
inline constexpr UINT IDR_BUSY_CLIP = 109;
inline constexpr int kStatusPaneCount = 8;
inline constexpr int kLinkPane = 7;
// The link bitmap sits this far right of the link pane's left edge.
inline constexpr int kLinkBitmapOffset = 30;

struct StatusPane
{
    UINT id;
    const char* text; // default text, or the template that sets the pane's width
    bool ownerDrawn;
};

// Message pane, firmware target label and value, cursor X and Y read-outs, link indicator.
const std::array<StatusPane, kStatusPaneCount>& StatusPanes();

class CStatusBarModel
{
public:
    // The link pane's bitmap and tooltip; the link starts as not connected.
    void SetLinkState(BOOL connected);
    BOOL IsLinkShownConnected() const { return m_bLinkConnected; }
    const char* GetLinkToolTip() const;
    // How often the link pane was changed (a repaint each).
    int GetLinkChanges() const { return m_nLinkChanges; }

    // Only clip 109 is shown; any other clip shows nothing.
    void StartAnimation(UINT clip);
    void StopAnimation();
    bool IsAnimating() const { return m_bAnimating; }

    // The text of a pane by index; the firmware-target pane holds its last set text.
    std::string GetPaneText(int index) const;
    void SetPaneText(int index, const std::string& text);

    // Where a double click or a context menu lands: the link pane counts from 30 pixels left
    // of it. -1 outside every pane.
    static int HitTestLinkArea(int x, int linkPaneLeft, int linkPaneRight);

private:
    BOOL m_bLinkConnected = FALSE;
    int m_nLinkChanges = 0;
    bool m_bAnimating = false;
    std::array<std::string, kStatusPaneCount> m_texts{};
    std::array<bool, kStatusPaneCount> m_bTextSet{};
};
