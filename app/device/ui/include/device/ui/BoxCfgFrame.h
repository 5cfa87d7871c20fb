#pragma once

// The configuration window: a chart frame with the configuration's tool bar (profile buttons,
// mode and sample-rate combos, Refresh Filters, Save All, Read EQ, Open Template, Custom Zef)
// over four tabs: the configuration diagram, the Equalizer, Filters and Result charts.
#include "device/BoxCfgCtrlModel.h"
#include "device/BoxCfgDocModel.h"
#include "device/BoxCfgWindow.h"
#include "widgets/ui/TavoChartView.h"
#include "widgets/ui/TavoFrame.h"

#include <QString>
#include <QWidget>

#include <functional>

class CBoxCfgCtrl;
class CBoxCfgSubDoc;
class CProjectDoc;
class QComboBox;
class QLabel;
class QToolBar;
class QToolButton;

inline constexpr UINT IDS_NO_DIAGRAM = 51467;
inline constexpr char kNoDiagramText[] =
    "The configuration can not be shown because there is no connected Tavo, or the config cannot "
    "be determined.  This may be because the Tavo was configured with an older version of Tavo "
    "Calibration which did not support this feature.";
inline constexpr UINT ID_ADD_POINT = 53314;
inline constexpr char kEqualizerHint[] =
    "Use the IO Manager to change the current Parametric EQ settings.  Clicking 'Read EQ from "
    "Tavo' will store the current settings into this Profile.";
inline constexpr char kFiltersStaleHint[] =
    "If you have changed the filter parameters these plots may not be up to date.  Click "
    "'Refresh Filters' to regenerate the filters.";

// The "Configuration" tab: the diagram, or the message that no configuration can be shown.
class CBoxCfgView : public QWidget
{
public:
    explicit CBoxCfgView(QWidget* parent = nullptr);

    // True shows the diagram and hides the message; false the other way round.
    void ShowDiagram(bool show);
    bool IsDiagramShown() const;
    // The diagram control, placed by its owner; a placeholder until there is one.
    void SetDiagram(QWidget* diagram);
    QWidget* Diagram() const { return m_pDiagram; }
    QLabel* Message() const { return m_pMessage; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_pDiagram = nullptr;
    QLabel* m_pMessage = nullptr;
};

// The Equalizer chart: the profile's equaliser as an editable EQ plot.
class CParaEQChartView : public CTavoChartView
{
public:
    CParaEQChartView(CTavoChartData& data, CBoxCfgSubDoc& doc, QWidget* parent = nullptr);

    CBoxCfgSubDoc& GetConfigDoc() const { return m_doc; }
    // The hint beside the chart.
    QString HintText() const override { return kEqualizerHint; }
    // After the user changed the EQ plot: its points become the profile's.
    void OnEqPlotChanged();
    void OnUpdate(QWidget* sender, std::uintptr_t hint, const void* hintObject) override;
    using CTavoChartView::OnUpdate;

    bool HasCommand(unsigned id) const override;
    bool UpdateCommand(CommandUpdate& update) override;

protected:
    // The points before and after an edit, as stored (3 x n).
    virtual void OnPointsChanged(const BoxCfgMatrix&, const BoxCfgMatrix&) {}
    long OnChartNotify(UINT id, NMHDR* record) override;

private:
    CBoxCfgSubDoc& m_doc;
};

// The Filters chart of the configuration window.
class CBoxCfgFiltersView : public CTavoChartView
{
public:
    CBoxCfgFiltersView(CTavoChartData& data, CBoxCfgSubDoc& doc, QWidget* parent = nullptr);
    // Empty while the current profile's filters are up to date.
    QString HintText() const override;

private:
    CBoxCfgSubDoc& m_doc;
};

class CBoxCfgFrame : public CTavoFrame, public IBoxCfgWindow
{
public:
    enum Tab { kConfigurationTab = 0, kEqualizerTab = 1, kFiltersTab = 2, kResultTab = 3 };

    explicit CBoxCfgFrame(CBoxCfgSubDoc& doc, QWidget* parent = nullptr);
    ~CBoxCfgFrame() override;

    CBoxCfgSubDoc* GetConfigDoc() const { return m_pDoc; }
    // The document lets go of its window: no update reaches either of them after this.
    void Detach() override;
    CBoxCfgView* GetConfigView() const { return m_pConfigView; }
    CBoxCfgCtrl* GetDiagram() const { return m_pDiagram; }
    CParaEQChartView* GetEqualizerView() const { return m_pEqView; }
    CTavoChartView* GetFiltersView() const { return m_pFiltersView; }
    CTavoChartView* GetResultView() const { return m_pResultView; }
    QToolBar* ToolBar() const { return m_pToolBar; }
    QComboBox* ModeCombo() const { return m_pMode; }
    QComboBox* RateCombo() const { return m_pRate; }
    QToolButton* ToolButton(unsigned id) const;

    // The tool bar as built: combos filled and selected, Custom Zef only with partner support.
    void ResetToolbar() override;
    void UpdateProfileButtons() override;
    void UpdateTitle() override;
    // Runs the update handlers of every tool-bar command, as the idle pass does.
    void UpdateCommands();

    // Hints of the sub-document, the project's among them.
    void OnUpdate(QWidget* sender, std::uintptr_t hint, const void* hintObject) override;
    QWidget* ViewWidget() const override { return const_cast<CBoxCfgFrame*>(this); }

    // IBoxCfgWindow.
    CBoxCfgFrame* Frame() override { return this; }
    void Activate() override;
    void Destroy() override;
    void ReadSplitterLayout(SPLITTER_LAYOUT* out) const override
    {
        CTavoFrame::ReadSplitterLayout(out);
    }
    ViewStateWindow ViewState() const override;
    void RestoreViewState(const ViewStateWindow& window) override;

    bool HasCommand(unsigned id) const override;
    bool RunCommand(unsigned id) override;
    bool UpdateCommand(CommandUpdate& update) override;

    // The diagram's output runs its property sheet modally; true after OK.
    bool OpenOutputSheet(const BoxCfgOutputRequest& request);

protected:
    // For the control panel's frame, which makes its own bars and tabs.
    struct OwnTabs
    {
    };
    CBoxCfgFrame(CBoxCfgSubDoc& doc, OwnTabs, QWidget* parent);
    // The "Configuration" tab's view with its diagram, attached to the document.
    CBoxCfgView* MakeConfigView(QWidget* parent);
    // Copy and Paste belong to the Configuration tab while it is shown; elsewhere the tab that
    // is shown answers them.
    bool IsConfigViewShown() const;

    CBoxCfgView* m_pConfigView = nullptr;
    CBoxCfgCtrl* m_pDiagram = nullptr;
    CParaEQChartView* m_pEqView = nullptr;
    CTavoChartView* m_pFiltersView = nullptr;
    CTavoChartView* m_pResultView = nullptr;

private:
    void BuildToolBar();
    void BuildTabs();
    void OnOpenTemplate();
    QToolButton* AddButton(unsigned id, const QString& text, const QString& tip);

    CBoxCfgSubDoc* m_pDoc;
    std::weak_ptr<const void> m_docAlive;
    QToolBar* m_pToolBar = nullptr;
    QComboBox* m_pMode = nullptr;
    QComboBox* m_pRate = nullptr;
    std::vector<std::pair<unsigned, QToolButton*>> m_buttons;
    bool m_bFilling = false;
};

// The configuration documents' windows and dialogs, as every configuration document asks for
// them; registered when the library loads, and by the program at its start.
void RegisterBoxCfgFrames();
