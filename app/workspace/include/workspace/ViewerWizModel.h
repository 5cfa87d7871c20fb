#pragma once

// What the viewer wizard decides without its windows: which data-model items its tree offers,
// the destinations its last page lists, and where the chosen items go on Finish.
#include "com/Unknown.h"
#include "pelmo/BaseInterfaces.h"
#include "win/WinTypes.h"

#include <string>
#include <vector>

class CTavoViewerSubDoc;
class CWorkspaceDoc;

inline constexpr char kViewerWizNewViewer[] = "New Viewer";
inline constexpr char kViewerWizControlPanel[] = "Control-Panel Equalizer";
inline constexpr char kViewerWizDestinationFormat[] = "Viewer (%d)";
inline constexpr char kViewerWizNoControlPanel[] = "Problem Loading Data into Equaliser";

struct ViewerWizDestination
{
    std::string text;
    // The open viewer's number; -1 for the first two destinations.
    int viewer = -1;
};

// Where Finish sends the chosen items; the window layer does the work.
class IViewerWizSite
{
public:
    // Null while the control panel has no viewer.
    virtual CTavoViewerSubDoc* ControlPanelViewer() = 0;
    virtual void ShowControlPanel() = 0;
    // A new viewer with its window shown; null when no window could be made.
    virtual CTavoViewerSubDoc* NewViewer() = 0;
    // The open viewer of that number, null once it has gone.
    virtual CTavoViewerSubDoc* FindViewer(int number) = 0;
    virtual void AddItem(CTavoViewerSubDoc& viewer, _Collectable* item) = 0;

protected:
    ~IViewerWizSite() = default;
};

enum class ViewerWizOutcome {
    ControlPanel,   // the items went to the control panel's viewer
    NoControlPanel, // the error was shown, nothing added
    NewViewer,      // a new viewer opened (blank without items)
    OpenViewer,     // the items went to a viewer already open
    Nothing,        // no window could be made, or the viewer chosen has gone
};

class CViewerWizModel
{
public:
    enum { kNewViewerIndex = 0, kControlPanelIndex = 1, kFirstOpenViewerIndex = 2 };

    // The tree's flags for an item: the first kind in the wizard's order that it answers.
    static BYTE ItemFilter(IUnknown* object);

    // "New Viewer", "Control-Panel Equalizer", then each open viewer of the workspace in
    // number order, except viewer 0 (the control panel's own).
    static std::vector<ViewerWizDestination> Destinations(const CWorkspaceDoc* workspace);
    static int InitialSelection(bool preselectNewViewer)
    {
        return preselectNewViewer ? kNewViewerIndex : kControlPanelIndex;
    }
    // Without chosen items there is nothing to direct: the destination choice is hidden.
    static bool ShowsDestinations(std::size_t chosenCount) { return chosenCount > 0; }

    // A link item stands for its target.
    static com::ComPtr<_Collectable> Resolve(_Collectable* item);

    // `index` into `destinations`; without items a blank new viewer opens whatever is selected.
    static ViewerWizOutcome Finish(int index, const std::vector<ViewerWizDestination>& destinations,
                                   const std::vector<com::ComPtr<_Collectable>>& items,
                                   IViewerWizSite& site);
};
