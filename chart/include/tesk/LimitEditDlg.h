#pragma once

// "Limits Edit": one band's frequency range, maximum boost and maximum cut. The exchange runs
// without a window; the dialog keeps itself open while a field is refused.
#include "mfc/String.h"
#include "tesk/DialogExchange.h"
#include "tesk/LimitPlot.h"

#include <QDialog>

#include <functional>
#include <map>

class QLabel;
class QLineEdit;

// Control ids of the dialog.
enum LimitEditControl {
    IDC_LIMIT_BOOST = 10005,
    IDC_LIMIT_CUT = 10006,
    IDC_LIMIT_UPPER = 10007,
    IDC_LIMIT_LOWER = 10008,
    IDC_LIMIT_LOWER_UNIT = 10018,
    IDC_LIMIT_UPPER_UNIT = 10019,
    IDC_LIMIT_CUT_UNIT = 10020,
    IDC_LIMIT_BOOST_UNIT = 10021,
    IDC_LIMIT_RANGE_LABEL = 10022,
    IDC_LIMIT_BOOST_LABEL = 10023,
    IDC_LIMIT_CUT_LABEL = 10024,
};

// The four fields in the dialog's order, both ways; a refused field stops the exchange and, when
// saving, leaves data as it was.
void ExchangeLimitEdit(CDialogExchange& dx, CLimitEditData& data);

class CLimitEditDlg : public QDialog
{
public:
    explicit CLimitEditDlg(QWidget* parent = nullptr);

    void SetData(const CLimitEditData& data);
    const CLimitEditData& GetData() const { return m_data; }
    QLineEdit* Edit(int control) const;
    QLabel* Label(int control) const;
    // Where refusals are shown; a message box unless a test replaces it.
    std::function<void(const CString&)> m_showMessage;

    void accept() override;

private:
    void OnInitDialog();

    CLimitEditData m_data;
    std::map<int, QLineEdit*> m_edits;
    std::map<int, QLabel*> m_labels;
};
