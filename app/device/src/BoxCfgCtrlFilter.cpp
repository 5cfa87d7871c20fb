/*
 * Gives one box of a diagram its text, geometry, painting and drop handling. The row decides what
 * a box stands for: row 1 holds a speaker output fetched in the constructor, row 0 the profile's
 * equaliser and connections. Painting runs from Draw through DrawUnchecked to Layout, which takes
 * its text from GetLines and measures it with the painter; the COM objects are read again on each
 * paint, so no text or layout is stored. A dropped or pasted object is recognised by asking it for
 * one interface after another. Failed COM calls travel as exceptions, which CanPaste, Drop and
 * Draw catch, while the constructor, GetLines and Layout let them out.
 */
#include "device/BoxCfgCtrlFilter.h"

#include "device/BoxCfgCtrlModel.h"
#include "device/BoxCfgDocModel.h"

#include "shell/BoxMode.h"
#include "shell/ComError.h"
#include "shell/ErrorReport.h"

#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/RoomInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include "com/Bstr.h"
#include "com/OleDate.h"
#include "com/Variant.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

// Upper limit on the lines GetLines returns; what lies beyond it is cut from the end, so the title
// stays.
constexpr std::size_t kMaxLines = 100;

// The result is cut to 255 characters, as snprintf keeps the last byte for the terminator. The
// arguments go through C varargs: they must match the format exactly, a float arrives as a double,
// and a std::string can't be passed.
template <class... Args> std::string Format(const char* format, Args... args)
{
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

std::string TextOf(const com::ComBstr& text)
{
    return com::Utf8FromBstr(text.Get());
}

std::string NameOf(_Collectable* item)
{
    com::ComBstr name;
    ThrowIfFailed(item->get_Name(name.Put()));
    return TextOf(name);
}

// A room's equaliser as a profile takes it: three rows (frequency, band-edge ratio, gain) and a
// column per point; empty when the room has none of that shape.
BoxCfgMatrix RoomEqualiser(IRoomEQ* room)
{
    // The shape is tested here so that callers need just IsEmpty: IsRoomWithEqualiser then refuses
    // the room and Drop stores nothing.
    com::ComVariant stored;
    ThrowIfFailed(room->get_EqualiserData(&stored));
    BoxCfgMatrix points = MatrixOfVariant(stored);
    if (points.rows != 3 || points.columns < 1)
        return {};
    return points;
}

// The two overloads are told apart by the getter's out parameter, LONG here and FLOAT below, so a
// call site names the getter and gets the matching type back. The speaker must not be null.
// Filters are numbered from 1.
LONG Value(IBoxCfgSpkr* speaker, HRESULT (IBoxCfgSpkr::*get)(SHORT, LONG*), short filter)
{
    LONG value = 0;
    ThrowIfFailed((speaker->*get)(filter, &value));
    return value;
}

float Value(IBoxCfgSpkr* speaker, HRESULT (IBoxCfgSpkr::*get)(SHORT, FLOAT*), short filter)
{
    FLOAT value = 0;
    ThrowIfFailed((speaker->*get)(filter, &value));
    return value;
}

// Null when the object is not a _Collectable, which IsSameRoot takes as "no match".
com::ComPtr<_Root> RootOf(IUnknown* object)
{
    com::ComPtr<_Root> root;
    if (auto item = com::QueryAs<_Collectable>(object))
        ThrowIfFailed(item->get_RootBase(root.Put()));
    return root;
}

// A missing config gives 0 rather than an error; the callers then compare that 0 with the type
// they need.
LONG ConfigIdOf(IConfig* config)
{
    LONG id = 0;
    if (config)
        ThrowIfFailed(config->get_ConfigID(&id));
    return id;
}

LONG ConfigIdOf(ISpkrEQConfig* speakerConfig)
{
    com::ComPtr<IConfig> config;
    ThrowIfFailed(speakerConfig->get_Config(config.Put()));
    return ConfigIdOf(config.Get());
}

} // namespace

// An object without a root matches nothing, not even another one without a root. Otherwise the
// roots are compared by their IDs and not by pointer.
bool IsSameRoot(IUnknown* a, IUnknown* b)
{
    const com::ComPtr<_Root> first = RootOf(a), second = RootOf(b);
    if (!first || !second)
        return false;
    LONG same = 0;
    ThrowIfFailed(first->IsSameID(second.Get(), &same));
    return same != 0;
}

bool IsRoomWithEqualiser(IUnknown* object)
{
    const auto room = com::QueryAs<IRoomEQ>(object);
    return room && !RoomEqualiser(room.Get()).IsEmpty();
}

// A correction does not carry its type itself, so this climbs from it to its collection, then to
// the speaker configuration that owns the collection, and reads the ID there.
LONG CorrectionConfigID(ICorrection* correction)
{
    com::ComPtr<ICorrections> corrections;
    ThrowIfFailed(correction->get_Parent(corrections.Put()));
    com::ComPtr<ISpkrEQConfig> speakerConfig;
    ThrowIfFailed(corrections->get_Parent(speakerConfig.Put()));
    return ConfigIdOf(speakerConfig.Get());
}

// The four edges are percentages of the client area, not pixels; GetRect converts them. Row 1
// needs a configuration and throws without one, while other rows return at once and leave the
// speaker null, which the later methods test for.
CBoxCfgCtrlFilter::CBoxCfgCtrlFilter(CBoxCfgCtrlModel* diagram, int profile, int row, int position,
                                     int left, int right, int top, int bottom)
    : m_nLeft(left), m_nTop(top), m_nRight(right), m_nBottom(bottom), m_pDiagram(diagram),
      m_nRow(row), m_nPosition(position), m_nProfile(profile)
{
    if (row != 1)
        return;
    IBoxCfg* config = diagram->GetBoxCfg();
    if (!config)
        ThrowIfFailed(E_POINTER);
    com::ComPtr<IBoxCfgBank> bank;
    ThrowIfFailed(config->get_Bank(profile, bank.Put()));
    com::ComPtr<IBoxCfgSpkrs> speakers;
    ThrowIfFailed(bank->get_Spkrs(speakers.Put()));
    // Positions count from 0 but get_Item counts from 1, so position 2 fetches item 3.
    ThrowIfFailed(speakers->get_Item(position + 1, m_spSpeaker.Put()));

    // The other outputs that feed the same speakers: the sheet keeps them in step.
    static constexpr int kNone[3] = {0, 0, 0};
    // Both tables are indexed by position, which therefore must be 0 to 3 in these modes. The
    // entries are item numbers counted from 1, and a 0 ends the list. In stereo, position 0 (item
    // 1) is paired with item 2, and position 2 (item 3) with item 4.
    static constexpr int kStereo[4][3] = {{2, 0, 0}, {1, 0, 0}, {4, 0, 0}, {3, 0, 0}};
    static constexpr int kMono[4][3] = {{2, 3, 4}, {1, 4, 0}, {0, 0, 0}, {2, 3, 1}};
    const int mode = diagram->GetMode();
    const int* items = kNone;
    if (mode == PQ_BM_BIAMPSTEREO || mode == PQ_BM_FULLRANGESTEREO)
        items = kStereo[position];
    else if (mode == PQ_BM_BIAMPMONO || mode == PQ_BM_FULLRANGEMONO)
        items = kMono[position];
    // Leaving here keeps a box without partners from failing when the diagram has no current bank.
    if (items[0] == 0)
        return;
    // The partners come from the bank that the diagram itself gives, whereas the box's own speaker
    // was looked up by profile number.
    const com::ComPtr<IBoxCfgBank> current = diagram->GetBank();
    if (!current)
        ThrowIfFailed(E_POINTER);
    com::ComPtr<IBoxCfgSpkrs> currentSpeakers;
    ThrowIfFailed(current->get_Spkrs(currentSpeakers.Put()));
    for (std::size_t k = 0; k < 3 && items[k] != 0; ++k)
        ThrowIfFailed(currentSpeakers->get_Item(items[k], m_spFurther[k].Put()));
}

// Integer division rounds down, but every edge is worked out from the same origin, so two boxes
// that share a percentage share a pixel edge. In a client area 333 wide starting at 0, 25 and 50
// percent give 83 and 166.
CRect CBoxCfgCtrlFilter::GetRect(const CRect& client) const
{
    const LONG width = client.right - client.left, height = client.bottom - client.top;
    return CRect(client.left + width * m_nLeft / 100, client.top + height * m_nTop / 100,
                 client.left + width * m_nRight / 100, client.top + height * m_nBottom / 100);
}

// Returns a distance, not a yes or no: 0 for a hit, otherwise how far the point is from the box,
// so that a caller can pick the nearest one. A disabled box gives the largest DWORD and so loses
// to any real distance.
DWORD CBoxCfgCtrlFilter::HitTest(CPoint point, const CRect& client) const
{
    if (m_bDisabled)
        return 0xFFFFFFFF;
    const CRect r = GetRect(client);
    if (r.PtInRect(point))
        return 0;
    // At most one of the two differences is positive, and the 0 covers a point level with the box.
    // With edges 10 and 20, x = 25 gives 5, x = 4 gives 6 and x = 15 gives 0. The horizontal and
    // vertical parts are then added, not combined as a straight-line distance.
    const LONG dx = std::max({point.x - r.right, r.left - point.x, LONG{0}});
    const LONG dy = std::max({point.y - r.bottom, r.top - point.y, LONG{0}});
    return static_cast<DWORD>(dx + dy);
}

// The configuration type that a speaker or correction must have to suit this box. Positions 1 and
// 2 are subwoofers whatever the mode; the others follow the current bank's mode. Without a bank
// the mode stays -1 and falls to the single-amp default.
LONG CBoxCfgCtrlFilter::GetConfigID() const
{
    if (m_nPosition == 1 || m_nPosition == 2)
        return PQ_SUBWOOFER;
    LONG mode = -1;
    if (const com::ComPtr<IBoxCfgBank> bank = m_pDiagram->GetBank())
        ThrowIfFailed(bank->get_Config(&mode));
    switch (mode) {
    case PQ_BM_TRIAMP:
        return PQ_TRIAMP;
    case PQ_BM_BIAMPSTEREO:
    case PQ_BM_BIAMPMONO:
        return PQ_BIAMP;
    default:
        return PQ_SINGLEAMP;
    }
}

com::ComPtr<_Collectable> CBoxCfgCtrlFilter::GetSpeaker() const
{
    return com::QueryAs<_Collectable>(m_spSpeaker.Get());
}

// Changes nothing and lets no exception out: a COM failure is reported and counts as a refusal.
// Row 0 takes equaliser data, from a room or a bank, and the other rows take what fits
// GetConfigID.
BOOL CBoxCfgCtrlFilter::CanPaste(IUnknown* object) const
{
    if (!object)
        return FALSE;
    try {
        if (m_nRow == 0) {
            // A room's equaliser is values only, so any project's room will do.
            if (com::QueryAs<IRoomEQ>(object))
                return IsRoomWithEqualiser(object) ? TRUE : FALSE;
            auto bank = com::QueryAs<IBoxCfgBank>(object);
            return bank && IsSameRoot(bank.Get(), m_pDiagram->GetBoxCfg()) ? TRUE : FALSE;
        }
        // Comes before the type tests, so an object from another project is refused whatever its
        // configuration.
        if (m_spSpeaker && !IsSameRoot(object, m_spSpeaker.Get()))
            return FALSE;
        const LONG needed = GetConfigID();
        if (auto speakerConfig = com::QueryAs<ISpkrEQConfig>(object))
            return ConfigIdOf(speakerConfig.Get()) == needed ? TRUE : FALSE;
        // A speaker may have several configurations, and one that matches is enough. The subwoofer
        // test stands inside the loop, so a speaker with no configurations is refused there too.
        if (auto speaker = com::QueryAs<ISpeakerEQ>(object)) {
            com::ComPtr<ISpkrEQConfigs> configs;
            ThrowIfFailed(speaker->get_SpkrEQConfigs(configs.Put()));
            LONG count = 0;
            ThrowIfFailed(configs->get_Count(&count));
            for (LONG i = 1; i <= count; ++i) {
                // A subwoofer plays any speaker's signal.
                if (needed == PQ_SUBWOOFER)
                    return TRUE;
                com::ComPtr<ISpkrEQConfig> config;
                ThrowIfFailed(configs->get_Item(i, config.Put()));
                if (ConfigIdOf(config.Get()) == needed)
                    return TRUE;
            }
            return FALSE;
        }
        if (auto correction = com::QueryAs<ICorrection>(object))
            return CorrectionConfigID(correction.Get()) == needed ? TRUE : FALSE;
        if (auto output = com::QueryAs<IBoxCfgSpkr>(object)) {
            LONG id = 0;
            ThrowIfFailed(output->get_ConfigID(&id));
            return id == needed ? TRUE : FALSE;
        }
        return FALSE;
    } catch (...) {
        ReportCurrentException();
        return FALSE;
    }
}

void CBoxCfgCtrlFilter::Paste(IUnknown* object)
{
    if (object)
        Drop(object);
}

// An object that answers to none of the interfaces asked for changes nothing. As in CanPaste,
// failures are reported and go no further, so a caller can't tell from the call whether anything
// was stored.
void CBoxCfgCtrlFilter::Drop(IUnknown* object)
{
    if (!object)
        return;
    try {
        // Repainted later, so asked for first: what the document is told below may rebuild
        // the diagram, this box with it.
        m_pDiagram->InvalidateFilter(this);
        // May be null. Row 0 then still writes to the bank and just leaves out the notice, while a
        // speaker box does nothing.
        IBoxCfgDiagramDoc* doc = m_pDiagram->GetDocument();
        if (m_nRow == 0) {
            const com::ComPtr<IBoxCfgBank> bank = m_pDiagram->GetBank();
            bool stored = false;
            if (auto source = com::QueryAs<IBoxCfgBank>(object); source && bank) {
                com::ComVariant points;
                ThrowIfFailed(source->get_EqualiserData(&points));
                ThrowIfFailed(bank->put_EqualiserData(points));
                stored = true;
            } else if (auto room = com::QueryAs<IRoomEQ>(object); room && bank) {
                const BoxCfgMatrix points = RoomEqualiser(room.Get());
                if (!points.IsEmpty()) {
                    com::ComVariant table;
                    FloatVariantOfMatrix(points, &table);
                    ThrowIfFailed(bank->put_EqualiserData(table));
                    stored = true;
                }
            }
            // Reached with `stored` set only after put_EqualiserData succeeded, as a failure jumps
            // to the catch block. The document is therefore not told of data that never arrived.
            if (stored && doc)
                doc->OnEqualiserStored(doc->GetCurrentProfile());
        } else if (doc) {
            // Read once, so that the assignments below go to the same profile. The three interface
            // tests are separate and not an else chain: an object that offers more than one of
            // them is handled for each.
            const int profile = doc->GetCurrentProfile();
            if (auto speaker = com::QueryAs<ISpeakerEQ>(object))
                doc->AssignSpeaker(profile, m_nPosition, speaker.Get());
            if (auto correction = com::QueryAs<ICorrection>(object)) {
                const LONG type = CorrectionConfigID(correction.Get());
                // A subwoofer may take a full-range speaker's correction.
                if (type == GetConfigID() ||
                    ((m_nPosition == 1 || m_nPosition == 2) && type == PQ_SINGLEAMP))
                    doc->AssignCorrection(profile, m_nPosition, correction.Get());
            }
            if (auto output = com::QueryAs<IBoxCfgSpkr>(object)) {
                LONG id = 0;
                ThrowIfFailed(output->get_ConfigID(&id));
                // Contents are copied only between outputs of the same configuration type and the
                // same root.
                if (m_spSpeaker && id == GetConfigID() &&
                    IsSameRoot(output.Get(), m_spSpeaker.Get()))
                    ThrowIfFailed(output->CopyContents(GetSpeaker().Get()));
            }
        }
    } catch (...) {
        ReportCurrentException();
    }
}

// Decides between short and detailed text: without it AddSpeakerLines stops after the title, and
// AddEqLines lists just the connections.
bool CBoxCfgCtrlFilter::ShowsProperties() const
{
    return m_pDiagram->m_bDisplayB && (m_pDiagram->GetScheme().flags & kBoxCfgSchemeShowProperties);
}

// "Hi" and "Lo" name the filter, not the end of the band: the high-pass corner is the lower limit.
// A band-pass with Hi 80 and Lo 2000 therefore reads "80Hz to 2000Hz". Without a speaker, or in
// any other mode, the text is empty.
std::string CBoxCfgCtrlFilter::FilterDescription(short filter) const
{
    if (!m_spSpeaker)
        return "";
    IBoxCfgSpkr* s = m_spSpeaker.Get();
    switch (Value(s, &IBoxCfgSpkr::get_FilterMode, filter)) {
    case PQ_LFM_HIGHPASS:
        return Format("%.0fHz, %.0fdB/octave",
                      Value(s, &IBoxCfgSpkr::get_FilterFrequencyHi, filter),
                      Value(s, &IBoxCfgSpkr::get_FilterSlopeHi, filter));
    case PQ_LFM_LOWPASS:
        return Format("%.0fHz, %.0fdB/octave",
                      Value(s, &IBoxCfgSpkr::get_FilterFrequencyLo, filter),
                      Value(s, &IBoxCfgSpkr::get_FilterSlopeLo, filter));
    case PQ_LFM_BANDPASS:
        return Format("%.0fHz to %.0fHz", Value(s, &IBoxCfgSpkr::get_FilterFrequencyHi, filter),
                      Value(s, &IBoxCfgSpkr::get_FilterFrequencyLo, filter));
    default:
        return "";
    }
}

// The numbers are passed on to the painter's DrawIcon. The default, 22, is also what
// AddFilterLines shows for a filter whose tweak is off.
int CBoxCfgCtrlFilter::GetFilterIcon(LONG filterMode)
{
    switch (filterMode) {
    case PQ_LFM_HIGHPASS:
        return 25;
    case PQ_LFM_LOWPASS:
        return 24;
    case PQ_LFM_BANDPASS:
        return 27;
    default:
        return 22;
    }
}

// Adds one line at most. The speaker must not be null, which AddSpeakerLines makes sure of before
// calling. An inverted high-pass at 80 Hz and 24 dB reads "80Hz, 24dB/octave: (180deg)Woofer". A
// tweak that is on while its filter is not enabled falls through to the last test, so it shows
// "Woofer: 180deg" if inverted and nothing otherwise. Bypass and off hide the inversion.
void CBoxCfgCtrlFilter::AddFilterLines(std::vector<BoxCfgLine>& lines, short filter,
                                       const std::string& label) const
{
    IBoxCfgSpkr* s = m_spSpeaker.Get();
    const LONG tweak = Value(s, &IBoxCfgSpkr::get_FilterTweak, filter);
    const bool invert = Value(s, &IBoxCfgSpkr::get_FilterInvert, filter) != 0;
    if (tweak == PQ_TWEAK_ON && Value(s, &IBoxCfgSpkr::get_FilterEnable, filter) != 0)
        lines.push_back({FilterDescription(filter) + ": " + (invert ? "(180deg)" : "") + label,
                         GetFilterIcon(Value(s, &IBoxCfgSpkr::get_FilterMode, filter))});
    else if (tweak == PQ_TWEAK_BYPASS)
        lines.push_back({label + ": Bypass", 28});
    else if (tweak == PQ_TWEAK_OFF)
        lines.push_back({label + ": Disable", 22});
    else if (invert)
        lines.push_back({label + ": 180deg", 28});
}

// Expects an empty list, as GetLines passes it: the title is added first and then rewritten
// through lines[0] once the details are wanted.
void CBoxCfgCtrlFilter::AddSpeakerLines(std::vector<BoxCfgLine>& lines) const
{
    lines.push_back({GetSpeakerName(1, m_nPosition), 7});
    if (!ShowsProperties())
        return;
    IBoxCfgSpkr* s = m_spSpeaker.Get();
    lines[0].text = GetSpeakerName(1, m_nPosition) + " - " +
                    (s ? NameOf(GetSpeaker().Get()) : std::string("Unknown"));
    // The title alone is shown without a speaker; everything below dereferences it.
    if (!s)
        return;
    LONG profileMode = -1, mode = 0, configId = 0;
    com::ComPtr<IBoxCfgBank> bank;
    ThrowIfFailed(m_pDiagram->GetBoxCfg()->get_Bank(m_nProfile, bank.Put()));
    ThrowIfFailed(bank->get_Config(&profileMode));
    ThrowIfFailed(s->get_Mode(&mode));
    ThrowIfFailed(s->get_ConfigID(&configId));
    // An icon of 0 means none, because Layout shows icons only for numbers above 0. The correction
    // mode keeps 0 here and gets its icons on the lines that follow.
    int modeIcon = 0;
    if (mode == PQ_FM_DISABLE)
        modeIcon = 18;
    else if (mode == PQ_FM_CROSSOVER)
        modeIcon = configId == PQ_TRIAMP ? 26 : 23;
    lines.push_back(
        {GetSpeakerName(profileMode, m_nPosition) + " - " + BoxModeSuffix(mode), modeIcon});
    if (mode == PQ_FM_CORRECTION) {
        com::ComBstr speakerName;
        ThrowIfFailed(s->get_SpeakerName(speakerName.Put()));
        if (!TextOf(speakerName).empty())
            lines.push_back({TextOf(speakerName), 7});
        com::ComBstr correctionName;
        ThrowIfFailed(s->get_CorrectionName(correctionName.Put()));
        com::ComPtr<ICorrection> correction;
        ThrowIfFailed(s->get_Correction(correction.Put()));
        // Stays 0 when no correction object is there, so the name line still appears, with icon
        // 11.
        LONG rate = 0;
        if (correction)
            ThrowIfFailed(correction->get_SampleRate(&rate));
        lines.push_back({TextOf(correctionName), rate == 96000 ? 39 : 11});
    }
    if (mode != PQ_FM_DISABLE) {
        FLOAT delay = 0;
        ThrowIfFailed(s->get_DelayMs(&delay));
        // The limit is 2 to the power -17, about 0.0000076 ms. A value at or below it counts as no
        // delay, so a tiny remainder from float arithmetic does not add a line.
        if (delay > std::ldexp(1.0f, -17))
            lines.push_back({Format("%.2fms delay", static_cast<double>(delay)), 30});
        // Filter 1 is the lowest band and the numbers rise with frequency, but the lines are
        // listed from the highest band down. The meaning of a number thus depends on the type:
        // filter 2 is the tweeter of a bi-amp speaker and the mid-range of a tri-amp one.
        switch (configId) {
        case PQ_SINGLEAMP:
            AddFilterLines(lines, 1, "FullRange");
            break;
        case PQ_BIAMP:
            AddFilterLines(lines, 2, "Tweeter");
            AddFilterLines(lines, 1, "Woofer");
            break;
        case PQ_TRIAMP:
            AddFilterLines(lines, 3, "Tweeter");
            AddFilterLines(lines, 2, "Mid-range");
            AddFilterLines(lines, 1, "Woofer");
            break;
        case PQ_SUBWOOFER:
            AddFilterLines(lines, 1, "Subwoofer");
            break;
        default:
            break;
        }
    } else if (m_pDiagram->m_bDisplayA) {
        lines.push_back({"Double click to configure", 0});
    }
}

// Works without a bank or a document: the mode then stays -1 and the equaliser is shown with 0
// bands.
void CBoxCfgCtrlFilter::AddEqLines(std::vector<BoxCfgLine>& lines) const
{
    const com::ComPtr<IBoxCfgBank> bank = m_pDiagram->GetBank();
    LONG mode = -1;
    if (bank)
        ThrowIfFailed(bank->get_Config(&mode));
    IBoxCfgDiagramDoc* doc = m_pDiagram->GetDocument();
    if (ShowsProperties()) {
        lines.push_back({"Profile Settings", 0});
        numrt::Array frequency, gain, width;
        // A failed read may have filled some of the arrays, so all three are emptied together.
        if (!doc || !doc->GetEqualiserData(doc->GetCurrentProfile(), frequency, gain, width))
            frequency = gain = width = numrt::Array();
        const int count = frequency.numel();
        lines.push_back({Format("Parametric EQ - %d bands", count), 0});
        // The loop walks raw pointers with one common count, so the three lengths must agree or it
        // would read past the end of the shorter array. If they differ, just the band count is
        // shown.
        if (gain.numel() == count && width.numel() == count) {
            const double* f = frequency.realData();
            const double* g = gain.realData();
            const double* r = width.realData();
            // Bands with no gain are left out here, though the count above includes them. The
            // width is the ratio of a band edge to the centre, so the edges are f * r and f / r,
            // and Q = f / (f * r - f / r) = r / (r * r - 1). A ratio of 1.5 gives 1.5 / 1.25,
            // shown as "Q1.2".
            for (int i = 0; i < count; ++i)
                if (g[i] != 0.0)
                    lines.push_back(
                        {Format("%.0fHz, Q%.1f, %.1fdB", f[i], r[i] / (r[i] * r[i] - 1.0), g[i]),
                         29});
        }
        lines.push_back({"", 0});
    }
    lines.push_back({"Connections", 0});
    // The six slots use icons 32 to 37 in order, so the icon number follows the slot and not the
    // line's place in the list.
    for (int slot = 0; slot < 6; ++slot)
        if (IsSlotDriverPresent(mode, slot))
            lines.push_back({GetOutputDriverName(mode, slot), 32 + slot});
    if (ShowsProperties() && doc && doc->IsControlPanelDoc()) {
        auto config = com::QueryAs<_Collectable>(m_pDiagram->GetBoxCfg());
        DATE stamp = 0;
        if (config)
            ThrowIfFailed(config->get_Timestamp(&stamp));
        // The date of time value 0 is the start of 1970.
        constexpr DATE kTimeZero = 25569.0;
        SYSTEMTIME time{};
        // A stamp equal to kTimeZero counts as not set, and the whole block, blank lines included,
        // is then left out.
        if (config && stamp != kTimeZero && VariantTimeToSystemTime(stamp, &time)) {
            // tm counts years from 1900 and months from 0, while SYSTEMTIME holds the full year
            // and months from 1: December 2024 becomes 124 and 11.
            std::tm tm{};
            tm.tm_year = time.wYear - 1900;
            tm.tm_mon = time.wMonth - 1;
            tm.tm_mday = time.wDay;
            tm.tm_hour = time.wHour;
            tm.tm_min = time.wMinute;
            tm.tm_sec = time.wSecond;
            char text[128] = {};
            // %x and %X give the date and time in the form of the current C locale.
            std::strftime(text, sizeof text, "%x %X", &tm);
            lines.push_back({"", 0});
            lines.push_back({"Timestamp", 0});
            lines.push_back({text, 0});
            lines.push_back({"", 0});
        }
    }
}

std::vector<BoxCfgLine> CBoxCfgCtrlFilter::GetLines() const
{
    std::vector<BoxCfgLine> lines;
    if (m_nRow == 1)
        AddSpeakerLines(lines);
    else
        AddEqLines(lines);
    if (lines.size() > kMaxLines)
        lines.resize(kMaxLines);
    return lines;
}

// Lets no exception out into the caller's paint handling and, unlike CanPaste and Drop, does not
// report it either.
void CBoxCfgCtrlFilter::Draw(IBoxCfgPainter& painter, const CRect& client) const
{
    if (!m_bVisible)
        return;
    try {
        DrawUnchecked(painter, client);
    } catch (...) {
        // What was drawn stays; a half-read object is shown again on the next paint.
    }
}

namespace {

// The rectangle made as wide as it is high about its centre.
CRect SquareAboutCentre(const CRect& r)
{
    // The right edge is taken from the left one plus the height, not from cx + half, so an odd
    // height is kept exactly. A rectangle 20 wide and 9 high starting at 0 becomes 6 to 15, which
    // is 9 wide.
    const LONG cx = (r.left + r.right) / 2, half = r.Height() / 2;
    return CRect(cx - half, r.top, cx - half + r.Height(), r.bottom);
}

// The cabinet and drivers of a speaker of the configuration type, drawn about `g`.
std::vector<BoxCfgShape> SpeakerShapes(LONG configId, const CRect& g)
{
    // The largest square that fits centred in `g`, less 15 percent at the left and at the right.
    // For `g` 200 by 100 the square is 100 wide, each side loses 15, and the cabinet is 70 by 100.
    const auto cabinet = [&g]() {
        const LONG side = std::min(g.Width(), g.Height());
        const LONG cx = (g.left + g.right) / 2, cy = (g.top + g.bottom) / 2;
        CRect s(cx - side / 2, cy - side / 2, cx - side / 2 + side, cy - side / 2 + side);
        const LONG narrow = static_cast<LONG>(0.15 * s.Width());
        s.left += narrow;
        s.right -= narrow;
        return s;
    };
    switch (configId) {
    case PQ_SUBWOOFER: {
        // The whole of `g` is the cabinet, and the driver is the largest circle inside a 5-pixel
        // margin. With `g` 110 by 60 the inner area is 100 by 50, so 25 is cut from the left and
        // the width is set to 50.
        CRect e(g.left + 5, g.top + 5, g.right - 5, g.bottom - 5);
        const LONG cut = std::abs(e.Width() - e.Height()) / 2;
        if (e.Width() > e.Height()) {
            e.left += cut;
            e.right = e.left + e.Height();
        } else {
            e.top += cut;
            e.bottom = e.top + e.Width();
        }
        return {{g, false}, {e, true}};
    }
    case PQ_SINGLEAMP:
    case PQ_BIAMP: {
        // Both types share one picture: a large driver in the lower two thirds and a round one
        // above it. The cabinet comes first in the list because shapes are painted in that order
        // and the drivers must lie on top.
        const CRect s = cabinet();
        const CRect lower(s.left + 5, s.top + s.Height() / 3 + 5, s.right - 5, s.bottom - 5);
        return {
            {s, false},
            {lower, true},
            {SquareAboutCentre(CRect(s.left + 5, s.top + 5, s.right - 5, lower.top - 5)), true}};
    }
    case PQ_TRIAMP: {
        // The cabinet is made narrower again and stretched by a fifth at both ends, so this
        // drawing is taller than `g`: 100 by 100 gives a cabinet 50 wide and 140 high. Callers
        // must therefore measure the result, as FitSpeaker does, and not assume that it stays
        // within `g`.
        CRect s = cabinet();
        const LONG narrow = static_cast<LONG>(0.15 * s.Width());
        const LONG extend = static_cast<LONG>(0.2 * s.Height());
        s.left += narrow;
        s.right -= narrow;
        s.top -= extend;
        s.bottom += extend;
        CRect woofer(s.left + 5, s.top + 5, s.right - 5, s.bottom - 5);
        // Moves the top down until the height equals the width, which leaves a circle at the
        // bottom of the cabinet.
        woofer.top += woofer.Height() - woofer.Width();
        CRect mid(s.left + 5, s.top + 5, s.right - 5, woofer.top - 5);
        // Keeps roughly the lower 52 percent of the space above the woofer for this driver; the
        // tweeter gets what is left over it.
        mid.top += static_cast<LONG>(0.476190476 * mid.Height());
        mid = SquareAboutCentre(mid);
        const CRect tweeter(s.left + 5, s.top + 5, s.right - 5, mid.top - 5);
        return {{s, false}, {woofer, true}, {mid, true}, {SquareAboutCentre(tweeter), true}};
    }
    default:
        return {};
    }
}

CRect BoundsOf(const std::vector<BoxCfgShape>& shapes)
{
    // UnionRect ignores empty rectangles, so starting from an empty one is harmless. With no
    // shapes the result stays empty, and Layout relies on its height being 0.
    CRect bounds;
    for (const BoxCfgShape& shape : shapes)
        bounds.UnionRect(bounds, shape.rect);
    return bounds;
}

bool Contains(const CRect& outer, const CRect& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

bool Overlaps(const CRect& a, const CRect& b)
{
    // IntersectRect fails when there is no common area, so rectangles that merely touch do not
    // overlap, and an empty line extent is never in the way.
    CRect common;
    return common.IntersectRect(a, b);
}

bool ClearOf(const std::vector<BoxCfgShape>& shapes, const std::vector<BoxCfgPlacedLine>& lines)
{
    for (const BoxCfgShape& shape : shapes)
        for (const BoxCfgPlacedLine& line : lines)
            if (Overlaps(shape.rect, line.extent))
                return false;
    return true;
}

// The drawing at its full size (`largest`) or shrunk about the area's centre until it lies in
// the area; none when it would be too small to read.
std::vector<BoxCfgShape> FitSpeaker(LONG configId, const CRect& area, CSize largest, LONG smallest)
{
    LONG w = std::min(area.Width(), largest.cx), h = std::min(area.Height(), largest.cy);
    const LONG cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
    // An area too narrow, or even negative after the gaps were taken off, never enters the loop
    // and gives no drawing.
    while (w > 10 && h > 10) {
        const CRect g(cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h);
        std::vector<BoxCfgShape> shapes = SpeakerShapes(configId, g);
        const CRect bounds = BoundsOf(shapes);
        // Later rounds only shrink the drawing further, so there is no use in going on once it is
        // too low.
        if (shapes.empty() || bounds.Height() < smallest)
            return {};
        if (Contains(area, bounds))
            return shapes;
        const double scale = std::min(static_cast<double>(area.Width()) / bounds.Width(),
                                      static_cast<double>(area.Height()) / bounds.Height());
        // Shrinking by at least one pixel makes the loop end even when rounding leaves the scale
        // without effect. A tri-amp speaker in an area of 100 by 100 first measures 50 by 140; the
        // scale 100 / 140 gives 71, and the next drawing is 99 high and fits.
        w = std::min(w - 1, static_cast<LONG>(w * scale));
        h = std::min(h - 1, static_cast<LONG>(h * scale));
    }
    return {};
}

} // namespace

// Works out where everything goes without painting, asking the painter just for text sizes and the
// frame width. Shapes and lines come back in the order in which DrawUnchecked paints them.
BoxCfgBoxLayout CBoxCfgCtrlFilter::Layout(IBoxCfgPainter& painter, const CRect& client) const
{
    BoxCfgBoxLayout layout;
    CRect r = GetRect(client);
    // Pulls the edges in by half the frame width so that the wider outline keeps to the box. An
    // even width can't be halved evenly about a pixel: 3 takes 1 from each side, while 4 takes 2
    // at the left and top and 1 at the right and bottom.
    if (m_bSelected) {
        const int n = painter.FrameWidth();
        r.left += n / 2;
        r.top += n / 2;
        r.right -= n % 2 ? n / 2 : n / 2 - 1;
        r.bottom -= n % 2 ? n / 2 : n / 2 - 1;
    }
    layout.box = r;

    const std::vector<BoxCfgLine> lines = GetLines();
    std::string measured;
    if (m_nRow == 1 && m_spSpeaker)
        measured = NameOf(GetSpeaker().Get());
    else if (m_nRow == 0)
        measured = "Parametric EQ";
    const int textHeight = m_nRow == 1 && !m_spSpeaker ? 0 : painter.TextHeight(measured);
    // The height of one row. The minimum of 18 leaves room for a 16-pixel icon even where the text
    // is lower or, for a speaker box without a speaker, not measured.
    const int h = std::max(18, textHeight + 2);
    const int n = static_cast<int>(lines.size());
    const int height = r.Height();
    if (h + 5 <= height && m_pDiagram->m_bDisplayB) {
        layout.separator = true;
        layout.separatorFrom = CPoint(r.left + 1, r.top + h + 3);
        layout.separatorTo = CPoint(m_bSelected ? r.right - 2 : r.right - 1, r.top + h + 3);
    }
    // The lines stand centred in the box, or from its top when they are many or the drawing
    // goes under them.
    const auto place = [&](bool fromTop) {
        std::vector<BoxCfgPlacedLine> placed;
        // Applies to the lines after the title, which stays at the top in both cases. With 3
        // lines, h = 18 and a height of 103, y0 is 50 - 27 = 23 below the top, so the second and
        // third lines stand at 44 and 62. From the top they would stand at 22 and 40.
        const int y0 =
            fromTop || n * (h + 3) > height ? r.top + 1 : r.top + (height - 3) / 2 - (n * h) / 2;
        for (int i = 0; i < n; ++i) {
            if (i == 0 && h + 3 > height)
                continue;
            BoxCfgPlacedLine line;
            line.line = lines[static_cast<std::size_t>(i)];
            line.text =
                i == 0 ? CPoint(r.left + 23, r.top + 3) : CPoint(r.left + 23, y0 + i * h + 3);
            line.icon = CPoint(r.left + 4, line.text.y);
            line.showsIcon = line.line.icon > 0 && line.icon.x + 16 <= r.right &&
                             line.icon.y >= r.top && line.icon.y + 16 <= r.bottom;
            // The part of the box the line really covers, from the icon if there is one. It is
            // later clipped to the box, so a line that lies outside ends up with an empty extent,
            // which `reach` and Overlaps pass over.
            CRect extent(line.showsIcon ? line.icon.x : line.text.x, line.text.y, line.text.x,
                         line.text.y + (line.showsIcon ? 16 : 0));
            if (!line.line.text.empty()) {
                extent.right = line.text.x + painter.TextWidth(line.line.text);
                extent.bottom =
                    std::max(extent.bottom, line.text.y + painter.TextHeight(line.line.text));
            }
            line.extent.IntersectRect(extent, r);
            placed.push_back(line);
        }
        return placed;
    };
    layout.lines = place(false);
    if (!m_spSpeaker)
        return layout;

    LONG configId = 0;
    ThrowIfFailed(m_spSpeaker->get_ConfigID(&configId));
    // The drawing's own place in the middle three fifths of the box, while no line crosses it.
    const CRect middle(r.left + r.Width() / 5, r.top + r.Height() / 5, r.right - r.Width() / 5,
                       r.bottom - r.Height() / 5);
    // A tri-amp drawing may stand out above and below `middle`, but 1.4 times three fifths is 0.84
    // of the height, so it still lies within the box.
    layout.drawing = SpeakerShapes(configId, middle);
    if (ClearOf(layout.drawing, layout.lines))
        return layout;

    // Else beside the centred lines or under the lines moved to the top, whichever leaves it
    // clearly larger; without room for either the lines alone are shown.
    // Clear of the box's edge by more than a selected outline's width.
    const LONG gap = std::max(painter.FrameWidth() + 2, h / 3);
    const LONG below = layout.separator ? layout.separatorFrom.y + 1 : r.top;
    // Finds the lowest or rightmost edge of the placed lines. `body` leaves out the first one, the
    // title, which the drawing beside the text stays below anyway. Without lines the result is 0,
    // so the callers raise it to the box's own edge.
    const auto reach = [](const std::vector<BoxCfgPlacedLine>& placed, bool body, bool down) {
        LONG edge = 0;
        for (std::size_t i = body ? 1 : 0; i < placed.size(); ++i)
            if (!placed[i].extent.IsRectEmpty())
                edge = std::max(edge, down ? placed[i].extent.bottom : placed[i].extent.right);
        return edge;
    };
    // Neither alternative is started from a size above that of the centred drawing, and one less
    // than two rows high is dropped.
    const CSize largest(middle.Width(), middle.Height());
    const LONG smallest = 2 * h;
    const LONG textRight = std::max<LONG>(reach(layout.lines, true, false), r.left);
    std::vector<BoxCfgShape> beside =
        FitSpeaker(configId, CRect(textRight + gap, below + gap, r.right - gap, r.bottom - gap),
                   largest, smallest);
    std::vector<BoxCfgPlacedLine> topLines = place(true);
    const LONG textBottom = std::max<LONG>(reach(topLines, false, true), below);
    std::vector<BoxCfgShape> under =
        FitSpeaker(configId, CRect(r.left + gap, textBottom + gap, r.right - gap, r.bottom - gap),
                   largest, smallest);
    // Beside is preferred, so that boxes of a diagram keep their lines where the others do.
    if (!under.empty() && 4 * BoundsOf(under).Height() > 5 * BoundsOf(beside).Height()) {
        // Taken when the drawing under the lines is more than a quarter taller: against 40 beside,
        // 50 is not enough but 51 is. An empty `beside` has height 0, so any drawing under the
        // lines wins. Both members must change together, as this drawing was fitted to the lines
        // at the top.
        layout.lines = std::move(topLines);
        layout.drawing = std::move(under);
    } else {
        layout.drawing = std::move(beside);
    }
    return layout;
}

// The painting order matters: shadow, box, speaker, separator, and the text and icons last so that
// nothing covers them.
void CBoxCfgCtrlFilter::DrawUnchecked(IBoxCfgPainter& painter, const CRect& client) const
{
    const BoxCfgScheme& scheme = m_pDiagram->GetScheme();
    painter.SelectBoxStyle(m_bSelected != FALSE);
    const CRect r = GetRect(client);
    if ((scheme.flags & kBoxCfgSchemeDropShadows) && (m_nRow == 1 || m_nPosition == 0)) {
        for (int i = 0; i < 4; ++i) {
            // Four nested lines run along the bottom and right edges, each one pixel further out,
            // with percentages of 50, 62, 75 and 87 by integer division.
            const int percent = 50 + i * 50 / 4;
            painter.DrawPolyline({CPoint(r.left + 4, r.bottom + i),
                                  CPoint(r.right + i, r.bottom + i),
                                  CPoint(r.right + i, r.top + 4)},
                                 PixelAlpha(scheme.colors[kSchemeBackground], percent));
        }
    }
    const BoxCfgBoxLayout layout = Layout(painter, client);
    painter.DrawRectangle(layout.box);
    for (const BoxCfgShape& shape : layout.drawing) {
        if (shape.ellipse)
            painter.DrawEllipse(shape.rect);
        else
            painter.DrawRectangle(shape.rect);
    }
    if (layout.separator)
        painter.DrawLine(layout.separatorFrom, layout.separatorTo);
    for (const BoxCfgPlacedLine& line : layout.lines) {
        painter.DrawText(line.text, line.line.text, layout.box);
        if (line.showsIcon)
            painter.DrawIcon(line.icon, line.line.icon);
    }
}
