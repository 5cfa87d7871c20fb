#pragma once

// The print preview of a CTView: pages drawn through the view's own print path, and, while a
// single page is shown, the page's printable area as a frame whose sides and corners the user
// drags to change the margins. CMarginFrame is the frame's logic, without a window.
#include "mfc/String.h"
#include "tesk/ChartTypes.h"

#include <QWidget>

#include <functional>

class CTView;
class QToolBar;

// Which part of the frame the mouse is on or drags.
enum MarginSide {
    SIDE_NONE = 0,
    SIDE_TOP = 1,
    SIDE_LEFT = 2,
    SIDE_RIGHT = 3,
    SIDE_BOTTOM = 4,
    SIDE_TOPLEFT = 5,
    SIDE_BOTTOMRIGHT = 6,
    SIDE_TOPRIGHT = 7,
    SIDE_BOTTOMLEFT = 8,
};

class CMarginFrame
{
public:
    // The frame in view pixels; empty unless exactly one existing page is shown.
    void SetFrame(const CRect& frame) { m_rcFrame = frame; }
    const CRect& GetFrame() const { return m_rcFrame; }
    int GetDragSide() const { return m_nDragSide; }
    void SetDragSide(int side) { m_nDragSide = side; }

    // The side under the point (view pixels; scroll the scroll position when zoomed in), which
    // also becomes the drag side.
    int HitTest(CPoint point, CPoint scroll = CPoint());
    static int ClassifyPoint(const CRect& frame, CPoint point);

    // Moves the dragged sides to the point, held on the page first (the point that the mouse
    // pointer is moved to is returned).
    CPoint DragTo(CPoint point, const CRect& page);

    // The margins (inches) of the frame on a page whose drawing area starts at origin (view
    // pixels) at scale view pixels per printer pixel; only the dragged sides' margins change.
    void StoreMargins(CPoint origin, double scaleX, double scaleY, int horzRes, int vertRes,
                      int dpiX, int dpiY) const;
    static CString FormatMargins();

private:
    CRect m_rcFrame;
    int m_nDragSide = SIDE_NONE;
};

class CTPreviewView : public QWidget
{
public:
    // The page margins of every print and preview of the process, in inches.
    static double m_cxLeftMargin;
    static double m_cxRightMargin;
    static double m_cyTopMargin;
    static double m_cyBottomMargin;

    explicit CTPreviewView(CTView* view);
    ~CTPreviewView() override;

    BOOL SetPrintView(CTView* view);
    CTView* GetPrintView() const { return m_pPrintView; }
    QToolBar* ToolBar() const { return m_pToolBar; }

    // The page shown first, 1-based, and how many are shown (1 or 2).
    void SetCurrentPage(UINT page);
    UINT GetCurrentPage() const { return m_nCurrentPage; }
    void SetPageCount(int shown);
    int GetShownPageCount() const { return m_nPages; }
    UINT GetPrintedPageCount() const { return m_nMaxPage; }

    virtual void Repaginate();
    void OnPreviewClose();
    void OnPreviewPrint();
    // The margins as the status bar shows them.
    void SetStatusHandler(std::function<void(const QString&)> handler)
    {
        m_status = std::move(handler);
    }

    // The screen rectangle of a displayed page slot, and where printer pixel (0, 0) lands.
    CRect PageRect(int slot) const;
    CPoint PageOrigin(int slot) const;
    double Scale(int slot, bool vertical) const;
    CMarginFrame& Frame() { return m_frame; }

    // The mouse, as the window gets it (view pixels).
    void OnMouseMove(CPoint point, bool buttonDown);
    void OnLButtonDown(CPoint point);
    void OnLButtonUp(CPoint point);

protected:
    virtual void OnDisplayMargins();
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateCursor();
    void UpdateButtons();

    CTView* m_pPrintView;
    QToolBar* m_pToolBar;
    CMarginFrame m_frame;
    UINT m_nCurrentPage = 1;
    UINT m_nMaxPage = 0;
    int m_nPages = 1;
    bool m_bDragging = false;
    std::function<void(const QString&)> m_status;
    friend class CTView;
};
