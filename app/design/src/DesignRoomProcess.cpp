/*
 * Turns measured room responses into an analysis per position, a weighted average and, on request,
 * an equaliser or a correction filter, all on a worker thread. Setters store their input, set bits
 * in m_nChange and wake the worker. A pass then moves those bits to m_nWork, prepares and smooths
 * the cached entries, averages them and serves a pending request, in that order because each step
 * reads what the one before left. RoomProcessLock guards the shared members, while the long
 * calculations run outside it on m_cache, which the worker alone changes until the destructor
 * runs.
 */
#include "design/DesignRoomProcess.h"

#include "arraymath/MklException.h"
#include "design/RoomStages.h"
#include "shell/DebugDump.h"
#include "shell/MatrixConvert.h"
#include "shell/MessageSink.h"
#include "shell/ResponseViews.h"

#include <numrt/Error.h>
#include <numrt/Numrt.h>

#include <cfloat>
#include <cstdio>

using numrt::Array;

// The lock is a function-local static, so all instances share one lock and it is built on first
// use, whichever thread gets there first.
CCriticalSection& CDesignRoomProcess::RoomProcessLock()
{
    static CCriticalSection lock;
    return lock;
}

CDesignRoomProcess::CDesignRoomProcess(IRindleCalls& calls)
    : CThread("DesignRoomThread"), m_calls(calls)
{
}

CDesignRoomProcess::~CDesignRoomProcess()
{
    // The scope opens before the lock, as it does in RefreshCache and Run. Keep that order the
    // same everywhere, since two threads taking them in opposite orders could block each other.
    CContextScope numeric(*this);
    CSingleLock lock(&RoomProcessLock(), TRUE);
    m_cache.clear();
    m_positions.clear();
    m_eqFrequenciesRt = m_eqQRt = m_eqGainsRt = m_weightsRt = m_averageRt = Array();
}

// Returns the index of the position, or -1 for a null cube, an empty array, a wrong column count
// or an exception. A cube already present gives its existing index and its measurements are not
// read again.
int CDesignRoomProcess::AddPosition(CPelmCube* cube, float sampleRate)
{
    bool wrongCount = false;
    {
        CSingleLock lock(&RoomProcessLock(), TRUE);
        if (!cube)
            return -1;
        for (std::size_t i = 0; i < m_positions.size(); ++i)
            if (m_positions[i]->cube.get() == cube)
                return static_cast<int>(i);
        try {
            auto position = std::make_unique<CPositionData>();
            position->cube = cube;
            const CMklArray array = cube->GetArray();
            const int columns = array.IsEmpty() ? 0 : array.Size(2);
            if (columns == 0)
                return -1;
            // The first position fixes the column count for all later ones: after one with 8
            // columns, one with 6 is refused. The count can change only once the list is empty
            // again.
            if (m_positions.empty())
                m_nMeasurementsPerPosition = columns;
            else if (columns != m_nMeasurementsPerPosition)
                wrongCount = true;
            if (!wrongCount) {
                position->measurements = array;
                // The rate as measured: the worker brings every position to the lowest one.
                position->sampleRate = sampleRate;
                m_nChange |= 1;
                // Waking before the push is fine because the lock is still held: RefreshCache
                // cannot look at the list until the position and its weight are both in.
                Wake();
                m_positions.push_back(std::move(position));
                m_weights.push_back(1.0);
                return static_cast<int>(m_positions.size()) - 1;
            }
        } catch (...) {
            return -1;
        }
    }
    // The box waits for the user: never while the worker may need the lock.
    AfxMessageBox("A position with incorrect measurement count was added", MB_OK);
    return -1;
}

void CDesignRoomProcess::RemovePosition(CPelmCube* cube)
{
    CSingleLock lock(&RoomProcessLock(), TRUE);
    // m_weights runs parallel to m_positions, so both lose the same index. The cache entry stays
    // for now, as the worker may be calculating on it without the lock; bit 1 makes RefreshCache
    // drop it later.
    for (std::size_t i = 0; i < m_positions.size(); ++i)
        if (m_positions[i]->cube.get() == cube && cube) {
            m_positions.erase(m_positions.begin() + static_cast<std::ptrdiff_t>(i));
            m_weights.erase(m_weights.begin() + static_cast<std::ptrdiff_t>(i));
            m_nChange |= 1;
            Wake();
            return;
        }
}

void CDesignRoomProcess::SetLevel(float level)
{
    CSingleLock lock(&RoomProcessLock(), TRUE);
    // Clamped to 0..1, so 1.5 is stored as 1 and -0.2 as 0. Bit 4 is set even when the value stays
    // the same, and it makes every prepared entry be smoothed again.
    m_fLevel = level < 0 ? 0.0f : level > 1 ? 1.0f : level;
    m_nChange |= 4;
    Wake();
}

float CDesignRoomProcess::GetLevel()
{
    CSingleLock lock(&RoomProcessLock(), TRUE);
    return m_fLevel;
}

void CDesignRoomProcess::SetEqPointCount(int count)
{
    CSingleLock lock(&RoomProcessLock(), TRUE);
    if (count == m_nEqPointCount)
        return;
    m_nEqPointCount = count;
    m_nChange |= 0x40;
    Wake();
}

namespace {

// Compares size first, then real and imaginary parts exactly, with a 1-based linear index. An
// empty array counts as 0 by 0, so two empty ones are equal and GetAt is not called on them.
bool Differ(const CMklArray& a, const CMklArray& b)
{
    const int ra = a.IsEmpty() ? 0 : a.Size(1), ca = a.IsEmpty() ? 0 : a.Size(2);
    const int rb = b.IsEmpty() ? 0 : b.Size(1), cb = b.IsEmpty() ? 0 : b.Size(2);
    if (ra != rb || ca != cb)
        return true;
    for (int k = 1; k <= ra * ca; ++k) {
        const MklElement x = a.GetAt(k), y = b.GetAt(k);
        if (x.re != y.re || x.im != y.im)
            return true;
    }
    return false;
}

CMklArray Zeros(int rows)
{
    const std::vector<double> zeros(static_cast<std::size_t>(rows), 0.0);
    return CMklArray(rows, 1, zeros.data(), nullptr);
}

} // namespace

void CDesignRoomProcess::SetEqParameters(const CMklArray& frequencies, const CMklArray& gains,
                                         const CMklArray& q)
{
    CSingleLock lock(&RoomProcessLock(), TRUE);
    // Must be worked out before the assignments below, after which nothing would differ. Equal
    // values therefore neither wake the worker nor make it convert the arrays again.
    const bool changed =
        Differ(frequencies, m_eqFrequencies) || Differ(gains, m_eqGains) || Differ(q, m_eqQ);
    m_eqFrequencies = frequencies;
    m_eqGains = gains;
    m_eqQ = q;
    if (changed) {
        m_nChange |= 0x80;
        Wake();
    }
}

// Returns the command that was current before. Only the change to kStopCommand empties the
// positions, together with their weights; repeating the stop has no further effect here.
UINT CDesignRoomProcess::SetCommand(UINT command)
{
    CSingleLock lock(&RoomProcessLock(), TRUE);
    const int previous = static_cast<int>(CThread::SetCommand(command));
    if (static_cast<int>(command) == kStopCommand && previous != kStopCommand) {
        m_nChange |= 1;
        m_positions.clear();
        m_weights.clear();
    }
    return static_cast<UINT>(previous);
}

// A null or unknown cube gives 128 zeros. A known position gives its array as it stands, which is
// filled only after ExecuteSmoothChange has handled its entry.
CMklArray CDesignRoomProcess::GetPositionAnalysis(CPelmCube* cube)
{
    CSingleLock lock(&RoomProcessLock(), TRUE);
    for (const auto& p : m_positions)
        if (p->cube.get() == cube && cube)
            return p->analysis;
    return Zeros(128);
}

CMklArray CDesignRoomProcess::GetPositionResampled(CPelmCube* cube)
{
    CSingleLock lock(&RoomProcessLock(), TRUE);
    for (const auto& p : m_positions)
        if (p->cube.get() == cube && cube)
            return p->resampled;
    return Zeros(128);
}

CMklArray CDesignRoomProcess::GetAverage()
{
    CSingleLock lock(&RoomProcessLock(), TRUE);
    return m_average.IsEmpty() ? Zeros(20) : m_average;
}

// Hands a result out once: the stored one is reset under the same lock, so a second call gets a
// default result until another request is served.
RoomRequestResult CDesignRoomProcess::TakeResult()
{
    CSingleLock lock(&RoomProcessLock(), TRUE);
    RoomRequestResult result = m_result;
    m_result = RoomRequestResult();
    return result;
}

float CDesignRoomProcess::GetSampleRate()
{
    CSingleLock lock(&RoomProcessLock(), TRUE);
    return m_fSampleRate;
}

int CDesignRoomProcess::GetPositionCount()
{
    CSingleLock lock(&RoomProcessLock(), TRUE);
    return static_cast<int>(m_positions.size());
}

// With set false only the text is cleared. Otherwise the command goes back to idle and the
// outstanding work is dropped, so the failed stage is not run again on the same work bits.
void CDesignRoomProcess::SetError(const std::string& text, BOOL set)
{
    CSingleLock lock(&RoomProcessLock(), TRUE);
    if (!set) {
        ClearErrorText();
        return;
    }
    IdleCommand();
    m_nWork = 0;
    SetStage(3);
    SetErrorText(text);
    AddNotify(ID_ROOM_ERROR);
}

void CDesignRoomProcess::ReportError(const std::string& text)
{
    SetError(text, TRUE);
}

void CDesignRoomProcess::OnError(std::exception_ptr)
{
    SetError("Unexpected exception - room calibration thread closed", TRUE);
}

// Moves pending changes into the worker's own state. The bits are 1 for positions, 2 for the
// common rate, 4 for the level, 0x40 for the point count and 0x80 for the equaliser; the stages
// add 8 and 0x10 to m_nWork themselves.
void CDesignRoomProcess::RefreshCache()
{
    const StageError failure{"Error in RefreshCache() - %s\n",
                             "Error in RefreshCache() - Unknown exception"};
    RunStage(failure, [&] {
        CContextScope numeric(*this);
        CSingleLock lock(&RoomProcessLock(), TRUE);
        // Leaving here keeps m_nChange as it is, so changes that arrive during a cancel are picked
        // up by a later pass.
        if ((m_nChange == 0 && m_cache.size() == m_positions.size()) || GetCommand() < 0 ||
            IsCancelled())
            return;
        if (m_nChange & 1) {
            auto isPosition = [&](CPelmCube* key) {
                for (const auto& p : m_positions)
                    if (p->cube.get() == key)
                        return true;
                return false;
            };
            // Runs from the end so that an erase does not shift entries still to be visited.
            for (std::size_t i = m_cache.size(); i-- > 0;)
                if (!m_cache[i]->key || !isPosition(m_cache[i]->key))
                    m_cache.erase(m_cache.begin() + static_cast<std::ptrdiff_t>(i));
            for (auto& p : m_positions) {
                bool cached = false;
                for (const auto& e : m_cache)
                    cached = cached || e->key == p->cube.get();
                if (!p->cube || cached)
                    continue;
                // The cache owns the entry, and the position keeps only a plain pointer to it. The
                // data stays at the measured rate, so each later resampling starts from the
                // measurement and not from an already resampled copy.
                auto entry = std::make_unique<CPositionCacheData>();
                entry->sampleRate = p->sampleRate;
                entry->key = p->cube.get();
                MklToMatlab(p->measurements, entry->data);
                p->cache = entry.get();
                m_cache.push_back(std::move(entry));
            }
            // The common rate is the lowest one in the cache. With 48000 cached and 44100 added,
            // the rate becomes 44100 and bit 2 is set, which makes ExecuteInitialise redo the
            // older entry too.
            float rate = FLT_MAX;
            for (const auto& e : m_cache)
                rate = std::min(rate, e->sampleRate);
            if (rate != m_fSampleRate) {
                m_nChange |= 2;
                m_fSampleRate = rate;
                AddNotify(ID_ROOM_RATE_CHANGED);
            } else {
                m_nChange &= ~2;
            }
            m_weightsRt = m_weights.empty() ? Array() : numrt::column(m_weights);
            m_bAverageStale = true;
        }
        // The stages read this copy without the lock. A SetLevel during a pass thus cannot give
        // entries of one pass different smoothness; it takes effect at the next refresh.
        m_fSmoothness = m_fLevel;
        // The point count needs no analysis, so its bit ends here. ExecuteRequest reads the count
        // directly.
        m_nChange &= ~0x40;
        if (m_nChange & 0x80) {
            MklToMatlab(m_eqFrequencies, m_eqFrequenciesRt);
            MklToMatlab(m_eqQ, m_eqQRt);
            MklToMatlab(m_eqGains, m_eqGainsRt);
        }
        // Added with OR because bits from an earlier pass may still be unserved: 8 left over and a
        // new 4 give 0xC.
        m_nWork |= m_nChange;
        m_nChange = 0;
    });
}

// Brings entries to the common rate and prepares them, taking each from state 0 to 1. Returns the
// force flag, possibly raised here, so that ExecuteSmoothChange knows whether to redo all entries.
int CDesignRoomProcess::ExecuteInitialise(int force)
{
    if (GetCommand() < 0 || IsCancelled())
        return 0;
    {
        CSingleLock lock(&RoomProcessLock(), TRUE);
        if (!force && !(m_nWork & 3))
            return 0;
        // A new rate makes all prepared data out of date. With m_nWork at 3 and force at 0, force
        // becomes 1 and both bits are cleared; with only bit 1 set, just the entries in state 0
        // are prepared.
        if (m_nWork & 2)
            force = 1;
        m_nWork &= ~3;
    }
    const StageError failure{"Error in ExecuteInitialise() - %s\n",
                             "Error in ExecuteInitialise() - Unknown exception"};
    return RunStage(failure, [&]() -> int {
        CContextScope numeric(*this);
        SetBusy(TRUE);
        const double rate = m_fSampleRate;
        const Array speakers(m_nMeasurementsPerPosition), flags = numrt::row({0, 0});
        for (std::size_t i = 0; i < m_cache.size() && GetCommand() >= 0; ++i) {
            CPositionCacheData& e = *m_cache[i];
            // Every entry prepared again goes to the current rate: a position added at a lower
            // rate brings all of them down with it.
            if (e.state == 0 || force)
                e.x = rate != e.sampleRate
                          ? m_calls.Call("sresample", 1,
                                         {e.data, Array(rate), Array(e.sampleRate)})[0]
                          : e.data;
            if (e.x.isEmpty())
                continue;
            if (force || e.state == 0) {
                char name[64];
                std::snprintf(name, sizeof name, "RoomPreProcessIn-%d.mat", static_cast<int>(i));
                SaveMatlabDebugFile(name,
                                    {{"x", &e.x}, {"SPEAKERS", &speakers}, {"FLAGS", &flags}});
                std::vector<Array> r = m_calls.Call("initpreprocess", 2, {e.x, speakers, flags});
                e.ppinit = r[0];
                e.ppinfo = r[1];
                e.state = 1;
            }
        }
        CSingleLock lock(&RoomProcessLock(), TRUE);
        // Bit 8 asks ExecuteSmoothChange to run, without force, for the entries now in state 1.
        m_nWork |= 8;
        return force;
    });
}

// Smooths prepared entries and publishes their analysis, taking them from state 1 to 2. Bit 8
// alone handles only entries in state 1, while bit 4 forces those in state 2 as well, since the
// smoothness went into their result.
int CDesignRoomProcess::ExecuteSmoothChange(int force)
{
    if (GetCommand() < 0 || IsCancelled())
        return 0;
    {
        CSingleLock lock(&RoomProcessLock(), TRUE);
        if (!force && !(m_nWork & 0xC))
            return 0;
        if (m_nWork & 4)
            force = 1;
        m_nWork &= ~0xC;
    }
    const StageError failure{"Error in ExecuteSmoothChange() - %s\n",
                             "Error in ExecuteSmoothChange() - Unknown exception"};
    return RunStage(failure, [&]() -> int {
        CContextScope numeric(*this);
        SetBusy(TRUE);
        const Array method("cheby"), smoothness(m_fSmoothness);
        for (std::size_t i = 0; i < m_cache.size() && GetCommand() >= 0; ++i) {
            CPositionCacheData& e = *m_cache[i];
            // Only prepared entries can be smoothed.
            if (e.state == 0 || !(force || e.state == 1))
                continue;
            char name[64];
            std::snprintf(name, sizeof name, "RoomPPIn-%d.mat", static_cast<int>(i));
            SaveMatlabDebugFile(name, {{"x_ppinit", &e.ppinit},
                                       {"ppinfo", &e.ppinfo},
                                       {"DeverbMethod", &method},
                                       {"Smoothness", &smoothness}});
            e.smoothed = m_calls.Call("preprocess", 1, {e.ppinit, e.ppinfo, method, smoothness})[0];
            e.state = 2;
            const Array analysis = AnalyseRoom(m_calls, e.smoothed, e.x, m_fSampleRate);
            // Taken only after the calculation, so callers are not held up by it. The position is
            // looked up by cube because it may have been removed meanwhile, in which case the
            // result is not copied anywhere.
            CSingleLock lock(&RoomProcessLock(), TRUE);
            for (auto& p : m_positions)
                if (p->cube.get() == e.key) {
                    MatlabToMkl(e.x, p->resampled);
                    MatlabToMkl(analysis, p->analysis);
                }
        }
        CSingleLock lock(&RoomProcessLock(), TRUE);
        m_nWork |= 0x10;
        m_bAverageStale = true;
        AddNotify(ID_ROOM_ANALYSED);
        return force;
    });
}

// Returns one matrix with the smoothed response first, then magnitude, phase and group delay, and
// the unsmoothed response last. Both responses are fitted to nfft rows because horzcat needs equal
// row counts.
Array CDesignRoomProcess::AnalyseRoom(IRindleCalls& calls, const Array& P, const Array& X,
                                      double rate)
{
    const int nfft = NextPowerOfTwo(X.rows());
    const Array Pp = FitRows(P, nfft), Xp = FitRows(X, nfft);
    const SpectrumViews views = ComputeSpectrumViews(calls, Pp, nfft, rate, false);
    return numrt::horzcat({Pp, views.magnitude, views.phase, views.groupDelay, Xp});
}

void CDesignRoomProcess::ExecuteAverage()
{
    if (GetCommand() < 0 || IsCancelled())
        return;
    std::vector<Array> responses;
    std::vector<double> weights;
    {
        CSingleLock lock(&RoomProcessLock(), TRUE);
        if (!m_bAverageStale)
            return;
        // Cleared before the calculation, so an average that fails is not tried again until
        // something marks it stale.
        m_bAverageStale = false;
        // Positions in their order with their weights; one not yet analysed waits for the next
        // analysis, which makes the average stale again.
        for (std::size_t i = 0; i < m_positions.size(); ++i) {
            const CPositionCacheData* e = m_positions[i]->cache;
            // The position's pointer does not own the entry, so it is compared with the live
            // entries before it is followed.
            bool cached = false;
            for (const auto& entry : m_cache)
                cached = cached || entry.get() == e;
            if (cached && e->state == 2 && !e->x.isEmpty()) {
                responses.push_back(e->x);
                weights.push_back(i < m_weights.size() ? m_weights[i] : 1.0);
            }
        }
    }
    const StageError failure{"Error in ExecuteAverage() - %s\n",
                             "Error in ExecuteAverage() - Unknown exception"};
    RunStage(failure, [&] {
        CContextScope numeric(*this);
        const Array average =
            room_stages::RoomAverage(m_calls, responses, weights, m_fSampleRate, m_fSmoothness);
        CSingleLock lock(&RoomProcessLock(), TRUE);
        m_averageRt = average;
        // An empty average leaves m_average empty, for which GetAverage returns 20 zeros.
        if (average.isEmpty())
            m_average = CMklArray();
        else
            MatlabToMkl(average, m_average);
    });
}

// True once the worker is cancelled or another command has replaced the one being served.
// FitEqualiser gets it as a callback so that it can be asked during the fit.
bool CDesignRoomProcess::RequestDropped(int command) const
{
    return IsCancelled() || GetCommand() != command;
}

// Serves a preset or a correction from the current average. The inputs are copied under the lock,
// the calculation runs without it, and the result is stored only if the command still stands.
void CDesignRoomProcess::ExecuteRequest(int command)
{
    if (RequestDropped(command))
        return;
    const bool preset = command == kRoomPresetEq;
    const StageError failure =
        preset ? StageError{"Error in ExecutePresetEqualiser() - %s\n",
                            "Error in ExecutePresetEqualiser() - Unknown exception"}
               : StageError{"Error in ExecuteCorrection() - %s\n",
                            "Error in ExecuteCorrection() - Unknown exception"};
    RunStage(failure, [&] {
        CContextScope numeric(*this);
        SetBusy(TRUE);
        SetStage(1);
        Array average, frequencies, q, gains;
        int points = 0;
        double rate = 48000;
        {
            CSingleLock lock(&RoomProcessLock(), TRUE);
            average = m_averageRt;
            frequencies = m_eqFrequenciesRt;
            q = m_eqQRt;
            gains = m_eqGainsRt;
            points = m_nEqPointCount;
            rate = m_fSampleRate;
        }
        if (average.isEmpty())
            throw numrt::Error("The room has no analysed position to work from");
        room_stages::EqBands bands;
        // A correction realises the equaliser the room has; without one it fits one first.
        const bool fit = preset || frequencies.isEmpty() || points == 0;
        if (fit) {
            bands = room_stages::FitEqualiser(m_calls, average, rate,
                                              points > 0 ? points : room_stages::kDefaultEqPoints,
                                              [&] { return RequestDropped(command); });
        } else {
            for (int k = 1; k <= frequencies.numel(); ++k) {
                bands.frequency.push_back(frequencies.value(k));
                // Stored bands hold alpha while EqBands holds Q, so the value is converted here
                // and turned back when the result table is built.
                bands.q.push_back(room_stages::QOfAlpha(q.value(k)));
                bands.gain.push_back(gains.value(k));
            }
        }
        if (RequestDropped(command)) {
            SetStage(0);
            return;
        }
        RoomRequestResult result;
        result.command = command;
        // Only a fit returns an equaliser, so a correction that had to fit first returns both
        // bands and filter. Values go in band by band as frequency, alpha, gain: two bands give
        // six values for a 3 by 2 array.
        if (fit) {
            const int n = bands.Count();
            std::vector<double> table;
            for (int k = 0; k < n; ++k) {
                const auto i = static_cast<std::size_t>(k);
                table.push_back(bands.frequency[i]);
                table.push_back(room_stages::AlphaOfQ(bands.q[i]));
                table.push_back(bands.gain[i]);
            }
            result.equaliser = CMklArray(3, n, table.data(), nullptr);
        }
        if (!preset)
            MatlabToMkl(
                room_stages::CorrectionFilter(m_calls, bands, rate, room_stages::kCorrectionTaps),
                result.correction);
        // SetCommand takes the same lock, so the command cannot be changed through it between this
        // last check and the storing of the result.
        CSingleLock lock(&RoomProcessLock(), TRUE);
        // Served: the command before the request is current again.
        if (IsCancelled() || !EndRunToEnd(command)) {
            SetStage(0);
            return;
        }
        m_result = std::move(result);
        SetStage(2);
        AddNotify(ID_ROOM_RESULT);
    });
}

void CDesignRoomProcess::Run()
{
    // Gives two passes per wake. From 2 the first turn counts to 1 and runs a pass; the next
    // reaches 0, waits, resets to 2 and runs one, and the turn after that runs another before the
    // next wait.
    int countdown = 2;
    while (GetCommand() >= 0) {
        if (IsCancelled()) {
            // The cancel flag is still set here, so the outstanding work is dropped before
            // ClearCancel lets the stages run again.
            CSingleLock lock(&RoomProcessLock(), TRUE);
            m_nWork = 0;
        }
        if (--countdown == 0 || IsCancelled()) {
            SetBusy(FALSE);
            ClearCancel();
            WaitForWake(5000);
            countdown = 2;
        }
        RunPass();
    }
    CContextScope numeric(*this);
    CSingleLock lock(&RoomProcessLock(), TRUE);
    m_cache.clear();
}

// Runs the steps in their fixed order. RefreshCache comes first so that an equaliser set just
// before a request is already converted when ExecuteRequest copies it.
void CDesignRoomProcess::RunPass()
{
    const StageError failure{"Error in room analysis - %s\n", "Unknown exception"};
    RunStage(failure, [&] {
        RefreshCache();
        // Read once for the whole pass. ExecuteRequest compares this value with the current
        // command, so a request replaced during the analysis is dropped.
        const int command = GetCommand();
        // The first pass with a positive command forces both stages, whatever the work bits say.
        // With command 0 the flag stays set, so the forced run is still to come.
        if (m_bFirstPass && command != 0) {
            if (command > 0) {
                ExecuteInitialise(1);
                ExecuteSmoothChange(1);
            }
            m_bFirstPass = false;
        } else if (command == 1 || (command > 0 && (command & 0x10))) {
            // The inner call runs first and its force flag is passed on: after a rate change all
            // entries are prepared and then all smoothed.
            ExecuteSmoothChange(ExecuteInitialise(0));
        }
        ExecuteAverage();
        if (command > 0 && (command & 0x10))
            ExecuteRequest(command);
    });
    // Outside the stage, so notifications queued before a failure, and the one from SetError, are
    // posted as well.
    PostNotifies();
}
