#pragma once

// What the chart tells the window that holds it: notification records with their codes, and the
// calls into the hosting view. A host implements CChartParent and hands it to the chart with
// CChartCtrl::SetParent; without one the chart reports nothing.
#include "tesk/ChartTypes.h"

class CPlot;

// The header every notification record begins with.
struct NMHDR
{
    const void* hwndFrom = nullptr; // the chart that sends
    UINT idFrom = 0;                // its control identifier
    UINT code = 0;
};

constexpr UINT NM_CLICK = static_cast<UINT>(-2);
constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
// A plot point was moved, edited or added.
constexpr UINT CHN_POINTCHANGED = 0x8200;
// The mouse pointer is about to be set; a non-zero answer keeps the parent's own pointer.
constexpr UINT CHN_SETCURSOR = 0x8201;
// A cursor drag ended.
constexpr UINT CHN_CURSORDRAGGED = 0x8202;
// Not a notification: the separate message of the info-text drawing.
constexpr UINT CHN_DRAWINFO = 0x8203;
// A point is being dragged (once per move).
constexpr UINT CHN_POINTDRAGGING = 0x8204;

// NM_CLICK and NM_RCLICK: the screen point and the hit kind.
struct NMCHARTCLICK
{
    NMHDR hdr;
    CPoint pt;
    int nKind = 0;
};

// CHN_POINTCHANGED and CHN_POINTDRAGGING.
struct NMCHARTPLOT
{
    NMHDR hdr;
    CPlot* pPlot = nullptr;
};

// CHN_SETCURSOR: the hit kind and the pointer the chart is about to load.
struct NMCHARTCURSOR
{
    NMHDR hdr;
    int nKind = 0;
    UINT nCursorId = 0;
};

class CChartPaintTarget;

// CHN_DRAWINFO: the information area beside the plots, in the order the chart lays it out, and
// the target being drawn on.
struct CHARTINFOTEXT
{
    CRect rcBand;    // the top band across the area
    CRect rcReadout; // the read-out column at the right
    CRect rcText;    // what is left of the area, left of the column
    CChartPaintTarget* pDC = nullptr;
};

// The window that contains the chart, and the view it belongs to.
class CChartParent
{
public:
    virtual ~CChartParent() = default;
    // WM_NOTIFY: the record lives for the duration of the call only.
    virtual long OnChartNotify(UINT id, NMHDR* record) = 0;
    virtual void OnSelectionChange() {}
    virtual void OnPositionChange() {}
    virtual void OnHitTest(UINT /*kind*/, int /*index*/, int /*subIndex*/) {}
    // Marks the view's document modified (a cursor was moved).
    virtual void SetModifiedFlag(BOOL) {}
    // CHN_DRAWINFO, asked only of charts with CHS_OWNERDRAWINFO: non-zero when the parent drew
    // the information itself, so the chart draws no cursor read-out.
    virtual long OnDrawInfoText(CHARTINFOTEXT* /*record*/) { return 0; }
};
