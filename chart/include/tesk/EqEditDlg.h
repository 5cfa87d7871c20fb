#pragma once

// "Eq Edit": one equaliser section's frequency, gain and width, the width as Q or as a
// bandwidth in Hz or octaves kept in step with it. CEqEditForm is the dialog without a window:
// the control texts by id, the members and the handlers; CEqEditDlg shows it.
#include "mfc/String.h"
#include "tesk/DialogExchange.h"
#include "tesk/EqPlot.h"

#include <QDialog>

#include <functional>
#include <map>

class QComboBox;
class QLineEdit;

enum EqEditControl {
    IDC_EQ_Q = 10002,
    IDC_EQ_FREQUENCY = 10003,
    IDC_EQ_GAIN = 10004,
    IDC_EQ_BANDWIDTH = 10017,
};

class CEqEditForm
{
public:
    static constexpr float minQ = 0.01f;
    static constexpr float maxQ = 17.309934616088867f; // a twelfth of an octave
    static constexpr float minGain = -300.0f;
    static constexpr float maxGain = 40.0f;
    static constexpr float minFrequency = 1.0f;
    static constexpr float maxFrequency = 48000.0f;
    // The bandwidth list as the combo box offers it.
    static const char* const bandwidthEntries[11];

    static float AlphaFromQ(float q);
    static float QFromAlpha(float alpha);

    // The caller sets frequency, gain and alpha first.
    void OnInitDialog();
    // Both ways over the four controls; false when a field was refused (see GetExchange).
    bool UpdateData(bool saving);
    // True when the dialog may close; then frequency, gain and alpha hold the result.
    bool OnOK();

    // Notifications of the controls.
    void OnBandwidthSelChange();
    void OnBandwidthEditChange() { m_bBandwidthEdited = TRUE; }
    void OnBandwidthKillFocus();
    void OnQChange() { m_bQEdited = TRUE; }
    void OnQKillFocus();
    void OnFrequencyChange() { m_bQEdited = TRUE; }
    void OnFrequencyKillFocus();

    bool ApplyBandwidthText();
    void RefreshBandwidthFromQ();

    float m_fQ = 0.0f;
    float m_fFrequency = 0.0f;
    float m_fGain = 0.0f;
    CString m_strBandwidth;
    float m_fAlpha = 0.0f;
    BOOL m_bBandwidthEdited = FALSE;
    BOOL m_bQEdited = FALSE;

    // The controls: texts by id, and the list entry chosen (-1 when the text was typed).
    std::map<int, CString> m_texts;
    int m_nBandwidthSelection = -1;
    // The last refusal, for the window to show.
    CString m_strRefusal;
    int m_nRefusedControl = 0;
};

class CEqEditDlg : public QDialog
{
public:
    explicit CEqEditDlg(QWidget* parent = nullptr);

    void SetData(const CEqEditData& data);
    CEqEditData GetData() const;
    CEqEditForm& Form() { return m_form; }
    QLineEdit* Edit(int control) const;
    QComboBox* Bandwidth() const { return m_pBandwidth; }
    std::function<void(const CString&)> m_showMessage;

    void accept() override;

private:
    // Control texts to the form before a handler, back to the controls after it.
    void ToForm();
    void FromForm();
    void ReportRefusal();
    template <class Handler> void Run(Handler handler);

    CEqEditForm m_form;
    std::map<int, QLineEdit*> m_edits;
    QComboBox* m_pBandwidth = nullptr;
    bool m_bLoading = false;
};
