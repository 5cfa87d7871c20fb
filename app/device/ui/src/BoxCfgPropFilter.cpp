/*
 * Offers four filter choices and shows the panel that belongs to the selected one, either the
 * chooser or the crossover. The constructor lays out empty radio buttons and a placeholder;
 * OnInitDialog() creates the model, labels the buttons from it and puts both panels into the
 * placeholder. A click updates the model, which then decides the visible panel, and OnApply()
 * hands the model a callback for each panel.
 */
#include "device/ui/BoxCfgPropFilter.h"

#include "device/ui/BoxCfgPropSCorrDlg.h"
#include "device/ui/BoxCfgPropXover.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>
#include <QVBoxLayout>

CBoxCfgPropFilter::CBoxCfgPropFilter(QWidget* parent)
    : CBoxCfgPropPage(QStringLiteral("Main Filter"), parent)
{
    setObjectName(QString::number(IDD));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QButtonGroup(this);
    // The loop index serves as button id, array index and model choice alike, so the order of
    // kChoiceIds must match the model's choices. The lambda copies c, which is gone by the time of
    // a click.
    for (int c = 0; c < 4; ++c) {
        auto* radio = new QRadioButton(this);
        radio->setObjectName(QString::number(CBoxCfgPropFilterModel::kChoiceIds[c]));
        group->addButton(radio, c);
        layout->addWidget(radio);
        m_radios[static_cast<std::size_t>(c)] = radio;
        connect(radio, &QRadioButton::clicked, this, [this, c] { OnChoice(c); });
    }
    // Both panels share the placeholder's place; one shows at a time.
    m_placeholder = new QWidget(this);
    m_placeholder->setObjectName(QString::number(CBoxCfgPropFilterModel::kPlaceholderId));
    new QGridLayout(m_placeholder);
    m_placeholder->layout()->setContentsMargins(0, 6, 0, 0);
    layout->addWidget(m_placeholder, 1);
}

CBoxCfgPropFilter::~CBoxCfgPropFilter() = default;

void CBoxCfgPropFilter::OnInitDialog()
{
    m_model = std::make_unique<CBoxCfgPropFilterModel>(SheetModel());
    m_model->Init();
    for (int c = 0; c < 4; ++c) {
        QRadioButton* radio = Radio(c);
        radio->setText(QString::fromStdString(m_model->ChoiceText(c)));
        // Labels and enabled states come from the model, so Init() has to precede this loop.
        radio->setEnabled(m_model->IsChoiceEnabled(c));
    }
    auto* grid = static_cast<QGridLayout*>(m_placeholder->layout());
    m_chooser = new CBoxCfgPropSCorrDlg(this, m_placeholder);
    m_crossover = new CBoxCfgPropXover(this, m_placeholder);
    grid->addWidget(m_chooser, 0, 0);
    grid->addWidget(m_crossover, 0, 0);
    m_chooser->hide();
    m_crossover->hide();
    m_chooser->OnInitDialog();
    m_crossover->OnInitDialog();
    // The place holds either panel, so the sheet is as large as the larger from the start.
    m_placeholder->setMinimumSize(m_chooser->sizeHint().expandedTo(m_crossover->sizeHint()));
    setTabOrder(m_radios[3], m_chooser);
    setTabOrder(m_chooser, m_crossover);
    // A choice outside 0 to 3 leaves the buttons as they are. setChecked() emits no clicked, so
    // OnChoice() does not run and the page stays unmodified.
    if (const int choice = m_model->GetChoice(); choice >= 0 && choice < 4)
        Radio(choice)->setChecked(true);
    ShowPanels();
}

void CBoxCfgPropFilter::ShowPanels()
{
    m_chooser->setVisible(m_model->ShowsChooser());
    m_crossover->setVisible(m_model->ShowsCrossover());
}

void CBoxCfgPropFilter::OnChoice(int choice)
{
    // The model must take the choice first, since ShowPanels() and the test below ask it.
    m_model->SetChoice(choice);
    ShowPanels();
    SetModified();
    if (m_model->ShowsCrossover())
        m_crossover->Refresh();
}

void CBoxCfgPropFilter::OnSetActive()
{
    // Activation may come before OnInitDialog(), when there is no model yet.
    if (m_model && m_model->ShowsCrossover())
        m_crossover->Refresh();
}

bool CBoxCfgPropFilter::OnApply()
{
    // A button checked from code emits no clicked and so bypasses OnChoice(); the model is brought
    // into line here before it applies.
    for (int c = 0; c < 4; ++c)
        if (Radio(c)->isChecked() && c != m_model->GetChoice())
            m_model->SetChoice(c);
    return m_model->Apply([this] { return m_chooser->Apply(); },
                          [this] { return m_crossover->Apply(); });
}
