#pragma once

// The control panel's window for the program: the control-panel configuration's document and
// its real-time frame in the main window's MDI area, with the frame's placement as the
// settings keep it.
#include "device/BoxCfgSubDoc.h"
#include "device/RTBCSubDoc.h"
#include "device/ui/ControlPanelFrame.h"
#include "halvane/ControlPanelHooks.h"

#include <QRect>

#include <memory>

class CControlPanelWindow final : public IControlPanelWindow
{
public:
    CControlPanelWindow(IBoxCfg* configuration, const BoxCfgDocServices& services,
                        ControlPanelServices panel);
    ~CControlPanelWindow() override;

    CBoxCfgSubDoc& Document() { return *m_pDoc; }
    CRTBCSubDoc& Composite() { return *m_pComposite; }
    // The viewer whose measurements lie in the panel's equaliser chart; null before the frame.
    CTavoViewerSubDoc* Viewer() const { return m_pComposite->GetViewer(); }
    CRealTimeBoxCfgFrame* Frame() const;

    bool HasFrame() const override { return Frame() != nullptr; }
    bool CreateFrame() override;
    void Activate() override;
    bool ReadPlacement(WINDOWPLACEMENT& placement) const override;
    void ApplyPlacement(const WINDOWPLACEMENT& placement) override;
    CSize AreaSize() const override;
    IIOManagerBar* Bar() override;
    bool PostDeviceEQ() override;
    void RefreshMicrophones() override;

private:
    CBoxCfgSubDoc* m_pDoc = nullptr;
    // Owns the configuration's document and the viewer.
    std::unique_ptr<CRTBCSubDoc> m_pComposite;
    ControlPanelServices m_panel;
    // The normal rectangle while the frame is maximised.
    QRect m_normal;
};
