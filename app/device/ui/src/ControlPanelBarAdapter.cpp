/*
 * Connects the IO manager bar, which talks to the device, with the side bar, which shows and edits
 * the configuration. Commands such as volume, mute and profile selection go to the bar, while
 * fader settings and the device's profile go to the side bar or its document. RefreshSideBar ties
 * both together and takes over the profile once per connection. Calls do nothing, or return false,
 * when the widget they need is gone.
 */
#include "device/ui/ControlPanelBarAdapter.h"

#include "device/BoxCfgSubDoc.h"
#include "device/ui/IOManagerBar.h"
#include "device/ui/SideBar.h"
#include "widgets/ui/LiveControls.h"

CControlPanelBarAdapter::CControlPanelBarAdapter(CIOManagerBar& bar, CKwtSideBar& sideBar,
                                                 std::function<bool()> isLinkConnected,
                                                 std::function<void()> eqReady, QObject* parent)
    : QObject(parent), m_pBar(&bar), m_pSideBar(&sideBar),
      m_isLinkConnected(std::move(isLinkConnected)), m_eqReady(std::move(eqReady))
{
    // Both widgets now hold a pointer to this object; the destructor withdraws it from each.
    bar.SetPanel(this);
    sideBar.SetIOManagerBar(this);
}

CControlPanelBarAdapter::~CControlPanelBarAdapter()
{
    // The bar outlives the panel: it must not report to a panel that is gone.
    if (m_pBar)
        m_pBar->SetPanel(nullptr);
    if (m_pSideBar)
        m_pSideBar->SetIOManagerBar(nullptr);
}

void CControlPanelBarAdapter::SetEQPoint(int point, const _PARAMETRICDATAV1& data)
{
    if (m_pBar)
        m_pBar->SetEQPoint(point, data);
}

void CControlPanelBarAdapter::HoldPolling(bool hold)
{
    if (m_pBar)
        m_pBar->HoldPolling(hold);
}

bool CControlPanelBarAdapter::CopyEQCache(iomanager::EqCache& destination)
{
    return m_pBar && m_pBar->CopyEQCache(destination);
}

bool CControlPanelBarAdapter::IsLinkConnected()
{
    // An unset callback counts as not connected.
    return m_isLinkConnected && m_isLinkConnected();
}

bool CControlPanelBarAdapter::IsLinkOK()
{
    return m_pBar && m_pBar->Model().IsLinkOK();
}

std::uint32_t CControlPanelBarAdapter::StatusWord()
{
    return CIOManagerBarModel::StatusWord();
}

std::uint32_t CControlPanelBarAdapter::Status2Word()
{
    return CIOManagerBarModel::Status2Word();
}

bool CControlPanelBarAdapter::IsSafeMode()
{
    return CIOManagerBarModel::IsSafeMode();
}

void CControlPanelBarAdapter::RequestMute(bool muted)
{
    if (m_pBar)
        m_pBar->Model().Mute(muted);
}

void CControlPanelBarAdapter::SetVolume(float value)
{
    if (m_pBar)
        m_pBar->SetVolume(value);
}

void CControlPanelBarAdapter::SelectProfile(int profile)
{
    if (m_pBar)
        m_pBar->SelectBank(profile);
}

void CControlPanelBarAdapter::SetProfileFromDevice(int profile)
{
    // The panel edits the profile the device plays; nothing is selected back.
    CBoxCfgSubDoc* doc = m_pSideBar ? m_pSideBar->Configuration() : nullptr;
    // Only profiles 0 to 3 are taken, and only if they differ from the document's current one:
    // with profile 2 active, a report of 2 or 4 changes nothing.
    if (doc && profile >= 0 && profile <= 3 && doc->GetCurrentProfile() != profile)
        doc->SetCurrentProfile(profile, true);
    // Set even when no document took the profile, so RefreshSideBar does not ask again during this
    // connection.
    m_bProfileTaken = true;
}

void CControlPanelBarAdapter::EQCacheReady()
{
    if (m_eqReady)
        m_eqReady();
}

void CControlPanelBarAdapter::SetFader(float value)
{
    if (m_pSideBar)
        m_pSideBar->Fader()->SetValue(value);
}

void CControlPanelBarAdapter::SetFaderStep(double step)
{
    if (m_pSideBar)
        m_pSideBar->Fader()->SetStep(step);
}

void CControlPanelBarAdapter::SetFaderOffset(int dB)
{
    if (m_pSideBar)
        m_pSideBar->Fader()->SetDbOffset(static_cast<short>(dB));
}

void CControlPanelBarAdapter::RefreshSideBar()
{
    if (!m_pSideBar)
        return;
    m_pSideBar->Refresh();
    // Comes after Refresh(), so that the lamp text set here is the one that stays.
    if (!IsLinkConnected()) {
        // The refresh reads the status the device last gave; without the device it is gone.
        m_pSideBar->SetLampText(QStringLiteral("Not Connected"));
        // Cleared so that the first refresh after a reconnection takes the device's profile again.
        m_bProfileTaken = false;
        return;
    }
    // The bar reports only a change of the device's profile: the first status of a connection
    // is taken as it is.
    if (!m_bProfileTaken && m_pBar)
        SetProfileFromDevice(m_pBar->Model().CurrentProfile());
    const std::uint32_t status = StatusWord();
    // Muting and blinking come from two different status words, so the lamp can be told to show
    // mute with or without blinking.
    m_pSideBar->ShowMute((status & kStatusOutputsMuted) != 0,
                         (Status2Word() & kStatus2MuteBlinks) != 0);
}
