#pragma once

// The measurement viewer's windows: its frame (one chart over the advanced legend, under the
// viewer bar), its chart view, and the program's viewer kind, which opens a viewer in a window
// of its own. The viewers' frame factory is registered when the library loads, and by the
// program at its start.
#include "workspace/TavoViewerSubDoc.h"

#include "widgets/ui/TavoChartView.h"
#include "widgets/ui/TavoFrame.h"

#include <functional>
#include <memory>
#include <string>

class CTavoLegendView;
class CTavoViewerDlgBar;
class QMdiArea;

// The viewer's chart view: paste while visible, the title on item and project changes, the bar
// reloaded when the plots change. It is a view of the viewer's document.
class CTavoViewerChartView : public CTavoChartView
{
public:
    CTavoViewerChartView(CTavoViewerSubDoc& viewer, QWidget* parent = nullptr);

    void OnUpdate(QWidget* sender, std::uintptr_t hint, const void* hintObject) override;
    using CTavoChartView::OnUpdate;

private:
    CTavoViewerSubDoc& m_viewer;
};

// The viewer's frame: one chart without tabs, the viewer bar on top; closing it destroys the
// viewer.
class CTavoViewerFrame : public CTavoFrame, public IViewerWindow
{
public:
    explicit CTavoViewerFrame(QWidget* parent = nullptr);
    ~CTavoViewerFrame() override;

    // The bar goes above the chart.
    void SetDialogBar(CTavoViewerDlgBar* bar);
    CTavoViewerDlgBar* GetDialogBar() const { return m_pBar; }
    // Deleted with the frame, once its views are gone; null lets go of it.
    void OwnSubDoc(CTavoViewerSubDoc* viewer);
    // The chart's legend.
    CTavoLegendView* GetLegend() const;

    // IViewerWindow.
    QWidget* Widget() override { return this; }
    void SetTitle(const std::string& title) override;
    IViewerBar* Bar() override;
    void Destroy() override;

private:
    CTavoViewerDlgBar* m_pBar = nullptr;
    class Owner;
    Owner* m_pOwner = nullptr;
};

// The program's viewer kind: a new viewer showing the item, in its own window.
class CTavoViewerFactory : public ISubDocumentFactory
{
public:
    explicit CTavoViewerFactory(std::function<QMdiArea*()> area) : m_area(std::move(area)) {}
    std::unique_ptr<ISubDocument> Create(IUnknown* item) override;

    // A viewer of the item as the explorer's View opens it; null when no window can be made.
    static CTavoViewerSubDoc* OpenViewer(IUnknown* item, QMdiArea* area);

private:
    std::function<QMdiArea*()> m_area;
};

void RegisterViewerFrames();
