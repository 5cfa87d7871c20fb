#include "halvane/ui/ControlPanelWindow.h"

#include "halvane/FramePlacement.h"

#include <QMdiArea>
#include <QTimer>

CControlPanelWindow::CControlPanelWindow(IBoxCfg* configuration, const BoxCfgDocServices& services,
                                         ControlPanelServices panel)
    : m_panel(std::move(panel))
{
    auto doc = std::make_unique<CBoxCfgSubDoc>(services);
    m_pDoc = doc.get();
    m_pComposite = std::make_unique<CRTBCSubDoc>(std::move(doc));
    m_panel.composite = m_pComposite.get();
    m_pDoc->Model().SetRealTime(true);
    m_pDoc->SetFrameFactory(
        [this](CBoxCfgSubDoc& doc) { return new CRealTimeBoxCfgFrame(doc, m_panel); });
    m_pDoc->SetBoxCfg(configuration, true);
}

CControlPanelWindow::~CControlPanelWindow()
{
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
    if (CRealTimeBoxCfgFrame* frame = Frame())
        m_normal = frame->geometry();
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
    if (!r.IsRectEmpty()) {
        m_normal = QRect(r.left, r.top, r.Width(), r.Height());
        if (frame->isMaximized())
            frame->showNormal();
        frame->setGeometry(m_normal);
    }
    if (OpensMaximized(placement))
        frame->showMaximized();
}

IIOManagerBar* CControlPanelWindow::Bar()
{
    CRealTimeBoxCfgFrame* frame = Frame();
    return frame ? frame->Bar().bar : nullptr;
}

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
    if (CRealTimeBoxCfgFrame* frame = Frame())
        if (frame->Bar().refreshMicrophones)
            frame->Bar().refreshMicrophones();
}
