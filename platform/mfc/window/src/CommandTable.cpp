/*
 * Builds command rows and keeps them in insertion order, with an index from id to position for
 * lookup. The other ways to add rows go through the single-row Add, so ids stay unique.
 */
#include "mfc/window/CommandTable.h"

CommandInfo CommandInfo::FromString(unsigned id, const QString& text, const QString& promptAndTip,
                                    CommandKind kind, int radioGroup)
{
    CommandInfo row;
    row.id = id;
    row.text = text;
    // Just the first line break splits; later ones stay in the tool tip.
    const qsizetype lineBreak = promptAndTip.indexOf(QLatin1Char('\n'));
    row.prompt = lineBreak < 0 ? promptAndTip : promptAndTip.left(lineBreak);
    row.toolTip = lineBreak < 0 ? QString() : promptAndTip.mid(lineBreak + 1);
    row.kind = kind;
    row.radioGroup = radioGroup;
    return row;
}

CommandTable::CommandTable(std::initializer_list<CommandInfo> rows)
{
    for (const CommandInfo& row : rows)
        Add(row);
}

void CommandTable::Add(const CommandInfo& row)
{
    const auto found = m_index.find(row.id);
    if (found != m_index.end()) {
        m_rows[found->second] = row;
        return;
    }
    // Taken before push_back, the size is the new row's position.
    m_index.emplace(row.id, m_rows.size());
    m_rows.push_back(row);
}

void CommandTable::Add(const std::vector<CommandInfo>& rows)
{
    for (const CommandInfo& row : rows)
        Add(row);
}

void CommandTable::Add(const CommandTable& other)
{
    Add(other.m_rows);
}

const CommandInfo* CommandTable::Find(unsigned id) const
{
    const auto found = m_index.find(id);
    // Points into the vector, so a later Add can invalidate it.
    return found == m_index.end() ? nullptr : &m_rows[found->second];
}
