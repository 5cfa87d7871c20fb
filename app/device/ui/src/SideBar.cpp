/*
 * Builds a fixed-size bar with a connection lamp, a volume fader and buttons for mute, four
 * profiles and download, and keeps them in step with a model. Refresh collects the state of the
 * attached bar and document, either of which may be absent, and passes it to the model. Show then
 * copies the model onto the widgets, so colours, captions and enabled states are decided in one
 * place. Click handlers act on the bar or document, update the model and end in Show.
 */
#include "device/ui/SideBar.h"

#include "device/BoxCfgSubDoc.h"
#include "widgets/ui/LiveControls.h"

#include <QFontMetrics>
#include <QLabel>

namespace {

struct Placement
{
    int x, y, width, height;
};
// The bar's layout in dialog units (64 x 350).
constexpr Placement kLamp{4, 4, 56, 12};
constexpr Placement kFader{4, 19, 56, 177};
constexpr Placement kMute{7, 200, 50, 20};
// The tops are 23 units apart for buttons 20 high, which leaves gaps of 3. The last button ends at
// 316, above the download button at 324.
constexpr int kProfileTops[4] = {227, 250, 273, 296};
constexpr Placement kDownload{7, 324, 50, 20};
constexpr int kBarWidth = 64;
constexpr int kBarHeight = 350;

QColor ColourOf(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

} // namespace

CKwtSideBar::CKwtSideBar(QWidget* parent) : QWidget(parent)
{
    setObjectName("KwtSideBar");
    const QFontMetrics metrics(font());
    // A dialog unit is a quarter of the average character width and an eighth of the font height.
    // A font 8 wide and 16 high gives 2 pixels each way, and a bar of 128 x 700.
    const double ux = metrics.averageCharWidth() / 4.0;
    const double uy = metrics.height() / 8.0;
    auto place = [ux, uy](QWidget* w, const Placement& p) {
        w->setGeometry(qRound(p.x * ux), qRound(p.y * uy), qRound(p.width * ux),
                       qRound(p.height * uy));
    };
    m_pLamp = new QLabel(QStringLiteral("Not Connected"), this);
    m_pLamp->setObjectName("Lamp");
    m_pLamp->setAlignment(Qt::AlignCenter);
    m_pLamp->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_pLamp->setAutoFillBackground(true);
    place(m_pLamp, kLamp);
    // The longest state must read whole in the lamp's few dialog units.
    QFont lampFont = m_pLamp->font();
    // Shrinks by half a point until the text and 6 spare pixels fit, or the size is down to 5. The
    // lamp must already be placed, as its width is the limit. A font sized in pixels reports a
    // point size of -1 and skips the loop.
    while (lampFont.pointSizeF() > 5 &&
           QFontMetrics(lampFont).horizontalAdvance(QStringLiteral("Not Connected")) + 6 >
               m_pLamp->width())
        lampFont.setPointSizeF(lampFont.pointSizeF() - 0.5);
    m_pLamp->setFont(lampFont);
    m_pFader = new CTavoFaderCtrl(this);
    m_pFader->setObjectName("Master");
    place(m_pFader, kFader);
    m_pMute = new CTavoButtonCtrl(this, QStringLiteral("Unmute"));
    place(m_pMute, kMute);
    for (int p = 0; p < 4; ++p) {
        // arg replaces both %1 marks, so button 2 reads "2: Profile 2".
        auto* button = new CTavoButtonCtrl(this, QStringLiteral("%1: Profile %1").arg(p));
        place(button, {7, kProfileTops[p], 50, 20});
        button->OnClicked([this, p] { OnProfile(p); });
        m_profiles[static_cast<std::size_t>(p)] = button;
    }
    m_pDownload = new CTavoButtonCtrl(this, QStringLiteral("Download"));
    place(m_pDownload, kDownload);
    setFixedSize(qRound(kBarWidth * ux), qRound(kBarHeight * uy));

    m_pMute->OnClicked([this] { OnMute(); });
    m_pDownload->OnClicked([this] { OnDownload(); });
    m_pFader->OnValueChanged([this](double value) {
        if (m_pBar)
            m_pBar->SetVolume(static_cast<float>(value));
    });
    m_blink.setInterval(CKwtSideBarModel::kBlinkPeriodMs);
    // Each tick pushes just the mute value, leaving the other controls untouched.
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_model.OnBlinkTimer();
        m_pMute->SetValue(m_model.MuteValue());
    });
    // Comes last because Show uses every control created above.
    Show();
}

QSize CKwtSideBar::sizeHint() const
{
    return size();
}

void CKwtSideBar::Refresh()
{
    SideBarState state;
    if (m_pBar) {
        state.connected = m_pBar->IsLinkConnected();
        state.status = m_pBar->StatusWord();
        state.safeMode = m_pBar->IsSafeMode();
    }
    if (m_pDoc) {
        state.currentProfile = m_pDoc->GetCurrentProfile();
        // A job that reached its last display stage releases the button.
        if (CBoxCfgProcess* worker = m_pDoc->Worker())
            state.downloadRunning = worker->GetStageCount() != worker->GetStage() + 1;
    }
    m_model.Refresh(state);
    Show();
    if (m_lastConnected != state.connected) {
        // Stored before the callback, so a Refresh made from inside it does not report the same
        // change again.
        m_lastConnected = state.connected;
        if (m_onConnectionChanged)
            m_onConnectionChanged();
    }
}

void CKwtSideBar::SetLampText(const QString& text)
{
    // The model gets the text too, otherwise the next Show would put the old one back.
    m_model.SetLampText(text.toStdString());
    m_pLamp->setText(text);
}

void CKwtSideBar::ShowMute(bool muted, bool blink)
{
    m_model.ShowMute(muted, blink);
    Show();
}

void CKwtSideBar::UpdateProfileButtons()
{
    // Without a document no profile is passed, which differs from passing profile 0.
    m_model.PressProfile(m_pDoc ? std::optional<int>(m_pDoc->GetCurrentProfile()) : std::nullopt);
    Show();
}

void CKwtSideBar::Show()
{
    m_pLamp->setText(QString::fromStdString(m_model.LampText()));
    QPalette palette = m_pLamp->palette();
    palette.setColor(QPalette::Window, ColourOf(m_model.LampColour()));
    m_pLamp->setPalette(palette);
    const bool enabled = m_model.AreButtonsEnabled();
    for (QWidget* w : {static_cast<QWidget*>(m_pMute), static_cast<QWidget*>(m_pDownload)})
        w->setEnabled(enabled);
    for (int p = 0; p < 4; ++p) {
        CTavoButtonCtrl* button = m_profiles[static_cast<std::size_t>(p)];
        button->setEnabled(enabled);
        button->SetValue(m_model.IsProfilePressed(p));
    }
    m_pFader->setEnabled(m_model.IsFaderEnabled());
    m_pDownload->SetValue(m_model.IsDownloadPressed());
    m_pMute->SetCaption(QString::fromStdString(m_model.MuteCaption()));
    // A blink timer that is already running is left alone. Starting it again would restart its
    // interval, and refreshes coming faster than the period would keep it from ever firing.
    if (!m_model.IsBlinkTimerRunning()) {
        m_blink.stop();
        m_pMute->SetValue(m_model.MuteValue());
    } else if (!m_blink.isActive()) {
        m_pMute->SetValue(m_model.MuteValue());
        m_blink.start();
    }
}

void CKwtSideBar::OnMute()
{
    const bool usable = m_pBar && m_pBar->IsLinkOK();
    const std::uint32_t status = m_pBar ? m_pBar->StatusWord() : 0;
    const std::uint32_t status2 = m_pBar ? m_pBar->Status2Word() : 0;
    // The model answers with the mute state to request, or with nothing if no request is due. The
    // call below relies on it giving no value when usable is false, since the bar may then be
    // null.
    const std::optional<bool> muted = m_model.OnMuteClicked(usable, status, status2);
    if (muted)
        m_pBar->RequestMute(*muted);
    Show();
}

void CKwtSideBar::OnProfile(int profile)
{
    if (!m_pDoc)
        return;
    // The profile is read back afterwards, and the device follows only if the document really took
    // it. The buttons are then set from the document, so a click that changed nothing does not
    // stay pressed.
    m_pDoc->SetCurrentProfile(profile, false);
    // The device plays the profile the panel edits.
    if (m_pBar && m_pDoc->GetCurrentProfile() == profile)
        m_pBar->SelectProfile(profile);
    UpdateProfileButtons();
}

void CKwtSideBar::OnDownload()
{
    if (m_pDoc) {
        m_pDoc->OnRefreshFilters();
        // Marks the button pressed at once, without waiting for the next Refresh to look at the
        // worker.
        m_model.PressDownload();
    }
    Show();
}
