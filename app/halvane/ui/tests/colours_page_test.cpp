// The options sheet's diagram page, headless: the controls follow the page's logic, and a
// picture of the sheet on it.
#include "GuiTestSupport.h"

#include "halvane/PlotPageModel.h"
#include "halvane/ui/BoxCfgPropPg.h"
#include "halvane/ui/OptionsSheet.h"

#include <QApplication>

#include <cstring>

using namespace gui_test;

namespace {

TEST(ColoursPageTest, ControlsFollowTheLogicAndApplySendsTheRedrawHint)
{
    Application();
    app_test::TempFolder folder;
    CAppSettings settings;
    settings.m_strWorkspacePath = folder.Path().string();
    settings.m_strGlobalTemplate = folder.File("Names.mdx");
    // Starts with two flags set and syncing off. Both must survive Apply, which is expected to add
    // only the sync flag.
    settings.m_BoxCfgColors.m_nFlags = kBoxCfgSchemeShowProperties | kBoxCfgSchemeDropShadows;
    CountingActions actions;
    CConfigPageModel config(settings, actions, {});
    CPlotPageModel plot(settings);
    CBoxCfgPropPgModel colours(settings);
    std::vector<int> hints;
    colours.updateAllViews = [&](int hint) { hints.push_back(hint); };
    // The confirm hook captures this by reference, so one hook cancels the first Sync click and
    // accepts the second after the value changes.
    bool answer = false;
    colours.confirm = [&](const std::string&) { return answer; };
    // The diagram page comes third, at index 2, because the plot model is passed as well.
    COptionsSheet sheet(config, nullptr, &plot, &colours);
    ASSERT_EQ(sheet.Tabs()->count(), 3);
    EXPECT_EQ(sheet.Tabs()->tabText(2).toStdString(), kBoxCfgPageTitle);
    CBoxCfgPropPg& page = *sheet.BoxCfgPage();
    sheet.Tabs()->setCurrentWidget(&page);
    sheet.resize(640, 420);
    sheet.show();

    EXPECT_EQ(page.Items()->topLevelItemCount(), 5);
    EXPECT_TRUE(page.ShowProperties()->isChecked());
    EXPECT_TRUE(page.DropShadows()->isChecked());
    EXPECT_FALSE(page.Color()->isEnabled());
    EXPECT_FALSE(page.Font()->isEnabled());
    // Acts as a mouse click on a row. QTreeWidget does not emit itemClicked for setCurrentItem, so
    // the signal is sent by hand after the row becomes current.
    const auto activate = [&](int row) {
        QTreeWidgetItem* item = page.Items()->topLevelItem(row);
        page.Items()->setCurrentItem(item);
        emit page.Items()->itemClicked(item, 0);
    };
    // Row 1 offers a colour but no font, while row 4 below also enables the font button.
    activate(1);
    EXPECT_TRUE(page.Color()->isEnabled());
    EXPECT_FALSE(page.Font()->isEnabled());
    page.chooseColor = [](COLORREF& color) { return color = RGB(0, 0, 160), true; };
    page.Color()->click();
    activate(4);
    EXPECT_TRUE(page.Font()->isEnabled());

    page.Sync()->click(); // the question is cancelled
    EXPECT_FALSE(page.Sync()->isChecked());
    EXPECT_TRUE(page.Items()->isEnabled());
    EXPECT_TRUE(page.Reset()->isEnabled());
    activate(2);
    QApplication::processEvents();
    EXPECT_TRUE(sheet.grab().save(ScreenshotFile("options-colours")));

    answer = true;
    // Accepted this time: the check stays on, and the list, Reset and Color are all disabled,
    // since the colours now come from the system.
    page.Sync()->click();
    EXPECT_TRUE(page.Sync()->isChecked());
    EXPECT_FALSE(page.Items()->isEnabled());
    EXPECT_FALSE(page.Reset()->isEnabled());
    EXPECT_FALSE(page.Color()->isEnabled());

    ASSERT_TRUE(sheet.Apply());
    // One hint covers the whole Apply, although both a colour and the sync flag were changed.
    EXPECT_EQ(hints, std::vector<int>{kHintBoxCfgColors});
    EXPECT_EQ(settings.m_BoxCfgColors.m_nFlags,
              kBoxCfgSchemeShowProperties | kBoxCfgSchemeSync | kBoxCfgSchemeDropShadows);
    // With syncing applied, colour 1 has to equal the system's current button shadow, so the
    // expected value is asked for at run time instead of being written as a constant.
    EXPECT_EQ(settings.m_BoxCfgColors.GetColor(1), GetSysColor(COLOR_BTNSHADOW));
}

} // namespace
