/*
 * Edits an equalizer band given by frequency, gain and Q, with the bandwidth as a second way to
 * state Q. CEqEditForm holds values, texts and rules without touching widgets, while CEqEditDlg
 * owns the controls and copies texts to and from the form around its handlers. Callers pass alpha
 * rather than Q; the form derives Q from it, works on Q and computes alpha again at the end.
 * SetData must come before the dialog is used, and GetData gives the checked result once accept
 * has succeeded.
 */
#include "tesk/EqEditDlg.h"

#include "tesk/TextConversion.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The texts are parsed like typed input, so an entry needs "Hz", "Octave" or a slash to be
// understood. UpdateData repeats the count of 11 as its index limit.
const char* const CEqEditForm::bandwidthEntries[11] = {
    "1/12 Octave", "1/6  Octave", "1/2  Octave", "1    Octave", "2    Octaves", "50  Hz",
    "100 Hz",      "200 Hz",      "500 Hz",      "1  kHz",      "2  kHz",
};

// Solves Q = alpha / (alpha * alpha - 1) for its positive root, the inverse of QFromAlpha. For Q =
// 2/3 the square root is 5/3, and 8/3 divided by 4/3 gives alpha = 2.
float CEqEditForm::AlphaFromQ(float q)
{
    return static_cast<float>((std::sqrt(4.0 * q * q + 1.0) + 1.0) / (2.0 * q));
}

// Needs an alpha above 1 for a finite, positive Q; an alpha of 2 gives 2/3.
float CEqEditForm::QFromAlpha(float alpha)
{
    return static_cast<float>(double(alpha) / (double(alpha) * alpha - 1.0));
}

void CEqEditForm::OnInitDialog()
{
    m_fQ = QFromAlpha(m_fAlpha);
    UpdateData(false);
    RefreshBandwidthFromQ();
}

// Moves data both ways: with saving true from the texts into the values, otherwise from the values
// into the texts. The first failure is kept as message and control id for the dialog to report.
bool CEqEditForm::UpdateData(bool saving)
{
    CDialogExchange dx(saving);
    dx.m_texts = m_texts;
    if (!saving) {
        dx.m_texts[IDC_EQ_BANDWIDTH] = m_strBandwidth;
        m_nBandwidthSelection = -1;
    } else if (m_nBandwidthSelection >= 0 && m_nBandwidthSelection < 11) {
        m_strBandwidth = bandwidthEntries[m_nBandwidthSelection];
    } else {
        m_strBandwidth = m_texts[IDC_EQ_BANDWIDTH];
    }
    // The range is checked only if the number could be read, so bad text is not reported as a
    // range error too.
    if (dx.Float(IDC_EQ_Q, m_fQ))
        dx.MinMaxFloat(IDC_EQ_Q, m_fQ, minQ, maxQ);
    if (dx.Float(IDC_EQ_GAIN, m_fGain))
        dx.MinMaxFloat(IDC_EQ_GAIN, m_fGain, minGain, maxGain);
    // After an earlier failure the frequency is left alone, and the first refusal remains the one
    // reported.
    if (!dx.Failed()) {
        // A frequency that cannot be read is 0, which the range check refuses.
        if (saving)
            m_fFrequency = FrequencyStrToFloat(dx.m_texts[IDC_EQ_FREQUENCY]);
        else
            dx.m_texts[IDC_EQ_FREQUENCY] = FloatToDialogText(m_fFrequency);
        dx.MinMaxFloat(IDC_EQ_FREQUENCY, m_fFrequency, minFrequency, maxFrequency);
    }
    // Texts are written back only when loading, so a refused entry stays visible for correction.
    if (!saving)
        m_texts = dx.m_texts;
    if (dx.Failed()) {
        m_strRefusal = dx.GetMessage();
        m_nRefusedControl = dx.GetFailedControl();
        return false;
    }
    return true;
}

void CEqEditForm::RefreshBandwidthFromQ()
{
    m_fAlpha = AlphaFromQ(m_fQ);
    // The band runs from f / alpha to f * alpha. At 1000 Hz with alpha 2 that is 500 to 2000, so
    // the text becomes 1500 followed by "Hz".
    m_strBandwidth = Float2String(m_fFrequency * m_fAlpha - m_fFrequency / m_fAlpha);
    m_strBandwidth += "Hz";
    UpdateData(false);
}

// Turns the bandwidth text into Q. Empty text fails and is left as it is; a bare number such as
// 300 names no unit, so it fails as well and the text is rebuilt from the present Q.
bool CEqEditForm::ApplyBandwidthText()
{
    CString text = m_strBandwidth;
    text.MakeUpper();
    if (text.IsEmpty())
        return false;
    bool valid = false;
    double q = 0.0;
    if (text.Find("HZ") >= 0) {
        const float w = FrequencyStrToFloat(text);
        if (w != 0.0f) {
            // Q is frequency over width: 1000 Hz with a width of 1500 Hz gives 2/3.
            q = m_fFrequency / w;
            valid = true;
        }
    } else if (text.Find("OCTAVE") >= 0 || text.Find('/') >= 0) {
        const float b = OctaveStrToFloat(text);
        if (b != 0.0f) {
            // Half the octaves lie on each side of the centre, so p plays the part of alpha. Two
            // octaves give p = 2 and Q = 2/3, the same as 1500 Hz around 1000 Hz.
            const double p = std::pow(2.0, b / 2.0);
            q = p / (p * p - 1.0);
            valid = true;
        }
    }
    if (!valid || !std::isfinite(q)) {
        RefreshBandwidthFromQ();
        return false;
    }
    // Q is limited first and the text rebuilt afterwards, so the box may show another width than
    // the one entered.
    m_fQ = static_cast<float>(std::clamp<double>(q, minQ, maxQ));
    RefreshBandwidthFromQ();
    UpdateData(false);
    return true;
}

bool CEqEditForm::OnOK()
{
    if (!UpdateData(true))
        return false;
    // An edited bandwidth is applied after the Q field was read and therefore overrides it. Text
    // that cannot be used keeps the dialog open.
    if (m_bBandwidthEdited && !ApplyBandwidthText())
        return false;
    if (m_bQEdited)
        RefreshBandwidthFromQ();
    m_fQ = std::clamp(m_fQ, minQ, maxQ);
    m_fGain = std::clamp(m_fGain, minGain, maxGain);
    m_fFrequency = std::clamp(m_fFrequency, minFrequency, maxFrequency);
    // Computed last, so that the alpha handed back matches the limited Q.
    m_fAlpha = AlphaFromQ(m_fQ);
    return true;
}

void CEqEditForm::OnBandwidthSelChange()
{
    m_bBandwidthEdited = FALSE;
    UpdateData(true);
    ApplyBandwidthText();
}

void CEqEditForm::OnBandwidthKillFocus()
{
    OnBandwidthSelChange();
}

void CEqEditForm::OnQKillFocus()
{
    if (!m_bQEdited)
        return;
    m_bQEdited = FALSE;
    UpdateData(true);
    RefreshBandwidthFromQ();
}

// The width in Hz depends on the frequency as well as on Q, so both fields share one refresh.
void CEqEditForm::OnFrequencyKillFocus()
{
    OnQKillFocus();
}

// ---- the window ----

CEqEditDlg::CEqEditDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Eq Edit");
    auto* grid = new QGridLayout;
    // Fills m_pBandwidth or m_edits as it goes, so the rows must be added before the signals below
    // are connected.
    auto addRow = [&](int row, const char* label, int id, const char* unit) {
        auto* text = new QLabel(label);
        grid->addWidget(text, row, 0);
        QWidget* field = nullptr;
        if (id == IDC_EQ_BANDWIDTH) {
            m_pBandwidth = new QComboBox;
            m_pBandwidth->setEditable(true);
            for (const char* entry : CEqEditForm::bandwidthEntries)
                m_pBandwidth->addItem(entry);
            field = m_pBandwidth;
        } else {
            auto* edit = new QLineEdit;
            m_edits[id] = edit;
            field = edit;
        }
        text->setBuddy(field);
        grid->addWidget(field, row, 1);
        if (unit != nullptr)
            grid->addWidget(new QLabel(unit), row, 2);
    };
    addRow(0, "&Frequency", IDC_EQ_FREQUENCY, "Hz");
    addRow(1, "&Gain", IDC_EQ_GAIN, "dB");
    addRow(2, "&Q", IDC_EQ_Q, nullptr);
    addRow(3, "&Bandwidth", IDC_EQ_BANDWIDTH, "Hz/Octaves");

    auto* ok = new QPushButton("OK");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel");
    connect(ok, &QPushButton::clicked, this, &CEqEditDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CEqEditDlg::reject);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // The index is stored inside Run because ToForm comes first and Run resets it afterwards; a
    // later focus loss then reads the text, not an old choice.
    connect(m_pBandwidth, &QComboBox::activated, this, [this](int index) {
        Run([&] {
            m_form.m_nBandwidthSelection = index;
            m_form.OnBandwidthSelChange();
        });
    });
    // textEdited fires for typing only, so texts loaded by FromForm do not count as edits.
    connect(m_pBandwidth->lineEdit(), &QLineEdit::textEdited, this,
            [this] { m_form.OnBandwidthEditChange(); });
    connect(m_pBandwidth->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { Run([&] { m_form.OnBandwidthKillFocus(); }); });
    connect(m_edits[IDC_EQ_Q], &QLineEdit::textEdited, this, [this] { m_form.OnQChange(); });
    connect(m_edits[IDC_EQ_Q], &QLineEdit::editingFinished, this,
            [this] { Run([&] { m_form.OnQKillFocus(); }); });
    connect(m_edits[IDC_EQ_FREQUENCY], &QLineEdit::textEdited, this,
            [this] { m_form.OnFrequencyChange(); });
    connect(m_edits[IDC_EQ_FREQUENCY], &QLineEdit::editingFinished, this,
            [this] { Run([&] { m_form.OnFrequencyKillFocus(); }); });

    m_showMessage = [this](const CString& text) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(text.GetString()));
    };
}

QLineEdit* CEqEditDlg::Edit(int control) const
{
    const auto it = m_edits.find(control);
    return it != m_edits.end() ? it->second : nullptr;
}

void CEqEditDlg::SetData(const CEqEditData& data)
{
    m_form.m_fFrequency = data.m_fFrequency;
    m_form.m_fGain = data.m_fGain;
    m_form.m_fAlpha = data.m_fAlpha;
    m_form.OnInitDialog();
    FromForm();
}

CEqEditData CEqEditDlg::GetData() const
{
    return {m_form.m_fFrequency, m_form.m_fGain, m_form.m_fAlpha};
}

void CEqEditDlg::ToForm()
{
    for (const auto& [id, edit] : m_edits)
        m_form.m_texts[id] = CString(edit->text().toUtf8().toStdString());
    m_form.m_texts[IDC_EQ_BANDWIDTH] = CString(m_pBandwidth->currentText().toUtf8().toStdString());
}

void CEqEditDlg::FromForm()
{
    if (m_bLoading)
        return;
    // While the flag is set, signals raised by filling the controls cannot start another Run that
    // would read half-loaded texts.
    m_bLoading = true;
    for (const auto& [id, edit] : m_edits)
        edit->setText(QString::fromUtf8(m_form.m_texts[id].GetString()));
    m_pBandwidth->setEditText(QString::fromUtf8(m_form.m_texts[IDC_EQ_BANDWIDTH].GetString()));
    m_bLoading = false;
}

void CEqEditDlg::ReportRefusal()
{
    if (m_form.m_strRefusal.IsEmpty())
        return;
    // Copied and cleared before the message appears, because the box takes the focus and can
    // trigger other handlers, which must not report the same refusal again.
    const CString message = m_form.m_strRefusal;
    const int control = m_form.m_nRefusedControl;
    m_form.m_strRefusal.Empty();
    m_showMessage(message);
    if (QLineEdit* edit = Edit(control)) {
        edit->setFocus();
        edit->selectAll();
    }
}

// The frame around the form's handlers: take the texts from the controls, run the handler, show
// the result, then report a refusal. The report comes last so that the selected field already
// holds its final text.
template <class Handler> void CEqEditDlg::Run(Handler handler)
{
    if (m_bLoading)
        return;
    ToForm();
    handler();
    m_form.m_nBandwidthSelection = -1;
    FromForm();
    ReportRefusal();
}

void CEqEditDlg::accept()
{
    ToForm();
    const bool ok = m_form.OnOK();
    // The form may have adjusted texts even when it refuses, so the controls are refreshed in both
    // cases; only success closes the dialog.
    FromForm();
    ReportRefusal();
    if (ok)
        QDialog::accept();
}
