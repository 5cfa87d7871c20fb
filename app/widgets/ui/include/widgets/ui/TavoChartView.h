#pragma once

// The chart view of every chart window: the five view types, the chart commands whose styles
// the views of one sub-document share, point deletion and keep-zoom, over the chart view model.
#include "widgets/ui/ItemDrop.h"
#include "widgets/ui/TavoChartViewModel.h"
#include "shell/Document.h"
#include "tesk/ChartView.h"

#include <QString>

#include <functional>
#include <memory>

class CSubDocObject;
class CTavoLegendView;
class QDialog;
class QMenu;

// The view-type commands, in the order of the view types 0 to 4.
inline constexpr unsigned ID_VIEW_IMPULSE = 35161;
inline constexpr unsigned ID_VIEW_STEP = 35310;
inline constexpr unsigned ID_VIEW_FREQUENCY = 35160;
inline constexpr unsigned ID_VIEW_PHASE = 35168;
inline constexpr unsigned ID_VIEW_GROUP_DELAY = 35159;
inline constexpr unsigned ID_CHART_DELETE_POINT = 35231;
inline constexpr unsigned ID_CHART_KEEP_ZOOM = 35244;
inline constexpr unsigned ID_CHART_MODIFY_AXES = 35044;
inline constexpr unsigned ID_CHART_EDIT_TITLE = 35045;
inline constexpr unsigned ID_CHART_RESET_MARKERS = 35106;
inline constexpr unsigned ID_CHART_VIEW_SPLIT = 57653;
inline constexpr unsigned ID_CHART_VIEW_PRINT = 57607;
inline constexpr unsigned ID_CHART_VIEW_PRINT_DIRECT = 57608;
inline constexpr unsigned ID_CHART_VIEW_PRINT_PREVIEW = 57609;

// A view of its sub-document from its making until it goes or the sub-document lets it go.
class CTavoChartView : public CChartView, public IDocView
{
public:
    CTavoChartView(CTavoChartData& data, CSubDocObject& subDoc, QWidget* parent = nullptr);
    ~CTavoChartView() override;

    CTavoChartViewModel& Model() { return *m_pModel; }
    CTavoChartData& GetChartData() const { return m_data; }
    CSubDocObject& GetSubDoc() const { return m_subDoc; }

    void OnInitialUpdate() override;
    void OnUpdate(QWidget* sender, std::uintptr_t hint, const void* hintObject) override;
    QWidget* ViewWidget() const override { return const_cast<CTavoChartView*>(this); }
    using CChartView::OnUpdate;
    // Redraws the whole view (hint 285); counted for tests of the hints.
    int RedrawCount() const { return m_nRedraws; }

    // The shared-style chart commands run the chart's own handler, then pass the style on.
    bool RunCommand(unsigned id) override;

    // The frame tells the view when it becomes or stops being the active view.
    void OnActivateView(bool activate);
    // The legend under this view's chart; null when there is none.
    CTavoLegendView* GetLegend() const;

    // The axes and title dialogs run through this; by default modally. Tests answer them.
    using DialogRunner = std::function<bool(QDialog&)>;
    void SetDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }
    // The context menu shows through this at the screen point; by default it is executed.
    using MenuRunner = std::function<void(QMenu&, const QPoint&)>;
    void SetMenuRunner(MenuRunner runner) { m_runMenu = std::move(runner); }
    // The context menu of the chart's last hit, at the screen point; false when there is none.
    bool ShowContextMenu(const QPoint& at);

    void OnModifyAxes();
    void OnEditTitle();

    // The chart's hooks: the read-out, the hit, the right click.
    void OnPositionChange() override;
    void OnHitTest(UINT kind, int index, int subIndex) override;
    long OnChartNotify(UINT id, NMHDR* record) override;

    // Printing: one landscape page, the legend's table under the chart.
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(CPrintDC* dc, CPrintInfo* info) override;
    void OnPrint(CPrintDC* dc, CPrintInfo* info) override;
    // The preview shows the landscape page in a window of the page's shape, so that the whole
    // page reads at the screen's resolution without zooming.
    BOOL DoPrintPreviewEx() override;

    CItemDropModel& Drop() { return m_drop; }

    // The text drawn beside the chart while chart hints are on; none unless a view says one.
    virtual QString HintText() const { return {}; }
    // The program's "ShowChartHints" setting, one for every chart view; the program sets it.
    static inline int ms_bShowChartHints = 1;
    // The area beside the chart: the banner, the cursor lines and the hint.
    long OnDrawInfoText(CHARTINFOTEXT* record) override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void AddCommands();
    void Redraw();
    bool RunDialog(QDialog& dialog);

    CTavoChartData& m_data;
    CSubDocObject& m_subDoc;
    std::weak_ptr<const void> m_subDocAlive;
    std::unique_ptr<CTavoChartViewModel> m_pModel;
    CItemDropModel m_drop;
    DialogRunner m_runDialog;
    MenuRunner m_runMenu;
    int m_nRedraws = 0;
};
