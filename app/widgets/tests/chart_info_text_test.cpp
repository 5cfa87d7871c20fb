// The information area beside a chart: the hint's word wrap, the cursor lines and where each
// part goes.
#include "widgets/ChartInfoText.h"

#include <gtest/gtest.h>

namespace {

// Every character 10 pixels wide.
int Width(std::string_view text)
{
    return 10 * static_cast<int>(text.size());
}

using Lines = std::vector<std::string>;

// At 10 pixels a character, a width of 90 holds 9 characters: "one two" fits, while "three four"
// needs 100 and is split. A word too long for a line starts on a new one and is cut to size, and
// its rest shares a line with the next word, as "ij b" does.
TEST(WrapTextTest, BreaksAtSpacesAndOnlyInsideWordsTooWideForALine)
{
    struct Case
    {
        const char* name;
        const char* text;
        int width;
        Lines lines;
    };
    const Case cases[] = {
        {"empty", "", 100, {}},
        {"only spaces", "   ", 100, {}},
        {"fits", "one two", 70, {"one two"}},
        {"several lines", "one two three four", 90, {"one two", "three", "four"}},
        {"spaces at a break dropped, inside kept", "ab.  cd  ef gh", 70, {"ab.  cd", "ef gh"}},
        {"leading and trailing spaces", "  ab cd  ", 50, {"ab cd"}},
        {"word longer than the width", "a abcdefghij b", 40, {"a", "abcd", "efgh", "ij b"}},
        {"a character wider than the width", "ab", 5, {"a", "b"}},
        {"no room", "ab", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Lines lines = WrapText(c.text, c.width, Width);
        EXPECT_EQ(lines, c.lines);
        // Below 10 pixels not even one character fits, so the width check is skipped there.
        for (std::size_t i = 0; i < lines.size() && c.width >= 10; ++i)
            EXPECT_LE(Width(lines[i]), c.width) << lines[i];
    }
}

// Each range runs from the lower to the higher value whichever cursor comes first. For times, the
// distance is how far sound travels in dX: 10 ms gives 3.31 m, or 10.9 ft.
TEST(CursorValueLinesTest, RangesAndDifferencesWithTheDistanceOfDx)
{
    struct Case
    {
        CursorSpan span;
        const char* xUnits;
        const char* yUnits;
        bool feet;
        Lines lines;
    };
    const Case cases[] = {
        // The cursors in either order give the same lines.
        {{{20, 10}, {-3, 0.5}},
         "ms",
         "V",
         false,
         {"10 - 20ms", "-3 - 0.5V", "dX=10ms / 3.31m", "dY=3.5V"}},
        {{{10, 20}, {0.5, -3}},
         "ms",
         "V",
         true,
         {"10 - 20ms", "-3 - 0.5V", "dX=10ms / 10.9ft", "dY=3.5V"}},
        {{{100, 1000}, {-6, 6}},
         "Hz",
         "dB",
         false,
         {"100 - 1000Hz", "-6 - 6dB", "dX=900Hz / 298m", "dY=12dB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[0] + (c.feet ? " feet" : " metres"));
        EXPECT_EQ(CursorValueLines(c.span, c.xUnits, c.yUnits, c.feet), c.lines);
    }
}

// Provides a banner on top with a text area 280 wide and a read-out column 120 wide side by side
// below it. Each test changes only the inputs it is about.
class ChartInfoLayoutTest : public testing::Test
{
protected:
    ChartInfoLayoutTest()
    {
        in.band = CRect(10, 10, 410, 48);
        in.readout = CRect(290, 48, 410, 300);
        in.text = CRect(10, 48, 290, 300);
        in.span = {{100, 200}, {-1, 1}};
        in.xUnits = "Hz";
        in.yUnits = "dB";
        // Differs on purpose from the 10 pixels of Width, so a test can tell insets counted in
        // characters from measured text. The two line heights below differ for the same reason.
        in.charWidth = 8;
        in.labelHeight = 14;
        in.lineHeight = 16;
        in.showHints = true;
        in.hint = "Read the manual first";
    }
    ChartInfoInput in;
};

TEST_F(ChartInfoLayoutTest, CursorLinesStartHalfACharacterInOneLineApart)
{
    in.cursors = true;
    const ChartInfoLayout out = LayoutChartInfo(in, Width);
    EXPECT_EQ(out.banner, in.band);
    EXPECT_EQ(out.readoutClip, in.readout);
    ASSERT_EQ(out.readout.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out.readout[static_cast<std::size_t>(i)].x, 290 + 4);
        // The first line lies one label height below the top and the others follow at the line
        // height: 62, 78, 94 and 110.
        EXPECT_EQ(out.readout[static_cast<std::size_t>(i)].y, 48 + 14 + 16 * i);
    }
    EXPECT_EQ(out.readout[0].text, "100 - 200Hz");
    EXPECT_EQ(out.readout[3].text, "dY=2dB");
    // The hint keeps left of the read-out.
    EXPECT_EQ(out.hintClip, CRect(10 + 32, 48, 290, 300));
}

// One row meets every condition and each of the others breaks a single one, so a failure names the
// condition at fault. The clip rectangle must be empty whenever no hint is drawn.
TEST_F(ChartInfoLayoutTest, HintOnlyWithTheOptionATextAndNoZoomToUndo)
{
    struct Case
    {
        const char* name;
        bool showHints;
        const char* hint;
        bool canZoomOut;
        bool drawn;
    };
    for (const Case& c : {
             Case{"shown", true, "Read the manual first", false, true},
             Case{"option off", false, "Read the manual first", false, false},
             Case{"no hint", true, "", false, false},
             Case{"zoomed in", true, "Read the manual first", true, false},
         }) {
        SCOPED_TRACE(c.name);
        in.showHints = c.showHints;
        in.hint = c.hint;
        in.canZoomOut = c.canZoomOut;
        const ChartInfoLayout out = LayoutChartInfo(in, Width);
        EXPECT_EQ(!out.hint.empty(), c.drawn);
        EXPECT_EQ(out.hintClip.IsRectEmpty(), !c.drawn);
        EXPECT_TRUE(out.readout.empty()) << "no cursors";
    }
}

TEST_F(ChartInfoLayoutTest, WithoutCursorsTheHintWrapsCentredOverTheWholeWidth)
{
    // 10 + 4 characters in, as wide as the text area and the read-out column together.
    in.hint = std::string(40, 'a') + " " + std::string(20, 'b');
    const ChartInfoLayout out = LayoutChartInfo(in, Width);
    // The area is 368 wide and holds 36 characters. The first word of 40 is cut there, and its
    // last 4 letters, a space and the 20 letters of the second word make a line of 250.
    const CRect area(42, 48, 410, 300);
    EXPECT_EQ(out.hintClip, area);
    ASSERT_EQ(out.hint.size(), 2u);
    EXPECT_EQ(out.hint[0].text, std::string(36, 'a'));
    EXPECT_EQ(out.hint[1].text, "aaaa " + std::string(20, 'b'));
    // Each line is centred by its own width: the first starts at 42 + 4 = 46, the second at 42 +
    // 59 = 101.
    EXPECT_EQ(out.hint[0].x, area.left + (area.Width() - 360) / 2);
    EXPECT_EQ(out.hint[1].x, area.left + (area.Width() - 250) / 2);
    EXPECT_EQ(out.hint[0].y, 48);
    // Hint lines follow at the label height of 14, not at the line height of 16 used for the
    // read-out.
    EXPECT_EQ(out.hint[1].y, 48 + 14);
}

} // namespace
