/*
 * Looks up the program's message texts by id and composes its names, version strings and window
 * titles. A static initialiser hands LoadMessage to CProgress, so that progress lines draw on the
 * same table.
 */
#include "halvane/Messages.h"

#include "halvane/LinkOwner.h"
#include "widgets/ProgressModel.h"

#include <cstdio>
#include <map>

namespace {
// Progress lines name their steps by the program's string ids.
[[maybe_unused]] const bool g_progressTexts =
    (CProgress::SetStringLoader([](unsigned id) { return LoadMessage(id); }), true);
} // namespace

std::string LoadMessage(UINT id)
{
    // Built on the first call rather than at start-up, so a lookup made while other static objects
    // are being initialised still finds the table ready.
    static const std::map<UINT, const char*> table = {
        {IDS_INVALID_LINK_TYPE, "An invalid link type was found.  Please ensure that it is set "
                                "to etiher USB or RS232.  Defaulting to RS232..."},
        {IDS_FIRST_RUN_COMMS, "The first time that you use Tavo Calibration, you should "
                              "configure communications with the Tavo.  Would you like to do "
                              "that now?"},
        {IDS_INSTALL_MICROPHONE,
         "Prior to performing a measurement, you should install a microphone calibration file "
         "from your installation CD. Would you like to do that now?"},
        {IDS_ALL_FILES, "All Files"},
        {IDS_DONT_SHOW, "DontShow%d"},
        {IDS_TITLE_CHART_TOOLS, "Chart Tools"},
        {IDS_TITLE_WIZARDS, "Wizards"},
        {IDS_TITLE_STANDARD, "Standard"},
        {IDS_TITLE_PROJECT_EXPLORER, "Project Explorer"},
    };
    const auto it = table.find(id);
    // An unknown id yields an empty string, not an error.
    return it != table.end() ? it->second : "";
}

std::string MakeApplicationName(const std::string& productName, int majorVersion)
{
    return productName + " V" + std::to_string(majorVersion);
}

std::string FormatVersion(const char* prefix, int major, int minor, int release, int build)
{
    char text[96];
    if (build != 0)
        std::snprintf(text, sizeof text, "%sv%d.%02d.%02d.%02d", prefix, major, minor, release,
                      build);
    else if (release != 0)
        std::snprintf(text, sizeof text, "%sv%d.%02d.%02d", prefix, major, minor, release);
    else
        std::snprintf(text, sizeof text, "%sv%d.%02d", prefix, major, minor);
    return text;
}

std::string MakeFrameTitle(const std::string& frameTitle, const std::string& projectName)
{
    return frameTitle + " - " + (projectName.empty() ? std::string(kNoProject) : projectName);
}

// Id 123 gives "DontShow123", the same form as the IDS_DONT_SHOW text; changing one without the
// other would make the two names differ.
std::string WarningFlagName(UINT messageId)
{
    return "DontShow" + std::to_string(messageId);
}
