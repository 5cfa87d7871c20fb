// The numerical stages of the speaker design worker: alignment, windowing and level, smoothing,
// rescale, crossovers, magnitude targets, group-delay correction and the correction display.
#include "design/DesignSpkrProcess.h"

#include "shell/DebugDump.h"
#include "shell/MatrixConvert.h"
#include "shell/ResponseViews.h"

#include <numrt/Error.h>
#include <numrt/Numrt.h>

#include <cmath>
#include <cstdio>
#include <cstring>

using numrt::all;
using numrt::Array;
using numrt::colon;

namespace {

constexpr double kSpeedOfSound = 331.0000002384186;

bool SameId(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// format must take exactly one int. Names longer than 63 characters are cut.
std::string Numbered(const char* format, int position)
{
    char name[64];
    std::snprintf(name, sizeof name, format, position);
    return name;
}

// Columns count from 1 and both ends are included: first 4 with count 3 gives columns 4 to 6.
Array Columns(const Array& x, int first, int count)
{
    return x(all, colon(first, first + count - 1));
}

} // namespace

// Gate at the head of the stages. force overrides only the pending bits, not a cancel or a
// negative command. The bits in m_nPending chain the stages: alignment (0x08) sets 0x20 for
// InitialiseMeasurements, SmoothChange (0x04) sets 0x400 for ExecuteRescale, and that sets 0x800
// for ExecuteInitQMagDesire, 0x200 for ExecuteGDDesire and 0x100 for InitialiseCorrections.
// ExecuteDesignXovers (0x01) sets 0x2000 for ExecuteInitQMagDesire, which sets 0x1000 for
// ExecuteQMagDesire. Clearing bits is left to each stage.
bool CDesignSpkrProcess::Skip(BOOL force, unsigned bits) const
{
    return GetCommand() < 0 || IsCancelled() || (!force && !(m_nPending & bits));
}

// Lays out one matrix for the display, in this column order: impulse responses, their running
// sums, magnitude, phase, group delay, and last the columns of A. R holds what is shown, A what it
// is compared with, and F either the signal to be filtered or a ready sum. The parts are brought
// to N rows first, since they are joined side by side. Whoever reads the matrix depends on this
// order.
Array CDesignSpkrProcess::BuildDisplay(IRindleCalls& calls, const Array& R, const Array& A,
                                       int kind, const Array& F, int L, double rate)
{
    const int N = NextPowerOfTwo(L);
    Array V = FitRows(R, N), S = FitRows(A, N);
    const Array U = F.isEmpty() ? F : FitRows(F, N);
    // Taken before S is widened below, otherwise the sum would be added to itself.
    const Array Q = S.isEmpty() ? S : numrt::sum(S, 2);
    if (kind == kSpeakerCorrection) {
        // For a correction, R holds filters and F the response they act on. Each column is
        // filtered, and the sum of the results is added as one more column, so three filters give
        // four columns.
        const Array T = numrt::sum(calls.Call("fftfilt", 1, {U, V})[0], 2);
        V = numrt::horzcat({V, T});
        S = numrt::horzcat({S, Q});
    } else if (V.cols() > 1) {
        // A measurement with several columns gets the caller's sum as an extra one. F must not be
        // empty here; ExecuteRescale provides it whenever there is more than one column. A single
        // column is its own sum and gets none.
        V = numrt::horzcat({V, U});
        S = numrt::horzcat({S, Q});
    }
    const Array step = numrt::cumsum(V, 1);
    const SpectrumViews views = ComputeSpectrumViews(calls, V, N, rate, true);
    return numrt::horzcat({V, step, views.magnitude, views.phase, views.groupDelay, S});
}

// --- measurement stages ---------------------------------------------------------------------

BOOL CDesignSpkrProcess::ExecuteAlignSpeakers(BOOL force)
{
    if (Skip(force, 0x08))
        return FALSE;
    // The bit goes before the work starts, so a failed alignment is not repeated until something
    // sets the bit again or the caller forces it.
    m_nPending &= ~0x08u;
    const StageError failure{"Error in ExecuteAlignSpeakers() - %s\n",
                             "Unknown exception in ExecuteAlignSpeakers()\n"};
    return RunStage(failure, [&]() -> BOOL {
        CContextScope numeric(*this);
        const double rate = m_snap.sampleRate;
        Array x;
        int count = 0;
        // The aligned matrix holds only the entries with data, in cache order: each entry's
        // first column there is counted from the columns appended before it.
        std::vector<int> firstColumn(m_cache.size(), -1);
        for (std::size_t k = 0; k < m_cache.size() && GetCommand() >= 0; ++k) {
            CSpeakerCacheData& e = *m_cache[k];
            if (e.kind != kSpeakerMeasurement || e.data.rows() < 1)
                continue;
            // Entries recorded at another rate are resampled to the design's rate first, because
            // the library aligns them all in one matrix with a single time axis.
            const Array y =
                rate != e.sampleRate
                    ? m_calls.Call("sresample", 1, {e.data, Array(rate), Array(e.sampleRate)})[0]
                    : e.data;
            // Must be worked out before the append. With entries of 2 and 3 columns, the first
            // starts at column 1 and the second at 2 + 1 = 3. Entries without data keep -1.
            firstColumn[k] = x.isEmpty() ? 1 : x.cols() + 1;
            x = x.isEmpty() ? y : m_calls.Call("addz", 1, {x, y})[0];
            ++count;
        }
        if (count == 0)
            return FALSE;
        const Array speakers(count);
        SaveMatlabDebugFile("AlignSpkrIn.mat", {{"x", &x}, {"SPEAKERS", &speakers}});
        std::vector<Array> r = m_calls.Call("alignspeakers", 2, {x, speakers});
        const Array& xc = r[0];
        SaveMatlabDebugFile("AlignSpkrOut.mat", {{"x", &x}, {"xc", &xc}, {"SPEAKERS", &speakers}});
        // The library's delay is in samples and is stored in milliseconds: 96 samples at 48000
        // give 2 ms. All measured speakers get the same value.
        const float delay = static_cast<float>(r[1].value(1) / rate * 1000.0);
        // The library calls above run without the lock. It is held from here on, while the speaker
        // records are changed.
        CSingleLock lock(&SpkrProcessLock(), TRUE);
        for (std::size_t k = 0; k < m_cache.size(); ++k) {
            CSpeakerCacheData& e = *m_cache[k];
            if (e.kind != kSpeakerMeasurement)
                continue;
            // Each measurement is reset first, even one without data. Such an entry ends with an
            // empty aligned matrix, which makes ExecuteInitialiseMeas pass it over.
            e.state = 0;
            e.aligned = Array();
            if (CSpeakerData* s = SpeakerOf(e))
                s->alignDelay = delay;
            if (firstColumn[k] > 0)
                e.aligned = Columns(xc, firstColumn[k], e.data.cols());
            e.alignedLength = e.aligned.rows();
            // Corrections derived from this measurement take over its length, so that
            // ExecuteInitialiseCorr draws them over the same span. Corrections in state 6 are left
            // alone, here and in the later stages.
            for (auto& c : m_cache)
                if (c->kind == kSpeakerCorrection && c->state != 6 &&
                    SameId(c->sourceId, e.objectId))
                    c->alignedLength = e.alignedLength;
        }
        m_nPending |= 0x20;
        return TRUE;
    });
}

// Handles the measurements one after the other and stops early when the command turns negative.
// One success is enough for TRUE. The index in the cache goes along to number the debug files.
BOOL CDesignSpkrProcess::InitialiseMeasurements(BOOL force)
{
    if (Skip(force, 0x30))
        return FALSE;
    m_nPending &= ~0x30u;
    BOOL result = FALSE;
    for (std::size_t k = 0; k < m_cache.size() && GetCommand() >= 0; ++k)
        if (m_cache[k]->kind == kSpeakerMeasurement)
            result |= ExecuteInitialiseMeas(m_cache[k].get(), static_cast<int>(k));
    return result;
}

// Cuts the window out of the aligned responses, prepares them for smoothing and works out the
// level. An entry the alignment left empty is refused before the busy flag is set.
BOOL CDesignSpkrProcess::ExecuteInitialiseMeas(CSpeakerCacheData* entry, int position)
{
    if (!entry || entry->aligned.rows() == 0)
        return FALSE;
    SetBusy(TRUE);
    const StageError failure{"Error in ExecuteInitialiseMeas() - %s\n", "Unknown exception"};
    return RunStage(failure, [&]() -> BOOL {
        CContextScope numeric(*this);
        const Array& A = entry->aligned;
        const int K = A.rows(), c = A.cols();
        // Both window limits are rows counted from 1. The end is held to the rows present and the
        // start to the end, so a short response gives a smaller window and no access beyond its
        // data. windowStart must be at least 1.
        const int O = std::min(m_snap.windowEnd, K), Q = std::min(m_snap.windowStart, O);
        // The windowed block is padded with zeros to twice the window's end if the response is
        // that long: K = 4096 and O = 1000 give 2000 rows, while K = 1500 keeps 1500.
        const int rows = K >= 2 * O ? 2 * O : K;
        Array x = numrt::zeros(rows, c);
        // Only rows Q to O are copied, each to its old position, so the time of arrival survives
        // the window. Matrices are stored by column, hence j * rows in the target and j * K in the
        // source.
        for (int j = 0; j < c; ++j)
            for (int n = Q; n <= O; ++n)
                x.mutableRealData()[static_cast<std::ptrdiff_t>(j) * rows + n - 1] =
                    A.realData()[static_cast<std::ptrdiff_t>(j) * K + n - 1];
        const Array speakers(m_snap.driverCount), flags(m_snap.minphaseSmooth);
        SaveMatlabDebugFile(Numbered("InitPreProcessIn-%d.mat", position).c_str(),
                            {{"x", &x}, {"SPEAKERS", &speakers}, {"FLAGS", &flags}});
        std::vector<Array> r = m_calls.Call("initpreprocess", 3, {x, speakers, flags});
        entry->ppinit = r[0];
        entry->ppinfo = r[1];
        const Array rate(m_snap.sampleRate), speed(kSpeedOfSound), atDistance(1.0);
        SaveMatlabDebugFile(Numbered("SPLin-%d.mat", position).c_str(),
                            {{"x", &A},
                             {"SRATE", &rate},
                             {"WAY", &speakers},
                             {"ZERODBFSSPL", &entry->level},
                             {"MEASDELAYMS", &entry->measureStart},
                             {"SpeedOfSound", &speed},
                             {"ATDIST", &atDistance}});
        // A level is computed only from a reference value of at most 0 and a positive measuring
        // delay. Otherwise the result is 0, which ExecuteRescale later hands on as the speaker's
        // splScale.
        if (!entry->level.isEmpty() && entry->level.value(1) <= 0 &&
            entry->measureStart.value(1) > 0) {
            std::vector<Array> spl = m_calls.Call(
                "calcspl", 2,
                {A, rate, speakers, entry->level, entry->measureStart, speed, atDistance});
            entry->splResult = spl[0] * 0.01;
            entry->distance = spl[1];
        } else {
            entry->splResult = Array(0.0);
        }
        entry->state = 1;
        m_nPending |= 0x200;
        return TRUE;
    });
}

// Smooths each measurement again, then decides whether a rescale is due. If nothing was smoothed,
// 0x400 is withdrawn, so an older request does not run on unchanged data.
BOOL CDesignSpkrProcess::SmoothChange(BOOL force)
{
    if (Skip(force, 0x04))
        return FALSE;
    m_nPending &= ~0x04u;
    BOOL result = FALSE;
    for (std::size_t k = 0; k < m_cache.size(); ++k)
        if (m_cache[k]->kind == kSpeakerMeasurement)
            result |= ExecuteSmoothChange(m_cache[k].get(), static_cast<int>(k));
    if (result)
        m_nPending |= 0x400;
    else
        m_nPending &= ~0x400u;
    return result;
}

BOOL CDesignSpkrProcess::ExecuteSmoothChange(CSpeakerCacheData* entry, int position)
{
    // An entry that was never initialised has nothing to smooth yet.
    if (!entry || entry->data.rows() == 0 || entry->ppinit.isEmpty())
        return FALSE;
    SetBusy(TRUE);
    const StageError failure{"Error in ExecuteSmoothChange(%d) - %s\n",
                             "Error in ExecuteSmoothChange() - Unknown exception", position};
    return RunStage(failure, [&]() -> BOOL {
        CContextScope numeric(*this);
        const Array method("cheby"), smoothness(m_snap.measSmooth);
        SaveMatlabDebugFile(Numbered("PPIn-%d.mat", position).c_str(),
                            {{"x_ppinit", &entry->ppinit},
                             {"ppinfo", &entry->ppinfo},
                             {"DeverbMethod", &method},
                             {"Smoothness", &smoothness}});
        const Array y =
            m_calls.Call("preprocess", 1, {entry->ppinit, entry->ppinfo, method, smoothness})[0];
        const Array rate(m_snap.sampleRate);
        std::vector<Array> r;
        // Filters whose redesign is still pending (0x01) count as absent. The state records which
        // way was taken: 2 with crossovers, 3 without. ExecuteRescale turns these into 4 and 5,
        // and only entries in state 4 take part in the design.
        if (m_crossoverFilters.isEmpty() || (m_nPending & 0x01)) {
            SaveMatlabDebugFile(Numbered("SScale2In-%d.mat", position).c_str(),
                                {{"x", &y}, {"SRATE", &rate}});
            r = m_calls.Call("sscale2", 4, {y, rate});
            entry->state = 3;
        } else {
            const Array maxOffset(m_snap.maxOffset);
            SaveMatlabDebugFile(Numbered("SScaleIn2_X-%d.mat", position).c_str(),
                                {{"x", &y},
                                 {"SRATE", &rate},
                                 {"MaxODelay", &maxOffset},
                                 {"Xov", &m_crossoverFilters}});
            r = m_calls.Call("sscale2", 4, {y, rate, maxOffset, m_crossoverFilters});
            entry->state = 2;
        }
        entry->smoothed = r[0];
        entry->rescale = r[1];
        entry->third = r[2];
        return TRUE;
    });
}

// Applies the scale to each smoothed measurement, rebuilds its display and passes the new response
// to the corrections that depend on it. Entries not smoothed yet, or without a speaker record, are
// skipped. TRUE means at least one entry went through to the end.
BOOL CDesignSpkrProcess::ExecuteRescale(BOOL force)
{
    if (Skip(force, 0x480))
        return FALSE;
    m_nPending &= ~0x480u;
    BOOL result = FALSE;
    CContextScope numeric(*this);
    const double rate = m_snap.sampleRate;
    for (std::size_t k = 0; k < m_cache.size() && GetCommand() >= 0; ++k) {
        CSpeakerCacheData& e = *m_cache[k];
        if (e.kind != kSpeakerMeasurement || e.smoothed.isEmpty())
            continue;
        // Taken anew for each entry and held through its library calls, as the speaker record is
        // read and written throughout. Other threads can get in between two entries.
        CSingleLock lock(&SpkrProcessLock(), TRUE);
        CSpeakerData* s = SpeakerOf(e);
        if (!s)
            continue;
        const StageError failure{"Error in ExecuteRescale() - %s\n",
                                 "Unknown exception in ExecuteRescale()\n"};
        RunStage(failure, [&] {
            double scale = s->scale;
            s->rescale = e.rescale.isEmpty() ? 1.0 : e.rescale.value(1);
            Array full;
            // The full response joins all drivers: through the crossover filters when they exist,
            // or as a plain sum. With a single column full stays empty, and the code below falls
            // back on the smoothed response itself.
            if (e.smoothed.cols() > 1) {
                if (!m_crossoverFilters.isEmpty() && !m_snap.crossoverFrequencies.isEmpty()) {
                    const Array maxOffset(m_snap.maxOffset), srate(rate);
                    SaveMatlabDebugFile(Numbered("MakeFullIn-%d.mat", static_cast<int>(k)).c_str(),
                                        {{"x", &e.smoothed},
                                         {"XoverFilt", &m_crossoverFilters},
                                         {"MaxODelay", &maxOffset},
                                         {"SRATE", &srate}});
                    full = m_calls.Call("makefull", 1,
                                        {e.smoothed, m_crossoverFilters, maxOffset, srate})[0];
                } else {
                    full = numrt::sum(e.smoothed, 2);
                }
            }
            // Automatic scaling brings the response to a gain of 1 at the first limit frequency.
            // That frequency is converted to radians per sample, so 1000 at a rate of 48000
            // becomes about 0.131. If autoScale is off, the speaker's stored scale is used
            // unchanged.
            if (m_snap.autoScale && !m_snap.limitFrequencies.isEmpty()) {
                const Array X = full.isEmpty() ? e.smoothed : full;
                const Array w = m_snap.limitFrequencies * (2 * M_PI / rate);
                const Array H = m_calls.Call("freqz", 1, {X, Array(1.0), w})[0];
                const double magnitude = numrt::abs(H).value(1);
                // A magnitude of 0.5 gives a scale of 2. A magnitude of 0 would give infinity, so
                // the scale falls back to 1.
                scale = std::isfinite(1 / magnitude) ? 1 / magnitude : 1.0;
                s->scale = scale;
                const Array SCALE(scale), srate(rate);
                SaveMatlabDebugFile(Numbered("rescale-%d.mat", static_cast<int>(k)).c_str(),
                                    {{"SCALE", &SCALE},
                                     {"x", &e.smoothed},
                                     {"F", &m_snap.limitFrequencies},
                                     {"SRATE", &srate}});
            }
            e.scaled = e.smoothed * scale;
            s->splScale = e.splResult.isEmpty() ? 0.0f : static_cast<float>(e.splResult.value(1));
            const Array display =
                BuildDisplay(m_calls, e.scaled, e.aligned, kSpeakerMeasurement,
                             full.isEmpty() ? full : full * scale, e.alignedLength, rate);
            MatlabToMkl(display, s->display);
            MatlabToMkl(e.scaled, s->response);
            s->resultsReady = 1;
            // Corrections of this measurement are drawn against its response, so they get the new
            // one and go back to state 0, with 0x100 asking InitialiseCorrections to rebuild them.
            for (auto& c : m_cache)
                if (c->kind == kSpeakerCorrection && c->state != 6 &&
                    SameId(c->sourceId, e.objectId)) {
                    c->source = e.scaled;
                    c->state = 0;
                    m_nPending |= 0x100;
                }
            m_nPending |= 0x200;
            // Other states stay as they are, so a second rescale without new smoothing leaves an
            // entry in 4 or 5, and the record of whether crossovers were used is not lost.
            if (e.state == 2)
                e.state = 4;
            else if (e.state == 3)
                e.state = 5;
            // Set as the very last step, so an entry whose work throws halfway does not count as a
            // result.
            result = TRUE;
        });
    }
    // Both bits are settled for the whole run at once: 0x800 for the magnitude target and 0x100
    // for the corrections. They are set if an entry was rescaled and dropped if none was, whatever
    // was pending before.
    m_nPending &= ~0x900u;
    if (result) {
        m_nPending |= 0x900;
        AddNotify(ID_DESIGN_DISPLAY);
    }
    return result;
}

// --- design stages --------------------------------------------------------------------------

BOOL CDesignSpkrProcess::ExecuteDesignXovers(BOOL force)
{
    if (Skip(force, 0x01))
        return FALSE;
    SetBusy(TRUE);
    // Withdraws the request for a new magnitude target until this design has succeeded; 0x2200
    // below renews it together with the one for the group-delay stage.
    m_nPending &= ~0x2000u;
    const StageError failure{"Error in ExecuteDesignXovers() - %s\n",
                             "Error in ExecuteDesignXovers() Unknown exception"};
    return RunStage(failure, [&]() -> BOOL {
        CContextScope numeric(*this);
        const Array method(m_snap.crossoverMethod), As(100.0), rate(m_snap.sampleRate),
            length(m_snap.crossoverLength);
        SaveMatlabDebugFile("XoverIn.mat", {{"Xf", &m_snap.crossoverFrequencies},
                                            {"Method", &method},
                                            {"As", &As},
                                            {"SRATE", &rate},
                                            {"TW", &m_snap.crossoverSlopes},
                                            {"N", &length}});
        std::vector<Array> r = m_calls.Call(
            "Xoverdesign", 5,
            {m_snap.crossoverFrequencies, rate, method, As, m_snap.crossoverSlopes, length});
        m_crossoverFilters = r[0];
        // Cleared only now that the filters exist. A failed design therefore stays pending, and
        // until it succeeds ExecuteSmoothChange works without crossovers.
        m_nPending &= ~0x01u;
        m_nPending |= 0x2200;
        // The spectrum has 2 * L points, at least 2048, to give short filters a fine enough curve.
        // Rows 2 to L + 1 leave out 0 Hz and end at half the sample rate: for L = 1024 these are
        // rows 2 to 1025, or 1024 values.
        const int L = std::max(1024, NextPowerOfTwo(m_crossoverFilters.rows()));
        const Array spectrum = numrt::fft(m_crossoverFilters, Array(2.0 * L));
        const Array response = 20.0 * numrt::log10(numrt::abs(spectrum(colon(2, L + 1), all)));
        // Only the hand-over to the shared results needs the lock; filters and spectrum were
        // computed without it.
        CSingleLock lock(&SpkrProcessLock(), TRUE);
        MatlabToMkl(response, m_crossoverResponse);
        MatlabToMkl(r[3], m_crossoverChannelDelays);
        m_nCrossoverDelay = r[1].isEmpty() ? 0 : static_cast<int>(r[1].value(1));
        AddNotify(ID_DESIGN_CROSSOVERS);
        return TRUE;
    });
}

// Joins the scaled responses of entries in state 4, those smoothed with crossovers and then
// rescaled, taking at most driverCount columns from each. The columns follow cache order, and
// ExecuteGDDesire depends on that when it deals the filters back out. Empty if no entry qualifies.
Array CDesignSpkrProcess::ScaledOfRescaled()
{
    std::vector<Array> parts;
    for (auto& e : m_cache)
        if (e->state == 4 && !e->scaled.isEmpty())
            parts.push_back(Columns(e->scaled, 1, std::min(m_snap.driverCount, e->scaled.cols())));
    return parts.empty() ? Array() : numrt::horzcat(parts);
}

BOOL CDesignSpkrProcess::ExecuteInitQMagDesire(BOOL force)
{
    if (Skip(force, 0x2800))
        return FALSE;
    SetBusy(TRUE);
    // 0x2000 is deliberately not among these bits: it goes only after success, so a request from
    // new crossovers survives a run that fails or finds no rescaled entry.
    m_nPending &= ~0x1800u;
    const StageError failure{"Error in ExecuteInitQMagDesire() - %s\n",
                             "Error in ExecuteInitQMagDesire() - Unknown exception"};
    return RunStage(failure, [&]() -> BOOL {
        CContextScope numeric(*this);
        const Array x = ScaledOfRescaled();
        if (x.isEmpty())
            return FALSE;
        const Array rate(m_snap.sampleRate), maxOffset(m_snap.maxOffset);
        SaveMatlabDebugFile("InitQ.mat", {{"x", &x},
                                          {"XOVERFREQ", &m_snap.crossoverFrequencies},
                                          {"SRATE", &rate},
                                          {"Xov", &m_crossoverFilters},
                                          {"MaxODelay", &maxOffset}});
        std::vector<Array> r =
            m_calls.Call("initqmagdesire", 2,
                         {x, m_snap.crossoverFrequencies, rate, m_crossoverFilters, maxOffset});
        m_magnitudeTarget = r[0];
        m_targetCrossovers = r[1];
        // Drops the crossover request now served, then asks ExecuteQMagDesire to apply the limits
        // to the new target.
        m_nPending &= ~0x3000u;
        m_nPending |= 0x1000;
        return TRUE;
    });
}

BOOL CDesignSpkrProcess::ExecuteQMagDesire(BOOL force)
{
    if (Skip(force, 0x1002))
        return FALSE;
    {
        // Held just for this check and released before the library call, which would otherwise
        // block other users of the lock.
        CSingleLock lock(&SpkrProcessLock(), TRUE);
        if (m_cache.empty())
            return FALSE;
    }
    SetBusy(TRUE);
    const StageError failure{"Error in ExecuteQMagDesire() - %s\n",
                             "Error in ExecuteQMagDesire() - Unknown exception"};
    return RunStage(failure, [&]() -> BOOL {
        CContextScope numeric(*this);
        const Array smooth(m_snap.limitSmooth), zero(0.0), rate(m_snap.sampleRate);
        SaveMatlabDebugFile("QmagIn.mat", {{"XF", &m_magnitudeTarget},
                                           {"XXov", &m_targetCrossovers},
                                           {"INTERVALS", &m_snap.limitFrequencies},
                                           {"MAXBOOST", &m_snap.maxBoost},
                                           {"MAXCUT", &m_snap.maxCut},
                                           {"SMOOTH", &smooth},
                                           {"HLSMOOTH", &zero},
                                           {"MATCH", &zero},
                                           {"SRATE", &rate}});
        const Array r =
            m_calls.Call("qmagdesire", 1,
                         {m_magnitudeTarget, m_targetCrossovers, m_snap.limitFrequencies,
                          m_snap.maxBoost, m_snap.maxCut, smooth, zero, zero, rate})[0];
        const int n = r.rows();
        // Keeps the lower half of the spectrum without 0 Hz: 2048 rows give rows 2 to 1025. The
        // upper half is left out. With fewer than 2 rows there is nothing to keep and the result
        // is empty.
        m_targetResult = n >= 2 ? Array(r(colon(2, n / 2 + 1), all)) : Array();
        {
            CSingleLock lock(&SpkrProcessLock(), TRUE);
            MatlabToMkl(m_targetResult, m_targetResponse);
        }
        // Both requests, new target data (0x1000) and 0x02, are cleared only after success, so a
        // failed run stays pending.
        m_nPending &= ~0x1002u;
        AddNotify(ID_DESIGN_TARGET);
        return TRUE;
    });
}

BOOL CDesignSpkrProcess::ExecuteGDDesire(BOOL force)
{
    if (Skip(force, 0x200))
        return FALSE;
    SetBusy(TRUE);
    // The warnings of an earlier design are cleared first, so none remains if this run ends early.
    m_nLimitWarning = 0;
    m_nPartial = 0;
    m_nPending &= ~0x200u;
    if (m_cache.empty())
        return FALSE;
    const StageError failure{"Error in ExecuteGDDesire() - %s\n",
                             "Error in ExecuteGDDesire() - Unknown exception"};
    BOOL result = FALSE;
    try {
        CContextScope numeric(*this);
        const Array x = ScaledOfRescaled();
        if (x.isEmpty())
            return FALSE;
        const int N = m_snap.driverCount;
        // The number of measurements is the column count divided by the drivers: 6 columns with 3
        // drivers are 2. The lower bound of 1 avoids a division by zero when no driver is set.
        const Array m(x.cols() / std::max(1, N)), smooth(m_snap.limitSmooth), zero(0.0),
            rate(m_snap.sampleRate), maxOffset(m_snap.maxOffset);
        SaveMatlabDebugFile("MagDesIn.mat", {{"x", &x},
                                             {"SPEAKERS", &m},
                                             {"INTERVALS", &m_snap.limitFrequencies},
                                             {"MAXBOOST", &m_snap.maxBoost},
                                             {"MAXCUT", &m_snap.maxCut},
                                             {"SMOOTH", &smooth},
                                             {"HLSMOOTH", &zero},
                                             {"MATCH", &zero},
                                             {"XOVERFREQ", &m_snap.crossoverFrequencies},
                                             {"Xov", &m_crossoverFilters},
                                             {"SRATE", &rate},
                                             {"MaxODelay", &maxOffset}});
        SetStage(1);
        std::vector<Array> md = m_calls.Call(
            "magdesire", 4,
            {x, m, m_snap.limitFrequencies, m_snap.maxBoost, m_snap.maxCut, smooth, zero, zero,
             m_snap.crossoverFrequencies, m_crossoverFilters, rate, maxOffset});
        const Array &XFBdesired = md[0], &xfb = md[1];
        Array GDRange = md[2];
        const bool magnitudeWarning = !md[3].isEmpty() && md[3].value(1) != 0;
        std::string option = m_snap.optMethod;
        if (m_snap.stepResponseCorr) {
            // The lower end of the range is a fraction of half the sample rate, so a gdRangeMin of
            // 300 at 48000 becomes 0.0125. With 0 or less, the range from magdesire stays.
            if (m_snap.gdRangeMin > 0 && !GDRange.isEmpty())
                GDRange.mutableRealData()[0] =
                    static_cast<double>(m_snap.gdRangeMin) / (m_snap.sampleRate * 0.5);
            option += ";stepopt;phase;closest";
        }
        std::vector<double> lengths;
        // At most three lengths are passed on, even with more drivers.
        for (int j = 0; j < N && j < 3; ++j)
            lengths.push_back(m_snap.filterLengths[j]);
        const Array FLength = numrt::transpose(numrt::column(lengths));
        const Array OPT(option), maxDelay(m_snap.maxDelay), magTol(m_snap.magTol),
            gdTol(m_snap.gdTol);
        SaveMatlabDebugFile("GdDesIn.mat", {{"x", &x},
                                            {"xfb", &xfb},
                                            {"XFBdesired", &XFBdesired},
                                            {"OPT", &OPT},
                                            {"MaxDelay", &maxDelay},
                                            {"MaxMagError", &magTol},
                                            {"MaxGDError", &gdTol},
                                            {"GDRange", &GDRange},
                                            {"XFREQ", &m_snap.crossoverFrequencies},
                                            {"Xov", &m_crossoverFilters},
                                            {"MaxODelay", &maxOffset},
                                            {"SR", &rate},
                                            {"FLength", &FLength}});
        // Last chance to stop cheaply, before the second library call begins.
        if (IsCancelled())
            return FALSE;
        SetStage(2);
        std::vector<Array> r = m_calls.Call("gddesire", 9,
                                            {x, xfb, XFBdesired, OPT, maxDelay, magTol, gdTol,
                                             GDRange, m_snap.crossoverFrequencies,
                                             m_crossoverFilters, maxOffset, rate, FLength});
        m_correctionFilters = r[0];
        const Array& polarity = r[8];
        int ones = 0;
        const int count = polarity.rows() * polarity.cols();
        // The result is partial only when some, but not all, of the values are 1: 3 of 4 count as
        // partial, 0 of 4 or 4 of 4 do not.
        for (int k = 1; k <= count; ++k)
            ones += polarity.value(k) == 1;
        m_nPartial = ones > 0 && ones < count;
        // An output the library left empty reads as 0, which means no delay, no error and no
        // warning below.
        auto first = [](const Array& a) { return a.isEmpty() ? 0.0 : a.value(1); };
        CSingleLock lock(&SpkrProcessLock(), TRUE);
        // A cancel that came while the library finished leaves the earlier results in place.
        if (IsCancelled())
            return FALSE;
        m_nLimitWarning = magnitudeWarning || first(r[6]) != 0;
        // All speakers lose their correction first, so one that took no part in this run does not
        // go on showing an outdated filter.
        for (auto& s : m_speakers)
            s->correction = CMklArray();
        // k counts only the entries that pass the same test as in ScaledOfRescaled, not positions
        // in the cache. Both tests must stay alike, or speakers receive each other's filters. With
        // N = 3, the second such entry (k = 1) owns columns 4 to 6.
        int k = 0;
        for (auto& e : m_cache) {
            if (e->state != 4 || e->scaled.isEmpty())
                continue;
            const Array block = Columns(m_correctionFilters, k * N + 1, N);
            if (CSpeakerData* s = SpeakerOf(*e)) {
                MatlabToMkl(block, s->correction);
                // Delay and group-delay error arrive in samples and are stored in milliseconds, so
                // 48 samples at 48000 give 1 ms.
                s->actDelay = static_cast<float>(first(r[5]) * 1000 / m_snap.sampleRate);
                s->correctionScale =
                    r[7].rows() * r[7].cols() > k ? static_cast<float>(r[7].value(k + 1)) : 0.0f;
                s->actGDError = static_cast<float>(first(r[3]) * 1000 / m_snap.sampleRate);
                s->actMagError = static_cast<float>(first(r[2]));
            }
            // Corrections of this measurement take the new filters as their data, already at the
            // design's rate, together with the response they were designed for. State 0 and bit
            // 0x100 have InitialiseCorrections draw them again.
            for (auto& c : m_cache)
                if (c->kind == kSpeakerCorrection && c->state != 6 &&
                    SameId(c->sourceId, e->objectId)) {
                    c->data = block;
                    c->sampleRate = m_snap.sampleRate;
                    c->source = e->scaled;
                    c->state = 0;
                    m_nPending |= 0x100;
                }
            ++k;
        }
        SetStage(3);
        result = TRUE;
    } catch (const numrt::Error& e) {
        // The library's own cancel is the user's, not an error.
        if (std::string_view(e.message()).starts_with("Cancelled"))
            CThread::Cancel();
        else
            FailStage(failure, std::current_exception());
    } catch (...) {
        FailStage(failure, std::current_exception());
    }
    // A cancel that arrives after the results were stored suppresses the notification, though the
    // method still returns TRUE.
    if (result && !IsCancelled())
        AddNotify(ID_DESIGN_CORRECTIONS);
    return result;
}

// Redraws each correction that is not in state 6 and sends a single notification for the whole
// run, and only if at least one was rebuilt.
BOOL CDesignSpkrProcess::InitialiseCorrections(BOOL force)
{
    if (Skip(force, 0x100))
        return FALSE;
    m_nPending &= ~0x100u;
    BOOL result = FALSE;
    for (std::size_t k = 0; k < m_cache.size(); ++k)
        if (m_cache[k]->kind == kSpeakerCorrection && m_cache[k]->state != 6)
            result |= ExecuteInitialiseCorr(m_cache[k].get(), static_cast<int>(k));
    if (result)
        AddNotify(ID_DESIGN_CORRECTION_DISPLAY);
    return result;
}

// Prepares one correction for display. Its data holds the filters and its source the scaled
// response of the measurement, as stored by ExecuteRescale or ExecuteGDDesire. An entry without
// filter data is passed over.
BOOL CDesignSpkrProcess::ExecuteInitialiseCorr(CSpeakerCacheData* entry, int position)
{
    if (!entry || entry->data.rows() == 0)
        return FALSE;
    SetBusy(TRUE);
    const StageError failure{"Error in ExecuteInitialiseCorr() - %s\n", "Unknown exception"};
    return RunStage(failure, [&]() -> BOOL {
        CContextScope numeric(*this);
        const double rate = m_snap.sampleRate;
        // Filters from ExecuteGDDesire carry the design's rate and are used as they are; those at
        // another rate are resampled first.
        entry->aligned = rate != entry->sampleRate
                             ? m_calls.Call("sresample", 1,
                                            {entry->data, Array(rate), Array(entry->sampleRate)})[0]
                             : entry->data;
        SaveMatlabDebugFile(Numbered("InitCorrect-%d.mat", position).c_str(),
                            {{"x", &entry->aligned}, {"b", &entry->source}});
        entry->state = 1;
        // The length of the related measurement is preferred, so that both displays cover the same
        // span. While none is known, the filter's own length serves.
        const int length = entry->alignedLength > 0 ? entry->alignedLength : entry->aligned.rows();
        CSingleLock lock(&SpkrProcessLock(), TRUE);
        if (CSpeakerData* s = SpeakerOf(*entry)) {
            // The source goes in twice: once as the response to compare with, and once as the
            // signal that the filters are applied to.
            const Array display = BuildDisplay(m_calls, entry->aligned, entry->source,
                                               kSpeakerCorrection, entry->source, length, rate);
            MatlabToMkl(display, s->display);
            s->resultsReady = 1;
            // The source already carries the measurement's scale, so the correction itself stays
            // at 1.
            s->scale = 1.0;
            s->rescale = 1.0;
        }
        return TRUE;
    });
}
