#pragma once

// The I/O manager bar: the program's live view of the device, a thin window over
// CIOManagerBarModel. It polls on a 100 ms timer and is the program's IIOManagerBar; the
// control panel takes it as its first tab and reaches the bar's traffic (EQ points, profile
// selection, the fader) through the members below.
#include "device/IOManagerBar.h"
#include "device/IOManagerBarModel.h"

#include <QDockWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CPelmComboBox;
class CPictureCtrl;
class CTavoButtonCtrl;
class CTavoMeterCtrl;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QTimer;

// The wall clock of the poll timer.
class CSteadyIOManagerClock final : public IIOManagerClock
{
public:
    std::uint64_t NowMs() override;
};

class CIOManagerBar final : public QDockWidget, public IIOManagerBar
{
public:
    // `clock` null: the steady clock. The bar starts polling at once.
    CIOManagerBar(CLink* link, IIOManagerHost& host, QWidget* parent = nullptr,
                  IIOManagerClock* clock = nullptr);
    ~CIOManagerBar() override;

    CIOManagerBarModel& Model() { return *m_model; }
    // The control panel's configuration and side bar, told what the device reports.
    void SetPanel(IIOManagerPanel* panel) { m_model->SetPanel(panel); }
    // The control panel's traffic.
    void SetEQPoint(int point, const _PARAMETRICDATAV1& data) { m_model->SetEQPoint(point, data); }
    bool CopyEQCache(iomanager::EqCache& cache) const { return m_model->CopyEQCache(cache); }
    void SelectBank(int profile) { m_model->SelectBank(profile); }
    void HoldPolling(bool hold) { m_model->HoldPolling(hold); }
    void SetVolume(float volume) { m_model->SetVolume(volume); }
    void SuspendPolling(bool suspend) override;
    // The application's link, asked at every tick: the bar follows it when it is replaced.
    void SetLinkSource(std::function<TInstancePtr<CLink>()> source)
    {
        m_linkSource = std::move(source);
    }
    // The window that shows the bar, when it is not the bar's own: ToggleWindow, IsWindowShown
    // and Escape act on it. Empty hooks: the bar's own dock.
    void SetWindowHooks(std::function<void()> toggle, std::function<bool()> shown)
    {
        m_toggle = std::move(toggle);
        m_shown = std::move(shown);
    }
    // Shows what the model holds now (the poll timer does it after every tick).
    void Refresh();
    // The logo of the device's hardware: the small picture on version 14, else the large one
    // blended through its mask onto the button face.
    void ShowLogo();
    // The catalogue changed: the correction box lists its microphones again, the remembered one
    // selected.
    void RefreshMicrophones();
    CPelmComboBox* CorrectionBox() const { return m_correction; }
    // The controls as the window shows them.
    const CTavoMeterCtrl* OutputMeter() const { return m_outMeter; }
    // Where on the screen the meters and the master fader of the panel showing the bar are;
    // empty while the bar is hidden.
    QRect MetersArea() const;
    // The same in parts, the one a level setting most needs first: the input meter, the master
    // fader, the output meters; none while the bar is hidden.
    std::vector<QRect> MeterParts() const;
    const CTavoButtonCtrl* OutputMute(int output) const { return m_outMute.at(Index(output)); }
    const CTavoButtonCtrl* InputButton(int button) const { return m_inputs.at(Index(button)); }
    QString StatusText() const;
    // The logo at the top left (control 7324).
    const CPictureCtrl* Logo() const { return m_logo; }
    const QLabel* StatusIndicatorLabel(int indicator) const
    {
        return m_indicators.at(static_cast<std::size_t>(indicator));
    }

    // IIOManagerBar.
    BOOL IsMuted() override { return CIOManagerBarModel::IsMuted(); }
    void Mute(int on) override { m_model->Mute(on != 0); }
    BOOL HasAssertInfo() override;
    BOOL IsMeasureSetUp() override { return CIOManagerBarModel::IsMeasureSetUp(); }
    BOOL IsSafeMode() override { return CIOManagerBarModel::IsSafeMode(); }
    BOOL IsFilteringOn() override { return CIOManagerBarModel::IsFilteringOn(); }
    void MarkFirmwarePromptShown() override { m_model->MarkFirmwarePromptShown(); }
    bool GetParaEQCopy(std::array<BYTE, 352>& block) override;
    void EnableControls(int mode) override;
    int GetInputSource() override { return m_model->GetInputSource(); }
    void RestoreInputSource() override { m_model->RestoreInputSource(); }
    int GetOutputSelection() override { return m_model->ControlState().outputSelection; }
    BOOL Is96kHz() override { return m_model->Is96kHz(); }
    // The microphone input's gain stage, as its button shows it.
    BOOL IsMicGainOn() override { return m_model->ControlState().gain ? TRUE : FALSE; }
    BOOL IsReady() override { return CIOManagerBarModel::IsReady(); }
    BOOL IsDigitalInputUnlocked() override { return CIOManagerBarModel::IsDigitalInputUnlocked(); }
    BOOL IsVolumeChanged() override { return m_model->IsVolumeChanged(); }
    void ClearVolumeChanged() override { m_model->ClearVolumeChanged(); }
    BOOL IsInputClipped() override { return m_model->InputClipSeen(); }
    void ClearInputClipped() override { m_model->ClearInputClipSeen(); }
    void SetFaderValue(float value) override;
    void BeginLevelSetup() override { m_model->BeginLevelSetup(); }
    void RestoreFiltering() override { m_model->RestoreFiltering(); }
    void MuteAll() override { m_model->MuteAll(); }
    std::string GetSettingText(int kind) override { return m_model->GetSettingText(kind); }
    BOOL IsFrontPanelDisabled() override { return CIOManagerBarModel::IsFrontPanelDisabled(); }
    BOOL IsRemoteControlDisabled() override
    {
        return CIOManagerBarModel::IsRemoteControlDisabled();
    }
    BOOL IsLEDFadeDisabled() override { return CIOManagerBarModel::IsLEDFadeDisabled(); }
    BOOL IsSeparateInputVolume() override { return CIOManagerBarModel::IsSeparateInputVolume(); }
    void EnableFrontPanel(BOOL on) override { m_model->EnableFrontPanel(on != FALSE); }
    void EnableRemoteControl(BOOL on) override { m_model->EnableRemoteControl(on != FALSE); }
    void EnableLEDFade(BOOL on) override { m_model->EnableLEDFade(on != FALSE); }
    void EnableSeparateInputVolume(BOOL on) override
    {
        m_model->EnableSeparateInputVolume(on != FALSE);
    }
    void ToggleWindow() override;
    com::ComPtr<IMicrophone> GetSelectedMicrophone() override
    {
        return m_model->GetSelectedMicrophone();
    }
    BOOL IsWindowShown() override { return (m_shown ? m_shown() : isVisible()) ? TRUE : FALSE; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static std::size_t Index(int i) { return static_cast<std::size_t>(i); }
    void Build();
    void OnTick();

    CSteadyIOManagerClock m_steady;
    std::unique_ptr<CIOManagerBarModel> m_model;
    QTimer* m_timer = nullptr;
    bool m_bRefreshing = false;
    std::function<TInstancePtr<CLink>()> m_linkSource;
    std::function<void()> m_toggle;
    std::function<bool()> m_shown;

    CPictureCtrl* m_logo = nullptr;
    int m_nLogoHardware = -1; // the hardware version the logo was made for
    std::array<CTavoButtonCtrl*, iomanager::kInputButtons> m_inputs{};
    CTavoMeterCtrl* m_inMeter = nullptr;
    CTavoMeterCtrl* m_outMeter = nullptr;
    std::array<CTavoButtonCtrl*, iomanager::kInputs> m_inMute{}, m_inSolo{};
    CTavoButtonCtrl *m_monoLeft = nullptr, *m_monoRight = nullptr, *m_stereo = nullptr;
    CTavoButtonCtrl *m_inReset = nullptr, *m_outReset = nullptr, *m_resetGains = nullptr,
                    *m_resetDelays = nullptr;
    // The captions beside the option buttons, hidden with them.
    std::map<const CTavoButtonCtrl*, QLabel*> m_optionLabels;
    std::array<CTavoButtonCtrl*, iomanager::kOutputs> m_outMute{}, m_outSolo{}, m_polarity{},
        m_group{};
    std::array<QDoubleSpinBox*, iomanager::kOutputs> m_gain{}, m_delay{};
    QComboBox *m_units = nullptr, *m_clock = nullptr, *m_output = nullptr;
    CPelmComboBox* m_correction = nullptr;
    CTavoButtonCtrl *m_phantom = nullptr, *m_micGain = nullptr, *m_upsample = nullptr,
                    *m_an96 = nullptr, *m_analogVolume = nullptr, *m_outGain = nullptr;
    std::array<QLabel*, iomanager::kStatusIndicators> m_indicators{};
    QLabel *m_status = nullptr, *m_digital = nullptr, *m_rate = nullptr, *m_clockText = nullptr,
           *m_clockRate = nullptr, *m_mode = nullptr, *m_serial = nullptr, *m_version = nullptr;
};
