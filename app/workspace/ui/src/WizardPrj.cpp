/*
 * Lets the user pick the project a wizard works on. OnInitDialog creates the model and fills the
 * combo from it, a change in the combo is written back to the model, and OnWizardNext passes the
 * selected document and its project to the sheet. The model is made on first display, so the
 * methods that use it allow for its absence.
 */
#include "workspace/ui/WizardPrj.h"

#include <QVBoxLayout>

CWizardPrj::CWizardPrj(const QString& welcome, const QString& prompt, QWidget* parent)
    : CWizardPage(parent)
{
    auto* layout = new QVBoxLayout(this);
    m_pWelcome = new QLabel(welcome, this);
    m_pPrompt = new QLabel(prompt, this);
    m_pLabel = new QLabel(QStringLiteral("&Project Name"), this);
    m_pCombo = new QComboBox(this);
    m_pHint = new QLabel(this);
    m_pLabel->setBuddy(m_pCombo);
    for (QLabel* text : {m_pWelcome, m_pPrompt, m_pHint})
        text->setWordWrap(true);
    layout->addWidget(m_pWelcome);
    layout->addWidget(m_pPrompt);
    layout->addWidget(m_pLabel);
    layout->addWidget(m_pCombo);
    layout->addWidget(m_pHint);
    layout->addStretch();
    connect(m_pCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_pModel)
            m_pModel->Select(index);
        UpdateButtons();
    });
}

void CWizardPrj::OnInitDialog()
{
    m_pModel = std::make_unique<CWizardPrjModel>(CWorkspaceDoc::Get());
    // The first addItem makes index 0 current, and without the blocker that signal would select
    // entry 0 in the model before its own selection is read below.
    const QSignalBlocker blocker(m_pCombo);
    m_pCombo->clear();
    for (const CWizardPrjModel::Entry& entry : m_pModel->Entries())
        m_pCombo->addItem(QString::fromStdString(entry.title));
    m_pCombo->setCurrentIndex(m_pModel->Selected());
    const bool hide = m_pModel->HidesChoice();
    for (QWidget* part : std::initializer_list<QWidget*>{m_pCombo, m_pLabel, m_pPrompt, m_pHint})
        part->setVisible(!hide);
    UpdateButtons();
}

void CWizardPrj::initializePage()
{
    if (!m_pModel)
        OnInitDialog();
}

void CWizardPrj::OnSetActive()
{
    CWizardPage::OnSetActive();
    if (!m_pModel)
        OnInitDialog();
    // The caption belongs to the whole wizard, and another page may have changed it.
    if (wizard())
        wizard()->setButtonText(QWizard::NextButton, QStringLiteral("&Next >"));
    UpdateButtons();
}

void CWizardPrj::UpdateButtons()
{
    SetWizardButtons(m_pModel && m_pModel->CanGoNext() ? PSWIZB_NEXT : 0);
}

bool CWizardPrj::OnWizardNext()
{
    CProjectDoc* document = m_pModel ? m_pModel->SelectedDocument() : nullptr;
    // Returning false refuses the step, so the sheet is not left without a project document.
    if (!document)
        return false;
    if (CWizardSheet* sheet = Sheet()) {
        sheet->SetProjectDoc(document);
        sheet->SetProject(document->GetProject());
    }
    return true;
}
