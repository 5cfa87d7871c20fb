/*
 * Shows a view's printed pages on screen and lets the user drag the margins. Each paint runs the
 * view's own printing calls through PreviewDC, which answers with the printer's metrics but hands
 * out a painter scaled to the window. The resulting drawing area becomes CMarginFrame's rectangle;
 * a drag moves that rectangle, turns it back into inches in the static margins, and repaints from
 * them. Pagination waits until the button is released. View and preview point at each other, so
 * whichever goes first must clear the other's pointer.
 */
#include "tesk/TPreviewView.h"

#include "tesk/TView.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QToolBar>

#include <algorithm>

// Margins in inches, shared by all previews; PageRectWithMargins reads them too, so a print job
// uses what was dragged here.
double CTPreviewView::m_cxLeftMargin = 1.0;
double CTPreviewView::m_cxRightMargin = 1.0;
double CTPreviewView::m_cyTopMargin = 1.0;
double CTPreviewView::m_cyBottomMargin = 1.0;

namespace {

constexpr int kToolBarHeight = 32;
constexpr int kGap = 8;

// The preview's picture of the printer: its metrics, with a painter scaled onto the screen.
class PreviewDC : public CPrintDC
{
public:
    // Neither the printer nor the painter is owned; both must outlive this object, which
    // paintEvent builds anew for each page.
    PreviewDC(CPrintDC& printer, QPainter* painter) : m_printer(printer), m_pPainter(painter) {}
    int GetDeviceCaps(int index) const override { return m_printer.GetDeviceCaps(index); }
    QPainter* GetPainter() override { return m_pPainter; }
    QPaintDevice* GetMetricsDevice() override { return m_printer.GetMetricsDevice(); }
    bool IsPreview() const override { return true; }
    // Document and page calls succeed without touching the printer, so previewing starts no job.
    bool StartDoc(const CString&) override { return true; }
    bool StartPage() override { return true; }
    bool EndPage() override { return true; }
    bool EndDoc() override { return true; }
    void AbortDoc() override {}

private:
    CPrintDC& m_printer;
    QPainter* m_pPainter;
};

} // namespace

// ---- the frame

int CMarginFrame::ClassifyPoint(const CRect& frame, CPoint point)
{
    // Growing by 2 lets the pointer catch a line from just outside. For a frame top at 100 the
    // grown top is 98, and a band of 4 makes y 98 to 101 count as the top.
    CRect grown = frame;
    grown.InflateRect(2, 2);
    if (!grown.PtInRect(point))
        return SIDE_NONE;
    const LONG top = point.y - grown.top, bottom = grown.bottom - point.y;
    const LONG left = point.x - grown.left, right = grown.right - point.x;
    constexpr LONG band = 4;
    // Corners are tested within the top and bottom bands, so they win over plain sides. In a frame
    // too small for separate bands, top beats bottom and left beats right.
    if (top < band)
        return left < band ? SIDE_TOPLEFT : right < band ? SIDE_TOPRIGHT : SIDE_TOP;
    if (bottom < band)
        return left < band ? SIDE_BOTTOMLEFT : right < band ? SIDE_BOTTOMRIGHT : SIDE_BOTTOM;
    return left < band ? SIDE_LEFT : right < band ? SIDE_RIGHT : SIDE_NONE;
}

int CMarginFrame::HitTest(CPoint point, CPoint scroll)
{
    // Cleared first, so an empty frame ends any earlier hit.
    m_nDragSide = SIDE_NONE;
    if (m_rcFrame.IsRectEmpty())
        return m_nDragSide;
    CRect frame = m_rcFrame;
    frame.OffsetRect(-scroll.x, -scroll.y);
    m_nDragSide = ClassifyPoint(frame, point);
    return m_nDragSide;
}

// Moves only the sides named by m_nDragSide and returns the point really reached, so the caller
// can pull the mouse pointer back to it. With the right side at 300, dragging the left to 350
// leaves it at 299 and returns x 299.
CPoint CMarginFrame::DragTo(CPoint point, const CRect& page)
{
    point.x = std::clamp(point.x, page.left, page.right);
    point.y = std::clamp(point.y, page.top, page.bottom);
    switch (m_nDragSide) {
    case SIDE_TOP:
        m_rcFrame.top = point.y;
        break;
    case SIDE_LEFT:
        m_rcFrame.left = point.x;
        break;
    case SIDE_RIGHT:
        m_rcFrame.right = point.x;
        break;
    case SIDE_BOTTOM:
        m_rcFrame.bottom = point.y;
        break;
    case SIDE_TOPLEFT:
        m_rcFrame.top = point.y;
        m_rcFrame.left = point.x;
        break;
    case SIDE_BOTTOMRIGHT:
        m_rcFrame.bottom = point.y;
        m_rcFrame.right = point.x;
        break;
    case SIDE_TOPRIGHT:
        m_rcFrame.top = point.y;
        m_rcFrame.right = point.x;
        break;
    case SIDE_BOTTOMLEFT:
        m_rcFrame.bottom = point.y;
        m_rcFrame.left = point.x;
        break;
    default:
        break;
    }
    // A side dragged onto or past the opposite one stops a pixel short of it: the printable
    // area never turns inside out.
    const bool l =
        m_nDragSide == SIDE_LEFT || m_nDragSide == SIDE_TOPLEFT || m_nDragSide == SIDE_BOTTOMLEFT;
    const bool r = m_nDragSide == SIDE_RIGHT || m_nDragSide == SIDE_TOPRIGHT ||
                   m_nDragSide == SIDE_BOTTOMRIGHT;
    const bool t =
        m_nDragSide == SIDE_TOP || m_nDragSide == SIDE_TOPLEFT || m_nDragSide == SIDE_TOPRIGHT;
    const bool b = m_nDragSide == SIDE_BOTTOM || m_nDragSide == SIDE_BOTTOMLEFT ||
                   m_nDragSide == SIDE_BOTTOMRIGHT;
    if (l && m_rcFrame.left >= m_rcFrame.right)
        point.x = m_rcFrame.left = m_rcFrame.right - 1;
    if (r && m_rcFrame.right <= m_rcFrame.left)
        point.x = m_rcFrame.right = m_rcFrame.left + 1;
    if (t && m_rcFrame.top >= m_rcFrame.bottom)
        point.y = m_rcFrame.top = m_rcFrame.bottom - 1;
    if (b && m_rcFrame.bottom <= m_rcFrame.top)
        point.y = m_rcFrame.bottom = m_rcFrame.top + 1;
    return point;
}

void CMarginFrame::StoreMargins(CPoint origin, double scaleX, double scaleY, int horzRes,
                                int vertRes, int dpiX, int dpiY) const
{
    if (scaleX <= 0 || scaleY <= 0 || dpiX <= 0 || dpiY <= 0)
        return;
    const double left = (m_rcFrame.left - origin.x) / scaleX;
    const double top = (m_rcFrame.top - origin.y) / scaleY;
    const double right = (m_rcFrame.right - origin.x) / scaleX;
    const double bottom = (m_rcFrame.bottom - origin.y) / scaleY;
    const bool l =
        m_nDragSide == SIDE_LEFT || m_nDragSide == SIDE_TOPLEFT || m_nDragSide == SIDE_BOTTOMLEFT;
    const bool r = m_nDragSide == SIDE_RIGHT || m_nDragSide == SIDE_TOPRIGHT ||
                   m_nDragSide == SIDE_BOTTOMRIGHT;
    const bool t =
        m_nDragSide == SIDE_TOP || m_nDragSide == SIDE_TOPLEFT || m_nDragSide == SIDE_TOPRIGHT;
    const bool b = m_nDragSide == SIDE_BOTTOM || m_nDragSide == SIDE_BOTTOMLEFT ||
                   m_nDragSide == SIDE_BOTTOMRIGHT;
    // Only dragged sides are stored: the frame is rounded to screen pixels, and writing the others
    // back would shift them slightly.
    if (l)
        CTPreviewView::m_cxLeftMargin = left / dpiX;
    if (t)
        CTPreviewView::m_cyTopMargin = top / dpiY;
    if (r)
        CTPreviewView::m_cxRightMargin = (horzRes - right) / dpiX;
    if (b)
        CTPreviewView::m_cyBottomMargin = (vertRes - bottom) / dpiY;
}

CString CMarginFrame::FormatMargins()
{
    CString text;
    text.Format("LM %03.2g, RM %03.2g, TM %03.2g, BM %03.2g", CTPreviewView::m_cxLeftMargin,
                CTPreviewView::m_cxRightMargin, CTPreviewView::m_cyTopMargin,
                CTPreviewView::m_cyBottomMargin);
    return text;
}

// ---- the preview

CTPreviewView::CTPreviewView(CTView* view)
    : QWidget(view, Qt::Window), m_pPrintView(view), m_pToolBar(new QToolBar(this))
{
    // close() also deletes the object, so it must live on the heap.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Print Preview");
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // over a margin.
    setMouseTracking(true);
    resize(640, 820);
    m_pToolBar->setGeometry(0, 0, 640, kToolBarHeight);
    // UpdateButtons finds these actions by position: 1 is next, 2 is previous, 3 switches the page
    // count. Keep the order.
    m_pToolBar->addAction("&Print...", this, [this] { OnPreviewPrint(); });
    m_pToolBar->addAction("&Next Page", this, [this] { SetCurrentPage(m_nCurrentPage + 1); });
    m_pToolBar->addAction("Pre&v Page", this, [this] { SetCurrentPage(m_nCurrentPage - 1); });
    m_pToolBar->addAction("&Two Page", this, [this] { SetPageCount(m_nPages == 1 ? 2 : 1); });
    m_pToolBar->addAction("&Close", this, [this] { OnPreviewClose(); });
}

CTPreviewView::~CTPreviewView()
{
    // Clears the view's pointer only if it names this preview; a preview that failed to set up was
    // never stored there.
    if (m_pPrintView != nullptr && m_pPrintView->m_pPreview == this)
        m_pPrintView->m_pPreview = nullptr;
}

BOOL CTPreviewView::SetPrintView(CTView* view)
{
    m_pPrintView = view;
    if (view == nullptr)
        return FALSE;
    Repaginate();
    UpdateButtons();
    return TRUE;
}

void CTPreviewView::Repaginate()
{
    if (m_pPrintView == nullptr)
        return;
    CPrintInfo info;
    info.m_bPreview = TRUE;
    QPrinterDC dc(m_pPrintView->GetPrinter());
    info.m_rectDraw = PageRectWithMargins(dc);
    m_pPrintView->Repaginate(&dc, &info);
    m_nMaxPage = m_pPrintView->GetPageCount();
    UpdateButtons();
    update();
}

void CTPreviewView::SetCurrentPage(UINT page)
{
    // Page 0 or a page past the end lands on the nearest real one; the inner max keeps the range
    // valid when there are no pages.
    m_nCurrentPage = std::clamp<UINT>(page, 1, std::max<UINT>(1, m_nMaxPage));
    UpdateButtons();
    update();
}

void CTPreviewView::SetPageCount(int shown)
{
    m_nPages = shown == 2 ? 2 : 1;
    UpdateButtons();
    update();
}

void CTPreviewView::UpdateButtons()
{
    const QList<QAction*> actions = m_pToolBar->actions();
    if (actions.size() < 4)
        return;
    // Compares the last page shown: with pages 3 and 4 of 5 on screen, 3 + 2 - 1 = 4 is below 5,
    // so Next stays enabled.
    actions[1]->setEnabled(m_nCurrentPage + static_cast<UINT>(m_nPages) - 1 < m_nMaxPage);
    actions[2]->setEnabled(m_nCurrentPage > 1);
    actions[3]->setText(m_nPages == 1 ? "&Two Page" : "&One Page");
}

// Fits the printer's area into the slot at one scale and centres it. A 640 by 820 window showing
// one page leaves 624 by 772; a printer area of 4800 by 7720 dots then gets the smaller scale,
// 0.1, making 480 by 772, and the result is (80, 40, 562, 814) with the outline.
CRect CTPreviewView::PageRect(int slot) const
{
    if (m_pPrintView == nullptr)
        return {};
    QPrinterDC dc(m_pPrintView->GetPrinter());
    const int horz = dc.GetDeviceCaps(HORZRES), vert = dc.GetDeviceCaps(VERTRES);
    if (horz <= 0 || vert <= 0)
        return {};
    const int areaWidth = (width() - kGap * (m_nPages + 1)) / m_nPages;
    const int areaHeight = height() - kToolBarHeight - 2 * kGap;
    const double scale =
        std::min(static_cast<double>(areaWidth) / horz, static_cast<double>(areaHeight) / vert);
    const int w = static_cast<int>(horz * scale), h = static_cast<int>(vert * scale);
    const int left = kGap + slot * (areaWidth + kGap) + (areaWidth - w) / 2;
    const int top = kToolBarHeight + kGap + (areaHeight - h) / 2;
    // One pixel of outline round the printer's area.
    return CRect(left, top, left + w + 2, top + h + 2);
}

CPoint CTPreviewView::PageOrigin(int slot) const
{
    const CRect page = PageRect(slot);
    return CPoint(page.left + 1, page.top + 1);
}

// Worked out from the whole-pixel page rectangle less its outline, so the drawing fills the inside
// exactly; the two directions may differ slightly through truncation.
double CTPreviewView::Scale(int slot, bool vertical) const
{
    if (m_pPrintView == nullptr)
        return 0;
    QPrinterDC dc(m_pPrintView->GetPrinter());
    const CRect page = PageRect(slot);
    return vertical ? static_cast<double>(page.Height() - 2) / dc.GetDeviceCaps(VERTRES)
                    : static_cast<double>(page.Width() - 2) / dc.GetDeviceCaps(HORZRES);
}

void CTPreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    // Emptied first and set again only when a single page is shown, so HitTest finds nothing to
    // drag in two-page mode.
    m_frame.SetFrame(CRect());
    if (m_pPrintView == nullptr)
        return;
    QPrinterDC printer(m_pPrintView->GetPrinter());
    for (int slot = 0; slot < m_nPages; ++slot) {
        const UINT page = m_nCurrentPage + static_cast<UINT>(slot);
        const CRect rc = PageRect(slot);
        const QRect outline(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1);
        painter.fillRect(outline.translated(3, 3), palette().color(QPalette::Shadow));
        painter.fillRect(outline, Qt::white);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
        painter.drawRect(outline);
        if (page > m_nMaxPage)
            continue;

        CPrintInfo info;
        info.m_bPreview = TRUE;
        info.m_nCurPage = page;
        const CPoint origin = PageOrigin(slot);
        const double sx = Scale(slot, false), sy = Scale(slot, true);
        painter.save();
        // The clip is set in window pixels, so it must come before the transform; translate comes
        // before scale so that the origin is not scaled.
        painter.setClipRect(outline.adjusted(1, 1, 0, 0));
        painter.translate(origin.x, origin.y);
        painter.scale(sx, sy);
        PreviewDC dc(printer, &painter);
        // OnPrepareDC fills m_rectDraw, which OnPrint and the margin lines below both use.
        m_pPrintView->OnPrepareDC(&dc, &info);
        m_pPrintView->OnBeginPrinting(&dc, &info);
        m_pPrintView->OnPrint(&dc, &info);
        m_pPrintView->OnEndPrinting(&dc, &info);
        painter.restore();

        // Back in window pixels after restore: a left of 600 dots at scale 0.1 from origin 81
        // gives 141.
        const CRect& draw = info.m_rectDraw;
        const CRect frame(origin.x + static_cast<LONG>(draw.left * sx + 0.5),
                          origin.y + static_cast<LONG>(draw.top * sy + 0.5),
                          origin.x + static_cast<LONG>(draw.right * sx + 0.5),
                          origin.y + static_cast<LONG>(draw.bottom * sy + 0.5));
        QPen pen(palette().color(QPalette::WindowText), 1,
                 m_bDragging ? Qt::SolidLine : Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(QRect(frame.left, frame.top, frame.Width(), frame.Height()));
        if (m_nPages == 1)
            m_frame.SetFrame(frame);
    }
    OnDisplayMargins();
}

void CTPreviewView::OnDisplayMargins()
{
    const CString text = CMarginFrame::FormatMargins();
    if (m_status)
        m_status(QString::fromStdString(text.str()));
    setToolTip(QString::fromStdString(text.str()));
}

void CTPreviewView::UpdateCursor()
{
    switch (m_frame.GetDragSide()) {
    case SIDE_TOP:
    case SIDE_BOTTOM:
        setCursor(Qt::SizeVerCursor);
        break;
    case SIDE_LEFT:
    case SIDE_RIGHT:
        setCursor(Qt::SizeHorCursor);
        break;
    case SIDE_TOPLEFT:
    case SIDE_BOTTOMRIGHT:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case SIDE_TOPRIGHT:
    case SIDE_BOTTOMLEFT:
        setCursor(Qt::SizeBDiagCursor);
        break;
    default:
        unsetCursor();
        break;
    }
}

void CTPreviewView::OnMouseMove(CPoint point, bool buttonDown)
{
    if (m_bDragging && buttonDown) {
        // The frame is set for a single page only, hence slot 0.
        const CRect page = PageRect(0);
        // The page's printer area (inside the outline) holds the point.
        const CPoint held = m_frame.DragTo(
            point, CRect(page.left + 1, page.top + 1, page.right - 1, page.bottom - 1));
        // Moved only when held back, since placing the pointer causes another move event.
        if (held.x != point.x || held.y != point.y)
            QCursor::setPos(mapToGlobal(QPoint(held.x, held.y)));
        QPrinterDC dc(m_pPrintView->GetPrinter());
        m_frame.StoreMargins(PageOrigin(0), Scale(0, false), Scale(0, true),
                             dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES),
                             dc.GetDeviceCaps(LOGPIXELSX), dc.GetDeviceCaps(LOGPIXELSY));
        OnDisplayMargins();
        update();
        return;
    }
    if (!m_bDragging) {
        m_frame.HitTest(point);
        UpdateCursor();
    }
}

void CTPreviewView::OnLButtonDown(CPoint point)
{
    m_frame.HitTest(point);
    m_bDragging = m_frame.GetDragSide() != SIDE_NONE;
}

void CTPreviewView::OnLButtonUp(CPoint point)
{
    if (!m_bDragging)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The last move must run while m_bDragging is set, or it would only hit-test and the release
    // point would be lost. Repaginate follows, as it reads the stored margins.
    OnMouseMove(point, true);
    m_bDragging = false;
    Repaginate();
    m_frame.SetDragSide(SIDE_NONE);
    UpdateCursor();
    QGuiApplication::restoreOverrideCursor();
}

void CTPreviewView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    OnMouseMove(CPoint(p.x(), p.y()), (event->buttons() & Qt::LeftButton) != 0);
}

void CTPreviewView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint p = event->position().toPoint();
        OnLButtonDown(CPoint(p.x(), p.y()));
    }
}

void CTPreviewView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint p = event->position().toPoint();
        OnLButtonUp(CPoint(p.x(), p.y()));
    }
}

void CTPreviewView::OnPreviewClose()
{
    close();
}

void CTPreviewView::closeEvent(QCloseEvent* event)
{
    // The view's pointer is cleared before the call, so an OnEndPrintPreview override already
    // finds no preview open.
    if (m_pPrintView != nullptr) {
        m_pPrintView->m_pPreview = nullptr;
        m_pPrintView->OnEndPrintPreview();
    }
    // Closed, the preview is deleted later, possibly by its view's own destruction as a child
    // of it, when the view is no longer one: it keeps no tie to it from here on.
    m_pPrintView = nullptr;
    event->accept();
}

void CTPreviewView::OnPreviewPrint()
{
    // Saved because closing clears m_pPrintView; the preview itself is deleted only later, by the
    // event loop.
    CTView* view = m_pPrintView;
    OnPreviewClose();
    if (view != nullptr) {
        view->OnFilePrint();
        view->update();
    }
}
