/*
 * Shows a dialog for the ranges and autoscale switches of the frequency, gain, time and amplitude
 * axes. The constructor builds the controls and files them in m_controls by id, and the other
 * methods reach them through that map. The first show copies the members into the controls and
 * enables those that fit the view kind and the switches, so the caller's values must be set before
 * it. A click on a switch and OK both read the controls back into the members through
 * DoDataExchange, and OK closes the dialog only if that succeeds.
 */
#include "tesk/AxesDlg.h"

#include "tesk/TextConversion.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cfloat>
#include <cstdlib>
#include <set>

// OnInitDialog dereferences the widget of each id listed here, so an id added to this table also
// needs a control in the constructor.
const int CAxesDlg::controlIds[12] = {
    IDC_AMPLITUDE_MAX,  IDC_AMPLITUDE_MIN,  IDC_AUTOSCALE_AMPLITUDE,
    IDC_AUTOSCALE_TIME, IDC_AUTOSCALE_GAIN, IDC_AUTOSCALE_FREQ,
    IDC_TIME_MIN,       IDC_TIME_MAX,       IDC_GAIN_MAX,
    IDC_GAIN_MIN,       IDC_FREQ_MAX,       IDC_FREQ_MIN,
};

namespace {

QString FloatText(float value)
{
    // The framework's float exchange: "%.*g" with the float's six significant digits.
    return QString::asprintf("%.*g", FLT_DIG, static_cast<double>(value));
}

// The whole trimmed text must be a number: " 3.5 " is read, while "3.5x" and an empty text fail
// and leave value as it was.
bool ReadFloat(const QString& text, float& value)
{
    const std::string s = text.trimmed().toStdString();
    if (s.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || *end != '\0')
        return false;
    value = static_cast<float>(v);
    return true;
}

} // namespace

CAxesDlg::CAxesDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Change Axes");
    auto* grid = new QGridLayout;
    struct Group
    {
        const char* title;
        int autoscale, minimum, maximum;
        const char* unit;
    };
    // The first id of a row becomes a check box and the other two become edits; Check and Edit
    // cast without a test, so the order of the ids matters.
    const Group groups[] = {
        {"Frequency", IDC_AUTOSCALE_FREQ, IDC_FREQ_MIN, IDC_FREQ_MAX, "Hz"},
        {"Gain", IDC_AUTOSCALE_GAIN, IDC_GAIN_MIN, IDC_GAIN_MAX, "dB"},
        {"Time", IDC_AUTOSCALE_TIME, IDC_TIME_MIN, IDC_TIME_MAX, "ms"},
        {"Amplitude", IDC_AUTOSCALE_AMPLITUDE, IDC_AMPLITUDE_MIN, IDC_AMPLITUDE_MAX, "V"},
    };
    int index = 0;
    for (const Group& g : groups) {
        auto* box = new QGroupBox(g.title);
        auto* layout = new QGridLayout(box);
        auto* check = new QCheckBox("Autoscale");
        layout->addWidget(check, 0, 0, 1, 3);
        m_controls[g.autoscale] = check;
        int row = 1;
        for (const auto& [label, id] : {std::pair{"Min", g.minimum}, std::pair{"Max", g.maximum}}) {
            auto* edit = new QLineEdit;
            layout->addWidget(new QLabel(label), row, 0);
            layout->addWidget(edit, row, 1);
            layout->addWidget(new QLabel(g.unit), row, 2);
            m_controls[id] = edit;
            ++row;
        }
        grid->addWidget(box, index / 2, index % 2);
        ++index;
    }
    for (const auto& [id, control] : m_controls)
        control->setObjectName(QString::number(id));

    auto* buttons = new QDialogButtonBox;
    buttons->addButton("&Help", QDialogButtonBox::HelpRole);
    buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
    buttons->addButton("&OK", QDialogButtonBox::AcceptRole)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAxesDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAxesDlg::reject);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addWidget(buttons);

    // clicked is sent for the user's clicks but not for setChecked, so loading the members into
    // the boxes does not run these handlers.
    connect(Check(IDC_AUTOSCALE_FREQ), &QCheckBox::clicked, this,
            [this] { OnEditAxesAutoscaleFreq(); });
    connect(Check(IDC_AUTOSCALE_GAIN), &QCheckBox::clicked, this,
            [this] { OnEditAxesAutoscaleGain(); });
    connect(Check(IDC_AUTOSCALE_TIME), &QCheckBox::clicked, this,
            [this] { OnEditAxesAutoscaleTime(); });
    connect(Check(IDC_AUTOSCALE_AMPLITUDE), &QCheckBox::clicked, this,
            [this] { OnEditAxesAutoscaleAmplitude(); });
}

QWidget* CAxesDlg::GetDlgItem(int id) const
{
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

QLineEdit* CAxesDlg::Edit(int id) const
{
    return static_cast<QLineEdit*>(GetDlgItem(id));
}

QCheckBox* CAxesDlg::Check(int id) const
{
    return static_cast<QCheckBox*>(GetDlgItem(id));
}

// A control in the row's first set is off whatever the switches say, one in the second set follows
// its group's switch, and one in neither is on. For view kind 2, IDC_TIME_MAX is off, IDC_FREQ_MIN
// is on only while freqAuto is 0, and IDC_AUTOSCALE_FREQ is on.
bool CAxesDlg::IsEnabledAtStart(int viewKind, int id, BOOL freqAuto, BOOL gainAuto, BOOL timeAuto,
                                BOOL amplitudeAuto)
{
    struct Row
    {
        std::set<int> disabled;
        std::set<int> whileAutoscaleOff;
    };
    // The view kind is the index into this table, so the rows must keep its order, and a new row
    // needs the upper bound in the check below raised as well.
    static const Row rows[] = {
        // impulse and step
        {{IDC_FREQ_MIN, IDC_FREQ_MAX, IDC_GAIN_MIN, IDC_GAIN_MAX, IDC_AUTOSCALE_FREQ,
          IDC_AUTOSCALE_GAIN, IDC_TIME_MIN},
         {IDC_TIME_MAX, IDC_AMPLITUDE_MIN, IDC_AMPLITUDE_MAX}},
        {{IDC_FREQ_MIN, IDC_FREQ_MAX, IDC_GAIN_MIN, IDC_GAIN_MAX, IDC_AUTOSCALE_FREQ,
          IDC_AUTOSCALE_GAIN, IDC_TIME_MIN},
         {IDC_TIME_MAX, IDC_AMPLITUDE_MIN, IDC_AMPLITUDE_MAX}},
        // frequency
        {{IDC_TIME_MIN, IDC_TIME_MAX, IDC_AMPLITUDE_MIN, IDC_AMPLITUDE_MAX, IDC_AUTOSCALE_TIME,
          IDC_AUTOSCALE_AMPLITUDE},
         {IDC_FREQ_MIN, IDC_FREQ_MAX, IDC_GAIN_MIN, IDC_GAIN_MAX}},
        // phase
        {{IDC_GAIN_MIN, IDC_GAIN_MAX, IDC_TIME_MIN, IDC_TIME_MAX, IDC_AMPLITUDE_MIN,
          IDC_AMPLITUDE_MAX, IDC_AUTOSCALE_AMPLITUDE, IDC_AUTOSCALE_TIME, IDC_AUTOSCALE_GAIN},
         {IDC_FREQ_MIN, IDC_FREQ_MAX}},
        // group delay
        {{IDC_GAIN_MIN, IDC_GAIN_MAX, IDC_AMPLITUDE_MIN, IDC_AMPLITUDE_MAX, IDC_AUTOSCALE_AMPLITUDE,
          IDC_AUTOSCALE_GAIN},
         {IDC_FREQ_MIN, IDC_FREQ_MAX, IDC_TIME_MIN, IDC_TIME_MAX}},
    };
    if (viewKind < 0 || viewKind > 4)
        return true;
    const Row& row = rows[viewKind];
    if (row.disabled.count(id) != 0)
        return false;
    if (row.whileAutoscaleOff.count(id) == 0)
        return true;
    switch (id) {
    case IDC_FREQ_MIN:
    case IDC_FREQ_MAX:
        return !freqAuto;
    case IDC_GAIN_MIN:
    case IDC_GAIN_MAX:
        return !gainAuto;
    case IDC_TIME_MIN:
    case IDC_TIME_MAX:
        return !timeAuto;
    // Only the two amplitude edits reach this case: the second sets hold no other ids than these
    // and the six above.
    default:
        return !amplitudeAuto;
    }
}

void CAxesDlg::OnInitDialog()
{
    DoDataExchange(false);
    for (const int id : controlIds)
        GetDlgItem(id)->setEnabled(IsEnabledAtStart(m_nViewKind, id, m_bFreqAutoscale,
                                                    m_bGainAutoscale, m_bTimeAutoscale,
                                                    m_bAmplitudeAutoscale));
    m_bInitialised = true;
}

void CAxesDlg::showEvent(QShowEvent* event)
{
    // Show events also come when a hidden dialog is shown again; the flag keeps such an event from
    // overwriting what the user has typed.
    if (!m_bInitialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

// With save false the members fill the controls. With save true the controls are read in a fixed
// order, and the first gain or amplitude edit that holds no number stops the reading with FALSE,
// m_strError set and that edit focused. Members read before that point already have their new
// values; the later ones keep the old.
BOOL CAxesDlg::DoDataExchange(bool save)
{
    m_strError.Empty();
    auto text = [this](int id, float value) { Edit(id)->setText(FloatText(value)); };
    auto check = [this](int id, BOOL value) { Check(id)->setChecked(value != 0); };
    if (!save) {
        Edit(IDC_FREQ_MIN)->setText(FloatText(m_fFreqMin));
        Edit(IDC_FREQ_MAX)->setText(FloatText(m_fFreqMax));
        text(IDC_GAIN_MIN, m_fGainMin);
        text(IDC_GAIN_MAX, m_fGainMax);
        Edit(IDC_TIME_MIN)->setText(FloatText(m_fTimeMin));
        Edit(IDC_TIME_MAX)->setText(FloatText(m_fTimeMax));
        check(IDC_AUTOSCALE_FREQ, m_bFreqAutoscale);
        check(IDC_AUTOSCALE_GAIN, m_bGainAutoscale);
        check(IDC_AUTOSCALE_TIME, m_bTimeAutoscale);
        check(IDC_AUTOSCALE_AMPLITUDE, m_bAmplitudeAutoscale);
        text(IDC_AMPLITUDE_MIN, m_fAmplitudeMin);
        text(IDC_AMPLITUDE_MAX, m_fAmplitudeMax);
        return TRUE;
    }
    auto cstr = [this](int id) { return CString(Edit(id)->text().toStdString()); };
    auto number = [this](int id, float& value) {
        if (ReadFloat(Edit(id)->text(), value))
            return true;
        m_strError = "Please enter a number.";
        Edit(id)->setFocus();
        Edit(id)->selectAll();
        return false;
    };
    // The switches first: an edit that cannot be read must not hide a click on them.
    m_bFreqAutoscale = Check(IDC_AUTOSCALE_FREQ)->isChecked();
    m_bGainAutoscale = Check(IDC_AUTOSCALE_GAIN)->isChecked();
    m_bTimeAutoscale = Check(IDC_AUTOSCALE_TIME)->isChecked();
    m_bAmplitudeAutoscale = Check(IDC_AUTOSCALE_AMPLITUDE)->isChecked();
    // Frequencies and times have converters of their own, whose results are taken as they come, so
    // only gains and amplitudes can stop the exchange.
    m_fFreqMin = FrequencyStrToFloat(cstr(IDC_FREQ_MIN));
    m_fFreqMax = FrequencyStrToFloat(cstr(IDC_FREQ_MAX));
    if (!number(IDC_GAIN_MIN, m_fGainMin) || !number(IDC_GAIN_MAX, m_fGainMax))
        return FALSE;
    m_fTimeMin = MsTimeStrToFloat(cstr(IDC_TIME_MIN));
    m_fTimeMax = MsTimeStrToFloat(cstr(IDC_TIME_MAX));
    return number(IDC_AMPLITUDE_MIN, m_fAmplitudeMin) && number(IDC_AMPLITUDE_MAX, m_fAmplitudeMax);
}

void CAxesDlg::accept()
{
    if (!DoDataExchange(true)) {
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(m_strError.str()));
        return;
    }
    QDialog::accept();
}

// Two flags, since the time pair can have its maximum enabled while its minimum stays off.
void CAxesDlg::EnablePair(int minId, int maxId, bool enableMin, bool enableMax)
{
    GetDlgItem(minId)->setEnabled(enableMin);
    GetDlgItem(maxId)->setEnabled(enableMax);
}

void CAxesDlg::OnEditAxesAutoscaleFreq()
{
    // The result is not needed: the switch has been stored before any edit can stop the reading,
    // so the pair follows the click even with an unreadable number elsewhere, and no message is
    // shown.
    DoDataExchange(true);
    EnablePair(IDC_FREQ_MIN, IDC_FREQ_MAX, !m_bFreqAutoscale, !m_bFreqAutoscale);
}

void CAxesDlg::OnEditAxesAutoscaleGain()
{
    DoDataExchange(true);
    EnablePair(IDC_GAIN_MIN, IDC_GAIN_MAX, !m_bGainAutoscale, !m_bGainAutoscale);
}

void CAxesDlg::OnEditAxesAutoscaleTime()
{
    DoDataExchange(true);
    // The lower time limit opens only in the group delay view, which agrees with IsEnabledAtStart,
    // whose other rows keep IDC_TIME_MIN off.
    EnablePair(IDC_TIME_MIN, IDC_TIME_MAX, !m_bTimeAutoscale && m_nViewKind == viewGroupDelay,
               !m_bTimeAutoscale);
}

void CAxesDlg::OnEditAxesAutoscaleAmplitude()
{
    DoDataExchange(true);
    EnablePair(IDC_AMPLITUDE_MIN, IDC_AMPLITUDE_MAX, !m_bAmplitudeAutoscale,
               !m_bAmplitudeAutoscale);
}
