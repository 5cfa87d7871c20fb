#pragma once

// The rules of the new-configuration wizard without its windows: whether to warn before it
// opens, the pages it skips when opened for an object, the name page's mode list and buttons,
// which tree items the existing-configuration choice offers, and the creation of the
// configuration with its mode in every profile.
#include "link/BoxInfo.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"

#include "com/Unknown.h"

#include <optional>
#include <string>
#include <vector>

inline constexpr UINT IDS_BOXCFG_CONNECT_FIRST = 51484;
inline constexpr char kBoxCfgConnectFirst[] =
    "To calculate optimum correction filters it is recommended that you connect to a Tavo before "
    "calculating any corrections. Are you sure you want to continue?";
inline constexpr char kBoxCfgWizardCaption[] = "Tavo Configuration Wizard";
inline constexpr char kBoxCfgWizardWelcome[] =
    "Welcome to the Tavo configuration wizard.   This wizard will guide you through the process "
    "of configuring your Tavo profile filters, or loading existing configurations you may have "
    "done earlier.";
inline constexpr char kBoxCfgWizardProjectPrompt[] =
    "The configurations must be linked to a project.  Please select the project where you wish "
    "to store this configuration.";
inline constexpr char kBoxCfgWizardQuestion[] =
    "Do you wish to create a new Tavo configuration, or load one you created earlier?";
inline constexpr char kBoxCfgWizardNewChoice[] = "Create a new Tavo configuration";
inline constexpr char kBoxCfgWizardExistingChoice[] = "Load an existing Tavo configuration";
inline constexpr char kBoxCfgWizardTreeLabel[] = "Select from the existing Tavo configurations";
inline constexpr char kBoxCfgWizardNameText[] =
    "Each Tavo configuration is identified by a 'name' and a 'mode'. Please choose an appropriate "
    "name and a the mode that closest describes your speaker configuration.";
inline constexpr char kBoxCfgWizardCreate[] = "&Create";
inline constexpr const char* kBoxCfgWizardFinishTexts[] = {
    "The initial configuration of the Tavo is complete. Please double click on the speaker "
    "filters to choose the appropriate corrections or crossovers.",
    "You can change the profile that will be saved to the Tavo by selecting the toolbar buttons "
    "at the top of the Kwt comfiguration window.",
    "When you have finished configuring the box, click on the 'Save all to Tavo' icon to send "
    "the calibration settings to a connected Kwt.",
    "Please click Finish to begin configuring your Tavo",
};

class CBoxCfgWizModel
{
public:
    // The pages in the order added; the new-or-existing page is the one that may be skipped.
    enum Page { ProjectPage = 0, OldNewPage = 1, NamePage = 2, FinishPage = 3 };

    // No device has answered yet, or it runs its safe-mode firmware.
    static bool NeedsConnectWarning(const CBoxInfo& cached, bool safeMode);
    // Hardware version 14 can only load a configuration made earlier.
    static bool OnlyExistingConfigurations(int hardwareVersion) { return hardwareVersion == 14; }

    // The page Next (Back) goes to from `index` (-1 the active one), none past either end;
    // opened for an object, the new-or-existing page is passed over both ways.
    static std::optional<int> NextPage(int index, int active, int count, bool openedForObject);
    static std::optional<int> PrevPage(int index, int active, int count, bool openedForObject);

    // The mode list; an entry's index is the PQBoxMode written. Model version 1 shows the
    // tri-amp entry without text.
    static std::vector<std::string> ModeEntries(int modelVersion);
    // The entry preselected by the speaker configuration last chosen in the measurement and
    // calibration wizards (1 single-amp, 2 bi-amp, 3 tri-amp); -1 for none.
    static int PreselectedMode(int lastSpeakerConfig);
    // Back always; Next too once there is a name and a mode.
    static unsigned NameButtons(const std::string& name, int modeSelection);

    // The tree's item flags for the existing-configuration choice.
    static BYTE BoxCfgTreeFilter(IUnknown* item);

    // "Tavo Configuration %d" with a number no configuration of the project uses. Data-model
    // failures throw _com_error.
    static std::string NewConfigurationName(IProject* project);
    // Adds the configuration and puts the mode into every profile. Data-model failures throw
    // _com_error; what was made before the failure stays.
    static com::ComPtr<IBoxCfg> CreateConfiguration(IProject* project, const std::string& name,
                                                    int mode);
};
