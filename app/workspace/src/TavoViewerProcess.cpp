/*
 * Runs smoothing, normalising and equaliser fitting on a worker thread, on requests kept in a map
 * by 16-bit key. AddRequest stores an entry and wakes the thread; each pass walks the entries and
 * moves them along by state: 0, 1, 2, 3 for smoothing, 5 to 6 for normalising, 7 to 8 for the fit.
 * A stage copies its input under the entry lock, calculates without that lock, and drops its
 * result if the entry changed meanwhile. Finished passes post a notification, and the owner then
 * fetches results by key. Where locks nest, the order is numerical, map, entry.
 */
#include "workspace/TavoViewerProcess.h"

#include "shell/DebugDump.h"
#include "shell/MatrixConvert.h"
#include "shell/ResponseViews.h"

#include <numrt/Numrt.h>

#include <cmath>

using numrt::Array;

CTavoViewerProcess::CTavoViewerProcess(IRindleCalls& calls)
    : CThread("TavoViewerThread"), m_calls(calls)
{
}

CTavoViewerProcess::~CTavoViewerProcess()
{
    // The entries' run-time arrays go under the numerical lock.
    CContextScope numeric(*this);
    // Taken after the numerical lock, the same order the stages follow with their entry locks.
    CSingleLock lock(&m_mapLock, TRUE);
    m_requests.clear();
}

void CTavoViewerProcess::SetLastKey(int key)
{
    CSingleLock lock(&m_mapLock, TRUE);
    // AddRequest advances before it uses the number, so the next key tried is the one after this.
    m_nLastKey = key;
}

std::uint16_t CTavoViewerProcess::AddRequest(const CMklArray* response, float sampleRate,
                                             float smoothing, int kind, float minFrequency,
                                             float maxFrequency, int bandCount, float maxBoost,
                                             float maxCut, int paraEq, int common)
{
    auto entry = std::make_unique<Entry>();
    {
        // This scope closes before the map lock is taken. A caller that has to wait for a running
        // calculation therefore does not hold up others who only need the map.
        CContextScope numeric(*this);
        if (response)
            entry->response = *response;
    }
    entry->sampleRate = sampleRate;
    entry->smoothing = smoothing;
    // The kind is simply the state the entry starts in: 0 leads to smoothing, 5 to normalising and
    // 7 to the equaliser fit.
    entry->state = kind;
    entry->minFrequency = minFrequency;
    entry->maxFrequency = maxFrequency;
    entry->bandCount = bandCount;
    entry->maxBoost = maxBoost;
    entry->maxCut = maxCut;
    entry->paraEq = paraEq;
    entry->common = common;
    std::uint16_t key = 0;
    {
        CSingleLock lock(&m_mapLock, TRUE);
        // The keys are 16 bits and entries live as long as the worker: the next key that no
        // live request holds, never 0 (the viewer's "no request").
        for (int tries = 0; tries < 0xFFFF; ++tries) {
            // Steps through 1 to 65535 and wraps past 0: after 65534 comes 65534 % 65535 + 1 =
            // 65535, and after that 65535 % 65535 + 1 = 1.
            m_nLastKey = m_nLastKey % 0xFFFF + 1;
            const auto candidate = static_cast<std::uint16_t>(m_nLastKey);
            if (!m_requests.contains(candidate)) {
                key = candidate;
                break;
            }
        }
        // With every key in use the entry is discarded and the thread is not woken; the caller
        // sees key 0.
        if (key == 0)
            return 0;
        entry->key = key;
        m_requests.emplace(key, std::move(entry));
    }
    // Called after the map lock is released, so the woken thread does not run straight into it.
    Wake();
    return key;
}

// The caller must hold the map lock during the lookup, and takes the entry's own lock before
// reading or changing its fields.
CTavoViewerProcess::Entry* CTavoViewerProcess::FindEntry(std::uint16_t key)
{
    const auto it = m_requests.find(key);
    return it == m_requests.end() ? nullptr : it->second.get();
}

CTavoViewerProcess::Entry* CTavoViewerProcess::NextEntry(int afterKey)
{
    CSingleLock lock(&m_mapLock, TRUE);
    const auto it = m_requests.upper_bound(static_cast<std::uint16_t>(afterKey));
    // The test on afterKey stops the walk at the top: 65536 would be cast to 0 and start it over.
    // The pointer outlives the map lock because the map holds entries through unique_ptr, so
    // inserting others does not move them.
    return it == m_requests.end() || afterKey >= 0xFFFF ? nullptr : it->second.get();
}

int CTavoViewerProcess::GetState(std::uint16_t key)
{
    CSingleLock lock(&m_mapLock, TRUE);
    Entry* e = FindEntry(key);
    // -1 stands for an unknown key; real states start at 0.
    if (!e)
        return -1;
    CSingleLock entryLock(&e->lock, TRUE);
    return e->state;
}

void CTavoViewerProcess::ChangeSmoothing(std::uint16_t key, float smoothing)
{
    {
        CSingleLock lock(&m_mapLock, TRUE);
        Entry* e = FindEntry(key);
        if (!e)
            return;
        CSingleLock entryLock(&e->lock, TRUE);
        if (e->smoothing != smoothing) {
            e->smoothing = smoothing;
            // Going back to 1 rather than 0 keeps the prepared arrays from InitPreprocess, so only
            // Smooth and PostProcess run again. An entry still in state 0 or 1 has that work ahead
            // of it and keeps its state.
            if (e->state == 2 || e->state == 3)
                e->state = 1;
            // Tells a stage that is calculating right now that its input is outdated; it then
            // returns without storing anything, and the wake below leads to a new pass.
            e->changed = 1;
        }
    }
    Wake();
}

BOOL CTavoViewerProcess::GetSmoothResult(std::uint16_t key, CMklArray* response, CMklArray* faces)
{
    try {
        CSingleLock lock(&m_mapLock, TRUE);
        Entry* e = FindEntry(key);
        if (!e)
            return FALSE;
        CSingleLock entryLock(&e->lock, TRUE);
        // Both tests are needed: ready may still be set from an earlier result after
        // ChangeSmoothing has put the state back to 1, and those old faces must not be handed out.
        if (!e->ready || e->state != 3)
            return FALSE;
        // A result is delivered once. Until the entry has been smoothed again, further calls
        // return FALSE, which lets the viewer poll all its plots on one notification.
        e->ready = 0;
        if (response)
            *response = e->response;
        if (faces)
            *faces = e->faces;
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL CTavoViewerProcess::GetNormResult(std::uint16_t key, float* scale)
{
    try {
        if (!scale)
            return FALSE;
        CSingleLock lock(&m_mapLock, TRUE);
        Entry* e = FindEntry(key);
        if (!e)
            return FALSE;
        CSingleLock entryLock(&e->lock, TRUE);
        // Unlike the other two getters, this one leaves ready set, because several plots share one
        // normalise key and each has to read the same scale.
        if (!e->ready || e->state != 6)
            return FALSE;
        *scale = e->scale;
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL CTavoViewerProcess::GetEqResult(std::uint16_t key, CMklArray* frequencies, CMklArray* gains,
                                     CMklArray* q)
{
    try {
        CSingleLock lock(&m_mapLock, TRUE);
        Entry* e = FindEntry(key);
        if (!e)
            return FALSE;
        CSingleLock entryLock(&e->lock, TRUE);
        if (!e->ready || e->state != 8)
            return FALSE;
        e->ready = 0;
        if (frequencies)
            *frequencies = e->centres;
        if (gains)
            *gains = e->gains;
        if (q) {
            const int n = e->q.IsEmpty() ? 0 : e->q.Size(1) * e->q.Size(2);
            std::vector<double> values(static_cast<std::size_t>(n));
            for (int k = 0; k < n; ++k) {
                const double v = e->q.GetAt(k + 1).re;
                // Converts the fitted value v to the Q that solves v = Q / (Q * Q - 1). For v = 1
                // this is (sqrt(5) + 1) / 2, about 1.618. The stored array keeps the unconverted
                // values.
                values[static_cast<std::size_t>(k)] = (std::sqrt(4 * v * v + 1) + 1) * 0.5 / v;
            }
            *q = CMklArray(n, n ? 1 : 0, values.data(), nullptr);
        }
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

void CTavoViewerProcess::Run()
{
    while (!IsStopped()) {
        SetBusy(FALSE);
        WaitForWake(5000);
        // A stop request may be what ended the wait, so it is checked again before any work
        // starts.
        if (IsStopped())
            break;
        RunPass();
    }
}

void CTavoViewerProcess::RunPass()
{
    bool smoothed = false, normalised = false, fitted = false;
    // The error text tells of the last pass: its first failed stage.
    ClearErrorText();
    // Until the owner has set command 1, a pass does no work on the entries.
    if (GetCommand() == 1) {
        for (Entry* e = NextEntry(0); e && !IsStopped(); e = NextEntry(e->key)) {
            int state;
            {
                CSingleLock lock(&e->lock, TRUE);
                // Clearing the mark and reading the state under one lock means that a change made
                // from here on is seen by the stage's own check, and an earlier one is already
                // part of the state.
                e->changed = 0;
                state = e->state;
            }
            switch (state) {
            case 0:
                // On failure the break leaves the switch, so Smooth never sees an entry without
                // prepared arrays. The state is still 0 and the next pass tries again.
                if (!InitPreprocess(*e))
                    break;
                [[fallthrough]];
            case 1:
                if (Smooth(*e) && PostProcess(*e))
                    smoothed = true;
                break;
            case 5:
                // The call stands left of the || on purpose: the other way round, one success
                // would keep the remaining entries from being normalised. The fit below does the
                // same.
                normalised = Normalise(*e) || normalised;
                break;
            case 7:
                fitted = FitEq(*e) || fitted;
                break;
            default:
                break;
            }
        }
    }
    // One notification per kind covers the whole pass, however many entries finished, so the
    // receiver has to ask for each of its keys.
    if (smoothed)
        AddNotify(ID_VIEWER_SMOOTHED);
    if (normalised)
        AddNotify(ID_VIEWER_NORMALISED);
    if (fitted)
        AddNotify(ID_VIEWER_EQ_FITTED);
    PostNotifies();
    SetBusy(FALSE);
}

bool CTavoViewerProcess::InitPreprocess(Entry& e)
{
    SetBusy(TRUE);
    const StageError failure{"Error in InitPreprocess() - %s\n",
                             "Error in InitPreprocess() - Unknown exception"};
    return RunStage(failure, [&]() -> bool {
        CContextScope numeric(*this);
        Array x;
        {
            // The lock covers just the copy; during the long call below other threads can still
            // read the state or change the smoothing.
            CSingleLock lock(&e.lock, TRUE);
            MklToMatlab(e.response, x);
        }
        const Array speakers(1.0), flags(0.0);
        SaveMatlabDebugFile("TVP_InitPreProcIn.mat", {{"x", &x}, {"SPEAKERS", &speakers}});
        std::vector<Array> r = m_calls.Call("initpreprocess", 3, {x, speakers, flags});
        CSingleLock lock(&e.lock, TRUE);
        // Leaves the state at 0, so the next pass prepares the entry again.
        if (e.changed)
            return false;
        e.ppinit = r[0];
        e.ppinfo = r[1];
        e.state = 1;
        return true;
    });
}

bool CTavoViewerProcess::Smooth(Entry& e)
{
    SetBusy(TRUE);
    const StageError failure{"Error in Smooth() - %s\n", "Error in Smooth() - Unknown exception"};
    return RunStage(failure, [&]() -> bool {
        CContextScope numeric(*this);
        Array ppinit, ppinfo, smoothness;
        {
            CSingleLock lock(&e.lock, TRUE);
            ppinit = e.ppinit;
            ppinfo = e.ppinfo;
            smoothness = Array(static_cast<double>(e.smoothing));
        }
        const Array method("cheby");
        SaveMatlabDebugFile("TVP_PreProcIn.mat", {{"x_ppinit", &ppinit},
                                                  {"ppinfo", &ppinfo},
                                                  {"DeverbMethod", &method},
                                                  {"Smoothness", &smoothness}});
        const Array y = m_calls.Call("preprocess", 1, {ppinit, ppinfo, method, smoothness})[0];
        CSingleLock lock(&e.lock, TRUE);
        if (e.changed)
            return false;
        // Replaces the request's original response. Later smoothing starts from the prepared
        // arrays, not from this field, so repeated changes do not add up.
        MatlabToMkl(y, e.response);
        e.state = 2;
        return true;
    });
}

bool CTavoViewerProcess::PostProcess(Entry& e)
{
    SetBusy(TRUE);
    const StageError failure{"Error in PostProcess() - %s\n",
                             "Error in PostProcess() - Unknown exception"};
    return RunStage(failure, [&]() -> bool {
        CContextScope numeric(*this);
        Array x;
        float rate;
        {
            CSingleLock lock(&e.lock, TRUE);
            // A change between Smooth and this stage makes the spectra pointless, so the stage
            // gives up before the costly part.
            if (e.changed)
                return false;
            MklToMatlab(e.response, x);
            rate = e.sampleRate;
        }
        // The length is at least 4096: 3000 rows give 4096 and 5000 rows give 8192.
        const int nfft = std::max(4096, NextPowerOfTwo(x.rows()));
        x = FitRows(x, nfft);
        const SpectrumViews views = ComputeSpectrumViews(m_calls, x, nfft, rate, true);
        // The order of the blocks is part of the contract with the cube that receives them:
        // impulse, running sum, magnitude, phase, group delay, and the impulse once more.
        const Array faces = numrt::horzcat(
            {x, numrt::cumsum(x, 1), views.magnitude, views.phase, views.groupDelay, x});
        CSingleLock lock(&e.lock, TRUE);
        if (e.changed)
            return false;
        MatlabToMkl(faces, e.faces);
        // State and ready change together under the lock, after the faces are in place, so a
        // reader cannot meet a half-finished result.
        e.state = 3;
        e.ready = 1;
        return true;
    });
}

bool CTavoViewerProcess::Normalise(Entry& e)
{
    SetBusy(TRUE);
    const StageError failure{"Error in Normalise() - %s\n",
                             "Error in Normalise() - Unknown exception"};
    return RunStage(failure, [&]() -> bool {
        CContextScope numeric(*this);
        Array X;
        {
            CSingleLock lock(&e.lock, TRUE);
            MklToMatlab(e.response, X);
        }
        SaveMatlabDebugFile("TVP_fextentsin.mat", {{"X", &X}});
        const Array range = m_calls.Call("fextents", 1, {X})[0];
        const Array spec("logfreq;nonorm");
        SaveMatlabDebugFile("TVP_pnormin.mat", {{"h", &X}, {"spec", &spec}, {"RANGE", &range}});
        const Array scales = m_calls.Call("pnorm", 2, {X, spec, range})[1];
        double sum = 0;
        const int n = scales.rows() * scales.cols();
        for (int k = 1; k <= n; ++k)
            sum += scales.value(k) * scales.value(k);
        // One root mean square stands for all columns: scales 3 and 4 give sqrt((9 + 16) / 2),
        // about 3.54. Without any scales the result is 0.
        const float scale = n ? static_cast<float>(std::sqrt(sum / n)) : 0.0f;
        CSingleLock lock(&e.lock, TRUE);
        if (e.changed)
            return false;
        e.scale = scale;
        e.state = 6;
        e.ready = 1;
        return true;
    });
}

bool CTavoViewerProcess::FitEq(Entry& e)
{
    SetBusy(TRUE);
    const StageError failure{"Error in FitEq() - %s\n", "Error in FitEq() - Unknown exception"};
    return RunStage(failure, [&]() -> bool {
        CContextScope numeric(*this);
        Array Y;
        int bands, paraEq, common;
        double low, high, boost, cut, fs;
        {
            CSingleLock lock(&e.lock, TRUE);
            MklToMatlab(e.response, Y);
            bands = e.bandCount;
            low = e.minFrequency;
            high = e.maxFrequency;
            boost = e.maxBoost;
            cut = e.maxCut;
            paraEq = e.paraEq;
            common = e.common;
            fs = e.sampleRate;
        }
        // The fit works on a 48 kHz frequency axis.
        if (fs != 48000) {
            // The limits are moved to where they fall on that axis: at 96000 an upper limit of
            // 20000 becomes 10000. The fitted centres are scaled back by the inverse factor after
            // the call.
            low *= 48000 / fs;
            high *= 48000 / fs;
        }
        // Zero for paraEq adds the experimental option and a nonzero value leaves it out; both
        // paths keep "paraeq".
        std::string options = paraEq ? "paraeq" : "paraeq;experimental";
        if (common)
            options += ";common";
        options += ";time";
        const Array N(bands), weights, Xmin(low), Xmax(high), MAXBOOST(boost), MAXCUT(cut),
            opts(options);
        SaveMatlabDebugFile("TVP_EqSliders.mat", {{"X", &Y},
                                                  {"Y", &Y},
                                                  {"N", &N},
                                                  {"weights", &weights},
                                                  {"Xmin", &Xmin},
                                                  {"Xmax", &Xmax},
                                                  {"MAXBOOST", &MAXBOOST},
                                                  {"MAXCUT", &MAXCUT},
                                                  {"options", &opts}});
        std::vector<Array> r =
            m_calls.Call("EqSliders", 4, {Y, N, weights, Xmin, Xmax, MAXBOOST, MAXCUT, opts});
        Array centres = r[1];
        // Undoes the scaling of the limits: at 96000 a centre fitted at 5000 is reported as 10000.
        if (fs != 48000)
            centres = centres * (fs / 48000);
        CSingleLock lock(&e.lock, TRUE);
        if (e.changed)
            return false;
        // The call returns gains first, then centres, then the width values; mixing up these
        // indices would still compile and run.
        MatlabToMkl(r[0], e.gains);
        MatlabToMkl(centres, e.centres);
        MatlabToMkl(r[2], e.q);
        e.state = 8;
        e.ready = 1;
        return true;
    });
}
