/*
 * Decides what a wizard for sending tree items to a viewer shows, offers and does. ItemFilter
 * picks the tree flags for an object, Destinations lists the possible targets, and Finish adds the
 * chosen items to the selected one through the site. The index given to Finish refers to the list
 * that Destinations built, so the order of that list and the index constants must stay in step.
 */
#include "workspace/ViewerWizModel.h"

#include "workspace/PelmTreeModel.h"
#include "workspace/PelmTreeObjects.h"
#include "workspace/WorkspaceDoc.h"

#include "com/Variant.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/RoomInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/MessageSink.h"

#include <cstdio>

namespace {

// The fold stops at the first interface the object answers.
template <class... Interfaces> bool AnswersAny(IUnknown* object)
{
    return (pelm_tree::Answers<Interfaces>(object) || ...);
}

std::string DestinationText(int number)
{
    char text[32];
    std::snprintf(text, sizeof text, kViewerWizDestinationFormat, number);
    return text;
}

} // namespace

// The tests run from top to bottom and the first match wins, so an object that answers interfaces
// from two groups gets the flags of the earlier one. Moving a group can therefore change the tree.
// An object that matches no group falls through to the last line.
BYTE CViewerWizModel::ItemFilter(IUnknown* object)
{
    using namespace pelm_tree;
    if (AnswersAny<IExperiments, IData, IBoxCfgs, ISpkrMeasureLinks>(object))
        return 0;
    if (AnswersAny<ISpeakerEQs, IRoomEQs, ICrossoverConfigs>(object))
        return kPelmTreeShow | kPelmTreeDescend;
    if (AnswersAny<IRoomPosition>(object))
        return kPelmTreeShow | kPelmTreeActiveCheck;
    if (AnswersAny<IRoomEQ, ISpkrEQConfig, ISpkrEQDesign>(object))
        return kPelmTreeShow | kPelmTreeDescend | kPelmTreeActiveCheck;
    if (AnswersAny<ISpeakerEQ, ISpkrEQConfigs, ICorrections, IMeasurements, IRoomCorrectionGroups,
                   IRoomPositions, IRoomMeasurements>(object))
        return kPelmTreeDescend | kPelmTreeActiveCheck;
    if (AnswersAny<_Root, ISpkrEQDesigns, ISpkrCorrectionGroups, ISpkrCorrectionLinks,
                   ICrossoverConfig>(object))
        return kPelmTreeDescend;
    return kPelmTreeShow | kPelmTreeKeepEmpty | kPelmTreeDescend | kPelmTreeActiveCheck;
}

std::vector<ViewerWizDestination> CViewerWizModel::Destinations(const CWorkspaceDoc* workspace)
{
    // A new viewer sits at index 0 and the control panel at 1, so open viewers start at 2.
    std::vector<ViewerWizDestination> list{{kViewerWizNewViewer}, {kViewerWizControlPanel}};
    if (workspace == nullptr)
        return list;
    for (int i = 0; i < workspace->GetViewerCount(); ++i) {
        CTavoViewerSubDoc* viewer = nullptr;
        const int number = workspace->GetViewer(i, &viewer);
        // Viewers numbered 0 are left out, so a place in this list can't be turned back into a
        // workspace viewer index.
        if (number != 0)
            list.push_back({DestinationText(number), number});
    }
    return list;
}

// Gives the item itself when it is no link or its target can't be read. A link whose target is not
// a _Collectable gives null, and Finish skips it.
com::ComPtr<_Collectable> CViewerWizModel::Resolve(_Collectable* item)
{
    com::ComPtr<_Collectable> resolved(item);
    LONG link = 0;
    if (item != nullptr && SUCCEEDED(item->get_IsLink(&link)) && link) {
        com::ComVariant target;
        if (SUCCEEDED(item->get_LinkDispatch(&target)) && target.vt == VT_DISPATCH)
            resolved = com::QueryAs<_Collectable>(target.pdispVal);
    }
    return resolved;
}

ViewerWizOutcome CViewerWizModel::Finish(int index,
                                         const std::vector<ViewerWizDestination>& destinations,
                                         const std::vector<com::ComPtr<_Collectable>>& items,
                                         IViewerWizSite& site)
{
    const auto addAll = [&](CTavoViewerSubDoc& viewer) {
        for (const auto& item : items)
            if (const auto resolved = Resolve(item.Get()))
                site.AddItem(viewer, resolved.Get());
    };
    if (!items.empty() && index == kControlPanelIndex) {
        CTavoViewerSubDoc* panel = site.ControlPanelViewer();
        if (panel == nullptr) {
            AfxMessageBox(kViewerWizNoControlPanel, MB_OK | MB_ICONERROR);
            return ViewerWizOutcome::NoControlPanel;
        }
        addAll(*panel);
        site.ShowControlPanel();
        return ViewerWizOutcome::ControlPanel;
    }
    if (!items.empty() && index >= kFirstOpenViewerIndex &&
        index < static_cast<int>(destinations.size())) {
        // Looked up by number: the viewer may have closed while the page was open.
        CTavoViewerSubDoc* viewer =
            site.FindViewer(destinations[static_cast<std::size_t>(index)].viewer);
        // A viewer that has gone ends the wizard without falling back to a new one.
        if (viewer == nullptr)
            return ViewerWizOutcome::Nothing;
        addAll(*viewer);
        return ViewerWizOutcome::OpenViewer;
    }
    // Reached for the first destination, for an index outside the list, and for an empty item list
    // whatever destination was chosen; the last case opens an empty viewer.
    CTavoViewerSubDoc* viewer = site.NewViewer();
    if (viewer == nullptr)
        return ViewerWizOutcome::Nothing;
    addAll(*viewer);
    return ViewerWizOutcome::NewViewer;
}
