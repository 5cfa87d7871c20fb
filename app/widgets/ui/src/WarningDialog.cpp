/*
 * Shows a warning described by a CWarningModel, modally through Ask or modelessly through
 * CreateModeless. Both ask the model whether the warning is switched off before they build a
 * dialog. In an open dialog the buttons, Escape and the close box all lead to Finish, which hands
 * the kind of close and the check box state to the model and keeps the model's return value as the
 * result. The dialogs share one position, updated as a visible one moves and applied when the next
 * is shown.
 */
#include "widgets/ui/WarningDialog.h"

#include "widgets/ui/ScreenPosition.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

namespace {

QStyle::StandardPixmap IconPixmap(WarningIcon icon)
{
    switch (icon) {
    case WarningIcon::Hand:
        return QStyle::SP_MessageBoxCritical;
    case WarningIcon::Question:
        return QStyle::SP_MessageBoxQuestion;
    case WarningIcon::Information:
        return QStyle::SP_MessageBoxInformation;
    case WarningIcon::Exclamation:
        break;
    }
    // Exclamation breaks out of the switch to land here, as does a value outside the enumerators,
    // so an icon comes back in every case.
    return QStyle::SP_MessageBoxWarning;
}

} // namespace

QPoint& CWarningDlg::SharedPosition()
{
    static QPoint position(0, 0);
    return position;
}

CWarningDlg::CWarningDlg(CWarningModel& model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setWindowTitle(kWarningTitle);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(IconPixmap(model.Icon()), nullptr, this).pixmap(size));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon);
    m_pText = new QLabel(QString::fromStdString(model.Text()), this);
    m_pText->setWordWrap(true);
    // Long texts wrap at a third of the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_pText->setMaximumWidth(std::max(200, screen->geometry().width() / 3));
    row->addWidget(m_pText, 1);
    layout->addLayout(row);
    m_pCheck = new QCheckBox(QString::fromStdString(model.CheckBoxText()), this);
    m_pCheck->setChecked(model.DoNotShow());
    // A hidden box keeps the state taken from DoNotShow, and Finish reads it all the same.
    m_pCheck->setVisible(model.HasCheckBox());
    layout->addWidget(m_pCheck);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_pAccept = new QPushButton(QString::fromStdString(model.AcceptText()), this);
    m_pAccept->setDefault(true);
    m_pCancel = new QPushButton(QString::fromStdString(model.CancelText()), this);
    m_pCancel->setVisible(model.HasCancel());
    buttons->addWidget(m_pAccept);
    buttons->addWidget(m_pCancel);
    layout->addLayout(buttons);
    connect(m_pAccept, &QPushButton::clicked, this, [this] { Finish(WarningClose::Accept); });
    // The second button is a real answer in a yes/no warning, so it is told apart there from
    // Escape, which always closes as Cancel.
    connect(m_pCancel, &QPushButton::clicked, this,
            [this] { Finish(m_model.IsYesNo() ? WarningClose::Decline : WarningClose::Cancel); });
    setMinimumWidth(320);
    setWindowFlag(Qt::WindowStaysOnTopHint);
}

void CWarningDlg::Finish(WarningClose how)
{
    // The first answer stands: a further close request must not call the model's Close again or
    // replace the result.
    if (m_bFinished)
        return;
    m_bFinished = true;
    m_nResult = m_model.Close(how, m_pCheck->isChecked());
    done(m_nResult);
}

void CWarningDlg::reject()
{
    // Escape and the close box answer nothing: no flag is stored.
    Finish(WarningClose::Cancel);
}

void CWarningDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const QPoint position = SharedPosition();
    if (IsWindowPosOnScreen(position.x(), position.y(), this))
        move(position);
    raise();
    activateWindow();
}

void CWarningDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // Moves before the dialog is visible are mere placement and must not replace the remembered
    // spot. The frame's corner is stored because move() in showEvent also places the frame; the
    // inner corner would shift the dialog by its title bar at each showing.
    if (isVisible())
        SharedPosition() = frameGeometry().topLeft();
}

int CWarningDlg::Ask(CWarningModel& model, QWidget* mainWindow,
                     const std::function<void(const std::string&)>& statusText)
{
    if (mainWindow == nullptr)
        return model.DefaultAnswer();
    if (model.IsSwitchedOff()) {
        if (statusText)
            statusText(model.StatusText());
        return model.RememberedAnswer();
    }
    CWarningDlg dialog(model, mainWindow);
    dialog.exec();
    // If exec() returns without Finish having run, the model is closed here as Cancel with the box
    // unchecked.
    return dialog.m_bFinished ? dialog.m_nResult : model.Close(WarningClose::Cancel, false);
}

int CWarningDlg::Ask(CWarningModel& model, QMainWindow* mainWindow)
{
    // The lambda can use mainWindow unchecked, since the called Ask returns on a null pointer
    // before it reports any status text.
    return Ask(model, mainWindow, [mainWindow](const std::string& text) {
        mainWindow->statusBar()->showMessage(QString::fromStdString(text));
    });
}

BOOL CWarningDlg::CreateModeless(CWarningModel model, QWidget* mainWindow)
{
    if (model.IsSwitchedOff())
        return FALSE;
    // The window outlives this call, so the model moves to the heap before the dialog is built on
    // it; the dialog then owns it and frees it when it deletes itself on close.
    auto owned = std::make_unique<CWarningModel>(std::move(model));
    auto* dialog = new CWarningDlg(*owned, mainWindow);
    dialog->m_pOwned = std::move(owned);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    dialog->show();
    return TRUE;
}
