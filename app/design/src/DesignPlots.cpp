#include "design/DesignPlots.h"

#include "com/SafeArray.h"
#include "device/CrossoverSlopes.h"
#include "link/BoxInfo.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

// The data model's tables are column-major with the point in the second dimension; read element
// by element so that a long table keeps its orientation.
template <class T> void CopyValues(SAFEARRAY* array, std::size_t count, std::vector<float>& out)
{
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data)) || !data)
        return;
    const T* typed = static_cast<const T*>(data);
    out.assign(count, 0.0f);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(typed[i]);
    SafeArrayUnaccessData(array);
}

bool MakeFloatTable(int rows, const std::vector<float>& values, COleSafeArray& table)
{
    table.Clear();
    const int columns = static_cast<int>(values.size()) / rows;
    if (columns == 0)
        return false;
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows), 0}, {static_cast<ULONG>(columns), 0}};
    table.Create(VT_R4, 2, bounds);
    void* data = nullptr;
    table.AccessData(&data);
    std::copy(values.begin(), values.end(), static_cast<float*>(data));
    table.UnaccessData();
    return true;
}

bool Within(float value, float low, float high)
{
    return value >= low && value <= high; // NaN is outside
}

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

DesignTable ReadDesignTable(const VARIANT& table)
{
    DesignTable result;
    if (!(V_VT(&table) & VT_ARRAY))
        return result;
    SAFEARRAY* array = (V_VT(&table) & VT_BYREF) ? nullptr : V_ARRAY(&table);
    if (!array)
        return result;
    const UINT dims = SafeArrayGetDim(array);
    if (dims < 1 || dims > 2)
        return result;
    LONG count[2] = {1, 1};
    for (UINT d = 0; d < dims; ++d) {
        LONG lower = 0, upper = -1;
        if (FAILED(SafeArrayGetLBound(array, d + 1, &lower)) ||
            FAILED(SafeArrayGetUBound(array, d + 1, &upper)))
            return result;
        count[d] = upper - lower + 1;
        if (count[d] <= 0)
            return result;
    }
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(array, &vt);
    const std::size_t n = static_cast<std::size_t>(count[0]) * static_cast<std::size_t>(count[1]);
    if (vt == VT_R4)
        CopyValues<float>(array, n, result.values);
    else if (vt == VT_R8)
        CopyValues<double>(array, n, result.values);
    if (result.values.empty())
        return result;
    result.dims = static_cast<int>(dims);
    result.rows = count[0];
    result.columns = count[1];
    return result;
}

bool SameDesignTable(const VARIANT& a, const VARIANT& b)
{
    const DesignTable x = ReadDesignTable(a);
    const DesignTable y = ReadDesignTable(b);
    if (x.IsEmpty() || y.IsEmpty() || x.rows != y.rows || x.columns != y.columns)
        return false;
    return std::equal(x.values.begin(), x.values.end(), y.values.begin());
}

bool MakeLimitTable(const DesignLimits& limits, COleSafeArray& table)
{
    std::vector<float> values;
    for (const DesignLimitBand& band : limits.bands) {
        values.push_back(band.x);
        values.push_back(band.w);
        values.push_back(limits.yMax + band.upperOffset);
        values.push_back(limits.yMin + band.lowerOffset);
        values.push_back(0.0f);
    }
    return MakeFloatTable(5, values, table);
}

bool MakeCrossoverTable(int mode, const std::vector<DesignCrossover>& points, COleSafeArray& table)
{
    table.Clear();
    const std::size_t needed = static_cast<std::size_t>(DesignCrossoverCount(mode));
    if (needed == 0 || points.size() != needed)
        return false;
    std::vector<float> values;
    for (const DesignCrossover& p : points) {
        values.push_back(p.frequency);
        values.push_back(p.slope);
    }
    return MakeFloatTable(2, values, table);
}

bool IsCrossoverOutsideRange(int mode, const std::vector<DesignCrossover>& points, float lower,
                             float upper)
{
    if (mode != kDesignBiAmp)
        return false;
    return std::any_of(points.begin(), points.end(), [&](const DesignCrossover& p) {
        return p.frequency < lower || p.frequency > upper;
    });
}

bool CrossoverTableFromPoints(int mode, const std::vector<DesignCrossover>& points, float lower,
                              float upper, COleSafeArray& table,
                              const std::function<void(UINT, const std::string&)>& warn)
{
    if (!MakeCrossoverTable(mode, points, table))
        return false;
    if (IsCrossoverOutsideRange(mode, points, lower, upper) && warn)
        warn(IDS_CROSSOVER_OUTSIDE_RANGE, kCrossoverOutsideRangeText);
    return true;
}

void GetLimitArrays(const DesignLimits& limits, CMklArray& edges, CMklArray& lower,
                    CMklArray& upper)
{
    const std::size_t n = limits.bands.size();
    if (n == 0)
        return;
    std::vector<double> e, lo, up;
    for (const DesignLimitBand& band : limits.bands) {
        e.push_back(band.LowerEdge());
        lo.push_back(limits.yMin + band.lowerOffset);
        up.push_back(limits.yMax + band.upperOffset);
    }
    e.push_back(limits.bands.back().UpperEdge());
    const int rows = static_cast<int>(n);
    edges = CMklArray(rows + 1, 1, e.data(), nullptr);
    lower = CMklArray(rows, 1, lo.data(), nullptr);
    upper = CMklArray(rows, 1, up.data(), nullptr);
}

void GetCrossoverArrays(const std::vector<DesignCrossover>& points, CMklArray& frequencies,
                        CMklArray& slopes)
{
    if (points.empty())
        return;
    std::vector<double> f, s;
    for (const DesignCrossover& p : points) {
        f.push_back(p.frequency);
        s.push_back(p.slope);
    }
    const int rows = static_cast<int>(points.size());
    frequencies = CMklArray(rows, 1, f.data(), nullptr);
    slopes = CMklArray(rows, 1, s.data(), nullptr);
}

DesignLimits DefaultDesignLimits()
{
    // One logarithmic band centred between 20 Hz and 20 kHz, as the limit plot lays it out.
    DesignLimits limits;
    const double step = std::log(20000.0 / 20.0);
    DesignLimitBand band;
    band.x = static_cast<float>(20.0 * std::exp(0.5 * step));
    band.w = static_cast<float>(std::exp(step / 2.0));
    limits.bands.push_back(band);
    return limits;
}

DesignLimits LoadDesignLimits(const VARIANT& stored)
{
    const DesignTable table = ReadDesignTable(stored);
    if (table.IsEmpty() || table.rows != 5)
        return DefaultDesignLimits();
    DesignLimits limits;
    limits.yMax = table.At(2, 0);
    limits.yMin = table.At(3, 0);
    for (int c = 0; c < table.columns; ++c) {
        const float x = table.At(0, c), w = table.At(1, c);
        const float upper = table.At(2, c), lower = table.At(3, c);
        const bool valid = w != 0.0f && x / w >= 0.0f &&
                           static_cast<double>(x) * static_cast<double>(w) <= FLT_MAX &&
                           Within(upper, 0.0f, 100.0f) && Within(lower, -20.0f, 0.0f);
        if (!valid)
            return DefaultDesignLimits();
        limits.bands.push_back({x, w, upper - limits.yMax, lower - limits.yMin, 0});
    }
    return limits;
}

std::vector<DWORD> FirstCrossoverFrequencies(int mode)
{
    if (mode == kDesignTriAmp)
        return {500, 2000};
    if (mode == kDesignBiAmp)
        return {1000};
    return {};
}

std::vector<std::string> CrossoverFilterTitles(int mode)
{
    if (mode == kDesignTriAmp)
        return {"Woofer Crossover Filter", "Midrange Crossover Filter", "Tweeter Crossover Filter"};
    if (mode == kDesignBiAmp)
        return {"Woofer Crossover Filter", "Tweeter Crossover Filter"};
    return {};
}

std::vector<DesignCrossover> DefaultDesignCrossovers(int mode)
{
    if (mode == kDesignTriAmp)
        return {{500.0f, 48.0f}, {2000.0f, 96.0f}};
    if (mode == kDesignBiAmp)
        return {{2000.0f, 96.0f}};
    return {};
}

std::vector<DesignCrossover> ReadDesignCrossovers(const VARIANT& stored, float minFrequency,
                                                  float maxFrequency)
{
    const DesignTable table = ReadDesignTable(stored);
    std::vector<DesignCrossover> points;
    if (table.IsEmpty() || table.rows != 2)
        return points;
    for (int c = 0; c < table.columns; ++c) {
        const DesignCrossover p{table.At(0, c), table.At(1, c)};
        if (!Within(p.frequency, minFrequency, maxFrequency) || !Within(p.slope, 48.0f, 300.0f))
            return {};
        points.push_back(p);
    }
    return points;
}

void ApplyCrossoverDefaults(int mode, std::vector<DesignCrossover>& points)
{
    const std::size_t needed = static_cast<std::size_t>(DesignCrossoverCount(mode));
    if (needed != 0 && points.size() != needed)
        points = DefaultDesignCrossovers(mode);
}

std::vector<DesignCrossover> LoadDesignCrossovers(int mode, const VARIANT& stored,
                                                  float minFrequency, float maxFrequency)
{
    std::vector<DesignCrossover> points = ReadDesignCrossovers(stored, minFrequency, maxFrequency);
    ApplyCrossoverDefaults(mode, points);
    return points;
}

std::vector<float> MaxDriverDelaysMs(const CBoxInfo& box, int sampleRate)
{
    std::vector<float> delays;
    for (int driver = 0; driver < 3; ++driver)
        delays.push_back(sampleRate > 0
                             ? static_cast<float>(box.MaxFilterDelay(sampleRate, driver)) *
                                   1000.0f / static_cast<float>(sampleRate)
                             : 0.0f);
    return delays;
}

CDesignCrossoverDelays::CDesignCrossoverDelays(int mode, std::vector<DesignCrossover> points,
                                               float sampleRate, int method,
                                               std::vector<float> maxDriverDelayMs)
    : m_nMode(mode), m_points(std::move(points)), m_fSampleRate(sampleRate), m_nMethod(method),
      m_maxDriverDelayMs(std::move(maxDriverDelayMs))
{
}

float CDesignCrossoverDelays::GetCrossoverPointDelay(int k) const
{
    const std::size_t i = k == 1 ? 1 : 0;
    if (i >= m_points.size())
        return 0.0f;
    return LinearPhaseDelayMs(m_nMethod, m_points[i].frequency, m_fSampleRate, m_points[i].slope);
}

float CDesignCrossoverDelays::DriverDelay(int driver) const
{
    const std::size_t d = static_cast<std::size_t>(driver);
    return d < m_maxDriverDelayMs.size() ? m_maxDriverDelayMs[d] : 0.0f;
}

float CDesignCrossoverDelays::GetMaxCrossoverDelay(int k) const
{
    // The mid-range of a tri-amp speaker carries both crossovers, so both delays.
    if (m_nMode == kDesignTriAmp)
        return k == 0 ? std::min(DriverDelay(0), DriverDelay(2) - GetCrossoverPointDelay(1))
                      : std::min(DriverDelay(1), DriverDelay(2) - GetCrossoverPointDelay(0));
    if (m_nMode == kDesignBiAmp)
        return std::min(DriverDelay(0), DriverDelay(1));
    return 0.0f;
}

CrossoverReadout GetCrossoverReadout(UINT control, int mode,
                                     const std::vector<DesignCrossover>& points,
                                     const CDesignCrossoverDelays& delays)
{
    CrossoverReadout out;
    const bool tri = mode == kDesignTriAmp, bi = mode == kDesignBiAmp;
    const DesignCrossover* first = points.empty() ? nullptr : &points[0];
    const DesignCrossover* second = points.size() > 1 ? &points[1] : nullptr;
    // The upper group shows the one crossover of a bi-amp design, the upper of a tri-amp one.
    const DesignCrossover* upper = tri ? second : bi ? first : nullptr;
    const auto noNegative = [](float v) { return v < 0.0f ? 0.0f : v; };
    switch (control) {
    case IDC_XOVER_FREQ_2:
        if (upper)
            out.text = Format("%.0f", upper->frequency);
        break;
    case IDC_XOVER_SLOPE_2:
        if (upper)
            out.text = Format("%.0f", upper->slope);
        break;
    case IDC_XOVER_DELAY_2:
        out.text = (tri || bi) ? Format("%.1f", delays.GetCrossoverPointDelay(tri ? 1 : 0)) : "";
        break;
    case IDC_XOVER_MAXDELAY_2:
        if (tri || bi)
            out.text = Format("%.1f", noNegative(delays.GetMaxCrossoverDelay(1)));
        break;
    case IDC_XOVER_FREQ_1:
        if ((tri || bi) && first)
            out.text = Format("%.0f", first->frequency);
        break;
    case IDC_XOVER_SLOPE_1:
        if ((tri || bi) && first)
            out.text = Format("%.0f", first->slope);
        break;
    case IDC_XOVER_DELAY_1:
        out.text = tri ? Format("%.1f", delays.GetCrossoverPointDelay(0)) : "";
        break;
    case IDC_XOVER_MAXDELAY_1:
        if (tri)
            out.text = Format("%.1f", noNegative(delays.GetMaxCrossoverDelay(0)));
        else
            out.enabled = false;
        break;
    default:
        break;
    }
    return out;
}

std::map<std::pair<int, int>, COLORREF> ReassignColors(const ColorScene& scene,
                                                       const std::function<COLORREF(int&)>& next)
{
    std::map<std::pair<int, int>, COLORREF> colours;
    const int charts = static_cast<int>(scene.charts.size());
    const auto plotsOf = [&](int chart) {
        return chart < charts
                   ? static_cast<int>(scene.charts[static_cast<std::size_t>(chart)].size())
                   : 0;
    };
    int cursor = 0;
    const COLORREF c = next(cursor);
    if (plotsOf(4) > 0)
        colours[{4, 0}] = c;
    if (plotsOf(3) > 0)
        colours[{3, 0}] = c;

    // Each measurement's columns get their colours; every plot of its cube takes its column's.
    std::vector<std::pair<GUID, std::vector<COLORREF>>> remembered;
    for (const ColorSpeaker& speaker : scene.speakers) {
        if (speaker.correction || speaker.columns <= 0)
            continue;
        std::vector<COLORREF> columns;
        for (int k = 0; k < speaker.columns; ++k)
            columns.push_back(next(cursor));
        for (int chart = 0; chart < charts; ++chart)
            for (int p = 0; p < plotsOf(chart); ++p) {
                const ColorPlot& plot =
                    scene.charts[static_cast<std::size_t>(chart)][static_cast<std::size_t>(p)];
                if (plot.cube == speaker.cube)
                    colours[{chart, p}] =
                        columns[static_cast<std::size_t>(plot.column % speaker.columns)];
            }
        remembered.emplace_back(speaker.id, std::move(columns));
    }

    const int reached = cursor;
    for (int index : scene.crossoverPlots)
        if (index >= 0 && index < plotsOf(3))
            colours[{3, index}] = next(cursor);
    cursor = reached;
    for (const auto& [chart, plot] : scene.desiredPlots)
        if (plot >= 0 && plot < plotsOf(chart))
            colours[{chart, plot}] = next(cursor);
    cursor = reached;

    // Corrections take their measurement's colours; one without a known measurement gets new ones.
    std::vector<const void*> done;
    for (int chart = 7; chart < charts; ++chart)
        for (int p = 0; p < plotsOf(chart); ++p) {
            const ColorPlot& plot =
                scene.charts[static_cast<std::size_t>(chart)][static_cast<std::size_t>(p)];
            const auto correction = scene.corrections.find(plot.cube);
            if (correction == scene.corrections.end())
                continue;
            const auto known =
                std::find_if(remembered.begin(), remembered.end(), [&](const auto& entry) {
                    return IsEqualGUID(entry.first, correction->second.measurementId) &&
                           static_cast<int>(entry.second.size()) == correction->second.columns;
                });
            if (known != remembered.end()) {
                colours[{chart, p}] =
                    known->second[static_cast<std::size_t>(plot.column) % known->second.size()];
                continue;
            }
            if (std::find(done.begin(), done.end(), plot.cube) != done.end())
                continue;
            done.push_back(plot.cube);
            for (int c7 = 7; c7 < charts; ++c7)
                for (int q = 0; q < plotsOf(c7); ++q)
                    if (scene.charts[static_cast<std::size_t>(c7)][static_cast<std::size_t>(q)]
                            .cube == plot.cube)
                        colours[{c7, q}] = next(cursor);
        }
    return colours;
}
