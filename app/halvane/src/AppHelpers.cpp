/*
 * Free functions that turn a request or an object into a small answer: a help command, a help page
 * path, the outcome of a file prompt, or a popup menu id. They do not call one another and change
 * no shared state. Input that matches nothing gives an empty optional, the index page or 0, so
 * callers handle "no answer" as a plain value.
 */
#include "halvane/AppHelpers.h"

#include "com/Unknown.h"
#include "pelmo/TypeLib.h"
#include "pelmo/classes/ClassIids.h"

#include <algorithm>
#include <filesystem>

std::optional<HelpRequest> MapHelpCommand(UINT helpCommand, std::uintptr_t data)
{
    switch (helpCommand) {
    case HELP_CONTEXT:
        return HelpRequest{HH_HELP_CONTEXT, data};
    case HELP_INDEX:
        return HelpRequest{HH_DISPLAY_TOC, 0};
    case HELP_FINDER:
        return HelpRequest{HH_DISPLAY_INDEX, 0};
    default:
        return std::nullopt;
    }
}

// The help folder is looked up beside the executable: "/opt/app/prog" gives
// "/opt/app/help/index.htm" for a topic other than the two named ones.
std::string HelpTopicPath(const std::string& executablePath, HelpTopic topic)
{
    const char* page = topic == HelpTopic::QuickStart        ? "Misc/Quick_Start.htm"
                       : topic == HelpTopic::Troubleshooting ? "Appendix/Trouble_Shooting.htm"
                                                             : "index.htm";
    return (std::filesystem::path(executablePath).parent_path() / "help" / page).string();
}

// 1 stands for a workspace, 2 for a project and 0 for neither. With both kinds offered, filter 1
// gives 1 and another filter gives 2; with projects alone, filter 1 gives 2.
int PromptResult(UINT kinds, int filter, bool accepted)
{
    if (!accepted)
        return 0;
    if ((kinds & kPromptWorkspace) != 0) {
        if (filter == 1)
            return 1;
        return (kinds & kPromptProject) != 0 ? 2 : 0;
    }
    if ((kinds & kPromptProject) != 0 && filter == 1)
        return 2;
    return 0;
}

UINT ItemPopupMenu(IUnknown* item)
{
    if (item == nullptr)
        return 0;
    struct Row
    {
        const IID* iid;
        UINT menu;
    };
    // The first interface the item answers decides the menu, so row order matters. The last two
    // rows catch an item only when no row above them did.
    static const Row rows[] = {
        {&IID_IBoxCfg, 1261},
        {&IID_IBoxCfgs, 1263},
        {&IID_IRoomEQ, 1220},
        {&IID_ICorrections, 1217},
        {&IID_IExpMeasureLink, 1225},
        {&IID_IExpMeasureLinks, 1226},
        {&IID_IMeasurement, 1225},
        {&IID_IMeasurements, 1226},
        {&IID_ISpkrEQDesign, 1220},
        {&IID_ISpkrMeasureLinks, 106},
        {&IID_ISpkrCorrectionLinks, 106},
        {&IID_ICrossoverConfigs, 1258},
        {&IID_IMicrophone, 1256},
        {&IID_IMicrophones, 1255},
        {&IID_ISpkrEQConfig, 1233},
        {&IID_ISpkrEQConfigs, 1235},
        {&IID_ISpeakerEQ, 1233},
        {&IID_ISpeakerEQs, 1236},
        {&IID_IModelConfig, 1228},
        {&IID_IModelConfigs, 1229},
        {&IID_IModels, 1230},
        {&IID_IManufacturers, 1224},
        {&IID_IProject, 1231},
        {&IID__Collection, 1269},
        {&IID__Collectable, 1227},
    };
    for (const Row& row : rows) {
        IUnknown* answered = nullptr;
        if (SUCCEEDED(item->QueryInterface(*row.iid, reinterpret_cast<void**>(&answered))) &&
            answered != nullptr) {
            // A successful query hands over a reference; only the fact of the answer is needed, so
            // it is given back at once.
            answered->Release();
            return row.menu;
        }
    }
    return 0;
}
