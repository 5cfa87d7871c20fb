/*
 * Keeps the charts of one design item in step with the data model and with the frame that shows
 * them. Charts sit in a vector indexed by slot: fixed charts first, then one per correction group
 * from kFirstCorrectionSlot on, and a slot may be null. SyncPlots compares the model's links and
 * correction groups with what is plotted, then removes, renames and adds plots, charts and tabs.
 * Refresh brackets a reload with the update depth, the project's event switch and the charts'
 * notification, in that order, and undoes them in reverse. The remaining methods manage the
 * frame's life, read and set pens for the archive, and connect to the model's events.
 */
#include "design/Design.h"
#include "widgets/WaitCursorHook.h"

#include "design/DesignRules.h"

#include "pelmo/classes/RootInterfaces.h"
#include "shell/ComError.h"
#include "shell/SmallHelpers.h"
#include "shell/WorkerNotify.h"
#include "workspace/DragBlock.h"
#include "workspace/WindowState.h"
#include "workspace/WorkspaceDoc.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

namespace {

// SyncPlots uses this to keep a measurement with a zero id from counting as a match in its set of
// wanted ids.
bool IsZero(const GUID& id)
{
    return id == GUID{};
}

} // namespace

// Gives null for a null plot and also for a plot whose cube is of another class. Callers rely on
// that to tell plots of model items from the design's other curves, which they leave alone.
CPelmCube* PelmCubeOf(const CPlot* plot)
{
    return plot ? dynamic_cast<CPelmCube*>(const_cast<CDataCube*>(plot->GetCube())) : nullptr;
}

// A plot that is not in the chart is left untouched, so its reference count is lowered only when
// this chart really gave it up. The plot may be gone on return, so callers must not use the
// pointer afterwards.
void RemovePlotFrom(CChartData& chart, CPlot* plot)
{
    if (chart.IndexOf(plot) < 0)
        return;
    chart.RemovePlot(plot);
    // The chart's own reference; removing does not drop it.
    plot->Release();
}

// EnsureChart passes the slot number as kind, so a new chart's appearance scheme follows from its
// position. The group is the correction group the chart stands for; SyncPlots compares it with the
// model's groups.
CDesignChartData::CDesignChartData(int kind, IDispatch* group)
    : CTavoChartData(CColors(CColors::PS_16), design_rules::AppearanceScheme(kind)), m_nKind(kind),
      m_group(group)
{
}

// The view queries here are answered from the chart's kind alone, so they depend on the kind
// matching the slot. SyncPlots renumbers the correction charts for that reason after it has
// removed some.
int CDesignChartData::GetDefaultViewType() const
{
    return design_rules::DefaultViewType(m_nKind);
}

BOOL CDesignChartData::IsViewTypeSupported(int view) const
{
    return design_rules::IsViewTypeSupported(m_nKind, view) ? TRUE : FALSE;
}

int CDesignChartData::GetCubeViewType(int view) const
{
    return design_rules::CubeViewType(m_nKind, view);
}

// Three sources are tried in order: a title set on the chart itself, the correction group's own
// name, and the default title for the kind. The group's name is only asked for from
// kFirstCorrectionSlot on.
void CDesignChartData::GetTitle(CString& title) const
{
    CTavoChartData::GetTitle(title);
    if (!title.IsEmpty())
        return;
    std::string text = design_rules::KindTitle(m_nKind);
    if (m_nKind >= design_rules::kFirstCorrectionSlot && m_group) {
        // Reading the name calls into the model and can throw. The default title already in text
        // then stands, so a title query does not fail.
        try {
            const std::string name = CItemDispatch(m_group.Get()).GetName();
            if (!name.empty())
                text = name;
        } catch (...) {
        }
    }
    title = text.c_str();
}

CDesign::CDesign()
{
    // The fixed slots exist from the start but hold null until EnsureChart fills them, so
    // GetChartCount does not say how many charts are really there.
    m_charts.resize(design_rules::kFixedSlots);
    m_nTarget = GetCommandTargetMap().AddCommandTarget(this);
}

// The order matters: commands and model events are cut off first, so neither can reach a design
// that is being taken apart. Frames go next and the charts last, because the frames' views still
// show them.
CDesign::~CDesign()
{
    GetCommandTargetMap().RemoveCommandTarget(m_nTarget);
    UnadviseEvents();
    if (m_pFrame) {
        // The pointer is taken before SetFrame(nullptr), so that Destroy does not depend on what
        // m_pFrame holds after the frame is detached.
        IDesignFrame* frame = m_pFrame.get();
        SetFrame(nullptr);
        frame->Destroy();
    }
    // A closed frame whose deletion is still pending goes now, before the charts its views show.
    for (const CDesignFrameRef& closed : std::exchange(m_closedFrames, {}))
        if (closed)
            closed->Destroy();
    for (auto& chart : m_charts)
        if (chart)
            chart->Destroy();
    m_charts.clear();
    m_extraPlots.clear();
}

CProjectDoc* CDesign::GetProjectDoc() const
{
    // The document is looked up on first use and then kept. A failed lookup, for want of a
    // workspace, an item or its root, leaves the pointer null, so the next call tries again and
    // callers must check for null.
    if (m_pProject == nullptr)
        if (CWorkspaceDoc* workspace = CWorkspaceDoc::Get()) {
            const auto collectable = com::QueryAs<_Collectable>(GetItem());
            com::ComPtr<_Root> root;
            if (collectable && SUCCEEDED(collectable->get_RootBase(root.Put())) && root)
                m_pProject = workspace->FindProjectDoc(root);
        }
    return m_pProject;
}

CLinkArray CDesign::GetCorrectionList() const
{
    return CLinkArray(GetItem(), LinkArrayKind::correctionGroups);
}

CLinkArray CDesign::GetMeasureLinkList() const
{
    return CLinkArray(GetItem(), LinkArrayKind::measureLinks);
}

IDesignFrame* CDesign::GetDesignFrame() const
{
    return m_pFrame.get();
}

// Calls nest and must be paired, since the depth is a plain counter and Refresh does nothing while
// it is above zero. SuspendEvents receives the opposite of begin: false at the start of an update
// and true at its end, the same values Refresh uses.
void CDesign::BeginUpdate(bool begin)
{
    m_nUpdateDepth += begin ? 1 : -1;
    if (CProjectDoc* project = GetProjectDoc())
        project->SuspendEvents(!begin);
}

void CDesign::SetModified(bool modified)
{
    // While m_nModifySuspend is above zero the request is dropped, not remembered, so a change
    // made during a suspension does not mark the project later.
    if (CProjectDoc* project = GetProjectDoc(); m_nModifySuspend <= 0 && project)
        project->SetModifiedFlag(modified);
}

// Null stands both for a slot out of range and for an empty one, so callers can loop over slot
// numbers and make a single check.
CDesignChartData* CDesign::GetChart(int slot) const
{
    if (slot < 0 || slot >= static_cast<int>(m_charts.size()))
        return nullptr;
    return m_charts[static_cast<std::size_t>(slot)].get();
}

// Slots skipped by the growth stay null: asking for slot 9 when there are 7 charts makes 10
// entries and leaves 7 and 8 empty. An existing chart is returned as it is and the group argument
// is then ignored. The slot must not be negative. The reference survives later growth of the
// vector, because the charts are separate heap objects.
CDesignChartData& CDesign::EnsureChart(int slot, IDispatch* group)
{
    if (slot >= static_cast<int>(m_charts.size()))
        m_charts.resize(static_cast<std::size_t>(slot) + 1);
    auto& chart = m_charts[static_cast<std::size_t>(slot)];
    if (!chart)
        chart = std::make_unique<CDesignChartData>(slot, group);
    return *chart;
}

void CDesign::AddTab(CDesignChartData& chart)
{
    if (m_pFrame)
        m_pFrame->AddChartTab(chart);
}

// The search includes its starting point, so to find the next plot of an item pass the found index
// plus one. Items are matched by the model's IsSame, not by comparing pointers. When nothing is
// found, or a model call throws, the result is false and slot and index keep their values.
bool CDesign::FindItemPlot(IUnknown* item, int& slot, int& index, int firstSlot,
                           int firstIndex) const
{
    if (item == nullptr)
        return false;
    try {
        for (int s = std::max(firstSlot, 0); s < GetChartCount(); ++s) {
            const CDesignChartData* chart = GetChart(s);
            if (!chart)
                continue;
            // firstIndex counts only in the first slot. Starting at slot 2, plot 3, the search
            // goes on to slot 3 at plot 0.
            for (int p = s == firstSlot ? std::max(firstIndex, 0) : 0; p < chart->GetPlotCount();
                 ++p) {
                const CPelmCube* cube = PelmCubeOf(chart->GetPlot(p));
                const auto shown = com::QueryAs<_Collectable>(cube ? cube->GetItem() : nullptr);
                if (shown && shown->IsSame(item, nullptr) == S_OK) {
                    slot = s;
                    index = p;
                    return true;
                }
            }
        }
    } catch (...) {
    }
    return false;
}

// A search broken off by an exception also reports false, so such an item counts as unplotted
// here.
bool CDesign::IsItemUnplotted(IUnknown* item) const
{
    int slot = 0, index = 0;
    return !FindItemPlot(item, slot, index, 0, 0);
}

// The position in the colour cycle lives in m_nNextColour, so successive calls go on where the
// last one stopped, and the archive block saves and restores it. With no charts at all the tries
// run out and the result is 0.
COLORREF CDesign::NextPlotColor()
{
    const CColors& cycle = PlotColors();
    // At least 1, because the count is used as a divisor below.
    const int count = std::max(cycle.GetCount(), 1);
    for (int tries = 0; tries < count; ++tries) {
        // The position can be set from outside to any number, so it is brought into range first.
        // With 16 colours, 18 becomes 2 and -1 becomes 15; a single remainder would leave -1
        // negative.
        m_nNextColour = ((m_nNextColour % count) + count) % count;
        const COLORREF colour = cycle.GetColor(m_nNextColour);
        m_nNextColour = (m_nNextColour + 1) % count;
        for (const auto& chart : m_charts)
            if (chart && chart->GetPalette().GetColor(1) != colour)
                return colour;
    }
    return 0;
}

// Returns at once inside an update, which also stops recursion: the depth is raised before the
// load, and an event or view that calls back here finds it above zero.
void CDesign::Refresh()
{
    if (m_nUpdateDepth > 0)
        return;
    m_nUpdateDepth = 1;
    if (CProjectDoc* project = GetProjectDoc())
        project->SuspendEvents(false);
    for (auto& chart : m_charts)
        if (chart)
            chart->DisableNotify();
    bool changed = false;
    try {
        changed = LoadFromModel();
    } catch (...) {
        // A load that threw may have changed part of the charts already, so the views are told to
        // redraw in this case too.
        changed = true;
    }
    for (auto& chart : m_charts)
        if (chart)
            chart->EnableNotify();
    // Sent after the charts notify again but before the depth drops, so a view that asks for a
    // refresh in response does not start a second load.
    if (changed)
        UpdateAllViews(nullptr, design_rules::HINT_DESIGN_RELOADED, this);
    --m_nUpdateDepth;
    if (CProjectDoc* project = GetProjectDoc())
        project->SuspendEvents(true);
}

// Works in two halves. The first only reads the model and sorts links, corrections and groups into
// what stays, what is new and what goes. The second changes the charts: plots are removed, then
// charts and tabs, names are updated, new tabs are made and new items added. Returns true if
// anything changed, which decides whether redrawing is worthwhile.
bool CDesign::SyncPlots()
{
    if (!GetItem() && !HasItemSource())
        return false;
    bool changed = false;
    // wanted holds the ids whose plots stay; linked holds the ids of the links that have a target,
    // plotted or not. The difference matters below, where a correction's measurement may be linked
    // without being plotted yet.
    std::set<GUID, GuidLess> wanted, linked;
    std::vector<com::ComPtr<_Collectable>> toAdd;

    // Measurement links: plotted targets are wanted, unplotted ones with data are added.
    const CLinkArray links = GetMeasureLinkList();
    // The model's collections count from 1, unlike the slots and plots, which count from 0.
    for (int n = 1; n <= links.GetCount(); ++n) {
        const CItemDispatch link = links.GetItem(n);
        const com::ComPtr<_Collectable> target = link.GetTarget();
        if (!target)
            continue;
        linked.insert(link.GetID());
        if (!IsItemUnplotted(target.Get()))
            wanted.insert(link.GetID());
        else if (link.HasData())
            toAdd.push_back(target);
    }

    // Correction groups and their children.
    const CLinkArray groups = GetCorrectionList();
    std::vector<com::ComPtr<_Collectable>> wantedGroups, newGroups;
    for (int g = 1; g <= groups.GetCount(); ++g) {
        const CItemDispatch group = groups.GetItem(g);
        const CLinkArray children = group.GetChildren();
        // These two decide the group's fate. One staying correction keeps its chart. None staying
        // but something stale means no new chart is made for it. Neither means the group is new,
        // unless it was emptied earlier.
        int staying = 0;
        bool stale = false;
        for (int c = 1; c <= children.GetCount(); ++c) {
            const CItemDispatch child = children.GetItem(c);
            const com::ComPtr<_Collectable> target = child.GetTarget();
            if (!target)
                continue;
            // A correction of a measurement the design no longer links is not plotted again:
            // it would only go at the next synchronisation.
            const bool orphan =
                child.HasMeasurement() && !linked.count(child.GetMeasurement().GetID());
            // An unplotted correction is queued for adding and does not count as staying. A group
            // whose corrections are all new and not orphaned thus ends with staying 0 and stale
            // false, and becomes a candidate for a new tab.
            if (IsItemUnplotted(target.Get())) {
                if (orphan)
                    stale = true;
                else
                    toAdd.push_back(target);
            } else if (child.HasMeasurement()) {
                const GUID measurement = child.GetMeasurement().GetID();
                // A plotted correction follows its measurement: it stays only if the measurement's
                // own plot stays. The link loop must therefore have finished before the groups are
                // examined.
                if (!IsZero(measurement) && wanted.count(measurement)) {
                    wanted.insert(child.GetID());
                    ++staying;
                } else {
                    stale = true;
                }
            } else {
                wanted.insert(child.GetID());
                ++staying;
            }
        }
        const GUID groupId = group.GetID();
        // Having corrections again lifts the mark set when the group's tab was removed. An empty
        // group keeps the mark, and so does not get its tab back at each synchronisation.
        if (children.GetCount() > 0)
            m_emptiedGroups.erase(groupId);
        if (staying > 0)
            wantedGroups.push_back(group.GetDispatch());
        else if (!stale && !m_emptiedGroups.count(groupId))
            newGroups.push_back(group.GetDispatch());
    }

    // Groups are matched by the model's identity, since the pointer held by a chart need not equal
    // the one just read. A group that does not answer as _Collectable counts as not wanted, and
    // its chart is marked for removal.
    auto isWantedGroup = [&](IDispatch* group) {
        const auto collectable = com::QueryAs<_Collectable>(group);
        for (const auto& each : wantedGroups)
            if (collectable && each->IsSame(collectable.Get(), nullptr) == S_OK)
                return true;
        return false;
    };
    // A group queued for a tab that already has one keeps it.
    std::vector<com::ComPtr<_Collectable>> queued;
    for (const auto& group : newGroups) {
        bool hasChart = false;
        for (int s = design_rules::kFirstCorrectionSlot; s < GetChartCount(); ++s)
            if (CDesignChartData* chart = GetChart(s))
                if (const auto held = com::QueryAs<_Collectable>(chart->GetGroup()))
                    hasChart = hasChart || held->IsSame(group.Get(), nullptr) == S_OK;
        if (hasChart)
            wantedGroups.push_back(group);
        else
            queued.push_back(group);
    }

    std::vector<int> marked;
    // Only correction slots are examined; the fixed charts stay even when they have no plots.
    for (int s = design_rules::kFirstCorrectionSlot; s < GetChartCount(); ++s)
        if (CDesignChartData* chart = GetChart(s); chart && !isWantedGroup(chart->GetGroup()))
            marked.push_back(s);

    // Plots of items the design no longer holds.
    for (int s = 0; s < GetChartCount(); ++s) {
        CDesignChartData* chart = GetChart(s);
        if (!chart)
            continue;
        // Backwards, because removing a plot moves the later ones down by one.
        for (int p = chart->GetPlotCount() - 1; p >= 0; --p) {
            CPlot* plot = chart->GetPlot(p);
            CPelmCube* cube = PelmCubeOf(plot);
            // Plots without a model item behind them, such as calculated curves, are not subject
            // to the wanted set.
            if (!cube || wanted.count(CItemDispatch(cube->GetItem()).GetID()))
                continue;
            // Processing lets go of the cube first. The next call may release the last reference
            // to the plot, after which the cube pointer can no longer be relied on.
            RemoveFromProcess(cube);
            RemovePlotFrom(*chart, plot);
            changed = true;
        }
        // Charts that lost their last plot join the list. The search keeps a slot from being
        // listed twice, which would make the loop below erase a second chart that had moved into
        // its place.
        if (s >= design_rules::kFirstCorrectionSlot && chart->GetPlotCount() == 0 &&
            std::find(marked.begin(), marked.end(), s) == marked.end())
            marked.push_back(s);
    }

    // Marked correction charts go with their tabs, only while the frame is open.
    if (m_pFrame) {
        // Highest slot first, because each erase shifts the slots above it. With 8 and 10 marked,
        // erasing 10 leaves 8 valid; erasing 8 first would make 10 point at the former 11.
        std::sort(marked.begin(), marked.end(), std::greater<int>());
        for (int s : marked) {
            // A group whose last correction went keeps no tab until it has corrections again.
            if (IDispatch* group = GetChart(s)->GetGroup())
                m_emptiedGroups.insert(CItemDispatch(group).GetID());
            // The open frame and any closed frame still awaiting deletion drop their tabs before
            // the chart is destroyed, since their views refer to it.
            m_pFrame->RemoveChartTab(*GetChart(s));
            for (const CDesignFrameRef& closed : m_closedFrames)
                if (closed)
                    closed->RemoveChartTab(*GetChart(s));
            GetChart(s)->Destroy();
            m_charts.erase(m_charts.begin() + s);
            changed = true;
        }
    }

    // Names follow the items.
    for (int s = 0; s < GetChartCount(); ++s) {
        CDesignChartData* chart = GetChart(s);
        if (!chart)
            continue;
        for (int p = 0; p < chart->GetPlotCount(); ++p) {
            CPlot* plot = chart->GetPlot(p);
            CPelmCube* cube = PelmCubeOf(plot);
            if (!cube || !cube->GetItem())
                continue;
            IDispatch* item = cube->GetItem();
            std::string name;
            // An item with no plot count gets an empty title. Otherwise the face number picks the
            // column within the series: face 5 of a cube with 3 series is column 2.
            if (GetItemPlotCount(item) != 0) {
                const int columns = std::max(cube->GetSeriesCount(), 1);
                const int column = (plot->GetCubeFace() % columns);
                name = CItemDispatch(item).GetFQName() + "/" + GetItemLabel(item, column);
            }
            // Set only when different, so that a synchronisation that finds nothing new reports no
            // change.
            if (name != plot->GetTitle().GetString()) {
                plot->SetTitle(name.c_str());
                changed = true;
            }
        }
    }
    if (m_pFrame)
        m_pFrame->RelabelTabs();

    for (const auto& group : queued) {
        // New charts go after the last one but never into the fixed range, even if the vector is
        // shorter than that.
        const int slot = std::max(GetChartCount(), design_rules::kFirstCorrectionSlot);
        CDesignChartData& chart = EnsureChart(slot, group.Get());
        // Refresh turns notification back on for whatever charts exist at its end, so a chart made
        // here starts with it off like the others.
        chart.DisableNotify();
        AddTab(chart);
        changed = true;
    }
    // Erasing moved later charts down, so their kinds no longer match their slots. Title,
    // appearance and view types depend on the kind.
    for (int s = design_rules::kFirstCorrectionSlot; s < GetChartCount(); ++s)
        if (CDesignChartData* chart = GetChart(s))
            chart->SetKind(s);

    // Items come last, when slots are final and the tabs of new groups exist.
    for (const auto& item : toAdd) {
        AddItem(item.Get());
        changed = true;
    }
    return changed;
}

// Succeeds without doing more if a frame exists, apart from activating it on request. Without a
// factory, or when the factory yields no frame, the result is false and the project is not marked
// as modified.
bool CDesign::CreateFrame(bool show)
{
    if (m_pFrame) {
        if (show)
            ActivateFrame();
        return true;
    }
    CWaitCursorScope wait;
    if (!IsProcessRunning())
        SendToProcess();
    IDesignFrameFactory* factory = GetDesignFrameFactory();
    // The factory's frame is already this sub-document's chart frame (SetFrame).
    IDesignFrame* frame = factory ? factory->CreateFrame(*this) : nullptr;
    if (!frame)
        return false;
    m_pFrame = frame;
    // The project's hints reach the views through the design.
    HearDocument(GetProjectDoc());
    frame->Place();
    // Handed over before the frame is shown. An invalid layout leaves the frame with its own
    // arrangement.
    if (m_savedLayout.valid)
        frame->SetPendingLayout(m_savedLayout);
    if (show) {
        frame->Show();
        ActivateFrame();
    }
    SetModified(true);
    return true;
}

// The layout is read while the frame still exists, and an invalid reading keeps the one saved
// before. The frame itself is not destroyed here but moved to m_closedFrames, where SyncPlots can
// still remove its tabs and the destructor can finish it off.
void CDesign::CloseFrame()
{
    if (m_pFrame)
        if (const SplitterLayout layout = m_pFrame->ReadLayout(); layout.valid)
            m_savedLayout = layout;
    SetModified(true);
    CSubDocObject::CloseFrame();
    // Entries whose frame has gone in the meantime read as null and are dropped here, which keeps
    // the list from growing with each close.
    std::erase_if(m_closedFrames, [](const CDesignFrameRef& closed) { return !closed; });
    if (m_pFrame)
        m_closedFrames.emplace_back(m_pFrame);
    m_pFrame = {};
}

// A zero id means the design has no item or the item gave no id.
GUID CDesign::ItemId() const
{
    IDispatch* item = GetItem();
    const auto collectable = com::QueryAs<_Collectable>(item);
    com::ComBstr id;
    if (!collectable || FAILED(collectable->get_ID(id.Put())))
        return GUID{};
    return BlockIdFromText(id.Get());
}

QWidget* CDesign::Window() const
{
    return m_pFrame ? m_pFrame->Window() : nullptr;
}

void CDesign::Serialize(CArchive& archive)
{
    SerializeDesign(archive, *this);
}

std::string CDesign::Title() const
{
    try {
        return CItemDispatch(GetItem()).GetDisplayName();
    } catch (...) {
        return {};
    }
}

// Goes further than CloseFrame: the layout is saved and the frame then destroyed at once. The
// pointer must be taken first, as CloseFrame clears m_pFrame.
void CDesign::Close()
{
    if (m_pFrame) {
        IDesignFrame* frame = m_pFrame.get();
        CloseFrame();
        SetFrame(nullptr);
        frame->Destroy();
    }
}

void CDesign::ActivateFrame()
{
    if (m_pFrame)
        m_pFrame->Activate();
}

// An empty title stands for the design's own display name, or for nothing if the model cannot
// supply one.
void CDesign::UpdateFrameTitle(const std::string& title)
{
    if (m_pFrame)
        m_pFrame->SetTitle(title.empty() ? Title() : title);
}

ViewStateWindow CDesign::WindowState() const
{
    return m_pFrame ? m_pFrame->ViewState() : ViewStateWindow{};
}

// The layout is stored first because CreateFrame passes m_savedLayout to a new frame; a frame that
// is already open does not receive it here. Refresh follows last, since SyncPlots adds and removes
// tabs only when there is a frame.
bool CDesign::RestoreWindow(const ViewStateWindow& window)
{
    if (window.layout.valid)
        m_savedLayout = window.layout;
    if (!CreateFrame(false))
        return false;
    m_pFrame->Restore(FrameGeometryOf(window.placement));
    ActivateFrame();
    Refresh();
    return true;
}

// No value means there is no chart or no plot, which DesignBlockOf stores as a default pen.
std::optional<PlotPen> CDesign::GetFirstPlotPen(int slot) const
{
    const CDesignChartData* chart = GetChart(slot);
    if (!chart || chart->GetPlotCount() == 0)
        return std::nullopt;
    const CPlot* plot = chart->GetPlot(0);
    return PlotPen{static_cast<LONG>(plot->GetColor()), plot->GetLineStyle()};
}

void CDesign::SetFirstPlotPen(int slot, const PlotPen& pen)
{
    CDesignChartData* chart = GetChart(slot);
    if (!chart || chart->GetPlotCount() == 0)
        return;
    CPlot* plot = chart->GetPlot(0);
    // Plots of model items are passed over: their pens are saved by item id and set through
    // ApplyItemPens.
    if (plot->GetCube() && PelmCubeOf(plot))
        return;
    int normal = 1, selected = 2;
    // The widths are read and handed back so that only colour and style change.
    plot->GetLineWidths(normal, selected);
    plot->SetPenStyle(static_cast<COLORREF>(pen.colour), pen.style, normal, selected);
}

namespace {

// The pens of the item's first plot found and the plots after it in the same chart that show
// it, at most `columns` and four.
bool PensOf(const CDesign& design, IUnknown* item, int firstSlot, DesignItemPens& record)
{
    int slot = 0, index = 0;
    if (!design.FindItemPlot(item, slot, index, firstSlot, 0))
        return false;
    const CDesignChartData* chart = design.GetChart(slot);
    const CPelmCube* cube = PelmCubeOf(chart->GetPlot(index));
    const int columns = cube ? std::max(cube->GetSeriesCount(), 1) : 1;
    record.used = 0;
    for (int p = index; p < chart->GetPlotCount() && record.used < DesignItemPens::kMaxPens &&
                        record.used < columns;
         ++p) {
        const CPlot* plot = chart->GetPlot(p);
        // Only an unbroken run of plots of the same cube counts. A cube with 3 series at plots 2
        // to 4 yields 3 pens, and one with 6 series stops after 4.
        if (PelmCubeOf(plot) != cube)
            break;
        record.pens[static_cast<std::size_t>(record.used++)] = {static_cast<LONG>(plot->GetColor()),
                                                                plot->GetLineStyle()};
    }
    return true;
}

} // namespace

// Links come first, then corrections group by group. Items without a plot get no record, so the
// result can be shorter than the model's lists.
std::vector<DesignItemPens> CDesign::GetItemPens() const
{
    std::vector<DesignItemPens> records;
    if (!HasItems())
        return records;
    try {
        const CLinkArray links = GetMeasureLinkList();
        for (int n = 1; n <= links.GetCount(); ++n) {
            const CItemDispatch link = links.GetItem(n);
            DesignItemPens record;
            record.item = link.GetID();
            // For links the search begins at the crossover slot, so a plot in a lower slot does
            // not supply the pens; corrections are searched from slot 0.
            if (PensOf(*this, link.GetTarget().Get(), design_rules::kCrossovers, record))
                records.push_back(record);
        }
        const CLinkArray groups = GetCorrectionList();
        for (int g = 1; g <= groups.GetCount(); ++g) {
            const CLinkArray children = groups.GetItem(g).GetChildren();
            for (int c = 1; c <= children.GetCount(); ++c) {
                const CItemDispatch child = children.GetItem(c);
                DesignItemPens record;
                record.item = child.GetID();
                if (PensOf(*this, child.GetTarget().Get(), 0, record))
                    records.push_back(record);
            }
        }
    } catch (const _com_error&) {
        // Passed on to SerializeDesign, which turns it into an archive error instead of saving an
        // incomplete list.
        throw;
    }
    return records;
}

// The id is looked up among the links first and then in the groups' children. False means only
// that the design does not hold the id; an item that is held but not plotted still gives true.
bool CDesign::ApplyItemPens(const GUID& id, std::span<const PlotPen> pens)
{
    com::ComPtr<_Collectable> found;
    if (!GetMeasureLinkList().FindById(id, found)) {
        const CLinkArray groups = GetCorrectionList();
        bool any = false;
        for (int g = 1; g <= groups.GetCount() && !any; ++g)
            any = groups.GetItem(g).GetChildren().FindById(id, found);
        if (!any)
            return false;
    }
    const com::ComPtr<_Collectable> target = CItemDispatch(found.Get()).GetTarget();
    for (int s = 0; s < GetChartCount(); ++s) {
        CDesignChartData* chart = GetChart(s);
        if (!chart)
            continue;
        // Counting restarts in each chart, so an item shown in two charts gets the same pens in
        // both. With two pens and three plots, the third plot keeps its own.
        std::size_t k = 0;
        for (int p = 0; p < chart->GetPlotCount() && k < pens.size() && k < 4; ++p) {
            CPlot* plot = chart->GetPlot(p);
            const CPelmCube* cube = PelmCubeOf(plot);
            const auto shown = com::QueryAs<_Collectable>(cube ? cube->GetItem() : nullptr);
            if (!shown || shown->IsSame(target.Get(), nullptr) != S_OK)
                continue;
            int normal = 1, selected = 2;
            plot->GetLineWidths(normal, selected);
            plot->SetPenStyle(static_cast<COLORREF>(pens[k].colour), pens[k].style, normal,
                              selected);
            ++k;
        }
    }
    return true;
}

// The stored indices are read up to the first unusable one, so 4, 5, -1 gives two pens.
// ApplyDesignBlock compares this number with the saved one.
std::vector<PlotPen> CDesign::GetCrossoverPens() const
{
    std::vector<PlotPen> pens;
    const CDesignChartData* chart = GetChart(design_rules::kCrossovers);
    for (int index : m_anCrossoverPlots) {
        if (index < 0 || !chart || index >= chart->GetPlotCount())
            break;
        const CPlot* plot = chart->GetPlot(index);
        pens.push_back({static_cast<LONG>(plot->GetColor()), plot->GetLineStyle()});
    }
    return pens;
}

void CDesign::SetCrossoverPen(int index, const PlotPen& pen)
{
    CDesignChartData* chart = GetChart(design_rules::kCrossovers);
    // The index is a position in m_anCrossoverPlots, not a plot number. An unused or outdated
    // entry is ignored.
    if (!chart || index < 0 || index >= 3 || m_anCrossoverPlots[index] < 0 ||
        m_anCrossoverPlots[index] >= chart->GetPlotCount())
        return;
    CPlot* plot = chart->GetPlot(m_anCrossoverPlots[index]);
    int normal = 1, selected = 2;
    plot->GetLineWidths(normal, selected);
    plot->SetPenStyle(static_cast<COLORREF>(pen.colour), pen.style, normal, selected);
}

// Entries of m_extraPlots must not be null, as they are used here without a check.
std::vector<PlotPen> CDesign::GetExtraPens() const
{
    std::vector<PlotPen> pens;
    for (const auto& plot : m_extraPlots)
        pens.push_back({static_cast<LONG>(plot->GetColor()), plot->GetLineStyle()});
    return pens;
}

void CDesign::SetExtraPen(int index, const PlotPen& pen)
{
    if (index < 0 || index >= static_cast<int>(m_extraPlots.size()))
        return;
    CPlot* plot = m_extraPlots[static_cast<std::size_t>(index)].get();
    int normal = 1, selected = 2;
    plot->GetLineWidths(normal, selected);
    plot->SetPenStyle(static_cast<COLORREF>(pen.colour), pen.style, normal, selected);
}

std::array<LONG, DesignBlock::kViewSettings> CDesign::GetViewSettings() const
{
    return m_viewSettings;
}

void CDesign::SetViewSettings(const std::array<LONG, DesignBlock::kViewSettings>& values)
{
    m_viewSettings = values;
}

SplitterLayout CDesign::GetSavedLayout() const
{
    return m_savedLayout;
}

// Takes effect when CreateFrame next makes a frame; an open frame is not rearranged.
void CDesign::SetSavedLayout(const SplitterLayout& layout)
{
    m_savedLayout = layout;
}

// The connection is kept only if Advise succeeds; any earlier failure returns silently without
// events. The root is remembered so that IsOwnRoot can tell this design's model from others.
void CDesign::AdviseEvents()
{
    const auto collectable = com::QueryAs<_Collectable>(GetItem());
    com::ComPtr<_Root> root;
    if (!collectable || FAILED(collectable->get_RootBase(root.Put())) || !root)
        return;
    m_events = std::make_unique<CDataModelEvents>();
    if (FAILED(m_events->Advise(root.Get()))) {
        m_events.reset();
        return;
    }
    m_eventRoot = com::ComPtr<IUnknown>(root.Get());
    m_events->Subscribe(this);
}

// Can be called without a connection, as the destructor does. Unsubscribing comes before the
// reset, while the event object still exists.
void CDesign::UnadviseEvents()
{
    if (!m_events)
        return;
    m_events->Unsubscribe(this);
    m_events.reset();
    m_eventRoot = nullptr;
}

// False for a null root, and also as long as no events are connected, because m_eventRoot is then
// empty.
bool CDesign::IsOwnRoot(IUnknown* root) const
{
    const auto own = com::QueryAs<_Root>(m_eventRoot.Get());
    return own && root && own->IsSame(root, nullptr) == S_OK;
}
