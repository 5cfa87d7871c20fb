#pragma once

// "Change Axes": the axis ranges of frequency, gain, time and amplitude, each with an
// autoscale switch. Which controls can be used depends on the kind of view the chart shows.
#include "mfc/String.h"
#include "win/WinTypes.h"

#include <QDialog>

#include <map>

class QCheckBox;
class QLineEdit;

class CAxesDlg : public QDialog
{
public:
    enum ViewKind {
        viewImpulse = 0,
        viewStep = 1,
        viewFrequency = 2,
        viewPhase = 3,
        viewGroupDelay = 4,
    };
    enum ControlId {
        IDC_AMPLITUDE_MAX = 7024,
        IDC_AMPLITUDE_MIN = 7022,
        IDC_AUTOSCALE_AMPLITUDE = 1885,
        IDC_AUTOSCALE_TIME = 1880,
        IDC_AUTOSCALE_GAIN = 1879,
        IDC_AUTOSCALE_FREQ = 1881,
        IDC_TIME_MIN = 7012,
        IDC_TIME_MAX = 7014,
        IDC_GAIN_MAX = 7016,
        IDC_GAIN_MIN = 7018,
        IDC_FREQ_MAX = 7021,
        IDC_FREQ_MIN = 7020,
    };
    // The twelve controls in the order the dialog binds them.
    static const int controlIds[12];

    explicit CAxesDlg(QWidget* parent = nullptr);

    // Loads the members into the controls and enables them by view kind.
    void OnInitDialog();
    // Save: the controls into the members; FALSE (with the error shown and the control
    // focused) when a number cannot be read. Load: the members into the controls.
    BOOL DoDataExchange(bool save);
    // The autoscale check boxes' click handlers.
    void OnEditAxesAutoscaleFreq();
    void OnEditAxesAutoscaleGain();
    void OnEditAxesAutoscaleTime();
    void OnEditAxesAutoscaleAmplitude();

    QWidget* GetDlgItem(int id) const;
    const CString& GetExchangeError() const { return m_strError; }

    // The state OnInitDialog gives a control.
    static bool IsEnabledAtStart(int viewKind, int id, BOOL freqAuto, BOOL gainAuto, BOOL timeAuto,
                                 BOOL amplitudeAuto);

    int m_nViewKind = 0;
    float m_fFreqMin = 0, m_fFreqMax = 0;
    float m_fGainMin = 0, m_fGainMax = 0;
    float m_fTimeMin = 0, m_fTimeMax = 0;
    BOOL m_bFreqAutoscale = FALSE, m_bGainAutoscale = FALSE, m_bTimeAutoscale = FALSE;
    BOOL m_bAmplitudeAutoscale = FALSE;
    float m_fAmplitudeMin = 0, m_fAmplitudeMax = 0;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* Edit(int id) const;
    QCheckBox* Check(int id) const;
    void EnablePair(int minId, int maxId, bool enableMin, bool enableMax);

    std::map<int, QWidget*> m_controls;
    CString m_strError;
    bool m_bInitialised = false;
};
