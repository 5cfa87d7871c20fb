#pragma once

// Every subsystem's commands in one place: each contributes its rows, the places of its
// commands in the menus and its tool bars through one function, and the program assembles
// them into one table before the main frame is made.
#include "halvane/ui/MainCommands.h"
#include "mfc/window/CommandTable.h"

#include <string>
#include <vector>

// The project document's commands.
inline constexpr unsigned ID_FILE_SAVE_PROJECT = 35251;
inline constexpr unsigned ID_FILE_SAVE_PROJECT_AS = 35252;
inline constexpr unsigned ID_CLOSE_PROJECT = 35255;
inline constexpr unsigned ID_CALIBRATE_SPEAKERS = 35122;
inline constexpr unsigned ID_VIEWER_WIZARD = 35250;
inline constexpr unsigned ID_LAUNCH_SETUP = 36003;
inline constexpr unsigned ID_LAUNCH_SPKRMEASUREWIZ = 36004;
inline constexpr unsigned ID_LAUNCH_CALIBRATE = 36005;
inline constexpr unsigned ID_LAUNCH_SAVE_CALIBRATION_PROFILE = 36008;
inline constexpr unsigned ID_LAUNCH_CONTROL_PANEL = 36009;
inline constexpr unsigned ID_LAUNCH_ROOMMEASUREWIZ = 36010;
inline constexpr unsigned ID_LAUNCH_TWEAK = 36011;
inline constexpr unsigned ID_LAUNCH_TWEAKVERIFY = 36012;

struct ToolBarDefinition
{
    std::string name; // object name, kept with the window layout
    QString title;
    std::vector<unsigned> ids;
};

// One subsystem's part. A menu whose title is already there gets these ids at its end.
struct CommandContribution
{
    CommandTable rows;
    std::vector<MenuDefinition> menus;
    std::vector<ToolBarDefinition> toolBars;
};

// The whole program's commands.
struct ProgramCommands
{
    CommandTable table;
    std::vector<MenuDefinition> menus;
    std::vector<ToolBarDefinition> toolBars;
};

// The parts of the main frame and application, the projects, and the chart views.
CommandContribution MainFrameCommands();
CommandContribution ProjectCommands();
CommandContribution ChartViewCommands();
// The Project Explorer's item commands and the workspace's own.
CommandContribution ExplorerCommands();
// The commands of an explorer item's popup menu (0 a separator).
std::vector<unsigned> ExplorerItemMenu(unsigned menuId);

// Every part in order; a later row with an id already there replaces it.
ProgramCommands AssembleCommands(const std::vector<CommandContribution>& parts);
// The program's table: every subsystem's contribution assembled.
ProgramCommands AllProgramCommands();
