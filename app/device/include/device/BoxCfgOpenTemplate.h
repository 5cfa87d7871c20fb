#pragma once

// Finding the calibration templates the speakers of a configuration's profile were designed
// in, letting the user pick among them, and opening them; a missing template of the selected
// speaker may be re-created from its correction.
#include "device/BoxCfgTemplate.h"

#include <functional>

class CSelectDlgModel;

inline constexpr char kSelectTemplatesCaption[] = "Select the template(s) to open";
inline constexpr char kTemplatesMissingSelectSpeaker[] =
    "Not all calibration templates can be found. If you wish to\nre-create a template select "
    "the speaker and try again?";
inline constexpr char kSelectedMeasurementRemoved[] =
    "The measurement for the selected speaker has be removed.\nNo design has been found, none "
    "can be created.";
inline constexpr char kNotAllTemplatesRecreate[] =
    "Not all calibration templates can be found. Do you\nwish to re-create from the selected "
    "speaker?";
inline constexpr char kNoTemplatesRecreate[] =
    "No calibration templates can be found. Do you\nwish to re-create from the selected speaker?";

// The template holding a correction link to the correction, searched among the templates of
// the crossover configuration of the given type; null when the walk fails or finds none.
com::ComPtr<ISpkrEQDesign> FindCorrectionTemplate(ICorrection* correction, LONG configType);

// Opens or activates the template's design window in the project document it belongs to.
void OpenTemplateDesign(IUnknown* design);

struct OpenTemplateHooks
{
    // Shows the list (already filled and titled); true on OK.
    std::function<bool()> choose;
    // Opens one template; OpenTemplateDesign when unset.
    std::function<void(IUnknown*)> open;
};

// Lists into `list` the template of the selected speaker (ticked) and those of the profile's
// corrected speakers, tells the user what is missing and offers re-creation, then opens one
// listed template at once or the ticked ones of the list. Either the profile or the selected
// speaker may be null. Data-model errors are thrown.
void OpenConfigTemplates(IBoxCfg* config, IBoxCfgBank* profile, IBoxCfgSpkr* selected,
                         CSelectDlgModel& list, ITemplateNumerics& numerics,
                         const OpenTemplateHooks& hooks);
