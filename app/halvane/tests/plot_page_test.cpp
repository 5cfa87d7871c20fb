// The chart page's logic: switching between the per-kind records and the common one, the
// system-colour sync, "Reset" and what applying changes.
#include "halvane/PlotPageModel.h"
#include "tesk/ChartFonts.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Compares only the colours, so two CPlotSettings with different flags or fonts still count as the
// same palette. The counts are compared first, which keeps the loop from asking b for an entry it
// does not have.
bool SamePalette(const CColorPalette& a, const CColorPalette& b)
{
    if (a.GetNumColors() != b.GetNumColors())
        return false;
    for (int i = 0; i < a.GetNumColors(); ++i)
        if (a.GetColor(i) != b.GetColor(i))
            return false;
    return true;
}

bool SameFont(const LOGFONT& a, const LOGFONT& b)
{
    // A comparison byte by byte, so what follows the terminating null of lfFaceName counts as
    // well. Fonts compared here have to start from zeroed structures, as in Courier(), or equal
    // names with different leftovers would count as different fonts.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameFonts(const CPlotSettings& a, const CPlotSettings& b)
{
    return SameFont(a.m_lfTitle, b.m_lfTitle) && SameFont(a.m_lfXTitle, b.m_lfXTitle) &&
           SameFont(a.m_lfYTitle, b.m_lfYTitle) && SameFont(a.m_lfLabels, b.m_lfLabels);
}

LOGFONT Courier()
{
    LOGFONT font{};
    font.lfHeight = -20;
    font.lfWeight = 700;
    std::strcpy(font.lfFaceName, "Courier");
    return font;
}

// The page is built from settings and Apply() writes back into it, so a test prepares settings
// first, calls Page(), and reads settings again after applying. What the page asks and announces
// through its callbacks gathers in questions and hints.
class PlotPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With both switches off a page opens on kind 0; tests of the common record turn "Same" on
        // themselves.
        settings.m_bAllPlotsSame = 0;
        settings.m_bSyncWithSystemColors = 0;
        // Each record its own flags and a colour of its own in entry 0.
        for (int i = 0; i < kPlotSettingsCount; ++i) {
            CPlotSettings& record = settings.m_PlotSettings[static_cast<std::size_t>(i)];
            record.m_nStyle = kStyles[static_cast<std::size_t>(i)];
            record.SetColor(0, RGB(10 * i, 20, 30));
        }
    }
    // A change to settings has to come before this call to be seen when the page opens. The
    // callbacks capture the fixture and not the page, so they stay valid when the page is returned
    // by value.
    CPlotPageModel Page()
    {
        CPlotPageModel page(settings);
        // The answer is read when the question is asked, so a test can refuse and then accept with
        // the same page.
        page.confirm = [this](const std::string& question) {
            questions.push_back(question);
            return answer;
        };
        page.updateAllViews = [this](int hint) { hints.push_back(hint); };
        return page;
    }

    // One set of flags for each record, the last being the common record's. Only entry 1 has
    // kShowXTitle, which lets the reset test tell a kept flag from one that was set everywhere.
    static constexpr std::array<int, kPlotSettingsCount> kStyles = {
        kShowTitle, kShowGridLines | kShowXTitle, kShowYLabels | kShowYLabelsInside, 0,
        kShowYTitle | kShowXLabels};
    CAppSettings settings;
    std::vector<std::string> questions;
    std::vector<int> hints;
    bool answer = true;
};

TEST_F(PlotPageTest, OpensOnTheFirstKindOrTheCommonRecord)
{
    {
        const CPlotPageModel page = Page();
        EXPECT_FALSE(page.Same());
        EXPECT_EQ(page.ShownKind(), 0);
        EXPECT_EQ(page.Checks(), kShowTitle);
        EXPECT_TRUE(page.KindEnabled());
        EXPECT_FALSE(page.SyncEnabled());
        EXPECT_FALSE(page.ColorEnabled());
    }
    // Sync is only taken together with "Same".
    settings.m_bSyncWithSystemColors = 1;
    EXPECT_FALSE(Page().Sync());
    settings.m_bAllPlotsSame = 1;
    const CPlotPageModel page = Page();
    EXPECT_TRUE(page.Same());
    EXPECT_TRUE(page.Sync());
    // -1 stands for "no kind" while the common record is on screen; ShownRecord() still gives a
    // usable index.
    EXPECT_EQ(page.ShownKind(), -1);
    EXPECT_EQ(page.ShownRecord(), kPlotCommonRecord);
    EXPECT_EQ(page.Checks(), kShowYTitle | kShowXLabels);
    EXPECT_FALSE(page.KindEnabled());
    EXPECT_FALSE(page.ListEnabled());
    EXPECT_FALSE(page.ResetEnabled());
}

TEST_F(PlotPageTest, ListsNamedEntriesWithTypesAndFontsOnlyForTextWithAFont)
{
    CPlotPageModel page = Page();
    const std::vector<PlotPageItem> items = page.Items();
    ASSERT_EQ(items.size(), 11u); // entries 2 and 6 have no name
    const std::vector<std::pair<int, std::string>> expected = {
        {0, kItemTypeBackground}, {1, kItemTypeBackground}, {3, kItemTypeText},
        {4, kItemTypeText},       {5, kItemTypeText},       {7, kItemTypeText},
        {8, kItemTypeLine},       {9, kItemTypeLine},       {10, kItemTypeLine},
        {11, kItemTypeLine},      {12, kItemTypeBackground}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].nEntry, expected[i].first);
        EXPECT_EQ(items[i].pszType, expected[i].second);
    }
    EXPECT_EQ(items[0].strName, "Background");
    // Starts at -1, the value for no selection. Entries 2 and 6 are missing from the list, yet
    // selecting them by number still enables the colour, so ColorEnabled() depends on the
    // selection and not on the list.
    for (int entry = -1; entry < 13; ++entry) {
        SCOPED_TRACE(entry);
        page.SelectItem(entry);
        EXPECT_EQ(page.ColorEnabled(), entry >= 0);
        const bool font = entry == 3 || entry == 4 || entry == 5 || entry == 7;
        EXPECT_EQ(page.FontEnabled(), font);
        EXPECT_EQ(page.SelectedFont() != nullptr, font);
    }
}

TEST_F(PlotPageTest, ColourFontAndYLabelsEditTheRecordOnScreen)
{
    CPlotPageModel page = Page();
    page.ChooseKind(2);
    EXPECT_TRUE(page.YLabelsInsideEnabled());
    // Kind 2 starts with both Y label flags. Clearing kShowYLabels disables the "inside" check but
    // leaves its bit, so the style stored later is kShowYLabelsInside alone.
    page.SetCheck(kShowYLabels, false);
    EXPECT_FALSE(page.YLabelsInsideEnabled());
    page.SelectItem(8);
    page.SetSelectedColor(RGB(1, 2, 3));
    page.SelectItem(3);
    page.SetSelectedFont(Courier());
    EXPECT_TRUE(page.IsModified());
    EXPECT_EQ(page.Record(2).GetColor(8), RGB(1, 2, 3));
    EXPECT_TRUE(SameFont(page.Record(2).m_lfTitle, Courier()));
    EXPECT_NE(page.Record(0).GetColor(8), RGB(1, 2, 3));
    // Choosing another kind stores the checks of the one left.
    page.ChooseKind(0);
    EXPECT_EQ(page.Record(2).m_nStyle, kShowYLabelsInside);
    EXPECT_EQ(page.SelectedItem(), -1);
}

TEST_F(PlotPageTest, UncheckingSameReturnsToTheKindShownBefore)
{
    CPlotPageModel page = Page();
    page.ChooseKind(1);
    // The page has to remember kind 1 while ShownKind() reports -1, or the unchecking below would
    // have nothing to return to.
    page.SetSame(true);
    EXPECT_EQ(page.ShownRecord(), kPlotCommonRecord);
    page.SetCheck(kShowGridLines, true);
    page.SelectItem(0);
    page.SetSelectedColor(RGB(200, 0, 0));
    page.SetSame(false);
    EXPECT_EQ(page.ShownKind(), 1);
    EXPECT_EQ(page.ShownRecord(), 1);
    EXPECT_TRUE(page.KindEnabled());
    EXPECT_FALSE(page.SyncEnabled());
    // The edit of the common record is kept in it.
    EXPECT_EQ(page.Record(kPlotCommonRecord).m_nStyle, kShowYTitle | kShowXLabels | kShowGridLines);
    EXPECT_EQ(page.Record(kPlotCommonRecord).GetColor(0), RGB(200, 0, 0));
}

TEST_F(PlotPageTest, CheckingSameGivesTheShownKindTheCommonFlagsOnly)
{
    CPlotPageModel page = Page();
    page.ChooseKind(2);
    // A copy, because SetSame() changes the record in place and the comparison needs its old
    // colours and fonts.
    const CPlotSettings before = page.Record(2);
    page.SetSame(true);
    EXPECT_EQ(page.Record(2).m_nStyle, kShowYTitle | kShowXLabels);
    EXPECT_TRUE(SamePalette(page.Record(2), before));
    EXPECT_TRUE(SameFonts(page.Record(2), before));
    EXPECT_EQ(page.Record(0).m_nStyle, kShowTitle);
    EXPECT_EQ(page.ShownKind(), -1);
    EXPECT_FALSE(page.KindEnabled());
    EXPECT_TRUE(page.SyncEnabled());
}

TEST_F(PlotPageTest, SyncAsksAndCancelLeavesEverythingAsItWas)
{
    CPlotPageModel page = Page();
    page.SetSame(true);
    page.SelectItem(3);
    // A font unlike the default, so that the refused question can be seen to keep it and the
    // accepted one to replace it.
    page.SetSelectedFont(Courier());
    const std::array<CPlotSettings, kPlotSettingsCount> before = {
        page.Record(0), page.Record(1), page.Record(2), page.Record(3), page.Record(4)};
    answer = false;
    EXPECT_FALSE(page.SetSync(true));
    EXPECT_FALSE(page.Sync());
    ASSERT_EQ(questions, std::vector<std::string>{kResetPaletteQuestion});
    for (int i = 0; i < kPlotSettingsCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(SamePalette(page.Record(i), before[static_cast<std::size_t>(i)]));
        EXPECT_TRUE(SameFonts(page.Record(i), before[static_cast<std::size_t>(i)]));
    }
    EXPECT_TRUE(page.ListEnabled());

    answer = true;
    EXPECT_TRUE(page.SetSync(true));
    // While the colours follow the system, neither the list nor "Reset" is on offer.
    EXPECT_FALSE(page.ListEnabled());
    EXPECT_FALSE(page.ResetEnabled());
    CColorPalette system;
    FillPlotDefaultColors(system);
    EXPECT_TRUE(SamePalette(page.Record(kPlotCommonRecord), system));
    LOGFONT title{};
    GetDefaultChartTitleFont(title);
    EXPECT_TRUE(SameFont(page.Record(kPlotCommonRecord).m_lfTitle, title));
    // Unchecking and rechecking "Same" brings the sync value back.
    page.SetSame(false);
    EXPECT_FALSE(page.Sync());
    page.SetSame(true);
    EXPECT_TRUE(page.Sync());
}

TEST_F(PlotPageTest, ResetKeepsTheXTitleOfEveryRecord)
{
    for (const bool same : {false, true}) {
        SCOPED_TRACE(same);
        settings.m_bAllPlotsSame = same ? 1 : 0;
        CPlotPageModel page = Page();
        // A change on screen not yet stored counts as the shown record's.
        page.SetCheck(kShowXTitle, true);
        page.SelectItem(0);
        page.SetSelectedColor(RGB(1, 1, 1));
        page.SelectItem(7);
        page.SetSelectedFont(Courier());
        const int shown = page.ShownRecord();
        page.Reset();
        for (int i = 0; i < kPlotSettingsCount; ++i) {
            SCOPED_TRACE(i);
            const CPlotSettings& record = page.Record(i);
            // For the shown record the flag was just checked on screen; the others keep what
            // kStyles gave them. In the first pass records 0 and 1 are expected with kShowXTitle,
            // in the second records 1 and 4, and the rest with kPlotResetOn alone.
            const int xTitle =
                i == shown ? kShowXTitle : kStyles[static_cast<std::size_t>(i)] & kShowXTitle;
            EXPECT_EQ(record.m_nStyle, kPlotResetOn | xTitle);
            for (int c = 0; c < record.GetNumColors(); ++c)
                EXPECT_EQ(record.GetColor(c), record.GetDefaultColor(c));
            EXPECT_TRUE(SameFonts(record, CPlotSettings()));
        }
        EXPECT_EQ(page.ShownRecord(), shown);
        EXPECT_EQ(page.Checks(), kPlotResetOn | kShowXTitle);
    }
}

TEST_F(PlotPageTest, ApplyWithoutSameCopiesTheFourKinds)
{
    CPlotPageModel page = Page();
    page.ChooseKind(3);
    // Kind 3 starts without flags, so after this check its style is exactly kShowTitle.
    page.SetCheck(kShowTitle, true);
    page.SelectItem(1);
    page.SetSelectedColor(RGB(9, 9, 9));
    page.Apply();
    EXPECT_EQ(settings.m_PlotSettings[3].m_nStyle, kShowTitle);
    EXPECT_EQ(settings.m_PlotSettings[3].GetColor(1), RGB(9, 9, 9));
    EXPECT_EQ(settings.m_PlotSettings[0].m_nStyle, kShowTitle);
    // Without "Same" the common record was not edited, and its flags are still those from SetUp().
    EXPECT_EQ(settings.m_PlotSettings[4].m_nStyle, kStyles[4]);
    EXPECT_EQ(settings.m_bAllPlotsSame, 0);
    EXPECT_EQ(settings.m_bSyncWithSystemColors, 0);
    EXPECT_EQ(hints, std::vector<int>{kHintPlotSettings});
}

TEST_F(PlotPageTest, ApplyWithSameCopiesTheCommonRecordEverywhere)
{
    for (const bool sync : {false, true}) {
        SCOPED_TRACE(sync);
        CPlotPageModel page = Page();
        page.SetSame(true);
        page.SetCheck(kShowGridLines, true);
        page.SelectItem(1);
        page.SetSelectedColor(RGB(7, 7, 7));
        // SetSync() comes after the colour edit, so it replaces RGB(7, 7, 7) by the system
        // colours; its question is answered yes by default.
        if (sync)
            page.SetSync(true);
        page.Apply();
        const CPlotSettings& common = page.Record(kPlotCommonRecord);
        for (const CPlotSettings& record : settings.m_PlotSettings) {
            EXPECT_EQ(record.m_nStyle, common.m_nStyle);
            EXPECT_TRUE(SamePalette(record, common));
            EXPECT_TRUE(SameFonts(record, common));
        }
        EXPECT_EQ(settings.m_PlotSettings[0].GetColor(1) == RGB(7, 7, 7), !sync);
        EXPECT_EQ(settings.m_bAllPlotsSame, 1);
        EXPECT_EQ(settings.m_bSyncWithSystemColors, sync ? 1 : 0);
        // Apply() left "Same" set, and in the second pass the sync switch too; both are cleared so
        // that each pass opens on kind 0.
        settings.m_bAllPlotsSame = 0;
        settings.m_bSyncWithSystemColors = 0;
    }
    // One hint for each pass, as hints is not emptied between them.
    EXPECT_EQ(hints.size(), 2u);
}

} // namespace
