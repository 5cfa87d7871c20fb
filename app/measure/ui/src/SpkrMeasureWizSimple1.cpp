/*
 * Provides the single page of the simple wizard: a drawing of how to place the speaker and
 * microphone, with Next as its only button. The drawing is painted from the widget's palette and
 * size. Pressing Next passes control to the model, and the page itself never lets the wizard
 * advance.
 */
#include "measure/ui/SpkrMeasureWizSimple1.h"

#include "shell/ComError.h"
#include "shell/MessageSink.h"

#include <QGuiApplication>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The set-up drawn: the speaker, and the microphone on its stand in front of it.
class SetupPicture final : public QWidget
{
public:
    // The minimum height just fits the fixed-size speaker: 308 less two margins of 24 puts the
    // area at 24 to 284, the floor at 264 and the top of the 220 high box at 44.
    explicit SetupPicture(QWidget* parent) : QWidget(parent) { setMinimumSize(474, 308); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), palette().base());
        const QRectF area = QRectF(rect()).adjusted(24, 24, -24, -24);
        // Everything stands on this line, so extra height in the widget appears above the speaker
        // and the picture stays at the bottom.
        const qreal floor = area.bottom() - 20;
        p.setPen(QPen(palette().text().color(), 2));
        p.drawLine(QPointF(area.left(), floor), QPointF(area.right(), floor));
        // The speaker.
        const QRectF box(area.left() + 30, floor - 220, 120, 220);
        p.setBrush(palette().button());
        p.drawRoundedRect(box, 6, 6);
        p.setBrush(palette().mid());
        p.drawEllipse(QPointF(box.center().x(), box.top() + 45), 22, 22);
        p.drawEllipse(QPointF(box.center().x(), box.top() + 140), 45, 45);
        // The microphone on its stand, at the tweeter's height.
        const qreal micX = area.right() - 90;
        const qreal micY = box.top() + 45;
        p.drawLine(QPointF(micX, micY), QPointF(micX, floor));
        p.drawLine(QPointF(micX - 30, floor), QPointF(micX + 30, floor));
        p.setBrush(palette().text());
        p.drawRect(QRectF(micX - 40, micY - 5, 40, 10));
        // Distance and height.
        p.setPen(QPen(palette().text().color(), 1, Qt::DashLine));
        p.drawLine(QPointF(box.right() + 10, micY), QPointF(micX - 45, micY));
        p.drawLine(QPointF(micX + 20, micY), QPointF(micX + 20, floor));
        p.setPen(palette().text().color());
        // The text rectangle spans the dashed line exactly, which centres the word over it: at
        // minimum width both run from 184 to 315, a width of 131.
        p.drawText(QRectF(box.right() + 10, micY - 28, micX - box.right() - 55, 20),
                   Qt::AlignCenter, "Distance");
        p.drawText(QRectF(micX + 26, (micY + floor) / 2 - 10, 80, 20), Qt::AlignLeft, "Height");
    }
};

} // namespace

CSpkrMeasureWizSimple1::CSpkrMeasureWizSimple1(CSpkrMeasureWiz& sheet,
                                               CSpkrMeasureWizSimple1Model::ConfigDocument document,
                                               QWidget* parent)
    : CSpkrMeasurePage(parent),
      m_model(sheet, std::move(document), [&sheet](const _com_error& error) {
          sheet.Host().ReportError(std::make_exception_ptr(error));
      })
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new SetupPicture(this), 1);
}

void CSpkrMeasureWizSimple1::OnSetActive()
{
    CWizardPage::OnSetActive();
    // Set on each activation; Back is left out because this page has none before it.
    SetWizardButtons(PSWIZB_NEXT);
}

bool CSpkrMeasureWizSimple1::validatePage()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_model.OnWizardNext();
    QGuiApplication::restoreOverrideCursor();
    // False on every path keeps QWizard from advancing by itself, so whatever follows Next has to
    // come from the model's OnWizardNext.
    return false;
}
