/*
 * Holds the state the speaker measuring wizard's pages share and runs the measuring process for
 * them. The pages fill in the signal, microphone and speaker fields; a Select method sets the
 * output mask and high-pass limit for one driver; StartMeasurement then freezes all of it into a
 * MeasureRequest and starts a new process. Stage, progress and result are read back from that
 * process until the next start replaces it. The class also decides which page follows which,
 * writes the experiment, and on closing removes configurations and speakers that were added but
 * not measured.
 */
#include "measure/SpkrMeasureWizModel.h"

#include "DataModelLookups.h"

#include "pelmo/classes/CorrectionInterfaces.h"
#include "shell/TestSignals.h"

#include "device/IOManagerBar.h"
#include "link/BoxInfo.h"
#include "shell/BoxMode.h"
#include "shell/ComError.h"
#include "shell/MatrixConvert.h"
#include "shell/MessageSink.h"
#include "shell/SmallHelpers.h"

#include "com/Bstr.h"
#include "com/Variant.h"
#include "common/SorvanException.h"

#include <cmath>
#include <utility>

// The one open wizard, set by the constructor and cleared by the destructor. CanLaunch refuses a
// second one while it is set.
CSpkrMeasureWizModel* CSpkrMeasureWizModel::s_pOpen = nullptr;

namespace {

// Gives 0 for a null configuration, and RememberSettings may store that 0. The parameter page
// reads a stored 0 as no configuration to restore.
LONG ConfigIdOf(IConfig* config)
{
    LONG id = 0;
    if (config != nullptr)
        ThrowIfFailed(config->get_ConfigID(&id));
    return id;
}

// The page `t` Next or Back passes over.
bool Skipped(const CSpkrMeasureWizModel& sheet, int t, bool forward)
{
    // The viewer finish page is shown only going forward and only with viewer items. The warning
    // page is shown only without a link. The frequency page is for bi-amp and tri-amp, but it is
    // also kept while no configuration is chosen.
    switch (t) {
    case kPageViewerFinish:
        return !forward || !sheet.m_bHasViewerItems;
    case kPageWarning:
        return sheet.Host().IsLinkConnected();
    case kPageFreq: {
        if (!sheet.m_pConfig)
            return false;
        const LONG id = sheet.ConfigID();
        return id != PQ_BIAMP && id != PQ_TRIAMP;
    }
    case kPageLevel:
        return sheet.m_bSkipLevel != 0;
    default:
        return false;
    }
}

} // namespace

// A null cfgDoc marks the document as the wizard's own through m_bOwnsCfgDoc.
CSpkrMeasureWizModel::CSpkrMeasureWizModel(ISpkrMeasureHost& host, ISubDocument* cfgDoc)
    : m_pCfgDoc(cfgDoc), m_bOwnsCfgDoc(cfgDoc == nullptr ? 1 : 0), m_host(host)
{
    CContextScope lock(*this);
    m_Settings = m_host.ReadSettings();
    m_bPause = m_Settings.bPausMeas;
    try {
        // A failure here is reported but does not stop the wizard from opening, so later users of
        // m_pSpecifications must allow for it being empty.
        m_pSpecifications = m_host.GetSpecifications();
    } catch (const _com_error&) {
        m_host.ReportError(std::current_exception());
    } catch (...) {
        m_host.Warning(IDS_DATABASE_QUERY_FAILED, kDatabaseQueryFailed, MB_OK);
    }
    s_pOpen = this;
    // An idle process stands in until the first start, because GetResult, LastRequest,
    // ResetProcess and QuietMeasurementPrompt throw when there is none.
    m_pProcess = MakeIdleProcess();
}

// The comparison keeps this object from clearing the pointer when it names another wizard.
// RemoveUnmeasured catches the failures of each removal itself, so one that fails does not stop
// the rest.
CSpkrMeasureWizModel::~CSpkrMeasureWizModel()
{
    if (s_pOpen == this)
        s_pOpen = nullptr;
    RemoveUnmeasured();
    LeaveAll();
}

TInstancePtr<CMeasurePrcss> CSpkrMeasureWizModel::MakeIdleProcess() const
{
    return TInstancePtr<CMeasurePrcss>(new CMeasurePrcss(MeasureRequest{}));
}

// Builds the path flags from the bar's selections. The microphone sets the analog input flag as
// well as its own: source 9 with output 1 gives MICIN, ANIN and DIGOUT together. An unlisted
// source or output adds no flag.
int CSpkrMeasureWizModel::IOConfigOf(IIOManagerBar& bar)
{
    int path = 0;
    switch (bar.GetInputSource()) {
    case 0: // Analog 1
    case 8: // Auto
        path = PQ_IOCFG_ANIN;
        break;
    case 9: // Microphone
        path = PQ_IOCFG_MICIN | PQ_IOCFG_ANIN;
        break;
    default:
        break;
    }
    const int output = bar.GetOutputSelection();
    if (output == 0)
        path |= PQ_IOCFG_ANOUT;
    else if (output == 1)
        path |= PQ_IOCFG_DIGOUT;
    return path;
}

bool CSpkrMeasureWizModel::CanLaunch(ISpkrMeasureHost& host)
{
    return s_pOpen == nullptr && host.CachedBoxInfo().GetHardwareVersion() != kNoMeasureHardware;
}

DWORD CSpkrMeasureWizModel::OutputBit(int output) const
{
    return GetChannelBit(output, &m_host.CachedBoxInfo());
}

LONG CSpkrMeasureWizModel::ConfigID() const
{
    return ConfigIdOf(m_pConfig.Get());
}

// Gives 0 when the model has no matching configuration in the catalogue, as with a typed-in model.
// SelectWoofer then falls back to the first pair of outputs.
LONG CSpkrMeasureWizModel::ModelConfigID() const
{
    LONG id = 0;
    if (m_pModelConfig)
        ThrowIfFailed(m_pModelConfig->get_ConfigID(&id));
    return id;
}

// Only the left and right positions choose an output; with any other position the mask keeps its
// earlier value. The parameter page resets the position to -1 on each configuration change, so one
// must be chosen before a pass.
void CSpkrMeasureWizModel::SelectTweeter()
{
    CContextScope lock(*this);
    m_fHighPassFreq = m_fTweeterLimit;
    m_bHighPass = m_bTweeterFilter;
    if (m_nPosition == kPositionLeft)
        m_nOutputMask = static_cast<int>(OutputBit(4));
    else if (m_nPosition == kPositionRight)
        m_nOutputMask = static_cast<int>(OutputBit(5));
}

// The woofer's limit is stored but the high-pass is switched off, so BuildRequest passes the
// frequency on without asking for the filter.
void CSpkrMeasureWizModel::SelectWoofer()
{
    CContextScope lock(*this);
    m_fHighPassFreq = m_fWooferLimit;
    m_bHighPass = 0;
    // A bi-amp speaker's woofer is its second pair of outputs; the first carries a subwoofer.
    const bool biAmp = ModelConfigID() == PQ_BIAMP;
    if (m_nPosition == kPositionLeft)
        m_nOutputMask = static_cast<int>(OutputBit(biAmp ? 2 : 0));
    else if (m_nPosition == kPositionRight)
        m_nOutputMask = static_cast<int>(OutputBit(biAmp ? 3 : 1));
}

// Uses outputs 2 and 3, the pair that a bi-amp woofer and a full-range speaker also use.
void CSpkrMeasureWizModel::SelectMidrange()
{
    CContextScope lock(*this);
    m_fHighPassFreq = m_fMidLimit;
    m_bHighPass = m_bMidFilter;
    if (m_nPosition == kPositionLeft)
        m_nOutputMask = static_cast<int>(OutputBit(2));
    else if (m_nPosition == kPositionRight)
        m_nOutputMask = static_cast<int>(OutputBit(3));
}

// An unsuitable position clears the mask here, where the other Select methods leave the previous
// one standing.
void CSpkrMeasureWizModel::SelectSub()
{
    CContextScope lock(*this);
    m_fHighPassFreq = m_fWooferLimit;
    m_bHighPass = 0;
    if (m_nPosition == kPositionMono)
        m_nOutputMask = static_cast<int>(OutputBit(0));
    else if (m_nPosition == kPositionRightSub)
        m_nOutputMask = static_cast<int>(OutputBit(1));
    else
        m_nOutputMask = 0;
}

// Mono counts as left and the right-sub position as right. The high-pass limit is left as it was,
// which has no effect on the filter while m_bHighPass is 0.
void CSpkrMeasureWizModel::SelectFullRange()
{
    CContextScope lock(*this);
    m_bHighPass = 0;
    if (m_nPosition == kPositionLeft || m_nPosition == kPositionMono)
        m_nOutputMask = static_cast<int>(OutputBit(2));
    else if (m_nPosition == kPositionRightSub || m_nPosition == kPositionRight)
        m_nOutputMask = static_cast<int>(OutputBit(3));
}

// Copies the sheet's settings into a request, so fields changed later do not reach a pass already
// started. The output mask and high-pass fields must have been set by a Select method first. It
// reads the device, microphone and bar through the host and throws if a COM call fails;
// StartMeasurement catches that.
MeasureRequest CSpkrMeasureWizModel::BuildRequest(int bManualLevel)
{
    const CBoxInfo& info = m_host.CachedBoxInfo();
    MeasureRequest request;
    request.levelRun = bManualLevel != 0;
    request.inputMask = 1;
    request.outputMask = static_cast<unsigned>(m_nOutputMask);
    // Forced only when the signal was interrupted and the device cannot report its source type
    // reliably.
    request.forceSignal = m_bSignalInterrupted != 0 && info.IsGetSrcTypeReliable() == 0;
    // The sheet keeps the signal's resource id, as the experiment stores it; the device is told
    // its identity word, which leaves bit 0x20 to mark a signal the pass filtered.
    request.signalId = static_cast<int>(TestSignalIdentity(static_cast<UINT>(m_nSignalId)));
    request.averages = m_nAverages;
    request.quiet = m_bQuiet != 0;
    // The samples are copied, so the request does not depend on m_pSignal. Without a signal the
    // vector stays empty.
    if (m_pSignal != nullptr && m_nSignalLength > 0)
        request.signal.assign(m_pSignal, m_pSignal + m_nSignalLength);
    request.sampleRate = static_cast<int>(m_fSampleRate);
    request.highPassFreq = m_fHighPassFreq;
    request.useProfile = m_bUseProfile != 0;
    // A limit of 0 turns the filter off even when the flag is set.
    request.highPass = m_fHighPassFreq != 0.0f && m_bHighPass != 0;
    request.applyFilter = m_bApplyFilter != 0;
    request.wantDelay = true;
    request.wantReflection = true;
    request.micHeight = m_fMicHeight;
    request.micDistance = m_fMicDistance;
    request.profile = m_nProfile;
    request.compressedSignal = m_bCompressedSignal != 0;
    request.paraMeasure = m_bParaMeasure != 0;
    request.option100 = m_bOption100 != 0;
    request.option200 = m_bOption200 != 0;
    request.zefImage = info.IsZvA() != 0;

    if (m_pSpecifications)
        ThrowIfFailed(m_pSpecifications->put_SafeArrayType(5));
    // A single 1.0 at the measuring rate is the response used when no microphone is selected or
    // its data is unusable.
    request.micData = numrt::Array(1.0);
    request.micSampleRate = request.sampleRate;
    if (const com::ComPtr<IMicrophone> microphone = m_host.GetSelectedMicrophone()) {
        LONG method = 0, delay = 0;
        float scale = 1.0f;
        ThrowIfFailed(microphone->get_CalibrationMethod(&method));
        ThrowIfFailed(microphone->get_Delay(&delay));
        ThrowIfFailed(microphone->get_Scale(&scale));
        request.micCalMethod = static_cast<int>(method);
        request.micDelay = static_cast<int>(delay);
        request.micScale = scale;
        com::ComVariant data;
        ThrowIfFailed(microphone->get_Data(&data));
        numrt::Array response;
        // Data that is not an array leaves the response empty and leads to the warning below.
        if ((data.vt & VT_ARRAY) != 0)
            SafeArrayToMatlab(data, response);
        if (!response.isEmpty()) {
            LONG rate = 0;
            ThrowIfFailed(microphone->get_SampleRate(&rate));
            request.micData = response;
            request.micSampleRate = static_cast<int>(rate);
        } else {
            // The pass still goes ahead with the 1.0 response, while the method, delay and scale
            // read above stay in the request.
            m_host.Warning(IDS_INVALID_MIC_RESPONSE, kInvalidMicResponse, MB_OK);
        }
    }
    if (m_bApplyFilter)
        request.measFilter = m_Filter;

    const int path = IOConfigOf(m_host.Bar());
    // Kept in the sheet as well, so the path used by the latest request can be read after the pass
    // has started.
    m_nIOConfig = path;
    request.ioConfig = path;
    return request;
}

// Replaces any running pass with a new one. It does not throw: an error is shown through the host
// and kept in m_bStartFailed, so a caller has to look at that flag or at GetProgress to notice it.
void CSpkrMeasureWizModel::StartMeasurement(int bManualLevel)
{
    CContextScope lock(*this);
    m_bStartFailed = 0;
    try {
        if (m_pProcess && m_pProcess->IsRunning()) {
            // A pass cancelled in stage 0 marks the signal as interrupted. BuildRequest below
            // reads that mark, so it must be set before the new request is built.
            if (m_pProcess->GetStage() == 0)
                m_bSignalInterrupted = 1;
            m_pProcess->Cancel();
        }
        // The old process is let go before the request is built. If BuildRequest throws, no stale
        // process remains and GetStage gives 0.
        m_pProcess = TInstancePtr<CMeasurePrcss>();
        m_pProcess = TInstancePtr<CMeasurePrcss>(new CMeasurePrcss(BuildRequest(bManualLevel)));
        m_pProcess->Start();
    } catch (...) {
        m_host.ReportError(std::current_exception());
        m_bStartFailed = 1;
    }
}

// Cancels like StartMeasurement but puts an idle process in place instead of starting a new pass.
void CSpkrMeasureWizModel::ResetProcess()
{
    if (!m_pProcess)
        throw CSorvanException(CSorvanException::kMissingObject);
    if (m_pProcess->IsRunning()) {
        if (m_pProcess->GetStage() == 0)
            m_bSignalInterrupted = 1;
        m_pProcess->Cancel();
    }
    m_pProcess = MakeIdleProcess();
}

int CSpkrMeasureWizModel::GetStage() const
{
    return m_pProcess ? m_pProcess->GetStage() : 0;
}

// A failed start shows a fixed 25, whatever the stage. Stages above 5 have no progress of their
// own and give 0.
int CSpkrMeasureWizModel::GetProgress(int stage) const
{
    if (m_bStartFailed)
        return 25;
    if (stage > 5 || !m_pProcess)
        return 0;
    return m_pProcess->GetProgress(stage);
}

int CSpkrMeasureWizModel::GetLastError() const
{
    return m_pProcess ? m_pProcess->GetLastError() : 0;
}

bool CSpkrMeasureWizModel::IsProcessRunning() const
{
    return m_pProcess && m_pProcess->IsRunning();
}

bool CSpkrMeasureWizModel::IsLinkLost() const
{
    // The program's poll learns of a silent device only after the pass has failed on it.
    return !m_host.IsLinkConnected() || (m_pProcess && m_pProcess->IsLinkLost());
}

// A lost link takes precedence over the caller's text, since it explains the failure better than
// the general message.
void CSpkrMeasureWizModel::SayPassFailed(UINT id, const char* text)
{
    if (IsLinkLost())
        m_host.Message(IDS_LINK_NOT_DETECTED, kLinkNotDetected, MB_OK);
    else
        m_host.Message(id, text, MB_OK);
}

// The result belongs to the current process, which StartMeasurement and ResetProcess replace. Copy
// what is needed before starting the next pass, as the measuring page does.
const MeasureResult& CSpkrMeasureWizModel::GetResult() const
{
    if (!m_pProcess)
        throw CSorvanException(CSorvanException::kMissingObject);
    return m_pProcess->GetResult();
}

const MeasureRequest& CSpkrMeasureWizModel::LastRequest() const
{
    if (!m_pProcess)
        throw CSorvanException(CSorvanException::kMissingObject);
    return m_pProcess->GetRequest();
}

// Overwritten by each pass, so after a run over several drivers these fields describe the last
// one.
void CSpkrMeasureWizModel::TakePassResults()
{
    const MeasureResult& result = GetResult();
    m_fDelayMs = result.delayMs;
    m_fReflectionMs = result.reflectionMs;
    m_fVolumeDb = result.volumeDb;
}

// Passes of 42 and then 38 dB leave a minimum of 38, a maximum of 42 and a last value of 38. Call
// it once per finished pass, after ResetSNRStats at the start of the run.
void CSpkrMeasureWizModel::UpdateSNRStats()
{
    m_fLastSNR = GetResult().snr;
    m_fMinSNR = std::min(m_fMinSNR, m_fLastSNR);
    m_fMaxSNR = std::max(m_fMaxSNR, m_fLastSNR);
}

void CSpkrMeasureWizModel::ResetSNRStats()
{
    m_fMinSNR = FLT_MAX;
    m_fMaxSNR = FLT_MIN;
}

void CSpkrMeasureWizModel::MuteAll()
{
    m_host.Bar().MuteAll();
}

// Both kinds of polling are suspended before the message and resumed in the reverse order after
// it. The event stays reset while the message is up and is set once the user has answered.
void CSpkrMeasureWizModel::QuietMeasurementPrompt()
{
    if (!m_pProcess)
        throw CSorvanException(CSorvanException::kMissingObject);
    IIOManagerBar& bar = m_host.Bar();
    bar.SuspendPolling(true);
    m_host.SuspendLinkPoll(true);
    m_pProcess->m_QuietEvent.ResetEvent();
    m_host.Message(0, kQuietMeasurementPrompt, MB_OK);
    m_pProcess->m_QuietEvent.SetEvent();
    m_host.SuspendLinkPoll(false);
    bar.SuspendPolling(false);
}

// Adds an experiment under the wizard's name and fills in the set-up. Any failure, a missing
// project included, is turned into false without a message, so the caller has to tell the user.
bool CSpkrMeasureWizModel::WriteExperiment()
{
    bool suspended = false;
    try {
        if (!m_pProject)
            throw CSorvanException(CSorvanException::kMissingObject);
        com::ComPtr<IExperiments> experiments;
        ThrowIfFailed(m_pProject->get_Experiments(experiments.Put()));
        const com::ComBstr name(com::Utf16FromUtf8(m_strName));
        // The false and true calls form a pair around the filling; the flag tells the handler
        // whether the second call is still owed.
        m_host.SuspendProjectEvents(false);
        suspended = true;
        m_pExperiment = nullptr;
        ThrowIfFailed(experiments->Add(name, m_pExperiment.Put()));
        ThrowIfFailed(m_pExperiment->put_AverageOver(m_nAverages));
        ThrowIfFailed(m_pExperiment->put_SignalType(m_nSignalId));
        ThrowIfFailed(m_pExperiment->put_MicAngle(m_fMicAngle));
        ThrowIfFailed(m_pExperiment->put_MicDistance(m_fMicDistance));
        ThrowIfFailed(m_pExperiment->put_MicHeight(m_fMicHeight));
        ThrowIfFailed(m_pExperiment->put_MidrangeFreq(m_fMidLimit));
        ThrowIfFailed(m_pExperiment->put_TweeterFreq(m_fTweeterLimit));
        ThrowIfFailed(m_pExperiment->put_WooferFreq(m_fWooferLimit));
        ThrowIfFailed(
            m_pExperiment->put_MicSerialNo(com::ComBstr(com::Utf16FromUtf8(m_strMicSerialNo))));
        ThrowIfFailed(
            m_pExperiment->put_KwtSerialNo(com::ComBstr(com::Utf16FromUtf8(m_strKwtSerialNo))));
        // Cleared before the call, so that an exception from it does not make the handler repeat
        // it.
        suspended = false;
        m_host.SuspendProjectEvents(true);
        // Sets the name Add was already given, now that the pair is closed and the other fields
        // are filled.
        ThrowIfFailed(m_pExperiment->put_Name(name));
        return true;
    } catch (...) {
        if (suspended)
            m_host.SuspendProjectEvents(true);
        return false;
    }
}

// Objects noted here are candidates for RemoveUnmeasured, which deletes them again if they end up
// empty.
void CSpkrMeasureWizModel::NoteAdded(ISpeakerEQ* speaker)
{
    m_addedSpeakers.emplace_back(speaker);
}

void CSpkrMeasureWizModel::NoteAdded(ISpkrEQConfig* config)
{
    m_addedConfigs.emplace_back(config);
}

namespace {

// Compares by COM identity, since two pointers to one object may differ. The collection counts
// from 1, so the item found at index 0 is removed as 1. An item that is not a member is passed
// over quietly.
template <class Collection, class Item> void RemoveMember(Collection* collection, Item* item)
{
    const std::vector<com::ComPtr<Item>> members = CollectionItems<Collection, Item>(collection);
    for (std::size_t i = 0; i < members.size(); ++i)
        if (com::IsSameObject(members[i].Get(), item)) {
            ThrowIfFailed(collection->Remove(static_cast<LONG>(i + 1)));
            return;
        }
}

// Corrections count as content too, so a configuration that has one but no measurements is kept.
bool HoldsNothing(ISpkrEQConfig* config)
{
    com::ComPtr<IMeasurements> measurements;
    com::ComPtr<ICorrections> corrections;
    ThrowIfFailed(config->get_Measurements(measurements.Put()));
    ThrowIfFailed(config->get_Corrections(corrections.Put()));
    return CountOf(measurements.Get()) == 0 && CountOf(corrections.Get()) == 0;
}

} // namespace

// Deletes the noted objects that are still empty and returns the collections that lost a member,
// with a collection listed once per removal. Both lists are emptied as they are taken over, so a
// second call, such as the destructor's, finds nothing left to do.
std::vector<com::ComPtr<IUnknown>> CSpkrMeasureWizModel::RemoveUnmeasured()
{
    std::vector<com::ComPtr<IUnknown>> changed;
    // Configurations first: a speaker added for the run goes once it has none left.
    for (const com::ComPtr<ISpkrEQConfig>& config : std::exchange(m_addedConfigs, {})) {
        try {
            com::ComPtr<ISpkrEQConfigs> parent;
            if (!HoldsNothing(config.Get()) || FAILED(config->get_Parent(parent.Put())) || !parent)
                continue;
            RemoveMember(parent.Get(), config.Get());
            changed.emplace_back(parent.Get());
        } catch (...) {
            // Closing goes on; the configuration stays.
        }
    }
    for (const com::ComPtr<ISpeakerEQ>& speaker : std::exchange(m_addedSpeakers, {})) {
        try {
            com::ComPtr<ISpkrEQConfigs> configs;
            com::ComPtr<ISpeakerEQs> parent;
            ThrowIfFailed(speaker->get_SpkrEQConfigs(configs.Put()));
            // Counted after the loop above: a new speaker whose single new configuration was just
            // removed has 0 left and goes as well.
            if (CountOf(configs.Get()) != 0 || FAILED(speaker->get_Parent(parent.Put())) || !parent)
                continue;
            RemoveMember(parent.Get(), speaker.Get());
            changed.emplace_back(parent.Get());
        } catch (...) {
        }
    }
    return changed;
}

// Tries the following pages in order until one is not skipped; -1 means there is none.
int CSpkrMeasureWizModel::NextTarget(int page) const
{
    for (int t = page + 1; t < kSpkrMeasurePageCount; ++t)
        if (!Skipped(*this, t, true))
            return t;
    return -1;
}

int CSpkrMeasureWizModel::PrevTarget(int page) const
{
    int t = page - 1;
    // The finish page's "More" measures the next speaker with the same set-up.
    if (page == kPageFinish && m_bSkipLevel)
        return kPageSerial;
    for (; t >= 0; --t)
        if (!Skipped(*this, t, false))
            return t;
    return -1;
}

// True only when the link state differs from the last poll, so callers can redraw on change alone.
// Any change, up or down, also clears m_bFaderReset.
bool CSpkrMeasureWizModel::PollLink()
{
    const int connected = m_host.IsLinkConnected() ? 1 : 0;
    if (connected == m_nLinkState)
        return false;
    m_nLinkState = connected;
    m_bLinkUp = connected;
    m_bFaderReset = 0;
    return true;
}

std::string CSpkrMeasureWizModel::MetersButtonText() const
{
    return m_host.Bar().IsWindowShown() ? kHideMeters : kShowMeters;
}

// The text is read after the toggle, so it names what the next click will do.
std::string CSpkrMeasureWizModel::ToggleMeters()
{
    m_host.Bar().ToggleWindow();
    return MetersButtonText();
}

bool CSpkrMeasureWizModel::IsMicGainOn() const
{
    return m_host.Bar().IsMicGainOn() != FALSE;
}

com::ComPtr<IMicrophone> CSpkrMeasureWizModel::GetSelectedMicrophone() const
{
    return m_host.GetSelectedMicrophone();
}

// Does nothing until the parameter page has been accepted, so a cancelled wizard does not
// overwrite the last values. The settings are read afresh, which preserves every field not
// assigned here.
void CSpkrMeasureWizModel::RememberSettings()
{
    if (!m_bParamsAccepted)
        return;
    SpkrMeasureSettings settings = m_host.ReadSettings();
    // Gives an empty text for a null item or a failed read. The parameter page takes an empty
    // identifier as nothing to restore.
    const auto idOf = [](auto* item) {
        std::string text;
        if (item == nullptr)
            return text;
        try {
            BSTR id = nullptr;
            if (SUCCEEDED(item->get_ID(&id))) {
                text = com::Utf8FromBstr(id);
                SysFreeString(id);
            }
        } catch (...) {
        }
        return text;
    };
    settings.strLastManufPQID = idOf(m_pManufacturer.Get());
    settings.strLastModelPQID = idOf(m_pModel.Get());
    settings.fLastMeasureDistance = m_fMicDistance;
    settings.fLastMeasureHeight = m_fMicHeight;
    // The parameter page works in whole degrees, so the fraction is dropped: 22.5 is kept as 22.
    settings.fLastMeasureAngle = std::trunc(m_fMicAngle);
    settings.nLastAveNumSel = AveragesToIndex(m_nAverages);
    // If the id cannot be read, the previously stored configuration stays and the other settings
    // are still written.
    try {
        settings.nActiveConfig = static_cast<int>(ConfigID());
    } catch (...) {
    }
    settings.bFastMeasure = m_bCompressedSignal;
    settings.bMeasure96k = m_b96k;
    settings.bParaMeasure = m_bParaMeasure;
    m_host.WriteSettings(settings);
}
