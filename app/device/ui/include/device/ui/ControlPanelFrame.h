#pragma once

// The real-time control panel: the window over the control-panel configuration in which the user
// controls the device live. The side bar at its left, and the tabs "IO Manager" (the I/O manager
// bar), the equaliser chart whose edits go to the device at once, "Configuration" (the diagram)
// and the filter chart. Closing it only hides it.
#include "device/ControlPanelModel.h"
#include "device/ui/BoxCfgFrame.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class CKwtSideBar;
class CParaEQDlgBar;
class CRTBCSubDoc;
class IIOManagerBar;
class ISideBarIOManager;

// The I/O manager bar as the panel holds it: its window becomes the first tab.
struct ControlPanelBarParts
{
    QWidget* widget = nullptr;
    IIOManagerBar* bar = nullptr;
    IControlPanelBar* eq = nullptr;
    ISideBarIOManager* side = nullptr;
    // The microphone list, after the name library changed.
    std::function<void()> refreshMicrophones;
    // Called as the panel goes, before its tabs do: a bar the panel only shows is taken back.
    std::function<void()> release;
};

struct ControlPanelServices
{
    // Makes the bar as a child of the tab window; it knows the side bar from then on. Without
    // one the tab says that there is no bar.
    std::function<ControlPanelBarParts(QWidget* parent, CKwtSideBar& sideBar)> makeBar;
    // The tick count the send throttle reads; null: the steady clock.
    IIOManagerClock* clock = nullptr;
    // The measurements' hold on the device; above 0 the bar's polling stays held.
    std::function<long()> busyCount;
    std::function<bool()> isLinkConnected;
    // The do-not-ask warning (51485); its answer.
    std::function<int(UINT id, const std::string& text)> askWarning;
    // Asks for the device's EQ once more at the next idle time.
    std::function<void()> askDeviceEQAgain;
    // The panel is a child window that stays open: the workspace's commands (its projects)
    // still reach the workspace document after the panel's own.
    std::function<CommandTarget*()> workspaceDocument;
    // The panel's composite sub-document, made by the program with the configuration; null: the
    // frame makes its own over the configuration.
    CRTBCSubDoc* composite = nullptr;
    // The application's remembered autoset options, and the dialog that edits them (null: the
    // autoset options dialog).
    std::function<AutoSetEQOptions()> readAutoSetOptions;
    std::function<void(const AutoSetEQOptions&)> writeAutoSetOptions;
    std::function<bool(AutoSetEQOptions&)> askAutoSetOptions;
};

inline constexpr char kControlPanelTitle[] = "Tavo Control Panel";

class CRTParaEQChartView : public CParaEQChartView
{
public:
    CRTParaEQChartView(CTavoChartData& data, CBoxCfgSubDoc& doc, IIOManagerClock& clock,
                       std::function<void(int, const _PARAMETRICDATAV1&)> send,
                       IControlPanelBar* bar, const ControlPanelServices& services,
                       QWidget* parent = nullptr);

    CRTParaEQThrottle& Throttle() { return m_throttle; }
    QString HintText() const override;
    void OnUpdate(QWidget* sender, std::uintptr_t hint, const void* hintObject) override;
    using CParaEQChartView::OnUpdate;
    bool HasCommand(unsigned id) const override;
    bool RunCommand(unsigned id) override;
    bool UpdateCommand(CommandUpdate& update) override;
    const QTimer& DragTimer() const { return m_dragTimer; }
    int PlotPointCount() const;
    // Paste and drops go to the panel's composite, hence to its viewer.
    void SetComposite(CRTBCSubDoc* composite) { m_pComposite = composite; }
    // The viewer changed the chart's plots, or the equaliser's points (Invert, Autoset): a
    // changed equaliser becomes the profile's and goes to the device.
    void OnViewerHint(int hint);

protected:
    void OnPointsChanged(const BoxCfgMatrix& now, const BoxCfgMatrix& before) override;
    long OnChartNotify(UINT id, NMHDR* record) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnAddPoint();
    void OnDeleteAllPoints();
    void SyncDragTimer();

    const ControlPanelServices& m_services;
    CRTParaEQThrottle m_throttle;
    QTimer m_dragTimer;
    CRTBCSubDoc* m_pComposite = nullptr;
};

// The panel's filter chart: the filters it shows are read back from the device, by the side
// bar's Download, so its hint names that button rather than Refresh Filters.
class CRTBoxCfgFiltersView : public CTavoChartView
{
public:
    CRTBoxCfgFiltersView(CTavoChartData& data, CBoxCfgSubDoc& doc,
                         const ControlPanelServices& services, QWidget* parent = nullptr);
    QString HintText() const override;

private:
    const ControlPanelServices& m_services;
};

class CRealTimeBoxCfgFrame : public CBoxCfgFrame
{
public:
    enum Tab { kIOManagerTab = 0, kEqualizerTab = 1, kConfigurationTab = 2, kFiltersTab = 3 };

    CRealTimeBoxCfgFrame(CBoxCfgSubDoc& doc, ControlPanelServices services,
                         QWidget* parent = nullptr);
    ~CRealTimeBoxCfgFrame() override;

    CKwtSideBar* SideBar() const { return m_pSideBar; }
    const ControlPanelBarParts& Bar() const { return m_bar; }
    CRTParaEQChartView* EqualizerView() const { return m_pRTEqView; }
    CRTBCSubDoc& Composite() const { return *m_pComposite; }
    // Shown only over the equaliser tab.
    CParaEQDlgBar* EqualizerBar() const { return m_pEqBar; }

    void UpdateProfileButtons() override;
    // One changed point of the current profile, to the device through the bar.
    void SendEQPoint(int index, const _PARAMETRICDATAV1& point);
    // The bar read the device's EQ: loaded into the configuration unless an edit holds the
    // mouse, in which case it comes again at the next idle time.
    DeviceEQArrival OnDeviceEQ();
    void ApplyDeviceEQ(const std::array<BoxCfgMatrix, 4>& profiles);
    // Shows the window on its I/O manager tab, or hides it when it shows that tab.
    void ToggleWindow();

    bool HasCommand(unsigned id) const override;
    bool RunCommand(unsigned id) override;
    bool UpdateCommand(CommandUpdate& update) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Page Up, Page Down and End move the master fader from any tab but the equaliser's, whose
    // chart uses them.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CommandTarget* WorkspaceDocument() const;
    void OnViewerHint(int hint, void* object);
    bool AskAutoSetOptions(AutoSetEQOptions& options);

    ControlPanelServices m_services;
    std::unique_ptr<IIOManagerClock> m_pOwnClock;
    CKwtSideBar* m_pSideBar = nullptr;
    ControlPanelBarParts m_bar;
    CRTParaEQChartView* m_pRTEqView = nullptr;
    QTimer m_holdCheck;
    std::unique_ptr<CRTBCSubDoc> m_pOwnComposite;
    CRTBCSubDoc* m_pComposite = nullptr;
    CParaEQDlgBar* m_pEqBar = nullptr;
    // Cleared as the frame goes: the viewer may outlive it.
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};
