/*
 * Declares the chart object that a host window, a print job or an image renderer drives, with the
 * style, hit and key constants its callers pass in. Events and setters change the state; separate
 * dirty flags for labels, mapping, layout, fonts, pens and brushes record what has to be worked
 * out again, and all of them start TRUE so that nothing is taken as ready on a new chart. Two
 * ranges run through the code: m_axes holds the axis limits and m_view the part on display, which
 * the mapping functions turn into pixels. Host, parent, data and the current paint target are
 * plain pointers that the chart does not own. The zoom mode is static, so a mode begun in one
 * chart holds for the others too.
 */
#pragma once

// The chart: its state, axis ticks, coordinate mapping, layout, deferred changes and drawing.
// It knows no window: a host gives it a size and takes its invalidations, and every measurement
// and drawing goes through a paint target (screen, image or printer alike).
#include "mfc/String.h"
#include "tesk/ChartData.h"
#include "tesk/ChartFonts.h"
#include "tesk/ChartPaintTarget.h"
#include "tesk/ChartParent.h"
#include "tesk/ChartTypes.h"
#include "tesk/Cursor.h"
#include "tesk/FloatArray.h"

#include <memory>
#include <vector>

// Minimum and maximum of three axes, where the Z pair carries the limits of the second Y axis.
// AxisMin and AxisMax reach the members by counting floats from m_fXMin, so the order X, Y, Z with
// minimum before maximum must stay, and nothing may be put between them or given another type.
struct CZoomData
{
    float m_fXMin = 0.0f;
    float m_fXMax = 0.0f;
    float m_fYMin = 0.0f;
    float m_fYMax = 0.0f;
    float m_fZMin = 0.0f;
    float m_fZMax = 0.0f;
    // Compares the six floats exactly, without a tolerance: limits that went through a mapping and
    // back may differ in the last bit and then count as a different range. A NaN in any member
    // makes a range unequal even to itself.
    friend bool operator==(const CZoomData&, const CZoomData&) = default;
};

// One tick of an axis: where it stands and the text beside it. The chart holds each through a
// unique_ptr, so a pointer to a label survives the growth of the array and ends only when that
// label is removed.
struct CChartLabelInfo
{
    CString m_strLabel;
    float m_fValue = 0.0f;
    UINT m_nFlags = 0;
};

// Used directly as the index into m_arrLabels and m_dLabelScale, both with three entries, so the
// values must remain 0 to 2.
enum CHART_DATA_ENUM_LXYZ { LXYZ_X = 0, LXYZ_Y = 1, LXYZ_Z = 2 };

// Style bits, combined by OR into m_dwChartStyle. The side bits name the exception for their axis:
// with both clear, Y1 stands on the left and Y2 on the right.
constexpr DWORD CHS_XAXIS = 0x00000001;
constexpr DWORD CHS_Y1AXIS = 0x00000002;
constexpr DWORD CHS_Y2AXIS = 0x00000004;
constexpr DWORD CHS_LEGEND = 0x00000008;
constexpr DWORD CHS_TITLE = 0x00000010;
constexpr DWORD CHS_XTITLE = 0x00000020;
constexpr DWORD CHS_Y1TITLE = 0x00000040;
constexpr DWORD CHS_Y2TITLE = 0x00000080;
constexpr DWORD CHS_XAXISTOP = 0x00000100;
constexpr DWORD CHS_Y1AXISRIGHT = 0x00000200;
constexpr DWORD CHS_Y2AXISLEFT = 0x00000400;
constexpr DWORD CHS_LEGENDLEFT = 0x00000800;
constexpr DWORD CHS_Y1TITLEHORZ = 0x00001000;
constexpr DWORD CHS_Y2TITLEHORZ = 0x00002000;
constexpr DWORD CHS_XGRID = 0x00004000;
constexpr DWORD CHS_YGRID = 0x00008000;
constexpr DWORD CHS_Y1LABELSINSIDE = 0x00010000;
constexpr DWORD CHS_Y2LABELSINSIDE = 0x00020000;
constexpr DWORD CHS_TITLEBOTTOM = 0x00040000;
constexpr DWORD CHS_AUTOSCALE = 0x00080000;
constexpr DWORD CHS_YZERO = 0x00100000;
constexpr DWORD CHS_SELECTION = 0x00200000;
constexpr DWORD CHS_AUTOCOLOR = 0x00400000;
constexpr DWORD CHS_XMINORGRID = 0x00800000;
constexpr DWORD CHS_YMINORGRID = 0x01000000;
constexpr DWORD CHS_3DFRAME = 0x10000000;
constexpr DWORD CHS_OWNERDRAWINFO = 0x20000000;
// Adds up to X axis, Y1 axis, all four titles (0xF0), both major grids (0xC000), autoscale,
// selection and automatic colours. It also has 0x02000000 set, a bit with no name in this list, so
// putting the default together from the names would give a different value.
constexpr DWORD CHS_DEFAULT = 0x0268C0F3;

// Keys and mouse flags the handlers read.
constexpr UINT VK_ESCAPE = 0x1B;
// The values are the Windows virtual-key codes. A host built on another toolkit has to translate
// its own key codes to these before it calls OnKeyDown.
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_DOWN = 0x28;
// A mask within the mouse flags, to be tested with &, since other buttons and keys may be set in
// the same word.
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT HTCLIENT = 1;

// Hit kinds of a CChartHP.
enum ChartHitKind : WORD {
    // The numbers have gaps (5 and 8 to 11), so they can't serve as a dense table index. Each Y
    // axis title has its own kind, but the two axes share CHK_YAXIS, so the kind alone does not
    // tell which axis was hit.
    CHK_NONE = 0,
    CHK_TITLE = 1,
    CHK_XTITLE = 2,
    CHK_Y1TITLE = 3,
    CHK_Y2TITLE = 4,
    CHK_XAXIS = 6,
    CHK_YAXIS = 7,
    CHK_LEGEND = 12,
    CHK_PLOTAREA = 13,
    CHK_PLOT = 14,
    CHK_LEGENDENTRY = 15,
    CHK_CURSOR = 16
};

// One hexadecimal digit per axis, so the flags combine freely: logarithmic X and Y together are
// 0x011. An axis whose flag is absent is linear, and 0 means that all three are.
constexpr int CHM_LOGX = 0x001;
constexpr int CHM_LOGY = 0x010;
constexpr int CHM_LOGZ = 0x100;

class CChartCtrl
{
public:
    // Doubles as the index into the two-element arrays for titles, units, fonts and rectangles, so
    // Y1 must stay 0 and Y2 must stay 1.
    enum YAXIS { YAXIS_Y1 = 0, YAXIS_Y2 = 1 };
    // The interaction state, one for every chart of the process.
    enum ZoomDirection {
        ZOOM_NONE = 0,
        ZOOM_IN = 1,
        ZOOM_OUT = 2,
        ZOOM_ADDPOINT = 3,
        ZOOM_DRAGPLOT = 4,
        ZOOM_DRAGCURSOR = 5
    };
    // The steps of the rubber-band rectangle.
    enum ZoomState {
        ZOOMRECT_BEGIN = 0,
        ZOOMRECT_TRACK = 1,
        ZOOMRECT_END = 2,
        ZOOMRECT_CANCEL = 3
    };
    // Kept in m_nCursorType as a plain int and cast back by GetCursorType without a check, so only
    // these four values may be stored there.
    enum CursorType { CURSOR_NONE = 0, CURSOR_HORZ = 1, CURSOR_VERT = 2, CURSOR_VERTLOCK = 3 };
    // The target a drag draws its feedback in, clipped to the plot area.
    struct PlotDragParam
    {
        // The pointer to draw through; it owns nothing. A target that must be freed after the drag
        // step belongs in m_owned, which releases it when this record is destroyed, and m_pDC must
        // not be used after that.
        CChartPaintTarget* m_pDC = nullptr;
        bool m_bPenSelected = false;
        std::unique_ptr<CChartPaintTarget> m_owned;
    };
    // Size of m_crColors, so colour indices run from 0 to 12.
    static constexpr int colorCount = 13;
    static constexpr UINT controlId = 100;
    // Timers of the window.
    static constexpr UINT timerDrag = 1;
    static constexpr UINT timerToolTip = 2;

    static ZoomDirection m_nZoomDir;
    // While non-zero the zoom modes survive a left-button release.
    static int ms_bPersistZoom;
    static ZoomDirection GetZoomDir() { return m_nZoomDir; }

    CChartCtrl();
    // A copy would share the host, data and cursor pointers with the first chart, and the labels
    // are held by unique_ptr, which cannot be copied at all.
    CChartCtrl(const CChartCtrl&) = delete;
    CChartCtrl& operator=(const CChartCtrl&) = delete;
    virtual ~CChartCtrl();

    // The window side; nullptr detaches.
    void SetHost(CChartHost* host) { m_pHost = host; }
    CChartHost* GetHost() const { return m_pHost; }
    // The window that contains the chart and takes its notifications; nullptr detaches.
    void SetParent(CChartParent* parent) { m_pParent = parent; }
    CChartParent* GetParentView() const { return m_pParent; }
    UINT GetDlgCtrlID() const { return m_nCtrlId; }
    void SetDlgCtrlID(UINT id) { m_nCtrlId = id; }

    // Mouse and keyboard, in client coordinates. A window calls OnNcHitTest before every
    // mouse message, and OnSetCursor when the pointer must be chosen.
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    UINT OnNcHitTest(CPoint point);
    BOOL OnSetCursor(UINT nHitTest);
    void OnTimer(UINT nIDEvent);
    int DoSetCursor();
    void ResetState();
    // Answers from the chart's own flag and does not ask the host.
    BOOL HasCapture() const { return m_bCapture; }

    // Hit testing, selection and tool tips.
    virtual int HitTest(CChartHP& hp, CPoint pt, HitTestDepth depth) const;
    virtual int HitTestPlotting(CChartHP& hp, CPoint pt, HitTestDepth depth) const;
    virtual int HitTestLegend(CChartHP& hp, CPoint pt, HitTestDepth depth) const;
    virtual int SelectPlot(const CChartHP& hp, int bUpdate);
    // Points at the live member, not at a snapshot: the contents change when the chart records
    // another hit, so copy the record if it has to outlast further mouse handling. The same goes
    // for GetSel.
    const CChartHP* GetHitResult() const { return &m_hit; }
    const CChartHP* GetSel() const { return &m_sel; }
    CPlot* GetActivePlot() const;
    float GetXPosition() const { return m_fXPosition; }
    float GetYPosition() const { return m_fYPosition; }
    // The ordinary tool tip at a resting point: 1 and its text (at most 79 characters) over a
    // plot or cursor that shows tips, -1 elsewhere.
    int OnToolHitTest(CPoint pt, CString& text) const;

    // Point dragging and adding.
    void CancelDrag(int bNotify);
    int CanAddPoint() const;
    void PrepareAddPoint();

    // Zoom.
    void ZoomIn(CPoint pt);
    void ZoomOut(CPoint pt);
    int CanZoomIn() const;
    int CanZoomOut() const;
    void PrepareZoomIn();
    void PrepareZoomOut();
    void SetZoomRatio(float ratio);
    float GetZoomRatio() const { return m_fZoomRatio; }
    void ResetZoom();
    void CalcZoomRect(CRect& rc) const;

    // Cursors.
    void ShowHorzCursors();
    void ShowVertCursors();
    void ShowVertLockCursors();
    void ShowCursors();
    void HideCursors();
    void RemoveCursors();
    void SetCursorsAt(float a, float b);
    float GetCursorXPos(int i) const;
    float GetCursorYPos(int i) const;
    CursorType GetCursorType() const { return static_cast<CursorType>(m_nCursorType); }
    int GetCursorCount() const { return static_cast<int>(m_cursors.size()); }
    CCursor* GetCursor(int i) const;
    // What the window does when it is attached, and on a resize.
    void PreSubclassWindow();
    void OnSize();

    // Data.
    virtual void SetData(CChartData* data);
    CChartData* GetData() const { return m_pData; }
    // Gives 0 when no data is attached, so a loop over the plots needs no null check of its own.
    int GetPlotCount() const { return m_pData ? m_pData->GetPlotCount() : 0; }
    int GetCurPlot() const { return m_sel.m_nPlot; }
    // Writes the plot number alone. The rest of the selection record keeps its old contents, the
    // index is not checked against GetPlotCount, and nobody is notified; SelectPlot is the way in
    // that takes a complete hit record.
    void SetCurPlot(int n) { m_sel.m_nPlot = n; }
    void NotifyAddPlot(int index, CPlot* plot);
    void NotifyPlotAttribChange(int index, CPlot* plot);
    void NotifyDataChanged();
    // Resets the whole record, not just the plot number, and does it silently: no notification is
    // sent and nothing is invalidated here.
    void ClearSelection() { m_sel = CChartHP{}; }

    // Style, titles and units.
    DWORD GetChartStyle() const { return m_dwChartStyle; }
    // The second argument has to be a BOOL. A DWORD there, such as another CHS_ mask, selects the
    // deleted overload and stops the build instead of being read as "set".
    void ModifyChartStyle(DWORD dwBits, BOOL bSet);
    // The old (remove, add) form: refused, so that no caller passes bits as the flag.
    void ModifyChartStyle(DWORD, DWORD) = delete;
    // Any value other than YAXIS_Y1 is treated as Y2, here and in the accessors that follow. The
    // answer comes from the style bit, not from whether the axis has ticks; DoesAxisExist answers
    // that.
    BOOL HasYAxis(YAXIS a) const
    {
        return TestStyleBits(a == YAXIS_Y1 ? CHS_Y1AXIS : CHS_Y2AXIS, TRUE);
    }
    BOOL HasYAxisTitle(YAXIS a) const
    {
        return TestStyleBits(a == YAXIS_Y1 ? CHS_Y1TITLE : CHS_Y2TITLE, TRUE);
    }
    BOOL HasYAxisTitleHorz(YAXIS a) const
    {
        return TestStyleBits(a == YAXIS_Y1 ? CHS_Y1TITLEHORZ : CHS_Y2TITLEHORZ, TRUE);
    }
    // The setters go through ModifyChartStyle and do not write m_dwChartStyle themselves, so that
    // whatever a style change entails is handled in one place.
    void SetYAxis(BOOL bOn, YAXIS a)
    {
        ModifyChartStyle(a == YAXIS_Y1 ? CHS_Y1AXIS : CHS_Y2AXIS, bOn);
    }
    void SetYAxisTitle(BOOL bOn, YAXIS a)
    {
        ModifyChartStyle(a == YAXIS_Y1 ? CHS_Y1TITLE : CHS_Y2TITLE, bOn);
    }
    void SetYAxisTitleHorz(BOOL bOn, YAXIS a)
    {
        ModifyChartStyle(a == YAXIS_Y1 ? CHS_Y1TITLEHORZ : CHS_Y2TITLEHORZ, bOn);
    }
    // The two side bits have opposite senses, so the flag is inverted for Y1 only.
    // SetYAxisLeft(TRUE, YAXIS_Y1) clears CHS_Y1AXISRIGHT, while SetYAxisLeft(TRUE, YAXIS_Y2) sets
    // CHS_Y2AXISLEFT.
    void SetYAxisLeft(BOOL bLeft, YAXIS a)
    {
        if (a == YAXIS_Y1)
            ModifyChartStyle(CHS_Y1AXISRIGHT, bLeft ? FALSE : TRUE);
        else
            ModifyChartStyle(CHS_Y2AXISLEFT, bLeft ? TRUE : FALSE);
    }
    void SetYAxisLabelsInside(BOOL bOn, YAXIS a)
    {
        ModifyChartStyle(a == YAXIS_Y1 ? CHS_Y1LABELSINSIDE : CHS_Y2LABELSINSIDE, bOn);
    }
    // With all set, every given bit must be on; otherwise one is enough. For a style of 0x1 and
    // bits of 0x3 the first form gives false and the second true. An empty mask gives true with
    // all and false without.
    bool TestStyleBits(DWORD bits, BOOL all) const
    {
        return all ? (m_dwChartStyle & bits) == bits : (m_dwChartStyle & bits) != 0;
    }
    const CString& GetTitle() const { return m_strTitle; }
    const CString& GetXTitle() const { return m_strXTitle; }
    // The axis is a plain int used as an index without a check; only 0 and 1 are valid.
    const CString& GetYTitle(int axis) const { return m_strYTitle[axis]; }
    const CString& GetZTitle() const { return m_strZTitle; }
    const CString& GetYAxisUnits(YAXIS axis) const { return m_strYAxisUnits[axis]; }
    const CString& GetXAxisUnits() const { return m_strXAxisUnits; }
    void SetTitle(const char* text);
    void SetXTitle(const char* text);
    void SetYTitle(const char* text, YAXIS axis);
    // Only stores the text, as do the two units setters after it: no dirty flag is set and nothing
    // is invalidated here, so a caller that wants the change seen at once must ask for a redraw.
    void SetZTitle(const char* text) { m_strZTitle = text; }
    void SetXAxisUnits(const char* text) { m_strXAxisUnits = text; }
    void SetYAxisUnits(YAXIS axis, const char* text) { m_strYAxisUnits[axis] = text; }

    // Axis limits and ticks.
    BOOL SetAxes(CZoomData z);
    BOOL SetAxes(float xMin, float xMax, float y1Min, float y1Max, float y2Min, float y2Max);
    // A copy of all six limits, the Y2 pair included, given whether or not they have been set; ask
    // IsAxesValid first.
    CZoomData GetAxes() const { return m_axes; }
    // The X and Y1 limits only; the Y2 pair of z stays as it was.
    BOOL GetAxes(CZoomData& z) const;
    // Saves the range on display, not the axis limits, for LoadZoomState to take back later.
    void SaveZoomState(CZoomData& z) const { z = m_view; }
    void LoadZoomState(const CZoomData& z);
    BOOL IsZoomedOutMax() const;
    const CZoomData& GetView() const { return m_view; }
    BOOL IsAxesValid() const { return m_bAxesValid; }
    virtual void RecalcLabels();
    void RecalcXLabels();
    void RecalcYLabels();
    void RecalcZLabels();
    int GetLabelCount(CHART_DATA_ENUM_LXYZ axis) const
    {
        return static_cast<int>(m_arrLabels[axis].size());
    }
    // n must lie between 0 and GetLabelCount(axis) - 1. Nothing checks it, and a negative n turns
    // into a huge index through the cast. The chart keeps ownership: the pointer dies with its
    // label, so don't hold it across RemoveLabelAt, RemoveAllLabels or a recalculation.
    const CChartLabelInfo* GetLabelInfo(CHART_DATA_ENUM_LXYZ axis, int n) const
    {
        return m_arrLabels[axis][static_cast<std::size_t>(n)].get();
    }
    // The reference points into the label itself and lasts no longer than the label does.
    const CString& GetLabelName(CHART_DATA_ENUM_LXYZ axis, int n) const
    {
        return GetLabelInfo(axis, n)->m_strLabel;
    }
    float GetLabelValue(CHART_DATA_ENUM_LXYZ axis, int n) const
    {
        return GetLabelInfo(axis, n)->m_fValue;
    }
    double GetLabelScale(CHART_DATA_ENUM_LXYZ axis) const { return m_dLabelScale[axis]; }
    // An axis exists when it has at least one tick, whatever the style bits say: a hidden axis
    // with labels counts, and a visible one whose labels have not been made yet does not.
    BOOL DoesAxisExist(CHART_DATA_ENUM_LXYZ axis) const { return GetLabelCount(axis) > 0; }
    BOOL DoesAxisExist(int axis) const
    {
        // The range test comes first, so an axis of 3 gives FALSE without touching m_arrLabels.
        // The cast is needed to pick the enum overload; without it this function would call itself
        // forever.
        return axis >= 0 && axis <= 2 && DoesAxisExist(static_cast<CHART_DATA_ENUM_LXYZ>(axis));
    }
    BOOL DoesXaxisExist() const { return DoesAxisExist(LXYZ_X); }
    BOOL DoesYaxisExist() const { return DoesAxisExist(LXYZ_Y); }
    BOOL DoesZaxisExist() const { return DoesAxisExist(LXYZ_Z); }
    // The overloads differ only in the third value, a width or a finished text. A literal 0 there
    // selects the width form; to pass no text, use nullptr.
    void AddLabel(CHART_DATA_ENUM_LXYZ axis, float value, int width, UINT flags);
    void AddLabel(CHART_DATA_ENUM_LXYZ axis, float value, const char* text, UINT flags);
    void InsertLabelAt(CHART_DATA_ENUM_LXYZ axis, int index, float value, int width, UINT flags);
    void InsertLabelAt(CHART_DATA_ENUM_LXYZ axis, int index, float value, const char* text,
                       UINT flags);
    void RemoveLabelAt(CHART_DATA_ENUM_LXYZ axis, int index);
    // Frees the labels at once, which leaves earlier GetLabelInfo pointers dangling, and does not
    // mark the labels dirty.
    void RemoveAllLabels(CHART_DATA_ENUM_LXYZ axis) { m_arrLabels[axis].clear(); }

    // Mapping.
    void SetMapping(int flags);
    int GetMapping() const;
    // Each mapping and its inverse form a pair. A subclass that overrides one must override the
    // other to match, or a value turned into a pixel and back would land elsewhere.
    virtual double OnMapX(double v) const;
    virtual double OnMapXInverse(double v) const;
    virtual double OnMapY(double v) const;
    virtual double OnMapYInverse(double v) const;
    virtual double OnMapZ(double v) const;
    virtual double OnMapZInverse(double v) const;
    float LPtoXDP(int x) const;
    float LPtoYDP(int y) const;
    int XDPtoLP(float v) const;
    int YDPtoLP(float v) const;
    // The same between pixels: where a curve's points lie on a device finer than the chart's
    // pixels.
    double XDPtoLPF(float v) const;
    double YDPtoLPF(float v) const;
    void LPtoXDPBounds(int x, double& lo, double& hi) const;
    void LPtoYDPBounds(int y, double& lo, double& hi) const;
    double GetXViewportOrigin() const { return OnMapX(m_view.m_fXMin); }
    // Both limits are mapped before subtracting, because the distance on screen follows the mapped
    // values. If the mapping were a base-10 logarithm, a view from 10 to 1000 would have an extent
    // of 3 - 1 = 2, not 990.
    double GetXViewportExtent() const { return OnMapX(m_view.m_fXMax) - OnMapX(m_view.m_fXMin); }
    double GetYViewportOrigin() const { return OnMapY(m_view.m_fYMin); }
    double GetYViewportExtent() const { return OnMapY(m_view.m_fYMax) - OnMapY(m_view.m_fYMin); }
    void RecalcViewport();
    // The sample of the current plot under pt's column, and the nearest sample of any plot.
    virtual BOOL LPtoDataIndex(CPoint pt, int& index) const;
    virtual BOOL LPtoDataIndex(CPoint pt, int& plot, int& index) const;

    // Layout.
    virtual CRect GetDrawRect() const;
    virtual BOOL RecalcLayout();
    // These steps share one rectangle, passed by reference, so each works on what the one before
    // left over and the order of the calls shapes the layout.
    void SubtractLegendRect(CRect& rc);
    void SubtractTitleRect(CRect& rc);
    void SubtractXAxisRect(CRect& rc);
    void SubtractYAxisRect(CRect& rc, YAXIS a);
    void CalcInfoRect();
    CRect GetLegendLabelRect(int n) const;
    int GetChartMetrics(int index) const;
    bool HasYAxisLeft(int a) const;
    bool HasYAxisLabelsInside(int a) const;
    const CRect& GetPlotRect() const { return m_rcPlot; }
    void GetTitleRect(CRect& rc) const { rc = m_rcTitle; }
    // Gives the Y1 title only; use the overload that takes an axis index to reach Y2.
    void GetYTitleRect(CRect& rc) const { rc = m_rcYTitle[0]; }
    void GetXTitleRect(CRect& rc) const { rc = m_rcXTitle; }
    int GetLineWidth() const { return m_nLineWidth; }
    // Rectangles of the layout for callers that draw or test next to the chart.
    const CRect& GetChartRect() const { return m_rcChart; }
    const CRect& GetLegendRect() const { return m_rcLegend; }
    const CRect& GetXAxisRect() const { return m_rcXAxis; }
    const CRect& GetGridRect() const { return m_rcGrid; }
    // References to the live layout, here and in the neighbouring getters: their contents change
    // with the next layout pass. The index must be 0 or 1.
    const CRect& GetYAxisRect(int a) const { return m_rcYAxis[a]; }
    const CRect& GetYTitleRect(int a) const { return m_rcYTitle[a]; }
    const CRect& GetInfoRect() const { return m_rcInfo; }
    const CRect& GetInfoBandRect() const { return m_rcInfoBand; }
    const CRect& GetInfoLeftRect() const { return m_rcInfoLeft; }

    // Printing and image rendering: the target and the rectangle to draw in.
    void SetPrintInfo(const CRect& rc) { m_rcPrint = rc; }
    void DoPrint(CChartPaintTarget* dc, const CRect& rc);
    // Ends printing: the next paint makes the resources for the screen again.
    void ResetPrintInfo();

    // Invalidation and deferred changes.
    void InvalidateRect(const CRect* rc, BOOL erase);
    void Invalidate(BOOL erase);
    void Refresh();
    void RefreshLayout();
    void InvalidateTitle();
    void InvalidateXTitle();
    void InvalidateYTitle(YAXIS a);
    void InvalidateLegend();
    void InvalidatePlots();
    void InvalidatePlot(int n);
    void InvalidateInfoText();
    BOOL IsLabelsDirty() const { return m_bLabelsDirty; }
    BOOL IsLayoutDirty() const { return m_bLayoutDirty; }
    BOOL IsMappingDirty() const { return m_bMappingDirty; }
    BOOL IsFontsDirty() const { return m_bFontsDirty; }
    BOOL IsPensDirty() const { return m_bPensDirty; }
    BOOL IsBrushesDirty() const { return m_bBrushesDirty; }
    // A counter, not a switch: FALSE adds a lock and TRUE takes one away, so calls may nest but
    // must be paired. Two disables need two enables to get back to 0, and an enable too many
    // leaves -1, which the next disable merely brings up to 0.
    void EnableHitTest(BOOL enable) { m_nHitTestLock += enable ? -1 : 1; }

    // Resources.
    virtual void CreateResources();
    virtual void DeleteResources();
    void CreateFonts();
    void DeleteFonts();
    void CreatePens();
    void DeletePens();
    void CreateBrushes();
    void DeleteBrushes();
    void NotifyResourceChanged();
    // The pointer forms give the chart's own font object, which stays at the same address while
    // its contents may be remade. The LOGFONT overloads fill in a description that the caller
    // keeps.
    const CChartFont* GetTitleFont() const { return &m_fontTitle; }
    const CChartFont* GetXTitleFont() const { return &m_fontXTitle; }
    const CChartFont* GetLabelsFont() const { return &m_fontLabels; }
    const CChartFont* GetLegendFont() const { return &m_fontLegend; }
    const CChartFont* GetYTitleFont(YAXIS a) const { return &m_fontYTitle[a]; }
    BOOL GetTitleFont(LOGFONT& lf) const { return CopyFont(m_fontTitle, m_lfTitle, lf); }
    BOOL GetXTitleFont(LOGFONT& lf) const { return CopyFont(m_fontXTitle, m_lfXTitle, lf); }
    BOOL GetLabelsFont(LOGFONT& lf) const { return CopyFont(m_fontLabels, m_lfLabels, lf); }
    BOOL GetLegendFont(LOGFONT& lf) const { return CopyFont(m_fontLegend, m_lfLegend, lf); }
    BOOL GetYTitleFont(LOGFONT& lf, int a) const;
    void SetTitleFont(const LOGFONT& lf);
    void SetXTitleFont(const LOGFONT& lf);
    void SetLabelsFont(const LOGFONT& lf);
    void SetYTitleFont(const LOGFONT& lf, YAXIS a);
    void SetLegendFont(const LOGFONT& lf);
    static void GetDefaultTitleFont(LOGFONT& lf);
    static void GetDefaultXTitleFont(LOGFONT& lf);
    static BOOL GetDefaultYTitleFont(LOGFONT& lf, int a);
    static void GetDefaultLabelsFont(LOGFONT& lf);
    static void GetDefaultLegendFont(LOGFONT& lf);
    COLORREF GetColor(int i) const;
    void SetColor(int i, COLORREF c);
    void ResetColors();
    COLORREF GetPlotColor(int n) const;
    void SetPlotColor(int n, COLORREF c);
    void SetupPlotColors();
    const CChartBrush* GetBkgndBrush() const { return &m_brBkgnd; }
    const CChartBrush* GetPlotsBrush() const { return &m_brPlots; }
    const CChartBrush* GetAxisBrush() const { return &m_brAxis; }
    const CChartBrush* GetHatchBrush() const { return &m_brHatch; }
    const CChartBrush* GetGridBrush() const { return &m_brGrid; }
    const CChartPen* GetCursorSolidPen() const { return &m_penCursorSolid; }
    const CChartPen* GetCursorDotPen() const { return &m_penCursorDot; }

    // Drawing.
    virtual void OnDraw(CChartPaintTarget* dc);
    // An empty hook for subclasses; the base chart needs no preparation here.
    virtual void PrepareTextDC(CChartPaintTarget*) {}
    void Draw3DBorder(CChartPaintTarget* dc, CRect rc, BOOL raised);
    void DrawTextA(CChartPaintTarget* dc, const char* text, CRect rc, const CChartFont* font,
                   COLORREF color, BOOL vertical);
    void DrawTextA(CChartPaintTarget* dc, const char** texts, const int* raised, CRect rc,
                   const CChartFont* font, COLORREF color, BOOL vertical);
    void DrawTitle(CChartPaintTarget* dc);
    void DrawXTitle(CChartPaintTarget* dc);
    void DrawYTitle(CChartPaintTarget* dc, YAXIS a);
    void DrawXAxis(CChartPaintTarget* dc);
    void DrawYAxis(CChartPaintTarget* dc, YAXIS a);
    void DrawXGrid(CChartPaintTarget* dc);
    void DrawYGrid(CChartPaintTarget* dc);
    void DrawZero(CChartPaintTarget* dc);
    void DrawLegend(CChartPaintTarget* dc);
    void DrawLegendSelectionRect(CChartPaintTarget* dc, int n);
    void DrawBackground(CChartPaintTarget* dc);
    void DrawPlots(CChartPaintTarget* dc);
    void DrawInfoText(CChartPaintTarget* dc);

protected:
    // Interaction steps.
    void NotifySelectionChange();
    void NotifyPositionChange(CPoint pt);
    long SendParentNotify(UINT code, NMHDR* rec);
    void NotifyPlot(UINT code, CPlot* plot);
    void StartDragOperation();
    void PrepareDrag(PlotDragParam* p);
    void RestoreDrag(PlotDragParam* p);
    void DragPlot(CPoint point);
    void DragCursor(CPoint point);
    void EndPlotDrag(CPoint point, bool notify);
    void InsertPlotPoint(CPoint pt);
    void DrawZoomRect(CPoint& pt, ZoomState state);
    void DrawCursors(CChartPaintTarget* dc);
    void BeginTrackToolTip(CToolTipObject* obj, const CChartHP& hit, CPoint pt);
    void TrackToolTip(CPoint pt, int bMove);
    void EndTrackToolTip();
    void SetCursor(int i, CCursor* cursor);
    void RemoveCursor(int i);
    void ZoomReset();
    void InvalidateIfVisible(const CRect& rc);
    void SetCapture();
    void ReleaseCapture();
    void SetTimer(UINT id, UINT milliseconds);
    BOOL KillTimer(UINT id);
    void MessageBeep();
    void UpdateWindow();
    // The rectangle of the full axis range in pixels, through the current mapping.
    CRect FullRangeRect() const;

    void UpdateAsyncChanges();
    void RecalcLinearLabels(CHART_DATA_ENUM_LXYZ axis);
    void RecalcLogLabels(CHART_DATA_ENUM_LXYZ axis);
    void CalcXBoundsVector();
    void CalcYBoundsVector();
    void CalcXLabelsWidth();
    void CalcYLabelsWidth(YAXIS a);
    void CalcLegendLabelsWidth();
    void SetFont(const LOGFONT& lf, CChartFont& font, CSize& size);
    void SetTickLengths();

    // The target in use, or one borrowed from the host for the duration of a call.
    class MeasureScope
    {
    public:
        // Keep this as a named local for as long as the target is used. A temporary would be
        // destroyed at the end of its statement and take a borrowed target with it. The object
        // holds a reference to the chart, so it must not outlive it.
        explicit MeasureScope(CChartCtrl& chart);
        ~MeasureScope();
        CChartPaintTarget* get() const { return m_pTarget; }

    private:
        CChartCtrl& m_chart;
        std::unique_ptr<CChartPaintTarget> m_owned;
        CChartPaintTarget* m_pTarget = nullptr;
    };

    // Picks a limit by axis number: axis 1 gives element 2, m_fYMin, and AxisMax gives element 3,
    // m_fYMax. The axis must be 0 to 2, and the result is a reference, so assigning to it changes
    // z.
    float& AxisMin(CZoomData& z, int axis) { return (&z.m_fXMin)[2 * axis]; }
    float& AxisMax(CZoomData& z, int axis) { return (&z.m_fXMin)[2 * axis + 1]; }
    static BOOL CopyFont(const CChartFont& font, const LOGFONT& stored, LOGFONT& lf);
    // The null test has to come first, as there may be no target in use; the answer is then false.
    bool IsPrintingDC() const { return m_pDrawDC != nullptr && m_pDrawDC->IsPrinting(); }

    CChartHost* m_pHost = nullptr;
    CChartParent* m_pParent = nullptr;
    UINT m_nCtrlId = controlId;
    BOOL m_bCapture = FALSE;
    BOOL m_bTimer[3] = {FALSE, FALSE, FALSE};
    CPlot* m_pDragObject = nullptr;
    CPoint m_ptDragStart;
    CRect m_rcDragStart;
    CRect m_rcZoom;
    BOOL m_bZoomRectShown = FALSE;
    // Plain pointers: clearing or shrinking the vector deletes no cursor, so whoever takes one out
    // must also see to its release.
    std::vector<CCursor*> m_cursors;
    CToolTipObject* m_pTrackObject = nullptr;
    CPoint m_ptLastToolTip;
    CString m_strToolText;
    std::vector<std::unique_ptr<CChartLabelInfo>> m_arrLabels[3];
    BOOL m_bLinear[3] = {TRUE, TRUE, TRUE};
    // Changed by EnableHitTest; 0 is the resting state with no lock held.
    int m_nHitTestLock = 0;
    // One flag per direction for the bound arrays below. They start FALSE because nothing has been
    // calculated yet.
    BOOL m_bXBoundsValid = FALSE;
    BOOL m_bYBoundsValid = FALSE;
    CDoubleArray m_arrXUpper, m_arrXLower, m_arrYUpper, m_arrYLower;
    float m_fXPosition = 0.0f;
    float m_fYPosition = 0.0f;
    BOOL m_bLabelsDirty = TRUE;
    BOOL m_bMappingDirty = TRUE;
    BOOL m_bLayoutDirty = TRUE;
    DWORD m_dwChartStyle = CHS_DEFAULT;
    CChartHP m_hit;
    CChartHP m_sel;
    int m_nNextAutoColor = 0;
    CString m_strTitle, m_strXTitle, m_strYTitle[2], m_strZTitle;
    CString m_strYAxisUnits[2], m_strXAxisUnits;
    double m_dLabelScale[3] = {1.0, 1.0, 1.0};
    CRect m_rcChart, m_rcPlot, m_rcTitle, m_rcLegend, m_rcXAxis, m_rcXTitle, m_rcGrid, m_rcPrint;
    CRect m_rcYAxis[2], m_rcYTitle[2];
    CRect m_rcInfo, m_rcInfoBand, m_rcInfoLeft;
    CChartPen m_penCursorDot, m_penCursorSolid;
    CChartBrush m_brBkgnd, m_brPlots, m_brLegend, m_brAxis, m_brHatch, m_brGrid;
    BOOL m_bBrushesDirty = TRUE;
    CChartFont m_fontTitle, m_fontXTitle, m_fontLabels, m_fontLegend, m_fontYTitle[2];
    LOGFONT m_lfTitle, m_lfXTitle, m_lfLabels, m_lfLegend, m_lfYTitle[2];
    BOOL m_bFontsDirty = TRUE;
    CSize m_sizeTitle, m_sizeXTitle, m_sizeYTitle[2], m_sizeLabels, m_sizeLegend;
    // The target in use at the moment, not owned. Code that reads it must allow for null, as
    // IsPrintingDC does.
    CChartPaintTarget* m_pDrawDC = nullptr;
    // Not owned and null until SetData, so test it before use.
    CChartData* m_pData = nullptr;
    CZoomData m_view;
    // Kept apart from GetXViewportOrigin and its relatives, which map m_view afresh on each call;
    // after a change of m_view or of the mapping, the two agree only once these members are
    // brought up to date.
    double m_dXOrigin = 0, m_dXEnd = 0, m_dXExtent = 0;
    double m_dYOrigin = 0, m_dYEnd = 0, m_dYExtent = 0;
    CZoomData m_axes;
    // The limits in m_axes start at 0, a range without width that no scale can be derived from.
    // This flag tells such a state from limits that were really set.
    BOOL m_bAxesValid = FALSE;
    float m_fZoomRatio = 2.0f;
    // The starting pair fits a chart that shows its full range: there is room to zoom in and
    // nothing to zoom out to.
    BOOL m_bCanZoomIn = TRUE;
    BOOL m_bCanZoomOut = FALSE;
    COLORREF m_crColors[colorCount] = {};
    int m_nColoredPlots = 0;
    BOOL m_bPensDirty = TRUE;
    int m_nDataKinds = 0;
    BOOL m_bHasShownPlots = FALSE;
    int m_nXLabelsWidth = 0;
    int m_nXLabelFirstHalf = 0;
    int m_nXLabelLastHalf = 0;
    int m_nYLabelsWidth[2] = {0, 0};
    int m_nInfoLineHeight = 0;
    int m_nLegendWidth = 0;
    int m_nXMajorTick = 0, m_nXMinorTick = 0, m_nYMajorTick = 0, m_nYMinorTick = 0;
    int m_nLineWidth = 1;
    int m_nCursorType = 0;
    int m_nHiddenCursorType = 0;
};
