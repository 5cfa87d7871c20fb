#pragma once

// The program's one I/O manager bar as the control panel sees it: the shapes the panel's
// equaliser and its side bar ask for, and the bar's reports back to the side bar and to the
// panel's configuration.
#include "device/ControlPanelModel.h"
#include "device/IOManagerBarModel.h"
#include "device/SideBarModel.h"

#include <QObject>
#include <QPointer>

#include <functional>

class CIOManagerBar;
class CKwtSideBar;

class CControlPanelBarAdapter final : public QObject,
                                      public IControlPanelBar,
                                      public ISideBarIOManager,
                                      public IIOManagerPanel
{
public:
    // `eqReady` asks for the panel's load of the device's EQ at the next idle time.
    CControlPanelBarAdapter(CIOManagerBar& bar, CKwtSideBar& sideBar,
                            std::function<bool()> isLinkConnected, std::function<void()> eqReady,
                            QObject* parent = nullptr);
    ~CControlPanelBarAdapter() override;

    // IControlPanelBar.
    void SetEQPoint(int point, const _PARAMETRICDATAV1& data) override;
    void HoldPolling(bool hold) override;
    bool CopyEQCache(iomanager::EqCache& destination) override;

    // ISideBarIOManager.
    bool IsLinkConnected() override;
    bool IsLinkOK() override;
    std::uint32_t StatusWord() override;
    std::uint32_t Status2Word() override;
    bool IsSafeMode() override;
    void RequestMute(bool muted) override;
    void SetVolume(float value) override;
    void SelectProfile(int profile) override;

    // IIOManagerPanel.
    void SetProfileFromDevice(int profile) override;
    void EQCacheReady() override;
    void SetFader(float value) override;
    void SetFaderStep(double step) override;
    void SetFaderOffset(int dB) override;
    void RefreshSideBar() override;

private:
    QPointer<CIOManagerBar> m_pBar;
    QPointer<CKwtSideBar> m_pSideBar;
    std::function<bool()> m_isLinkConnected;
    std::function<void()> m_eqReady;
    // The panel takes the device's profile once a connection shows it.
    bool m_bProfileTaken = false;
};
