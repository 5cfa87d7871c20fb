#pragma once

// The MDI child of every chart window: one chart per chart data (a chart splitter of chart
// views above a legend, in a legend splitter), in tabs or alone. It keeps the rows of all its
// charts alike, saves and restores their layout, sets the sub-document's firmware target and
// routes commands to the chart view while the legend is active, then to the sub-document.
#include "widgets/SubDocObject.h"
#include "widgets/ui/Splitters.h"
#include "shell/Document.h"

#include <QMdiSubWindow>
#include <QPointer>

#include <QEvent>

#include <functional>
#include <vector>

class CChartView;
class CTavoChartData;
class QTabWidget;
class QVBoxLayout;

inline constexpr unsigned ID_FW_TARGET_FIRST = 51662;
inline constexpr unsigned ID_FW_TARGET_LAST = 51671;
inline constexpr unsigned ID_FW_TARGET_TEXT = 35098;

class CTavoFrame : public QMdiSubWindow,
                   public CCompositeTarget,
                   public IChildRoute,
                   public ISubDocFrame
{
public:
    using ChartViewFactory = std::function<CChartView*(QWidget* parent)>;
    using LegendFactory = std::function<QWidget*(QWidget* parent, CTavoChartData& data)>;

    // With tabs, each chart data gets a tab of its own; without, the frame shows its charts
    // one above the other (the viewer has one).
    explicit CTavoFrame(bool withTabs, QWidget* parent = nullptr);
    ~CTavoFrame() override;

    void SetSubDoc(CSubDocObject* subDoc) { m_pSubDoc = subDoc; }
    CSubDocObject* GetSubDoc() const { return m_pSubDoc; }
    // The document the views are updated through; asked after the view.
    void SetDocument(CommandTarget* document) { m_pDocument = document; }

    // The versions of the application's firmware-target table, in menu order (command 51662
    // is the first). The application sets them once.
    static void SetFirmwareTargets(std::vector<float> versions);
    static const std::vector<float>& FirmwareTargets();

    // A chart for the data: the view the factory makes, above the legend the legend factory
    // makes (without one, the common legend over the frame's sub-document). The new chart
    // takes the rows of the existing ones.
    bool AddChartTab(CTavoChartData* data, const ChartViewFactory& makeView, bool initialUpdate,
                     const LegendFactory& makeLegend = {});
    // The chart view in row `row` of tab `tab`; without tabs the first chart's. Null when none.
    CChartView* GetTabPane(int tab, int row) const;
    QWidget* GetTabLegend(int tab) const;
    QTabWidget* GetTabWindow() const { return m_pTabs; }
    CLegendSplitter* GetLegendSplitter(int tab) const;
    std::vector<CLegendSplitter*> LegendSplitters() const;
    // Every chart view of every chart (both rows of a split chart), and every legend.
    std::vector<CChartView*> ChartViews() const;
    std::vector<QWidget*> Legends() const;

    // ISubDocFrame.
    void ReadSplitterLayout(SPLITTER_LAYOUT* out) const override;
    void ForgetSubDoc() override { SetSubDoc(nullptr); }
    CTavoFrame* ChartFrame() override { return this; }
    // Applied at the next RecalcLayout.
    void SetPendingLayout(const SPLITTER_LAYOUT& layout) { m_pending = layout; }
    const SPLITTER_LAYOUT& GetPendingLayout() const { return m_pending; }
    // Null: the pending layout, when valid.
    void RestoreSplitterLayout(const SPLITTER_LAYOUT* layout);
    // After the user moved the bar of one chart: the others take its rows.
    void SyncSplitterRows(CLegendSplitter& source);
    void RecalcLayout();

    // Command 57653 of a chart view: a second view of the same chart data under it, or, when
    // the chart has two, the second one removed. The second view is made as the first was.
    bool SplitChart(CChartView* view);
    bool IsChartSplit(const CChartView* view) const;

    // The dialog bar along the top of the frame (the frame takes it); it then receives an
    // event of type InitialUpdateEvent(). False for none.
    bool CreateDialogBar(QWidget* bar);
    QWidget* GetDialogBar() const { return m_pDialogBar; }
    static QEvent::Type InitialUpdateEvent();

    bool OnActivateTab(int tab);
    void SetActiveView(QWidget* view);
    QWidget* GetActiveView() const { return m_pActiveView; }

    // IChildRoute: the active view (chart or legend), the document, then this frame.
    CommandTarget* ActiveView() const override;
    CommandTarget* ActiveDocument() const override { return m_pDocument; }
    CommandTarget* ChildFrame() const override { return const_cast<CTavoFrame*>(this); }

    bool HasCommand(unsigned id) const override;
    bool RunCommand(unsigned id) override;
    bool UpdateCommand(CommandUpdate& update) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Tells the sub-document its window goes; a derived frame calls it first in its own
    // destructor, while the sub-document can still read the whole window.
    void GoneAway();

private:
    void AddOwnCommands();
    // The targets after the frame's own handlers, in the order they are asked.
    std::vector<CommandTarget*> RouteParts() const;
    int CurrentTab() const;
    // The chart views hear when they become and stop being the active view.
    void ChangeActiveView(QWidget* view);

    QTabWidget* m_pTabs = nullptr;
    QVBoxLayout* m_pColumn = nullptr;
    CSubDocObject* m_pSubDoc = nullptr;
    CommandTarget* m_pDocument = nullptr;
    QPointer<QWidget> m_pActiveView;
    QPointer<QWidget> m_pDialogBar;
    // How each chart's views are made, for its second row.
    struct ChartMaker
    {
        QPointer<QSplitter> charts;
        CTavoChartData* data;
        ChartViewFactory makeView;
    };
    std::vector<ChartMaker> m_chartMakers;
    SPLITTER_LAYOUT m_pending;
    bool m_bAdding = false;
    bool m_bAdjusting = false;
    bool m_bMaxAtClose = false;
    bool m_bPlaced = false;
    QMetaObject::Connection m_focusWatch;
};
