/*
 * Edits boost, cut and frequency limits, with one function, ExchangeLimitEdit, serving both
 * directions between values and field texts. SetData runs it for loading and copies the resulting
 * texts into the edits. accept() gathers the texts, runs it for saving and closes the dialog only
 * if no field was refused. Control ids tie it together: they are the keys of m_edits, m_labels and
 * the exchange's texts.
 */
#include "tesk/LimitEditDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

void ExchangeLimitEdit(CDialogExchange& dx, CLimitEditData& data)
{
    // Saving works on a copy: a refused field leaves the caller's values as they were.
    CLimitEditData d = data;
    dx.Float(IDC_LIMIT_BOOST, d.m_fBoost);
    // A range is checked only when its high end is above its low end, so equal bounds switch the
    // check off.
    if (d.m_fBoostHigh > d.m_fBoostLow)
        dx.MinMaxFloat(IDC_LIMIT_BOOST, d.m_fBoost, d.m_fBoostLow, d.m_fBoostHigh);
    dx.Float(IDC_LIMIT_CUT, d.m_fCut);
    if (d.m_fCutHigh > d.m_fCutLow)
        dx.MinMaxFloat(IDC_LIMIT_CUT, d.m_fCut, d.m_fCutLow, d.m_fCutHigh);
    // Both frequencies are exchanged before either is checked, because each one limits the other.
    // With a range of 20 to 20000 and an upper value of 500, the lower one is held to 20 to 500,
    // so 800 falls outside; with a lower value of 100, the upper one is held to 100 to 20000.
    dx.Float(IDC_LIMIT_UPPER, d.m_fUpper);
    dx.Float(IDC_LIMIT_LOWER, d.m_fLower);
    const bool frequencies = d.m_fFreqHigh > d.m_fFreqLow;
    if (frequencies)
        dx.MinMaxFloat(IDC_LIMIT_LOWER, d.m_fLower, d.m_fFreqLow,
                       std::min(d.m_fUpper, d.m_fFreqHigh));
    dx.Float(IDC_LIMIT_UPPER, d.m_fUpper);
    if (frequencies)
        dx.MinMaxFloat(IDC_LIMIT_UPPER, d.m_fUpper, std::max(d.m_fLower, d.m_fFreqLow),
                       d.m_fFreqHigh);
    // Saving takes over all fields together or none; loading never changes the caller's data.
    if (dx.IsSaving() && !dx.Failed())
        data = d;
}

CLimitEditDlg::CLimitEditDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Limits Edit");
    auto* group = new QGroupBox("Limit Parameters", this);
    auto* grid = new QGridLayout(group);
    // These helpers file each widget under its id. OnInitDialog uses the map entries without a
    // null check, so the ids it names must be registered here.
    auto addLabel = [this](int id, const char* text) {
        auto* label = new QLabel(text);
        m_labels[id] = label;
        return label;
    };
    auto addEdit = [this](int id) {
        auto* edit = new QLineEdit;
        m_edits[id] = edit;
        return edit;
    };
    auto* rangeLabel = addLabel(IDC_LIMIT_RANGE_LABEL, "&Frequency Range");
    grid->addWidget(rangeLabel, 0, 0, 2, 1);
    grid->addWidget(addEdit(IDC_LIMIT_LOWER), 0, 1);
    grid->addWidget(addLabel(IDC_LIMIT_LOWER_UNIT, "Hz"), 0, 2);
    grid->addWidget(addEdit(IDC_LIMIT_UPPER), 1, 1);
    grid->addWidget(addLabel(IDC_LIMIT_UPPER_UNIT, "Hz"), 1, 2);
    grid->addWidget(addLabel(IDC_LIMIT_BOOST_LABEL, "Max &Boost"), 2, 0);
    grid->addWidget(addEdit(IDC_LIMIT_BOOST), 2, 1);
    grid->addWidget(addLabel(IDC_LIMIT_BOOST_UNIT, "dB"), 2, 2);
    grid->addWidget(addLabel(IDC_LIMIT_CUT_LABEL, "Max C&ut"), 3, 0);
    grid->addWidget(addEdit(IDC_LIMIT_CUT), 3, 1);
    grid->addWidget(addLabel(IDC_LIMIT_CUT_UNIT, "dB"), 3, 2);
    // A buddy lets the label's mnemonic key move the focus to the edit. The range label serves two
    // edits and leads to the lower one.
    rangeLabel->setBuddy(m_edits[IDC_LIMIT_LOWER]);
    m_labels[IDC_LIMIT_BOOST_LABEL]->setBuddy(m_edits[IDC_LIMIT_BOOST]);
    m_labels[IDC_LIMIT_CUT_LABEL]->setBuddy(m_edits[IDC_LIMIT_CUT]);

    auto* buttons = new QVBoxLayout;
    auto* ok = new QPushButton("&OK");
    ok->setDefault(true);
    auto* cancel = new QPushButton("&Cancel");
    // Help is left to the host's command routing.
    auto* help = new QPushButton("&Help");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(help);
    // OK goes through this class's accept(), so pressing it checks the fields before the dialog
    // can close.
    connect(ok, &QPushButton::clicked, this, &CLimitEditDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CLimitEditDlg::reject);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);

    // Kept in a member so that the way of showing a message can be replaced.
    m_showMessage = [this](const CString& text) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(text.GetString()));
    };
}

// Returns null for an id without an edit; find() is used because operator[] would add an empty
// entry.
QLineEdit* CLimitEditDlg::Edit(int control) const
{
    const auto it = m_edits.find(control);
    return it != m_edits.end() ? it->second : nullptr;
}

QLabel* CLimitEditDlg::Label(int control) const
{
    const auto it = m_labels.find(control);
    return it != m_labels.end() ? it->second : nullptr;
}

// Also refreshes the enabled states and unit labels through OnInitDialog, since they depend on the
// new bounds and units.
void CLimitEditDlg::SetData(const CLimitEditData& data)
{
    m_data = data;
    CDialogExchange dx(false);
    ExchangeLimitEdit(dx, m_data);
    for (const auto& [id, text] : dx.m_texts)
        if (QLineEdit* edit = Edit(id))
            edit->setText(QString::fromUtf8(text.GetString()));
    OnInitDialog();
}

void CLimitEditDlg::OnInitDialog()
{
    // Equal bounds leave nothing to choose, so the edit and its label are disabled.
    // ExchangeLimitEdit skips the range check for the same bounds.
    const bool boost = m_data.m_fBoostLow != m_data.m_fBoostHigh;
    const bool cut = m_data.m_fCutLow != m_data.m_fCutHigh;
    const bool frequencies = m_data.m_fFreqLow != m_data.m_fFreqHigh;
    m_edits[IDC_LIMIT_BOOST]->setEnabled(boost);
    m_labels[IDC_LIMIT_BOOST_LABEL]->setEnabled(boost);
    m_edits[IDC_LIMIT_CUT]->setEnabled(cut);
    m_labels[IDC_LIMIT_CUT_LABEL]->setEnabled(cut);
    m_edits[IDC_LIMIT_LOWER]->setEnabled(frequencies);
    m_edits[IDC_LIMIT_UPPER]->setEnabled(frequencies);
    m_labels[IDC_LIMIT_RANGE_LABEL]->setEnabled(frequencies);
    const QString x = QString::fromUtf8(m_data.m_strXUnits.GetString());
    const QString y = QString::fromUtf8(m_data.m_strYUnits.GetString());
    m_labels[IDC_LIMIT_LOWER_UNIT]->setText(x);
    m_labels[IDC_LIMIT_UPPER_UNIT]->setText(x);
    m_labels[IDC_LIMIT_BOOST_UNIT]->setText(y);
    m_labels[IDC_LIMIT_CUT_UNIT]->setText(y);
}

void CLimitEditDlg::accept()
{
    CDialogExchange dx(true);
    // Disabled edits are gathered too, because ExchangeLimitEdit exchanges all four fields
    // whatever their state.
    for (const auto& [id, edit] : m_edits)
        dx.m_texts[id] = CString(edit->text().toUtf8().toStdString());
    ExchangeLimitEdit(dx, m_data);
    if (dx.Failed()) {
        // The refused value is not taken: the dialog stays open on the field.
        m_showMessage(dx.GetMessage());
        if (QLineEdit* edit = Edit(dx.GetFailedControl())) {
            // Selecting the whole text lets the next keystroke replace the refused value.
            edit->setFocus();
            edit->selectAll();
        }
        return;
    }
    QDialog::accept();
}
