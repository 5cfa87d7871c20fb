/*
 * Loads and saves the program's settings through an ISettingsStore, and supplies the default
 * colours and fonts used for charts and box diagrams. Tables pair a value name with a CAppSettings
 * member, and Read and Write pick the conversion from the member's type; values with rules of
 * their own are handled by hand in the load and save methods. Loading builds a fresh CAppSettings
 * with the same folders to supply fallbacks, so the folders must be set first. Axis limits are
 * loaded as stored, and RepairAxes is a separate call that puts them in order.
 */
#include "halvane/AppSettings.h"

#include "tesk/ChartFonts.h"
#include "win/Gdi.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>

namespace {

// No marks a row that is read but that WriteSaved passes over, so a value put in the store by
// other means keeps its stored form.
enum class Saved { No, Yes };

// One plain value of a section: an int, a float, an int kept as a float, or a text.
struct IntAsFloat
{
    // Has its own type because a plain float member is stored as text; the variant needs to tell
    // the two apart.
    float CAppSettings::*member;
};
using Member = std::variant<int CAppSettings::*, float CAppSettings::*, IntAsFloat,
                            std::string CAppSettings::*>;

// One row describes both directions: ReadAll uses every row, WriteSaved only those marked Yes. The
// name is the key in the store, so changing it cuts the link to values already saved.
struct Entry
{
    const char* name;
    Member member;
    Saved saved;
};

// Section "Application" in the order of the table; the link values, "CachedInfo",
// "LastExitOK", "RunOnce" and "SilenceTime" have rules of their own.
const Entry kApplication[] = {
    {"ShowChartHints", &CAppSettings::m_bShowChartHints, Saved::No},
    {"RunOnce", &CAppSettings::m_bRunOnce, Saved::No},
    {"ReloadWorkspace", &CAppSettings::m_bReloadWorkspace, Saved::Yes},
    {"EmptyWorkspace", &CAppSettings::m_bEmptyWorkspace, Saved::Yes},
    {"CloseProgressDlgsWhenDone", &CAppSettings::m_bCloseProgressDlgsWhenDone, Saved::Yes},
    {"AutoRunCorrectionWizard", &CAppSettings::m_bAutoRunCorrectionWizard, Saved::Yes},
    {"AutoHigh", &CAppSettings::m_bAutoHigh, Saved::Yes},
    {"Units", &CAppSettings::m_nUnits, Saved::Yes},
    {"MeasureMode", &CAppSettings::m_nMeasureMode, Saved::Yes},
    {"WorkspacePath", &CAppSettings::m_strWorkspacePath, Saved::Yes},
    {"MeasureLen", &CAppSettings::m_nMeasureLen, Saved::No},
    {"FastMeasure", &CAppSettings::m_bFastMeasure, Saved::Yes},
    {"Measure96k", &CAppSettings::m_bMeasure96k, Saved::Yes},
    {"ParaMeasure", &CAppSettings::m_bParaMeasure, Saved::Yes},
    {"MeasureAllAtOnce", &CAppSettings::m_bMeasureAllAtOnce, Saved::Yes},
    {"LogMatlabFiles", &CAppSettings::m_bLogMatlabFiles, Saved::No},
    {"MoreMeasureSignals", &CAppSettings::m_bMoreMeasureSignals, Saved::No},
    {"GDRangeBassHack", &CAppSettings::m_bGDRangeBassHack, Saved::No},
    {"LogDirectory", &CAppSettings::m_strLogDirectory, Saved::No},
    {"ConfigureKwt", &CAppSettings::m_bConfigureKwt, Saved::Yes},
    {"EnableUSB", &CAppSettings::m_bEnableUSB, Saved::No},
    {"PausMeas", &CAppSettings::m_bPausMeas, Saved::Yes},
    {"GlobalTemplate", &CAppSettings::m_strGlobalTemplate, Saved::Yes},
};

// The float values of "Application", read after the log folder.
const Entry kApplicationFloats[] = {
    {"AutoEQMinFreq", &CAppSettings::m_fAutoEQMinFreq, Saved::Yes},
    {"AutoEQMaxFreq", &CAppSettings::m_fAutoEQMaxFreq, Saved::Yes},
    {"AutoEQNumBands", &CAppSettings::m_nAutoEQNumBands, Saved::Yes},
    {"AutoEQMaxBoost", &CAppSettings::m_fAutoEQMaxBoost, Saved::Yes},
    {"AutoEQMaxCut", &CAppSettings::m_fAutoEQMaxCut, Saved::Yes},
    {"EQStyle", &CAppSettings::m_nEQStyle, Saved::Yes},
    {"EQCommon", &CAppSettings::m_bEQCommon, Saved::Yes},
    {"XoverMinFreq", IntAsFloat{&CAppSettings::m_fXoverMinFreq}, Saved::No},
    {"XoverMaxFreq", IntAsFloat{&CAppSettings::m_fXoverMaxFreq}, Saved::No},
    {"FWTarget", &CAppSettings::m_fFWTarget, Saved::Yes},
};

// LoadWorkSpace reads these rows before the plot and box settings, and SaveWorkSpace writes them
// first as well.
const Entry kWorkSpace[] = {
    {"DockWorkspace", &CAppSettings::m_bDockWorkspace, Saved::Yes},
    {"RestoreViews", &CAppSettings::m_bRestoreViews, Saved::Yes},
    {"LastAveNumSel", &CAppSettings::m_nLastAveNumSel, Saved::Yes},
    {"LastSourceSel", &CAppSettings::m_nLastSourceSel, Saved::Yes},
    {"LastMicrophoneSN", &CAppSettings::m_strLastMicrophoneSN, Saved::Yes},
    {"ShowWeightedGrpDelay", &CAppSettings::m_bShowWeightedGrpDelay, Saved::Yes},
    {"SaveMore", &CAppSettings::m_bSaveMore, Saved::Yes},
    {"LastManufPQID", &CAppSettings::m_strLastManufPQID, Saved::Yes},
    {"LastModelPQID", &CAppSettings::m_strLastModelPQID, Saved::Yes},
    {"LastMeasureAngle", IntAsFloat{&CAppSettings::m_fLastMeasureAngle}, Saved::Yes},
    {"LastMeasureDistance", &CAppSettings::m_fLastMeasureDistance, Saved::Yes},
    {"LastMeasureHeight", &CAppSettings::m_fLastMeasureHeight, Saved::Yes},
    {"ActiveConfig", &CAppSettings::m_nActiveConfig, Saved::Yes},
};

// A point takes two names in the store, which an Entry cannot hold, so positions have their own
// table and their own loops.
struct Position
{
    const char* x;
    const char* y;
    CPoint CAppSettings::*member;
    Saved saved;
};

// The last row is read but not written back, since SaveWorkSpace tests the saved mark itself for
// this table.
const Position kPositions[] = {
    {"ProgressXPos", "ProgressYPos", &CAppSettings::m_ptProgress, Saved::Yes},
    {"ViewerWizXPos", "ViewerWizYPos", &CAppSettings::m_ptViewerWiz, Saved::Yes},
    {"MeasWizXPos", "MeasWizYPos", &CAppSettings::m_ptMeasWiz, Saved::Yes},
    {"RoomWizXPos", "RoomWizYPos", &CAppSettings::m_ptRoomWiz, Saved::Yes},
    {"SpkrAnalysisWizXPos", "SpkrAnalysisWizYPos", &CAppSettings::m_ptSpkrAnalysisWiz, Saved::Yes},
    {"BoxCfgWizXPos", "BoxCfgWizYPos", &CAppSettings::m_ptBoxCfgWiz, Saved::Yes},
    {"IOManXPos", "IOManYPos", &CAppSettings::m_ptIOMan, Saved::Yes},
    {"WarningXPos", "WarningYPos", &CAppSettings::m_ptWarning, Saved::Yes},
    {"StartUpWizXPos", "StartUpWizYPos", &CAppSettings::m_ptStartUpWiz, Saved::Yes},
    {"CorrWizXPos", "CorrWizYPos", &CAppSettings::m_ptCorrWiz, Saved::No},
};

// Each flag reads its own value: the amplitude axes once read "AutoscaleTime" a second time.
const Entry kAutoscale[] = {
    {"AutoscaleFreq", &CAppSettings::m_bAutoscaleFreq, Saved::No},
    {"AutoscaleGain", &CAppSettings::m_bAutoscaleGain, Saved::No},
    {"AutoscaleTime", &CAppSettings::m_bAutoscaleTime, Saved::No},
    {"AutoscaleAmplitude", &CAppSettings::m_bAutoscaleAmplitude, Saved::No},
};

// Written in this order at the end of saving; "TimeMin" and the amplitude pair are read only.
const Entry kAxes[] = {
    {"FreqMax", &CAppSettings::m_fFreqMax, Saved::Yes},
    {"FreqMin", &CAppSettings::m_fFreqMin, Saved::Yes},
    {"GainMax", &CAppSettings::m_fGainMax, Saved::Yes},
    {"GainMin", &CAppSettings::m_fGainMin, Saved::Yes},
    {"TimeMax", &CAppSettings::m_fTimeMax, Saved::Yes},
    {"TimeMin", &CAppSettings::m_fTimeMin, Saved::No},
    {"AmplitudeMin", &CAppSettings::m_fAmplitudeMin, Saved::No},
    {"AmplitudeMax", &CAppSettings::m_fAmplitudeMax, Saved::No},
};

// Joins several lambdas into one object with an overloaded call operator, from which std::visit
// chooses by member type. A new alternative in Member needs a lambda in both Read and Write, or
// the visit does not compile.
template <class... F> struct Overload : F...
{
    using F::operator()...;
};
// Lets the braces at the point of use deduce the lambda types, which cannot be written out.
template <class... F> Overload(F...) -> Overload<F...>;

// The fallback comes from defaults and not from s, so loading again over a changed object offers
// the initial value for a missing name, not the changed one.
void Read(ISettingsStore& store, const char* section, const Entry& e, CAppSettings& s,
          const CAppSettings& defaults)
{
    std::visit(Overload{
                   [&](int CAppSettings::*m) { s.*m = store.GetInt(section, e.name, defaults.*m); },
                   [&](float CAppSettings::*m) {
                       s.*m = GetProfileFloat(store, section, e.name, defaults.*m);
                   },
                   [&](IntAsFloat f) {
                       // The default goes through int too and loses its fraction: a default of
                       // 12.7 would be offered as 12.
                       s.*(f.member) = static_cast<float>(
                           store.GetInt(section, e.name, static_cast<int>(defaults.*(f.member))));
                   },
                   [&](std::string CAppSettings::*m) {
                       s.*m = store.GetString(section, e.name, defaults.*m);
                   },
               },
               e.member);
}

void Write(ISettingsStore& store, const char* section, const Entry& e, const CAppSettings& s)
{
    // An IntAsFloat member is cut toward zero on the way out, so 22.5 is stored as 22 and -7.9 as
    // -7, and the fraction is gone at the next load.
    std::visit(
        Overload{
            [&](int CAppSettings::*m) { store.WriteInt(section, e.name, s.*m); },
            [&](float CAppSettings::*m) { WriteProfileFloat(store, section, e.name, s.*m); },
            [&](IntAsFloat f) { store.WriteInt(section, e.name, static_cast<int>(s.*(f.member))); },
            [&](std::string CAppSettings::*m) { store.WriteString(section, e.name, s.*m); },
        },
        e.member);
}

// Taking the table by reference to an array lets the compiler supply its length, so a row can be
// added without changing a count. The saved mark plays no part in reading.
template <std::size_t N>
void ReadAll(ISettingsStore& store, const char* section, const Entry (&table)[N], CAppSettings& s,
             const CAppSettings& defaults)
{
    for (const Entry& e : table)
        Read(store, section, e, s, defaults);
}

// Rows are written in table order; those marked No are skipped and nothing is removed from the
// store for them.
template <std::size_t N>
void WriteSaved(ISettingsStore& store, const char* section, const Entry (&table)[N],
                const CAppSettings& s)
{
    for (const Entry& e : table)
        if (e.saved == Saved::Yes)
            Write(store, section, e, s);
}

// The doubled backslash is one character in the string, so index 2 gives the plot section's name
// followed by \Plot2. Loading and saving both build the name here and so agree on it.
std::string PlotSection(int index)
{
    return std::string(kSectionPlotSettings) + "\\Plot" + std::to_string(index);
}

// With no stored value the font is left as it was, so the caller must have put a usable default in
// it beforehand.
void ReadFont(ISettingsStore& store, const std::string& section, const char* name, LOGFONT& font)
{
    std::vector<BYTE> bytes;
    if (store.GetBinary(section, name, bytes))
        DecodeLogFont(bytes, font);
}

} // namespace

// %g keeps six significant digits: 0.1f becomes "0.1", while 1234567 becomes "1.23457e+06" and
// reads back as 1234570. Values that need more digits do not survive a save and load unchanged.
std::string FormatProfileFloat(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// atof gives 0 for text that does not start with a number and throws nothing. It takes the decimal
// separator from the C locale, as snprintf does, so text written under one locale may be cut short
// under another.
float ParseProfileFloat(const std::string& text)
{
    return static_cast<float>(std::atof(text.c_str()));
}

// The fallback is turned into text and parsed again like a stored value, so it comes back rounded
// to six digits as well.
float GetProfileFloat(ISettingsStore& store, const std::string& section, const std::string& name,
                      float fallback)
{
    return ParseProfileFloat(store.GetString(section, name, FormatProfileFloat(fallback)));
}

void WriteProfileFloat(ISettingsStore& store, const std::string& section, const std::string& name,
                       float value)
{
    store.WriteString(section, name, FormatProfileFloat(value));
}

WINDOWPLACEMENT DefaultIOManagerPlacement()
{
    WINDOWPLACEMENT p;
    p.rcNormalPosition.right = 970;
    p.rcNormalPosition.bottom = 630;
    return p;
}

// Chart appearance records.

void FillPlotDefaultColors(CColorPalette& palette)
{
    struct Row
    {
        const char* name;
        SysColor color;
    };
    // The position of a row is the colour's index in the palette and in the stored "Colors" array.
    // Moving or removing a row would make colours saved earlier land on other parts of the chart.
    static const Row rows[kPlotColorCount] = {
        {"Background", COLOR_BTNFACE},
        {"Plot background", COLOR_WINDOW},
        {"", COLOR_WINDOW},
        {"Title", COLOR_BTNTEXT},
        {"X-axis title", COLOR_BTNTEXT},
        {"Y-axis title", COLOR_BTNTEXT},
        {"", COLOR_BTNTEXT},
        {"Borders and misc. text", COLOR_WINDOWTEXT},
        {"Grid lines", COLOR_BTNSHADOW},
        {"Highlight", COLOR_BTNHIGHLIGHT},
        {"Shadow", COLOR_BTNSHADOW},
        {"Cursors", COLOR_WINDOWTEXT},
        {"Limit plot crosshatch", COLOR_BTNFACE},
    };
    // LoadPlotSettings fills palettes that already hold colours; without clearing first, the new
    // rows would be added behind the old ones and the indexes would no longer fit.
    palette.ClearPalette();
    for (const Row& row : rows) {
        const COLORREF c = GetSysColor(row.color);
        palette.AddColor(c, c, row.name);
    }
}

// Sets the fonts only. The colours come from FillPlotDefaultColors, which the CAppSettings
// constructor calls for each of its plots.
CPlotSettings::CPlotSettings()
{
    GetDefaultChartTitleFont(m_lfTitle);
    GetDefaultChartAxisTitleFont(m_lfXTitle);
    GetDefaultChartAxisTitleFont(m_lfYTitle);
    GetDefaultChartLabelsFont(m_lfLabels);
}

CPlotSettings::CPlotSettings(const CPlotSettings& other) : CColorPalette()
{
    *this = other;
}

// The copy constructor goes through here too, so a member added to the class has to be copied in
// this one place, or both kinds of copy would miss it.
CPlotSettings& CPlotSettings::operator=(const CPlotSettings& other)
{
    if (this != &other) {
        SetPalette(&other);
        m_lfTitle = other.m_lfTitle;
        m_lfXTitle = other.m_lfXTitle;
        m_lfYTitle = other.m_lfYTitle;
        m_lfLabels = other.m_lfLabels;
        m_nStyle = other.m_nStyle;
    }
    return *this;
}

// The order fixes the entry numbers 0 to 4. The box property page relies on it: it treats entry 4,
// "Text", as the one that carries a font.
void FillBoxCfgDefaultColors(CColorPalette& palette)
{
    palette.ClearPalette();
    const auto add = [&](const char* name, SysColor color) {
        const COLORREF c = GetSysColor(color);
        palette.AddColor(c, c, name);
    };
    add("Background", COLOR_BTNFACE);
    add("Borders", COLOR_BTNSHADOW);
    add("Filters", COLOR_BTNHIGHLIGHT);
    add("Selected Filter", COLOR_BTNHIGHLIGHT);
    add("Text", COLOR_BTNTEXT);
}

LOGFONT MakeDefaultFont()
{
    LOGFONT font{};
    // A negative height asks for the height of the characters themselves, here 12 units, rather
    // than that of the whole text cell.
    font.lfHeight = -12;
    font.lfWeight = FW_NORMAL;
    font.lfOutPrecision = OUT_TT_PRECIS;
    font.lfClipPrecision = CLIP_CHARACTER_PRECIS;
    // strncpy adds no terminator when the name fills the space; stopping one short leaves the last
    // character zero from the initialisation above.
    std::strncpy(font.lfFaceName, "Tahoma", LF_FACESIZE - 1);
    return font;
}

CBoxCfgColors::CBoxCfgColors() : m_lfFont(MakeDefaultFont())
{
    FillBoxCfgDefaultColors(*this);
}

CBoxCfgColors::CBoxCfgColors(const CBoxCfgColors& other) : CColorPalette()
{
    *this = other;
}

// As with the plot settings, the copy constructor depends on this assignment, so palette, font and
// flags must all be taken over here.
CBoxCfgColors& CBoxCfgColors::operator=(const CBoxCfgColors& other)
{
    if (this != &other) {
        SetPalette(&other);
        m_lfFont = other.m_lfFont;
        m_nFlags = other.m_nFlags;
    }
    return *this;
}

// The settings.

CAppSettings::CAppSettings(const CAppFolders& folders)
{
    m_IOManagerPlacement = DefaultIOManagerPlacement();
    for (CPlotSettings& plot : m_PlotSettings)
        FillPlotDefaultColors(plot);
    // Gives the path members their starting values, which also makes them the fallbacks when the
    // object serves as defaults during a load.
    SetFolders(folders);
}

// Overwrites the workspace path, the log folder and the template path, so a call after
// LoadApplication would discard what was loaded. A data folder "/home/u/data" gives the template
// "/home/u/data/NAMELIB.MDX"; an empty one gives the bare file name.
void CAppSettings::SetFolders(const CAppFolders& folders)
{
    m_Folders = folders;
    m_strWorkspacePath = folders.documentsFolder;
    m_strLogDirectory = folders.dataFolder;
    m_strGlobalTemplate =
        folders.dataFolder.empty() ? "NAMELIB.MDX" : folders.dataFolder + "/NAMELIB.MDX";
}

// Reads the first table of the "Application" section; LoadLinkValues reads the rest of that
// section in a separate call.
void CAppSettings::LoadApplication(ISettingsStore& store)
{
    const CAppSettings defaults(m_Folders);
    ReadAll(store, kSectionApplication, kApplication, *this, defaults);
    // The table wrote the member directly; passing the value through the setter as well gives it
    // the same treatment as a change made while the program runs.
    SetShowChartHints(m_bShowChartHints);
    // A stored length outside the limits is moved to the nearest one. The row is marked No, so the
    // corrected value is not written back.
    m_nMeasureLen = std::clamp(m_nMeasureLen, kMeasureLenMin, kMeasureLenMax);
}

// Covers the equaliser and crossover floats, the cached box information and the way the link is
// reached. SaveApplication writes the port and USB values back only when asked.
void CAppSettings::LoadLinkValues(ISettingsStore& store)
{
    const CAppSettings defaults(m_Folders);
    ReadAll(store, kSectionApplication, kApplicationFloats, *this, defaults);
    m_nMaxComPortsNumber =
        store.GetInt(kSectionApplication, "MaxComPortsNumber", defaults.m_nMaxComPortsNumber);
    std::vector<BYTE> bytes;
    if (store.GetBinary(kSectionApplication, "CachedInfo", bytes))
        DecodeCachedInfo(bytes, m_CachedInfo);
    // Covers both cases that leave the field at zero: nothing usable was stored, or the stored
    // record itself held zero.
    if (m_CachedInfo.m_unConfig == 0)
        m_CachedInfo.m_unConfig = 0x364100;
    m_nPortType = store.GetInt(kSectionApplication, "PortType", defaults.m_nPortType);
    m_strCommPort = store.GetString(kSectionApplication, "CommPort", defaults.m_strCommPort);
    // Ids outside 16 bits name no USB device.
    const auto usbId = [&](const char* name) {
        const int id = store.GetInt(kSectionApplication, name, 0);
        // Accepts 1 to 65535, so 70000 and -5 both become 0, the same as a missing value.
        return id > 0 && id <= 0xFFFF ? id : 0;
    };
    m_nUsbVendorId = usbId("UsbVendorId");
    m_nUsbProductId = usbId("UsbProductId");
    // The two ids count only as a pair: a vendor id of 4660 with no valid product id leaves both
    // at 0, and no half-set device remains.
    if (m_nUsbVendorId == 0 || m_nUsbProductId == 0)
        m_nUsbVendorId = m_nUsbProductId = 0;
}

// Reads the window and view state from several sections. The plot and box settings are loaded by
// their own methods, which can also be run alone.
void CAppSettings::LoadWorkSpace(ISettingsStore& store)
{
    const CAppSettings defaults(m_Folders);
    ReadAll(store, kSectionWorkSpace, kWorkSpace, *this, defaults);
    LoadPlotSettings(store);
    LoadBoxCfgSettings(store);
    std::vector<BYTE> bytes;
    if (store.GetBinary(kSectionWorkSpace, "IOManager", bytes))
        DecodePlacement(bytes, m_IOManagerPlacement);
    // True only if the value exists and decodes. SaveWorkSpace tests the same flag before it
    // writes a main window placement.
    m_bHasMainPlacement = store.GetBinary(kSectionBCGSettings, "WindowPlacement", bytes) &&
                          DecodePlacement(bytes, m_MainPlacement);
    // Cleared first, so a layout from an earlier load cannot stay beside a new placement. The
    // layout is taken only together with a valid placement, and one over the size limit is dropped
    // whole rather than cut.
    m_MainBarLayout.clear();
    if (m_bHasMainPlacement && store.GetBinary(kSectionBCGSettings, "BarLayout", bytes) &&
        bytes.size() <= kMaxBarLayoutBytes)
        m_MainBarLayout = bytes;
    // x and y fall back separately, so a store that holds only one of them gives a point made of
    // one stored and one default coordinate.
    for (const Position& p : kPositions) {
        (this->*p.member).x = store.GetInt(kSectionWorkSpace, p.x, (defaults.*p.member).x);
        (this->*p.member).y = store.GetInt(kSectionWorkSpace, p.y, (defaults.*p.member).y);
    }
    ReadAll(store, kSectionWorkSpace, kAutoscale, *this, defaults);
    ReadAll(store, kSectionWorkSpace, kAxes, *this, defaults);
}

// Each plot starts from the system colours, then takes stored colours if syncing is off, then its
// fonts and its style. The order lets each later source override the one before it.
void CAppSettings::LoadPlotSettings(ISettingsStore& store)
{
    const CAppSettings defaults(m_Folders);
    m_bSyncWithSystemColors = store.GetInt(kSectionPlotSettings, "SyncWithSystemColors", 1) != 0;
    m_bAllPlotsSame = store.GetInt(kSectionPlotSettings, "AllPlotsSame", 1) != 0;
    m_bKeepZoom = store.GetInt(kSectionPlotSettings, "KeepZoom", 0);
    // The zoom flag may also live outside this object. Loading pushes the stored value out to it,
    // and SavePlotSettings fetches it back.
    if (m_pKeepZoomFlag != nullptr)
        *m_pKeepZoomFlag = m_bKeepZoom;
    for (int i = 0; i < kPlotSettingsCount; ++i) {
        CPlotSettings& plot = m_PlotSettings[static_cast<std::size_t>(i)];
        const std::string section = PlotSection(i);
        // Gives a missing or undecodable "Colors" value something to fall back on, and drops
        // colours left from an earlier load.
        FillPlotDefaultColors(plot);
        if (!m_bSyncWithSystemColors) {
            std::vector<BYTE> bytes;
            std::array<COLORREF, kPlotColorCount> colors{};
            // Decoding works on local copies, so a record that fails to decode changes neither the
            // plot's colours nor its style.
            int style = plot.m_nStyle;
            if (store.GetBinary(section, "Colors", bytes) &&
                DecodePlotColors(bytes, colors, style)) {
                for (int c = 0; c < kPlotColorCount; ++c)
                    plot.SetColor(c, colors[static_cast<std::size_t>(c)]);
                plot.m_nStyle = style;
            }
        }
        // Fonts are read whether or not the colours follow the system, as syncing concerns colours
        // alone.
        ReadFont(store, section, "lfTitle", plot.m_lfTitle);
        ReadFont(store, section, "lfXTitle", plot.m_lfXTitle);
        ReadFont(store, section, "lfYTitle", plot.m_lfYTitle);
        ReadFont(store, section, "lfLabels", plot.m_lfLabels);
        // The separate "Style" value has the last word. If the colour record says 2 and "Style"
        // says 3, the plot gets 3; without "Style" it keeps 2.
        plot.m_nStyle = store.GetInt(section, "Style", plot.m_nStyle);
    }
    if (m_bSyncWithSystemColors)
        FillPlotDefaultColors(m_PlotSettings[4]);
}

// Starts from the system colours and lets a valid record replace them. The font is read on its
// own, so it loads even when the record is absent.
void CAppSettings::LoadBoxCfgSettings(ISettingsStore& store)
{
    FillBoxCfgDefaultColors(m_BoxCfgColors);
    std::vector<BYTE> bytes;
    std::array<COLORREF, kBoxCfgColorCount> colors{};
    int flags = m_BoxCfgColors.m_nFlags;
    if (store.GetBinary(kSectionBoxCfg, "Settings", bytes) &&
        DecodeBoxCfgSettings(bytes, colors, flags)) {
        m_BoxCfgColors.m_nFlags = flags;
        // The flags are taken over in either case, but with the follow-system bit set the colours
        // in the record are ignored and the system ones stay.
        if ((flags & kBoxCfgFollowSystem) == 0)
            for (int c = 0; c < kBoxCfgColorCount; ++c)
                m_BoxCfgColors.SetColor(c, colors[static_cast<std::size_t>(c)]);
    }
    ReadFont(store, kSectionBoxCfg, "lfLabels", m_BoxCfgColors.m_lfFont);
}

// Brings the loaded limits into a form a chart can span. A pair that is out of order is replaced
// as a whole, as there is no telling which end was meant.
void CAppSettings::RepairAxes()
{
    // Has to come before the comparison below. Limits of 0 and 0.5 first become 1 and 0.5, which
    // is out of order, and then 10 and 50000; limits of 0 and 100 become 1 and 100 and stay.
    if (m_fFreqMin < 1.0f)
        m_fFreqMin = 1.0f;
    // Written as a negation so that a NaN, which atof can produce from the text "nan", also fails
    // the test and is replaced; a plain <= would let it through. The gain and time tests below
    // work the same way.
    if (!(m_fFreqMax > m_fFreqMin)) {
        m_fFreqMax = 50000.0f;
        m_fFreqMin = 10.0f;
    }
    if (!(m_fGainMax > m_fGainMin)) {
        m_fGainMax = 20.0f;
        m_fGainMin = -20.0f;
    }
    if (!(m_fTimeMax > 0.0f))
        m_fTimeMax = 500.0f;
}

// The two switches let a caller save the ordinary values without touching the link settings or the
// cached box information; whatever the store holds for those then stays.
void CAppSettings::SaveApplication(ISettingsStore& store, bool linkValues, bool cachedInfo)
{
    store.WriteInt(kSectionApplication, "RunOnce", 1);
    // The member follows the store, so the running program and the next load agree. The table
    // marks "RunOnce" as No because this method writes it directly.
    m_bRunOnce = 1;
    store.WriteInt(kSectionBCGSettings, "ProfileVersion", kProfileVersion);
    WriteSaved(store, kSectionApplication, kApplication, *this);
    WriteSaved(store, kSectionApplication, kApplicationFloats, *this);
    store.WriteInt(kSectionApplication, "SilenceTime", m_nSilenceTime);
    if (cachedInfo)
        store.WriteBinary(kSectionApplication, "CachedInfo", EncodeCachedInfo(m_CachedInfo));
    if (linkValues) {
        store.WriteString(kSectionApplication, "CommPort", m_strCommPort);
        store.WriteInt(kSectionApplication, "PortType", m_nPortType);
        store.WriteInt(kSectionApplication, "MaxComPortsNumber", m_nMaxComPortsNumber);
        store.WriteInt(kSectionApplication, "UsbVendorId", m_nUsbVendorId);
        store.WriteInt(kSectionApplication, "UsbProductId", m_nUsbProductId);
    }
}

// The autoscale flags are not written, in keeping with their table, where each row is marked No.
// The axis limits go last.
void CAppSettings::SaveWorkSpace(ISettingsStore& store)
{
    WriteSaved(store, kSectionWorkSpace, kWorkSpace, *this);
    store.WriteInt(kSectionWorkSpace, "RestoreViewCount", m_nRestoreViewCount);
    SavePlotSettings(store);
    SaveBoxCfgSettings(store);
    store.WriteBinary(kSectionWorkSpace, "IOManager", EncodePlacement(m_IOManagerPlacement));
    // Without a known main window placement, both the stored placement and the stored bar layout
    // are left as they are.
    if (m_bHasMainPlacement) {
        store.WriteBinary(kSectionBCGSettings, "WindowPlacement", EncodePlacement(m_MainPlacement));
        store.WriteBinary(kSectionBCGSettings, "BarLayout", m_MainBarLayout);
    }
    for (const Position& p : kPositions) {
        if (p.saved == Saved::Yes) {
            store.WriteInt(kSectionWorkSpace, p.x, (this->*p.member).x);
            store.WriteInt(kSectionWorkSpace, p.y, (this->*p.member).y);
        }
    }
    WriteSaved(store, kSectionWorkSpace, kAxes, *this);
}

void CAppSettings::SavePlotSettings(ISettingsStore& store)
{
    store.WriteInt(kSectionPlotSettings, "SyncWithSystemColors", m_bSyncWithSystemColors);
    store.WriteInt(kSectionPlotSettings, "AllPlotsSame", m_bAllPlotsSame);
    // The outside flag, when there is one, holds the current value, so it is fetched before
    // writing; otherwise the value from the last load would be saved again.
    if (m_pKeepZoomFlag != nullptr)
        m_bKeepZoom = *m_pKeepZoomFlag;
    store.WriteInt(kSectionPlotSettings, "KeepZoom", m_bKeepZoom);
    for (int i = 0; i < kPlotSettingsCount; ++i) {
        const CPlotSettings& plot = m_PlotSettings[static_cast<std::size_t>(i)];
        const std::string section = PlotSection(i);
        // Starts at zero, which is black as a COLORREF. The loop stops at the shorter of array and
        // palette, so a palette with too few colours leaves black entries instead of reading past
        // its end.
        std::array<COLORREF, kPlotColorCount> colors{};
        for (int c = 0; c < kPlotColorCount && c < plot.GetNumColors(); ++c)
            colors[static_cast<std::size_t>(c)] = plot.GetColor(c);
        store.WriteBinary(section, "Colors", EncodePlotColors(colors, plot.m_nStyle));
        store.WriteBinary(section, "lfTitle", EncodeLogFont(plot.m_lfTitle));
        store.WriteBinary(section, "lfXTitle", EncodeLogFont(plot.m_lfXTitle));
        store.WriteBinary(section, "lfYTitle", EncodeLogFont(plot.m_lfYTitle));
        store.WriteBinary(section, "lfLabels", EncodeLogFont(plot.m_lfLabels));
        // The style is also part of the colour record, but that record is not read while syncing
        // is on; this separate value carries the style over in that case.
        store.WriteInt(section, "Style", plot.m_nStyle);
    }
}

// Writes the colours even when the flags say to follow the system; the flags in the same record
// tell the loader whether to use them.
void CAppSettings::SaveBoxCfgSettings(ISettingsStore& store)
{
    std::array<COLORREF, kBoxCfgColorCount> colors{};
    for (int c = 0; c < kBoxCfgColorCount && c < m_BoxCfgColors.GetNumColors(); ++c)
        colors[static_cast<std::size_t>(c)] = m_BoxCfgColors.GetColor(c);
    store.WriteBinary(kSectionBoxCfg, "Settings",
                      EncodeBoxCfgSettings(colors, m_BoxCfgColors.m_nFlags));
    store.WriteBinary(kSectionBoxCfg, "lfLabels", EncodeLogFont(m_BoxCfgColors.m_lfFont));
}
