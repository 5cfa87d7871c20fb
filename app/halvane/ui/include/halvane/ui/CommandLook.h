#pragma once

// How the commands look and are reached from the keyboard: the shortcut and the icon name of
// each row that has one, and the icons themselves, from the desktop's icon theme by their
// standard names or, where the theme has none, drawn for whatever size and pixel ratio is asked.
#include "mfc/window/CommandTable.h"

#include <QIcon>
#include <QKeySequence>
#include <QString>

#include <vector>

class CommandActions;

struct CommandLook
{
    unsigned id;
    QKeySequence shortcut; // empty: none
    const char* icon;      // standard icon name, or null
};

// Every command that has a shortcut or an icon; a command the table lacks is skipped.
const std::vector<CommandLook>& CommandLooks();
// Gives the rows of the table their shortcuts and icon names.
void AddCommandLooks(CommandTable& table);
// The icons of the actions' rows: the theme's, else the drawn one.
void ApplyCommandIcons(const CommandTable& table, CommandActions& actions);

// The theme's icon of that name, else the drawn one (null for a name nothing draws).
QIcon CommandIcon(const QString& name);
// Whether the program draws an icon of that name itself.
bool HasDrawnIcon(const QString& name);
QIcon DrawnIcon(const QString& name);
