/*
 * Replaces the window, the parent and the plot around a chart with recording versions, so that
 * tests can play mouse input and check each reaction. The fixture connects host and parent to the
 * chart, and Attach then hands over the data and paints once, which gives the scaling that At()
 * needs. Press, Move and Release send a hit test and then the mouse message, as a window does. The
 * chart's calls end up in public members of the fakes, while other members set the answers it
 * gets. The zoom state is static and shared by all charts, so it is reset before and after each
 * test.
 */
#pragma once

// Fakes for the interaction tests: a window whose timers fire only when a test says so, a
// parent that records every notification in order, and a plot with draggable points.
#include "chart_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class InteractionHost : public RecordingHost
{
public:
    using RecordingHost::RecordingHost;

    void SetCapture(bool capture) override { m_bCapture = capture; }
    bool HasFocus() const override { return m_bFocus; }
    void SetFocus() override { m_bFocus = true; }
    // A timer is only noted with its interval and never runs. Setting the same id again replaces
    // the interval, and a test fires it by calling OnTimer itself.
    void SetTimer(UINT id, UINT milliseconds) override { m_timers[id] = milliseconds; }
    void KillTimer(UINT id) override { m_timers.erase(id); }
    void SetMouseCursor(UINT id) override { m_cursorIds.push_back(id); }
    CPoint ClientToScreen(CPoint pt) const override
    {
        return CPoint(pt.x + m_origin.x, pt.y + m_origin.y);
    }
    CPoint ScreenToClient(CPoint pt) const override
    {
        return CPoint(pt.x - m_origin.x, pt.y - m_origin.y);
    }
    CPoint GetCursorPos() const override { return m_pointer; }
    // The pointer moves along with the warp, so a later GetCursorPos agrees with it. The list
    // keeps each warp for the tests.
    bool SetCursorPos(CPoint screen) override
    {
        m_warps.push_back(screen);
        m_pointer = screen;
        return true;
    }
    // A fixed value, so the interval of the drag timer can be compared exactly.
    UINT GetDoubleClickTime() const override { return 480; }
    int GetScreenWidth() const override { return m_nScreenWidth; }
    void MessageBeep() override { ++m_nBeeps; }
    void ShowToolTip(const char* text, CPoint screen) override
    {
        m_bTipShown = true;
        m_strTip = text;
        m_ptTip = screen;
    }
    // Moves the tip without showing it: m_bTipShown changes only in ShowToolTip and HideToolTip.
    void MoveToolTip(CPoint screen) override { m_ptTip = screen; }
    void SetToolTipText(const char* text) override { m_strTip = text; }
    void HideToolTip() override { m_bTipShown = false; }
    int GetToolTipWidth() const override { return m_nTipWidth; }
    void UpdateWindow() override { ++m_nUpdates; }

    bool HasTimer(UINT id) const { return m_timers.count(id) != 0; }

    bool m_bCapture = false;
    bool m_bFocus = false;
    std::map<UINT, UINT> m_timers;
    std::vector<UINT> m_cursorIds;
    // Client and screen coordinates differ by this offset, so a point passed in the wrong system
    // is off by 1000 and 500 and fails the comparison.
    CPoint m_origin{1000, 500};
    CPoint m_pointer;
    std::vector<CPoint> m_warps;
    int m_nScreenWidth = 1920;
    int m_nBeeps = 0;
    bool m_bTipShown = false;
    std::string m_strTip;
    CPoint m_ptTip;
    int m_nTipWidth = 80;
    int m_nUpdates = 0;
};

class RecordingParent : public CChartParent
{
public:
    struct Notification
    {
        UINT code = 0;
        CPlot* plot = nullptr;
        int kind = 0;
        UINT cursorId = 0;
        CPoint pt;
    };

    // Copies the fields out of the record, so a test can look at them after the call has returned.
    // Fields that a code does not carry keep their zero defaults.
    long OnChartNotify(UINT id, NMHDR* record) override
    {
        Notification n;
        n.code = record->code;
        EXPECT_EQ(id, CChartCtrl::controlId);
        EXPECT_EQ(record->idFrom, CChartCtrl::controlId);
        switch (record->code) {
        case NM_CLICK:
        case NM_RCLICK: {
            // The code tells which structure the header belongs to, so each cast is valid only
            // under its own case.
            const auto* click = reinterpret_cast<const NMCHARTCLICK*>(record);
            n.pt = click->pt;
            n.kind = click->nKind;
            break;
        }
        case CHN_POINTCHANGED:
        case CHN_POINTDRAGGING:
            n.plot = reinterpret_cast<const NMCHARTPLOT*>(record)->pPlot;
            break;
        // Cursor requests are kept apart and return early, which keeps them out of m_notes and
        // lets tests compare exact sequences there. The return value is the answer a test has
        // chosen.
        case CHN_SETCURSOR: {
            const auto* cursor = reinterpret_cast<const NMCHARTCURSOR*>(record);
            n.kind = cursor->nKind;
            n.cursorId = cursor->nCursorId;
            m_setCursors.push_back(n);
            return m_nSetCursorAnswer;
        }
        default:
            break;
        }
        m_notes.push_back(n);
        return 0;
    }
    void OnSelectionChange() override { ++m_nSelectionChanges; }
    void OnPositionChange() override { ++m_nPositionChanges; }
    void OnHitTest(UINT kind, int index, int subIndex) override
    {
        m_lastHit = CChartHP{index, subIndex, static_cast<WORD>(kind), 0};
    }
    // Counts only the calls that set the flag; clearing it leaves the count as it is.
    void SetModifiedFlag(BOOL modified) override { m_nModified += modified ? 1 : 0; }

    std::vector<UINT> Codes() const
    {
        std::vector<UINT> codes;
        for (const Notification& n : m_notes)
            codes.push_back(n.code);
        return codes;
    }

    std::vector<Notification> m_notes; // all but CHN_SETCURSOR
    std::vector<Notification> m_setCursors;
    long m_nSetCursorAnswer = 0;
    int m_nSelectionChanges = 0;
    int m_nPositionChanges = 0;
    int m_nModified = 0;
    CChartHP m_lastHit;
};

// Points that can be hit at every depth from 1 and dragged; what the chart asks is recorded.
class EditablePlot : public CPlot
{
public:
    // Both vectors need the same length, as HitTest reads an x for every y.
    EditablePlot(const char* title, const std::vector<float>& x, const std::vector<float>& y)
        : CPlot(title)
    {
        Attach(MakeXYCube(x, y), 0, 0);
        ModifyPlotStyle(PlotStyle::selectable | PlotStyle::draggable, TRUE);
        m_bToolTip = 1;
    }

    long HitTest(CChartHP& hit, CPoint point, const CChartCtrl* chart, HitTestDepth depth) override
    {
        // Below this depth the hit is left untouched. From it on, m_nPoint is always written, with
        // -1 for a miss.
        if (depth < HTD_PLOTS)
            return -1;
        const CDataVector y = GetVector(XYX_Y);
        const CDataVector x = GetVector(XYX_X);
        // Distances are squared pixels and must be below 25. An offset of (4, 2) gives 20 and
        // hits, while (5, 0) gives 25 and misses. With equal distances the lower row wins, because
        // the comparison is strict.
        long best = 25;
        int row = -1;
        for (int i = 0; i < y.GetSize(); ++i) {
            const long dx = chart->XDPtoLP(x.GetAt(i)) - point.x;
            const long dy = chart->YDPtoLP(y.GetAt(i)) - point.y;
            if (dx * dx + dy * dy < best) {
                best = dx * dx + dy * dy;
                row = i;
            }
        }
        hit.m_nPoint = row;
        return row < 0 ? -1 : best;
    }
    int OnBeginDrag(const CChartHP& hit, CPoint pt, CChartCtrl*, CChartPaintTarget* dc) override
    {
        // The attempt is recorded before the answer is given, so refused drags are counted too.
        m_begins.push_back(pt);
        m_beginHit = hit;
        EXPECT_NE(dc, nullptr);
        return m_bAcceptDrag ? 1 : 0;
    }
    int OnDrag(const CChartHP&, CPoint pt, CChartCtrl*, CChartPaintTarget*) override
    {
        // Throws ahead of the recording, so m_drags holds only the moves that succeeded.
        if (m_bThrowOnDrag)
            throw std::runtime_error("no drag");
        m_drags.push_back(pt);
        return 1;
    }
    int OnEndDrag(const CChartHP&, CPoint pt, CChartCtrl*, CChartPaintTarget*) override
    {
        m_ends.push_back(pt);
        return 1;
    }
    void OnCancelDrag(CChartCtrl*) override { ++m_nCancels; }
    int AddPoint(CPoint pt, CChartCtrl*) override
    {
        // Only the request is recorded and the vectors stay as they are. The index returned is
        // whatever the test has put into m_nAddResult.
        m_added.push_back(pt);
        return m_nAddResult;
    }
    int EditPoint(int n, CChartCtrl*) override
    {
        m_edited.push_back(n);
        return m_nEditResult;
    }
    int DoesSupportPoints() const override { return 1; }
    CString ToolText() const override { return m_strTip; }
    UINT SetMouseCursor(const CChartHP&) override { return m_nCursor; }

    bool m_bAcceptDrag = true;
    bool m_bThrowOnDrag = false;
    int m_nAddResult = 4;
    int m_nEditResult = 1;
    UINT m_nCursor = 0;
    CString m_strTip = "tip";
    std::vector<CPoint> m_begins, m_drags, m_ends, m_added;
    std::vector<int> m_edited;
    CChartHP m_beginHit;
    int m_nCancels = 0;
};

// A chart over a window of 400 x 300 with fixed metrics, axes 0 to 100 on both sides, and the
// interaction state reset around every test (it is one for the whole process).
struct InteractionFixture : testing::Test
{
    // Members are destroyed in reverse order, so the chart goes first, while its host, parent and
    // data still exist.
    InteractionHost host;
    RecordingParent parent;
    CChartData data;
    TestChart chart;

    void SetUp() override
    {
        // The state is static and could be left over from a test that stopped in the middle of a
        // drag, so it is reset here as well as in TearDown.
        CChartCtrl::m_nZoomDir = CChartCtrl::ZOOM_NONE;
        CChartCtrl::ms_bPersistZoom = 1;
        chart.ModifyChartStyle(CHS_AUTOSCALE, FALSE);
        chart.SetHost(&host);
        chart.SetParent(&parent);
    }
    void TearDown() override
    {
        chart.SetParent(nullptr);
        chart.SetHost(nullptr);
        CChartCtrl::m_nZoomDir = CChartCtrl::ZOOM_NONE;
        CChartCtrl::ms_bPersistZoom = 1;
    }
    // Adds the plots, sets the axes and lays the chart out.
    void Attach()
    {
        chart.SetData(&data);
        chart.SetAxes(0, 100, 0, 100, 0, 100);
        chart.PreSubclassWindow();
        FixedMetricsTarget paint;
        // The paint brings layout and scaling up to date. Before it, At() has no valid pixels to
        // convert to.
        chart.OnDraw(&paint);
        // Drops what the setup invalidated, so a test sees only its own changes.
        host.m_invalidated.clear();
    }
    CPoint At(float x, float y) const { return CPoint(chart.XDPtoLP(x), chart.YDPtoLP(y)); }
    // What a window does for a mouse message: the non-client hit test first.
    void Press(CPoint pt)
    {
        chart.OnNcHitTest(pt);
        chart.OnLButtonDown(MK_LBUTTON, pt);
    }
    // The left button counts as held unless a test passes 0 for a plain hover.
    void Move(CPoint pt, UINT flags = MK_LBUTTON)
    {
        chart.OnNcHitTest(pt);
        chart.OnMouseMove(flags, pt);
    }
    void Release(CPoint pt)
    {
        chart.OnNcHitTest(pt);
        // The flags are 0 because the button is already up when this message arrives.
        chart.OnLButtonUp(0, pt);
    }
};
