/*
 * Finds the design templates from which the corrections of a configuration were made, and opens
 * them. OpenConfigTemplates gathers them in a list, the selected speaker's first and then those of
 * the profile's other corrected speakers. FindCorrectionTemplate does the search, by walking the
 * links of a correction up to the design that owns them. If templates are missing and the selected
 * speaker has none, the user may have one recreated. OpenListed then opens a single result
 * directly or lets the user choose among several.
 */
#include "device/BoxCfgOpenTemplate.h"

#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/ComError.h"
#include "shell/DataModelHelpers.h"
#include "shell/MessageSink.h"
#include "workspace/ProjectDoc.h"
#include "workspace/SelectDlgModel.h"
#include "workspace/WorkspaceDoc.h"

namespace {

struct TemplateSearch
{
    // Both the result of the walk and its stop flag: once it is set, the callback asks for the
    // walk to end.
    com::ComPtr<ISpkrEQDesign> design;
};

// A link to the correction: correction link, its links, its group, the groups, the template.
int TakeTemplateOfLink(_Collectable* item, void* user)
{
    auto& search = *static_cast<TemplateSearch*>(user);
    if (search.design)
        return kWalkStop;
    const auto link = com::QueryAs<ISpkrCorrectionLink>(item);
    // Items of other kinds are passed over, and the walk goes on.
    if (!link)
        return 0;
    com::ComPtr<ISpkrCorrectionLinks> links;
    com::ComPtr<ISpkrCorrectionGroup> group;
    com::ComPtr<ISpkrCorrectionGroups> groups;
    // Climbs one parent at a time, and a break anywhere in the chain counts as "not this link".
    // The order matters, because each call needs the pointer fetched just before it.
    if (FAILED(link->get_Parent(links.Put())) || !links || FAILED(links->get_Parent(group.Put())) ||
        !group || FAILED(group->get_Parent(groups.Put())) || !groups ||
        FAILED(groups->get_Parent(search.design.Put())))
        search.design.Release();
    return search.design ? kWalkStop : 0;
}

// Has two results. Null with a filled correction means that the template is missing; null with an
// empty one means there was nothing to look for. OpenConfigTemplates tells these cases apart.
com::ComPtr<ISpkrEQDesign> TemplateOf(IBoxCfgSpkr* speaker, com::ComPtr<ICorrection>* correction)
{
    ThrowIfFailed(speaker->get_Correction(correction->Put()));
    if (!*correction)
        return nullptr;
    LONG type = 0;
    ThrowIfFailed(speaker->get_ConfigID(&type));
    return FindCorrectionTemplate(correction->Get(), type);
}

// Lets the object decide, since two different interface pointers may stand for one object. A null
// on either side gives false, so without a selected template nothing counts as a duplicate.
bool SameObject(IUnknown* a, IUnknown* b)
{
    const auto item = com::QueryAs<_Collectable>(a);
    LONG same = 0;
    return item && b && SUCCEEDED(item->IsSame(b, &same)) && same;
}

void OpenListed(CSelectDlgModel& list, const OpenTemplateHooks& hooks)
{
    const auto open = [&](IUnknown* design) {
        if (hooks.open)
            hooks.open(design);
        else
            OpenTemplateDesign(design);
    };
    // With one entry there is nothing to choose, so it opens even if it was added unchecked.
    if (list.Count() == 1) {
        open(list.GetItem(0).Get());
        return;
    }
    // No chooser counts the same as a cancelled choice: nothing is opened.
    if (list.Count() == 0 || !hooks.choose || !hooks.choose())
        return;
    // Goes through the checked entries by number and ends at the first null.
    for (int n = 0; com::ComPtr<IUnknown> design = list.GetCheckedItem(n); ++n)
        open(design.Get());
}

} // namespace

// Looks among the designs of the crossover configuration that matches configType. A step that
// fails or yields null gives a null result, not an exception.
com::ComPtr<ISpkrEQDesign> FindCorrectionTemplate(ICorrection* correction, LONG configType)
{
    if (!correction)
        return nullptr;
    com::ComPtr<IProject> project;
    com::ComPtr<ICrossoverConfigs> crossovers;
    com::ComPtr<ICrossoverConfig> crossover;
    com::ComPtr<ISpkrEQDesigns> designs;
    com::ComPtr<IUnknown> members;
    if (FAILED(correction->get_Root(project.Put())) || !project ||
        FAILED(project->get_CrossoverConfigs(crossovers.Put())) || !crossovers ||
        crossovers->get_Item(configType, crossover.Put()) != S_OK || !crossover ||
        FAILED(crossover->get_SpkrEQDesigns(designs.Put())) || !designs ||
        FAILED(designs->get__NewEnum(members.Put())) || !members)
        return nullptr;
    TemplateSearch search;
    if (!ForEachCollectionItem(correction, TakeTemplateOfLink, members.Get(), &search))
        return nullptr;
    return search.design;
}

// Does nothing if the design isn't a collectable item, no workspace exists or its project has no
// open document. A failure to read the root is thrown.
void OpenTemplateDesign(IUnknown* design)
{
    const auto item = com::QueryAs<_Collectable>(design);
    CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
    if (!item || !workspace)
        return;
    com::ComPtr<_Root> root;
    ThrowIfFailed(item->get_RootBase(root.Put()));
    if (CProjectDoc* project = root ? workspace->FindProjectDoc(root) : nullptr)
        project->OpenDesign(design);
}

// Either of profile and selected may be null, and its part is then left out. Failing model calls
// are thrown before anything is opened.
void OpenConfigTemplates(IBoxCfg* config, IBoxCfgBank* profile, IBoxCfgSpkr* selected,
                         CSelectDlgModel& list, ITemplateNumerics& numerics,
                         const OpenTemplateHooks& hooks)
{
    list.SetTitle(kSelectTemplatesCaption);
    bool allFound = true;
    com::ComPtr<ISpkrEQDesign> selectedTemplate;
    com::ComPtr<ICorrection> selectedCorrection;
    if (selected) {
        selectedTemplate = TemplateOf(selected, &selectedCorrection);
        // Checked from the start, unlike the entries added later.
        if (selectedTemplate)
            list.AddItem(selectedTemplate.Get(), true);
        else if (selectedCorrection)
            allFound = false;
    }

    if (profile) {
        com::ComPtr<IBoxCfgSpkrs> speakers;
        ThrowIfFailed(profile->get_Spkrs(speakers.Put()));
        LONG count = 0;
        ThrowIfFailed(speakers->get_Count(&count));
        for (LONG i = 1; i <= count; ++i) {
            com::ComPtr<IBoxCfgSpkr> speaker;
            ThrowIfFailed(speakers->get_Item(i, speaker.Put()));
            com::ComPtr<ICorrection> correction;
            LONG mode = 0;
            ThrowIfFailed(speaker->get_Correction(correction.Put()));
            ThrowIfFailed(speaker->get_Mode(&mode));
            // A speaker may hold a correction while working in another mode; it then plays no part
            // and doesn't count as missing.
            if (!correction || mode != PQ_FM_CORRECTION)
                continue;
            const com::ComPtr<ISpkrEQDesign> design = TemplateOf(speaker.Get(), &correction);
            if (!design)
                allFound = false;
            else if (!SameObject(design.Get(), selectedTemplate.Get()))
                list.AddItem(design.Get(), false); // the list holds each template once
        }
    }

    // Missing templates of other speakers are passed over in silence when the selected speaker has
    // one.
    if (!allFound && !selectedTemplate) {
        com::ComPtr<IMeasurement> measurement;
        // A measurement that was removed cannot be reached: the correction answers an error.
        if (selectedCorrection && FAILED(selectedCorrection->get_Measurement(measurement.Put())))
            measurement.Release();
        if (!selectedCorrection) {
            AfxMessageBox(kTemplatesMissingSelectSpeaker, MB_OK);
        } else if (!measurement) {
            AfxMessageBox(kSelectedMeasurementRemoved, MB_OK);
        } else if (AfxMessageBox(list.Count() > 0 ? kNotAllTemplatesRecreate : kNoTemplatesRecreate,
                                 MB_YESNO | MB_ICONQUESTION) == IDYES &&
                   profile) {
            // Reached with a profile, a correction and a measurement at hand, and after the user
            // agreed. A null result leaves the list as it was.
            if (const auto made =
                    RecreateTemplate(config, profile, selectedCorrection.Get(), numerics))
                list.AddItem(made.Get(), false);
        }
    }
    OpenListed(list, hooks);
}
