/*
 * Lets the user pick which speaker in the box configuration is being measured. The diagram draws
 * the sheet's configuration document and reports clicks to the page model, which then supplies the
 * selection text and the wizard buttons. Activation has to hand over the document and the
 * configuration id before the selection is shown.
 */
#include "measure/ui/SpkrMeasureWizCfg.h"

#include "shell/SubDocument.h"

#include <QGroupBox>
#include <QVBoxLayout>

CSpkrMeasureWizCfg::CSpkrMeasureWizCfg(CSpkrMeasureWiz& sheet, QWidget* parent)
    : CSpkrMeasurePage(parent), m_pDiagram(new CBoxCfgCtrl(nullptr, this)),
      m_pSelection(new QLabel(this)), m_sheet(sheet)
{
    // Needs the diagram, which the initialiser list has already made, because the page model works
    // on the diagram's own model.
    m_pModel = std::make_unique<CSpkrMeasureWizCfgModel>(m_pDiagram->Model(), sheet.m_nRow,
                                                         sheet.m_nPosition);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel("The Tavo configuration is shown below.  Please select the speaker "
                            "(left, right or subwoofer) that you are measuring, and ensure that "
                            "it is wired correctly.",
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* group = new QGroupBox("&Speaker Selection and Tavo Configuration", this);
    auto* inner = new QVBoxLayout(group);
    m_pDiagram->setMinimumSize(420, 220);
    inner->addWidget(m_pDiagram, 1);
    inner->addWidget(m_pSelection);
    layout->addWidget(group, 1);
    // The page model must take the selection first, since ShowSelection reads both the text and
    // the buttons from it.
    m_pDiagram->Model().m_onSelChange = [this](int selectedRow, int selectedPosition) {
        m_pModel->OnSelectSpeaker(selectedRow, selectedPosition);
        ShowSelection();
    };
}

void CSpkrMeasureWizCfg::ShowSelection()
{
    m_pSelection->setText(QString::fromStdString(m_pModel->SelectionText()));
    SetWizardButtons(m_pModel->Buttons());
}

void CSpkrMeasureWizCfg::OnSetActive()
{
    CWizardPage::OnSetActive();
    // With the level page skipped, Next leads on to the measurement, so the button says so.
    if (m_sheet.m_bSkipLevel)
        m_sheet.setButtonText(QWizard::NextButton, kRunCaption);
    // The diagram draws the sheet's configuration document.
    if (auto* document = dynamic_cast<IBoxCfgDiagramDoc*>(m_sheet.m_pCfgDoc))
        m_pDiagram->SetDocument(document);
    // Stays 0 when ConfigID throws, and the page model then gets 0 as its configuration.
    LONG configId = 0;
    try {
        configId = m_sheet.ConfigID();
    } catch (...) {
        // The page then allows only Back.
    }
    m_pModel->OnSetActive(configId);
    ShowSelection();
    m_pDiagram->update();
}

void CSpkrMeasureWizCfg::OnKillActive()
{
    // The base gives the saved Next caption back.
    CWizardPage::OnKillActive();
}
