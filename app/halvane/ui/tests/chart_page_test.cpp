// The options sheet's chart page, headless, with a picture of the sheet on it.
#include "GuiTestSupport.h"

#include "halvane/ui/OptionsSheet.h"
#include "halvane/ui/PlotVwPropPg.h"

#include <QApplication>

#include <cstring>

using namespace gui_test;

namespace {

TEST(ChartPageTest, ControlsFollowTheLogicAndApplyReachesTheSettings)
{
    Application();
    app_test::TempFolder folder;
    CAppSettings settings;
    settings.m_strWorkspacePath = folder.Path().string();
    settings.m_strGlobalTemplate = folder.File("Names.mdx");
    // With both flags 0 each chart kind keeps its own settings: the chart list is usable and Sync
    // is disabled until Same is clicked.
    settings.m_bAllPlotsSame = 0;
    settings.m_bSyncWithSystemColors = 0;
    CountingActions actions;
    CConfigPageModel config(settings, actions, {});
    CPlotPageModel plot(settings);
    std::vector<int> hints;
    plot.updateAllViews = [&](int hint) { hints.push_back(hint); };
    int questions = 0;
    // The comma expression counts the question and then answers false, which the page takes as a
    // cancel.
    plot.confirm = [&](const std::string&) { return ++questions, false; };
    // Passing the plot model is what adds the second tab; the last test below leaves it out and
    // gets one.
    COptionsSheet sheet(config, nullptr, &plot);
    ASSERT_EQ(sheet.Tabs()->count(), 2);
    EXPECT_EQ(sheet.Tabs()->tabText(1).toStdString(), kChartPageTitle);
    CPlotVwPropPg& page = *sheet.ChartPage();
    sheet.Tabs()->setCurrentWidget(&page);
    sheet.resize(640, 420);
    sheet.show();

    EXPECT_EQ(page.ChartName()->currentIndex(), 0);
    EXPECT_EQ(page.Items()->topLevelItemCount(), 11);
    EXPECT_FALSE(page.Sync()->isEnabled());
    EXPECT_FALSE(page.Color()->isEnabled());
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is sent by hand once the index is in place.
    page.ChartName()->setCurrentIndex(3);
    emit page.ChartName()->activated(3);
    EXPECT_EQ(plot.ShownKind(), 3);

    // Entry 4 (X-axis title) is the fourth in the list: colour and font both open to it.
    page.Items()->setCurrentItem(page.Items()->topLevelItem(3));
    EXPECT_TRUE(page.Color()->isEnabled());
    EXPECT_TRUE(page.Font()->isEnabled());
    // Replaces the colour dialog: it writes the choice through the reference and returns true, as
    // an accepted dialog would.
    page.chooseColor = [](COLORREF& color) { return color = RGB(250, 0, 0), true; };
    page.Color()->click();
    LOGFONT chosen{};
    std::strcpy(chosen.lfFaceName, "Courier");
    chosen.lfHeight = -18;
    page.chooseFont = [&](LOGFONT& font) { return font = chosen, true; };
    page.Font()->click();
    page.Items()->setCurrentItem(page.Items()->topLevelItem(5)); // entry 7, labels
    EXPECT_TRUE(page.Font()->isEnabled());
    page.Items()->setCurrentItem(page.Items()->topLevelItem(6)); // entry 8, a line
    EXPECT_FALSE(page.Font()->isEnabled());

    // Check 0 depends on check 5: it is disabled while 5 is off and enabled again when 5 comes
    // back.
    page.ShowCheck(5)->click(); // Y Labels off
    EXPECT_FALSE(page.ShowCheck(0)->isEnabled());
    page.ShowCheck(5)->click();
    EXPECT_TRUE(page.ShowCheck(0)->isEnabled());

    page.Same()->click();
    EXPECT_FALSE(page.ChartName()->isEnabled());
    EXPECT_TRUE(page.Sync()->isEnabled());
    page.Sync()->click(); // the question is cancelled
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(page.Sync()->isChecked());
    EXPECT_TRUE(page.Reset()->isEnabled());
    // The second click turns Same off again. The list must return to chart 3, the one chosen
    // before, and the applied flag must end at 0.
    page.Same()->click();
    EXPECT_EQ(page.ChartName()->currentIndex(), 3);
    QApplication::processEvents();
    EXPECT_TRUE(sheet.grab().save(QString::fromStdString(PictureFile("options-chart.png"))));

    ASSERT_TRUE(sheet.Apply());
    // Exactly one hint is expected, although both a colour and a font were changed before Apply.
    EXPECT_EQ(hints, std::vector<int>{kHintPlotSettings});
    // Row 3 of the list stands for entry 4, so the colour chosen there for chart 3 is stored under
    // index 4.
    EXPECT_EQ(settings.m_PlotSettings[3].GetColor(4), RGB(250, 0, 0));
    EXPECT_STREQ(settings.m_PlotSettings[3].m_lfXTitle.lfFaceName, "Courier");
    EXPECT_EQ(settings.m_bAllPlotsSame, 0);
}

TEST(ChartPageTest, TheSheetWithoutChartLogicHasOnlyTheConfigurationPage)
{
    Application();
    CAppSettings settings;
    CountingActions actions;
    CConfigPageModel config(settings, actions, {});
    // Without a plot model there is no chart page and ChartPage() returns null, so callers must
    // check it before use.
    const COptionsSheet sheet(config);
    EXPECT_EQ(sheet.Tabs()->count(), 1);
    EXPECT_EQ(sheet.ChartPage(), nullptr);
}

} // namespace
