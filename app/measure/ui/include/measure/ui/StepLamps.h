#pragma once

// The step lines of a page's run, painted: a lamp per line (done, current, failed, pending)
// and its text, the current line bold and a failed one with "(Error)" after it.
#include "widgets/ProgressModel.h"

#include <QWidget>

class CStepLamps : public QWidget
{
public:
    // The steps must outlive the widget.
    explicit CStepLamps(const CProgress& steps, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int LineHeight() const;

    const CProgress& m_steps;
};
