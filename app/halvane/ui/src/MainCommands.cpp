/*
 * Holds the static description of the main window's commands: their texts, and the ids that make
 * up the menus, tool bars and link popup. CMainFrame builds its bars from such lists, while the
 * handlers for these ids are registered elsewhere, so a row here gives a command its words but no
 * behaviour. Menus and bars refer to commands by id, with 0 standing between groups.
 * WindowListItems is the one part computed at run time, for the Window menu.
 */
#include "halvane/ui/MainCommands.h"

#include "halvane/LinkOwner.h"
#include "tesk/ChartView.h"

namespace {

CommandInfo Row(unsigned id, const char* text, const char* promptAndTip,
                CommandKind kind = CommandKind::Plain)
{
    // Texts are read as UTF-8. The second string carries the longer prompt, then a newline and the
    // short tip; some rows, such as Print Setup, have no second part.
    return CommandInfo::FromString(id, QString::fromUtf8(text), QString::fromUtf8(promptAndTip),
                                   kind);
}

} // namespace

CommandTable MainCommandTable()
{
    // Rows marked Check are those whose update handlers set a tick, such as the tool bar toggles
    // and the link choices. The order of rows does not set the menu order, which comes from
    // MainMenus. A new command needs a row here, an id in a menu or bar if it should appear there,
    // and a handler in CAppCommands, CMainFrame or another command target.
    return CommandTable{
        Row(ID_FILE_NEW, "&New", "Create a new project\nNew"),
        Row(ID_FILE_OPEN, "&Open...", "Open a workspace or a project\nOpen"),
        Row(ID_NEW_PROJECT, "New &Project", "Add a new project to the workspace\nNew Project"),
        Row(ID_OPEN_PROJECT, "Open P&roject...", "Open a project\nOpen Project"),
        Row(ID_INSERT_PROJECT, "Insert Pro&ject ...", "Insert an existing project\nInsert Project"),
        Row(ID_FILE_PRINT, "Pr&int...", "Print the active document\nPrint"),
        Row(ID_FILE_PRINT_DIRECT, "&Quick Print",
            "Print the active document using current options\nQuick Print"),
        Row(ID_FILE_PRINT_PREVIEW, "Print Pre&view", "Display full pages\nPrint Preview"),
        Row(ID_FILE_PRINT_SETUP, "Print Set&up...", "Change the printer and printing options"),
        Row(ID_APP_EXIT, "E&xit", "Quit the application\nExit"),
        Row(ID_VIEW_CHART_TOOLBAR, "&Chart Tools", "Show or hide the Chart Tools tool bar",
            CommandKind::Check),
        Row(ID_VIEW_WIZARDS_TOOLBAR, "&Wizards", "Show or hide the Wizards tool bar",
            CommandKind::Check),
        Row(ID_VIEW_PROJECT_EXPLORER, "Project e&xplorer",
            "Show or hide the Project Explorer\nToggle Project Explorer", CommandKind::Check),
        Row(ID_CONTROL_PANEL, "Control &Panel", "Show the control panel\nControl Panel"),
        Row(ID_MUTE_OUTPUTS, "&Mute Outputs", "Mute the outputs of the Kwt\nMute Outputs",
            CommandKind::Check),
        Row(ID_FAULT_INFORMATION, "&Fault Information...", "Show the fault information of the Kwt"),
        Row(ID_MEASURE_SPEAKERS, "Measure &Speakers...", "Measure the speakers\nMeasure Speakers"),
        Row(ID_MEASURE_ROOM, "Measure &Room...", "Perform room measurement\nMeasure Room"),
        Row(ID_IMPORT_MEASUREMENT, "&Import Measurement...",
            "Import a measurement file\nImport Measurement"),
        Row(ID_FIRMWARE_UPGRADE, "&Upgrade Firmware...", "Upgrade the firmware of the Kwt"),
        Row(ID_CONFIGURE, "Configure &Tavo...", "Configure the Kwt\nConfigure"),
        Row(ID_OPTIONS, "&Configuration", "Change the program's options\nConfiguration"),
        Row(ID_LINK_DEBUG_WINDOW, "Show Link &Debug Window", "Show the link's traffic"),
        Row(ID_LINK_USB, "&USB", "Talk to the Kwt over USB", CommandKind::Check),
        Row(ID_LINK_RS232, "&RS232", "Talk to the Kwt over its serial port", CommandKind::Check),
        Row(ID_LINK_SUSPEND, "&Suspend", "Suspend communications with the Kwt", CommandKind::Check),
        Row(ID_HELP_CONTENTS, "&Contents", "Show the help contents"),
        Row(ID_HELP_QUICK_START, "&Quick Start", "Show the quick start"),
        Row(ID_HELP_TROUBLESHOOTING, "&Troubleshooting", "Show the troubleshooting help"),
        Row(ID_APP_ABOUT, "&About Halvane...", "Show the program's version\nAbout"),
        Row(ID_WINDOW_CASCADE, "&Cascade", "Arrange windows so they overlap\nCascade Windows"),
        Row(ID_WINDOW_TILE_HORZ, "&Tile", "Arrange windows as non-overlapping tiles\nTile Windows"),
        Row(ID_WINDOW_ARRANGE, "&Arrange Icons",
            "Arrange icons at the bottom of the window\nArrange Icons"),
    };
}

std::vector<MenuDefinition> MainMenus()
{
    // Menus appear in this order. CreateBars recognises the Window menu by comparing its title
    // with kWindowMenuTitle, so that entry has to keep using the constant for the open windows to
    // be listed.
    return {
        {"&File",
         {ID_FILE_NEW, ID_FILE_OPEN, 0, ID_NEW_PROJECT, ID_OPEN_PROJECT, ID_INSERT_PROJECT, 0,
          ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP, 0, ID_APP_EXIT}},
        {"&View", {ID_VIEW_CHART_TOOLBAR, ID_VIEW_WIZARDS_TOOLBAR, ID_VIEW_PROJECT_EXPLORER}},
        {"&Kwt",
         {ID_CONTROL_PANEL, ID_MUTE_OUTPUTS, ID_FAULT_INFORMATION, 0, ID_CONFIGURE,
          ID_FIRMWARE_UPGRADE}},
        {"&Measure", {ID_MEASURE_SPEAKERS, ID_MEASURE_ROOM, ID_IMPORT_MEASUREMENT}},
        {"&Link",
         {ID_OPTIONS, ID_LINK_DEBUG_WINDOW, 0, ID_LINK_USB, ID_LINK_RS232, ID_LINK_SUSPEND}},
        // The open windows are listed after these as the menu shows.
        {kWindowMenuTitle, {ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_ARRANGE}},
        {"&Help",
         {ID_HELP_CONTENTS, ID_HELP_QUICK_START, ID_HELP_TROUBLESHOOTING, 0, ID_APP_ABOUT}},
    };
}

std::vector<unsigned> StandardToolBar()
{
    // Quick Print is offered here and not in the File menu, which has the Print command with its
    // dialog instead.
    return {ID_FILE_NEW,      ID_FILE_OPEN,    0, ID_FILE_PRINT_DIRECT, 0,
            ID_CONTROL_PANEL, ID_MUTE_OUTPUTS, 0, ID_APP_ABOUT};
}

std::vector<unsigned> ChartToolsToolBar()
{
    // The chart's own rows come with the chart views' part of the table.
    return {ID_VIEW_PROJECT_EXPLORER, 0, ID_CHART_ADDPOINT};
}

std::vector<unsigned> WizardsToolBar()
{
    return {ID_MEASURE_SPEAKERS, ID_MEASURE_ROOM, ID_IMPORT_MEASUREMENT, ID_CONFIGURE};
}

std::vector<unsigned> LinkPopupMenu()
{
    // The same commands as the Link menu, without its separator; CMainFrame::ShowLinkMenu opens
    // them from the status bar.
    return {ID_OPTIONS, ID_LINK_DEBUG_WINDOW, ID_LINK_USB, ID_LINK_RS232, ID_LINK_SUSPEND};
}

std::vector<WindowListItem> WindowListItems(const std::vector<QString>& titles, int active)
{
    // Produces at most kWindowListLength items, in the order of the titles. An `active` of -1,
    // meaning no active window, matches no index and leaves all items unticked.
    std::vector<WindowListItem> items;
    for (int i = 0; i < static_cast<int>(titles.size()) && i < kWindowListLength; ++i) {
        // A '&' of the title is shown, not taken for the item's letter.
        QString title = titles[static_cast<std::size_t>(i)];
        // The doubling has to come before the number's own '&' is added: the title "A&B" at index
        // 0 becomes "&1 A&&B", shown as "1 A&B" with 1 as its letter.
        title.replace('&', QStringLiteral("&&"));
        // The title is filled in last, so a "%1" inside it is not taken for a placeholder.
        items.push_back({QStringLiteral("&%1 %2").arg(i + 1).arg(title), i == active});
    }
    return items;
}
