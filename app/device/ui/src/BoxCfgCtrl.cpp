/*
 * Draws a box configuration as a diagram and passes mouse, keyboard, drag and clipboard input to
 * m_model, which decides what is hit, selected or changed. On a repaint the model calls back into
 * QtBoxCfgPainter, which turns its drawing requests into QPainter calls. The same client rectangle
 * goes to the model for drawing and for hit testing, so both work from one geometry. Dropped and
 * pasted items are looked up in the roots that m_roots supplies at that moment.
 */
#include "device/ui/BoxCfgCtrl.h"

#include "shell/ErrorReport.h"
#include "tesk/FontDlg.h"

#include "com/Variant.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <map>

namespace {

// A COLORREF holds red in its lowest byte while a QRgb holds blue there, so the channels are taken
// out one by one instead of passing the number on.
QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The right and bottom of a CRect lie just outside it, so width and height carry over unchanged:
// (10, 20, 30, 50) becomes a QRect at 10, 20 that is 20 wide and 30 high.
QRect ToQRect(const CRect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// The diagram's image list: small pictures drawn once, in the text colour with a few accents.
QPixmap DiagramIcon(int index, const QColor& ink)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.2));
    const QColor accent(40, 110, 200), warn(200, 40, 40), ok(40, 150, 70);
    // Joins the points with straight lines. The list needs at least one point, because the first
    // is read before the loop. The pen stays set afterwards, so a case that goes on drawing in
    // another colour sets its own.
    const auto curve = [&](std::initializer_list<QPointF> points, const QColor& colour) {
        QPainterPath path;
        auto it = points.begin();
        path.moveTo(*it);
        for (++it; it != points.end(); ++it)
            path.lineTo(*it);
        p.setPen(QPen(colour, 1.6));
        p.drawPath(path);
    };
    switch (index) {
    case 7: // a loudspeaker
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({{2, 6}, {6, 6}, {11, 2}, {11, 14}, {6, 10}, {2, 10}}));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: from
        // -60 degrees over 120 degrees gives a wave opening to the right of the cone.
        p.drawArc(QRectF(9, 4, 6, 8), -60 * 16, 120 * 16);
        break;
    case 11:
    case 39: // a correction, at 48 or 96 kHz
        p.setBrush(index == 39 ? accent : ok);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(1, 2, 14, 12), 3, 3);
        p.setPen(Qt::white);
        p.setFont(QFont("DejaVu Sans", 6, QFont::Bold));
        p.drawText(QRectF(1, 2, 14, 12), Qt::AlignCenter, index == 39 ? "96" : "48");
        break;
    case 18: // disabled
        p.setPen(QPen(warn, 1.8));
        p.drawEllipse(QRectF(2, 2, 12, 12));
        p.drawLine(QPointF(4, 12), QPointF(12, 4));
        break;
    case 22: // a limit filter switched off
        curve({{1, 8}, {15, 8}}, ink);
        p.setPen(QPen(warn, 1.6));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        break;
    case 23:
    case 26: // a crossover, two or three ways
        curve({{1, 4}, {7, 4}, {11, 14}}, accent);
        curve({{5, 14}, {9, 4}, {15, 4}}, ok);
        if (index == 26)
            curve({{8, 14}, {8, 4}}, warn);
        break;
    case 24: // low-pass
        curve({{1, 5}, {8, 5}, {14, 14}}, accent);
        break;
    case 25: // high-pass
        curve({{2, 14}, {8, 5}, {15, 5}}, accent);
        break;
    case 27: // band-pass
        curve({{1, 14}, {5, 5}, {11, 5}, {15, 14}}, accent);
        break;
    case 28: // bypassed or inverted
        curve({{1, 8}, {15, 8}}, ink);
        p.setPen(QPen(ok, 1.4));
        p.drawArc(QRectF(4, 3, 8, 10), 0, 180 * 16);
        break;
    case 29: // one parametric point
        curve({{1, 12}, {5, 12}, {8, 3}, {11, 12}, {15, 12}}, accent);
        break;
    case 30: // delay
        p.drawEllipse(QRectF(2, 2, 12, 12));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9));
        break;
    default:
        // The digit is the index less 31, so 34 draws a 3. An index that no case knows leaves the
        // pixmap transparent, and drawing it then changes nothing on screen.
        if (index >= 32 && index <= 37) { // output slot 1 to 6
            p.setBrush(QColor(90, 90, 90));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(1, 1, 14, 14));
            p.setPen(Qt::white);
            p.setFont(QFont("DejaVu Sans", 7, QFont::Bold));
            p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QString::number(index - 31));
        }
        break;
    }
    return pixmap;
}

// Serves one paint event: it keeps references to the painter and the scheme and must not outlive
// either. The box pen and brush are state carried between calls, so SelectBoxStyle has to come
// before the DrawRectangle, DrawEllipse or DrawText that uses them.
class QtBoxCfgPainter final : public IBoxCfgPainter
{
public:
    QtBoxCfgPainter(QPainter& painter, const BoxCfgScheme& scheme)
        : m_p(painter), m_scheme(scheme), m_font(CFontDlg::ToQFont(scheme.font))
    {
        // A LOGFONT height may be negative, so its sign is dropped. The lower limit of 1 is there
        // because Qt refuses a pixel size of zero.
        m_font.setPixelSize(std::max<int>(1, std::abs(scheme.font.lfHeight)));
    }

    void FillBackground(const CRect& rect) override
    {
        m_p.fillRect(ToQRect(rect), Color(kSchemeBackground));
    }
    void DrawTitle(const std::string& text, const CRect& band) override
    {
        if (band.Height() <= 0)
            return;
        // The whole cell of the title's font fits the band, as a cell height would.
        QFont title = m_font;
        title.setPixelSize(band.Height());
        const int cell = QFontMetrics(title).height();
        // Shrinks the font in proportion when its cell is taller than the band: a band of 20 with
        // a cell of 24 gives 20 * 20 / 24 = 16 pixels.
        if (cell > band.Height())
            title.setPixelSize(std::max(1, band.Height() * band.Height() / cell));
        m_p.save();
        m_p.setClipRect(ToQRect(band));
        m_p.setFont(title);
        m_p.setPen(Color(kSchemeText));
        m_p.drawText(ToQRect(band), Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(text));
        m_p.restore();
    }
    void SelectBoxStyle(bool selected) override
    {
        // A selected box gets the 4 pixel frame and the selected fill, others a 1 pixel frame. The
        // mitre join keeps the corners of the wide frame square.
        m_pen = QPen(Color(kSchemeBorders), selected ? FrameWidth() : 1);
        m_pen.setJoinStyle(Qt::MiterJoin);
        m_brush = Color(selected ? kSchemeSelectedFilter : kSchemeFilters);
    }
    void DrawPolyline(const std::vector<CPoint>& points, COLORREF color) override
    {
        QPolygon line;
        for (const CPoint& point : points)
            line << QPoint(point.x, point.y);
        m_p.setPen(QPen(ToQColor(color), 1));
        m_p.drawPolyline(line);
    }
    void DrawLine(CPoint from, CPoint to) override
    {
        m_p.setPen(QPen(Color(kSchemeBorders), 1));
        m_p.drawLine(from.x, from.y, to.x, to.y);
    }
    void DrawRectangle(const CRect& rect) override
    {
        m_p.setPen(m_pen);
        m_p.setBrush(m_brush);
        m_p.drawRect(Inside(rect));
    }
    void DrawEllipse(const CRect& rect) override
    {
        // Smoothing is switched on for the ellipse alone and off again after it, so that the
        // straight lines and frames drawn later keep sharp edges.
        m_p.setRenderHint(QPainter::Antialiasing, true);
        m_p.setPen(QPen(Color(kSchemeBorders), 1));
        m_p.setBrush(m_brush);
        m_p.drawEllipse(Inside(rect));
        m_p.setRenderHint(QPainter::Antialiasing, false);
    }
    int TextHeight(const std::string&) override { return QFontMetrics(m_font).height(); }
    int TextWidth(const std::string& text) override
    {
        return QFontMetrics(m_font).horizontalAdvance(QString::fromStdString(text));
    }
    void DrawText(CPoint at, const std::string& text, const CRect& clip) override
    {
        m_p.save();
        m_p.setClipRect(ToQRect(clip));
        m_p.setFont(m_font);
        m_p.setPen(Color(kSchemeText));
        // Text stands on the box's own colour, over the speaker drawing.
        m_p.setBackgroundMode(Qt::OpaqueMode);
        m_p.setBackground(m_brush);
        // The point passed in is the top left corner of the text, while QPainter places text by
        // its baseline, so the font's ascent is added to y.
        m_p.drawText(QPoint(at.x, at.y + QFontMetrics(m_font).ascent()),
                     QString::fromStdString(text));
        m_p.restore();
    }
    void DrawIcon(CPoint at, int index) override
    {
        // The cache lives as long as this painter, which is one repaint. An icon used by several
        // boxes is drawn once, and a changed text colour shows at the next repaint without
        // clearing anything.
        auto found = m_icons.find(index);
        if (found == m_icons.end())
            found = m_icons.emplace(index, DiagramIcon(index, Color(kSchemeText))).first;
        m_p.drawPixmap(at.x, at.y, found->second);
    }
    int FrameWidth() override { return 4; }

private:
    QColor Color(int index) const
    {
        return ToQColor(m_scheme.colors[static_cast<std::size_t>(index)]);
    }
    // The outline inside the rectangle, its right and bottom edges excluded as the device's are.
    static QRect Inside(const CRect& r)
    {
        // A one pixel outline reaches one pixel past the size given to drawRect. For a rectangle
        // 20 wide the QRect is 19 wide, and its outline covers exactly 20 columns.
        return QRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
    }

    QPainter& m_p;
    const BoxCfgScheme& m_scheme;
    QFont m_font;
    QPen m_pen;
    QBrush m_brush;
    std::map<int, QPixmap> m_icons;
};

} // namespace

CBoxCfgCtrl::CBoxCfgCtrl(IBoxCfgDiagramDoc* doc, QWidget* parent) : QWidget(parent), m_model(doc)
{
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // Qt does not erase the background of such a widget, so each Draw has to cover the whole
    // client area or old pixels stay visible.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_model.m_onInvalidate = [this] { update(); };
    // Without a document there is nothing to build yet; the owner can hand one over later through
    // SetDocument.
    if (doc)
        m_model.Rebuild(FALSE);
}

void CBoxCfgCtrl::SetScheme(const BoxCfgScheme& scheme)
{
    m_model.SetScheme(scheme);
    update();
}

CRect CBoxCfgCtrl::ClientRect() const
{
    return CRect(0, 0, width(), height());
}

void CBoxCfgCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QtBoxCfgPainter target(painter, m_model.GetScheme());
    m_model.Draw(target, ClientRect());
}

void CBoxCfgCtrl::mousePressEvent(QMouseEvent* event)
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    const CPoint point(event->position().toPoint().x(), event->position().toPoint().y());
    if (event->button() == Qt::LeftButton) {
        // The returned speaker is only a candidate for dragging. It is kept with the press
        // position until mouseMoveEvent sees enough movement or the button is released.
        m_spPressed = m_model.OnLButtonDown(point, ClientRect());
        m_pressPoint = event->position().toPoint();
    } else if (event->button() == Qt::RightButton) {
        m_model.OnRButtonDown(point, ClientRect());
        // The context menu is the parent's.
        event->ignore();
    }
}

void CBoxCfgCtrl::mouseMoveEvent(QMouseEvent* event)
{
    // A small tremble during a click must not start a drag, so the pointer has to travel at least
    // the platform's drag distance with the left button still down.
    if (!m_spPressed || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressPoint).manhattanLength() <
            QApplication::startDragDistance())
        return;
    // The candidate is taken out of the member before exec(), which runs an event loop of its own
    // until the drag ends; the local pointer holds the speaker for that time.
    const com::ComPtr<IBoxCfgSpkr> dragged = std::move(m_spPressed);
    std::unique_ptr<QMimeData> data = CreatePelmDragData(dragged.Get());
    if (data && data->hasFormat(kPelmoClipboardFormat)) {
        auto* drag = new QDrag(this);
        // The QDrag takes ownership of the data, hence release(). Without the diagram's own format
        // in the data no drag is started at all.
        drag->setMimeData(data.release());
        drag->exec(Qt::CopyAction);
    }
}

void CBoxCfgCtrl::mouseReleaseEvent(QMouseEvent*)
{
    m_spPressed = com::ComPtr<IBoxCfgSpkr>();
}

void CBoxCfgCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the second press of a double-click here and not to mousePressEvent, so the focus
    // is set here as well.
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    m_model.OnLButtonDblClk(CPoint(p.x(), p.y()), ClientRect(), m_bOnPropertyPage);
}

// Return and the keypad's Enter count as one key for the model. Keys outside this list go to the
// base class, so that the parent can still have them.
void CBoxCfgCtrl::keyPressEvent(QKeyEvent* event)
{
    BoxCfgKey key;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = BoxCfgKey::Enter;
        break;
    case Qt::Key_Left:
        key = BoxCfgKey::Left;
        break;
    case Qt::Key_Up:
        key = BoxCfgKey::Up;
        break;
    case Qt::Key_Right:
        key = BoxCfgKey::Right;
        break;
    case Qt::Key_Down:
        key = BoxCfgKey::Down;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    if (m_model.OnKeyDown(key))
        event->accept();
}

void CBoxCfgCtrl::dragEnterEvent(QDragEnterEvent* event)
{
    // The roots are asked for at every enter, so projects opened or closed since the last drag are
    // taken into account. With no provider set the lists are empty.
    const OpenRoots roots = m_roots ? m_roots() : OpenRoots{};
    std::vector<_Root*> projects;
    // These are borrowed pointers: roots owns the projects and has to stay in scope until
    // OnDragEnter has returned.
    for (const auto& project : roots.projects)
        projects.push_back(project.Get());
    if (!m_dropTarget.OnDragEnter(PelmBlockOf(event->mimeData()), roots.catalogue.Get(),
                                  projects)) {
        event->ignore();
        return;
    }
    // Whether a box takes it is answered at each move.
    event->accept();
}

void CBoxCfgCtrl::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint p = event->position().toPoint();
    const com::ComPtr<IUnknown> item = m_dropTarget.GetDragItem();
    const DWORD effect = m_model.GetDropEffect(CPoint(p.x(), p.y()), ClientRect(), item.Get());
    if (effect == kDropEffectNone) {
        event->ignore();
        return;
    }
    // The action follows the model's effect and may differ from what the drag source proposed. For
    // that reason accept() is used here: acceptProposedAction() would put the proposed action
    // back.
    event->setDropAction(effect == kDropEffectLink ? Qt::LinkAction : Qt::CopyAction);
    event->accept();
}

void CBoxCfgCtrl::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dropTarget.OnDragLeave();
}

void CBoxCfgCtrl::dropEvent(QDropEvent* event)
{
    const QPoint p = event->position().toPoint();
    // The item is fetched inside the callback, so OnDrop decides when it is read. The model gets
    // the position again and works out the receiving box from it.
    m_dropTarget.OnDrop([&] {
        const com::ComPtr<IUnknown> item = m_dropTarget.GetDragItem();
        m_model.Drop(CPoint(p.x(), p.y()), ClientRect(), item.Get());
    });
    event->acceptProposedAction();
}

// Finds the object that the clipboard's data refers to, searching the catalogue and the open
// projects. The result is empty when the clipboard has no such item or it cannot be found.
com::ComPtr<IUnknown> CBoxCfgCtrl::ClipboardObject() const
{
    const OpenRoots roots = m_roots ? m_roots() : OpenRoots{};
    std::vector<_Root*> projects;
    for (const auto& project : roots.projects)
        projects.push_back(project.Get());
    com::ComVariant item;
    if (!PasteItemFromClipboard(&item, PasteRootFinder(roots.catalogue.Get(), projects)))
        return {};
    return com::ComPtr<IUnknown>(V_DISPATCH(&item));
}

BOOL CBoxCfgCtrl::CanPaste() const
{
    // Each call looks the clipboard item up anew, because its content can change outside this
    // widget. The selected box then judges whether the item suits it.
    const CBoxCfgCtrlFilter* selected = m_model.GetSelectedFilter();
    return selected && selected->CanPaste(ClipboardObject().Get());
}

bool CBoxCfgCtrl::CanCopy() const
{
    return m_model.GetSelectedFilter() != nullptr;
}

void CBoxCfgCtrl::Copy()
{
    const CBoxCfgCtrlFilter* selected = m_model.GetSelectedFilter();
    if (!selected)
        return;
    RunReportingErrors([&] {
        // A box in row 0 stands for the whole bank, and a box in another row for its own speaker.
        // If the object is not collectable, the clipboard keeps what it had.
        com::ComPtr<_Collectable> item =
            selected->GetRow() == 0 ? com::QueryAs<_Collectable>(m_model.GetBank().Get())
                                    : com::QueryAs<_Collectable>(selected->GetProfileSpeaker());
        if (item)
            CopyItemToClipboard(item.Get());
    });
}

// The box receives whatever ClipboardObject() finds, which is null for an unusable clipboard; with
// no box selected nothing happens.
void CBoxCfgCtrl::Paste()
{
    if (CBoxCfgCtrlFilter* selected = m_model.GetSelectedFilter())
        selected->Paste(ClipboardObject().Get());
}
