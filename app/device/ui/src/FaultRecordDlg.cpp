/*
 * Shows the fault record read over the link as read-only text for the user to copy, and lets the
 * user clear it from the device's memory. The model does the reading and clearing; the dialog
 * reads once, while it is being constructed.
 */
#include "device/ui/FaultRecordDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

CAssertInfoDlg::CAssertInfoDlg(CLink* link, QWidget* parent) : QDialog(parent), m_model(link)
{
    setWindowTitle(QStringLiteral("Dialog"));
    auto* grid = new QGridLayout(this);
    auto* prompt = new QLabel(QStringLiteral("Please copy and paste the following information and "
                                             "send it to the technical support team at Tavo."),
                              this);
    prompt->setWordWrap(true);
    grid->addWidget(prompt, 0, 0, 1, 2);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setMinimumSize(300, 200);
    grid->addWidget(m_text, 1, 0, 1, 2);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    m_clear = new QPushButton(QStringLiteral("Clear Memory"), this);
    grid->addWidget(ok, 2, 1);
    grid->addWidget(m_clear, 3, 1);
    grid->setColumnStretch(0, 1);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_model.Clear();
        // Only the button follows the model here. The text stays on show after clearing, so it can
        // still be copied.
        m_clear->setEnabled(m_model.CanClear());
    });

    // Must come before Text(), which supplies what this call has read.
    m_model.Read();
    // The edit shows the lines as the device's record has them, without the carriage returns.
    QString text = QString::fromStdString(m_model.Text());
    text.remove(QLatin1Char('\r'));
    m_text->setPlainText(text);
}

QString CAssertInfoDlg::RecordText() const
{
    return m_text->toPlainText();
}
