#pragma once

// The selection dialog's list without its window: data-model items with tick marks, each
// listed once, and the ticked ones read back in list order.
#include "com/Unknown.h"
#include "pelmo/BaseInterfaces.h"

#include <string>
#include <vector>

class CSelectDlgModel
{
public:
    // Appends the item unless an entry already holds the same object; a ticked entry raises
    // the ticked count. Any failure abandons the add silently.
    void AddItem(IUnknown* item, bool ticked);
    // No range check: the caller keeps n below Count().
    com::ComPtr<IUnknown> GetItem(int n) const { return m_entries[static_cast<size_t>(n)].item; }
    // The n-th ticked entry's item counting from 0; null when there are fewer.
    com::ComPtr<IUnknown> GetCheckedItem(int n) const;
    int Count() const { return static_cast<int>(m_entries.size()); }
    int TickedCount() const { return m_nTicked; }
    bool IsTicked(int n) const { return m_entries[static_cast<size_t>(n)].ticked; }

    void SetTitle(const std::string& caption) { m_strCaption = caption; }
    const std::string& Title() const { return m_strCaption; }

    struct Row
    {
        std::u16string label; // the item's FQName
        int index = 0;
        bool ticked = false;
    };
    // The rows the dialog shows; a data-model error ends the list (the rows so far stay) and
    // is left in `error`.
    std::vector<Row> Rows(HRESULT* error = nullptr) const;
    // OK: the ticks of the rows shown, by entry index, become the entries' ticks.
    void TakeTicks(const std::vector<std::pair<int, bool>>& ticks);

private:
    struct Entry
    {
        bool ticked = false;
        com::ComPtr<IUnknown> item;
    };
    std::vector<Entry> m_entries;
    int m_nTicked = 0;
    std::string m_strCaption;
};
