#pragma once

// "Edit Label": one text, optionally opened at a screen position (kept fully on the primary
// screen).
#include "mfc/String.h"
#include "win/WinTypes.h"

#include <QDialog>
#include <QPoint>
#include <QSize>

class QLineEdit;

class CTLabelDlg : public QDialog
{
public:
    static constexpr int IDC_LABEL = 9056;

    explicit CTLabelDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog();
    void DoDataExchange(bool save);
    QLineEdit* GetEdit() const { return m_pEdit; }

    // The top-left corner for a dialog of the size at the position: moved left and up by as
    // much as it would stick out of the screen.
    static QPoint PlaceOnScreen(QPoint position, QSize size, QSize screen);

    void accept() override;

    CString m_strText;
    int m_nX = -1;
    int m_nY = -1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_pEdit;
    bool m_bInitialised = false;
};
