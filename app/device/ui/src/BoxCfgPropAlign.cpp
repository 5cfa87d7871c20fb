/*
 * Edits a loudspeaker's extra delay, as a time or a distance, and its gain. The texts, the chosen
 * unit and the enabled states live in m_pModel; typed text is copied there as it changes, and
 * Refresh() copies everything back to the widgets. Each page event goes to the model first and is
 * followed by Refresh(), so the widgets show whatever the model made of it. OnInitDialog() creates
 * the model and the widgets, so it has to run before the other handlers.
 */
#include "device/ui/BoxCfgPropAlign.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CBoxCfgPropAlign::CBoxCfgPropAlign(QWidget* parent)
    : CBoxCfgPropPage(QStringLiteral("Time/Level"), parent)
{
}

void CBoxCfgPropAlign::OnInitDialog()
{
    // The ledger is built first because the model is constructed on it. Without a units service
    // the model gets unit setting 0. The model in turn must exist before the widgets, as it
    // supplies the caption of the distance button.
    m_pLedger = std::make_unique<CBoxCfgPropPageLedger>(SheetModel());
    const BoxCfgPageServices& services = GetBoxCfgPageServices();
    m_pModel =
        std::make_unique<CBoxCfgPropAlignModel>(*m_pLedger, services.units ? services.units() : 0);

    auto* layout = new QVBoxLayout(this);
    auto* intro =
        new QLabel(QStringLiteral("Additional delay can be added to this loudspeaker's signal for "
                                  "time alignment purposes.  Please enter the amount of delay to "
                                  "add in terms of either time or distance."),
                   this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* delayRow = new QHBoxLayout;
    auto* delayGroup = new QGroupBox(QStringLiteral("&Delay / Offset"), this);
    auto* delayLayout = new QVBoxLayout(delayGroup);
    m_pDelay = new QLineEdit(delayGroup);
    delayLayout->addWidget(m_pDelay);
    delayRow->addWidget(delayGroup, 1);
    auto* unitGroup = new QGroupBox(QStringLiteral("Units"), this);
    auto* unitLayout = new QVBoxLayout(unitGroup);
    m_pMs = new QRadioButton(QStringLiteral("&Milliseconds"), unitGroup);
    m_pDistance = new QRadioButton(QString::fromStdString(m_pModel->DistanceCaption()), unitGroup);
    unitLayout->addWidget(m_pMs);
    unitLayout->addWidget(m_pDistance);
    delayRow->addWidget(unitGroup, 1);
    layout->addLayout(delayRow);

    auto* maxRow = new QHBoxLayout;
    maxRow->addWidget(new QLabel(QStringLiteral("Maximum Acceptable Delay / Offset:"), this));
    m_pMax = new QLineEdit(this);
    m_pMax->setReadOnly(true);
    maxRow->addWidget(m_pMax);
    layout->addLayout(maxRow);

    auto* gainGroup = new QGroupBox(QStringLiteral("Gain (dB)"), this);
    auto* gainLayout = new QVBoxLayout(gainGroup);
    auto* gainText =
        new QLabel(QStringLiteral("Gain can also be adjusted on a per-speaker basis."), gainGroup);
    gainText->setWordWrap(true);
    m_pGain = new QLineEdit(gainGroup);
    gainLayout->addWidget(gainText);
    gainLayout->addWidget(m_pGain);
    layout->addWidget(gainGroup);
    layout->addStretch();

    // The button ids are the model's own unit constants, the same values that OnUnit() passes on.
    auto* units = new QButtonGroup(this);
    units->addButton(m_pMs, CBoxCfgPropAlignModel::Milliseconds);
    units->addButton(m_pDistance, CBoxCfgPropAlignModel::Distance);
    // clicked comes from the user only. Refresh() calls setChecked(), which would emit toggled and
    // lead back into OnUnit().
    connect(m_pMs, &QRadioButton::clicked, this,
            [this] { OnUnit(CBoxCfgPropAlignModel::Milliseconds); });
    connect(m_pDistance, &QRadioButton::clicked, this,
            [this] { OnUnit(CBoxCfgPropAlignModel::Distance); });
    // textChanged also fires for setText(), so the flag separates typing from a refresh. The raw
    // text is stored unparsed, which lets half-typed numbers stand while the user is editing.
    connect(m_pDelay, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_bRefreshing)
            return;
        m_pModel->delayText = text.toStdString();
        SetModified();
    });
    connect(m_pGain, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_bRefreshing)
            return;
        m_pModel->gainText = text.toStdString();
        SetModified();
    });

    // The signals are already connected here, so the first fill relies on the guard in Refresh()
    // to leave the page unmodified.
    m_pModel->OnInitDialog();
    Refresh();
}

void CBoxCfgPropAlign::OnUnit(int unit)
{
    m_pModel->SwitchUnit(unit);
    Refresh();
}

void CBoxCfgPropAlign::Refresh()
{
    // While this is set, the text handlers return early; otherwise showing the model's values
    // would mark the page as modified. An early return added below would leave the flag set and
    // cause later typing to be ignored.
    m_bRefreshing = true;
    m_pDelay->setText(QString::fromStdString(m_pModel->delayText));
    m_pGain->setText(QString::fromStdString(m_pModel->gainText));
    m_pMax->setText(QString::fromStdString(m_pModel->maxText));
    (m_pModel->radioUnit == CBoxCfgPropAlignModel::Milliseconds ? m_pMs : m_pDistance)
        ->setChecked(true);
    m_pDelay->setEnabled(m_pModel->IsEnabled(IDC_ALIGN_DELAY));
    m_pMs->setEnabled(m_pModel->IsEnabled(IDC_ALIGN_MS));
    m_pDistance->setEnabled(m_pModel->IsEnabled(IDC_ALIGN_DISTANCE));
    m_pGain->setEnabled(m_pModel->IsEnabled(IDC_ALIGN_GAIN));
    m_bRefreshing = false;
}

void CBoxCfgPropAlign::OnSetActive()
{
    m_pModel->OnSetActive();
    Refresh();
}

bool CBoxCfgPropAlign::OnKillActive()
{
    // The result is kept while the widgets are refreshed, so they match the model even when it
    // refuses to let the page go.
    const bool left = m_pModel->OnKillActive();
    Refresh();
    return left;
}

bool CBoxCfgPropAlign::OnApply()
{
    const bool applied = m_pModel->OnApply();
    Refresh();
    return applied;
}
