/*
 * Builds a dialog with a frequency and a slope field and moves their values to and from m_data
 * through a CDialogExchange. The same ExchangeXoverDialog call serves both ways, and control ids
 * tie its texts to the edit fields in m_edits.
 */
#include "tesk/XoverDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

CXoverDialog::CXoverDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Crossover Edit");
    auto* group = new QGroupBox("Crossover Parameters", this);
    auto* grid = new QGridLayout(group);
    auto addRow = [&](int row, const char* label, int id, const char* unit) {
        auto* text = new QLabel(label);
        auto* edit = new QLineEdit;
        // The buddy makes the label's Alt shortcut move the focus to this field.
        text->setBuddy(edit);
        m_edits[id] = edit;
        grid->addWidget(text, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(new QLabel(unit), row, 2);
    };
    addRow(0, "&Frequency:", IDC_XOVER_FREQUENCY, "Hz");
    addRow(1, "&Slope:", IDC_XOVER_SLOPE, "dB/octave");
    auto* ok = new QPushButton("&OK");
    ok->setDefault(true);
    auto* cancel = new QPushButton("&Cancel");
    auto* help = new QPushButton("&Help");
    connect(ok, &QPushButton::clicked, this, &CXoverDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CXoverDialog::reject);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    m_showMessage = [this](const CString& text) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(text.GetString()));
    };
    // Must come after the rows are added, since SetData finds the fields through m_edits.
    SetData(m_data);
}

QLineEdit* CXoverDialog::Edit(int control) const
{
    const auto it = m_edits.find(control);
    return it != m_edits.end() ? it->second : nullptr;
}

// The exchange writes its texts into dx; those whose id has no field here are skipped.
void CXoverDialog::SetData(const CXoverDialogData& data)
{
    m_data = data;
    CDialogExchange dx(false);
    ExchangeXoverDialog(dx, m_data);
    for (const auto& [id, text] : dx.m_texts)
        if (QLineEdit* edit = Edit(id))
            edit->setText(QString::fromUtf8(text.GetString()));
}

void CXoverDialog::accept()
{
    CDialogExchange dx(true);
    // All fields are collected before the exchange runs, because it reads the texts from dx and
    // not from the widgets.
    for (const auto& [id, edit] : m_edits)
        dx.m_texts[id] = CString(edit->text().toUtf8().toStdString());
    ExchangeXoverDialog(dx, m_data);
    if (dx.Failed()) {
        m_showMessage(dx.GetMessage());
        if (QLineEdit* edit = Edit(dx.GetFailedControl())) {
            edit->setFocus();
            edit->selectAll();
        }
        // Returning without QDialog::accept keeps the dialog open, with the rejected text selected
        // for retyping.
        return;
    }
    QDialog::accept();
}
