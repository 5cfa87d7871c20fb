/*
 * Runs a panel window through its life: Create builds it with the factory, Show gives it a frame
 * or activates the one it has, and Delete stores its placement and drops it.
 */
#include "halvane/ControlPanelHooks.h"

#include "halvane/FramePlacement.h"

void CControlPanelHost::Create(IBoxCfg* configuration)
{
    m_window.reset();
    if (m_factory && configuration)
        m_window = m_factory(configuration);
}

void CControlPanelHost::ApplySaved()
{
    // Only a placement read back whole is applied; a cleared one leaves the window as made.
    if (!m_pPlacement || m_pPlacement->length == 0)
        return;
    // The fitting is done on a copy, so the saved placement keeps its own rectangle.
    WINDOWPLACEMENT placement = *m_pPlacement;
    placement.rcNormalPosition = FitIntoArea(placement.rcNormalPosition, m_window->AreaSize());
    m_window->ApplyPlacement(placement);
}

void CControlPanelHost::Show()
{
    if (!m_window)
        return;
    if (m_window->HasFrame()) {
        ApplySaved();
        m_window->Activate();
        return;
    }
    if (m_window->CreateFrame())
        ApplySaved();
}

void CControlPanelHost::Delete()
{
    // The placement has to be read while the window still has its frame, thus before the reset
    // below.
    if (m_window && m_window->HasFrame() && m_pPlacement) {
        WINDOWPLACEMENT placement;
        if (m_window->ReadPlacement(placement)) {
            placement.length = kPlacementBytes;
            *m_pPlacement = placement;
        } else {
            *m_pPlacement = WINDOWPLACEMENT{};
            // Zero length is the mark that ApplySaved tests to skip a placement.
            m_pPlacement->length = 0;
        }
    }
    m_window.reset();
}
