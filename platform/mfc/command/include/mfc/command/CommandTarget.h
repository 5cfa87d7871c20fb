#pragma once

// A command target runs command ids and answers update requests for them (enable, check,
// radio, text), through handlers registered by id or by id range.
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// One update request: the handler sets what it knows; what it leaves unset keeps its default.
class CommandUpdate
{
public:
    explicit CommandUpdate(unsigned id) : m_nID(id) {}

    unsigned GetID() const { return m_nID; }

    void Enable(bool on = true) { m_enabled = on; }
    void SetCheck(bool on = true)
    {
        m_checked = on;
        m_bRadio = false;
    }
    void SetRadio(bool on = true)
    {
        m_checked = on;
        m_bRadio = true;
    }
    void SetText(const QString& text) { m_text = text; }

    std::optional<bool> GetEnabled() const { return m_enabled; }
    std::optional<bool> GetChecked() const { return m_checked; }
    bool IsRadio() const { return m_bRadio; }
    std::optional<QString> GetText() const { return m_text; }

    // The answer of a finished pass: whether the command can run now, and its marks.
    bool IsEnabled() const { return m_enabled.value_or(false); }
    bool IsChecked() const { return m_checked.value_or(false); }
    // True when some target had an update handler for the id.
    bool WasAnswered() const { return m_bAnswered; }
    void SetAnswered(bool answered) { m_bAnswered = answered; }

private:
    unsigned m_nID;
    std::optional<bool> m_enabled;
    std::optional<bool> m_checked;
    bool m_bRadio = false;
    std::optional<QString> m_text;
    bool m_bAnswered = false;
};

class CommandTarget
{
public:
    using Handler = std::function<void()>;
    using RangeHandler = std::function<void(unsigned id)>;
    using UpdateHandler = std::function<void(CommandUpdate& update)>;

    CommandTarget() = default;
    CommandTarget(const CommandTarget&) = delete;
    CommandTarget& operator=(const CommandTarget&) = delete;
    virtual ~CommandTarget() = default;

    // The first handler registered for an id is the one that runs.
    void OnCommand(unsigned id, Handler handler);
    void OnCommandRange(unsigned first, unsigned last, RangeHandler handler);
    void OnUpdate(unsigned id, UpdateHandler handler);
    void OnUpdateRange(unsigned first, unsigned last, UpdateHandler handler);

    // Overridable for ids known only at run time; the defaults look up the handlers above.
    // RunCommand is true when this target ran the id.
    virtual bool HasCommand(unsigned id) const;
    virtual bool RunCommand(unsigned id);
    // True when this target has an update handler for the id (and ran it).
    virtual bool UpdateCommand(CommandUpdate& update);

private:
    struct CommandEntry
    {
        unsigned first;
        unsigned last;
        RangeHandler handler;
    };
    struct UpdateEntry
    {
        unsigned first;
        unsigned last;
        UpdateHandler handler;
    };

    const CommandEntry* FindCommand(unsigned id) const;

    std::vector<CommandEntry> m_commands;
    std::vector<UpdateEntry> m_updates;
};
