/*
 * Collects the rules behind the room design: it rearranges analysis columns into view columns,
 * settles sample rates, converts equalizer points to and from a stored table, and maps levels to
 * slider positions. It also decides whether data-model objects and events belong to a given room,
 * either by searching the room's 1-based collections or by climbing get_Parent links, and compares
 * objects through IsSame instead of by pointer. MakeEqTable, ReadEqTable and EqPlotDiffers share
 * one table layout of three rows and a column per point, so they have to change together.
 * ClassifyItemEvent relies on IsNotInRoom, which treats a failed lookup as "in the room".
 * CRoomLevelModel alone keeps state between calls.
 */
#include "design/DesignRoomRules.h"

#include "design/DesignPlots.h"

#include "pelmo/classes/RoomInterfaces.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace room_rules {

namespace {

constexpr int kAnalysisBlocks = 5;
constexpr int kViews = 6;

bool Same(_Collectable* a, IUnknown* b)
{
    return a && b && a->IsSame(b, nullptr) == S_OK;
}

// Throws on a null collection as well as on a failed call, so a caller has to sit inside a try
// block. IsNotInRoom turns that exception into its "in the room" answer.
template <class T> LONG CountOf(T* collection)
{
    LONG count = 0;
    if (!collection || FAILED(collection->get_Count(&count)))
        throw std::runtime_error("count");
    return count;
}

} // namespace

// The input holds five blocks of columns, one column per series in each block; the result holds
// six. Ten input columns therefore mean two series and twelve output columns. An empty array, or a
// column count that five does not divide, gives an empty result.
CMklArray AnalysisToViews(const CMklArray& analysis)
{
    if (analysis.IsEmpty())
        return {};
    const int rows = analysis.Size(1), columns = analysis.Size(2);
    if (rows <= 0 || columns <= 0 || columns % kAnalysisBlocks != 0)
        return {};
    const int series = columns / kAnalysisBlocks;
    std::vector<double> views(static_cast<std::size_t>(rows) * series * kViews, 0.0);
    // Columns lie one after another in memory, so a column starts at its index times the row
    // count. With two series, view 2 of series 1 starts at column 2 * 2 + 1 = 5.
    auto target = [&](int view, int s) {
        return views.data() + (static_cast<std::ptrdiff_t>(view) * series + s) * rows;
    };
    for (int s = 0; s < series; ++s) {
        // GetAt counts rows and columns from 1, hence the two added ones. The real part alone is
        // taken.
        auto block = [&](int b, int row) { return analysis.GetAt(row + 1, b * series + s + 1).re; };
        double sum = 0;
        for (int i = 0; i < rows; ++i) {
            const double impulse = block(0, i);
            // View 1 is the running sum of view 0: samples 1, 0.5, -0.25 give 1, 1.5, 1.25. The
            // sum is declared inside the series loop so that each series starts again from zero.
            sum += impulse;
            target(0, s)[i] = impulse;
            target(1, s)[i] = sum;
            target(2, s)[i] = block(1, i);
            target(3, s)[i] = block(2, i);
            target(4, s)[i] = block(3, i);
            target(5, s)[i] = block(1, i);
        }
    }
    return CMklArray(rows, series * kViews, views.data(), nullptr);
}

// The fraction is dropped before the comparison, so 44100.7 becomes 44100, while 44099.9 matches
// nothing and gives 48000.
float WorkerPositionRate(float rate)
{
    if (!std::isfinite(rate))
        return 48000.0f;
    const double whole = std::trunc(static_cast<double>(rate));
    for (double known : {44100.0, 48000.0, 88200.0, 96000.0})
        if (whole == known)
            return static_cast<float>(known);
    return 48000.0f;
}

// Outside a running process the rate given is ignored and 48000 is used. NaN, infinity, zero,
// negative values and FLT_MAX itself are refused too, so the result can be divided and multiplied
// without further checks.
float DesignRate(bool running, float workerRate)
{
    const bool real = std::isfinite(workerRate) && workerRate > 0 && workerRate < FLT_MAX;
    return running && real ? workerRate : 48000.0f;
}

// Returns the frequencies of the first and last row of an evenly spaced response: 2048 rows at
// 48000 give 11.71875 and 24000. Rows are raised to at least 1 to keep the division defined.
std::pair<float, float> AverageRange(int rows, float rate)
{
    rate = DesignRate(true, rate);
    rows = std::max(rows, 1);
    return {rate / (2.0f * static_cast<float>(rows)), rate / 2.0f};
}

bool MakeEqTable(const std::vector<EqPoint>& points, COleSafeArray& table)
{
    table.Clear();
    if (points.empty())
        return false;
    // The first dimension of a SAFEARRAY varies fastest in memory. With 3 as the first bound,
    // writing frequency, q and gain in sequence fills one column per point.
    SAFEARRAYBOUND bounds[2] = {{3, 0}, {static_cast<ULONG>(points.size()), 0}};
    table.Create(VT_R4, 2, bounds);
    void* data = nullptr;
    table.AccessData(&data);
    float* out = static_cast<float*>(data);
    for (const EqPoint& p : points) {
        *out++ = p.frequency;
        *out++ = p.q;
        *out++ = p.gain;
    }
    table.UnaccessData();
    return true;
}

// A table of the wrong shape gives an empty list, just as an empty table does, so the caller
// cannot tell the two apart from the result.
std::vector<EqPoint> ReadEqTable(const VARIANT& stored)
{
    const DesignTable table = ReadDesignTable(stored);
    std::vector<EqPoint> points;
    if (table.IsEmpty() || table.dims != 2 || table.rows != 3)
        return points;
    for (int c = 0; c < table.columns; ++c)
        points.push_back({table.At(0, c), table.At(1, c), table.At(2, c)});
    return points;
}

// An empty stored table counts as no difference, even when the plot has points. Otherwise the
// shape is checked first, because the loop indexes the plot by table column, and values are then
// compared exactly, without a tolerance.
bool EqPlotDiffers(const std::vector<EqPoint>& plot, const VARIANT& stored)
{
    const DesignTable table = ReadDesignTable(stored);
    if (table.IsEmpty())
        return false;
    if (table.dims != 2 || table.rows != 3 || table.columns != static_cast<int>(plot.size()))
        return true;
    for (int c = 0; c < table.columns; ++c) {
        const EqPoint& p = plot[static_cast<std::size_t>(c)];
        if (table.At(0, c) != p.frequency || table.At(1, c) != p.q || table.At(2, c) != p.gain)
            return true;
    }
    return false;
}

int LevelToSlider(float level, int maximum)
{
    // Written as a negated comparison so that NaN, which fails every ordering test, also ends at
    // position 0.
    if (!(level > 0))
        return 0;
    // A level written from the slider is a float near a whole per cent, often just below it:
    // without the tolerance 0.29 would come back as 28.
    const double scaled = static_cast<double>(level) * maximum;
    const int position = static_cast<int>(std::floor(scaled + 1e-4));
    return std::min(position, maximum);
}

float SliderToLevel(int position, int maximum)
{
    return maximum > 0 ? static_cast<float>(position) / static_cast<float>(maximum) : 0.0f;
}

std::string LevelText(int position)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d%%", position);
    return text;
}

// The maximum is raised to at least 1 and stored first, since the slider conversion and the clamp
// in OnScroll both depend on it.
void CRoomLevelModel::Init(float level, int maximum)
{
    m_nMaximum = std::max(maximum, 1);
    m_nPosition = LevelToSlider(level, m_nMaximum);
    m_strText = LevelText(m_nPosition);
}

// During a move the text follows the position and -1 says that there is no level to store yet. At
// the end of the move the level is returned, for example 0.29 for position 29 of 100, and the text
// stays as it was.
float CRoomLevelModel::OnScroll(bool endOfMove, int position)
{
    m_nPosition = std::clamp(position, 0, m_nMaximum);
    if (endOfMove)
        return SliderToLevel(m_nPosition, m_nMaximum);
    m_strText = LevelText(m_nPosition);
    return -1.0f;
}

// Null arguments and objects that are neither a position nor a correction are "not in the room". A
// failed model call gives false instead, so false means "found or could not be checked".
bool IsNotInRoom(IRoomEQ* room, IUnknown* item)
{
    if (!room || !item)
        return true;
    const bool position = static_cast<bool>(com::QueryAs<IRoomPosition>(item));
    const bool correction = static_cast<bool>(com::QueryAs<IRoomCorrection>(item));
    if (!position && !correction)
        return true;
    try {
        if (position) {
            com::ComPtr<IRoomPositions> positions;
            if (FAILED(room->get_Positions(positions.Put())))
                return false;
            const LONG count = CountOf(positions.Get());
            for (LONG n = 1; n <= count; ++n) {
                com::ComPtr<IRoomPosition> each;
                if (FAILED(positions->get_Item(n, each.Put())))
                    return false;
                if (Same(each.Get(), item))
                    return false;
            }
            return true;
        }
        com::ComPtr<IRoomCorrectionGroups> groups;
        if (FAILED(room->get_CorrectionGroups(groups.Put())))
            return false;
        const LONG count = CountOf(groups.Get());
        for (LONG g = 1; g <= count; ++g) {
            com::ComPtr<IRoomCorrectionGroup> group;
            com::ComPtr<IRoomCorrections> corrections;
            if (FAILED(groups->get_Item(g, group.Put())) ||
                FAILED(group->get_Corrections(corrections.Put())))
                return false;
            const LONG inGroup = CountOf(corrections.Get());
            for (LONG c = 1; c <= inGroup; ++c) {
                com::ComPtr<IRoomCorrection> each;
                if (FAILED(corrections->get_Item(c, each.Put())))
                    return false;
                if (Same(each.Get(), item))
                    return false;
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Climbs from the collection towards the room: measurements, position, positions, room, or
// corrections, group, groups, room. A failed or null step gives false, the opposite default to
// IsNotInRoom.
bool CollectionConcernsRoom(IRoomEQ* room, IUnknown* collection)
{
    if (!room || !collection)
        return false;
    auto isRoom = [room](IRoomEQ* parent) { return Same(room, parent); };
    try {
        if (const auto measurements = com::QueryAs<IRoomMeasurements>(collection)) {
            com::ComPtr<IRoomPosition> position;
            com::ComPtr<IRoomPositions> positions;
            com::ComPtr<IRoomEQ> parent;
            return SUCCEEDED(measurements->get_Parent(position.Put())) && position &&
                   SUCCEEDED(position->get_Parent(positions.Put())) && positions &&
                   SUCCEEDED(positions->get_Parent(parent.Put())) && isRoom(parent.Get());
        }
        if (const auto positions = com::QueryAs<IRoomPositions>(collection)) {
            com::ComPtr<IRoomEQ> parent;
            return SUCCEEDED(positions->get_Parent(parent.Put())) && isRoom(parent.Get());
        }
        if (const auto corrections = com::QueryAs<IRoomCorrections>(collection)) {
            com::ComPtr<IRoomCorrectionGroup> group;
            com::ComPtr<IRoomCorrectionGroups> groups;
            com::ComPtr<IRoomEQ> parent;
            return SUCCEEDED(corrections->get_Parent(group.Put())) && group &&
                   SUCCEEDED(group->get_Parent(groups.Put())) && groups &&
                   SUCCEEDED(groups->get_Parent(parent.Put())) && isRoom(parent.Get());
        }
        if (const auto groups = com::QueryAs<IRoomCorrectionGroups>(collection)) {
            com::ComPtr<IRoomEQ> parent;
            return SUCCEEDED(groups->get_Parent(parent.Put())) && isRoom(parent.Get());
        }
    } catch (...) {
    }
    return false;
}

ItemEvent ClassifyItemEvent(IRoomEQ* room, IUnknown* item)
{
    if (!room || !item)
        return ItemEvent::ignored;
    try {
        if (Same(room, item))
            return ItemEvent::room;
        if ((com::QueryAs<IRoomPosition>(item) || com::QueryAs<IRoomCorrection>(item)) &&
            !IsNotInRoom(room, item))
            return ItemEvent::member;
        // A measurement's data arrives after the position was added: without this the new
        // position would wait for some other change to be plotted.
        if (const auto measurement = com::QueryAs<IRoomMeasurement>(item)) {
            com::ComPtr<IRoomMeasurements> measurements;
            com::ComPtr<IRoomPosition> position;
            if (SUCCEEDED(measurement->get_Parent(measurements.Put())) && measurements &&
                SUCCEEDED(measurements->get_Parent(position.Put())) && position &&
                !IsNotInRoom(room, position.Get()))
                return ItemEvent::measurement;
            return ItemEvent::ignored;
        }
        // IsNotInRoom knows positions and corrections but not groups, and would report a group as
        // outside. Its membership is therefore settled here through its parents.
        if (const auto group = com::QueryAs<IRoomCorrectionGroup>(item)) {
            com::ComPtr<IRoomCorrectionGroups> groups;
            com::ComPtr<IRoomEQ> parent;
            if (SUCCEEDED(group->get_Parent(groups.Put())) && groups &&
                SUCCEEDED(groups->get_Parent(parent.Put())) && Same(room, parent.Get()))
                return ItemEvent::member;
        }
    } catch (...) {
    }
    return ItemEvent::ignored;
}

} // namespace room_rules
