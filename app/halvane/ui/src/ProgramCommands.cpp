/*
 * Builds the program's command table, menus and tool bars out of separate parts, and gives the
 * explorer its popup menus. Four functions each fill a CommandContribution; AllProgramCommands
 * passes them in a fixed order to AssembleCommands, which joins menus that have the same title. In
 * the id lists 0 stands for a separator. The functions here keep no state, so the order of the
 * parts decides where the items land.
 */
#include "halvane/ui/ProgramCommands.h"

#include "halvane/Messages.h"
#include "widgets/ui/TavoChartView.h"
#include "tesk/ChartView.h"
#include "workspace/WorkspaceDoc.h"
#include "workspace/ui/ProjectsView.h"

#include <algorithm>

namespace {

// The explorer's popup menus of the objects that have commands of their own.
constexpr unsigned kBoxCfgMenu = 1261;
constexpr unsigned kDesignMenu = 1220;
constexpr unsigned kMeasurementMenu = 1225;
constexpr unsigned kMicrophonesMenu = 1255;

// The texts are read as UTF-8. promptAndTip carries two strings in one, the prompt before the
// newline and the tool tip after it, as in "Close the active project\nClose".
CommandInfo Row(unsigned id, const char* text, const char* promptAndTip)
{
    return CommandInfo::FromString(id, QString::fromUtf8(text), QString::fromUtf8(promptAndTip));
}

} // namespace

CommandContribution MainFrameCommands()
{
    CommandContribution part;
    part.rows = MainCommandTable();
    part.menus = MainMenus();
    part.toolBars = {
        {"Standard", QString::fromStdString(LoadMessage(IDS_TITLE_STANDARD)), StandardToolBar()},
        {"ChartTools", QString::fromStdString(LoadMessage(IDS_TITLE_CHART_TOOLS)),
         ChartToolsToolBar()},
        {"Wizards", QString::fromStdString(LoadMessage(IDS_TITLE_WIZARDS)), WizardsToolBar()},
    };
    return part;
}

CommandContribution ProjectCommands()
{
    CommandContribution part;
    part.rows = CommandTable{
        Row(ID_FILE_SAVE_PROJECT, "&Save", "Save the active Project\nSave"),
        Row(ID_FILE_SAVE_PROJECT_AS, "Save &As...",
            "Save the active project with a new name\nSave As"),
        Row(ID_CLOSE_PROJECT, "&Close Project ...", "Close the active project\nClose"),
        Row(ID_CALIBRATE_SPEAKERS, "Calibrate / &Analyse Measurement...",
            "Run the speaker calibration wizard\nCalibrate Speakers"),
        Row(ID_VIEWER_WIZARD, "Viewer", "Run the viewer wizard\nViewer"),
        // The launch bar's buttons; their prompts are their names.
        Row(ID_LAUNCH_SETUP, "Set Up", "Configure the Kwt\nSet Up"),
        Row(ID_LAUNCH_SPKRMEASUREWIZ, "Measure Speakers", "Measure the speakers\nMeasure Speakers"),
        Row(ID_LAUNCH_CALIBRATE, "Calibrate", "Run the speaker calibration wizard\nCalibrate"),
        Row(ID_LAUNCH_SAVE_CALIBRATION_PROFILE, "Save Calibration Profile",
            "Save the calibration profile\nSave Calibration Profile"),
        Row(ID_LAUNCH_CONTROL_PANEL, "Control Panel", "Show the control panel\nControl Panel"),
        Row(ID_LAUNCH_ROOMMEASUREWIZ, "Measure &Room...", "Measure Room Response\nMeasure Room"),
        Row(ID_LAUNCH_TWEAK, "Tweak", "Tweak the calibration\nTweak"),
        Row(ID_LAUNCH_TWEAKVERIFY, "Tweak and Verify", "Tweak and verify the calibration\nVerify"),
    };
    // The leading 0 puts a separator between these items and those already in the menu. A title
    // must match the existing menu's exactly, ampersand included, or AssembleCommands makes a
    // second menu of it.
    part.menus = {
        {"&File", {0, ID_FILE_SAVE_PROJECT, ID_FILE_SAVE_PROJECT_AS, ID_CLOSE_PROJECT}},
        {"&Measure", {0, ID_CALIBRATE_SPEAKERS, ID_VIEWER_WIZARD}},
    };
    // This part offers the launch commands on its tool bar only, not in its menus.
    part.toolBars = {{"Launch",
                      QStringLiteral("Launch"),
                      {ID_LAUNCH_SETUP, ID_LAUNCH_SPKRMEASUREWIZ, ID_LAUNCH_CALIBRATE,
                       ID_LAUNCH_SAVE_CALIBRATION_PROFILE, ID_LAUNCH_CONTROL_PANEL,
                       ID_LAUNCH_ROOMMEASUREWIZ, ID_LAUNCH_TWEAK, ID_LAUNCH_TWEAKVERIFY}}};
    return part;
}

CommandContribution ChartViewCommands()
{
    CommandContribution part;
    MenuDefinition menu{QStringLiteral("&Chart"), {}};
    // row is a copy, so giving it a text below leaves the chart's own table unchanged.
    for (CommandInfo row : CChartView::ChartCommands().Rows()) {
        // Many chart rows have a prompt and tool tip only; the menu shows the shorter one.
        if (row.text.isEmpty())
            row.text = row.toolTip.isEmpty() ? row.prompt : row.toolTip;
        menu.ids.push_back(row.id);
        part.rows.Add(row);
    }
    // Splitting is the chart view's own command, next to the chart's.
    part.rows.Add(CommandInfo::FromString(
        ID_CHART_VIEW_SPLIT, QStringLiteral("S&plit"),
        QStringLiteral("Split the active window into panes\nSplit"), CommandKind::Check));
    // The split command gets a group of its own after a separator; the chart's items stand above
    // it in the order of their table.
    menu.ids.insert(menu.ids.end(), {0, ID_CHART_VIEW_SPLIT});
    part.menus = {menu};
    return part;
}

// Merges the parts in the order given. A menu seen for the first time is taken over whole, with
// any leading 0, so the part that founds a menu has to come before those that extend it. Rows and
// tool bars are added in turn.
ProgramCommands AssembleCommands(const std::vector<CommandContribution>& parts)
{
    ProgramCommands all;
    for (const CommandContribution& part : parts) {
        all.table.Add(part.rows);
        for (const MenuDefinition& menu : part.menus) {
            auto found =
                std::find_if(all.menus.begin(), all.menus.end(),
                             [&](const MenuDefinition& m) { return m.title == menu.title; });
            if (found != all.menus.end()) {
                // Exit stays the last item of its menu, under its separator.
                auto at = std::find(found->ids.begin(), found->ids.end(), ID_APP_EXIT);
                // Step back over the separator so that it stays with Exit: {A, 0, Exit} plus {0,
                // B} becomes {A, 0, B, 0, Exit}. Without Exit, at is the end and the items are
                // appended. The begin() test keeps at - 1 inside the list when Exit comes first.
                if (at != found->ids.end() && at != found->ids.begin() && *(at - 1) == 0)
                    --at;
                // A later part lands below an earlier one, so the File items of ExplorerCommands
                // follow those of ProjectCommands.
                found->ids.insert(at, menu.ids.begin(), menu.ids.end());
                continue;
            }
            // A new menu goes before Window and Help, which stay last.
            const auto isLast = [](const MenuDefinition& m) {
                return m.title == kWindowMenuTitle || m.title == "&Help";
            };
            // Window or Help itself is appended, so the two keep the order they arrive in. Another
            // menu goes before the first of them, or at the end while neither is there yet: Chart
            // added to File, Window, Help gives File, Chart, Window, Help.
            all.menus.insert(isLast(menu)
                                 ? all.menus.end()
                                 : std::find_if(all.menus.begin(), all.menus.end(), isLast),
                             menu);
        }
        for (const ToolBarDefinition& bar : part.toolBars)
            all.toolBars.push_back(bar);
    }
    return all;
}

CommandContribution ExplorerCommands()
{
    CommandContribution part;
    // Text after a tab, like the F2 of Rename, is by menu convention the shortcut shown beside the
    // item.
    part.rows = CommandTable{
        Row(ID_WORKSPACE_CLOSE, "Close Workspace", "Close the workspace\nClose"),
        Row(ID_WORKSPACE_SAVE, "Save Workspace", "Save the active document\nSave"),
        Row(ID_WORKSPACE_SAVE_AS, "Save Workspace As...",
            "Save the active document with a new name\nSave As"),
        Row(ID_ITEM_ADD_TO_TEMPLATE, "&Add to Active Calibration Template",
            "Add the current measurement to the active calibration template\nAdd to Template"),
        Row(ID_ITEM_VIEW, "&View", ""),
        Row(ID_ITEM_OPEN_TEMPLATE, "&Open...", "Open the selected template\nOpen"),
        Row(ID_ITEM_OPEN_BOXCFG, "&Open", "Open this configuration\nOpen"),
        Row(ID_WORKSPACE_INSTALL_MICROPHONE, "Install &Microphone ...",
            "Install microphone calibration data\nInstall Mic"),
        Row(ID_ITEM_RENAME, "&Rename\tF2", "Set the item name editable\nEdit Name"),
        Row(ID_ITEM_REMOVE_PROJECT, "&Remove Project", "Remove the selected project\nRemove"),
        Row(ID_ITEM_SET_ACTIVE_PROJECT, "Set as &Active Project...",
            "Make the selected project as the active project\nSet Active"),
        Row(ID_ITEM_CALIBRATE_ROOM, "Calibrate Room...",
            "Run the room calibration wizard\nCalibrate Room"),
        Row(ID_ITEM_SAMPLERATE_96K, "Set Samplerate to 96kHz", "Set Samplerate to 96kHz"),
        Row(ID_ITEM_SAMPLERATE_48K, "Set Samplerate to 48kHz", "Set Samplerate to 48kHz"),
        Row(ID_ITEM_DELETE, "&Delete\tDel", "Delete the selected item\nDelete"),
        Row(ID_EDIT_COPY, "&Copy\tCtrl+C", "Copy the selection and put it on the Clipboard\nCopy"),
        Row(ID_EDIT_PASTE, "&Paste\tCtrl+V", "Insert Clipboard contents\nPaste"),
    };
    part.menus = {{"&File", {0, ID_WORKSPACE_SAVE, ID_WORKSPACE_SAVE_AS, ID_WORKSPACE_CLOSE}},
                  {"&Measure", {0, ID_WORKSPACE_INSTALL_MICROPHONE}}};
    return part;
}

// Returns the ids of an explorer object's popup; each has its row in ExplorerCommands. A project
// gets only its own two commands, without the shared ones. An unknown menuId is not an error and
// gives just the shared items.
std::vector<unsigned> ExplorerItemMenu(unsigned menuId)
{
    if (menuId == kProjectMenu)
        return {ID_ITEM_SET_ACTIVE_PROJECT, ID_ITEM_REMOVE_PROJECT};
    // What only some objects' menus offer, above the commands every item has.
    std::vector<unsigned> menu;
    // Each list ends in 0 so that a separator parts it from the shared items. kBoxCfgMenu yields
    // Open, 0, View, 0, Copy, Paste, 0, Rename, Delete.
    switch (menuId) {
    case kBoxCfgMenu:
        menu = {ID_ITEM_OPEN_BOXCFG, 0};
        break;
    case kDesignMenu:
        menu = {ID_ITEM_OPEN_TEMPLATE, ID_ITEM_CALIBRATE_ROOM, 0};
        break;
    case kMeasurementMenu:
        menu = {ID_ITEM_SAMPLERATE_96K, ID_ITEM_SAMPLERATE_48K, 0};
        break;
    case kMicrophonesMenu:
        menu = {ID_WORKSPACE_INSTALL_MICROPHONE, 0};
        break;
    default:
        break;
    }
    // The zeros are written 0u because the elements of a braced list in a range-for must have one
    // type, and the ids are unsigned.
    for (unsigned id :
         {ID_ITEM_VIEW, 0u, ID_EDIT_COPY, ID_EDIT_PASTE, 0u, ID_ITEM_RENAME, ID_ITEM_DELETE})
        menu.push_back(id);
    return menu;
}

// MainFrameCommands comes first so that its menus are there to be extended and its tool bars head
// the list. Moving another part moves its items within the menus it shares.
ProgramCommands AllProgramCommands()
{
    return AssembleCommands(
        {MainFrameCommands(), ProjectCommands(), ChartViewCommands(), ExplorerCommands()});
}
