/*
 * Turns the results of the speaker processing into corrections in the data model.
 * OnCorrectionsReady opens an update, takes the process lock and lets StoreCorrections pick or
 * create a correction set; CopyDesignParameters then writes filters, delays and design settings to
 * each correction stored. OnCalibratedReady runs on later results and puts the calibrated curves
 * into corrections that are already plotted. The name and reuse choice for the next set are shared
 * through the state object, and charts and views are reached only through the host.
 */
#include "design/DesignCorrections.h"

#include "design/DesignPlots.h"
#include "design/DesignSpkrProcess.h"

#include "com/Bstr.h"
#include "com/OleDate.h"
#include "com/Variant.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/BoxMode.h"
#include "shell/ComError.h"
#include "shell/DataModelHelpers.h"
#include "shell/IdFromText.h"
#include "shell/MatrixConvert.h"

#include <algorithm>

namespace {

bool IsSameObject(_Collectable* a, IUnknown* b)
{
    LONG same = 0;
    return a && b && a->IsSame(b, &same) == S_OK;
}

// Climbs from the measurement to its collection and on to the configuration that owns the
// corrections. A call that succeeds but yields null is turned into an error, so the caller can use
// the result unchecked.
com::ComPtr<ICorrections> CorrectionsOf(IMeasurement* measurement)
{
    com::ComPtr<IMeasurements> measurements;
    ThrowIfFailed(measurement->get_Parent(measurements.Put()));
    if (!measurements)
        throw _com_error(E_POINTER);
    com::ComPtr<ISpkrEQConfig> config;
    ThrowIfFailed(measurements->get_Parent(config.Put()));
    if (!config)
        throw _com_error(E_POINTER);
    com::ComPtr<ICorrections> corrections;
    ThrowIfFailed(config->get_Corrections(corrections.Put()));
    if (!corrections)
        throw _com_error(E_POINTER);
    return corrections;
}

// The correction of the set whose Measurement is the measurement; null when none is.
com::ComPtr<ICorrection> FindCorrectionOf(ISpkrCorrectionGroup* set, IMeasurement* measurement)
{
    com::ComPtr<ISpkrCorrectionLinks> links;
    ThrowIfFailed(set->get_SpkrCorrectionLinks(links.Put()));
    LONG count = 0;
    ThrowIfFailed(links->get_Count(&count));
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<ISpkrCorrectionLink> link;
        ThrowIfFailed(links->get_Item(i, link.Put()));
        com::ComPtr<ICorrection> correction;
        ThrowIfFailed(link->get_Correction(correction.Put()));
        // A link can exist without a correction; such links are skipped instead of ending the
        // search.
        if (!correction)
            continue;
        com::ComPtr<IMeasurement> of;
        ThrowIfFailed(correction->get_Measurement(of.Put()));
        if (of && IsSameObject(of.Get(), measurement))
            return correction;
    }
    return nullptr;
}

// Counts links, including any without a correction. StoreCorrections takes zero to mean that the
// set can still be filled.
LONG LinkCount(ISpkrCorrectionGroup* set)
{
    com::ComPtr<ISpkrCorrectionLinks> links;
    ThrowIfFailed(set->get_SpkrCorrectionLinks(links.Put()));
    LONG count = 0;
    ThrowIfFailed(links->get_Count(&count));
    return count;
}

// A float property copied from the design to the correction.
template <class T>
void CopyProperty(ISpkrEQDesign* design, HRESULT (ISpkrEQDesign::*get)(T*), ICorrection* to,
                  HRESULT (ICorrection::*put)(T))
{
    T value{};
    ThrowIfFailed((design->*get)(&value));
    ThrowIfFailed((to->*put)(value));
}

void CopyTable(ISpkrEQDesign* design, HRESULT (ISpkrEQDesign::*get)(VARIANT*), ICorrection* to,
               HRESULT (ICorrection::*put)(VARIANT))
{
    com::ComVariant value;
    ThrowIfFailed((design->*get)(&value));
    ThrowIfFailed((to->*put)(value));
}

void PutArray(ICorrection* correction, HRESULT (ICorrection::*put)(VARIANT), CMklArray data)
{
    COleSafeArray array;
    MklToSafeArray(data, array);
    ThrowIfFailed((correction->*put)(array));
}

} // namespace

// The results methods read directly from the worker and take no lock of their own.
// OnCorrectionsReady and OnCalibratedReady hold the process lock while they use them.
int CDesignSpkrProcessResults::GetSpeakerCount()
{
    return m_worker.GetSpeakerCount();
}
TInstancePtr<CPelmCube> CDesignSpkrProcessResults::GetSpeakerCube(int i)
{
    return m_worker.GetSpeakerCube(i);
}
// The model item behind the speaker's cube, either a measurement or a correction; null when the
// speaker has no cube.
com::ComPtr<IUnknown> CDesignSpkrProcessResults::GetSpeakerItem(int i)
{
    const TInstancePtr<CPelmCube> cube = m_worker.GetSpeakerCube(i);
    return cube ? com::QueryAs<IUnknown>(cube->GetItem()) : nullptr;
}
bool CDesignSpkrProcessResults::IsSpeakerCorrection(int i)
{
    return m_worker.GetSpeakerKind(i) == kSpeakerCorrection;
}
float CDesignSpkrProcessResults::GetSampleRate()
{
    return m_worker.GetSampleRate();
}
CMklArray CDesignSpkrProcessResults::GetSpeakerCorrection(int i)
{
    return m_worker.GetSpeakerCorrection(i);
}
float CDesignSpkrProcessResults::GetSpeakerActDelay(int i)
{
    return m_worker.GetSpeakerActDelay(i);
}
float CDesignSpkrProcessResults::GetSpeakerActGDError(int i)
{
    return m_worker.GetSpeakerActGDError(i);
}
float CDesignSpkrProcessResults::GetSpeakerActMagError(int i)
{
    return m_worker.GetSpeakerActMagError(i);
}
float CDesignSpkrProcessResults::GetSpeakerCorrectionScale(int i)
{
    return m_worker.GetSpeakerCorrectionScale(i);
}
float CDesignSpkrProcessResults::GetSpeakerTotalScale(int i)
{
    return m_worker.GetSpeakerTotalScale(i);
}
float CDesignSpkrProcessResults::GetSpeakerScale(int i)
{
    return m_worker.GetSpeakerScale(i);
}
float CDesignSpkrProcessResults::GetSpeakerAlignDelay(int i)
{
    return m_worker.GetSpeakerAlignDelay(i);
}
CMklArray CDesignSpkrProcessResults::GetSpeakerResponse(int i)
{
    return m_worker.GetSpeakerResponse(i);
}
CMklArray CDesignSpkrProcessResults::GetSpeakerDisplay(int i)
{
    return m_worker.GetSpeakerDisplay(i);
}
int CDesignSpkrProcessResults::FindSpeakerById(const GUID& id)
{
    return m_worker.FindSpeakerById(id);
}
void CDesignSpkrProcessResults::SetCorrectionExcluded(int i, int excluded)
{
    m_worker.SetCorrectionExcluded(i, excluded);
}

// A rate of zero or less is replaced by 48000, because CopyDesignParameters divides by it to
// convert samples to milliseconds.
CDesignCorrections::CDesignCorrections(ISpkrEQDesign* design, int mode, float sampleRate,
                                       DesignCorrectionState& state, IDesignCorrectionHost& host)
    : m_pDesign(design), m_nMode(mode), m_fSampleRate(sampleRate > 0 ? sampleRate : 48000.0f),
      m_state(state), m_host(host)
{
}

// The suggestion is also kept in the state, where StoreCorrections picks it up for the next set
// and clears it after use. Without a design the name comes back empty.
void CDesignCorrections::GetNewSetName(std::string& name)
{
    m_state.pendingSetName.clear();
    if (m_pDesign) {
        com::ComPtr<ISpkrCorrectionGroups> sets;
        ThrowIfFailed(m_pDesign->get_SpkrCorrectionGroups(sets.Put()));
        MakeUniqueItemName(sets.Get(), &m_state.pendingSetName, 0);
    }
    name = m_state.pendingSetName;
}

// Overwrites a correction, new or existing, with one speaker's results and the design's current
// settings. A failing call throws at once, so the values written before it remain while the views
// are not told.
void CDesignCorrections::CopyDesignParameters(ICorrection* correction, int speaker,
                                              IDesignSpeakerResults& results)
{
    if (!correction || !m_pDesign)
        throw _com_error(E_POINTER);
    PutArray(correction, &ICorrection::put_Data, results.GetSpeakerCorrection(speaker));
    // The calibrated response belongs to the previous filters, so it is cleared; OnCalibratedReady
    // stores a new one.
    ThrowIfFailed(correction->put_Data2(com::ComVariant()));
    ThrowIfFailed(correction->put_Timestamp(com::CurrentLocalDate()));
    ThrowIfFailed(correction->put_SampleRate(static_cast<LONG>(results.GetSampleRate())));

    const float fs = m_fSampleRate;
    const float actDelay = results.GetSpeakerActDelay(speaker);
    // The latency is in samples and the delay in milliseconds. 480 samples at 48000 are 10 ms, and
    // with an actual delay of 2 ms the value stored is 12.
    ThrowIfFailed(correction->put_ActDelay(
        static_cast<float>(m_state.crossoverLatency) * 1000.0f / fs + actDelay));
    // Two channels for bi-amp, three for tri-amp and one for other modes. With one channel the
    // driver delays are not added.
    const int channels = m_nMode == kDesignBiAmp ? 2 : m_nMode == kDesignTriAmp ? 3 : 1;
    for (int i = 1; i <= channels; ++i) {
        float delay = actDelay;
        if (channels > 1) {
            // A design without a crossover result yet has no driver delays: none is added.
            const int role = GetDesignDriverRole(m_nMode, i - 1);
            const int count = m_state.driverDelays.IsEmpty()
                                  ? 0
                                  : m_state.driverDelays.Size(1) * m_state.driverDelays.Size(2);
            // Roles count from 0 and the array from 1, so role 1 needs at least two entries. Only
            // the real part is used: 24 samples at 48000 add 0.5 ms.
            if (role + 1 <= count)
                delay += static_cast<float>(m_state.driverDelays.GetAt(role + 1).re) * 1000.0f / fs;
        }
        ThrowIfFailed(correction->put_FiltChanDelayMs(static_cast<SHORT>(i), delay));
    }
    ThrowIfFailed(correction->put_ActGDError(results.GetSpeakerActGDError(speaker)));
    ThrowIfFailed(correction->put_ActMagError(results.GetSpeakerActMagError(speaker)));
    // In subwoofer mode the scale from the results is not used and 1 is stored.
    ThrowIfFailed(correction->put_CorrectionScale(
        m_nMode == kDesignSubwoofer ? 1.0f : results.GetSpeakerCorrectionScale(speaker)));
    ThrowIfFailed(correction->put_MeasureScale(results.GetSpeakerTotalScale(speaker)));
    ThrowIfFailed(correction->put_MeasureTweak(results.GetSpeakerScale(speaker)));

    ISpkrEQDesign* d = m_pDesign;
    // The settings are written to the correction itself, so it records what it was designed with.
    CopyTable(d, &ISpkrEQDesign::get_LimitData, correction, &ICorrection::put_LimitData);
    CopyTable(d, &ISpkrEQDesign::get_CrossoverData, correction, &ICorrection::put_CrossoverData);
    CopyProperty(d, &ISpkrEQDesign::get_MaxDelay, correction, &ICorrection::put_MaxDelay);
    CopyProperty(d, &ISpkrEQDesign::get_GDTol, correction, &ICorrection::put_GDTol);
    CopyProperty(d, &ISpkrEQDesign::get_MaxOffset, correction, &ICorrection::put_MaxOffset);
    CopyProperty(d, &ISpkrEQDesign::get_MagTol, correction, &ICorrection::put_MagTol);
    CopyProperty(d, &ISpkrEQDesign::get_CrossoverMethod, correction,
                 &ICorrection::put_CrossoverMethod);
    CopyProperty(d, &ISpkrEQDesign::get_MeasSmooth, correction, &ICorrection::put_MeasSmooth);
    CopyProperty(d, &ISpkrEQDesign::get_LmtSmooth, correction, &ICorrection::put_LmtSmooth);
    CopyProperty(d, &ISpkrEQDesign::get_MeasSmoothMethod, correction,
                 &ICorrection::put_MeasSmoothMethod);
    CopyProperty(d, &ISpkrEQDesign::get_MinphaseSmooth, correction,
                 &ICorrection::put_MinphaseSmooth);

    // The window is the design's as seen from the aligned impulse.
    const float align = results.GetSpeakerAlignDelay(speaker);
    FLOAT start = 0, end = 0;
    ThrowIfFailed(d->get_MeasureStart(&start));
    ThrowIfFailed(d->get_MeasureEnd(&end));
    // Neither end may become negative. With a start of 10, an end of 60 and an alignment of 12,
    // the window stored is 0 to 48.
    ThrowIfFailed(correction->put_MeasureStart(std::max(0.0f, start - align)));
    ThrowIfFailed(correction->put_MeasureEnd(std::max(0.0f, end - align)));

    // Sent last, when the correction holds its complete new contents.
    m_host.UpdateWorkspaceViews(kHintCorrectionChanged, correction);
}

// Errors are caught inside, so the charts are enabled and the update is ended after a failed store
// too. The lock covers only the storing and is released before that.
void CDesignCorrections::OnCorrectionsReady(IDesignSpeakerResults* results)
{
    m_host.BeginUpdate();
    m_host.DisableCorrectionCharts();
    bool tabAdded = false;
    if (m_pDesign && results) {
        CSingleLock lock(&CDesignSpkrProcess::SpkrProcessLock(), TRUE);
        try {
            StoreCorrections(*results, tabAdded);
        } catch (...) {
            // What was stored so far stays; the views show it below.
        }
    }
    m_host.EnableCorrectionCharts();
    m_host.EndUpdate();
    // When a tab was added, StoreCorrections has already sent this hint.
    if (!tabAdded)
        m_host.UpdateAllViews(kHintDesignChanged);
}

// Measurements are handled one by one, so an error keeps those already done. tabAdded is an output
// by reference because the caller needs it even when this method throws.
void CDesignCorrections::StoreCorrections(IDesignSpeakerResults& results, bool& tabAdded)
{
    com::ComPtr<ISpkrCorrectionGroups> sets;
    ThrowIfFailed(m_pDesign->get_SpkrCorrectionGroups(sets.Put()));
    LONG count = 0;
    ThrowIfFailed(sets->get_Count(&count));

    com::ComPtr<ISpkrCorrectionGroup> target;
    bool reuse = false;
    if (count > 0) {
        ThrowIfFailed(sets->get_Item(count, target.Put()));
        // Only the last set is considered, and it is reused if it is empty or if the state asks
        // for it. If three sets exist and the last has links, a fourth is made unless reuse is
        // requested.
        reuse = LinkCount(target.Get()) == 0 || m_state.reuseLastSet;
    }
    const bool newSet = !reuse;
    if (newSet) {
        std::string name = m_state.pendingSetName;
        // GetNewSetName is only called when no name is waiting from an earlier call.
        if (name.empty())
            GetNewSetName(name);
        target = nullptr;
        ThrowIfFailed(sets->Add(com::ComBstr(com::Utf16FromUtf8(name)), target.Put()));
        m_state.pendingSetName.clear();
        // Read again because the slot follows from the number of sets, which has just grown.
        ThrowIfFailed(sets->get_Count(&count));
    }
    // Slots 0 to 6 belong to the fixed charts, so the first set gets slot 7 and the fourth slot
    // 10.
    const int slot = static_cast<int>(count) + 6;

    for (int i = 0; i < results.GetSpeakerCount(); ++i) {
        // The speaker list also contains corrections being shown; only measurements are given new
        // ones.
        if (results.IsSpeakerCorrection(i))
            continue;
        const auto measurement = com::QueryAs<IMeasurement>(results.GetSpeakerItem(i).Get());
        // A speaker the design produced no filters for keeps what its correction holds.
        if (!measurement || results.GetSpeakerCorrection(i).IsEmpty())
            continue;
        const auto corrections = CorrectionsOf(measurement.Get());
        if (reuse) {
            // With a reused set, a correction already made for this measurement is overwritten in
            // place, so no duplicate is created and nothing is added to the plots. Measurements
            // without one continue below.
            if (const auto found = FindCorrectionOf(target.Get(), measurement.Get())) {
                CopyDesignParameters(found.Get(), i, results);
                continue;
            }
        }
        std::string name;
        MakeUniqueItemName(corrections.Get(), &name, 0);
        com::ComPtr<ICorrection> correction;
        ThrowIfFailed(corrections->Add(com::ComBstr(com::Utf16FromUtf8(name)), measurement.Get(),
                                       correction.Put()));
        // The data goes in before AddItem, so the correction is complete when the host takes it
        // up.
        CopyDesignParameters(correction.Get(), i, results);
        if (newSet && !m_host.HasChart(slot))
            m_host.CreateCorrectionChart(slot, target.Get());
        m_host.AddItem(correction.Get());
        // Happens once, at the first correction of a new set, so no tab appears if nothing is
        // stored. The views are updated before the tab is added.
        if (newSet && !tabAdded && m_host.IsFrameOpen()) {
            m_host.UpdateAllViews(kHintDesignChanged);
            m_host.AddChartTab(slot);
            tabAdded = true;
        }
        if (m_host.IsFrameOpen())
            m_host.ShowChartStep(slot);
    }
}

// Only corrections that the host already plots are updated. An error ends the loop without the
// final hint, though corrections handled before it keep their new data.
void CDesignCorrections::OnCalibratedReady(IDesignSpeakerResults* results)
{
    if (!results)
        return;
    // Held until the method returns, so the results cannot be replaced between reading a speaker
    // and excluding it, if the process honours the same lock.
    CSingleLock lock(&CDesignSpkrProcess::SpkrProcessLock(), TRUE);
    try {
        for (int i = 0; i < results->GetSpeakerCount(); ++i) {
            const TInstancePtr<CPelmCube> cube = results->GetSpeakerCube(i);
            const auto correction = com::QueryAs<ICorrection>(results->GetSpeakerItem(i).Get());
            if (!correction || !results->IsSpeakerCorrection(i) ||
                !m_host.IsCorrectionPlotted(correction.Get()))
                continue;
            const CMklArray display = results->GetSpeakerDisplay(i);
            // Without a calibrated curve, neither the plot nor the stored response is touched.
            if (display.IsEmpty())
                continue;
            m_host.RevealCalibrated(correction.Get());
            if (cube)
                cube->SetArrays(display, results->GetSampleRate());

            GUID id{};
            com::ComPtr<IMeasurement> measurement;
            ThrowIfFailed(correction->get_Measurement(measurement.Put()));
            if (measurement) {
                com::ComBstr text;
                ThrowIfFailed(measurement->get_ID(text.Put()));
                if (!IdFromText(&id, com::Utf8FromBstr(text.Get()).c_str()))
                    id = GUID{};
            }
            // Two speakers are involved: i is the correction, source the measurement it was made
            // from. The stored response is that of the measurement, and the correction is then
            // excluded. If the measurement is not among the speakers, neither step is done.
            const int source = results->FindSpeakerById(id);
            if (source >= 0) {
                PutArray(correction.Get(), &ICorrection::put_Data2,
                         results->GetSpeakerResponse(source));
                results->SetCorrectionExcluded(i, 1);
            }
        }
    } catch (...) {
        return;
    }
    m_host.UpdateAllViews(kHintCalibrated);
}
