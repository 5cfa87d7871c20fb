#pragma once

// The actions of a command table: one QAction per row, run through a router, kept current by
// an update pass when a menu is about to show and on a short idle timer.
#include "mfc/command/CommandRouter.h"
#include "mfc/window/CommandTable.h"

#include <QAction>

#include <map>
#include <memory>
#include <vector>

class QActionGroup;
class QMenu;
class QTimer;
class QToolBar;

class CommandActions
{
public:
    // The router must outlive this object. The actions belong to this object.
    CommandActions(const CommandTable& table, const CommandRouter& router);
    ~CommandActions();
    CommandActions(const CommandActions&) = delete;
    CommandActions& operator=(const CommandActions&) = delete;

    // Null for an id that is not in the table.
    QAction* Action(unsigned id) const;
    std::vector<QAction*> Actions() const;

    // Fills a menu or tool bar with the actions of the ids in order; id 0 is a separator.
    // Ids that are not in the table are left out. A filled menu is updated before it shows.
    void FillMenu(QMenu* menu, const std::vector<unsigned>& ids);
    void FillToolBar(QToolBar* toolBar, const std::vector<unsigned>& ids);

    // Updates the menu's actions each time it is about to show.
    void WatchMenu(QMenu* menu);

    // The update pass over every action, or over one action.
    void UpdateAll();
    void UpdateAction(QAction* action);
    void UpdateMenu(QMenu* menu);

    // Runs UpdateAll every interval while the event loop runs; 0 stops it.
    void StartIdleUpdates(int intervalMs = 250);
    bool IsIdleUpdating() const;

    // The command id an action was made for, 0 for another action.
    static unsigned CommandId(const QAction* action);

private:
    void Apply(QAction* action, const CommandUpdate& update);

    const CommandRouter& m_router;
    std::unique_ptr<QObject> m_owner; // parent of the actions, groups and timer
    std::map<unsigned, QAction*> m_actions;
    std::map<int, QActionGroup*> m_groups;
    QTimer* m_pIdleTimer = nullptr;
};
