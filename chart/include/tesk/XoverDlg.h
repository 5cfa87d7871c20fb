#pragma once

// The "Crossover Edit" dialog: a thin window over CXoverDialogData and its exchange.
#include "mfc/String.h"
#include "tesk/XoverPlot.h"

#include <QDialog>

#include <functional>
#include <map>

class QLineEdit;

class CXoverDialog : public QDialog
{
public:
    explicit CXoverDialog(QWidget* parent = nullptr);

    void SetData(const CXoverDialogData& data);
    const CXoverDialogData& GetData() const { return m_data; }
    QLineEdit* Edit(int control) const;
    std::function<void(const CString&)> m_showMessage;

    void accept() override;

private:
    CXoverDialogData m_data;
    std::map<int, QLineEdit*> m_edits;
};
