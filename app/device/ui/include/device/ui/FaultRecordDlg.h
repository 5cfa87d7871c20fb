#pragma once

// The device's fault record, read when the dialog opens, for the user to copy to technical
// support; "Clear Memory" asks the device to forget it.
#include "device/FaultRecord.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class CAssertInfoDlg final : public QDialog
{
public:
    explicit CAssertInfoDlg(CLink* link, QWidget* parent = nullptr);

    QString RecordText() const;
    QPushButton* ClearButton() const { return m_clear; }

private:
    CAssertInfoModel m_model;
    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_clear = nullptr;
};
