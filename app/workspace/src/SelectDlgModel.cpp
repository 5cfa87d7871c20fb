/*
 * Keeps a list of distinct COM items, a tick flag for each and a running count of the ticked ones.
 * Rows hands out names with each entry's index, and TakeTicks brings flags back by that same
 * index. The methods here only append entries, so an index stays good between those two calls.
 */
#include "workspace/SelectDlgModel.h"

#include "com/Bstr.h"

void CSelectDlgModel::AddItem(IUnknown* item, bool ticked)
{
    const auto collectable = com::QueryAs<_Collectable>(item);
    if (!collectable)
        return;
    for (const Entry& entry : m_entries) {
        LONG same = 0;
        const auto listed = com::QueryAs<_Collectable>(entry.item.Get());
        if (!listed)
            continue;
        // A failed comparison drops the new item, since it can't be shown to differ from this
        // entry.
        const HRESULT hr = listed->IsSame(item, &same);
        if (FAILED(hr))
            return;
        if (hr == S_OK && same)
            return;
    }
    m_entries.push_back({ticked, com::ComPtr<IUnknown>(item)});
    if (ticked)
        ++m_nTicked;
}

com::ComPtr<IUnknown> CSelectDlgModel::GetCheckedItem(int n) const
{
    if (n < 0)
        return {};
    for (const Entry& entry : m_entries) {
        // The && moves n down on ticked entries only: with flags no, yes, yes, n = 1 returns the
        // third entry.
        if (entry.ticked && n-- == 0)
            return entry.item;
    }
    return {};
}

std::vector<CSelectDlgModel::Row> CSelectDlgModel::Rows(HRESULT* error) const
{
    std::vector<Row> rows;
    if (error)
        *error = S_OK;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        com::ComBstr name;
        const auto item = com::QueryAs<_Collectable>(m_entries[i].item.Get());
        const HRESULT hr = item ? item->get_FQName(name.Put()) : E_NOINTERFACE;
        if (FAILED(hr)) {
            if (error)
                *error = hr;
            // Rows gathered before the failure are still returned, so callers need the error to
            // spot a partial list.
            break;
        }
        rows.push_back({std::u16string(name.View()), static_cast<int>(i), m_entries[i].ticked});
    }
    return rows;
}

void CSelectDlgModel::TakeTicks(const std::vector<std::pair<int, bool>>& ticks)
{
    // Counting starts over, so the total matches the flags only when ticks lists each entry once.
    m_nTicked = 0;
    for (const auto& [index, ticked] : ticks) {
        if (index < 0 || index >= Count())
            continue;
        m_entries[static_cast<size_t>(index)].ticked = ticked;
        if (ticked)
            ++m_nTicked;
    }
}
