/*
 * Carries out the measurement run and shows its progress. Activation starts the page model, which
 * switches the 500 ms timer on and off through a callback; each tick advances the run and redraws
 * the lamps and the bar. Activation or a tick may instead end the wizard as rejected. Next opens
 * only once the model reports the run done.
 */
#include "measure/ui/SpkrMeasureWizMeas.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QVBoxLayout>

// Both Shift and Ctrl are required; further modifiers held with them make no difference.
bool QuietKeysHeld(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::ShiftModifier) && modifiers.testFlag(Qt::ControlModifier);
}

CSpkrMeasureWizMeas::CSpkrMeasureWizMeas(CSpkrMeasureWiz& sheet, QWidget* parent)
    : CSpkrMeasurePage(parent), m_sheet(sheet), m_model(sheet)
{
    setTitle("Measuring");
    setSubTitle("The drivers of the speaker are measured one after another.");
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Measurement Progress", this);
    auto* inner = new QVBoxLayout(group);
    m_pLamps = new CStepLamps(m_model, group);
    inner->addWidget(m_pLamps);
    m_pProgress = new QProgressBar(group);
    m_pProgress->setRange(0, 100);
    m_pProgress->setTextVisible(false);
    inner->addWidget(m_pProgress);
    layout->addWidget(group);
    layout->addStretch();
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    m_model.m_onTimer = [this](bool run) {
        if (run)
            m_timer.start();
        else
            m_timer.stop();
    };
}

void CSpkrMeasureWizMeas::OnSetActive()
{
    CSpkrMeasurePage::OnSetActive();
    // Asks for the keys held at this moment. keyboardModifiers() would give the state as of the
    // last event received.
    const auto outcome = m_model.Activate(QuietKeysHeld(QGuiApplication::queryKeyboardModifiers()));
    if (outcome == CSpkrMeasureWizMeasModel::Outcome::EndWizard) {
        m_sheet.EndWizard(QDialog::Rejected);
        return;
    }
    Show();
}

void CSpkrMeasureWizMeas::Tick()
{
    if (m_model.Tick() == CSpkrMeasureWizMeasModel::Outcome::EndWizard) {
        m_sheet.EndWizard(QDialog::Rejected);
        return;
    }
    Show();
}

void CSpkrMeasureWizMeas::Show()
{
    m_pProgress->setValue(m_model.Progress());
    m_pLamps->update();
    // Makes QWizard call isComplete again; without it Next would stay disabled after the run has
    // finished.
    emit completeChanged();
}

void CSpkrMeasureWizMeas::OnKillActive()
{
    // The model leaves the run before the base class finishes deactivating the page.
    m_model.Leave();
    CSpkrMeasurePage::OnKillActive();
}

bool CSpkrMeasureWizMeas::isComplete() const
{
    // The results page shows what the finished run measured.
    return m_model.Done();
}

bool CSpkrMeasureWizMeas::validatePage()
{
    m_model.Next();
    return true;
}
