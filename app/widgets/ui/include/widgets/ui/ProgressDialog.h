#pragma once

// The step lines of a long job drawn for any window that owns them, and the modeless
// "Progress" dialog built on them.
#include "widgets/ProgressModel.h"
#include "widgets/ui/ScreenPosition.h"
#include "tesk/ChartTypes.h"

#include <QCheckBox>
#include <QDialog>
#include <QProgressBar>
#include <QWidget>

#include <vector>

// One step line: its mark, then the text, bold while running.
class CStepLine : public QWidget
{
public:
    CStepLine(const CProgress& progress, int step, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const CProgress& m_progress;
    int m_nStep;
};

class CProgressDlg : public QDialog, public CProgress
{
public:
    // An empty title keeps "Progress"; `position` (left, top) and the "close when done" choice
    // (0 or 1, stored when the dialog goes) are kept by the caller.
    CProgressDlg(int& closeWhenDone, const QString& title, CPoint* position,
                 QWidget* parent = nullptr);
    ~CProgressDlg() override;

    // Repaints the lines after the step, texts or error flag changed.
    void UpdateSteps();
    CStepLine* GetStepCtrl(int step) const;
    QProgressBar* ProgressBar() const { return m_pBar; }
    QCheckBox* CloseWhenDone() const { return m_pCloseWhenDone; }

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    int& m_nCloseWhenDone;
    CRememberedPlace m_place;
    std::vector<CStepLine*> m_lines;
    QProgressBar* m_pBar = nullptr;
    QCheckBox* m_pCloseWhenDone = nullptr;
};
