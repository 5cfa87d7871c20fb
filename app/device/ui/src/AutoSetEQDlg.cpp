/*
 * Shows the options of the automatic EQ in a modal form and checks them before they are taken
 * over. The constructor fills the controls from m_model, and nothing flows back until OK, when
 * accept() stores the controls in the model and asks it to validate them. Ask() runs the whole
 * exchange, so a caller's options change only after an accepted dialog.
 */
#include "device/ui/AutoSetEQDlg.h"

#include "shell/MessageSink.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CAutoSetEQDlg::CAutoSetEQDlg(const AutoSetEQOptions& remembered, QWidget* parent)
    : QDialog(parent), m_model(remembered)
{
    setObjectName(QStringLiteral("AutoSetEQDlg"));
    setWindowTitle(QString::fromUtf8(kAutoSetEQTitle));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    column->addLayout(form);
    const char* labels[CAutoSetEQModel::kFields] = {"Min Freq", "Max Freq", "Number of bands",
                                                    "Maximum Boost", "Maximum Cut"};
    const char* units[CAutoSetEQModel::kFields] = {"Hz", "Hz", "", "dB", "dB"};
    // Labels, units, kFieldIds and m_edits are all read with the model's field number, so a field
    // added or moved in one must be added or moved in the others too.
    for (int f = 0; f < CAutoSetEQModel::kFields; ++f) {
        const auto field = static_cast<CAutoSetEQModel::Field>(f);
        auto* edit = new QLineEdit(QString::fromStdString(m_model.Text(field)), this);
        edit->setObjectName(QStringLiteral("Edit%1").arg(CAutoSetEQModel::kFieldIds[f]));
        edit->setMaximumWidth(90);
        auto* row = new QHBoxLayout;
        row->addWidget(edit);
        if (*units[f])
            row->addWidget(new QLabel(QString::fromUtf8(units[f]), this));
        row->addStretch(1);
        form->addRow(QString::fromUtf8(labels[f]), row);
        m_edits[static_cast<std::size_t>(f)] = edit;
    }
    // Sharing the group box as parent makes the two radio buttons exclude each other. Style 1
    // shows as Graphic, and a different stored value shows as Parametric.
    auto* style = new QGroupBox(QStringLiteral("EQ style"), this);
    auto* styleRow = new QHBoxLayout(style);
    m_parametric = new QRadioButton(QStringLiteral("Parametric"), style);
    m_graphic = new QRadioButton(QStringLiteral("Graphic"), style);
    styleRow->addWidget(m_parametric);
    styleRow->addWidget(m_graphic);
    (m_model.Style() == 1 ? m_graphic : m_parametric)->setChecked(true);
    column->addWidget(style);
    m_common = new QCheckBox(QStringLiteral("Only EQ common response (Recommended)"), this);
    m_common->setChecked(m_model.Common() != 0);
    column->addWidget(m_common);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The help pages are not part of this program yet.
    QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    help->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAutoSetEQDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

void CAutoSetEQDlg::accept()
{
    for (int f = 0; f < CAutoSetEQModel::kFields; ++f)
        m_model.SetText(static_cast<CAutoSetEQModel::Field>(f),
                        m_edits[static_cast<std::size_t>(f)]->text().trimmed().toStdString());
    m_model.SetStyle(m_graphic->isChecked() ? 1 : 0);
    m_model.SetCommon(m_common->isChecked() ? 1 : 0);
    // A refusal has to name its field: the starting value kFields is one past the last edit and
    // only means that none is named yet.
    CAutoSetEQModel::Refusal refusal{CAutoSetEQModel::kFields, {}};
    if (!m_model.Accept(&refusal)) {
        AfxMessageBox(refusal.message, MB_OK | MB_ICONWARNING);
        QLineEdit* edit = m_edits[static_cast<std::size_t>(refusal.field)];
        // Focus and selection go to the refused entry, so typing replaces it at once, and the
        // dialog stays open with the other entries kept.
        edit->setFocus();
        edit->selectAll();
        return;
    }
    QDialog::accept();
}

bool CAutoSetEQDlg::Ask(AutoSetEQOptions& options, QWidget* parent)
{
    CAutoSetEQDlg dialog(options, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options = dialog.Options();
    return true;
}
