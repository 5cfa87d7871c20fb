// The settings: defaults of both sections, the round trip through the per-user registry in a
// private XDG folder, the clamps and repairs, "%g" floats and the exact-size binary records.
#include "AppTestSupport.h"

#include "halvane/AppSettings.h"
#include "halvane/FramePlacement.h"
#include "tesk/ChartFonts.h"

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

using namespace app_test;

namespace {

// Each test gets a fresh private folder and a store in it, so stored values reach a test only
// through what it writes itself. The usual course is to write or save into m_store, build new
// settings with Loaded() and compare.
class SettingsTest : public ::testing::Test
{
protected:
    // Starts from a new CAppSettings each time, so nothing held in memory by an earlier object can
    // pass for a stored value. RepairAxes() comes last because it judges the axis limits that
    // LoadWorkSpace() has just read.
    CAppSettings Loaded()
    {
        CAppSettings s(m_private.Folders());
        s.LoadApplication(m_store);
        s.LoadLinkValues(m_store);
        s.LoadWorkSpace(m_store);
        s.RepairAxes();
        return s;
    }
    // With linkValues false the port and USB settings in the store are left as they are; the other
    // values are still saved.
    void SaveAll(CAppSettings& s, bool linkValues = true)
    {
        s.SaveApplication(m_store, linkValues, true);
        s.SaveWorkSpace(m_store);
    }
    // The raw file, needed to tell a value that was not written from one that loads as its
    // default. A file that cannot be opened gives an empty text.
    std::string IniText() const
    {
        std::ifstream in(m_private.Folder().Path() / "config" / "Tavo" / "Test V1.ini");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Declared before m_store, since members are built in this order and destroyed in reverse, and
    // the store's file lies in this folder.
    PrivateSettings m_private;
    CRegistrySettingsStore m_store{kRegistryKey, "Test V1"};
};

// A pointer to member lets one loop check many fields through s.*d.member; the name only labels a
// failure.
struct IntDefault
{
    const char* name;
    int CAppSettings::*member;
    int value;
};
struct FloatDefault
{
    const char* name;
    float CAppSettings::*member;
    float value;
};

const IntDefault kApplicationInts[] = {
    {"LastExitOK", &CAppSettings::m_bLastExitOK, 0},
    {"ShowChartHints", &CAppSettings::m_bShowChartHints, 1},
    {"RunOnce", &CAppSettings::m_bRunOnce, 0},
    {"ReloadWorkspace", &CAppSettings::m_bReloadWorkspace, 1},
    {"EmptyWorkspace", &CAppSettings::m_bEmptyWorkspace, 1},
    {"CloseProgressDlgsWhenDone", &CAppSettings::m_bCloseProgressDlgsWhenDone, 1},
    {"AutoRunCorrectionWizard", &CAppSettings::m_bAutoRunCorrectionWizard, 1},
    {"AutoHigh", &CAppSettings::m_bAutoHigh, 1},
    {"Units", &CAppSettings::m_nUnits, 0},
    {"MeasureMode", &CAppSettings::m_nMeasureMode, 1},
    {"MaxComPortsNumber", &CAppSettings::m_nMaxComPortsNumber, 10},
    {"MeasureLen", &CAppSettings::m_nMeasureLen, 8192},
    {"FastMeasure", &CAppSettings::m_bFastMeasure, 1},
    {"Measure96k", &CAppSettings::m_bMeasure96k, 1},
    {"ParaMeasure", &CAppSettings::m_bParaMeasure, 0},
    {"MeasureAllAtOnce", &CAppSettings::m_bMeasureAllAtOnce, 1},
    {"LogMatlabFiles", &CAppSettings::m_bLogMatlabFiles, 0},
    {"MoreMeasureSignals", &CAppSettings::m_bMoreMeasureSignals, 0},
    {"GDRangeBassHack", &CAppSettings::m_bGDRangeBassHack, 0},
    {"AutoEQNumBands", &CAppSettings::m_nAutoEQNumBands, 5},
    {"EQStyle", &CAppSettings::m_nEQStyle, 0},
    {"EQCommon", &CAppSettings::m_bEQCommon, 1},
    {"ConfigureKwt", &CAppSettings::m_bConfigureKwt, 0},
    {"EnableUSB", &CAppSettings::m_bEnableUSB, 1},
    {"PortType", &CAppSettings::m_nPortType, 1},
    {"PausMeas", &CAppSettings::m_bPausMeas, 0},
    {"SilenceTime", &CAppSettings::m_nSilenceTime, 0},
};

// The values are whole numbers that a float holds exactly, so the test can compare them with plain
// equality.
const FloatDefault kApplicationFloats[] = {
    {"AutoEQMinFreq", &CAppSettings::m_fAutoEQMinFreq, 20.0f},
    {"AutoEQMaxFreq", &CAppSettings::m_fAutoEQMaxFreq, 200.0f},
    {"AutoEQMaxBoost", &CAppSettings::m_fAutoEQMaxBoost, 0.0f},
    {"AutoEQMaxCut", &CAppSettings::m_fAutoEQMaxCut, -6.0f},
    {"XoverMinFreq", &CAppSettings::m_fXoverMinFreq, 20.0f},
    {"XoverMaxFreq", &CAppSettings::m_fXoverMaxFreq, 20000.0f},
    {"FWTarget", &CAppSettings::m_fFWTarget, 0.0f},
};

const IntDefault kWorkSpaceInts[] = {
    {"DockWorkspace", &CAppSettings::m_bDockWorkspace, 0},
    {"RestoreViews", &CAppSettings::m_bRestoreViews, 0},
    {"RestoreViewCount", &CAppSettings::m_nRestoreViewCount, 0},
    {"LastAveNumSel", &CAppSettings::m_nLastAveNumSel, 2},
    {"LastSourceSel", &CAppSettings::m_nLastSourceSel, 4},
    {"ShowWeightedGrpDelay", &CAppSettings::m_bShowWeightedGrpDelay, 1},
    {"SaveMore", &CAppSettings::m_bSaveMore, 1},
    {"ActiveConfig", &CAppSettings::m_nActiveConfig, 0},
    {"AutoscaleFreq", &CAppSettings::m_bAutoscaleFreq, 0},
    {"AutoscaleGain", &CAppSettings::m_bAutoscaleGain, 0},
    {"AutoscaleTime", &CAppSettings::m_bAutoscaleTime, 1},
    {"AutoscaleAmplitude", &CAppSettings::m_bAutoscaleAmplitude, 1},
};

const FloatDefault kWorkSpaceFloats[] = {
    {"LastMeasureAngle", &CAppSettings::m_fLastMeasureAngle, 0.0f},
    {"LastMeasureDistance", &CAppSettings::m_fLastMeasureDistance, 1.0f},
    {"LastMeasureHeight", &CAppSettings::m_fLastMeasureHeight, 1.0f},
    {"FreqMax", &CAppSettings::m_fFreqMax, 50000.0f},
    {"FreqMin", &CAppSettings::m_fFreqMin, 10.0f},
    {"GainMax", &CAppSettings::m_fGainMax, 20.0f},
    {"GainMin", &CAppSettings::m_fGainMin, -30.0f},
    {"TimeMax", &CAppSettings::m_fTimeMax, 50.0f},
    {"TimeMin", &CAppSettings::m_fTimeMin, -50.0f},
    // The minimum below the maximum, so that the axes accept them.
    {"AmplitudeMin", &CAppSettings::m_fAmplitudeMin, -1.0f},
    {"AmplitudeMax", &CAppSettings::m_fAmplitudeMax, 1.0f},
};

TEST_F(SettingsTest, EveryDefaultOfBothSectionsFromAnEmptyStore)
{
    // Loaded() also runs RepairAxes(), so the axis defaults in the tables are values that the
    // repair leaves alone.
    const CAppSettings s = Loaded();
    for (const IntDefault& d : kApplicationInts) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(s.*d.member, d.value);
    }
    for (const FloatDefault& d : kApplicationFloats) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(s.*d.member, d.value);
    }
    for (const IntDefault& d : kWorkSpaceInts) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(s.*d.member, d.value);
    }
    for (const FloatDefault& d : kWorkSpaceFloats) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(s.*d.member, d.value);
    }
    const CAppFolders folders = m_private.Folders();
    EXPECT_EQ(s.m_strWorkspacePath, folders.documentsFolder);
    EXPECT_EQ(s.m_strLogDirectory, folders.dataFolder);
    EXPECT_EQ(s.m_strGlobalTemplate, folders.dataFolder + "/NAMELIB.MDX");
    EXPECT_EQ(s.m_strCommPort, "");
    EXPECT_EQ(s.m_strLastMicrophoneSN, "");
    EXPECT_EQ(s.m_strLastManufPQID, "");
    EXPECT_EQ(s.m_strLastModelPQID, "");
    EXPECT_EQ(s.m_IOManagerPlacement, DefaultIOManagerPlacement());
    EXPECT_EQ(s.m_IOManagerPlacement.length, 44u);
    EXPECT_EQ(s.m_IOManagerPlacement.rcNormalPosition, CRect(0, 0, 970, 630));
    // With no position in the store, both coordinates of each point are kNoPosition.
    for (const CPoint* p :
         {&s.m_ptProgress, &s.m_ptViewerWiz, &s.m_ptMeasWiz, &s.m_ptRoomWiz, &s.m_ptSpkrAnalysisWiz,
          &s.m_ptBoxCfgWiz, &s.m_ptIOMan, &s.m_ptWarning, &s.m_ptStartUpWiz, &s.m_ptCorrWiz})
        EXPECT_EQ(*p, CPoint(kNoPosition, kNoPosition));
    // The constructor's description, its filter-flash word filled in.
    EXPECT_EQ(s.m_CachedInfo.m_unConfig, 0x364100u);
    EXPECT_EQ(s.m_bSyncWithSystemColors, 1);
    EXPECT_EQ(s.m_bAllPlotsSame, 1);
    EXPECT_EQ(s.m_bKeepZoom, 0);
    EXPECT_EQ(s.m_BoxCfgColors.m_nFlags, 7);
    EXPECT_STREQ(s.m_BoxCfgColors.m_lfFont.lfFaceName, "Tahoma");
    EXPECT_EQ(s.m_BoxCfgColors.m_lfFont.lfHeight, -12);
}

TEST_F(SettingsTest, SavedValuesOnlyAndTheyReadBackTheSame)
{
    CAppSettings s = Loaded();
    s.m_nUnits = 1;
    s.m_strLastMicrophoneSN = "MIC-42";
    s.m_fLastMeasureDistance = 2.5f;
    s.m_fLastMeasureAngle = 37.9f;
    s.m_ptMeasWiz = CPoint(120, 80);
    s.m_ptCorrWiz = CPoint(5, 5);
    s.m_fFWTarget = 60.0f;
    s.m_nMeasureLen = 65536;
    s.m_nSilenceTime = 3;
    s.m_PlotSettings[2].m_nStyle = 77;
    // Off, because with sync on the load would replace the colour set in the next line by a system
    // colour.
    s.m_bSyncWithSystemColors = 0;
    s.m_PlotSettings[1].SetColor(3, 0x123456);
    s.m_IOManagerPlacement.rcNormalPosition = CRect(10, 20, 500, 400);
    s.m_IOManagerPlacement.showCmd = SW_SHOWNORMAL;
    SaveAll(s);

    const CAppSettings back = Loaded();
    EXPECT_EQ(back.m_nUnits, 1);
    EXPECT_EQ(back.m_strLastMicrophoneSN, "MIC-42");
    EXPECT_EQ(back.m_fLastMeasureDistance, 2.5f);
    EXPECT_EQ(back.m_fLastMeasureAngle, 37.0f); // saved truncated to an int
    EXPECT_EQ(back.m_ptMeasWiz, CPoint(120, 80));
    EXPECT_EQ(back.m_ptCorrWiz, CPoint(kNoPosition, kNoPosition)); // not saved
    EXPECT_EQ(back.m_fFWTarget, 60.0f);
    EXPECT_EQ(back.m_nMeasureLen, 8192); // not saved
    EXPECT_EQ(back.m_bRunOnce, 1);       // always written as 1
    EXPECT_EQ(m_store.GetInt(kSectionApplication, "SilenceTime", -1), 3);
    EXPECT_EQ(m_store.GetInt(kSectionBCGSettings, "ProfileVersion", 0), 5);
    EXPECT_EQ(back.m_PlotSettings[2].m_nStyle, 77);
    EXPECT_EQ(back.m_PlotSettings[1].GetColor(3), 0x123456u);
    EXPECT_EQ(back.m_IOManagerPlacement, s.m_IOManagerPlacement);

    const std::string ini = IniText();
    // Without this check an unreadable file would give an empty text, and every search below would
    // succeed for the wrong reason.
    ASSERT_NE(ini.find("RunOnce="), std::string::npos);
    // The equals sign is added to each name below so that the search looks for a written key.
    for (const char* unsaved : {"ShowChartHints", "MeasureLen", "LogMatlabFiles", "EnableUSB",
                                "LogDirectory", "XoverMinFreq", "TimeMin", "AmplitudeMin",
                                "AmplitudeMax", "AutoscaleTime", "CorrWizXPos", "LastExitOK"}) {
        SCOPED_TRACE(unsaved);
        EXPECT_EQ(ini.find(std::string(unsaved) + "="), std::string::npos);
    }
}

TEST_F(SettingsTest, KeepZoomIsTheChartsOwnFlagBothWays)
{
    int chartsFlag = 1; // the charts start with zoom keeping on
    CAppSettings s(m_private.Folders());
    // The pointer ties the value to a flag owned elsewhere: loading writes the stored value
    // through it and saving reads it back from there. The flag has to live as long as s uses it.
    s.m_pKeepZoomFlag = &chartsFlag;
    s.LoadWorkSpace(m_store);
    EXPECT_EQ(chartsFlag, 0) << "an absent value loads as 0 into the charts' flag";

    chartsFlag = 1; // switched on in a chart window
    // The stored 1 can only come from chartsFlag, as the load before found no value and nothing
    // here set s.m_bKeepZoom.
    s.SaveWorkSpace(m_store);
    EXPECT_EQ(m_store.GetInt(kSectionPlotSettings, "KeepZoom", -1), 1);

    m_store.WriteInt(kSectionPlotSettings, "KeepZoom", 0);
    s.LoadWorkSpace(m_store);
    EXPECT_EQ(chartsFlag, 0);
    EXPECT_EQ(s.m_bKeepZoom, 0);
}

TEST_F(SettingsTest, ChartHintsGoToTheChartViewsFlagOnLoad)
{
    int chartsFlag = 1;
    CAppSettings s(m_private.Folders());
    s.m_pShowChartHintsFlag = &chartsFlag;
    // Written to the store directly, since saving leaves ShowChartHints out. Both values are
    // tried, as the flag starts at 1 and a load that did nothing would pass for 1 alone.
    m_store.WriteInt(kSectionApplication, "ShowChartHints", 0);
    s.LoadApplication(m_store);
    EXPECT_EQ(chartsFlag, 0);
    m_store.WriteInt(kSectionApplication, "ShowChartHints", 1);
    s.LoadApplication(m_store);
    EXPECT_EQ(chartsFlag, 1);
}

TEST_F(SettingsTest, LinkValuesAreLeftAloneWhenNotToBeSaved)
{
    m_store.WriteString(kSectionApplication, "CommPort", "/dev/ttyUSB3");
    m_store.WriteInt(kSectionApplication, "PortType", 2);
    CAppSettings s = Loaded();
    // Memory and store now differ, so a save that wrote the link values would show up in the two
    // checks.
    s.m_strCommPort = "/tmp/other";
    s.m_nPortType = 1;
    SaveAll(s, false);
    EXPECT_EQ(m_store.GetString(kSectionApplication, "CommPort", ""), "/dev/ttyUSB3");
    EXPECT_EQ(m_store.GetInt(kSectionApplication, "PortType", 0), 2);
}

TEST_F(SettingsTest, MeasureLenIsClampedTo8192Through131072)
{
    // Both limits are allowed values and stay as they are. Below the lower one, 1000 and -5 become
    // 8192; above the upper one, 200000 becomes 131072, while 32768 passes unchanged.
    for (const auto& [stored, expected] : std::vector<std::pair<int, int>>{{1000, 8192},
                                                                           {200000, 131072},
                                                                           {32768, 32768},
                                                                           {8192, 8192},
                                                                           {131072, 131072},
                                                                           {-5, 8192}}) {
        SCOPED_TRACE(stored);
        m_store.WriteInt(kSectionApplication, "MeasureLen", stored);
        EXPECT_EQ(Loaded().m_nMeasureLen, expected);
    }
}

TEST_F(SettingsTest, AxisDefaultsAreRepaired)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> stored;
        std::function<void(const CAppSettings&)> check;
    };
    // Each case stores text for one or two axis values; the others load as their defaults. The nan
    // cases matter because a comparison with nan is false: a repair that asked only whether the
    // maximum is at or below the minimum would let it through.
    const Case cases[] = {
        {"FreqMin below 1",
         {{"FreqMin", "0.5"}},
         [](const CAppSettings& s) { EXPECT_EQ(s.m_fFreqMin, 1.0f); }},
        {"FreqMax not above FreqMin",
         {{"FreqMax", "5"}, {"FreqMin", "10"}},
         [](const CAppSettings& s) {
             // The stored maximum 5 is below the minimum 10, so the axis goes back to 50000 and
             // 10.
             EXPECT_EQ(s.m_fFreqMax, 50000.0f);
             EXPECT_EQ(s.m_fFreqMin, 10.0f);
         }},
        {"GainMax not above GainMin",
         {{"GainMax", "-40"}, {"GainMin", "-30"}},
         [](const CAppSettings& s) {
             EXPECT_EQ(s.m_fGainMax, 20.0f);
             // The repaired gain axis runs from -20 to 20, not from the -30 an empty store gives.
             // In the same way a repaired TimeMax is 500 where the default is 50.
             EXPECT_EQ(s.m_fGainMin, -20.0f);
         }},
        {"TimeMax not above 0",
         {{"TimeMax", "0"}},
         [](const CAppSettings& s) { EXPECT_EQ(s.m_fTimeMax, 500.0f); }},
        {"FreqMax nan",
         {{"FreqMin", "20"}, {"FreqMax", "nan"}},
         [](const CAppSettings& s) {
             EXPECT_EQ(s.m_fFreqMax, 50000.0f);
             // The stored minimum 20 was valid by itself but goes back to 10 along with the
             // maximum, as the frequency limits are repaired as a pair.
             EXPECT_EQ(s.m_fFreqMin, 10.0f);
         }},
        {"GainMax nan",
         {{"GainMin", "-25"}, {"GainMax", "nan"}},
         [](const CAppSettings& s) {
             EXPECT_EQ(s.m_fGainMax, 20.0f);
             EXPECT_EQ(s.m_fGainMin, -20.0f);
         }},
        {"TimeMax nan",
         {{"TimeMax", "nan"}},
         [](const CAppSettings& s) { EXPECT_EQ(s.m_fTimeMax, 500.0f); }},
        {"sound values stay",
         {{"FreqMin", "20"}, {"FreqMax", "20000"}},
         [](const CAppSettings& s) {
             EXPECT_EQ(s.m_fFreqMin, 20.0f);
             EXPECT_EQ(s.m_fFreqMax, 20000.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store lives for the whole test, so values of the case before would otherwise mix
        // with this one's.
        m_store.DeleteSection(kSectionWorkSpace);
        for (const auto& [name, text] : c.stored)
            m_store.WriteString(kSectionWorkSpace, name, text);
        c.check(Loaded());
    }
}

TEST_F(SettingsTest, EachAutoscaleFlagReadsItsOwnValue)
{
    // Only one flag is stored and the other takes its default 1. Later the two values are
    // exchanged, so a load that read both flags from one name would give a wrong result.
    m_store.WriteInt(kSectionWorkSpace, "AutoscaleTime", 0);
    CAppSettings s = Loaded();
    EXPECT_EQ(s.m_bAutoscaleTime, 0);
    EXPECT_EQ(s.m_bAutoscaleAmplitude, 1);
    m_store.WriteInt(kSectionWorkSpace, "AutoscaleAmplitude", 0);
    m_store.WriteInt(kSectionWorkSpace, "AutoscaleTime", 1);
    s = Loaded();
    EXPECT_EQ(s.m_bAutoscaleTime, 1);
    EXPECT_EQ(s.m_bAutoscaleAmplitude, 0);
    // The default amplitude axis is one the axes accept: its minimum below its maximum.
    EXPECT_LT(s.m_fAmplitudeMin, s.m_fAmplitudeMax);
}

TEST_F(SettingsTest, FloatsAreGText)
{
    // "%g" keeps six significant digits, so 1234567 becomes 1.23457e+06 and would read back as
    // 1234570. It drops trailing zeros and switches to exponent form for very small values such as
    // 1e-05.
    for (const auto& [value, text] :
         std::vector<std::pair<float, const char*>>{{-6.0f, "-6"},
                                                    {0.0f, "0"},
                                                    {2.5f, "2.5"},
                                                    {0.1f, "0.1"},
                                                    {50000.0f, "50000"},
                                                    {1e-5f, "1e-05"},
                                                    {1234567.0f, "1.23457e+06"}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FormatProfileFloat(value), text);
    }
    CAppSettings s = Loaded();
    s.m_fLastMeasureHeight = 1.75f;
    SaveAll(s);
    EXPECT_EQ(m_store.GetString(kSectionWorkSpace, "LastMeasureHeight", ""), "1.75");
    EXPECT_EQ(m_store.GetString(kSectionApplication, "AutoEQMaxCut", ""), "-6");
    // atof reads what it can: trailing text is ignored, none gives 0.
    m_store.WriteString(kSectionWorkSpace, "LastMeasureHeight", "3.5m");
    m_store.WriteString(kSectionWorkSpace, "LastMeasureDistance", "far");
    EXPECT_EQ(Loaded().m_fLastMeasureHeight, 3.5f);
    // Text without a number gives 0 and not the default distance of 1, which is what a missing
    // value gets.
    EXPECT_EQ(Loaded().m_fLastMeasureDistance, 0.0f);
}

TEST_F(SettingsTest, CachedInfoOnlyAtExactly184Bytes)
{
    CBoxInfo stored(0x600802, 0x364100, 5);
    stored.m_nSerial = 4711;
    const std::vector<BYTE> record = EncodeCachedInfo(stored);
    ASSERT_EQ(record.size(), 184u);
    // The value expected when a record is refused; it has to differ from 4711 for the loop to
    // prove anything.
    const int defaultSerial = CBoxInfo().m_nSerial;
    // One byte less, one byte more, nothing, and twice the size: a length that merely holds a full
    // record, or is a multiple of one, is not enough.
    for (const std::size_t size : {183u, 185u, 0u, 368u}) {
        SCOPED_TRACE(size);
        std::vector<BYTE> bytes = record;
        // Cuts the record or pads it with zeros, so at 185 and 368 bytes the first 184 are still
        // the good record and the length alone causes the refusal.
        bytes.resize(size, 0);
        m_store.WriteBinary(kSectionApplication, "CachedInfo", bytes);
        EXPECT_EQ(Loaded().m_CachedInfo.m_nSerial, defaultSerial);
    }
    m_store.WriteBinary(kSectionApplication, "CachedInfo", record);
    EXPECT_EQ(Loaded().m_CachedInfo.m_nSerial, 4711);
    EXPECT_EQ(Loaded().m_CachedInfo.m_unCodeVersion, 0x600802u);
    // A record whose filter-flash word is 0 gets the default word.
    CBoxInfo noConfig = stored;
    noConfig.m_unConfig = 0;
    m_store.WriteBinary(kSectionApplication, "CachedInfo", EncodeCachedInfo(noConfig));
    EXPECT_EQ(Loaded().m_CachedInfo.m_unConfig, 0x364100u);
}

// Each binary record is checked field by field; a damaged one leaves the default.
TEST_F(SettingsTest, DamagedBinaryRecordsKeepTheirDefaults)
{
    const std::string plot0 = std::string(kSectionPlotSettings) + "\\Plot0";
    LOGFONT good = MakeDefaultFont();
    std::strcpy(good.lfFaceName, "DejaVu Sans");
    // Encodes a changed copy of good, so that each case damages one field and the rest stays
    // acceptable.
    const auto withFont = [&](auto change) {
        LOGFONT f = good;
        change(f);
        return EncodeLogFont(f);
    };
    std::vector<BYTE> unterminated = EncodeLogFont(good);
    // The face name starts at byte 28, after five 4-byte and eight 1-byte fields, and fills the
    // last 32 of the 60 bytes. With each of them 'A' there is no terminating null left.
    std::fill(unterminated.begin() + 28, unterminated.end(), 'A');
    WINDOWPLACEMENT inverted = DefaultIOManagerPlacement();
    // The left edge 500 lies beyond the right edge 100.
    inverted.rcNormalPosition = CRect(500, 0, 100, 100);
    WINDOWPLACEMENT wrongLength = DefaultIOManagerPlacement();
    wrongLength.length = 40;
    std::array<COLORREF, kPlotColorCount> colors{};
    // A COLORREF keeps its colour in the low three bytes; a bit in the top one makes this entry
    // alone unacceptable.
    colors[5] = 0x01000000;
    std::array<COLORREF, kBoxCfgColorCount> boxColors{};

    struct Case
    {
        const char* name;
        std::string section;
        const char* value;
        std::vector<BYTE> bytes;
        std::function<bool(const CAppSettings&)> isDefault;
    };
    // Taken while the store is still empty. titleFontIsDefault refers to it, so it has to exist
    // before the cases are run.
    const CAppSettings defaults = Loaded();
    const auto titleFontIsDefault = [&](const CAppSettings& s) {
        return s.m_PlotSettings[0].m_lfTitle == defaults.m_PlotSettings[0].m_lfTitle;
    };
    const auto placementIsDefault = [](const CAppSettings& s) {
        return s.m_IOManagerPlacement == DefaultIOManagerPlacement();
    };
    // The flags are enough to tell: the records tried hold 99 or zeros, so a 7 means that the
    // default was kept.
    const auto boxIsDefault = [](const CAppSettings& s) { return s.m_BoxCfgColors.m_nFlags == 7; };
    std::vector<BYTE> shortFont = EncodeLogFont(good);
    shortFont.pop_back();
    const Case cases[] = {
        {"font 59 bytes", plot0, "lfTitle", shortFont, titleFontIsDefault},
        {"font face not ended", plot0, "lfTitle", unterminated, titleFontIsDefault},
        {"font weight 5000", plot0, "lfTitle", withFont([](LOGFONT& f) { f.lfWeight = 5000; }),
         titleFontIsDefault},
        {"font italic 7", plot0, "lfTitle", withFont([](LOGFONT& f) { f.lfItalic = 7; }),
         titleFontIsDefault},
        {"font height 1e6", plot0, "lfTitle", withFont([](LOGFONT& f) { f.lfHeight = 1000000; }),
         titleFontIsDefault},
        {"placement inverted", kSectionWorkSpace, "IOManager", EncodePlacement(inverted),
         placementIsDefault},
        {"placement length 40", kSectionWorkSpace, "IOManager", EncodePlacement(wrongLength),
         placementIsDefault},
        {"placement 43 bytes", kSectionWorkSpace, "IOManager", std::vector<BYTE>(43, 0),
         placementIsDefault},
        {"box flags 99", kSectionBoxCfg, "Settings", EncodeBoxCfgSettings(boxColors, 99),
         boxIsDefault},
        {"box 25 bytes", kSectionBoxCfg, "Settings", std::vector<BYTE>(25, 0), boxIsDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_store.WriteBinary(c.section, c.value, c.bytes);
        EXPECT_TRUE(c.isDefault(Loaded()));
        // Removes the damaged record so that the next case, and the checks after the loop, do not
        // find it in the section.
        m_store.DeleteSection(c.section);
    }
    // A colour with its top byte set refuses the whole colour record.
    m_store.WriteInt(kSectionPlotSettings, "SyncWithSystemColors", 0);
    m_store.WriteBinary(plot0, "Colors", EncodePlotColors(colors, 9));
    // Only entry 5 is wrong, yet the style 9 in the same record is not taken either and stays at
    // its default of -1.
    EXPECT_EQ(Loaded().m_PlotSettings[0].m_nStyle, -1);
    // Good records are taken.
    m_store.WriteBinary(plot0, "lfTitle", EncodeLogFont(good));
    // The font is taken although the refused colour record still lies in the same section, so each
    // value is judged by itself.
    EXPECT_STREQ(Loaded().m_PlotSettings[0].m_lfTitle.lfFaceName, "DejaVu Sans");
}

TEST_F(SettingsTest, ThePlacementRecordKeepsItsShowCommandAndFlagsInTheirPlaces)
{
    // 44 bytes, little-endian: length, flags, show command, then eight coordinates.
    const auto record = [](std::uint32_t flags, std::uint32_t show) {
        std::vector<BYTE> bytes;
        const auto put = [&](std::uint32_t v) {
            // Low byte first by shifting, so the bytes do not depend on the machine's own order:
            // 44 is put as 2C 00 00 00. The shift binds tighter than the mask.
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(static_cast<BYTE>(v >> shift & 0xFF));
        };
        put(44);
        put(flags);
        put(show);
        // Two points, then the normal rectangle. With the three words before them that makes 11
        // words of 4 bytes, the 44 announced in the first.
        for (std::uint32_t v : {0u, 0u, 0u, 0u, 40u, 30u, 1040u, 730u})
            put(v);
        return bytes;
    };
    // The pairs 2, 3 and 3, 2 would come out exchanged if the two fields were read from each
    // other's places. 7 is the highest flags value taken and SW_MAX the highest show command; one
    // more of either is refused.
    const struct
    {
        std::uint32_t flags, show;
        bool taken;
    } cases[] = {{2, 3, true}, {3, 2, true},  {0, SW_MAX, true},
                 {7, 1, true}, {8, 1, false}, {0, SW_MAX + 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", show " << c.show);
        WINDOWPLACEMENT p = DefaultIOManagerPlacement();
        const std::vector<BYTE> bytes = record(c.flags, c.show);
        // An ASSERT, as the fields checked below mean nothing once the decoder has decided
        // otherwise than expected.
        ASSERT_EQ(DecodePlacement(bytes, p), c.taken);
        if (!c.taken)
            continue;
        EXPECT_EQ(p.flags, c.flags);
        EXPECT_EQ(p.showCmd, c.show);
        EXPECT_EQ(p.rcNormalPosition, CRect(40, 30, 1040, 730));
        // Encoding the decoded placement gives the same 44 bytes, so the two functions agree in
        // both directions.
        EXPECT_EQ(EncodePlacement(p), bytes);
        // And through the stored record of the main window.
        m_store.WriteBinary(kSectionBCGSettings, "WindowPlacement", bytes);
        const CAppSettings loaded = Loaded();
        EXPECT_TRUE(loaded.m_bHasMainPlacement);
        EXPECT_EQ(loaded.m_MainPlacement.flags, c.flags);
        EXPECT_EQ(loaded.m_MainPlacement.showCmd, c.show);
    }
}

TEST_F(SettingsTest, SystemColoursWinOverStoredColoursButNotOverFonts)
{
    const std::string plot3 = std::string(kSectionPlotSettings) + "\\Plot3";
    std::array<COLORREF, kPlotColorCount> colors{};
    colors.fill(0x00ABCDEF);
    m_store.WriteBinary(plot3, "Colors", EncodePlotColors(colors, 5));
    LOGFONT font = MakeDefaultFont();
    std::strcpy(font.lfFaceName, "Stored Face");
    m_store.WriteBinary(plot3, "lfLabels", EncodeLogFont(font));

    // The stored records stay the same for both loads; only this switch changes. With it on,
    // colour entry 0 comes from the system while the stored font is still used.
    m_store.WriteInt(kSectionPlotSettings, "SyncWithSystemColors", 1);
    CAppSettings synced = Loaded();
    EXPECT_EQ(synced.m_PlotSettings[3].GetColor(0), GetSysColor(COLOR_BTNFACE));
    EXPECT_STREQ(synced.m_PlotSettings[3].m_lfLabels.lfFaceName, "Stored Face");

    m_store.WriteInt(kSectionPlotSettings, "SyncWithSystemColors", 0);
    CAppSettings own = Loaded();
    // The stored colours were passed over, not overwritten, so they return once the switch is off.
    EXPECT_EQ(own.m_PlotSettings[3].GetColor(0), 0x00ABCDEFu);
    EXPECT_EQ(own.m_PlotSettings[3].m_nStyle, 5);
}

TEST_F(SettingsTest, DiagramColoursAreTakenUnlessTheyFollowTheSystem)
{
    std::array<COLORREF, kBoxCfgColorCount> colors{};
    colors.fill(0x00112233);
    m_store.WriteBinary(kSectionBoxCfg, "Settings", EncodeBoxCfgSettings(colors, 5));
    EXPECT_EQ(Loaded().m_BoxCfgColors.GetColor(1), 0x00112233u);
    // The same colours with another flags value: now the stored 0x00112233 is passed over in
    // favour of the system colour for entry 1.
    m_store.WriteBinary(kSectionBoxCfg, "Settings",
                        EncodeBoxCfgSettings(colors, kBoxCfgFollowSystem));
    const CAppSettings s = Loaded();
    EXPECT_EQ(s.m_BoxCfgColors.m_nFlags, kBoxCfgFollowSystem);
    EXPECT_EQ(s.m_BoxCfgColors.GetColor(1), GetSysColor(COLOR_BTNSHADOW));
}

TEST_F(SettingsTest, PlotDefaultColoursFollowTheTable)
{
    CPlotSettings plot;
    FillPlotDefaultColors(plot);
    // The entries run from 0 to 12, so 12 below is the last.
    ASSERT_EQ(plot.GetNumColors(), 13);
    CString name;
    plot.GetColorName(7, name);
    EXPECT_STREQ(name, "Borders and misc. text");
    plot.GetColorName(12, name);
    EXPECT_STREQ(name, "Limit plot crosshatch");
    EXPECT_EQ(plot.GetColor(8), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(plot.GetDefaultColor(1), GetSysColor(COLOR_WINDOW));
}

TEST_F(SettingsTest, UsbIdsRoundTripAndIdsOutsideSixteenBitsNameNoDevice)
{
    CAppSettings s = Loaded();
    EXPECT_EQ(s.m_nUsbVendorId, 0);
    EXPECT_EQ(s.m_nUsbProductId, 0);
    s.m_nUsbVendorId = 0x1A2B;
    // 0xFFFF is the largest id that fits sixteen bits and is accepted; 0x10000 in the list below
    // is not.
    s.m_nUsbProductId = 0xFFFF;
    SaveAll(s);
    EXPECT_EQ(Loaded().m_nUsbVendorId, 0x1A2B);
    EXPECT_EQ(Loaded().m_nUsbProductId, 0xFFFF);
    // Left alone when the link values are not to be saved.
    s.m_nUsbVendorId = 0x4444;
    SaveAll(s, false);
    EXPECT_EQ(Loaded().m_nUsbVendorId, 0x1A2B);

    // One bad id clears both, since a device is named by the pair: with 5 and 0x10000 the usable
    // vendor id 5 is dropped as well. A 0 on either side also clears the other id.
    for (const auto& [vendor, product] :
         std::vector<std::pair<int, int>>{{0x10000, 5}, {-1, 5}, {5, 0x10000}, {0, 5}, {5, 0}}) {
        SCOPED_TRACE(std::to_string(vendor) + ":" + std::to_string(product));
        m_store.WriteInt(kSectionApplication, "UsbVendorId", vendor);
        m_store.WriteInt(kSectionApplication, "UsbProductId", product);
        EXPECT_EQ(Loaded().m_nUsbVendorId, 0);
        EXPECT_EQ(Loaded().m_nUsbProductId, 0);
    }
}

TEST_F(SettingsTest, TheMainWindowPlacementIsKeptOnlyOnceThereIsOne)
{
    CAppSettings s = Loaded();
    EXPECT_FALSE(s.m_bHasMainPlacement);
    SaveAll(s);
    std::vector<BYTE> bytes;
    // Without the flag the save writes no placement at all, so the next load does not take a
    // default for a remembered one.
    EXPECT_FALSE(m_store.GetBinary(kSectionBCGSettings, "WindowPlacement", bytes));

    s.m_bHasMainPlacement = true;
    s.m_MainPlacement.showCmd = SW_SHOWMAXIMIZED;
    s.m_MainPlacement.rcNormalPosition = CRect(40, 30, 1040, 730);
    s.m_MainBarLayout = {1, 2, 3, 4};
    SaveAll(s);
    const CAppSettings back = Loaded();
    EXPECT_TRUE(back.m_bHasMainPlacement);
    EXPECT_EQ(back.m_MainPlacement, s.m_MainPlacement);
    EXPECT_EQ(back.m_MainBarLayout, s.m_MainBarLayout);

    // A damaged placement drops the layout too; an oversized layout alone is dropped.
    m_store.WriteBinary(kSectionBCGSettings, "BarLayout",
                        std::vector<BYTE>(kMaxBarLayoutBytes + 1, 0));
    EXPECT_TRUE(Loaded().m_bHasMainPlacement);
    EXPECT_TRUE(Loaded().m_MainBarLayout.empty());
    // A layout of acceptable size, so that its loss below can only come from the damaged
    // placement, which is one byte short of 44.
    m_store.WriteBinary(kSectionBCGSettings, "BarLayout", {9});
    m_store.WriteBinary(kSectionBCGSettings, "WindowPlacement", std::vector<BYTE>(43, 0));
    EXPECT_FALSE(Loaded().m_bHasMainPlacement);
    EXPECT_TRUE(Loaded().m_MainBarLayout.empty());
}

TEST(FramePlacementTest, ARememberedRectangleIsUsedOnlyOnAScreenAndMadeToFitIt)
{
    // Two screens side by side that meet at x = 1920, one 1920 by 1040 and the other 1280 by 1024.
    const CRect left(0, 0, 1920, 1040);
    const CRect right(1920, 0, 3200, 1024);
    struct Case
    {
        const char* name;
        CRect remembered;
        std::optional<CRect> placed;
    };
    // The centre picks the screen, then the rectangle is shifted or resized to fit. From 1500 to
    // 2700 the centre is 2100, on the right screen, so it moves right by 420 and keeps its width
    // of 1200. A bottom of 1300 is 260 below 1040, so that one moves up by 260. The 1500 by 1250
    // rectangle is cut to 1280 by 1024, and 40 by 30 grows to 320 by 180. A centre at 3500, 1200
    // lies on neither screen and gives no placement.
    const Case cases[] = {
        {"inside", CRect(100, 80, 1100, 780), CRect(100, 80, 1100, 780)},
        {"on the second screen", CRect(2000, 100, 2800, 700), CRect(2000, 100, 2800, 700)},
        {"centre on the second, left edge on the first", CRect(1500, 100, 2700, 700),
         CRect(1920, 100, 3120, 700)},
        {"larger than its screen", CRect(1900, -50, 3400, 1200), CRect(1920, 0, 3200, 1024)},
        {"hanging off the bottom", CRect(100, 700, 900, 1300), CRect(100, 440, 900, 1040)},
        {"centre off every screen", CRect(3100, 900, 3900, 1500), std::nullopt},
        {"screen that was unplugged", CRect(-1800, 100, -200, 900), std::nullopt},
        {"empty", CRect(300, 300, 300, 300), std::nullopt},
        {"inverted", CRect(800, 600, 100, 100), std::nullopt},
        {"tiny grows to the smallest frame", CRect(10, 10, 50, 40), CRect(10, 10, 330, 210)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceOnScreens(c.remembered, {left, right}), c.placed);
    }
    // With an empty list of screens even a sound rectangle gets no placement.
    EXPECT_EQ(PlaceOnScreens(CRect(100, 80, 1100, 780), {}), std::nullopt);
    EXPECT_TRUE(OpensMaximized(MakeFramePlacement(CRect(0, 0, 10, 10), true)));
    WINDOWPLACEMENT minimised = MakeFramePlacement(CRect(0, 0, 10, 10), false);
    EXPECT_FALSE(OpensMaximized(minimised));
    // A minimised placement does not count as maximised either.
    minimised.showCmd = SW_SHOWMINIMIZED;
    EXPECT_FALSE(OpensMaximized(minimised));
}

} // namespace
