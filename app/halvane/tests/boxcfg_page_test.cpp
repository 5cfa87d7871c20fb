// The configuration diagram's options page: which buttons apply to which item, the system-colour
// sync and its question, "&Reset", and what applying sends and stores.
#include "halvane/BoxCfgPropPgModel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Exercises CBoxCfgPropPgModel, the page's logic without its window, on settings owned by the
// fixture. Page() builds the model with two callbacks: confirm records the question and returns
// the fixture's answer, and updateAllViews records the hint. Edits stay in the page's own Scheme()
// until Apply() writes them to the settings, so the tests look at both sides.
class BoxCfgPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Colour 2 gets a value of its own, so that a kept or restored colour can be told from the
        // system's colour and from an edit.
        settings.m_BoxCfgColors.SetColor(2, RGB(10, 20, 30));
        settings.m_BoxCfgColors.m_nFlags = 0x10 | kBoxCfgSchemeShowProperties;
    }
    CBoxCfgPropPgModel Page()
    {
        CBoxCfgPropPgModel page(settings);
        page.confirm = [this](const std::string& question) {
            questions.push_back(question);
            // Read through this at the time of the question, so a test can change answer after the
            // page is made.
            return answer;
        };
        page.updateAllViews = [this](int hint) { hints.push_back(hint); };
        // The callbacks hold the fixture's address and not the page's, so they stay good when the
        // page is returned by value.
        return page;
    }

    CAppSettings settings;
    bool answer = true;
    std::vector<std::string> questions;
    std::vector<int> hints;
};

TEST_F(BoxCfgPageTest, TheListNamesEachColourWithItsType)
{
    CBoxCfgPropPgModel page = Page();
    const std::vector<BoxCfgPageItem> items = page.Items();
    // The order counts, because the other tests pick rows by index: row 2 is Filters, whose colour
    // is entry 2 of the scheme, and row 4 is Text, the only one with a font.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Background", "Background"},
        {"Borders", "Line"},
        {"Filters", "Background"},
        {"Selected Filter", "Background"},
        {"Text", "Text"}};
    // Stops the test on a mismatch, since the loop below indexes expected by the size of items.
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].strName, expected[i].first);
        EXPECT_EQ(items[i].strType, expected[i].second);
    }
    EXPECT_TRUE(page.ShowProperties());
    EXPECT_FALSE(page.Sync());
    EXPECT_FALSE(page.DropShadows());
}

TEST_F(BoxCfgPageTest, ColorAppliesToEveryItemAndFontOnlyToText)
{
    CBoxCfgPropPgModel page = Page();
    EXPECT_FALSE(page.ColorEnabled());
    EXPECT_FALSE(page.FontEnabled());
    const struct
    {
        // Row -1 means no selection. It follows row 4, where both buttons are on, so both have to
        // go off again.
        int row;
        bool color, font;
    } cases[] = {{0, true, false}, {3, true, false}, {4, true, true}, {-1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        page.ActivateItem(c.row);
        EXPECT_EQ(page.ColorEnabled(), c.color);
        EXPECT_EQ(page.FontEnabled(), c.font);
    }
    LOGFONT courier{};
    courier.lfHeight = -20;
    std::strcpy(courier.lfFaceName, "Courier");
    page.ActivateItem(1);
    EXPECT_FALSE(page.SetFont(courier)) << "the font is the text's only";
    EXPECT_FALSE(page.IsModified());
    page.ActivateItem(4);
    EXPECT_TRUE(page.SetFont(courier));
    EXPECT_TRUE(page.IsModified());
    EXPECT_STREQ(page.Scheme().m_lfFont.lfFaceName, "Courier");
}

TEST_F(BoxCfgPageTest, SyncAsksFirstAndCancelChangesNothing)
{
    CBoxCfgPropPgModel page = Page();
    page.ActivateItem(2);
    answer = false;
    // SetSync returns whether the sync is on after the call, not whether the call succeeded: false
    // here because the question was declined, and false again further down where switching off
    // works.
    EXPECT_FALSE(page.SetSync(true));
    EXPECT_EQ(questions,
              std::vector<std::string>{"This will reset the current color palette and font "
                                       "selections"});
    EXPECT_EQ(page.Scheme().GetColor(2), RGB(10, 20, 30));
    EXPECT_TRUE(page.ListEnabled());
    EXPECT_TRUE(page.ColorEnabled());
    EXPECT_FALSE(page.IsModified());

    answer = true;
    EXPECT_TRUE(page.SetSync(true));
    // The accepted sync replaces RGB(10, 20, 30) from SetUp with the system's colour for this
    // entry.
    EXPECT_EQ(page.Scheme().GetColor(2), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_FALSE(page.ListEnabled());
    EXPECT_FALSE(page.ResetEnabled());
    EXPECT_FALSE(page.ColorEnabled());
    EXPECT_FALSE(page.FontEnabled());
    page.ActivateItem(0);
    EXPECT_FALSE(page.ColorEnabled()) << "no colour is chosen while the sync holds";
    EXPECT_TRUE(page.IsModified());
    // Off again: no question, and the list comes back.
    EXPECT_FALSE(page.SetSync(false));
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_TRUE(page.ListEnabled());
    EXPECT_TRUE(page.ResetEnabled());
}

TEST_F(BoxCfgPageTest, ResetKeepsTheChecksAndApplyAlwaysSendsItsHint)
{
    CBoxCfgPropPgModel page = Page();
    page.Apply();
    EXPECT_EQ(hints, std::vector<int>{301}) << "applying without changes";
    EXPECT_EQ(settings.m_BoxCfgColors.m_nFlags, 0x10 | kBoxCfgSchemeShowProperties)
        << "bits the page does not show are kept";

    page.ActivateItem(2);
    page.SetSelectedColor(RGB(1, 2, 3));
    page.SetDropShadows(true);
    // Takes back the colour but not the drop-shadow check, and the page counts as unmodified all
    // the same. The check reaches the settings with the next Apply().
    page.Reset();
    EXPECT_EQ(page.Scheme().GetColor(2), RGB(10, 20, 30));
    EXPECT_TRUE(page.DropShadows());
    EXPECT_FALSE(page.IsModified());

    // Row 2 is still the active one after the reset, so this edits the same colour again.
    page.SetSelectedColor(RGB(1, 2, 3));
    page.SetShowProperties(false);
    page.Apply();
    EXPECT_EQ(settings.m_BoxCfgColors.GetColor(2), RGB(1, 2, 3));
    // The flags start as 0x10 with show-properties, gain drop shadows before the reset and lose
    // show-properties after it, which leaves 0x10 with drop shadows.
    EXPECT_EQ(settings.m_BoxCfgColors.m_nFlags, 0x10 | kBoxCfgSchemeDropShadows);
    EXPECT_EQ(hints.size(), 2u);
    const BoxCfgScheme scheme = MakeBoxCfgScheme(settings.m_BoxCfgColors);
    EXPECT_EQ(scheme.colors[2], RGB(1, 2, 3));
    EXPECT_EQ(scheme.flags, 0x10 | kBoxCfgSchemeDropShadows);
}

} // namespace
