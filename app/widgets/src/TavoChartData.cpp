/*
 * Supplies chart plots with colours, live measurement data and sums. A live plot keeps copies of
 * its cube so that a new scale starts from unscaled values, and a sum plot owns a cube that it
 * refills from its member plots. Recalc drives the sum: members are brought to one smoothing,
 * added point by point, and the result is attached and titled.
 */
#include "widgets/TavoChartData.h"

#include "shell/SmallHelpers.h"
#include "tesk/ChartCtrl.h"

#include <algorithm>
#include <cmath>
#include <exception>

CTavoChartData::CTavoChartData(const CColors& palette, int appearanceRecord)
    : m_palette(palette), m_nAppearanceRecord(appearanceRecord),
      m_appearance(CurrentChartAppearance(appearanceRecord))
{
}

int CTavoChartData::GetCubeViewType(int type) const
{
    return type >= 0 && type <= 4 ? type : -1;
}

// Walks the palette cycle until it meets the colour of the last plot and returns the one after it.
// If that plot has the third colour, the new one gets the fourth; if its colour is not found, the
// cycle starts again at its first.
COLORREF NextPlotColor(const CTavoChartData& data)
{
    int index = 0;
    COLORREF color = 0;
    GetNextPlotColor(&index, data.GetPalette(), &color);
    const int count = data.GetPlotCount();
    if (count == 0)
        return color;
    const COLORREF first = color;
    const COLORREF last = data.GetPlot(count - 1)->GetColor();
    // One full turn of the cycle at most: a colour chosen by hand need not be in it.
    for (int step = 0; step < 16 && color != last; ++step)
        GetNextPlotColor(&index, data.GetPalette(), &color);
    if (color != last)
        return first;
    GetNextPlotColor(&index, data.GetPalette(), &color);
    return color;
}

CPelmCube* CTavoPlot::GetLiveCube() const
{
    // Gives null when the attached cube is of another kind, so callers must check the result.
    return dynamic_cast<CPelmCube*>(const_cast<CDataCube*>(GetCube()));
}

int CTavoPlot::GetChannel() const
{
    const CPelmCube* cube = GetLiveCube();
    const int series = cube != nullptr ? cube->GetSeriesCount() : 0;
    // Faces repeat by series: with 2 series, face 3 belongs to channel 1. Without a cube or series
    // the channel is 0.
    return series > 0 ? GetCubeFace() % series : 0;
}

void CTavoPlot::TakeCopies()
{
    CPelmCube* live = GetLiveCube();
    if (live == nullptr)
        return;
    m_loaded = new CPelmCube;
    m_loaded->Copy(*live);
    m_processed = new CPelmCube;
    m_processed->Copy(*live);
    m_bCopiesValid = 1;
}

void CTavoPlot::SetScale(float scale)
{
    m_fScale = scale;
    CPelmCube* live = GetLiveCube();
    if (live == nullptr || !m_processed)
        return;
    const int channel = GetChannel();
    // The channel is first restored from the processed copy; otherwise each new scale would
    // multiply onto the one before.
    live->CopySeries(*m_processed, channel);
    // The scale divides: 2 halves the values. A scale of 0 leaves them as processed.
    if (scale != 0)
        live->ApplyGain(channel, 1.0 / scale);
}

CSumPlot::CSumPlot() : m_cube(new CFloatDataCube)
{
    Attach(m_cube.get(), 0, 0);
}

CSumPlot::~CSumPlot()
{
    // Detaches while m_cube still exists, since members are destroyed after this body has run.
    Detach();
}

void CSumPlot::RemoveMember(CPlot* plot)
{
    std::erase(m_members, plot);
}

BOOL CSumPlot::HasMember(const CPlot* plot) const
{
    return std::find(m_members.begin(), m_members.end(), plot) != m_members.end();
}

namespace {

std::vector<float> Values(const CPlot& plot, CHART_DATA_ENUM_XYX which)
{
    const CDataVector vector = plot.GetVector(which);
    std::vector<float> values(static_cast<std::size_t>(std::max(vector.GetSize(), 0)));
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = vector.GetAt(static_cast<int>(i));
    return values;
}

bool AddsLinearly(int mode)
{
    // The remaining modes add powers, taking the values as decibels.
    return mode == 0 || mode == 1 || mode == 3 || mode == 4;
}

} // namespace

BOOL CSumPlot::SumAmplitude(int mode)
{
    try {
        const CPlot* longest = nullptr;
        int points = 0;
        float smoothing = 0;
        for (const CPlot* member : m_members) {
            const int count = member->GetYCount();
            // The strict comparison lets the first of several equally long members supply the x
            // values.
            if (count > points) {
                points = count;
                longest = member;
            }
            // The highest smoothing among the live members is collected here and given to all of
            // them in the second pass, even to those whose length keeps them out of the sum.
            if (const auto* plot = dynamic_cast<const CTavoPlot*>(member))
                smoothing = std::max(smoothing, plot->m_fSmoothing);
        }
        if (longest == nullptr) {
            m_bRecalcNeeded = TRUE;
            return FALSE;
        }

        const std::vector<float> x = Values(*longest, XYX_X);
        std::vector<double> y(static_cast<std::size_t>(points), 0.0);
        int counted = 0;
        CString names;
        for (CPlot* member : m_members) {
            if (auto* plot = dynamic_cast<CTavoPlot*>(member);
                plot != nullptr && plot->m_fSmoothing != smoothing) {
                plot->m_fSmoothing = smoothing;
                plot->SetScale(plot->GetScale());
            }
            // Points are paired by index, so only members as long as the longest can be added.
            if (member->GetYCount() != points)
                continue;
            const std::vector<float> memberX = Values(*member, XYX_X);
            const std::vector<float> memberY = Values(*member, XYX_Y);
            for (std::size_t j = 0; j < y.size(); ++j) {
                const float sumX = j < x.size() ? x[j] : 0.0f;
                const float ownX = j < memberX.size() ? memberX[j] : 0.0f;
                // Both distances truncated to whole units, as the sum always compared them.
                if (std::fabs(std::trunc(ownX - sumX)) > std::fabs(std::trunc(0.1f * sumX)))
                    continue;
                // Two members at 60 dB add up to 2000000, which the later conversion turns into
                // about 63 dB.
                y[j] += AddsLinearly(mode) ? memberY[j] : std::pow(10.0, memberY[j] / 10.0);
            }
            if (counted++ > 0)
                names += ", ";
            names += member->GetTitle();
        }
        if (counted > 0) {
            for (double& value : y) {
                // Modes 3 and 4 give the mean over the members counted, not the sum.
                if (mode == 3 || mode == 4)
                    value /= counted;
                else if (!AddsLinearly(mode))
                    value = 10 * std::log10(value);
            }
        }

        CFloatDataCube& cube = *m_cube;
        cube.m_nSize[CDataCube::DIM_ROWS] = points;
        cube.m_nSize[CDataCube::DIM_COLUMNS] = 2;
        cube.m_nSize[CDataCube::DIM_FACES] = 1;
        // Column 0 holds the sums and column 1 the x values, so the x of point j lies at points +
        // j.
        cube.m_array.SetSize(2 * points);
        for (int j = 0; j < points; ++j) {
            cube.m_array.SetAt(j, static_cast<float>(y[static_cast<std::size_t>(j)]));
            cube.m_array.SetAt(
                points + j, j < static_cast<int>(x.size()) ? x[static_cast<std::size_t>(j)] : 0.0f);
        }
        Attach(m_cube.get(), 0, 0);
        const CString title =
            m_members.size() < 2 ? "Copy of " + names : "Sum - Amplitude(" + names + ")";
        SetTitle(title);
        return TRUE;
    } catch (const std::exception&) {
        return FALSE;
    }
}

int CSumPlot::Recalc(CChartCtrl* chart)
{
    // Cleared before the work, because SumAmplitude sets it again when no member has points.
    m_bRecalcNeeded = FALSE;
    CPlot::Recalc(chart);
    if (chart == nullptr) {
        m_bRecalcNeeded = TRUE;
        return 0;
    }
    return SumAmplitude((chart->GetMapping() & 0x10) != 0 ? 2 : -1);
}
