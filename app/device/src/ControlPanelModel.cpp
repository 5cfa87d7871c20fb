/*
 * Handles parametric EQ editing on a live device: hint texts, conversion between Q and band edge
 * ratio, paced sending of changed points, reading back device profiles and the checks before an
 * automatic EQ run. Point matrices have the rows frequency, band edge ratio and gain, while device
 * points are built from Q. CRTParaEQThrottle holds one waiting point; OnDragBegin starts the
 * pacing, OnDragTimer sends what waits, and OnDragEnd or CancelDrag finishes it. RunAutoset takes
 * its options through callbacks and stops at the first refusal.
 */
#include "device/ControlPanelModel.h"

#include "device/ParaEqPoint.h"
#include "shell/MessageSink.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

const char* RTParaEQHintText(bool connected, int points)
{
    if (!connected)
        return kRTEqHintNoDevice;
    return points > 0 ? kRTEqHintPoints : kRTEqHintEmpty;
}

const char* RTFiltersHintText(bool connected)
{
    return connected ? kRTFiltersHintConnected : kRTFiltersHintNoDevice;
}

double BandEdgeRatioOfQ(double q)
{
    // Upper band edge divided by centre frequency: a Q of 1 gives (sqrt(5) + 1) / 2, about 1.618.
    // Q must not be 0, as it is the divisor.
    return (std::sqrt(4 * q * q + 1) + 1) / (2 * q);
}

double QOfBandEdgeRatio(double ratio)
{
    // Inverse of BandEdgeRatioOfQ: a ratio of 2 gives 2 / (4 - 1), a Q of about 0.667.
    const double denominator = ratio * ratio - 1;
    // No ratio of 1 or less is a band: the point is then rejected and goes out empty.
    return denominator > 0 ? ratio / denominator : 0;
}

CRTParaEQThrottle::CRTParaEQThrottle(IIOManagerClock& clock, SendPoint send, IControlPanelBar* bar,
                                     std::function<long()> busyCount)
    : m_clock(clock), m_send(std::move(send)), m_pBar(bar), m_busyCount(std::move(busyCount))
{
}

void CRTParaEQThrottle::OnPointsChanged(const BoxCfgMatrix& now, const BoxCfgMatrix& before)
{
    // An empty matrix stands for no points; any other shape than three rows makes the whole change
    // ignored.
    auto usable = [](const BoxCfgMatrix& m) { return m.IsEmpty() || m.rows == 3; };
    if (!usable(now) || !usable(before))
        return;
    // Columns past the end read as 0, so when three points become two, index 2 compares zeros with
    // its old values and is still visited.
    const int count = std::min(kMaxEQPoints, std::max(now.columns, before.columns));
    auto value = [](const BoxCfgMatrix& m, int row, int column) {
        return column < m.columns ? m.At(row, column) : 0.0;
    };
    for (int i = 0; i < count; ++i) {
        bool changed = false;
        for (int row = 0; row < 3; ++row)
            changed = changed || value(now, row, i) != value(before, row, i);
        if (!changed)
            continue;
        _PARAMETRICDATAV1 point{};
        // A rejected point, such as the zeros of a removed one, goes out empty and clears the
        // device's point.
        MakeParaEQPoint(&point, static_cast<float>(value(now, 0, i)),
                        static_cast<float>(QOfBandEdgeRatio(value(now, 1, i))),
                        static_cast<float>(value(now, 2, i)));
        SetPending(i, point);
    }
}

void CRTParaEQThrottle::SetPending(int index, const _PARAMETRICDATAV1& point)
{
    // Only one point can wait. A change at another index sends the waiting one at once, whatever
    // the interval, or it would be overwritten and lost.
    if (m_nPending >= 0 && index != m_nPending)
        Flush();
    m_nPending = index;
    m_pending = point;
    // During a drag, newer values for the same index replace the waiting one until the interval is
    // over; outside a drag nothing waits.
    if (m_bDragTimer && m_clock.NowMs() < m_nextSendMs)
        return;
    Flush();
}

void CRTParaEQThrottle::Flush()
{
    if (m_nPending < 0)
        return;
    // The slot is emptied and the next send time set before the callback runs, so a callback that
    // re-enters finds nothing pending.
    const int index = m_nPending;
    const _PARAMETRICDATAV1 point = m_pending;
    m_nPending = -1;
    m_pending = {};
    m_nextSendMs = m_clock.NowMs() + kSendIntervalMs;
    if (m_send)
        m_send(index, point);
}

bool CRTParaEQThrottle::OnDragBegin(int chartMode)
{
    if (m_bDragTimer || chartMode != kChartDragMode)
        return false;
    // A drag starts with an empty slot, and its first timed send comes a full interval later.
    m_nPending = -1;
    m_pending = {};
    m_bDragTimer = true;
    m_nextSendMs = m_clock.NowMs() + kSendIntervalMs;
    UpdatePollingHold();
    return true;
}

bool CRTParaEQThrottle::OnDragEnd(int chartMode, int plotPoints)
{
    m_bDragTimer = false;
    // The last position of the drag goes out here even if its interval has not passed.
    Flush();
    // True once the plot holds kMaxEQPoints or more, when no further point can be added.
    const bool leaveAddMode = plotPoints > kMaxEQPoints - 1 && chartMode == kChartAddPointMode;
    UpdatePollingHold();
    return leaveAddMode;
}

void CRTParaEQThrottle::OnDragTimer(int chartMode)
{
    // If the chart has left drag mode without a call to OnDragEnd, the drag ends here and the
    // polling hold is reviewed.
    if (chartMode != kChartDragMode)
        m_bDragTimer = false;
    Flush();
    if (!m_bDragTimer)
        UpdatePollingHold();
}

void CRTParaEQThrottle::CancelDrag()
{
    // Unlike OnDragEnd, this drops the waiting point; points already sent are not taken back.
    m_bDragTimer = false;
    m_nPending = -1;
    m_pending = {};
    UpdatePollingHold();
}

void CRTParaEQThrottle::UpdatePollingHold()
{
    // The bar is told only of transitions, so repeated calls do not stack holds. The busy count is
    // merely sampled, and a change in it takes effect at the next call.
    const bool busy = m_busyCount && m_busyCount() > 0;
    const bool hold = m_bDragTimer || busy;
    if (hold == m_bHolding)
        return;
    m_bHolding = hold;
    if (m_pBar)
        m_pBar->HoldPolling(hold);
}

bool IsRTAddPointEnabled(bool hasPlot, int points, int chartMode)
{
    // Add mode alone enables the command, even without a plot or with all points taken.
    return chartMode == kChartAddPointMode || (hasPlot && points < kMaxEQPoints);
}

bool ConfirmRTAddPoint(int points, const std::function<int(UINT id, const std::string& text)>& ask)
{
    if (points < kToneControlPoints)
        return true;
    // Without a callback to ask, the answer counts as a refusal.
    return ask && ask(IDS_TOO_MANY_EQ_POINTS, kTooManyEQPointsText) == IDOK;
}

std::array<BoxCfgMatrix, 4> DeviceEQProfiles(const iomanager::EqCache& cache)
{
    std::array<BoxCfgMatrix, 4> profiles;
    for (int p = 0; p < 4; ++p) {
        std::vector<double> columns;
        for (int i = 0; i < kMaxEQPoints; ++i) {
            _PARAMETRICDATAV1 point;
            // A profile takes 20 cache entries and a point two, so point 3 of profile 1 starts at
            // 1 * 20 + 3 * 2 = 26.
            std::memcpy(&point, &cache[static_cast<std::size_t>(p * 20 + i * 2)], sizeof point);
            float frequency = 0, q = 0, gain = 0;
            // Points without values are skipped, so a column's index can be lower than the point's
            // index on the device.
            if (!GetParaEQPointValues(&point, &frequency, &q, &gain))
                continue;
            columns.insert(
                columns.end(),
                {frequency, static_cast<double>(static_cast<float>(BandEdgeRatioOfQ(q))), gain});
        }
        // Braced initializers are evaluated left to right, so the size is read before the vector
        // is moved from.
        if (!columns.empty())
            profiles[static_cast<std::size_t>(p)] = {3, static_cast<int>(columns.size() / 3),
                                                     std::move(columns)};
    }
    return profiles;
}

DeviceEQArrival
OnDeviceEQArrived(bool editInProgress, IControlPanelBar& bar, const std::function<void()>& again,
                  const std::function<void(const std::array<BoxCfgMatrix, 4>&)>& apply)
{
    // An edit in progress wins: the cache is not even read, and the callback lets the caller
    // arrange another try.
    if (editInProgress) {
        if (again)
            again();
        return DeviceEQArrival::deferred;
    }
    iomanager::EqCache cache{};
    if (!bar.CopyEQCache(cache))
        return DeviceEQArrival::noCache;
    if (apply)
        apply(DeviceEQProfiles(cache));
    return DeviceEQArrival::applied;
}

AutosetRefusal CheckAutosetPlots(const std::vector<double>& sampleRates)
{
    if (sampleRates.empty())
        return AutosetRefusal::noPlots;
    // Rates are compared exactly: 48000 twice passes, 48000 with 44100 is mixed.
    const std::set<double> rates(sampleRates.begin(), sampleRates.end());
    return rates.size() > 1 ? AutosetRefusal::mixedRates : AutosetRefusal::none;
}

namespace {

std::string FormatG(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The whole text as a number, blanks around it allowed.
bool ParseNumber(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno on overflow but does not reset it on success, so an old error would spoil
    // a good number.
    errno = 0;
    value = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE || !std::isfinite(value))
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end == '\0';
}

bool ParseInteger(const std::string& text, int& value)
{
    double number = 0;
    // The range is tested before the cast, which is undefined for a double that does not fit. 3.0
    // passes as 3, and 3.5 is refused.
    if (!ParseNumber(text, number) || number != std::floor(number) || number < INT_MIN ||
        number > INT_MAX)
        return false;
    value = static_cast<int>(number);
    return true;
}

} // namespace

CAutoSetEQModel::CAutoSetEQModel(const AutoSetEQOptions& remembered) : m_options(remembered)
{
    m_texts[kMinFreq] = FormatG(remembered.minFrequency);
    m_texts[kMaxFreq] = FormatG(remembered.maxFrequency);
    m_texts[kBands] = std::to_string(remembered.bandCount);
    m_texts[kMaxBoost] = FormatG(remembered.maxBoost);
    // The cut is kept as a negative gain but edited as a positive amount; Accept puts the sign
    // back.
    m_texts[kMaxCut] = FormatG(std::fabs(remembered.maxCut));
}

bool CAutoSetEQModel::Accept(Refusal* refusal)
{
    struct Range
    {
        double low, high;
        bool integer;
    };
    // The rows must follow the order of Field, because one index serves the texts, the ranges and
    // the values.
    static constexpr Range kRanges[kFields] = {
        {6, 550, false}, {6, 550, false}, {1, 10, true}, {0, 20, false}, {0, 20, false}};
    std::array<double, kFields> values{};
    for (int f = 0; f < kFields; ++f) {
        const Range& range = kRanges[f];
        const std::string& text = m_texts[static_cast<std::size_t>(f)];
        bool parsed = false;
        if (range.integer) {
            int whole = 0;
            parsed = ParseInteger(text, whole);
            values[static_cast<std::size_t>(f)] = whole;
        } else {
            parsed = ParseNumber(text, values[static_cast<std::size_t>(f)]);
        }
        const double value = values[static_cast<std::size_t>(f)];
        if (parsed && value >= range.low && value <= range.high)
            continue;
        // The first bad field ends the check. Options are stored only after the loop, so a refusal
        // leaves them all unchanged.
        if (refusal) {
            refusal->field = static_cast<Field>(f);
            const char* kind = range.integer ? "an integer" : "a number";
            refusal->message = std::string("Please enter ") + kind + " between " +
                               FormatG(range.low) + " and " + FormatG(range.high) + ".";
        }
        return false;
    }
    m_options.minFrequency = static_cast<float>(values[kMinFreq]);
    m_options.maxFrequency = static_cast<float>(values[kMaxFreq]);
    m_options.bandCount = static_cast<int>(values[kBands]);
    m_options.maxBoost = static_cast<float>(values[kMaxBoost]);
    m_options.maxCut = -static_cast<float>(values[kMaxCut]);
    return true;
}

bool IsParaEQBarCommandEnabled(bool hasViewer, bool workerExists, bool workerBusy)
{
    return hasViewer && (!workerExists || !workerBusy);
}

AutosetOutcome RunAutoset(const std::vector<double>& sampleRates, const AutosetSteps& steps)
{
    switch (CheckAutosetPlots(sampleRates)) {
    case AutosetRefusal::mixedRates:
        AfxMessageBox(kAutosetMixedRatesText, MB_OK | MB_ICONERROR);
        return AutosetOutcome::mixedRates;
    case AutosetRefusal::noPlots:
        AfxMessageBox(kAutosetNoPlotsText, MB_OK);
        return AutosetOutcome::noPlots;
    case AutosetRefusal::none:
        break;
    }
    AutoSetEQOptions options;
    // A missing question callback counts as a refusal, here and for the warning below, so nothing
    // is requested without an answer.
    if (!steps.askOptions || !steps.askOptions(options))
        return AutosetOutcome::cancelled;
    if (options.bandCount > kToneControlPoints &&
        (!steps.askWarning ||
         steps.askWarning(IDS_TOO_MANY_EQ_POINTS, kTooManyEQPointsText) != IDOK))
        return AutosetOutcome::tooManyBandsDeclined;
    if (steps.request)
        steps.request(options);
    return AutosetOutcome::requested;
}
