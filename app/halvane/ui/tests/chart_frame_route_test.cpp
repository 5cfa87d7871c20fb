// A chart frame in the main window: the firmware-target menu and the chart commands reach it
// through the main window's route.
#include "GuiTestSupport.h"

#include "halvane/ui/MainFrame.h"
#include "widgets/ui/TavoChartView.h"
#include "widgets/ui/TavoFrame.h"
#include "widgets/ui/TavoLegendView.h"

#include <QMdiArea>
#include <QMenu>

using namespace gui_test;

namespace {

// A stub sub-document whose firmware target is a plain field, so the test can read directly what a
// menu command wrote through SetFWTarget.
class TargetSubDoc final : public CSubDocObject
{
public:
    float GetSampleRate() const override { return 48000; }
    float GetFWTarget() const override { return target; }
    void SetFWTarget(float version) override { target = version; }
    float target = 0;
};

class ChartFrameRouteTest : public WindowFixture
{
};

TEST_F(ChartFrameRouteTest, FirmwareTargetAndChartCommandsReachTheActiveChartFrame)
{
    StartApp();
    CMainFrame& main = Frame();
    // Builds a new menu on each call, so the result shows where the router leads at that moment.
    // The states are copied out as pairs because the actions go with the local menu.
    auto menuState = [&main] {
        QMenu menu;
        FillFirmwareTargetMenu(menu, main.Router());
        std::vector<std::pair<bool, bool>> items; // enabled, checked
        for (QAction* item : menu.actions())
            items.emplace_back(item->isEnabled(), item->isChecked());
        return items;
    };
    // Without a chart frame nothing takes the targets.
    for (const auto& [enabled, checked] : menuState())
        EXPECT_FALSE(enabled);

    TargetSubDoc subDoc;
    CTavoChartData data;
    auto* frame = new CTavoFrame(true);
    frame->SetSubDoc(&subDoc);
    subDoc.SetFrame(frame);
    ASSERT_TRUE(frame->AddChartTab(
        &data, [&](QWidget* parent) { return new CTavoChartView(data, subDoc, parent); }, true,
        [&](QWidget* parent, CTavoChartData& d) {
            return new CTavoLegendView(d, subDoc, false, parent);
        }));
    main.MdiArea()->addSubWindow(frame);
    frame->show();
    main.MdiArea()->setActiveSubWindow(frame);
    QApplication::processEvents();

    using Items = std::vector<std::pair<bool, bool>>;
    // The target starts at 0, which checks the first entry. Command 51663 then sets 48 and the
    // check moves to the second; all four stay enabled.
    EXPECT_EQ(menuState(), (Items{{true, true}, {true, false}, {true, false}, {true, false}}));
    EXPECT_TRUE(main.Router().Run(51663));
    EXPECT_EQ(subDoc.target, 48);
    EXPECT_EQ(menuState(), (Items{{true, false}, {true, true}, {true, false}, {true, false}}));

    // With the legend active, a chart command still reaches the chart.
    frame->SetActiveView(frame->GetTabLegend(0));
    CChartView* chart = frame->GetTabPane(0, 0);
    // The style is reduced to a bool and compared with its value after the command, so the test
    // holds whether the title starts shown or hidden.
    const bool titled = chart->TestStyleBits(CHS_TITLE, TRUE) != 0;
    EXPECT_TRUE(main.Router().Run(ID_CHART_TITLE));
    EXPECT_NE(chart->TestStyleBits(CHS_TITLE, TRUE) != 0, titled);
    // The frame was given pointers to subDoc and data, which are locals here. It has to go before
    // them, not later with the main window in TearDown.
    delete frame;
}

} // namespace
