#pragma once

// The program's command rows (id, menu text, status-bar prompt and tool tip) and the menus and
// tool bars made of them by id; 0 is a separator.
#include "mfc/window/CommandTable.h"

#include <QString>

#include <vector>

inline constexpr unsigned ID_FILE_NEW = 57600;
inline constexpr unsigned ID_FILE_OPEN = 57601;
inline constexpr unsigned ID_FILE_PRINT_SETUP = 57606;
// The framework's print commands; the active chart view carries them out.
inline constexpr unsigned ID_FILE_PRINT = 57607;
inline constexpr unsigned ID_FILE_PRINT_DIRECT = 57608;
inline constexpr unsigned ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr unsigned ID_APP_EXIT = 57665;
inline constexpr unsigned ID_APP_ABOUT = 57664;
inline constexpr unsigned ID_HELP_INDEX = 57667;
inline constexpr unsigned ID_CONTEXT_HELP = 57669;
inline constexpr unsigned ID_HELP = 57670;
inline constexpr unsigned ID_DEFAULT_HELP = 57671;
inline constexpr unsigned ID_NEW_PROJECT = 35254;
inline constexpr unsigned ID_OPEN_PROJECT = 35253;
inline constexpr unsigned ID_INSERT_PROJECT = 35075;
inline constexpr unsigned ID_OPTIONS = 35150;
inline constexpr unsigned ID_CONFIGURE = 35145;
inline constexpr unsigned ID_HELP_CONTENTS = 35081;
inline constexpr unsigned ID_HELP_QUICK_START = 35247;
inline constexpr unsigned ID_HELP_TROUBLESHOOTING = 35246;
inline constexpr unsigned ID_VIEW_CHART_TOOLBAR = 35157;
inline constexpr unsigned ID_VIEW_WIZARDS_TOOLBAR = 35008;
inline constexpr unsigned ID_VIEW_PROJECT_EXPLORER = 35181;
inline constexpr unsigned ID_CONTROL_PANEL = 35162;
inline constexpr unsigned ID_MUTE_OUTPUTS = 35148;
inline constexpr unsigned ID_FAULT_INFORMATION = 35147;
inline constexpr unsigned ID_MEASURE_SPEAKERS = 35118;
inline constexpr unsigned ID_MEASURE_ROOM = 35149;
inline constexpr unsigned ID_FIRMWARE_UPGRADE = 35238;
inline constexpr unsigned ID_IMPORT_MEASUREMENT = 35249;
// The MDI frame's window commands, with the platform's ids.
inline constexpr unsigned ID_WINDOW_ARRANGE = 57649;
inline constexpr unsigned ID_WINDOW_CASCADE = 57650;
inline constexpr unsigned ID_WINDOW_TILE_HORZ = 57651;

// Every command of the main frame and the application.
CommandTable MainCommandTable();

struct MenuDefinition
{
    QString title;
    std::vector<unsigned> ids;
};

// The menu whose end lists the open windows.
inline constexpr char kWindowMenuTitle[] = "&Window";

// The menu bar, in order.
std::vector<MenuDefinition> MainMenus();
// The three tool bars.
std::vector<unsigned> StandardToolBar();
std::vector<unsigned> ChartToolsToolBar();
std::vector<unsigned> WizardsToolBar();
// The link menu of the status bar's link pane (menu 689).
std::vector<unsigned> LinkPopupMenu();

// The Window menu's list of the open windows: one item per window in the order given, numbered
// "&1 " to "&9 ", the active one checked; windows past the ninth are left out.
struct WindowListItem
{
    QString text;
    bool checked = false;
};
inline constexpr int kWindowListLength = 9;
std::vector<WindowListItem> WindowListItems(const std::vector<QString>& titles, int active);
