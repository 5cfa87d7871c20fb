#pragma once

// The wizards' project page: the open projects that hold their data-model project, the active
// one chosen, Next only while one is chosen, and the choice hidden when there is only one.
#include "workspace/ProjectDoc.h"
#include "workspace/WorkspaceDoc.h"

#include <string>
#include <vector>

class CWizardPrjModel
{
public:
    struct Entry
    {
        std::string title;
        CProjectDoc* document;
    };

    // Reads the workspace (none: no entries).
    explicit CWizardPrjModel(const CWorkspaceDoc* workspace);

    const std::vector<Entry>& Entries() const { return m_entries; }
    // -1 when none is chosen.
    int Selected() const { return m_nSelected; }
    void Select(int index) { m_nSelected = index >= 0 && index < Count() ? index : -1; }
    CProjectDoc* SelectedDocument() const
    {
        return m_nSelected < 0 ? nullptr : m_entries[m_nSelected].document;
    }
    // With exactly one project the combo, its label and the second text are hidden.
    bool HidesChoice() const { return Count() == 1; }
    bool CanGoNext() const { return m_nSelected >= 0; }

private:
    int Count() const { return static_cast<int>(m_entries.size()); }

    std::vector<Entry> m_entries;
    int m_nSelected = -1;
};
