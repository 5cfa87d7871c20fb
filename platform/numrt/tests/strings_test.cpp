/*
 * Checks the text functions against literal results: case, comparison, search and replacement,
 * number formatting and printed output. Functions that take a cell array are tried on single texts
 * as well, and positions count from 1. The last test swaps the output sink for one that appends to
 * a local string, and has to put the previous sink back before that string is gone.
 */
#include "TestSupport.h"

using namespace numrt;
using numrt::test::logicalRow;
using numrt::test::messageOf;
using numrt::test::sameArray;

namespace {

// Makes a 1 x n cell row with one text in each cell. k starts at 1 because content() counts cells
// from 1.
Array cellOf(std::initializer_list<const char*> texts)
{
    Array c = cell(1, static_cast<int>(texts.size()));
    int k = 1;
    for (const char* t : texts)
        c.content(k++) = t;
    return c;
}

} // namespace

TEST(Strings, CaseAndComparison)
{
    EXPECT_EQ(upper("Head;Tail").toString(), "HEAD;TAIL");
    EXPECT_EQ(lower("LogFreq").toString(), "logfreq");
    const Array up = upper(cellOf({"a", "Bc"}));
    EXPECT_EQ(up.content(2).toString(), "BC");

    EXPECT_TRUE(sameArray(strcmp(Array("abc"), "abc"), Array(true)));
    EXPECT_TRUE(sameArray(strcmp(Array("abc"), "abd"), Array(false)));
    EXPECT_TRUE(sameArray(strcmp(Array("abc"), "ab"), Array(false)));
    // 49 is the character code of "1", so equal codes alone must not count as a match.
    EXPECT_TRUE(sameArray(strcmp("1", 49), Array(false))); // a number is not text
    // One text is compared with each cell in turn; two cell rows, as below, are compared pair by
    // pair.
    EXPECT_TRUE(sameArray(strcmp(cellOf({"x", "y", "x"}), "x"), logicalRow({1, 0, 1})));
    EXPECT_TRUE(sameArray(strcmp(cellOf({"x", "y"}), cellOf({"x", "z"})), logicalRow({1, 0})));
}

TEST(Strings, ReplaceFindAndMatch)
{
    EXPECT_EQ(strrep("a,b,,c", ",", ";").toString(), "a;b;;c");
    // Matches are taken from the left and do not overlap: the first two letters become b and the
    // third stays.
    EXPECT_EQ(strrep("aaa", "aa", "b").toString(), "ba");
    EXPECT_EQ(strrep("head tail", " ", "").toString(), "headtail");
    // An empty pattern matches nowhere, so the text comes back unchanged.
    EXPECT_EQ(strrep("abc", "", "x").toString(), "abc");

    EXPECT_TRUE(sameArray(findstr("banana", "an"), row({2, 4})));
    EXPECT_TRUE(sameArray(findstr("an", "banana"), row({2, 4}))); // the longer is searched
    // Unlike strrep, the search counts overlapping matches, so the second a starts one as well.
    EXPECT_TRUE(sameArray(findstr("aaa", "aa"), row({1, 2})));
    EXPECT_TRUE(findstr("abc", "x").isEmpty());
    EXPECT_TRUE(findstr("abc", "").isEmpty());

    const Array names = cellOf({"linear", "*linear", "lin", "cubic"});
    // Only the start of each text counts, so "*linear" is passed over.
    EXPECT_TRUE(sameArray(strmatch("lin", names), column({1, 3})));
    EXPECT_TRUE(sameArray(strmatch("lin", names, "exact"), Array(3.0)));
    EXPECT_TRUE(strmatch("spline", names).isEmpty());
    const Array rows = vertcat(Array("max "), Array("min "), Array("mean"));
    EXPECT_TRUE(sameArray(strmatch("m", rows), column({1, 2, 3})));
    // Rows of a character matrix have equal width, so the blank that pads "min " must not spoil an
    // exact match.
    EXPECT_TRUE(sameArray(strmatch("min", rows, "exact"), Array(2.0)));
}

TEST(Strings, Num2str)
{
    struct Case
    {
        Array x;
        const char* text;
    } cases[] = {
        {pi, "3.1416"},
        {1234.5678, "1234.5678"},
        {0.5, "0.5"},
        {-0.001234, "-0.001234"},
        {7, "7"},
        {-12, "-12"},
        {1e10, "10000000000"},
        {row({1, 2, 3}), "1  2  3"},
        {Inf, "Inf"},
        {NaN, "NaN"},
        {"text", "text"},
        {Array(), ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        // The default precision follows the size of the number: pi keeps 5 significant digits,
        // while 1234.5678 keeps all 8.
        EXPECT_EQ(num2str(k.x).toString(), k.text);
    }
    EXPECT_EQ(num2str(pi, 8).toString(), "3.1415927");
    EXPECT_EQ(num2str(2.5, "%1.2e").toString(), "2.50e+00");
}

TEST(Strings, SprintfWithTheCFormats)
{
    struct Case
    {
        const char* name;
        Array text;
        const char* expected;
    } cases[] = {
        {"integer", sprintf("Keep first %d samples > N(%d)\n", 100, 64),
         "Keep first 100 samples > N(64)\n"},
        {"exponent", sprintf("%1.2e", 0.000123456), "1.23e-04"},
        {"fixed", sprintf("%1.5f", 2.0 / 3), "0.66667"},
        {"general", sprintf("%g", 1e-5), "1e-05"},
        {"width and flags", sprintf("[%-5d|%05.1f|%+d]", 42, 3.14159, 7), "[42   |003.1|+7]"},
        {"star width", sprintf("%*d", 4, 7), "   7"},
        {"string", sprintf("%s=%d", "n", 3), "n=3"},
        {"string width", sprintf("[%6s]", "ab"), "[    ab]"},
        {"char", sprintf("%c%c", 72, 105), "Hi"},
        {"hex", sprintf("%x", 255), "ff"},
        {"percent", sprintf("100%%"), "100%"},
        {"non-integer %d", sprintf("%d", 1.5), "1.500000e+00"},
        {"Inf and NaN", sprintf("%d %f %5.1f", Inf, -Inf, NaN), "Inf -Inf   NaN"},
        {"format repeats over a vector", sprintf("%d,", row({1, 2, 3})), "1,2,3,"},
        {"stops where values run out", sprintf("%d and %d|", row({1, 2, 3})), "1 and 2|3 and "},
        {"no values", sprintf("x = %d"), "x = "},
        {"escapes written in the format", sprintf(Array("a\\tb\\n")), "a\tb\n"},
        {"number to %s", sprintf("%s", 65), "A"},
        {"empty format", sprintf(Array("")), ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A %d given 1.5 changes to exponent form instead of cutting it to 1. Inf and NaN print as
        // words but keep the field width. When values run out, output ends at the first conversion
        // without one, and the plain text before it is kept.
        EXPECT_EQ(k.text.toString(), k.expected);
    }
    EXPECT_EQ(messageOf([] { sprintf("%d", cell(1, 1)); }),
              "Only numeric and character arguments can be formatted.");
}

TEST(Strings, OutputGoesToTheSink)
{
    // Declared before the sink is set, since the lambda appends to it by reference.
    std::string out;
    const TextSink previous = setOutputSink([&](std::string_view t) { out += t; });
    fprintf("%d samples\n", 3);
    disp("No crossovers found");
    disp(2.5);
    // An empty array prints nothing, not even a line end, so the expected text stops after 2.5.
    disp(Array());
    // Restored before the comparison, so nothing printed later can reach the local string.
    setOutputSink(previous);
    EXPECT_EQ(out, "3 samples\nNo crossovers found\n2.5\n");
}
