/*
 * Turns the rows of a command table into Qt actions and keeps them in step with the command
 * handlers. A triggered action runs its id through the router and is then updated; menus about to
 * show and the idle timer start the same update. Each of these paths ends in Apply, which copies
 * the router's answer onto the action. The actions, groups, timer and connections hang on m_owner,
 * so they end together with it.
 */
#include "mfc/window/CommandActions.h"

#include <QActionGroup>
#include <QIcon>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

namespace {

const char* const kCommandIdProperty = "commandId";

// Example: "&Print && Preview" first has its "&&" swapped for the placeholder U+0001, then loses
// the single '&', and ends as "Print & Preview". Removing '&' first would lose the literal one
// too.
QString WithoutMnemonic(QString text)
{
    // "&&" stands for a literal ampersand.
    text.replace(QLatin1String("&&"), QString(QChar(0x1)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0x1), QLatin1Char('&'));
    return text;
}

QIcon IconOf(const QString& name)
{
    if (name.isEmpty())
        return {};
    if (name.startsWith(QLatin1Char(':')) || name.startsWith(QLatin1Char('/')))
        return QIcon(name);
    return QIcon::fromTheme(name);
}

} // namespace

CommandActions::CommandActions(const CommandTable& table, const CommandRouter& router)
    : m_router(router), m_owner(std::make_unique<QObject>())
{
    for (const CommandInfo& row : table.Rows()) {
        auto* action = new QAction(m_owner.get());
        // A row without menu text shows its tool tip, else its prompt.
        action->setText(!row.text.isEmpty()      ? row.text
                        : !row.toolTip.isEmpty() ? row.toolTip
                                                 : row.prompt);
        action->setStatusTip(row.prompt);
        // Uses the text just set on the action, so a row without menu text still gets a tool tip
        // from its prompt.
        action->setToolTip(row.toolTip.isEmpty() ? WithoutMnemonic(action->text()) : row.toolTip);
        action->setShortcut(row.shortcut);
        action->setIcon(IconOf(row.icon));
        action->setProperty(kCommandIdProperty, row.id);
        action->setCheckable(row.kind != CommandKind::Plain);
        if (row.kind == CommandKind::Radio) {
            // A reference into the map: the first row of a group finds null here, and assigning to
            // it stores the new group for the rows that follow.
            QActionGroup*& group = m_groups[row.radioGroup];
            if (group == nullptr) {
                group = new QActionGroup(m_owner.get());
                // Marks only: the update pass decides which one (if any) is on.
                group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
            }
            group->addAction(action);
        }
        const unsigned id = row.id;
        // Connected to triggered and not toggled, because Apply calls setChecked, and that must
        // not run the command again.
        QObject::connect(action, &QAction::triggered, m_owner.get(), [this, id, action] {
            m_router.Run(id);
            // Qt has already flipped the mark; the handlers say what it really is now.
            UpdateAction(action);
        });
        // The table holds one row per id, so emplace doesn't meet an id twice.
        m_actions.emplace(id, action);
    }
}

CommandActions::~CommandActions() = default;

QAction* CommandActions::Action(unsigned id) const
{
    const auto found = m_actions.find(id);
    return found == m_actions.end() ? nullptr : found->second;
}

// The actions come in ascending id order, that of the map, and not in the order of the table's
// rows.
std::vector<QAction*> CommandActions::Actions() const
{
    std::vector<QAction*> actions;
    actions.reserve(m_actions.size());
    for (const auto& [id, action] : m_actions)
        actions.push_back(action);
    return actions;
}

void CommandActions::FillMenu(QMenu* menu, const std::vector<unsigned>& ids)
{
    for (const unsigned id : ids) {
        if (id == 0)
            menu->addSeparator();
        else if (QAction* action = Action(id))
            menu->addAction(action);
    }
    WatchMenu(menu);
}

void CommandActions::FillToolBar(QToolBar* toolBar, const std::vector<unsigned>& ids)
{
    for (const unsigned id : ids) {
        if (id == 0)
            toolBar->addSeparator();
        else if (QAction* action = Action(id))
            toolBar->addAction(action);
    }
}

void CommandActions::WatchMenu(QMenu* menu)
{
    // The mark on the menu keeps a second FillMenu or WatchMenu from adding another connection,
    // which would run the pass twice per show.
    if (menu->property("commandActionsWatched").toBool())
        return;
    menu->setProperty("commandActionsWatched", true);
    QObject::connect(menu, &QMenu::aboutToShow, m_owner.get(), [this, menu] { UpdateMenu(menu); });
}

void CommandActions::UpdateAll()
{
    for (const auto& [id, action] : m_actions)
        Apply(action, m_router.Update(id));
}

// Separators and actions made elsewhere are skipped: the id must be set and must lead back to this
// very action.
void CommandActions::UpdateAction(QAction* action)
{
    const unsigned id = CommandId(action);
    if (id != 0 && Action(id) == action)
        Apply(action, m_router.Update(id));
}

// Covers the menu's direct entries; the entry that opens a submenu isn't one of our actions, so a
// submenu needs its own watch.
void CommandActions::UpdateMenu(QMenu* menu)
{
    for (QAction* action : menu->actions())
        UpdateAction(action);
}

// Stopping keeps the timer for later use, and starting one that is already running restarts it
// with the new interval.
void CommandActions::StartIdleUpdates(int intervalMs)
{
    if (intervalMs <= 0) {
        if (m_pIdleTimer != nullptr)
            m_pIdleTimer->stop();
        return;
    }
    if (m_pIdleTimer == nullptr) {
        m_pIdleTimer = new QTimer(m_owner.get());
        QObject::connect(m_pIdleTimer, &QTimer::timeout, m_owner.get(), [this] { UpdateAll(); });
    }
    m_pIdleTimer->start(intervalMs);
}

bool CommandActions::IsIdleUpdating() const
{
    return m_pIdleTimer != nullptr && m_pIdleTimer->isActive();
}

unsigned CommandActions::CommandId(const QAction* action)
{
    return action == nullptr ? 0 : action->property(kCommandIdProperty).toUInt();
}

void CommandActions::Apply(QAction* action, const CommandUpdate& update)
{
    action->setEnabled(update.IsEnabled());
    if (const std::optional<bool> checked = update.GetChecked()) {
        // Qt ignores setChecked on an action that isn't checkable, so a Plain row whose handler
        // reports a mark becomes checkable first.
        if (!action->isCheckable())
            action->setCheckable(true);
        action->setChecked(*checked);
    } else if (action->isCheckable()) {
        // A target without a mark for it (or none at all) clears the mark.
        action->setChecked(false);
    }
    // Without a text from the handler the action keeps the one it last had; the tool tip and
    // status tip stay as built.
    if (const std::optional<QString> text = update.GetText())
        action->setText(*text);
}
