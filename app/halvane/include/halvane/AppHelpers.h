#pragma once

// Small services of the application: the help command mapping, the file prompt's answer, the
// banner's layout and the popup menu of a data-model item.
#include "widgets/BannerLayout.h"
#include "tesk/ChartTypes.h"
#include "win/WinTypes.h"

#include <cstdint>
#include <optional>
#include <string>

inline constexpr UINT HELP_CONTEXT = 1;
inline constexpr UINT HELP_INDEX = 3;
inline constexpr UINT HELP_FINDER = 11;
inline constexpr UINT HH_DISPLAY_TOPIC = 0;
inline constexpr UINT HH_DISPLAY_TOC = 1;
inline constexpr UINT HH_DISPLAY_INDEX = 2;
inline constexpr UINT HH_HELP_CONTEXT = 15;

struct HelpRequest
{
    UINT command;
    std::uintptr_t data; // the context id, or 0
};

// The help viewer's command for a help-system command; nothing for the others.
std::optional<HelpRequest> MapHelpCommand(UINT helpCommand, std::uintptr_t data);

// The program's own help: pages beside the program, one per window, with the contents and the
// two topics the Help menu names.
enum class HelpTopic { Contents, QuickStart, Troubleshooting };
// The topic's page for the program at `executablePath`: its folder, "help", then the page.
std::string HelpTopicPath(const std::string& executablePath, HelpTopic topic);

inline constexpr UINT kPromptWorkspace = 1;
inline constexpr UINT kPromptProject = 2;
inline constexpr UINT kPromptOpen = 4;

// The kind of file chosen: 1 workspace, 2 project, 0 none; `filter` counts from 1 in the order
// the filters were added (workspace, project, then "All Files"). Cancel gives 0.
int PromptResult(UINT kinds, int filter, bool accepted);

// The popup menu of a data-model item by the first interface it supports, 0 for none.
struct IUnknown;
UINT ItemPopupMenu(IUnknown* item);
