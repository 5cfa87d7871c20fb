/*
 * Asks the user to choose between a new object and existing ones, and for the latter shows a tree
 * with check boxes. A click on a radio button goes through SetChoice to OnChoice, which fills or
 * hides the tree; a ticked box goes through OnCheckChanged. Both paths end in UpdateButtons, which
 * decides whether the wizard may move forward. On leaving the page, validatePage hands the checked
 * objects to the sheet.
 */
#include "workspace/ui/WizardOldNew.h"

#include <QVBoxLayout>

CPelmTreeModel::Callback& CWizardOldNew::Filter()
{
    // A single filter is shared by every page of this class, so the page constructed last decides
    // what FillTree shows.
    static CPelmTreeModel::Callback filter;
    return filter;
}

CWizardOldNew::CWizardOldNew(const Texts& texts, CPelmTreeModel::Callback filter, bool singleChoice,
                             bool finishOnExisting, Choice initial, QWidget* parent)
    : CWizardPage(parent), m_pQuestion(new QLabel(texts.question, this)),
      m_pNew(new QRadioButton(texts.newChoice, this)),
      m_pExisting(new QRadioButton(texts.existingChoice, this)),
      m_pTreeLabel(new QLabel(texts.treeLabel, this)), m_pTree(new CPelmTreeCtrl(this)),
      m_nChoice(initial), m_bSingleChoice(singleChoice), m_bFinishOnExisting(finishOnExisting)
{
    Filter() = std::move(filter);
    m_pQuestion->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pQuestion);
    layout->addWidget(m_pNew);
    layout->addWidget(m_pExisting);
    layout->addWidget(m_pTreeLabel);
    layout->addWidget(m_pTree, 1);
    (initial == Existing ? m_pExisting : m_pNew)->setChecked(true);
    // The signal is clicked, not toggled, so the setChecked call in SetChoice does not come back
    // here.
    connect(m_pNew, &QRadioButton::clicked, this, [this] { SetChoice(New); });
    connect(m_pExisting, &QRadioButton::clicked, this, [this] { SetChoice(Existing); });
    m_pTree->SetCheckChangedHandler([this](CPelmTreeItems::Item* item) { OnCheckChanged(item); });
}

void CWizardOldNew::initializePage()
{
    OnChoice();
}

void CWizardOldNew::SetChoice(Choice choice)
{
    m_nChoice = choice;
    (choice == Existing ? m_pExisting : m_pNew)->setChecked(true);
    OnChoice();
}

void CWizardOldNew::OnChoice()
{
    const bool existing = m_nChoice == Existing;
    if (existing)
        FillTree();
    else
        m_pLastChecked = nullptr;
    m_pTree->setVisible(existing);
    m_pTree->setEnabled(existing);
    m_pTreeLabel->setVisible(existing);
    m_pTreeLabel->setEnabled(existing);
    UpdateButtons(true);
}

void CWizardOldNew::FillTree()
{
    CPelmTreeModel& model = m_pTree->Model();
    // The remembered item belongs to the previous filling of the tree and must be forgotten before
    // the root is set again.
    m_pLastChecked = nullptr;
    model.SetItemCallback(Filter());
    model.EnableCheckBoxes(true);
    const CWizardSheet* sheet = Sheet();
    const com::ComPtr<IProject> project = sheet ? sheet->GetProject() : nullptr;
    model.SetRoot(project.Get(), m_strProjectTitle);
    const int roots = model.GetRootCount();
    // A lone root gets no expand arrow, so it is opened here; two or more roots keep their arrows
    // and stay as they are.
    m_pTree->setRootIsDecorated(roots >= 2);
    if (roots == 1)
        m_pTree->expand(model.IndexOf(model.FirstRootItem()));
    else if (roots == 0)
        model.InsertItem(nullptr, nullptr, "No valid data");
}

bool CWizardOldNew::AnyChecked() const
{
    return m_pTree->Model().GetFirstCheckedItem(nullptr) != nullptr;
}

void CWizardOldNew::OnCheckChanged(CPelmTreeItems::Item* item)
{
    CPelmTreeModel& model = m_pTree->Model();
    // With single choice, ticking B after A unticks A and scrolls it into view. Unticking B takes
    // nothing else away, as B is then not checked.
    if (m_bSingleChoice && m_pLastChecked && m_pLastChecked != item &&
        CPelmTreeModel::IsItemChecked(item)) {
        model.SetItemCheck(m_pLastChecked, false, true);
        model.EnsureVisible(m_pLastChecked);
    }
    // The item is remembered even when it was just unticked, which is why AnyChecked is asked
    // separately for the buttons.
    m_pLastChecked = item;
    UpdateButtons(AnyChecked());
}

void CWizardOldNew::UpdateButtons(bool forward)
{
    QWizard* sheet = wizard();
    if (m_nChoice == Existing) {
        const QString caption = m_bFinishOnExisting ? kFinishCaption : kNextCaption;
        if (sheet) {
            sheet->setButtonText(QWizard::NextButton, caption);
            sheet->setButtonText(QWizard::FinishButton, caption);
        }
        // Going forward needs both a remembered item and the caller's consent, so a freshly filled
        // tree offers Back alone.
        if (m_pLastChecked && forward)
            SetWizardButtons(PSWIZB_BACK | (m_bFinishOnExisting ? PSWIZB_FINISH : PSWIZB_NEXT));
        else
            SetWizardButtons(PSWIZB_BACK);
    } else {
        if (sheet)
            sheet->setButtonText(QWizard::NextButton, kNextCaption);
        SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    }
}

void CWizardOldNew::OnSetActive()
{
    CWizardPage::OnSetActive();
    UpdateButtons(true);
}

bool CWizardOldNew::validatePage()
{
    if (auto* sheet = dynamic_cast<CViewerWizShtBase*>(wizard())) {
        auto& chosen = sheet->ChosenItems();
        // Emptied first so that going back and forward again does not add the same objects twice.
        // With the new choice the sheet receives an empty list.
        chosen.clear();
        if (m_nChoice == Existing) {
            com::ComPtr<IUnknown> object;
            for (auto* item = m_pTree->Model().GetFirstCheckedItem(&object); item;
                 item = m_pTree->Model().GetNextCheckedItem(item, &object)) {
                // A checked item whose object is not a _Collectable is left out.
                if (auto collectable = com::QueryAs<_Collectable>(object.Get()))
                    chosen.push_back(collectable);
            }
        }
        sheet->OnItemsChosen();
    }
    return true;
}
