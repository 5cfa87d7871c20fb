#include "workspace/ui/TavoViewerFrame.h"

#include "workspace/WorkspaceDoc.h"
#include "workspace/ui/TavoViewerDlgBar.h"

#include "com/Dispatch.h"
#include "widgets/ui/TavoLegendView.h"
#include "pelmo/classes/RoomInterfaces.h"
#include "workspace/DragBlock.h"

#include <QMdiArea>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

CTavoViewerChartView::CTavoViewerChartView(CTavoViewerSubDoc& viewer, QWidget* parent)
    : CTavoChartView(viewer.GetChartData(), viewer, parent), m_viewer(viewer)
{
    CommandTarget::OnCommand(ID_VIEWER_PASTE, [this] {
        if (isVisible())
            m_viewer.Paste();
    });
    CommandTarget::OnUpdate(ID_VIEWER_PASTE, [this](CommandUpdate& update) {
        update.Enable(isVisible() && m_viewer.CanPaste());
    });
}

void CTavoViewerChartView::OnUpdate(QWidget* sender, std::uintptr_t hint, const void* hintObject)
{
    switch (hint) {
    case HINT_ITEM_CHANGED:
        if (const auto* changed = static_cast<const CInterface*>(hintObject);
            changed != nullptr && m_viewer.Model().HoldsItem(changed->object))
            m_viewer.UpdateTitle();
        return;
    case HINT_PROJECT_TITLE:
        m_viewer.UpdateTitle();
        return;
    case HINT_PLOTS_CHANGED:
        if (hintObject == &GetChartData()) {
            m_viewer.RefreshViewerBar();
            GetChartCtrl()->NotifyDataChanged();
            // New plots or faces: the axes the flags leave to the data follow them (a zoom
            // stays).
            Model().SwitchToViewType(Model().GetViewType());
            update();
        }
        return;
    case HINT_EQ_CHANGED:
        if (hintObject == &GetChartData()) {
            GetChartCtrl()->NotifyDataChanged();
            update();
        }
        return;
    default:
        CTavoChartView::OnUpdate(sender, hint, hintObject);
    }
}

CTavoViewerFrame::CTavoViewerFrame(QWidget* parent) : CTavoFrame(false, parent)
{
    setObjectName("ViewerFrame");
}

// A child made after the frame's views, so the frame deletes it after them: the views use the
// viewer's chart data to the end.
class CTavoViewerFrame::Owner : public QObject
{
public:
    Owner(QObject* parent, CTavoViewerSubDoc* viewer) : QObject(parent), m_pViewer(viewer) {}
    ~Owner() override { delete m_pViewer; }
    CTavoViewerSubDoc* m_pViewer;
};

CTavoViewerFrame::~CTavoViewerFrame()
{
    if (CSubDocObject* viewer = GetSubDoc()) {
        viewer->CloseFrame();
        viewer->SetFrame(nullptr);
        SetSubDoc(nullptr);
    }
}

void CTavoViewerFrame::OwnSubDoc(CTavoViewerSubDoc* viewer)
{
    if (m_pOwner != nullptr)
        m_pOwner->m_pViewer = viewer;
    else if (viewer != nullptr)
        m_pOwner = new Owner(this, viewer);
}

void CTavoViewerFrame::SetDialogBar(CTavoViewerDlgBar* bar)
{
    m_pBar = bar;
    if (auto* column = qobject_cast<QVBoxLayout*>(widget() ? widget()->layout() : nullptr))
        column->insertWidget(0, bar);
}

CTavoLegendView* CTavoViewerFrame::GetLegend() const
{
    return dynamic_cast<CTavoLegendView*>(GetTabLegend(0));
}

void CTavoViewerFrame::SetTitle(const std::string& title)
{
    setWindowTitle(QString::fromStdString(title));
    repaint();
}

IViewerBar* CTavoViewerFrame::Bar()
{
    return m_pBar;
}

void CTavoViewerFrame::Destroy()
{
    OwnSubDoc(nullptr);
    SetSubDoc(nullptr);
    delete this;
}

namespace {

// Legend rows of a first viewer window, against three times as many for the chart.
constexpr int kFirstLegendRows = 160;
// The smallest window a viewer opens at, where the area has the room.
constexpr QSize kViewerMinimum{640, 480};

class CViewerFrames final : public IViewerFrameFactory
{
public:
    IViewerWindow* CreateFrame(CTavoViewerSubDoc& viewer, bool show, QWidget* place) override
    {
        auto* area = qobject_cast<QMdiArea*>(place);
        auto* frame = new CTavoViewerFrame;
        frame->SetSubDoc(&viewer);
        frame->SetDocument(viewer.GetDocument());
        viewer.SetFrame(frame);
        viewer.SetWindow(frame);
        // The document's hints (titles, changed items) reach the views through the viewer.
        viewer.HearDocument(viewer.GetDocument());
        const bool added = frame->AddChartTab(
            &viewer.GetChartData(),
            [&viewer](QWidget* parent) { return new CTavoViewerChartView(viewer, parent); }, true,
            [&viewer](QWidget* parent, CTavoChartData& data) {
                return new CTavoLegendView(data, viewer, true, parent);
            });
        if (!added) {
            frame->SetSubDoc(nullptr);
            viewer.SetWindow(nullptr);
            viewer.SetFrame(nullptr);
            delete frame;
            return nullptr;
        }
        auto* bar = new CTavoViewerDlgBar;
        bar->SetViewer(&viewer);
        frame->SetDialogBar(bar);
        frame->OwnSubDoc(&viewer);
        // The layout of the last closed window; a first window gives the chart three quarters.
        SPLITTER_LAYOUT layout{1, 3 * kFirstLegendRows, kFirstLegendRows, 0, 0};
        if (SPLITTER_LAYOUT saved; viewer.GetSplitterLayout(&saved))
            layout = saved;
        frame->SetPendingLayout(layout);
        if (CTavoLegendView* legend = frame->GetLegend()) {
            // The gain reads "-99.9 dB" at most; the header alone is narrower.
            const int scale =
                legend->fontMetrics().horizontalAdvance(QStringLiteral("-99.9 dB")) + 12;
            legend->setColumnWidth(CTavoLegendModel::Scale,
                                   std::max(legend->columnWidth(CTavoLegendModel::Scale), scale));
        }
        bar->LoadControls();
        if (area != nullptr) {
            area->addSubWindow(frame);
            // Most of the window area, where the area places it: the chart is read at that size.
            const QSize room = area->viewport()->size();
            frame->resize(
                std::max(std::min(room.width(), kViewerMinimum.width()), room.width() * 9 / 10),
                std::max(std::min(room.height(), kViewerMinimum.height()), room.height() * 9 / 10));
        }
        viewer.UpdateTitle();
        if (show) {
            frame->show();
            if (area != nullptr)
                area->setActiveSubWindow(frame);
        }
        return frame;
    }
};

[[maybe_unused]] const bool registered = [] {
    RegisterViewerFrames();
    return true;
}();

} // namespace

void RegisterViewerFrames()
{
    static CViewerFrames frames;
    SetViewerFrameFactory(&frames);
}

namespace {

// What the opener of a viewer keeps: a name for its window. The viewer lives as long as its
// window, so letting go of the handle leaves it open.
class CViewerHandle final : public ISubDocument
{
public:
    CViewerHandle(CTavoViewerSubDoc& viewer, GUID item)
        : m_frame(viewer.GetFrame()), m_item(item), m_title(viewer.GetTitleText())
    {
    }
    GUID ItemId() const override { return m_item; }
    QWidget* Window() const override { return m_frame.data(); }
    void Serialize(CArchive&) override {}
    std::string Title() const override { return m_title; }
    void Close() override
    {
        if (m_frame)
            m_frame->close();
    }

private:
    QPointer<QMdiSubWindow> m_frame;
    GUID m_item;
    std::string m_title;
};

} // namespace

std::unique_ptr<ISubDocument> CTavoViewerFactory::Create(IUnknown* item)
{
    CTavoViewerSubDoc* viewer = OpenViewer(item, m_area ? m_area() : nullptr);
    if (viewer == nullptr)
        return nullptr;
    return std::make_unique<CViewerHandle>(*viewer, BlockIdOfItem(item));
}

CTavoViewerSubDoc* CTavoViewerFactory::OpenViewer(IUnknown* item, QMdiArea* area)
{
    com::ComPtr<_Collectable> collectable = com::QueryAs<_Collectable>(item);
    LONG link = 0;
    if (collectable && SUCCEEDED(collectable->get_IsLink(&link)) && link) {
        com::ComVariant target;
        if (SUCCEEDED(collectable->get_LinkDispatch(&target)) && target.vt == VT_DISPATCH)
            collectable = com::QueryAs<_Collectable>(target.pdispVal);
    }
    auto* viewer = new CTavoViewerSubDoc;
    if (collectable && (com::QueryAs<IRoomPosition>(collectable.Get()) ||
                        com::QueryAs<IRoomMeasurement>(collectable.Get())))
        viewer->m_bPlotStyle = 0;
    if (!viewer->CreateFrame(true, area)) {
        delete viewer;
        return nullptr;
    }
    if (collectable)
        viewer->AddItem(collectable.Get(), 0, false);
    return viewer;
}
