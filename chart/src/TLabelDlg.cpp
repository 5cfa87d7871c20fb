/*
 * Prompts for one line of text near a given point. Showing it the first time copies m_strText into
 * the edit box and positions the window; OK copies the text back, while Cancel leaves m_strText as
 * it was.
 */
#include "tesk/TLabelDlg.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

CTLabelDlg::CTLabelDlg(QWidget* parent) : QDialog(parent), m_pEdit(new QLineEdit)
{
    setWindowTitle("Edit Label");
    m_pEdit->setObjectName(QString::number(IDC_LABEL));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CTLabelDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Enter the new name:"));
    layout->addWidget(m_pEdit);
    layout->addWidget(buttons);
}

// Moves the corner left and up by whatever sticks out: x 900 with width 200 on a 1024 screen is 76
// over, giving 824. A window larger than the screen ends with a negative corner.
QPoint CTLabelDlg::PlaceOnScreen(QPoint position, QSize size, QSize screen)
{
    QPoint corner = position;
    const int overRight = corner.x() + size.width() - screen.width();
    if (overRight > 0)
        corner.rx() -= overRight;
    const int overBottom = corner.y() + size.height() - screen.height();
    if (overBottom > 0)
        corner.ry() -= overBottom;
    return corner;
}

void CTLabelDlg::DoDataExchange(bool save)
{
    if (save)
        m_strText = CString(m_pEdit->text().toStdString());
    else
        m_pEdit->setText(QString::fromStdString(m_strText.str()));
}

BOOL CTLabelDlg::OnInitDialog()
{
    DoDataExchange(false);
    // Both coordinates at -1 mean no position was given, so the window is not moved.
    if (m_nX != -1 || m_nY != -1) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize screenSize = screen != nullptr ? screen->size() : QSize(1024, 768);
        move(PlaceOnScreen(QPoint(m_nX, m_nY), frameGeometry().size(), screenSize));
    }
    m_bInitialised = true;
    return TRUE;
}

void CTLabelDlg::showEvent(QShowEvent* event)
{
    // Runs once: showing the dialog again does not reset the text.
    if (!m_bInitialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CTLabelDlg::accept()
{
    DoDataExchange(true);
    QDialog::accept();
}
