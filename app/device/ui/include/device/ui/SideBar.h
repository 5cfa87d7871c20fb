#pragma once

// The control panel's side bar: the status lamp, the master fader, the mute button, one button
// per profile and Download, at the left edge of the panel whatever tab is open. A thin view over
// CKwtSideBarModel; the I/O manager bar tells it what to show.
#include "device/SideBarModel.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class CBoxCfgSubDoc;
class CTavoButtonCtrl;
class CTavoFaderCtrl;
class QLabel;

class CKwtSideBar : public QWidget
{
public:
    explicit CKwtSideBar(QWidget* parent = nullptr);

    // Both start empty; the panel sets them when it makes its bars.
    void SetIOManagerBar(ISideBarIOManager* bar) { m_pBar = bar; }
    void SetConfiguration(CBoxCfgSubDoc* doc) { m_pDoc = doc; }
    CBoxCfgSubDoc* Configuration() const { return m_pDoc; }
    // Called from a refresh that finds the link come up or gone: views whose hints name the
    // device draw them again.
    void SetOnConnectionChanged(std::function<void()> changed)
    {
        m_onConnectionChanged = std::move(changed);
    }

    // From the bar's status display and enabled state.
    void Refresh();
    void SetLampText(const QString& text);
    void ShowMute(bool muted, bool blink);
    // The profile buttons show the configuration's current profile.
    void UpdateProfileButtons();

    const CKwtSideBarModel& Model() const { return m_model; }
    QLabel* Lamp() const { return m_pLamp; }
    CTavoFaderCtrl* Fader() const { return m_pFader; }
    CTavoButtonCtrl* MuteButton() const { return m_pMute; }
    CTavoButtonCtrl* ProfileButton(int profile) const
    {
        return m_profiles.at(static_cast<std::size_t>(profile));
    }
    CTavoButtonCtrl* DownloadButton() const { return m_pDownload; }
    const QTimer& BlinkTimer() const { return m_blink; }
    QSize sizeHint() const override;

private:
    void Show();
    void OnMute();
    void OnProfile(int profile);
    void OnDownload();

    CKwtSideBarModel m_model;
    ISideBarIOManager* m_pBar = nullptr;
    CBoxCfgSubDoc* m_pDoc = nullptr;
    QLabel* m_pLamp = nullptr;
    CTavoFaderCtrl* m_pFader = nullptr;
    CTavoButtonCtrl* m_pMute = nullptr;
    std::array<CTavoButtonCtrl*, 4> m_profiles{};
    CTavoButtonCtrl* m_pDownload = nullptr;
    QTimer m_blink;
    std::function<void()> m_onConnectionChanged;
    std::optional<bool> m_lastConnected;
};
