/*
 * Owns the control panel's document and handles the frame it shows in the main window's MDI area:
 * making it, bringing it forward, saving and restoring its place, and passing requests on to it.
 * The frame is looked up through the document on each use, and the methods do nothing or return an
 * empty result when there is none. m_normal keeps the place the frame has when not maximized,
 * since a maximized frame's geometry does not tell it.
 */
#include "halvane/ui/ControlPanelWindow.h"

#include "halvane/FramePlacement.h"

#include <QEvent>
#include <QMdiArea>
#include <QTimer>

#include <functional>

namespace {

// Calls `fit` once the area's viewport shows (its size is set by then), and then goes: the area
// has no size of its own before the main window first shows.
class CFirstLayout final : public QObject
{
public:
    // The viewport is the parent, so this object goes with it if it is never shown.
    CFirstLayout(QWidget* viewport, std::function<void()> fit)
        : QObject(viewport), m_viewport(viewport), m_fit(std::move(fit))
    {
        viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A resize counts only while the viewport is visible; earlier ones do not carry the final
        // size.
        const bool laidOut = event->type() == QEvent::Show ||
                             (event->type() == QEvent::Resize && m_viewport->isVisible());
        if (watched == m_viewport && laidOut) {
            // The filter comes off before the fit, so events the fit causes cannot start it again.
            // Deletion is deferred because this object's own function is still running.
            m_viewport->removeEventFilter(this);
            m_fit();
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_viewport;
    std::function<void()> m_fit;
};

} // namespace

CControlPanelWindow::CControlPanelWindow(IBoxCfg* configuration, const BoxCfgDocServices& services,
                                         ControlPanelServices panel)
    : m_panel(std::move(panel))
{
    auto doc = std::make_unique<CBoxCfgSubDoc>(services);
    // The composite takes ownership, so this plain pointer is good only as long as m_pComposite
    // lives.
    m_pDoc = doc.get();
    m_pComposite = std::make_unique<CRTBCSubDoc>(std::move(doc));
    // Filled in before the factory can hand m_panel to a frame.
    m_panel.composite = m_pComposite.get();
    m_pDoc->Model().SetRealTime(true);
    m_pDoc->SetFrameFactory(
        [this](CBoxCfgSubDoc& doc) { return new CRealTimeBoxCfgFrame(doc, m_panel); });
    m_pDoc->SetBoxCfg(configuration, true);
}

CControlPanelWindow::~CControlPanelWindow()
{
    // Closes the frame while the document and m_panel still exist.
    m_pComposite->CloseFrame();
}

CRealTimeBoxCfgFrame* CControlPanelWindow::Frame() const
{
    return dynamic_cast<CRealTimeBoxCfgFrame*>(m_pDoc->Frame());
}

bool CControlPanelWindow::CreateFrame()
{
    if (!m_pDoc->CreateFrame())
        return false;
    // A frame of another class still counts as created; only the placing is skipped.
    CRealTimeBoxCfgFrame* frame = Frame();
    if (!frame)
        return true;
    m_normal = frame->geometry();
    // Made before the main window first shows, the frame is put where the settings say before
    // the area has its size: once it has, a place reaching past it is fitted inside.
    if (QMdiArea* area = frame->mdiArea(); area && !area->viewport()->isVisible())
        new CFirstLayout(area->viewport(), [this] {
            // Looked up again, as the frame may have gone by the time the area shows.
            CRealTimeBoxCfgFrame* shown = Frame();
            if (!shown)
                return;
            const QRect normal = shown->isMaximized() ? m_normal : shown->geometry();
            const CSize room = AreaSize();
            // CRect's right and bottom lie one past the last pixel, so they are left plus width:
            // left 10 and width 300 give 310, where QRect::right() would give 309.
            const CRect fitted =
                FitIntoArea(CRect(normal.left(), normal.top(), normal.left() + normal.width(),
                                  normal.top() + normal.height()),
                            room);
            const QRect placed(fitted.left, fitted.top, fitted.Width(), fitted.Height());
            if (placed == normal)
                return;
            // While maximized only the remembered place changes; the frame itself is left as it
            // is.
            m_normal = placed;
            if (!shown->isMaximized())
                shown->setGeometry(placed);
        });
    return true;
}

void CControlPanelWindow::Activate()
{
    CRealTimeBoxCfgFrame* frame = Frame();
    if (!frame)
        return;
    frame->show();
    frame->raise();
    if (QMdiArea* area = frame->mdiArea())
        area->setActiveSubWindow(frame);
}

bool CControlPanelWindow::ReadPlacement(WINDOWPLACEMENT& placement) const
{
    CRealTimeBoxCfgFrame* frame = Frame();
    if (!frame)
        return false;
    const bool maximized = frame->isMaximized();
    // A maximized frame is saved with the place it would return to, not with the size of the area.
    const QRect normal = maximized ? m_normal : frame->geometry();
    if (normal.isEmpty())
        return false;
    placement =
        MakeFramePlacement(CRect(normal.left(), normal.top(), normal.left() + normal.width(),
                                 normal.top() + normal.height()),
                           maximized);
    return true;
}

void CControlPanelWindow::ApplyPlacement(const WINDOWPLACEMENT& placement)
{
    CRealTimeBoxCfgFrame* frame = Frame();
    if (!frame)
        return;
    const CRect& r = placement.rcNormalPosition;
    // An empty rectangle keeps the present place, though the maximized state below still applies.
    if (!r.IsRectEmpty()) {
        m_normal = QRect(r.left, r.top, r.Width(), r.Height());
        // Leaves the maximized state first, so the geometry is set on a normal frame; maximizing
        // comes last, over that place.
        if (frame->isMaximized())
            frame->showNormal();
        frame->setGeometry(m_normal);
    }
    if (OpensMaximized(placement))
        frame->showMaximized();
}

CSize CControlPanelWindow::AreaSize() const
{
    CRealTimeBoxCfgFrame* frame = Frame();
    QMdiArea* area = frame ? frame->mdiArea() : nullptr;
    if (!area)
        return {};
    // Before the main window first shows the area has no size of its own.
    if (!area->viewport()->isVisible())
        return {};
    const QSize room = area->viewport()->size();
    return CSize(room.width(), room.height());
}

IIOManagerBar* CControlPanelWindow::Bar()
{
    CRealTimeBoxCfgFrame* frame = Frame();
    return frame ? frame->Bar().bar : nullptr;
}

// True means only that the call was queued. The frame is the timer's context, so the call is
// dropped if the frame is destroyed first.
bool CControlPanelWindow::PostDeviceEQ()
{
    CRealTimeBoxCfgFrame* frame = Frame();
    if (!frame)
        return false;
    // Posted, as a window message would be: the frame takes it after the idle pass.
    QTimer::singleShot(0, frame, [frame] { frame->OnDeviceEQ(); });
    return true;
}

void CControlPanelWindow::RefreshMicrophones()
{
    // The callback is tested as well, since calling an empty std::function throws.
    if (CRealTimeBoxCfgFrame* frame = Frame())
        if (frame->Bar().refreshMicrophones)
            frame->Bar().refreshMicrophones();
}
