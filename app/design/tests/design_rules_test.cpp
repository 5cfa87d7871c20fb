// The design windows' rules without a window: which plots a measurement gets in which chart, the
// worker's rates and levels, the events that never reload, the chart kinds' views, the first
// impulse zoom, the legend's scales and the crossover hint, and which dropped items a design
// takes.
#include "design/DesignRules.h"

#include "DesignModelFixture.h"

namespace {

using namespace design_rules;
using namespace design_test;

// Asks the predicate about each column below the given count and adds up the yes answers. A plot
// for a column at or past that count goes unnoticed, so callers pass the number of columns the
// mode has.
int PlotsIn(int mode, int chart, int columns)
{
    int plots = 0;
    for (int c = 0; c < columns; ++c)
        plots += PlotsMeasurementColumn(mode, chart, c) ? 1 : 0;
    return plots;
}

TEST(DesignRules, AMeasurementsColumnsGoToTheChartsOfItsMode)
{
    struct Case
    {
        // Crossovers does two jobs: a count of plots, or -1 for a mode that has no crossovers
        // chart. With four tri-amp columns, three go to each of the anechoic and smoothed charts,
        // four to the crossovers chart and one to the limits chart.
        int mode, columns, anechoic, smoothed, crossovers, limits;
    };
    const Case cases[] = {
        {kTriAmp, 4, 3, 3, 4, 1},
        {kBiAmp, 3, 2, 2, 3, 1},
        {kSingleAmp, 1, 1, 1, -1, 1},
        {kSubwoofer, 1, 1, 1, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::vector<int> charts = MeasurementCharts(c.mode);
        EXPECT_EQ(PlotsIn(c.mode, kAnechoic, c.columns), c.anechoic);
        EXPECT_EQ(PlotsIn(c.mode, kSmoothed, c.columns), c.smoothed);
        EXPECT_EQ(PlotsIn(c.mode, kLimits, c.columns), c.limits);
        // The list of charts and HasCrossoverChart answer the same question by two routes, so both
        // are held to the table. The plot count is compared only when the chart exists, because -1
        // is a marker and not a count.
        const bool crossovers = std::count(charts.begin(), charts.end(), kCrossovers) != 0;
        EXPECT_EQ(crossovers, c.crossovers >= 0);
        EXPECT_EQ(HasCrossoverChart(c.mode), c.crossovers >= 0);
        if (crossovers) {
            EXPECT_EQ(PlotsIn(c.mode, kCrossovers, c.columns), c.crossovers);
        }
    }
    EXPECT_EQ(ItemPlotCount(kSingleAmp, true), 2);
    EXPECT_EQ(ItemPlotCount(kTriAmp, false), 4);
    // A mode outside the known ones yields no plots instead of an error.
    EXPECT_EQ(ItemPlotCount(7, false), 0);
}

TEST(DesignRules, TheWorkerGetsAKnownRateAndTheChartsLevel)
{
    for (float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f})
        EXPECT_EQ(WorkerRate(rate), rate);
    // An unlisted rate falls back to 48000 and isn't rounded to the nearest known one: 96001
    // becomes 48000, not 96000, and 192000 isn't clamped to 96000 either.
    for (float rate : {0.0f, 32000.0f, 96001.0f, 192000.0f})
        EXPECT_EQ(WorkerRate(rate), 48000.0f) << rate;
    // The level doesn't simply rise with the slot. Slots 5 and 6 drop back to 2, the level of
    // slots 1 and 2, and slots 7 and 9 share level 5.
    const std::pair<int, int> levels[] = {{0, 1}, {1, 2}, {2, 2}, {3, 3}, {4, 4},
                                          {5, 2}, {6, 2}, {7, 5}, {9, 5}};
    for (auto [slot, level] : levels)
        EXPECT_EQ(WorkerLevel(slot), level) << slot;
    EXPECT_EQ(DrawnWindowEnd(200), 170.0f);
    EXPECT_EQ(DrawnWindowEnd(30), 30.0f);
    EXPECT_EQ(DriverCountOfConfigId(PQ_SUBWOOFER), 1);
    EXPECT_EQ(DriverCountOfConfigId(PQ_TRIAMP), 3);
    EXPECT_EQ(DriverCountOfConfigId(9), 0);
}

TEST(DesignRules, SomeEventsNeverReload)
{
    // Types 0 and 3 are ignored by both predicates, type 4 only for collections, and types 7 and 8
    // only for items. The two can't stand in for each other, and the loop also pins the types that
    // must not be ignored.
    for (LONG type = 0; type <= 9; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(CollectionEventIgnored(type), type == 0 || type == 3 || type == 4);
        EXPECT_EQ(ItemEventIgnored(type), type == 0 || type == 3 || type == 7 || type == 8);
    }
}

TEST(DesignRules, ChartKindsViews)
{
    EXPECT_EQ(DefaultViewType(kAnechoic), 0);
    EXPECT_EQ(DefaultViewType(kLimits), 2);
    // Neither chart supports the other's default: anechoic starts at view 0 and refuses 2, limits
    // starts at 2 and refuses 0. A view type carried from one kind of chart to the other therefore
    // needs this check.
    EXPECT_FALSE(IsViewTypeSupported(kAnechoic, 2));
    EXPECT_FALSE(IsViewTypeSupported(kLimits, 0));
    EXPECT_TRUE(IsViewTypeSupported(8, 4));
    // The result depends on chart and view together, since view 0 gives 5 on the anechoic chart
    // and 0 on the smoothed one. As 0 is a real result, an unsupported view is told by -1.
    EXPECT_EQ(CubeViewType(kAnechoic, 0), 5);
    EXPECT_EQ(CubeViewType(kSmoothed, 0), 0);
    EXPECT_EQ(CubeViewType(kEqualizer, 2), 133);
    EXPECT_EQ(CubeViewType(kLimits, 9), -1);
    EXPECT_EQ(AppearanceScheme(kCrossovers), 3);
    EXPECT_EQ(AppearanceScheme(kLimits), 2);
    EXPECT_EQ(AppearanceScheme(8), 1);
    EXPECT_EQ(AppearanceScheme(kAnechoic), 0);
    EXPECT_EQ(KindTitle(kSmoothed), "Smoothed Measurements");
    EXPECT_EQ(KindTitle(8), "Corrections");
}

TEST(DesignRules, TheFirstImpulseZoomCoversTheWindow)
{
    // Ends of 30 and 40 both give an axis up to 40, so a short window still gets a minimum width.
    // An end of 100 gives 150, half as much room again.
    const std::pair<double, double> ends[] = {{30, 40}, {40, 40}, {100, 150}};
    for (auto [end, x] : ends) {
        const AxisRange range = FirstImpulseZoom(-0.5, 0.25, end);
        EXPECT_DOUBLE_EQ(range.xMax, x) << end;
        EXPECT_DOUBLE_EQ(range.xMin, 0);
        // Both limits come from the larger magnitude of the two extremes, here 0.5 from -0.5, with
        // a sliver added. The smaller peak of 0.25 has no effect, and zero stays in the middle of
        // the axis.
        EXPECT_DOUBLE_EQ(range.yMax, 0.5005);
        EXPECT_DOUBLE_EQ(range.yMin, -0.5005);
    }
}

TEST(DesignRules, TheLegendShowsDecibelsAndStoresLinearScales)
{
    // The scale is an amplitude factor, 10 to the power of dB/20: 6 dB gives about 1.995 and -6 dB
    // about 0.501. ScaleText goes the other way, so a factor of 1.0 reads as 0 dB.
    EXPECT_NEAR(ScaleFromDecibels(6), 1.995, 0.0005);
    EXPECT_NEAR(ScaleFromDecibels(-6), 0.501, 0.0005);
    EXPECT_EQ(ScaleText(ScaleFromDecibels(6)), "6.0 dB");
    EXPECT_EQ(ScaleText(1.0), "0.0 dB");
    // 87.25 is exact in binary and lies midway between two tenths; the expected text takes the
    // even one, 87.2. A sensitivity of 0 means there is no value and gets words instead of "0.0
    // dB".
    EXPECT_EQ(SensitivityText(87.25), "87.2 dB");
    EXPECT_EQ(SensitivityText(0), "Not Avail.");
}

TEST(DesignRules, TheCrossoverHintOnlyOnTheCrossoversChartWithoutCrossovers)
{
    EXPECT_TRUE(ShowsCrossoverHint(kCrossovers, PQ_NONE));
    EXPECT_FALSE(ShowsCrossoverHint(kCrossovers, PQ_LINEAR_PHASE));
    EXPECT_FALSE(ShowsCrossoverHint(kLimits, PQ_NONE));
    EXPECT_FALSE(ShowsCrossoverHint(kAnechoic, PQ_NONE));
}

TEST(DesignRules, TheWindowFromThePlotsPoint)
{
    // With 0x10000 passed, the second number is a distance: 10 - 5 and 10 + 5 give 5 and 15.
    // Without it the number is a ratio: 10 / 2 and 10 * 2 give 5 and 20.
    EXPECT_EQ(WindowFromPoint(10, 5, 0x10000), std::make_pair(5.0, 15.0));
    EXPECT_EQ(WindowFromPoint(10, 2, 0), std::make_pair(5.0, 20.0));
}

// The acceptance rules need real project objects, hence a fixture. It has a suite name of its own
// because googletest doesn't allow TEST and TEST_F to share one, and DesignRules uses TEST.
class DesignAcceptTest : public DesignModelFixture
{
};

TEST_F(DesignAcceptTest, OnlyMeasurementsOfTheProjectAndConfigurationAreTaken)
{
    MakeDesign(PQ_TRIAMP);
    auto mine = AddMeasurement(u"Left");
    EXPECT_TRUE(CanAcceptItem(design.Get(), mine.Get()));
    // The whole collection of measurements can be dropped as well as a single one. A missing
    // design takes nothing, and an item of another type, here the design itself, is refused.
    EXPECT_TRUE(CanAcceptItem(design.Get(), measurements.Get()));
    EXPECT_FALSE(CanAcceptItem(nullptr, mine.Get()));
    EXPECT_FALSE(CanAcceptItem(design.Get(), design.Get()));

    // A bi-amp configuration of the same speaker.
    com::ComPtr<ISpkrEQConfig> biamp;
    // Added under the same speaker, so project and speaker match and the configuration alone
    // causes the refusal, both for the single measurement and for its collection.
    ASSERT_EQ(speakerConfigs->Add(modelConfig[PQ_BIAMP].Get(), biamp.Put()), S_OK);
    com::ComPtr<IMeasurements> biampMeasurements;
    ASSERT_EQ(biamp->get_Measurements(biampMeasurements.Put()), S_OK);
    com::ComPtr<IMeasurement> wrongConfig;
    ASSERT_EQ(biampMeasurements->Add(com::ComBstr(u"Bi"), nullptr, wrongConfig.Put()), S_OK);
    EXPECT_FALSE(CanAcceptItem(design.Get(), wrongConfig.Get()));
    EXPECT_FALSE(CanAcceptItem(design.Get(), biampMeasurements.Get()));

    // The same configuration in another project.
    auto otherProject = NewProject();
    com::ComPtr<ISpeakerEQs> otherSpeakers;
    ASSERT_EQ(otherProject->get_SpeakerEQs(otherSpeakers.Put()), S_OK);
    com::ComPtr<ISpeakerEQ> otherSpeaker;
    // Built from the same speaker model and the same tri-amp model configuration as the design's
    // own, so comparing models alone would wrongly let this measurement in. The owning project has
    // to be compared too.
    ASSERT_EQ(otherSpeakers->Add(com::ComBstr(u"Other"), model.Get(), otherSpeaker.Put()), S_OK);
    com::ComPtr<ISpkrEQConfigs> otherConfigs;
    ASSERT_EQ(otherSpeaker->get_SpkrEQConfigs(otherConfigs.Put()), S_OK);
    com::ComPtr<ISpkrEQConfig> otherConfig;
    ASSERT_EQ(otherConfigs->Add(modelConfig[PQ_TRIAMP].Get(), otherConfig.Put()), S_OK);
    com::ComPtr<IMeasurements> otherMeasurements;
    ASSERT_EQ(otherConfig->get_Measurements(otherMeasurements.Put()), S_OK);
    com::ComPtr<IMeasurement> foreign;
    ASSERT_EQ(otherMeasurements->Add(com::ComBstr(u"Far"), nullptr, foreign.Put()), S_OK);
    EXPECT_FALSE(CanAcceptItem(design.Get(), foreign.Get()));

    // The same measurement is asked about before and after linking, so the change in the answer
    // comes from the link. Without a design an item counts as unlinked even though it is linked
    // here.
    EXPECT_TRUE(IsItemUnlinked(design.Get(), mine.Get()));
    Link(mine.Get());
    EXPECT_FALSE(IsItemUnlinked(design.Get(), mine.Get()));
    EXPECT_TRUE(IsItemUnlinked(nullptr, mine.Get()));
}

} // namespace

// This test and those after it stand outside the unnamed namespace, yet still find the
// design_rules names, because the using-directives inside it carry through to the enclosing scope.
TEST(DesignRules, TheLegendsScaleIsReadOnlyWhileAutomaticRescaleIsOn)
{
    EXPECT_TRUE(IsLegendColumnReadOnly(kSensitivityColumn, false));
    EXPECT_TRUE(IsLegendColumnReadOnly(kSensitivityColumn, true));
    EXPECT_FALSE(IsLegendColumnReadOnly(kScaleColumn, false));
    EXPECT_TRUE(IsLegendColumnReadOnly(kScaleColumn, true));
}

TEST(DesignRules, TheAutoScaleWarningShowsOncePerActivation)
{
    CAutoScaleNotice notice;
    EXPECT_FALSE(notice.OnEditorFocus(kScaleColumn, true)) << "not before the legend is active";
    notice.Activate();
    // Neither of these two calls may use up the notice: the next one, with the scale column and
    // automatic rescale on, must still return true. Only a warning that is shown spends it, and
    // Activate arms it again.
    EXPECT_FALSE(notice.OnEditorFocus(kScaleColumn, false)) << "automatic rescale is off";
    EXPECT_FALSE(notice.OnEditorFocus(kSensitivityColumn, true));
    EXPECT_TRUE(notice.OnEditorFocus(kScaleColumn, true));
    EXPECT_FALSE(notice.OnEditorFocus(kScaleColumn, true)) << "once per activation";
    notice.Activate();
    EXPECT_TRUE(notice.OnEditorFocus(kScaleColumn, true));
}

// Ten pixels a character, so that wrapping can be counted.
int TenPerCharacter(std::string_view text)
{
    return static_cast<int>(text.size()) * 10;
}

// A character width of 8 drives the offsets, while TenPerCharacter measures text for wrapping, so
// a mix-up of the two would shift the expected numbers. Fields not set here keep whatever
// DesignInfoInput gives them, and tests that turn on them set their own.
DesignInfoInput AnechoicInfo()
{
    DesignInfoInput in;
    in.kind = kAnechoic;
    in.readout = CRect(600, 20, 800, 100);
    in.plot = CRect(50, 10, 550, 300);
    in.charWidth = 8;
    in.lineHeight = 14;
    in.windowStart = 0;
    in.windowEnd = 30;
    in.windowEndX = 100;
    in.xUnits = "ms";
    in.showHints = true;
    in.plotCount = 1;
    return in;
}

TEST(DesignRules, TheAnechoicReadoutNamesTheWindowAndItsLength)
{
    const DesignInfoLayout layout = LayoutDesignInfo(AnechoicInfo(), TenPerCharacter);
    ASSERT_EQ(layout.readout.size(), 3u);
    const char* texts[] = {"Measurement", "Window", "30.0ms / 9.93m"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layout.readout[i].text, texts[i]);
        EXPECT_EQ(layout.readout[i].x, 604) << "half a character in";
        EXPECT_EQ(layout.readout[i].y, 20 + 14 * i);
    }
    // The figure after the slash is the distance sound travels in the window's length, end minus
    // start: 10 ms gives 10.86 ft or 3.31 m. The units text is appended as it stands, so a leading
    // space in it shows up.
    EXPECT_EQ(WindowReadoutText(0, 10, "ms", true), "10.0ms / 10.86ft");
    EXPECT_EQ(WindowReadoutText(2, 12, " ms", false), "12.0 ms / 3.31m");
}

TEST(DesignRules, TheWindowHintShowsUntilTheUserZoomsAndAvoidsTheWindow)
{
    struct Case
    {
        bool showHints, canZoomOut, hintFlag, shown;
    };
    // Switching hints off wins over the other two. With hints on, the text shows while the chart
    // can't zoom out, and after that only if hintFlag is set.
    const Case cases[] = {
        {true, false, false, true},  {true, true, true, true},   {true, true, false, false},
        {false, false, true, false}, {false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.showHints << c.canZoomOut << c.hintFlag);
        DesignInfoInput in = AnechoicInfo();
        in.showHints = c.showHints;
        in.canZoomOut = c.canZoomOut;
        in.hintFlag = c.hintFlag;
        EXPECT_EQ(!LayoutDesignInfo(in, TenPerCharacter).hint.empty(), c.shown);
    }

    // The hint starts four characters right of the window's end, wrapped to what is left less
    // a character.
    DesignInfoInput in = AnechoicInfo();
    DesignInfoLayout layout = LayoutDesignInfo(in, TenPerCharacter);
    // Left is 100 + 4 * 8 = 132 and right is 550 - 8 = 542. That leaves 410 units, or 41
    // characters a line at ten units each.
    EXPECT_EQ(layout.hintClip, CRect(132, 10, 542, 300));
    std::string joined;
    for (const DesignInfoLine& line : layout.hint) {
        EXPECT_EQ(line.x, 132);
        EXPECT_LE(TenPerCharacter(line.text), 410) << line.text;
        // Joining the lines with single spaces must give back the full text, which shows that
        // wrapping breaks only at spaces and drops or repeats no word.
        joined += (joined.empty() ? "" : " ") + line.text;
    }
    EXPECT_GT(layout.hint.size(), 1u);
    EXPECT_EQ(joined, WindowHintText(1));
    EXPECT_NE(WindowHintText(1), WindowHintText(2)) << "once a measurement is plotted";
    // A window ending left of the plot leaves the plot's own left edge.
    in.windowEndX = 0;
    // 0 + 4 * 8 = 32 would lie left of the plot, whose edge at 50 takes over.
    EXPECT_EQ(LayoutDesignInfo(in, TenPerCharacter).hintClip.left, 50);
}

TEST(DesignRules, OnlyTheCrossoversChartWithoutCrossoversWritesItsTwoLines)
{
    DesignInfoInput in = AnechoicInfo();
    in.kind = kCrossovers;
    in.crossoverMethod = PQ_NONE;
    const DesignInfoLayout layout = LayoutDesignInfo(in, TenPerCharacter);
    ASSERT_EQ(layout.readout.size(), 2u);
    EXPECT_EQ(layout.readout[0].text, kNoCrossoverLine1);
    EXPECT_EQ(layout.readout[1].text, kNoCrossoverLine2);
    // The lines start 35 character widths left of the readout's own left edge, at 320. Hints are
    // switched on in this input, yet the crossovers chart writes none.
    EXPECT_EQ(layout.readout[0].x, 600 - 35 * 8);
    EXPECT_EQ(layout.readout[1].y - layout.readout[0].y, 14);
    EXPECT_TRUE(layout.hint.empty());
    in.crossoverMethod = PQ_LINEAR_PHASE;
    EXPECT_TRUE(LayoutDesignInfo(in, TenPerCharacter).readout.empty());
    in.kind = kLimits;
    in.crossoverMethod = PQ_NONE;
    EXPECT_TRUE(LayoutDesignInfo(in, TenPerCharacter).readout.empty());
}

TEST(DesignRules, APointsPropertiesOnlyWhereTheChartEditsPoints)
{
    const std::pair<int, bool> kinds[] = {{kAnechoic, false},  {kSmoothed, false},
                                          {kCrossovers, true}, {kLimits, true},
                                          {kEqualizer, true},  {kFirstCorrectionSlot, false}};
    // The command id stays the same throughout, so the answer can differ only by chart kind.
    for (auto [kind, offered] : kinds)
        EXPECT_EQ(OffersChartCommand(kind, 35046), offered) << kind;
}
