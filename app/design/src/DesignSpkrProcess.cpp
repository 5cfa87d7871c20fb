/*
 * Designs speaker corrections on a worker thread while other threads change the inputs. Setters
 * store a value under one process-wide lock and record the kind of change as a bit in m_nDirty.
 * The worker loop in Run calls RunPass, where RefreshCache copies the parameters and speaker data
 * into m_snap and m_cache and moves the bits to m_nPending. The command level then selects how far
 * the chain of stages runs, from alignment up to a full design. Code that needs both the numeric
 * context and the lock takes the context first.
 */
#include "design/DesignSpkrProcess.h"

#include "arraymath/MklException.h"
#include "design/MavricCancel.h"
#include "link/BoxInfo.h"
#include "shell/IdFromText.h"
#include "shell/MatrixConvert.h"
#include "shell/MessageSink.h"

#include <numrt/Error.h>

#include <cmath>
#include <cstdio>
#include <cstring>

using numrt::Array;

// One lock serves every instance, because the static lives in the function and not in the object.
// A critical section can be entered again by the thread that holds it, and the methods here rely
// on that: AddSpeaker holds it while FindSpeaker takes it again.
CCriticalSection& CDesignSpkrProcess::SpkrProcessLock()
{
    static CCriticalSection lock;
    return lock;
}

namespace {

// A GUID is 16 bytes without padding, so comparing the raw bytes is an exact comparison.
bool SameId(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// Empty text and text that IdFromText rejects both give the zero GUID. The reset after a failure
// matters because a rejected parse might have written part of the id already.
GUID ParseId(const std::string& text)
{
    GUID id{};
    if (text.empty() || !IdFromText(&id, text.c_str()))
        id = GUID{};
    return id;
}

} // namespace

CDesignSpkrProcess::CDesignSpkrProcess(IRindleCalls& calls)
    : CThread("DesignSpkrThread"), m_calls(calls)
{
}

CDesignSpkrProcess::~CDesignSpkrProcess()
{
    // The numeric context comes before the lock, in the same order as in RefreshCache and at the
    // end of Run. Taking them the other way round here could deadlock against a thread that holds
    // the context and waits for the lock. Both stay held while the numeric arrays are released.
    CContextScope numeric(*this);
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    m_cache.clear();
    m_speakers.clear();
    m_snap = Snapshot();
    m_crossoverFilters = m_magnitudeTarget = m_targetCrossovers = m_correctionFilters =
        m_targetResult = Array();
}

// The caller must hold the lock. Bits add up until RefreshCache takes them: 0x01 crossover
// settings, 0x02 limits, 0x04 measurement smoothing and offset, 0x08 the speaker list, 0x10 the
// window, 0x20 the minphase smoothing, 0x80 scales. 0x40 only asks for a new snapshot. With wake
// false the change waits for the next pass, whatever starts it.
void CDesignSpkrProcess::MarkDirty(unsigned bits, bool wake)
{
    m_nDirty |= bits;
    if (wake)
        Wake();
}

// --- parameters -----------------------------------------------------------------------------

void CDesignSpkrProcess::SetDriverCount(int count)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    m_nDriverCount = count;
    MarkDirty(0x40, false);
}

// 0x40 gets RefreshCache past its early return so that the new value reaches m_snap, but it is
// masked out before the bits move to m_nPending. A new tolerance or delay limit therefore asks for
// no stage to be repeated. SetGDTol, SetMagTol and SetOptMethod follow the same pattern.
void CDesignSpkrProcess::SetMaxDelay(float value)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    m_fMaxDelay = value;
    MarkDirty(0x40, false);
}

float CDesignSpkrProcess::GetMaxDelay()
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    return m_fMaxDelay;
}

void CDesignSpkrProcess::SetGDTol(float value)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    m_fGDTol = value;
    MarkDirty(0x40, false);
}

void CDesignSpkrProcess::SetMagTol(float value)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    m_fMagTol = value;
    MarkDirty(0x40, false);
}

// 0x44 combines the snapshot request with 0x04. The 0x04 part survives the masking in
// RefreshCache, so unlike the tolerances this value does leave work pending.
void CDesignSpkrProcess::SetMaxOffset(float value)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    m_fMaxOffset = value;
    MarkDirty(0x44, false);
}

// The value is held within 0 to 1 before it is stored: 1.3 becomes 1 and -0.2 becomes 0.
void CDesignSpkrProcess::SetMeasSmooth(float value)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    m_fMeasSmooth = value < 0 ? 0.0f : value > 1 ? 1.0f : value;
    MarkDirty(0x04, true);
}

void CDesignSpkrProcess::SetMinphaseSmooth(int value)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    m_nMinphaseSmooth = value;
    MarkDirty(0x20, true);
}

void CDesignSpkrProcess::SetCrossoverData(const CMklArray& frequencies, const CMklArray& slopes)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    m_crossoverFrequencies = frequencies;
    m_crossoverSlopes = slopes;
    MarkDirty(0x01, true);
}

void CDesignSpkrProcess::SetCrossoverMethod(const std::string& keyword)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    m_strCrossoverMethod = keyword;
    MarkDirty(0x01, true);
}

void CDesignSpkrProcess::SetLimitData(const CMklArray& frequencies, const CMklArray& boost,
                                      const CMklArray& cut)
{
    // Limits are kept as magnitudes, so a cut given as -6 is stored as 6 and the sign the caller
    // uses does not matter. Only the real part is read. GetAt counts from 1, hence the k + 1. An
    // empty input skips the Size calls and gives a 0 by 0 result.
    auto absolute = [](const CMklArray& a) {
        const int rows = a.IsEmpty() ? 0 : a.Size(1), cols = a.IsEmpty() ? 0 : a.Size(2);
        std::vector<double> v(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
        for (std::size_t k = 0; k < v.size(); ++k)
            v[k] = std::fabs(a.GetAt(static_cast<int>(k) + 1).re);
        return CMklArray(rows, cols, v.data(), nullptr);
    };
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    m_limitFrequencies = frequencies;
    m_maxBoost = absolute(boost);
    m_maxCut = absolute(cut);
    // With automatic scaling on, new limits also mark the scales (0x80), since they were set
    // automatically under the old limits.
    MarkDirty(m_nAutoScale ? 0x82 : 0x02, true);
}

void CDesignSpkrProcess::SetLmtSmooth(float value)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    m_fLimitSmooth = value;
    MarkDirty(0x02, true);
}

// No dirty bit is set here. The value enters m_snap with the next refresh that gets past the early
// return in RefreshCache. SetGDRangeMin and SetSampleRate work the same way.
void CDesignSpkrProcess::SetStepResponseCorr(int on)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    m_nStepResponseCorr = on;
}

int CDesignSpkrProcess::GetStepResponseCorr()
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    return m_nStepResponseCorr;
}

void CDesignSpkrProcess::SetGDRangeMin(float value)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    m_fGDRangeMin = value;
}

float CDesignSpkrProcess::GetGDRangeMin()
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    return m_fGDRangeMin;
}

// Method 1 selects "error"; every other number selects "delay".
void CDesignSpkrProcess::SetOptMethod(int method)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    m_strOptMethod = method == 1 ? "error" : "delay";
    MarkDirty(0x40, false);
}

void CDesignSpkrProcess::SetSampleRate(float rate)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    m_fSampleRate = rate;
}

float CDesignSpkrProcess::GetSampleRate()
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    return m_fSampleRate;
}

// The lengths depend on m_fSampleRate as it is at the time of the call, so set the sample rate
// first and call this again after changing it.
void CDesignSpkrProcess::UpdateFilterLengths(const CBoxInfo& box, int designType)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    int total = 0;
    box.SetMaxSEQLengths(designType, static_cast<int>(m_fSampleRate), m_anFilterLengths, &total);
    m_nCrossoverLength = total;
}

// The two times may come in either order: (8, 2) is stored as start 2 and end 8. An unchanged
// window returns before MarkDirty, so repeated calls with the same values cause no new analysis.
void CDesignSpkrProcess::SetMeasureWindow(float a, float b)
{
    const float start = std::min(a, b), end = std::max(a, b);
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    if (start == m_fWindowStart && end == m_fWindowEnd)
        return;
    m_fWindowStart = start;
    m_fWindowEnd = end;
    MarkDirty(0x10, true);
}

// --- speakers -------------------------------------------------------------------------------

int CDesignSpkrProcess::AddSpeaker(CPelmCube* cube, int kind, float sampleRate, double scale,
                                   const SpeakerSource& source)
{
    // Returns the speaker's index, the existing one if the cube is already listed, or -1 if it was
    // refused or an exception occurred. An index holds only until an earlier speaker is removed,
    // because the later ones then move down.
    bool wrongConfiguration = false;
    int index = -1;
    {
        CSingleLock lock(&SpkrProcessLock(), TRUE);
        if (cube) {
            const int found = FindSpeaker(cube);
            if (found >= 0)
                return found;
        }
        try {
            auto speaker = std::make_unique<CSpeakerData>();
            speaker->kind = kind;
            speaker->cube = cube;
            speaker->scale = scale;
            CMklArray array = cube ? cube->GetArray() : CMklArray();
            speaker->columns = array.IsEmpty() ? 0 : array.Size(2);
            speaker->objectId = ParseId(source.id);
            // The array needs one column for each driver, so SetDriverCount has to be called
            // before speakers are added. A missing cube or empty array counts as 0 columns.
            if (speaker->columns != m_nDriverCount) {
                wrongConfiguration = true;
            } else {
                speaker->data = array;
                if (kind == kSpeakerCorrection) {
                    speaker->sourceId = ParseId(source.sourceId);
                } else {
                    speaker->measureStart = source.measureStart;
                    // The level is the scale in decibels minus the volume: a splScale of 10 with a
                    // volume of -6 gives 20 + 6 = 26. A volume above 0 gives level 0, and so does
                    // a scale of 0 or less, for which the logarithm is undefined.
                    speaker->level =
                        source.volume <= 0 && source.splScale > 0
                            ? static_cast<float>(20 * std::log10(source.splScale) - source.volume)
                            : 0.0f;
                }
                speaker->sampleRate = sampleRate;
                m_speakers.push_back(std::move(speaker));
                index = static_cast<int>(m_speakers.size()) - 1;
                MarkDirty(0x08, true);
            }
        } catch (...) {
            return -1;
        }
    }
    // The box waits for the user: never while the worker may need the lock.
    if (wrongConfiguration)
        AfxMessageBox("A speaker with incorrect configuration was added", MB_OK);
    return index;
}

// Only the speaker goes here. Its cache entry holds numeric arrays that belong to the worker, so
// the 0x08 bit leaves its removal to the next RefreshCache.
void CDesignSpkrProcess::RemoveSpeaker(CPelmCube* cube)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    const int index = FindSpeaker(cube);
    if (index < 0)
        return;
    m_speakers.erase(m_speakers.begin() + index);
    MarkDirty(0x08, true);
}

// Speakers are matched by the address of their cube. Null matches nothing, so a speaker stored
// without a cube cannot be found this way.
int CDesignSpkrProcess::FindSpeaker(CPelmCube* cube)
{
    if (!cube)
        return -1;
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    for (std::size_t i = 0; i < m_speakers.size(); ++i)
        if (m_speakers[i]->cube.get() == cube)
            return static_cast<int>(i);
    return -1;
}

int CDesignSpkrProcess::FindSpeakerById(const GUID& id)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    for (std::size_t i = 0; i < m_speakers.size(); ++i)
        if (SameId(m_speakers[i]->objectId, id))
            return static_cast<int>(i);
    return -1;
}

// An exact comparison is enough, since SetAutoScale resets the scales to exactly 1.0. An empty
// list counts as unity.
BOOL CDesignSpkrProcess::AreScalesUnity()
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    for (const auto& s : m_speakers)
        if (s->scale != 1.0)
            return FALSE;
    return TRUE;
}

// Flag 1 resets all scales to 1, and flag 2 turns automatic scaling on. Leaving flag 2 out turns
// it off, so a call with 1 resets the scales and also ends automatic scaling, while 3 resets them
// and keeps it on. The worker is woken in each case.
void CDesignSpkrProcess::SetAutoScale(int flags)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    if (flags & 1) {
        for (auto& s : m_speakers)
            s->scale = 1.0;
        m_nDirty |= 0x80;
    }
    m_nAutoScale = (flags & 2) ? 1 : 0;
    if (flags & 2)
        m_nDirty |= 0x80;
    Wake();
}

int CDesignSpkrProcess::GetAutoScale()
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    return m_nAutoScale;
}

// Builds one getter per speaker field. The range check and the read happen under the same lock, so
// the index cannot go stale between them. An index outside the list returns the fallback instead
// of failing, which lets callers ask for a speaker that has just been removed.
#define SPEAKER_GETTER(type, name, expr, fallback)                                                 \
    type CDesignSpkrProcess::name(int index)                                                       \
    {                                                                                              \
        CSingleLock lock(&SpkrProcessLock(), TRUE);                                                \
        if (index < 0 || index >= static_cast<int>(m_speakers.size()))                             \
            return fallback;                                                                       \
        const CSpeakerData& s = *m_speakers[static_cast<std::size_t>(index)];                      \
        return expr;                                                                               \
    }

SPEAKER_GETTER(float, GetSpeakerScale, static_cast<float>(s.scale), 0.0f)
SPEAKER_GETTER(float, GetSpeakerTotalScale, static_cast<float>(s.rescale* s.scale), 0.0f)
SPEAKER_GETTER(float, GetSpeakerSplScale, s.splScale, 0.0f)
SPEAKER_GETTER(float, GetSpeakerSampleRate, s.sampleRate, 0.0f)
SPEAKER_GETTER(CMklArray, GetSpeakerResponse, s.response, CMklArray())
SPEAKER_GETTER(CMklArray, GetSpeakerDisplay, s.display, CMklArray())
SPEAKER_GETTER(CMklArray, GetSpeakerCorrection, s.correction, CMklArray())
SPEAKER_GETTER(float, GetSpeakerAlignDelay, s.alignDelay, 0.0f)
SPEAKER_GETTER(float, GetSpeakerActDelay, s.actDelay, 0.0f)
SPEAKER_GETTER(float, GetSpeakerActGDError, s.actGDError, 0.0f)
SPEAKER_GETTER(float, GetSpeakerActMagError, s.actMagError, 0.0f)
SPEAKER_GETTER(float, GetSpeakerCorrectionScale, s.correctionScale, 0.0f)
#undef SPEAKER_GETTER

namespace {
// Stands in for the curve of a cube that is not listed. The getters by cube return these 128
// zeros, while those by index return an empty array for a bad index.
CMklArray Zeros128()
{
    const std::vector<double> zeros(128, 0.0);
    return CMklArray(128, 1, zeros.data(), nullptr);
}
} // namespace

// The lock spans both the lookup and the read. Without it another thread could remove a speaker in
// between, and the index would then name a different one.
CMklArray CDesignSpkrProcess::GetSpeakerResponse(CPelmCube* cube)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    const int index = FindSpeaker(cube);
    return index < 0 ? Zeros128() : GetSpeakerResponse(index);
}

CMklArray CDesignSpkrProcess::GetSpeakerDisplay(CPelmCube* cube)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    const int index = FindSpeaker(cube);
    return index < 0 ? Zeros128() : GetSpeakerDisplay(index);
}

// Ignored between BeginStoreScales and EndStoreScales, so scales cannot be changed through this
// call while they are being stored.
void CDesignSpkrProcess::SetSpeakerScale(int index, float scale)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    if (m_nStoringScales || index < 0 || index >= static_cast<int>(m_speakers.size()))
        return;
    m_speakers[static_cast<std::size_t>(index)]->scale = scale;
    MarkDirty(0x82, true);
}

// Applies to correction speakers only. It marks 0x40, so the wake brings the worker to
// UpdateCorrectionStates, which switches the state of the entry without any stage being marked for
// repetition.
void CDesignSpkrProcess::SetCorrectionExcluded(int index, int excluded)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    if (index < 0 || index >= static_cast<int>(m_speakers.size()))
        return;
    CSpeakerData& s = *m_speakers[static_cast<std::size_t>(index)];
    if (s.kind != kSpeakerCorrection || s.excluded == excluded)
        return;
    s.excluded = excluded;
    MarkDirty(0x40, true);
}

// This is a flag and not a counter: after nested calls the first EndStoreScales already allows
// changes again.
void CDesignSpkrProcess::BeginStoreScales()
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    m_nStoringScales = 1;
}

void CDesignSpkrProcess::EndStoreScales()
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    m_nStoringScales = 0;
}

int CDesignSpkrProcess::GetSpeakerCount()
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    return static_cast<int>(m_speakers.size());
}

TInstancePtr<CPelmCube> CDesignSpkrProcess::GetSpeakerCube(int index)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    if (index < 0 || index >= static_cast<int>(m_speakers.size()))
        return {};
    return m_speakers[static_cast<std::size_t>(index)]->cube;
}

int CDesignSpkrProcess::GetSpeakerKind(int index)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    if (index < 0 || index >= static_cast<int>(m_speakers.size()))
        return 0;
    return m_speakers[static_cast<std::size_t>(index)]->kind;
}

CMklArray CDesignSpkrProcess::GetCrossoverResponse()
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    return m_crossoverResponse;
}

int CDesignSpkrProcess::GetCrossoverDelay()
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    return m_nCrossoverDelay;
}

CMklArray CDesignSpkrProcess::GetCrossoverChannelDelays()
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    return m_crossoverChannelDelays;
}

CMklArray CDesignSpkrProcess::GetTargetResponse()
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    return m_targetResponse;
}

// Shows only the changes that the worker has not taken over yet. Zero does not mean the analysis
// is finished, because RefreshCache moves the bits to m_nPending before the stages run.
unsigned CDesignSpkrProcess::GetDirty()
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    return m_nDirty;
}

// --- commands, cancel, errors ---------------------------------------------------------------

UINT CDesignSpkrProcess::SetCommand(UINT level)
{
    // The level arrives unsigned but is compared as a signed number, since Run ends on a negative
    // command. The speakers are dropped only on the change into kStopCommand, so a repeated stop
    // finds nothing left to do.
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    const int previous = static_cast<int>(CThread::SetCommand(level));
    if (static_cast<int>(level) == kStopCommand && previous != kStopCommand) {
        m_nDirty |= 0x08;
        m_speakers.clear(); // the cache entries are the worker's; it drops them when it ends
    }
    return static_cast<UINT>(previous);
}

// Sets two flags: the thread's own, which IsCancelled reads between stages, and one in the numeric
// library. ClearCancel has to lower both, or the next calculation would start out cancelled.
void CDesignSpkrProcess::Cancel()
{
    CThread::Cancel();
    MavricDirectSetIfLoaded(1.0, 1.0);
}

void CDesignSpkrProcess::ClearCancel()
{
    CThread::ClearCancel();
    MavricDirectSetIfLoaded(1.0, 0.0);
}

// With set false only the text is cleared, and the stage stays as it is. With set true the stage
// becomes 4, the command goes idle and the pending work is dropped.
void CDesignSpkrProcess::SetError(const std::string& text, BOOL set)
{
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    if (!set) {
        ClearErrorText();
        return;
    }
    const int previousStatus = ExchangeStage(4);
    IdleCommand();
    m_nPending = 0;
    // Only the change into stage 4 stores the text and queues a notification. Errors that follow
    // from the first one therefore do not replace its message.
    if (previousStatus != 4) {
        SetErrorText(text);
        AddNotify(ID_DESIGN_ERROR);
    }
}

void CDesignSpkrProcess::ReportError(const std::string& text)
{
    SetError(text, TRUE);
}

void CDesignSpkrProcess::OnError(std::exception_ptr)
{
    SetError("Unexpected exception - analysis thread closed", TRUE);
}

// --- the worker's cache ---------------------------------------------------------------------

CDesignSpkrProcess::CSpeakerData* CDesignSpkrProcess::SpeakerOf(const CSpeakerCacheData& entry)
{
    // The caller must hold the lock, and the result is valid only while it is held. An entry
    // without a key belongs to no speaker.
    for (auto& s : m_speakers)
        if (s->cube.get() == entry.key && entry.key)
            return s.get();
    return nullptr;
}

// Moves cache entries between state 1 and state 6 to match the excluded flag of their speaker.
// Entries in other states are left alone and looked at again on the next refresh, so excluding a
// correction does not disturb one that has not reached state 1. The caller must hold the lock.
void CDesignSpkrProcess::UpdateCorrectionStates()
{
    for (auto& s : m_speakers) {
        if (!s->cache)
            continue;
        if (s->excluded && s->cache->state == 1)
            s->cache->state = 6;
        else if (!s->excluded && s->cache->state == 6)
            s->cache->state = 1;
    }
}

// The point where changes cross from the setters to the worker. Everything is copied in one hold
// of the lock, so the stages work from a consistent set of values and need not block the setters
// while they calculate.
void CDesignSpkrProcess::RefreshCache()
{
    const StageError failure{"Error in RefreshCache() - %s\n",
                             "Error in RefreshCache() - Unknown exception"};
    RunStage(failure, [&] {
        CContextScope numeric(*this);
        CSingleLock lock(&SpkrProcessLock(), TRUE);
        // Nothing is copied when no bit is set and the cache has as many entries as there are
        // speakers, nor after a stop or a cancel. In those last two cases the bits stay in
        // m_nDirty.
        if ((m_nDirty == 0 && m_cache.size() == m_speakers.size()) || GetCommand() < 0 ||
            IsCancelled())
            return;
        if (m_nDirty & 0x08) {
            // Runs from the back, because an erase shifts the entries behind it, and those have
            // been checked already.
            for (std::size_t i = m_cache.size(); i-- > 0;) {
                CSpeakerCacheData* entry = m_cache[i].get();
                if (!entry->key || !SpeakerOf(*entry))
                    m_cache.erase(m_cache.begin() + static_cast<std::ptrdiff_t>(i));
            }
            for (auto& s : m_speakers) {
                if (!s->cube)
                    continue;
                bool cached = false;
                for (auto& e : m_cache)
                    cached = cached || e->key == s->cube.get();
                if (cached)
                    continue;
                auto entry = std::make_unique<CSpeakerCacheData>();
                entry->kind = s->kind;
                entry->columns = s->columns;
                entry->sampleRate = s->sampleRate;
                entry->objectId = s->objectId;
                entry->sourceId = s->sourceId;
                entry->key = s->cube.get();
                entry->level = Array(static_cast<double>(s->level));
                entry->measureStart = Array(static_cast<double>(s->measureStart));
                MklToMatlab(s->data, entry->data);
                MklToMatlab(s->correction, entry->source);
                s->cache = entry.get();
                m_cache.push_back(std::move(entry));
            }
            // Speakers whose entry went keep no link to it.
            for (auto& s : m_speakers) {
                // Compares addresses only, so a link to a deleted entry is never followed. This
                // has to happen before UpdateCorrectionStates, which reads through s->cache.
                bool cached = false;
                for (auto& e : m_cache)
                    cached = cached || e.get() == s->cache;
                if (!cached)
                    s->cache = nullptr;
            }
        }
        UpdateCorrectionStates();
        // The first refresh adds 0x20 even if no setter asked for it, so that work is pending at
        // least once.
        if (m_bFirstRefresh) {
            m_bFirstRefresh = false;
            m_nPending |= 0x20;
        }
        // 0x40 has done its job once the snapshot is being renewed. Removing it here keeps it out
        // of m_nPending.
        m_nDirty &= ~0x40u;
        // Converts milliseconds to a sample number counted from 1. At 48000 Hz a start of 2 ms
        // gives 1 + 96 = 97, and 0 ms gives 1. Fractions of a sample are cut off.
        m_snap.windowStart = 1 + static_cast<int>(m_fWindowStart * m_fSampleRate / 1000);
        m_snap.windowEnd = 1 + static_cast<int>(m_fWindowEnd * m_fSampleRate / 1000);
        m_snap.measSmooth = m_fMeasSmooth;
        m_snap.crossoverMethod = m_strCrossoverMethod;
        m_snap.crossoverLength = m_nCrossoverLength;
        m_snap.limitSmooth = m_fLimitSmooth;
        m_snap.maxOffset = m_fMaxOffset;
        m_snap.magTol = m_fMagTol;
        m_snap.gdTol = m_fGDTol;
        m_snap.maxDelay = m_fMaxDelay;
        m_snap.autoScale = m_nAutoScale;
        m_snap.optMethod = m_strOptMethod;
        m_snap.minphaseSmooth = m_nMinphaseSmooth;
        m_snap.stepResponseCorr = m_nStepResponseCorr;
        m_snap.gdRangeMin = m_fGDRangeMin;
        m_snap.driverCount = m_nDriverCount;
        std::copy_n(m_anFilterLengths, 3, m_snap.filterLengths);
        m_snap.sampleRate = m_fSampleRate;
        // The limit and crossover arrays are converted only when their bit is set. Otherwise
        // m_snap keeps the ones from an earlier refresh, so a setter that changes them must mark
        // the right bit.
        if (m_nDirty & 0x02) {
            MklToMatlab(m_limitFrequencies, m_snap.limitFrequencies);
            MklToMatlab(m_maxBoost, m_snap.maxBoost);
            MklToMatlab(m_maxCut, m_snap.maxCut);
        }
        if (m_nDirty & 0x01) {
            MklToMatlab(m_crossoverFrequencies, m_snap.crossoverFrequencies);
            MklToMatlab(m_crossoverSlopes, m_snap.crossoverSlopes);
        }
        // The bits are added and not assigned, so work still pending from an earlier pass is kept.
        // Clearing m_nDirty under the same lock means no setter can slip a change in between. If a
        // conversion above throws, these lines are not reached and the remaining bits are still
        // there for the next refresh.
        m_nPending |= m_nDirty;
        m_nDirty = 0;
    });
}

// --- the loop -------------------------------------------------------------------------------

void CDesignSpkrProcess::Run()
{
    {
        // Lowers the cancel flag in the numeric library before the first pass. A failure is
        // ignored, so the thread runs even if the call is not available.
        CContextScope numeric(*this);
        try {
            m_calls.Call("MatlibSetCancelled", 0, {Array(1.0), Array(0.0)});
        } catch (...) {
        }
    }
    // Passes come in pairs. Pass 0 runs at once, pass 1 waits first, pass 2 follows directly and
    // pass 3 waits again. The pass that runs without waiting picks up changes made during the one
    // before it.
    for (int pass = 0; GetCommand() >= 0; ++pass) {
        // A cancel drops the pending work and then rests as an odd pass does. The flag is cleared
        // only after that, so the next pass starts without it.
        if (IsCancelled())
            m_nPending = 0;
        if (pass % 2 == 1 || IsCancelled()) {
            SetBusy(FALSE);
            ClearCancel();
            WaitForWake(5000);
        }
        RunPass();
    }
    // The entries hold numeric arrays, so the worker itself releases them, inside the context and
    // under the lock.
    CContextScope numeric(*this);
    CSingleLock lock(&SpkrProcessLock(), TRUE);
    m_cache.clear();
}

// One round of work: refresh the data, run the stages for the current level, then send the
// notifications the stages queued. At level 0 only the refresh takes place.
void CDesignSpkrProcess::RunPass()
{
    const StageError failure{"Error in speaker analysis - %s\n", "Unknown exception"};
    RunStage(failure, [&] {
        RefreshCache();
        const int level = GetCommand();
        // The first pass with a level above 0 runs every stage up to the rescale with TRUE,
        // whatever the level, so that later passes have a full set of results to build on. The
        // flag is set before the stages, so an exception in one of them does not cause this round
        // to be repeated.
        if (level > 0 && !m_bLevelSeen) {
            m_bLevelSeen = true;
            ExecuteDesignXovers(TRUE);
            ExecuteAlignSpeakers(TRUE);
            InitialiseMeasurements(TRUE);
            SmoothChange(TRUE);
            ExecuteRescale(TRUE);
        } else if (level > 0) {
            RunLevel(level);
        }
    });
    PostNotifies();
    SetBusy(FALSE);
}

// Each stage receives the result of the one before it, which carries a change down the chain.
// Level 1 aligns only, level 2 goes on to the rescale, level 3 adds the crossovers, level 4 the
// QMag stages, level 5 the corrections to the chain of level 2, and level 6 is the full design.
void CDesignSpkrProcess::RunLevel(int level)
{
    switch (level) {
    case 1:
        ExecuteAlignSpeakers(FALSE);
        Sleep(100);
        break;
    case 2:
    case 5: {
        BOOL r = ExecuteAlignSpeakers(FALSE);
        r = InitialiseMeasurements(r);
        r = SmoothChange(r);
        r = ExecuteRescale(r);
        if (level == 5)
            InitialiseCorrections(r);
        break;
    }
    case 3:
    case 4: {
        const BOOL a = InitialiseMeasurements(ExecuteAlignSpeakers(FALSE));
        // Called in a statement of its own and not inside a || x, where a true a would skip the
        // crossover design altogether. FullDesign keeps the two apart for the same reason.
        const BOOL x = ExecuteDesignXovers(FALSE);
        const BOOL r = ExecuteRescale(SmoothChange(a || x));
        if (level == 4)
            ExecuteQMagDesire(ExecuteInitQMagDesire(r));
        break;
    }
    case 6:
        FullDesign();
        break;
    default:
        break;
    }
}

void CDesignSpkrProcess::EndFullDesign()
{
    EndRunToEnd(kFullDesign);
}

void CDesignSpkrProcess::FullDesign()
{
    // Clears a stage 4 left by an earlier error. Otherwise the check after the rescale would end
    // this design because of an old failure.
    SetStage(0);
    // A cancel before any stage ends the design where the user asked: back at the level it was
    // started from, so no later pass finishes it and stores corrections.
    auto cancelled = [this] {
        if (!IsCancelled())
            return false;
        EndFullDesign();
        return true;
    };
    if (cancelled())
        return;
    const BOOL a = ExecuteAlignSpeakers(FALSE);
    if (cancelled())
        return;
    const BOOL i = InitialiseMeasurements(a);
    if (cancelled())
        return;
    const BOOL x = ExecuteDesignXovers(FALSE);
    if (cancelled())
        return;
    const BOOL s = SmoothChange(i || x);
    if (cancelled())
        return;
    ExecuteRescale(s);
    if (cancelled())
        return;
    // An error in an earlier stage has been reported and left the level at 0: a correction
    // designed now would come from the results of before and be stored as this design's.
    if (GetStageNumber() == 4) {
        EndFullDesign();
        return;
    }
    const BOOL g = ExecuteGDDesire(TRUE);
    // A FALSE result is reported as an unknown error only when neither a cancel nor an error
    // already reported explains it.
    if (g || IsCancelled() || GetStageNumber() == 4)
        InitialiseCorrections(TRUE);
    else
        SetError("Unknown error in ExecuteGDDesire() (returned FALSE)\n", TRUE);
    EndFullDesign();
}
