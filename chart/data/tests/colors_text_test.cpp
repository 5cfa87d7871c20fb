/*
 * Checks the colour tables, the palette of named colours with defaults, and the conversion between
 * text and numbers, both called directly and through the dialog exchange. The colour tests compare
 * chosen entries with worked values and look entries up again by their colour. The palette test
 * runs as one long sequence in which each count builds on the calls before it. The conversion
 * tests walk tables of texts and expected values, with the text as the trace that names a failing
 * row.
 */
#include "tesk/Colors.h"
#include "tesk/DialogExchange.h"
#include "tesk/TextConversion.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Colors, SizesAndKnownEntries)
{
    CColors cube(CColors::PS_64);
    ASSERT_EQ(cube.GetCount(), 64);
    // 27 is 01 10 11 in binary: two bits each for red, green and blue give levels 1, 2 and 3 of 3,
    // hence 85, 170 and 255.
    EXPECT_EQ(cube.GetColor(27), RGB(85, 170, 255));
    EXPECT_EQ(cube[0], RGB(0, 0, 0));
    EXPECT_EQ(cube[63], RGB(255, 255, 255));
    EXPECT_EQ(cube.GetPalette()->palVersion, 0x300);

    CColors system;
    EXPECT_EQ(system.GetCount(), 20);
    EXPECT_EQ(system[8], RGB(192, 220, 192));
    CColors plot(CColors::PS_16);
    EXPECT_EQ(plot[6], RGB(64, 200, 16));
    CColors levels(CColors::PS_128);
    EXPECT_EQ(levels[127], RGB(255, 255, 255));
    EXPECT_EQ(levels[0x10], RGB(36, 0, 0));
    CColors full(CColors::PS_256);
    EXPECT_EQ(full[3], RGB(128, 0, 0));
    EXPECT_EQ(full[164], RGB(160, 160, 164));
    EXPECT_EQ(full[4], RGB(0, 36, 0)); // not replaced: green level 1
}

TEST(Colors, OtherSizesMakeNoTable)
{
    CColors colors(CColors::PS_16);
    // A refused size also empties the table the object held, so a lookup gives -1 until a later
    // Create succeeds.
    EXPECT_FALSE(colors.Create(32));
    EXPECT_EQ(colors.GetCount(), 0);
    EXPECT_EQ(colors.GetIndex(RGB(1, 2, 3)), -1);
    EXPECT_TRUE(colors.Create(CColors::PS_20));
}

TEST(Colors, EveryEntryIsFoundByItsColour)
{
    for (int size : {16, 20, 64, 128, 256}) {
        SCOPED_TRACE(size);
        CColors colors(static_cast<CColors::PaletteSize>(size));
        for (int i = 0; i < colors.GetCount(); ++i) {
            const int found = colors.GetIndex(colors[i]);
            // Where a colour occurs twice in a table, the lookup may return an earlier index than
            // i, but not a later one.
            EXPECT_LE(found, i);
            EXPECT_EQ(colors[found], colors[i]);
        }
    }
    CColors cube(CColors::PS_64);
    // This colour is not in the table; entry 27, (85, 170, 255), differs from it by just 5, 10 and
    // 5.
    EXPECT_EQ(cube.GetIndex(RGB(90, 160, 250)), 27);
}

TEST(Colors, CopiesOwnTheirTable)
{
    CColors a(CColors::PS_64);
    CColors b(a);
    CColors c;
    c = a;
    // Rebuilding the source after the copies were made would show in b and c if they shared its
    // table.
    a.Create(CColors::PS_16);
    EXPECT_EQ(b.GetCount(), 64);
    EXPECT_EQ(c[27], RGB(85, 170, 255));
    EXPECT_NE(b.GetPalette(), c.GetPalette());
}

TEST(Colors, ComponentLevels)
{
    EXPECT_EQ(ComponentFromIndex(0b110, 1, 1), 255);
    EXPECT_EQ(ComponentFromIndex(0b1011, 2, 2), 170);
    // Three bits allow levels 0 to 7, so level 5 is 5 * 255 / 7 = 182.1, cut to 182. A width of
    // four bits gives 0.
    EXPECT_EQ(ComponentFromIndex(5, 3, 0), 182);
    EXPECT_EQ(ComponentFromIndex(5, 4, 0), 0);
}

// Counts the calls of the change hook, so that the test can tell which operations notify.
class CountingPalette : public CColorPalette
{
public:
    void OnUpdateColors() override { ++updates; }
    int updates = 0;
};

TEST(ColorPalette, EntriesAndNotifications)
{
    CountingPalette p;
    EXPECT_EQ(p.AddColor(RGB(1, 0, 0), RGB(2, 0, 0), "first"), 0);
    EXPECT_EQ(p.AddColor(RGB(3, 0, 0), RGB(4, 0, 0), "second"), 1);
    EXPECT_EQ(p.updates, 0);
    p.SetColor(1, RGB(9, 9, 9));
    EXPECT_EQ(p.updates, 1);
    EXPECT_EQ(p.GetColor(1), RGB(9, 9, 9));
    p.SetColorsToDefaults();
    // The reset notifies once per entry: two calls on top of the one from SetColor.
    EXPECT_EQ(p.updates, 3);
    EXPECT_EQ(p.GetColor(1), RGB(4, 0, 0));
    CString name;
    p.GetColorName(1, name);
    EXPECT_EQ(name, "second");

    EXPECT_TRUE(p.CanUpdateFromSystem());
    // Setting a default by hand turns CanUpdateFromSystem off without a notification; the system
    // update further down turns it on again.
    p.SetDefaultColor(0, RGB(7, 7, 7));
    EXPECT_EQ(p.GetDefaultColor(0), RGB(7, 7, 7));
    EXPECT_FALSE(p.CanUpdateFromSystem());
    EXPECT_EQ(p.updates, 3);
    p.OnUpdateDefaultsFromSystemColors();
    EXPECT_TRUE(p.CanUpdateFromSystem());

    CountingPalette q;
    q.AddColor(RGB(5, 5, 5), RGB(5, 5, 5), "own");
    q.AddPalette(&p);
    EXPECT_EQ(q.GetNumColors(), 3);
    EXPECT_EQ(q.updates, 1);
    q.SetPalette(&p);
    EXPECT_EQ(q.GetNumColors(), 2);
    q.SetPalette(&q); // its entries are gone before the copy starts
    EXPECT_EQ(q.GetNumColors(), 0);
    p.ClearPalette();
    EXPECT_EQ(p.GetNumColors(), 0);
}

struct TextCase
{
    const char* text;
    float value;
};

TEST(TextConversion, Frequencies)
{
    // "1.5.K" turns into "1.5..", of which atof reads 1.5. "12a" and "-5" hold characters outside
    // the accepted set and give 0.
    const std::vector<TextCase> cases{
        {"1K5", 1500},   {"1  kHz", 1000},   {"50  Hz", 50}, {"100Hz", 100}, {"12a", 0},
        {"1.5.K", 1500}, {"2K", 2000},       {"2 K", 2000},  {"2.5K", 2500}, {"2K5", 2500},
        {"", 0},         {"  440 hz ", 440}, {"20k", 20000}, {"-5", 0},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FLOAT_EQ(FrequencyStrToFloat(c.text), c.value);
    }
}

TEST(TextConversion, FrequencyFieldsShowFloatsAndReadKilohertz)
{
    float value = 2000;
    // false copies the variable into the field's text; true reads the text back into the variable.
    CDialogExchange load(false);
    DDX_Frequency(&load, 7113, value);
    EXPECT_EQ(load.m_texts[7113], CString("2000"));

    CDialogExchange save(true);
    for (const TextCase& c : std::vector<TextCase>{{"2K5", 2500}, {"abc", 0}, {"440 Hz", 440}}) {
        SCOPED_TRACE(c.text);
        save.m_texts[7113] = c.text;
        DDX_Frequency(&save, 7113, value);
        EXPECT_FLOAT_EQ(value, c.value);
        // A text that is not a frequency reads as 0 and leaves refusing it to the dialog.
        EXPECT_FALSE(save.Failed());
    }
}

TEST(TextConversion, Octaves)
{
    // "1/0" gives 0 instead of infinity. "one" loses its E to the trimmed set, but the O and N
    // left over are not accepted, so it gives 0 too.
    const std::vector<TextCase> cases{
        {"1/12 Octave", 1.0f / 12},
        {"1/2  Octave", 0.5f},
        {"2    Octaves", 2},
        {"1/0", 0},
        {"1/6  Octave", 1.0f / 6},
        {"one", 0},
        {"", 0},
        {"1/3", 1.0f / 3},
        {"0.5 octave", 0.5f},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FLOAT_EQ(OctaveStrToFloat(c.text), c.value);
    }
}

TEST(TextConversion, Times)
{
    // A text without a unit counts as milliseconds, so "7" stays 7. "20 ms" works because atof
    // ignores the blank left behind the number.
    const std::vector<TextCase> cases{
        {"20ms", 20},    {"500us", 0.5f}, {"2s", 2000},        {"7", 7},
        {"20 ms", 20},   {"abc", 0},      {"250\xB5s", 0.25f}, {"250\xC2\xB5s", 0.25f},
        {"1.5 S", 1500},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FLOAT_EQ(MsTimeStrToFloat(c.text), c.value);
    }
}

TEST(TextConversion, TimeExchangeReadsTheUnitAndShowsMilliseconds)
{
    float value = 12.5f;
    CDialogExchange load(false);
    DDX_TimeInMs(&load, 7012, value);
    EXPECT_EQ(load.m_texts[7012].str(), "12.5");

    CDialogExchange save(true);
    save.m_texts[7012] = "250us";
    DDX_TimeInMs(&save, 7012, value);
    EXPECT_FALSE(save.Failed());
    EXPECT_FLOAT_EQ(value, 0.25f);

    // Not a time: 0, for the range check after it to refuse.
    save.m_texts[7012] = "soon";
    DDX_TimeInMs(&save, 7012, value);
    EXPECT_FALSE(save.Failed());
    EXPECT_FLOAT_EQ(value, 0.0f);

    // A failed exchange reads nothing more.
    value = 3;
    save.Fail(7000, "earlier field");
    save.m_texts[7012] = "2s";
    DDX_TimeInMs(&save, 7012, value);
    EXPECT_FLOAT_EQ(value, 3.0f);
}

TEST(TextConversion, Float2StringPicksTheFormatByMagnitude)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // 1234.5 lies halfway and prints as "1234", since the tie goes to the even digit. 0.00005 has
    // a log10 of about -4.3, below the fixed formats, and so takes the exponent form.
    const std::vector<Case> cases{
        {0.0f, "0.0"},         {0.0012f, "0.0012"},     {0.012f, "0.012"},
        {0.12f, "0.12"},       {0.00005f, "5.0e-05"},   {1.5f, "1.50"},
        {-1.5f, "-1.50"},      {12.34f, "12.3"},        {1234.5f, "1234"},
        {123456.0f, "123456"}, {1234567.0f, "1.2e+06"}, {0.00012f, "0.00012"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Float2String(c.value), c.text);
    }
}

} // namespace
