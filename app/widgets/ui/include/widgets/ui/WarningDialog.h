#pragma once

// The one message dialog that the user may switch off per message: the text with the icon and
// buttons of a message-box type and a "do not show again" check box.
#include "widgets/WarningModel.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

#include <functional>
#include <memory>
#include <string>

class CWarningDlg : public QDialog
{
public:
    CWarningDlg(CWarningModel& model, QWidget* parent = nullptr);

    // IDOK, IDCANCEL, IDYES or IDNO. Without a main window the default answer unseen; a
    // switched-off message puts its text in the status bar and answers as the user did.
    static int Ask(CWarningModel& model, QWidget* mainWindow,
                   const std::function<void(const std::string&)>& statusText);
    // The same with the main window's status bar for a switched-off message.
    static int Ask(CWarningModel& model, QMainWindow* mainWindow);
    // Shown and left running; FALSE (and nothing shown) for a switched-off message.
    static BOOL CreateModeless(CWarningModel model, QWidget* mainWindow);

    int Result() const { return m_nResult; }
    QCheckBox* CheckBox() const { return m_pCheck; }
    QPushButton* AcceptButton() const { return m_pAccept; }
    QPushButton* CancelButton() const { return m_pCancel; }

    // Escape and the close box: answers nothing, so nothing is stored.
    void reject() override;

    // The position all warning dialogs share in this run.
    static QPoint& SharedPosition();

protected:
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Finish(WarningClose how);

    CWarningModel& m_model;
    std::unique_ptr<CWarningModel> m_pOwned; // a modeless dialog's own
    QLabel* m_pText = nullptr;
    QCheckBox* m_pCheck = nullptr;
    QPushButton* m_pAccept = nullptr;
    QPushButton* m_pCancel = nullptr;
    int m_nResult = 0;
    bool m_bFinished = false;
};
