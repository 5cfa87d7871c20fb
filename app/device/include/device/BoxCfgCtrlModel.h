#pragma once

// The configuration diagram without its window: one profile of a configuration as a column of
// parametric-EQ boxes and one box per speaker position laid out by the profile's mode, with the
// selection, the hit test, the arrow-key moves, opening an output and the drag-and-drop rules.
// The control (device/ui/BoxCfgCtrl.h) draws it and passes its mouse and keys on.
#include "device/BoxCfgCtrlFilter.h"
#include "device/BoxCfgDiagramServices.h"
#include "device/BoxCfgScheme.h"

#include "com/Unknown.h"
#include "tesk/ChartTypes.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

struct IBoxCfg;
struct IBoxCfgBank;
struct IBoxCfgSpkr;

inline constexpr UINT kBoxCfgReadOnlyMessageId = 51531;
inline constexpr const char* kBoxCfgReadOnlyMessage =
    "Speaker properties such as correction filters and crossovers cannot be edited from this "
    "window.  Please use the Tavo Configuration window for this purpose.";
inline constexpr const char* kBoxCfgEqTabMessage =
    "To modify the parametric EQ settings, please go to the Equalizer tab in the Tavo Control "
    "Panel";
inline constexpr const char* kBoxCfgSubwooferLimitWarning =
    "The subwoofer is enabled, but a low pass limit filter is not in place.  This can be a "
    "problem if your subwoofer does not have an internal low pass filter.  You may wish to add "
    "the filter now by returning to properties.";

inline constexpr DWORD kDropEffectNone = 0;
inline constexpr DWORD kDropEffectCopy = 1;
inline constexpr DWORD kDropEffectLink = 4;

// What the output property sheet of a speaker box is opened with.
struct BoxCfgOutputRequest
{
    std::string caption; // "<DisplayName>: Filter Properties"
    LONG configType = 0; // PQConfig of the position
    int position = 0;
    IBoxCfgSpkr* speaker = nullptr;
    std::array<IBoxCfgSpkr*, 3> further{};
};

enum class BoxCfgKey { Enter, Left, Up, Right, Down };

class CBoxCfgCtrlModel
{
public:
    static constexpr int kRows = 2;
    static constexpr int kPositions = 4;

    explicit CBoxCfgCtrlModel(IBoxCfgDiagramDoc* doc = nullptr);
    ~CBoxCfgCtrlModel();
    CBoxCfgCtrlModel(const CBoxCfgCtrlModel&) = delete;
    CBoxCfgCtrlModel& operator=(const CBoxCfgCtrlModel&) = delete;

    void SetDocument(IBoxCfgDiagramDoc* doc);
    IBoxCfgDiagramDoc* GetDocument() const { return m_pDoc; }
    // The current profile and the configuration; null without them.
    com::ComPtr<IBoxCfgBank> GetBank() const;
    IBoxCfg* GetBoxCfg() const;

    // With the flag the boxes go first and the selection with them; then the boxes of the
    // profile's mode are made. Data-model errors are reported.
    void Rebuild(BOOL deleteBoxes);
    void Refresh() { Rebuild(TRUE); }

    CBoxCfgCtrlFilter* GetFilter(int row, int index) const;
    int GetSelectedRow() const { return m_nSelRow; }
    int GetSelectedIndex() const { return m_nSelIndex; }
    CBoxCfgCtrlFilter* GetSelectedFilter() const { return GetFilter(m_nSelRow, m_nSelIndex); }
    int GetMode() const { return m_nMode; }

    void SelectFilter(int row, int index);
    void EnableFilter(int row, int index, BOOL enable);
    void ShowFilter(int row, int index, BOOL show);
    // The nearest box within the tolerance as (row, index); (1, -1) when none.
    std::pair<int, int> HitTest(CPoint point, DWORD tolerance, const CRect& client) const;

    // The mouse and keys, as the control passes them on. A press answers the speaker to drag,
    // if any; a key answers whether the control's default handling should follow.
    com::ComPtr<IBoxCfgSpkr> OnLButtonDown(CPoint point, const CRect& client);
    void OnLButtonDblClk(CPoint point, const CRect& client, bool onPropertyPage);
    void OnRButtonDown(CPoint point, const CRect& client);
    bool OnKeyDown(BoxCfgKey key);

    void OpenProperties();

    // A drag of a data-model object over the diagram: the effect a drop there would have, and
    // the drop itself (on a speaker box only).
    DWORD GetDropEffect(CPoint point, const CRect& client, IUnknown* dragged) const;
    void Drop(CPoint point, const CRect& client, IUnknown* dragged);

    void Draw(IBoxCfgPainter& painter, const CRect& client) const;
    // "<configuration> - <profile>".
    std::string GetTitle() const;

    const BoxCfgScheme& GetScheme() const { return m_scheme; }
    void SetScheme(const BoxCfgScheme& scheme) { m_scheme = scheme; }

    BOOL m_bDisplayA = TRUE;
    BOOL m_bSelectable = FALSE;
    BOOL m_bDisplayB = TRUE;
    BOOL m_bReadOnlyMessage = FALSE;

    // After every selection change: the new row and index.
    std::function<void(int row, int index)> m_onSelChange;
    // The control is to be redrawn.
    std::function<void()> m_onInvalidate;
    // Runs the output property sheet modally; true when it ended with OK.
    std::function<bool(const BoxCfgOutputRequest&)> m_onOpenOutput;
    // The warning with only OK; a message box when unset.
    std::function<void(const std::string&)> m_onWarning;

    // Redraws the part of the control that a box covers.
    void InvalidateFilter(const CBoxCfgCtrlFilter* filter) const;

private:
    void DeleteFilters();

    std::array<std::array<std::unique_ptr<CBoxCfgCtrlFilter>, kPositions>, kRows> m_filters;
    int m_nSelRow = 1;
    int m_nSelIndex = -1;
    IBoxCfgDiagramDoc* m_pDoc;
    int m_nMode = -1;
    BoxCfgScheme m_scheme = DefaultBoxCfgScheme();
};
