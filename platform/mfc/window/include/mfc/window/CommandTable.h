#pragma once

// Commands are data: one row per command id with its menu text, status-bar prompt, tool tip,
// shortcut and icon. The main frame makes one action per row; menus and tool bars name rows by
// id.
#include <QKeySequence>
#include <QString>

#include <cstddef>
#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <vector>

// How an action made from a row shows its state: no mark, a check mark, or a radio mark shared
// with the other rows of its group.
enum class CommandKind {
    Plain,
    Check,
    Radio,
};

struct CommandInfo
{
    CommandInfo() = default;
    CommandInfo(unsigned id_, QString text_, QString prompt_ = {}, QString toolTip_ = {},
                QKeySequence shortcut_ = {}, QString icon_ = {},
                CommandKind kind_ = CommandKind::Plain, int radioGroup_ = 0)
        : id(id_), text(std::move(text_)), prompt(std::move(prompt_)), toolTip(std::move(toolTip_)),
          shortcut(std::move(shortcut_)), icon(std::move(icon_)), kind(kind_),
          radioGroup(radioGroup_)
    {
    }

    unsigned id = 0;
    QString text;    // menu text; '&' marks the mnemonic
    QString prompt;  // status-bar text
    QString toolTip; // empty: the menu text without its mnemonic mark
    QKeySequence shortcut;
    QString icon; // a resource or file path (":/..." or "/..."), else a theme icon name
    CommandKind kind = CommandKind::Plain;
    int radioGroup = 0; // Radio rows with the same number share one group

    // A row from a string-table entry, which keeps the prompt and, after a line break, the tool
    // tip ("Zoom in when clicked\nZoom In").
    static CommandInfo FromString(unsigned id, const QString& text, const QString& promptAndTip,
                                  CommandKind kind = CommandKind::Plain, int radioGroup = 0);
};

class CommandTable
{
public:
    CommandTable() = default;
    CommandTable(std::initializer_list<CommandInfo> rows);

    // A row with an id already in the table replaces it, in its place.
    void Add(const CommandInfo& row);
    void Add(const std::vector<CommandInfo>& rows);
    void Add(const CommandTable& other);

    const CommandInfo* Find(unsigned id) const;
    bool Contains(unsigned id) const { return Find(id) != nullptr; }
    const std::vector<CommandInfo>& Rows() const { return m_rows; }
    std::size_t Size() const { return m_rows.size(); }

private:
    std::vector<CommandInfo> m_rows;
    std::unordered_map<unsigned, std::size_t> m_index;
};
