#pragma once

// The old-or-new page of the wizards: create a new item, or pick existing data-model items of
// the sheet's project from a check-box tree that the item filter decides; and the sheet base
// that collects the picked items for the pages after it.
#include "workspace/ui/PelmTreeCtrl.h"

#include "widgets/ui/WizardSheet.h"

#include <QLabel>
#include <QRadioButton>

#include <vector>

class CViewerWizShtBase : public CWizardSheet
{
public:
    CViewerWizShtBase(const QString& caption, CPoint* position, QWidget* parent = nullptr)
        : CWizardSheet(caption, position, parent)
    {
    }
    // The items chosen on the old-or-new page, in the tree's order.
    std::vector<com::ComPtr<_Collectable>>& ChosenItems() { return m_chosen; }
    int ChosenCount() const { return static_cast<int>(m_chosen.size()); }
    // The old-or-new page has handed over its choice; Next asks the flow where to go right after.
    virtual void OnItemsChosen() {}

private:
    std::vector<com::ComPtr<_Collectable>> m_chosen;
};

class CWizardOldNew : public CWizardPage
{
public:
    enum Choice { New = 0, Existing = 1 };
    struct Texts
    {
        QString question, newChoice, existingChoice, treeLabel;
    };
    // The filter is kept once per process: a new page replaces it.
    CWizardOldNew(const Texts& texts, CPelmTreeModel::Callback filter, bool singleChoice,
                  bool finishOnExisting, Choice initial, QWidget* parent = nullptr);

    void initializePage() override;
    void OnSetActive() override;
    // Next: a CViewerWizShtBase takes the ticked items when existing ones are chosen.
    bool validatePage() override;

    Choice GetChoice() const { return m_nChoice; }
    void SetChoice(Choice choice);
    // The label of the tree's top item (the project document's title).
    void SetProjectTitle(const QString& title) { m_strProjectTitle = title; }
    CPelmTreeCtrl& Tree() { return *m_pTree; }
    QRadioButton* NewButton() const { return m_pNew; }
    QRadioButton* ExistingButton() const { return m_pExisting; }
    CPelmTreeItems::Item* LastChecked() const { return m_pLastChecked; }

private:
    void OnChoice();
    void FillTree();
    void OnCheckChanged(CPelmTreeItems::Item* item);
    void UpdateButtons(bool forward);
    bool AnyChecked() const;

    static CPelmTreeModel::Callback& Filter();

    QLabel* m_pQuestion;
    QRadioButton* m_pNew;
    QRadioButton* m_pExisting;
    QLabel* m_pTreeLabel;
    CPelmTreeCtrl* m_pTree;
    Choice m_nChoice;
    bool m_bSingleChoice;
    bool m_bFinishOnExisting;
    QString m_strProjectTitle = "Project";
    CPelmTreeItems::Item* m_pLastChecked = nullptr;
};
