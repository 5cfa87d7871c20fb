#pragma once

// The wizards' first page: which open project the wizard works in. A thin view over
// CWizardPrjModel.
#include "widgets/ui/WizardSheet.h"
#include "workspace/WizardPrjModel.h"

#include <QComboBox>
#include <QLabel>

#include <memory>

class CWizardPrj : public CWizardPage
{
public:
    // The welcome text and the instruction.
    CWizardPrj(const QString& welcome, const QString& prompt, QWidget* parent = nullptr);

    // Fills the combo from the workspace of the run.
    void OnInitDialog();
    void OnSetActive() override;
    // Hands the chosen project to the sheet; false when none is chosen.
    bool OnWizardNext();
    bool validatePage() override { return OnWizardNext(); }
    void initializePage() override;

    QComboBox* ProjectCombo() const { return m_pCombo; }
    QLabel* ProjectLabel() const { return m_pLabel; }
    QLabel* PromptText() const { return m_pPrompt; }
    QLabel* HintText() const { return m_pHint; }

private:
    void UpdateButtons();

    std::unique_ptr<CWizardPrjModel> m_pModel;
    QLabel* m_pWelcome;
    QLabel* m_pPrompt;
    QLabel* m_pLabel;
    QComboBox* m_pCombo;
    QLabel* m_pHint;
};
