/*
 * Builds an MDI child window of charts with their legends, as tabs or stacked in one column.
 * AddChartTab nests two splitters: the outer holds the chart splitter in row 0 and the legend in
 * row 1, and the lookups here rely on that order. Focus and tab changes both end in
 * ChangeActiveView, which keeps one active view per frame. Row heights dragged in one outer
 * splitter are copied to the others. Commands try the frame's own handlers first, then the parts
 * from RouteParts. GoneAway unties the sub-document, on closing or at the latest in the
 * destructor.
 */
#include "widgets/ui/TavoFrame.h"

#include "widgets/TavoChartData.h"
#include "widgets/ui/TavoChartView.h"
#include "widgets/ui/TavoLegendView.h"
#include "tesk/ChartView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// One list shared by all frames, made on first use. Its starting entry 0 is the target that
// AddOwnCommands shows as "Auto".
std::vector<float>& Targets()
{
    static std::vector<float> versions = {0.0f};
    return versions;
}

// Heights of row 0 (charts) and row 1 (legend): cur as they are now, min as the least allowed. The
// -1 start value tells a row that was not read from one of height 0.
struct Rows
{
    int cur0 = -1, cur1 = -1, min0 = 0, min1 = 0;
};

// -1 for a row the splitter does not have.
Rows ReadRows(const QSplitter& splitter)
{
    Rows rows;
    if (splitter.count() < 2)
        return rows;
    const QList<int> sizes = splitter.sizes();
    rows.cur0 = sizes[0];
    rows.cur1 = sizes[1];
    rows.min0 = splitter.widget(0)->minimumHeight();
    rows.min1 = splitter.widget(1)->minimumHeight();
    return rows;
}

// A splitter of a hidden tab is first given the size of the shown one, so that the rows
// are the same heights there and not scaled later.
void ApplyRows(QSplitter& splitter, const Rows& rows, const QSize& shownSize)
{
    if (splitter.count() < 2)
        return;
    // An invalid size, as made by QSize(), skips the resize; callers pass it when the splitter's
    // own size is to stand.
    if (shownSize.isValid() && splitter.size() != shownSize)
        splitter.resize(shownSize);
    // The minimums go first because setSizes keeps to them: under the old ones the rows could come
    // out at other heights.
    splitter.widget(0)->setMinimumHeight(rows.min0);
    splitter.widget(1)->setMinimumHeight(rows.min1);
    splitter.setSizes({rows.cur0, rows.cur1});
}

// A widget counts as inside itself. A null widget gives false, so losing the focus altogether
// matches no view.
bool IsInside(const QWidget* widget, const QWidget* ancestor)
{
    for (; widget != nullptr; widget = widget->parentWidget())
        if (widget == ancestor)
            return true;
    return false;
}

} // namespace

void CTavoFrame::SetFirmwareTargets(std::vector<float> versions)
{
    // An empty list leaves all the target commands disabled, since no entry index is below its
    // size. Element references taken from the earlier list no longer hold.
    Targets() = std::move(versions);
}

const std::vector<float>& CTavoFrame::FirmwareTargets()
{
    return Targets();
}

CTavoFrame::CTavoFrame(bool withTabs, QWidget* parent) : QMdiSubWindow(parent)
{
    // Closing also deletes the frame, so GoneAway can run from closeEvent and again from the
    // destructor; it has to bear the second call.
    setAttribute(Qt::WA_DeleteOnClose);
    if (withTabs) {
        m_pTabs = new QTabWidget(this);
        m_pTabs->setObjectName("ChartTabs");
        m_pTabs->setTabPosition(QTabWidget::South);
        setWidget(m_pTabs);
        QObject::connect(m_pTabs, &QTabWidget::currentChanged, this,
                         [this](int tab) { OnActivateTab(tab); });
    } else {
        auto* client = new QWidget(this);
        m_pColumn = new QVBoxLayout(client);
        m_pColumn->setContentsMargins(0, 0, 0, 0);
        setWidget(client);
    }
    // The view that last took the focus is the frame's active view.
    m_focusWatch =
        QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            // This runs for each focus change in the application. A focus that moves outside these
            // rows matches nothing, so the last active view stays active meanwhile.
            for (CLegendSplitter* splitter : LegendSplitters()) {
                if (splitter->count() < 2)
                    continue;
                // The static_cast rests on AddChartTab, which adds the chart splitter to the outer
                // splitter before the legend.
                auto* charts = static_cast<QSplitter*>(splitter->widget(0));
                for (int row = 0; row < charts->count(); ++row)
                    if (IsInside(now, charts->widget(row)))
                        ChangeActiveView(charts->widget(row));
                if (IsInside(now, splitter->widget(1)))
                    ChangeActiveView(splitter->widget(1));
            }
        });
    AddOwnCommands();
}

CTavoFrame::~CTavoFrame()
{
    // The base destructor moves the focus; the frame is no longer whole by then.
    QObject::disconnect(m_focusWatch);
    GoneAway();
}

void CTavoFrame::GoneAway()
{
    if (m_pSubDoc == nullptr)
        return;
    // The member is cleared before the sub-document is called, so a call that leads back here, or
    // a later one from the destructor, returns at once.
    CSubDocObject* subDoc = m_pSubDoc;
    m_pSubDoc = nullptr;
    // CloseFrame has to run while the sub-document still names this frame; SetFrame(nullptr)
    // therefore comes last.
    if (subDoc->GetFrame() == this) {
        subDoc->CloseFrame();
        subDoc->SetWorkspaceModified();
    }
    subDoc->SetFrame(nullptr);
}

void CTavoFrame::AddOwnCommands()
{
    OnUpdate(ID_FW_TARGET_TEXT, [this](CommandUpdate& update) {
        update.Enable();
        // Having no sub-document reads the same as target 0, "Auto". A target of 2 gives "v2.x +".
        const float target = m_pSubDoc != nullptr ? m_pSubDoc->GetFWTarget() : 0.0f;
        if (target != 0) {
            char text[32];
            std::snprintf(text, sizeof text, "v%.0f.x +", static_cast<double>(target));
            update.SetText(QString::fromLatin1(text));
        } else {
            update.SetText(QStringLiteral("Auto"));
        }
    });
    OnCommandRange(ID_FW_TARGET_FIRST, ID_FW_TARGET_LAST, [this](unsigned id) {
        // The id's offset is the index in the list: ID_FW_TARGET_FIRST + 2 picks Targets()[2]. The
        // list is read when the command runs, so a later SetFirmwareTargets needs no new
        // registration; ids past its end do nothing.
        const std::size_t entry = id - ID_FW_TARGET_FIRST;
        if (m_pSubDoc != nullptr && entry < Targets().size())
            m_pSubDoc->SetFWTarget(Targets()[entry]);
    });
    OnUpdateRange(ID_FW_TARGET_FIRST, ID_FW_TARGET_LAST, [this](CommandUpdate& update) {
        const std::size_t entry = update.GetID() - ID_FW_TARGET_FIRST;
        update.Enable(entry < Targets().size());
        // The floats are compared exactly, so a target that is not in the list ticks no entry.
        update.SetCheck(m_pSubDoc != nullptr && entry < Targets().size() &&
                        m_pSubDoc->GetFWTarget() == Targets()[entry]);
    });
}

// Returns false and leaves no page behind when there is no data, no maker, or the maker gives no
// view. The data pointer is kept in m_chartMakers for later splits, so the data must outlive the
// page.
bool CTavoFrame::AddChartTab(CTavoChartData* data, const ChartViewFactory& makeView,
                             bool initialUpdate, const LegendFactory& makeLegend)
{
    if (data == nullptr || !makeView)
        return false;
    m_bAdding = true;
    QWidget* parent =
        m_pTabs != nullptr ? static_cast<QWidget*>(m_pTabs) : m_pColumn->parentWidget();
    const int h = std::max(0, m_pTabs != nullptr ? m_pTabs->height() : parent->height());

    auto* splitter = new CLegendSplitter(parent);
    splitter->setChildrenCollapsible(false);
    auto* charts = new CChartSplitter(splitter);
    charts->setMinimumSize(32, 32);
    CChartView* view = makeView(charts);
    if (view == nullptr) {
        // Deleting the outer splitter takes its child, the chart splitter, with it. Nothing has
        // been entered in m_chartMakers by then.
        delete splitter;
        m_bAdding = false;
        return false;
    }
    charts->addWidget(view);
    // Entries whose chart splitter has been deleted are dropped here, so the list does not grow
    // with pages long gone.
    std::erase_if(m_chartMakers, [](const ChartMaker& maker) { return maker.charts.isNull(); });
    m_chartMakers.push_back(ChartMaker{charts, data, makeView});
    splitter->addWidget(charts);
    QWidget* legend = nullptr;
    if (makeLegend)
        legend = makeLegend(splitter, *data);
    else if (m_pSubDoc != nullptr)
        legend = new CTavoLegendView(*data, *m_pSubDoc, false, splitter);
    // Row 1 is filled even without a legend, by a plain widget: the code that reads and sets row
    // heights passes over splitters with fewer than two rows.
    splitter->addWidget(legend != nullptr ? legend : new QWidget(splitter));
    // A height of 500 is shared as 350 for the charts and 150 for the legend.
    splitter->setSizes({static_cast<int>(0.7 * h), static_cast<int>(0.3 * h)});
    splitter->onRowsDragged = [this](CLegendSplitter& source) { SyncSplitterRows(source); };

    CString title;
    data->GetTitle(title);
    if (m_pTabs != nullptr) {
        // The first page makes a tab widget change its current tab. With the signal blocked
        // OnActivateTab does not run for a view that has no data yet; SetActiveView is called
        // below instead.
        const QSignalBlocker quiet(m_pTabs);
        m_pTabs->addTab(splitter, QString::fromUtf8(title.GetString()));
        if (m_pTabs->count() == 1)
            m_pTabs->setCurrentIndex(0);
    } else {
        m_pColumn->addWidget(splitter);
    }
    // The chart gets its data before OnInitialUpdate, so that the first update already finds the
    // plots.
    if (CChartCtrl* chart = view->GetChartCtrl())
        chart->SetData(data);
    SetActiveView(view);
    if (initialUpdate)
        view->OnInitialUpdate();

    m_bAdding = false;
    // The first splitter's heights are applied to all, the new page included. In a hidden frame
    // this is left out.
    if (isVisible()) {
        SPLITTER_LAYOUT current;
        ReadSplitterLayout(&current);
        RestoreSplitterLayout(&current);
    }
    return true;
}

CLegendSplitter* CTavoFrame::GetLegendSplitter(int tab) const
{
    // Without tabs the number is ignored and the first splitter in the column answers. A tab out
    // of range, or a page of another kind, gives null.
    if (m_pTabs != nullptr)
        return dynamic_cast<CLegendSplitter*>(m_pTabs->widget(tab));
    const std::vector<CLegendSplitter*> all = LegendSplitters();
    return all.empty() ? nullptr : all.front();
}

std::vector<CLegendSplitter*> CTavoFrame::LegendSplitters() const
{
    // Pages of other kinds are left out, so a position in this list is not a tab number.
    std::vector<CLegendSplitter*> all;
    if (m_pTabs != nullptr) {
        for (int tab = 0; tab < m_pTabs->count(); ++tab)
            if (auto* splitter = dynamic_cast<CLegendSplitter*>(m_pTabs->widget(tab)))
                all.push_back(splitter);
    } else if (m_pColumn != nullptr) {
        for (int i = 0; i < m_pColumn->count(); ++i)
            if (auto* splitter = dynamic_cast<CLegendSplitter*>(m_pColumn->itemAt(i)->widget()))
                all.push_back(splitter);
    }
    return all;
}

std::vector<CChartView*> CTavoFrame::ChartViews() const
{
    std::vector<CChartView*> views;
    for (CLegendSplitter* splitter : LegendSplitters()) {
        if (splitter->count() < 1)
            continue;
        auto* charts = static_cast<QSplitter*>(splitter->widget(0));
        for (int row = 0; row < charts->count(); ++row)
            if (auto* view = dynamic_cast<CChartView*>(charts->widget(row)))
                views.push_back(view);
    }
    return views;
}

std::vector<QWidget*> CTavoFrame::Legends() const
{
    std::vector<QWidget*> legends;
    for (CLegendSplitter* splitter : LegendSplitters())
        if (splitter->count() >= 2)
            legends.push_back(splitter->widget(1));
    return legends;
}

CChartView* CTavoFrame::GetTabPane(int tab, int row) const
{
    CLegendSplitter* splitter = GetLegendSplitter(tab);
    if (splitter == nullptr || splitter->count() < 1)
        return nullptr;
    auto* charts = static_cast<QSplitter*>(splitter->widget(0));
    // Row 1 exists only while SplitChart has added a second chart.
    return row >= 0 && row < charts->count() ? dynamic_cast<CChartView*>(charts->widget(row))
                                             : nullptr;
}

QWidget* CTavoFrame::GetTabLegend(int tab) const
{
    CLegendSplitter* splitter = GetLegendSplitter(tab);
    return splitter != nullptr && splitter->count() >= 2 ? splitter->widget(1) : nullptr;
}

void CTavoFrame::ReadSplitterLayout(SPLITTER_LAYOUT* out) const
{
    *out = SPLITTER_LAYOUT{};
    // The first splitter with both rows speaks for the rest. If there is none, the caller gets the
    // cleared layout.
    for (CLegendSplitter* splitter : LegendSplitters()) {
        const Rows rows = ReadRows(*splitter);
        if (rows.cur0 == -1 || rows.cur1 == -1)
            continue;
        *out = SPLITTER_LAYOUT{1, rows.cur0, rows.cur1, rows.min0, rows.min1};
        return;
    }
}

void CTavoFrame::RestoreSplitterLayout(const SPLITTER_LAYOUT* layout)
{
    // Null asks for the pending layout. A layout passed in takes precedence, and the pending one
    // is cleared at the end in both cases.
    if (layout == nullptr) {
        if (m_pending.bValid == 0)
            return;
        layout = &m_pending;
    }
    if (layout->bValid != 0) {
        // A height not yet known keeps the layout for a later pass.
        if (layout->nCur0 == -1 || layout->nCur1 == -1)
            return;
        const Rows rows{layout->nCur0, layout->nCur1, layout->nMin0, layout->nMin1};
        // SyncSplitterRows returns at once while this is set, so heights applied here are not
        // taken for a user's drag and copied round again.
        m_bAdjusting = true;
        const QWidget* shown = m_pTabs != nullptr ? m_pTabs->currentWidget() : nullptr;
        for (CLegendSplitter* splitter : LegendSplitters())
            ApplyRows(*splitter, rows, shown != nullptr ? shown->size() : QSize());
        m_bAdjusting = false;
    }
    m_pending = SPLITTER_LAYOUT{};
}

void CTavoFrame::SyncSplitterRows(CLegendSplitter& source)
{
    if (m_bAdjusting)
        return;
    const Rows rows = ReadRows(source);
    if (rows.cur0 == -1 || rows.cur1 == -1)
        return;
    m_bAdjusting = true;
    // The dragged splitter is left out, as setting it would work against the user's mouse. With
    // tabs the others first take its size, being hidden pages.
    for (CLegendSplitter* splitter : LegendSplitters())
        if (splitter != &source)
            ApplyRows(*splitter, rows, m_pTabs != nullptr ? source.size() : QSize());
    m_bAdjusting = false;
}

void CTavoFrame::RecalcLayout()
{
    RestoreSplitterLayout(nullptr);
}

int CTavoFrame::CurrentTab() const
{
    // An empty tab widget gives -1, which RouteParts treats as no tab chosen.
    return m_pTabs != nullptr ? m_pTabs->currentIndex() : 0;
}

bool CTavoFrame::OnActivateTab(int tab)
{
    CLegendSplitter* splitter = GetLegendSplitter(tab);
    if (splitter == nullptr) {
        QWidget* page = m_pTabs != nullptr ? m_pTabs->widget(tab) : nullptr;
        // A page that is not a chart splitter becomes the active view only if it can take
        // commands; otherwise, as with tab -1, the frame has no active view.
        SetActiveView(dynamic_cast<CommandTarget*>(page) != nullptr ? page : nullptr);
        return true;
    }
    SetActiveView(GetTabPane(tab, 0));
    // A cell being edited in the legend is dropped, not stored.
    if (auto* legend = dynamic_cast<CTavoLegendView*>(GetTabLegend(tab)))
        legend->CancelEdit();
    return true;
}

void CTavoFrame::SetActiveView(QWidget* view)
{
    // The active view changes before the focus moves. The focus watcher then finds it already set
    // and does nothing, so the views are told once.
    ChangeActiveView(view);
    if (view != nullptr && isVisible())
        view->setFocus(Qt::OtherFocusReason);
}

void CTavoFrame::ChangeActiveView(QWidget* view)
{
    if (view == m_pActiveView)
        return;
    QPointer<QWidget> old = m_pActiveView;
    // The new view is stored before either chart is told, so a handler that asks for the active
    // view gets the new one. When a legend becomes active, the chart that was active is still told
    // that it no longer is.
    m_pActiveView = view;
    if (auto* chart = dynamic_cast<CTavoChartView*>(old.data()))
        chart->OnActivateView(false);
    if (auto* chart = dynamic_cast<CTavoChartView*>(view))
        chart->OnActivateView(true);
}

// Works as a toggle: a single chart gets a second one below it on the same data, and a split chart
// loses its second row. True means that the split was changed.
bool CTavoFrame::SplitChart(CChartView* view)
{
    auto* charts = view != nullptr ? dynamic_cast<CChartSplitter*>(view->parentWidget()) : nullptr;
    const auto maker =
        std::find_if(m_chartMakers.begin(), m_chartMakers.end(),
                     [charts](const ChartMaker& m) { return m.charts.data() == charts; });
    // charts needs its own test: a null one would match an entry whose splitter has been deleted,
    // since that pointer is null too.
    if (charts == nullptr || maker == m_chartMakers.end())
        return false;
    if (charts->count() >= 2) {
        QWidget* second = charts->widget(1);
        // The active view moves to the first row before the second is deleted, so the focus and
        // the commands keep a live target.
        if (second == m_pActiveView || IsInside(m_pActiveView, second))
            SetActiveView(charts->widget(0));
        delete second;
        return true;
    }
    // The maker may add charts of its own; keep what this split needs.
    CTavoChartData* data = maker->data;
    const ChartViewFactory makeView = maker->makeView;
    CChartView* added = makeView(charts);
    if (added == nullptr)
        return false;
    charts->addWidget(added);
    const int h = charts->height();
    // The second row takes the odd pixel: 301 becomes 150 and 151.
    charts->setSizes({h / 2, h - h / 2});
    if (CChartCtrl* chart = added->GetChartCtrl())
        chart->SetData(data);
    added->OnInitialUpdate();
    added->show();
    return true;
}

bool CTavoFrame::IsChartSplit(const CChartView* view) const
{
    const auto* charts =
        view != nullptr ? dynamic_cast<const CChartSplitter*>(view->parentWidget()) : nullptr;
    return charts != nullptr && charts->count() >= 2;
}

QEvent::Type CTavoFrame::InitialUpdateEvent()
{
    // registerEventType gives a new number on each call; the static keeps one, so sender and
    // receiver compare the same type.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool CTavoFrame::CreateDialogBar(QWidget* bar)
{
    if (bar == nullptr || m_pDialogBar != nullptr)
        return false;
    // The bar goes above the charts: a column of the bar and the charts' own window.
    QWidget* charts = widget();
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Qt takes the old inner widget out and leaves it without a parent, alive but hidden. The
    // layout below adopts it, and it has to be shown again.
    setWidget(column);
    layout->addWidget(bar);
    layout->addWidget(charts, 1);
    charts->show();
    bar->setObjectName(QStringLiteral("DialogBar"));
    bar->show();
    m_pDialogBar = bar;
    QEvent initialUpdate(InitialUpdateEvent());
    // sendEvent returns after the bar has handled the event, so an event on the stack will do.
    QCoreApplication::sendEvent(bar, &initialUpdate);
    return true;
}

CommandTarget* CTavoFrame::ActiveView() const
{
    return dynamic_cast<CommandTarget*>(m_pActiveView.data());
}

std::vector<CommandTarget*> CTavoFrame::RouteParts() const
{
    std::vector<CommandTarget*> parts;
    // A tab window with no tab chosen: the sub-document alone.
    const bool noTab = m_pTabs != nullptr && m_pTabs->currentIndex() < 0;
    if (!noTab && isVisible()) {
        // When the legend is the active view, the chart it belongs to is asked before the
        // sub-document. With any other active view the sub-document is the only part.
        QWidget* legend = GetTabLegend(CurrentTab());
        CChartView* chart = GetTabPane(CurrentTab(), 0);
        if (legend != nullptr && legend == m_pActiveView && chart != nullptr)
            parts.push_back(chart);
    }
    if (m_pSubDoc != nullptr)
        parts.push_back(m_pSubDoc);
    return parts;
}

bool CTavoFrame::HasCommand(unsigned id) const
{
    if (CommandTarget::HasCommand(id))
        return true;
    for (CommandTarget* part : RouteParts())
        if (part->HasCommand(id))
            return true;
    return false;
}

bool CTavoFrame::RunCommand(unsigned id)
{
    // The first handler that takes the command ends the search. HasCommand and UpdateCommand ask
    // in the same order, so a command's state comes from the part that would run it.
    if (CommandTarget::RunCommand(id))
        return true;
    for (CommandTarget* part : RouteParts())
        if (part->RunCommand(id))
            return true;
    return false;
}

bool CTavoFrame::UpdateCommand(CommandUpdate& update)
{
    if (CommandTarget::UpdateCommand(update))
        return true;
    for (CommandTarget* part : RouteParts())
        if (part->UpdateCommand(update))
            return true;
    return false;
}

void CTavoFrame::showEvent(QShowEvent* event)
{
    QMdiSubWindow::showEvent(event);
    // The area places a new window where it overlaps least, which for a large window can be
    // mostly beyond the area's edges: it comes up inside, its top left in view.
    if (!m_bPlaced && !isMaximized())
        if (QMdiArea* area = mdiArea()) {
            m_bPlaced = true;
            const QRect room = area->viewport()->rect();
            const QRect placed = geometry();
            // In an area 800 wide, a window 600 wide placed at 500 moves to 200. One 1000 wide
            // gives -200, which the outer max raises to 0. This is done once, so a position the
            // user chooses later stays.
            const int x = std::max(0, std::min(placed.x(), room.width() - placed.width()));
            const int y = std::max(0, std::min(placed.y(), room.height() - placed.height()));
            if (x != placed.x() || y != placed.y())
                move(x, y);
        }
    RecalcLayout();
}

void CTavoFrame::closeEvent(QCloseEvent* event)
{
    // Read before the base class handles the close, which can change the window's state.
    m_bMaxAtClose = isMaximized();
    QMdiSubWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    GoneAway();
    // A maximised window hands its state on to the child that becomes active next.
    if (m_bMaxAtClose)
        if (QMdiArea* area = mdiArea()) {
            QPointer<QMdiArea> guard(area);
            // Delayed until the event loop runs again, when the area has settled on its next
            // window. The area may be gone by then, hence the guard; self may be deleted too and
            // is only compared, not dereferenced.
            QTimer::singleShot(0, area, [guard, self = static_cast<QMdiSubWindow*>(this)] {
                if (guard == nullptr)
                    return;
                QMdiSubWindow* next = guard->activeSubWindow();
                if (next == nullptr || next == self) {
                    // This order ends with the window activated last, so going backwards finds the
                    // most recent one that is still visible.
                    const QList<QMdiSubWindow*> rest =
                        guard->subWindowList(QMdiArea::ActivationHistoryOrder);
                    for (auto it = rest.rbegin(); it != rest.rend(); ++it)
                        if (*it != self && (*it)->isVisible()) {
                            next = *it;
                            break;
                        }
                }
                if (next != nullptr && next != self)
                    next->showMaximized();
            });
        }
}
