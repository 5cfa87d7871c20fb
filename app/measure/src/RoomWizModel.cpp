/*
 * Runs a room measurement from the chosen parameters to the stored result. AcceptParams fixes
 * room, signal and sample rate and builds the channel list, which the user's ticks then narrow.
 * The measuring page works through the selected channels, one pass per timer-driven round, and
 * files each response in its channel record. The acceptance page joins those responses into a
 * matrix for display, and StorePosition writes them to the project. The page models all refer to
 * one sheet, whose channel records carry the data between them.
 */
#include "measure/RoomWizModel.h"

#include "DataModelLookups.h"

#include "device/BoxCfgBankName.h"
#include "device/BoxCfgDocModel.h"
#include "device/IOManagerBar.h"
#include "link/BoxInfo.h"
#include "shell/BoxMode.h"
#include "shell/ComError.h"
#include "shell/DataModelHelpers.h"
#include "shell/MatrixConvert.h"
#include "shell/MessageSink.h"
#include "shell/NumericLock.h"
#include "shell/SmallHelpers.h"

#include "com/Bstr.h"
#include "com/SafeArray.h"
#include "mfc/Archive.h"

#include <cstdio>
#include <cstring>

CRoomWizModel* CRoomWizModel::s_pRoomWiz = nullptr;

namespace {

constexpr char kInitialising[] = "Initializing measurement";
constexpr char kMeasuringFormat[] = "Measuring %s";
constexpr char kRetrieving[] = "Retrieving data";
constexpr char kCalculating[] = "Calculating impulse response";
constexpr int kStepsPerRecord = 4;

std::string Printf(const char* format, const std::string& text)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, text.c_str());
    return buffer;
}

bool IsMonoSub(int mode)
{
    return mode == PQ_BM_BIAMPMONO || mode == PQ_BM_FULLRANGEMONO;
}

std::string IdOf(_Collectable* item)
{
    com::ComBstr id;
    ThrowIfFailed(item->get_ID(id.Put()));
    return com::Utf8FromBstr(id.Get());
}

} // namespace

CRoomWizModel::CRoomWizModel(ISpkrMeasureHost& host, CBoxCfgDocModel* cfgDoc, bool concurrent)
    : CSpkrMeasureWizModel(host), m_pBoxCfgDoc(cfgDoc), m_bConcurrent(concurrent ? 1 : 0)
{
    CNumericLockScope lock;
    s_pRoomWiz = this;
    if (m_pBoxCfgDoc != nullptr)
        m_nProfile = m_pBoxCfgDoc->GetCurrentProfile();
}

CRoomWizModel::~CRoomWizModel()
{
    CNumericLockScope lock;
    // Only the parametric default is kept; the speaker wizard's remembered set-up is not ours.
    if (m_bParamsAccepted) {
        SpkrMeasureSettings settings = Host().ReadSettings();
        settings.bParaMeasure = m_bParaMeasure;
        Host().WriteSettings(settings);
    }
    // A later model may have taken over the pointer, and then it must stay.
    if (s_pRoomWiz == this)
        s_pRoomWiz = nullptr;
}

bool CRoomWizModel::RoomWizCanLaunch()
{
    return s_pRoomWiz == nullptr && CSpkrMeasureWizModel::Open() == nullptr;
}

// The microphone is checked first, and room support only if that passes. KwtNotConnectedYet skips
// both checks, and an empty checkRoomSupport counts as a pass.
bool CRoomWizModel::LaunchChecks(ISpkrMeasureHost& host,
                                 const std::function<bool()>& checkRoomSupport)
{
    if (host.CachedBoxInfo().KwtNotConnectedYet())
        return true;
    if (!host.CheckMicrophoneInstalled())
        return false;
    return !checkRoomSupport || checkRoomSupport();
}

// Rebuilds the channel records from the current profile's bank and returns how many start out
// selected. Concurrent measuring uses one record per speaker, otherwise there is one per output. A
// COM error or a missing speaker gives 0, the same answer as having no bank.
int CRoomWizModel::BuildChannelList()
{
    m_nSelectedCount = 0;
    if (m_pBoxCfgDoc == nullptr || m_nProfile < 0 || m_nProfile > 4)
        return 0;
    try {
        const com::ComPtr<IBoxCfgBank> bank = m_pBoxCfgDoc->GetBank(m_nProfile);
        if (!bank)
            return 0;
        LONG mode = 0;
        ThrowIfFailed(bank->get_Config(&mode));
        // The concurrent branch writes nothing for the speakers it skips, so without this reset
        // they would keep flags from an earlier build.
        for (RoomChannelInfo& channel : m_Channels) {
            channel.bSelected = channel.bPresent = channel.bEnabled = 0;
            channel.nChannelMask = 0;
            channel.strName.clear();
        }
        const auto speakerMode = [&](int speaker) {
            const com::ComPtr<IBoxCfgSpkr> item = m_pBoxCfgDoc->GetSpeaker(m_nProfile, speaker);
            if (!item)
                ThrowIfFailed(E_FAIL);
            LONG value = 0;
            ThrowIfFailed(item->get_Mode(&value));
            return std::pair(item, value);
        };
        const CBoxInfo* info = &Host().CachedBoxInfo();
        int count = 0;
        if (m_bConcurrent) {
            for (int j = 0; j < 4; ++j) {
                // PQ_BM_TRIAMP leaves records 0 and 3, and the mono modes leave 0, 1 and 3. A
                // record's index stays tied to its speaker, so gaps in the list are normal.
                if ((j == 1 || j == 2) && mode == PQ_BM_TRIAMP)
                    continue;
                if (j == 2 && IsMonoSub(mode))
                    continue;
                RoomChannelInfo& channel = m_Channels[static_cast<std::size_t>(j)];
                channel.nChannelMask = static_cast<int>(GetSpeakerChannelMask(mode, j, info));
                channel.strName = GetSpeakerName(mode, j);
                channel.bPresent = 1;
                if (speakerMode(j).second != PQ_FM_DISABLE) {
                    channel.bSelected = channel.bEnabled = 1;
                    ++count;
                }
            }
        } else {
            for (int i = 0; i < kRoomChannels; ++i) {
                RoomChannelInfo& channel = m_Channels[static_cast<std::size_t>(i)];
                channel.nChannelMask = 1 << i;
                channel.strName = GetOutputName(i) + " (" + GetOutputDriverName(mode, i) + ")";
                channel.bPresent = IsSlotDriverPresent(mode, i) ? 1 : 0;
                if (!channel.bPresent)
                    continue;
                const auto [speaker, filterMode] = speakerMode(GetOutputSpeaker(mode, i));
                LONG tweak = 0;
                const int band = GetSlotBand(mode, OutputToSlot(mode, i));
                // The tweak index counts from 1 while bands count from 0, so band 0 reads tweak 1.
                ThrowIfFailed(speaker->get_FilterTweak(static_cast<SHORT>(band + 1), &tweak));
                // The shared subwoofer's second output is never measured on its own.
                if (filterMode != PQ_FM_DISABLE && tweak != PQ_TWEAK_OFF &&
                    !(i == 1 && IsMonoSub(mode))) {
                    channel.bSelected = channel.bEnabled = 1;
                    ++count;
                }
            }
        }
        m_nSelectedCount = count;
        return count;
    } catch (...) {
        m_nSelectedCount = 0;
        return 0;
    }
}

// The pages call this before StartMeasurement so that the mask is set for the pass. An index out
// of range, such as the -1 that stands for no selection, changes nothing.
void CRoomWizModel::SelectChannel(int index)
{
    if (index < 0 || index >= kRoomChannels)
        return;
    m_nOutputMask = m_Channels[static_cast<std::size_t>(index)].nChannelMask;
    m_bUseProfile = 1;
}

int CRoomWizModel::GetFirstSelectedChannel() const
{
    return GetNextSelectedChannel(-1);
}

// The search starts just past the given index: 2 looks from 3 on, and -1 from 0. The end is also
// reported as -1, so callers must stop on it or the walk would begin again.
int CRoomWizModel::GetNextSelectedChannel(int after) const
{
    for (int i = std::max(after + 1, 0); i < kRoomChannels; ++i)
        if (m_Channels[static_cast<std::size_t>(i)].bSelected)
            return i;
    return -1;
}

namespace {

bool RoomSkipped(const CRoomWizModel& sheet, int page)
{
    switch (page) {
    case kRoomPageViewerFinish:
        return !sheet.m_bHasViewerItems;
    case kRoomPageWarning:
        return sheet.Host().IsLinkConnected();
    case kRoomPageLevel:
        return sheet.m_bSkipLevel != 0;
    default:
        return false;
    }
}

} // namespace

int CRoomWizModel::NextTarget(int page) const
{
    for (int t = page + 1; t < kRoomPageCount; ++t)
        if (!RoomSkipped(*this, t))
            return t;
    return -1;
}

int CRoomWizModel::PrevTarget(int page) const
{
    for (int t = page - 1; t >= 0; --t) {
        // With the level step skipped, walking back onto the accept page leads straight to the
        // select page. This has to come before the RoomSkipped test, which would let the accept
        // page through.
        if (t == kRoomPageAccept && m_bSkipLevel)
            return kRoomPageSelect;
        if (!RoomSkipped(*this, t))
            return t;
    }
    return -1;
}

// IsZvA turns 96 kHz on without setting enable96k; the other branch sets both, and needs the bar
// at 96 kHz as well as a box that supports it. The saved parametric choice is taken over only when
// the box can use it.
RoomWizParamsStart CRoomWizModel::ParamsStart() const
{
    const CBoxInfo& info = Host().CachedBoxInfo();
    RoomWizParamsStart start;
    if (info.IsZvA()) {
        start.b96k = 1;
    } else if (Host().Bar().Is96kHz() && info.Supports96kMeasThroughBox()) {
        start.b96k = 1;
        start.enable96k = true;
    }
    if (info.SupportsRoomMeasWithPara()) {
        start.enablePara = true;
        start.bParaMeasure = m_Settings.bParaMeasure;
    }
    return start;
}

// Returns false when there is no bank or a COM call fails; fields set before that point keep their
// new values, but m_bParamsAccepted is not set.
bool CRoomWizModel::AcceptParams(const RoomWizParams& params)
{
    try {
        // A room this run made stays ours when it is picked again after Back.
        m_bRoomCreated = m_bRoomCreated && params.room && m_pRoom &&
                         IdOf(params.room.Get()) == IdOf(m_pRoom.Get());
        // The identity test above compares against the old room, so m_pRoom may change only now.
        m_pRoom = params.room;
        if (m_pRoom) {
            com::ComBstr name;
            ThrowIfFailed(m_pRoom->get_Name(name.Put()));
            m_strRoomName = com::Utf8FromBstr(name.Get());
        } else {
            m_strRoomName = params.roomName;
        }
        m_bConcurrent = params.concurrent ? 1 : 0;
        m_nAverages = IndexToAverages(params.averagesIndex);
        m_nSignalId = params.signalId;
        m_pSignal = params.signal;
        m_nSignalLength = params.signalLength;
        m_nProfile = params.profile;
        const com::ComPtr<IBoxCfgBank> bank =
            m_pBoxCfgDoc != nullptr ? m_pBoxCfgDoc->GetBank(m_nProfile) : nullptr;
        if (!bank)
            return false;
        LONG mode = 0;
        ThrowIfFailed(bank->get_Config(&mode));
        m_nBoxMode = static_cast<int>(mode);
        m_b96k = params.b96k;
        m_bParaMeasure = params.bParaMeasure;
        m_fSampleRate = m_b96k ? 96000.0f : 48000.0f;
        m_bCompressedSignal = m_bOption100 = m_bOption200 = m_bParamsAccepted = 1;
        // Must follow the profile and m_bConcurrent, which decide which bank is read and how the
        // channels are split.
        BuildChannelList();
        return true;
    } catch (...) {
        return false;
    }
}

std::vector<std::pair<int, std::string>> CRoomWizModel::ChannelLabels() const
{
    std::vector<std::pair<int, std::string>> labels;
    for (int i = 0; i < kRoomChannels; ++i) {
        const RoomChannelInfo& channel = m_Channels[static_cast<std::size_t>(i)];
        if (channel.bPresent)
            labels.emplace_back(i, channel.bEnabled ? channel.strName
                                                    : Printf(kDisabledChannel, channel.strName));
    }
    return labels;
}

// Channels not mentioned keep their earlier selection, and entries that are out of range or not
// present do not count for the result. With 0 off and 3 on, both present, the answer is true.
bool CRoomWizModel::TakeChannelTicks(const std::vector<std::pair<int, bool>>& ticks)
{
    bool any = false;
    for (const auto& [index, ticked] : ticks) {
        if (index < 0 || index >= kRoomChannels ||
            !m_Channels[static_cast<std::size_t>(index)].bPresent)
            continue;
        m_Channels[static_cast<std::size_t>(index)].bSelected = ticked ? 1 : 0;
        any = any || ticked;
    }
    return any;
}

// Returns true only when it added a room and throws on failure, so callers need a try block.
// m_bRoomCreated marks the room as this run's own, which lets EndWizard remove it if it stays
// empty.
bool CRoomWizModel::MakeRoomIfNone()
{
    if (m_pRoom)
        return false;
    if (!m_pProject)
        ThrowIfFailed(E_POINTER);
    com::ComPtr<IRoomEQs> rooms;
    ThrowIfFailed(m_pProject->get_Rooms(rooms.Put()));
    com::ComPtr<IRoomEQ> room;
    ThrowIfFailed(rooms->Add(com::ComBstr(com::Utf16FromUtf8(m_strRoomName)), room.Put()));
    m_pRoom = room;
    m_bRoomCreated = true;
    return true;
}

LONG CRoomWizModel::PositionCount() const
{
    if (!m_pRoom)
        return 0;
    com::ComPtr<IRoomPositions> positions;
    ThrowIfFailed(m_pRoom->get_Positions(positions.Put()));
    return CountOf(positions.Get());
}

// Proposes a name only when there is none, so a proposal survives until StorePosition uses it.
// Finding a unique name needs the room's positions, so the room itself may be created here. Errors
// are reported and the page is still returned.
RoomPositionPage CRoomWizModel::ActivatePosition()
{
    RoomPositionPage page;
    if (m_strPositionName.empty()) {
        try {
            MakeRoomIfNone();
            com::ComPtr<IRoomPositions> positions;
            ThrowIfFailed(m_pRoom->get_Positions(positions.Put()));
            std::string name;
            MakeUniqueItemName(positions.Get(), &name, 0);
            m_strPositionName = name;
        } catch (...) {
            Host().ReportError(std::current_exception());
        }
    }
    page.positionName = m_strPositionName;
    try {
        page.cancelReadsFinish = PositionCount() > 0;
    } catch (...) {
        Host().ReportError(std::current_exception());
    }
    return page;
}

// Puts the responses side by side, one column per selected channel. Channels without data are left
// out of both matrix and names, which keeps the two in step if names comes in empty: with 0, 2 and
// 5 selected and 2 without data, channel 5 lands in column 2.
numrt::Array CRoomWizModel::ResultsMatrix(std::vector<std::string>* names) const
{
    CNumericLockScope lock;
    numrt::Array results;
    int column = 0;
    for (int i = GetFirstSelectedChannel(); i != -1; i = GetNextSelectedChannel(i)) {
        const RoomChannelInfo& record = m_Channels[static_cast<std::size_t>(i)];
        const numrt::Array& response = record.response;
        if (response.isEmpty())
            continue;
        if (names)
            names->push_back(record.strName);
        ++column;
        if (column == 1)
            results = response;
        else
            results(numrt::all, column) = response;
    }
    return results;
}

com::ComVariant CRoomWizModel::BytesToFloatVariant(const std::vector<std::uint8_t>& bytes)
{
    // Whole elements, the last one padded with zeros; the bytes go in as they are, never as
    // numbers, so that no pattern (a NaN among them) is changed on the way.
    const std::size_t elements = (bytes.size() + 3) / 4;
    // Five bytes give (5 + 3) / 4 = 2 elements, that is eight bytes with the last three zero.
    SAFEARRAY* array = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(elements));
    if (array == nullptr)
        ThrowIfFailed(E_OUTOFMEMORY);
    void* data = nullptr;
    ThrowIfFailed(SafeArrayAccessData(array, &data));
    std::memset(data, 0, elements * 4);
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
    com::ComVariant value;
    V_VT(&value) = VT_ARRAY | VT_R4;
    V_ARRAY(&value) = array;
    return value;
}

// Gives the raw bytes of a one-dimensional VT_R4 array and an empty vector for anything else.
// Padding added by BytesToFloatVariant is not removed: five bytes in come back as eight.
std::vector<std::uint8_t> CRoomWizModel::FloatVariantBytes(const VARIANT& value)
{
    std::vector<std::uint8_t> bytes;
    if (V_VT(&value) != (VT_ARRAY | VT_R4) || V_ARRAY(&value) == nullptr ||
        SafeArrayGetDim(V_ARRAY(&value)) != 1)
        return bytes;
    SAFEARRAY* array = V_ARRAY(&value);
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    const std::size_t count = upper >= lower ? static_cast<std::size_t>(upper - lower + 1) : 0;
    void* data = nullptr;
    if (count == 0 || FAILED(SafeArrayAccessData(array, &data)))
        return bytes;
    bytes.resize(count * 4);
    std::memcpy(bytes.data(), data, bytes.size());
    SafeArrayUnaccessData(array);
    return bytes;
}

// An empty result means that there is no document or that FromConfig failed; StorePosition then
// stores the measurement without configuration data.
std::vector<std::uint8_t> CRoomWizModel::BankNameBytes() const
{
    if (m_pBoxCfgDoc == nullptr)
        return {};
    CBoxCfgBankName block;
    block.SetDocument(m_pBoxCfgDoc->GetBoxCfg());
    block.SetBank(m_nProfile);
    if (!block.FromConfig())
        return {};
    CMemFile memory(1024);
    {
        CArchive archive(&memory, CArchive::store, 16);
        block.Serialize(archive);
        // Close flushes the archive's buffer, so it has to come before the memory is detached or
        // the last bytes could be lost.
        archive.Close();
    }
    return memory.Detach();
}

// Stores the run as one position with one measurement for each selected channel. An error ends it
// with a message and false, unless it comes from the configuration block.
bool CRoomWizModel::StorePosition()
{
    ISpkrMeasureHost& host = Host();
    try {
        MakeRoomIfNone();
        com::ComPtr<IRoomPositions> positions;
        ThrowIfFailed(m_pRoom->get_Positions(positions.Put()));
        if (m_strPositionName.empty())
            MakeUniqueItemName(positions.Get(), &m_strPositionName, 0);
        com::ComPtr<IRoomPosition> position;
        const std::string name = m_strPositionName;
        // The name is used up before Add, so the next visit to the position page proposes a fresh
        // one.
        m_strPositionName.clear();
        ThrowIfFailed(positions->Add(com::ComBstr(com::Utf16FromUtf8(name)), position.Put()));
        const LONG rate = static_cast<LONG>(m_fSampleRate);
        ThrowIfFailed(position->put_SampleRate(static_cast<float>(rate)));
        com::ComPtr<IRoomMeasurements> measurements;
        ThrowIfFailed(position->get_Measurements(measurements.Put()));
        const int ioConfig = IOConfigOf(host.Bar());
        for (int i = GetFirstSelectedChannel(); i != -1; i = GetNextSelectedChannel(i)) {
            const RoomChannelInfo& channel = m_Channels[static_cast<std::size_t>(i)];
            com::ComPtr<IRoomMeasurement> measurement;
            ThrowIfFailed(measurements->Add(com::ComBstr(com::Utf16FromUtf8(channel.strName)),
                                            measurement.Put()));
            COleSafeArray data;
            {
                CNumericLockScope lock;
                MatlabToSafeArray(channel.response, data);
            }
            ThrowIfFailed(measurement->put_Data(data));
            ThrowIfFailed(measurement->put_SampleRate(rate));
            host.MeasurementAdded(measurement.Get());
            ThrowIfFailed(measurement->put_IOConfig(ioConfig));
            // The configuration block is an extra: if it cannot be built or stored, the error is
            // reported and the measurement stays.
            try {
                const std::vector<std::uint8_t> block = BankNameBytes();
                if (!block.empty())
                    ThrowIfFailed(measurement->put_ConfigData(BytesToFloatVariant(block)));
            } catch (...) {
                host.ReportError(std::current_exception());
            }
        }
        if (m_Settings.bSaveMore)
            host.SaveProject();
        m_pLastPosition = position;
        return true;
    } catch (...) {
        m_strPositionName.clear();
        host.Message(0, kRoomAddFailed, MB_OK);
        return false;
    }
}

// Gives the bar controls back, then drops an empty room made by this run. A failed clean-up is
// reported but does not keep the end code from being set.
void CRoomWizModel::EndWizard(int code)
{
    Host().Bar().EnableControls(1);
    // Only a room this run added may go: a room the user picked stays even when it is empty.
    try {
        if (m_pRoom && m_bRoomCreated && PositionCount() == 0 && m_pProject) {
            com::ComPtr<IRoomEQs> rooms;
            ThrowIfFailed(m_pProject->get_Rooms(rooms.Put()));
            const std::string id = IdOf(m_pRoom.Get());
            const LONG count = CountOf(rooms.Get());
            // Items count from 1. The loop stops right after Remove, because the later item
            // numbers and the count no longer match the collection.
            for (LONG item = 1; item <= count; ++item) {
                com::ComPtr<IRoomEQ> room;
                ThrowIfFailed(rooms->get_Item(item, room.Put()));
                if (IdOf(room.Get()) == id) {
                    ThrowIfFailed(rooms->Remove(item));
                    break;
                }
            }
            m_pRoom = nullptr;
            m_bRoomCreated = false;
        }
    } catch (...) {
        Host().ReportError(std::current_exception());
    }
    m_nEndCode = code;
}

void CRoomWizModel::CancelWizard()
{
    ResetProcess();
    EndWizard(IDCANCEL);
}

// The measuring page.

CRoomWizMeasModel::CRoomWizMeasModel(CRoomWizModel& sheet)
    : CProgress(kMaxProgressSteps), m_sheet(sheet)
{
}

// Prepares the run but starts nothing: m_bRestart makes the first Tick start the first channel.
// The volume and clipping flags are cleared here, so what Tick reads at the end covers this run
// alone.
void CRoomWizMeasModel::Activate()
{
    SetError(false);
    m_bRestart = true;
    IIOManagerBar& bar = m_sheet.Host().Bar();
    bar.EnableControls(0);
    bar.ClearVolumeChanged();
    bar.ClearInputClipped();
    ClearStepTexts();
    // Here k counts selected channels, not channel indexes. With 0, 3 and 5 selected, channel 5
    // has k = 2 and owns step texts 8 to 11.
    int k = 0;
    for (int i = m_sheet.GetFirstSelectedChannel(); i != -1;
         i = m_sheet.GetNextSelectedChannel(i), ++k) {
        const std::string& name = m_sheet.m_Channels[static_cast<std::size_t>(i)].strName;
        SetStepText(kStepsPerRecord * k, kInitialising);
        SetStepText(kStepsPerRecord * k + 1, Printf(kMeasuringFormat, name));
        SetStepText(kStepsPerRecord * k + 2, kRetrieving);
        SetStepText(kStepsPerRecord * k + 3, kCalculating);
    }
    m_nRecord = m_sheet.GetFirstSelectedChannel();
    SetCurrentStep(0);
    m_nDone = 0;
    m_nProgress = 0;
    m_sheet.ResetSNRStats();
    m_bTimer = true;
    m_bBack = true;
    m_bNext = false;
}

// Each call starts the first pass or looks at the stage of the running one and moves on. m_nRecord
// is the channel being measured; it becomes -1 after the last, which keeps later ticks from filing
// the final response twice.
CRoomWizMeasModel::Outcome CRoomWizMeasModel::Tick()
{
    if (!m_bTimer)
        return Error() ? Outcome::Failed : Outcome::Running;
    try {
        if (m_bRestart && m_nRecord != -1) {
            m_bRestart = false;
            m_sheet.SelectChannel(m_nRecord);
            m_sheet.StartMeasurement(0);
            return Outcome::Running;
        }
        const int stage = m_sheet.GetStage();
        if (stage == CMeasurePrcss::kStageFailed) {
            // With the timer flag down and the error set, a later tick returns Failed at once
            // instead of repeating the message.
            m_bTimer = false;
            SetError(true);
            m_bBack = true;
            m_bNext = false;
            m_sheet.MuteAll();
            m_nProgress = 100;
            m_sheet.SayPassFailed(IDS_MEASURE_ERROR, kMeasureError);
            return Outcome::Failed;
        }
        if (stage == CMeasurePrcss::kStageFinished && m_nRecord != -1) {
            {
                // The response is filed before the next pass starts, since the channels share the
                // sheet's single result.
                CNumericLockScope lock;
                m_sheet.UpdateSNRStats();
                m_sheet.m_Channels[static_cast<std::size_t>(m_nRecord)].response =
                    m_sheet.GetResult().response;
            }
            ++m_nDone;
            m_nRecord = m_sheet.GetNextSelectedChannel(m_nRecord);
            if (m_nRecord != -1) {
                m_sheet.SelectChannel(m_nRecord);
                m_sheet.StartMeasurement(0);
            } else {
                m_bBack = m_bNext = true;
                IIOManagerBar& bar = m_sheet.Host().Bar();
                m_sheet.m_bVolumeChanged = bar.IsVolumeChanged() ? 1 : 0;
                m_sheet.m_bInputClipped = bar.IsInputClipped() ? 1 : 0;
            }
        }
        // On the finished stage m_nDone already counts the record just done, so one is taken off
        // again. When it has gone from 1 to 2 the offset is 4 * (2 - 1) = 4, the same as while
        // that record was running.
        const int step = std::min(
            stage + kStepsPerRecord * (m_nDone - (stage == CMeasurePrcss::kStageFinished ? 1 : 0)),
            kMaxProgressSteps - 1);
        if (stage == CMeasurePrcss::kStageFinished && step > 0) {
            char text[96];
            std::snprintf(text, sizeof text, kMeasurementDone,
                          static_cast<double>(m_sheet.m_fLastSNR));
            SetStepText(step - 1, text);
        }
        SetCurrentStep(step);
        m_nProgress = m_sheet.GetProgress(stage);
        return Outcome::Running;
    } catch (...) {
        // An exception ends the whole wizard, unlike a failed stage, which leaves the page open
        // with Back allowed.
        m_bTimer = false;
        m_sheet.Host().Message(IDS_MEASURE_ERROR, kMeasureError, MB_OK);
        m_sheet.EndWizard(IDCANCEL);
        return Outcome::EndWizard;
    }
}

void CRoomWizMeasModel::Leave()
{
    m_bTimer = false;
    m_sheet.Host().Bar().EnableControls(1);
}

void CRoomWizMeasModel::Back()
{
    m_sheet.ResetProcess();
}

// The level page.

CRoomWizLevModel::CRoomWizLevModel(CRoomWizModel& sheet)
    : CSpkrMeasureWizLevModel(sheet), m_room(sheet)
{
}

// Starts the test signal on the first selected channel so that the level can be set. The filter
// flag and the channel must be in place before StartMeasurement, and the timer is turned on last,
// once the step texts and buttons are ready.
void CRoomWizLevModel::Activate()
{
    SetError(false);
    m_bPlaying = false;
    SetStepText(0, "Initialising Tavo");
    SetStepText(1, "Playing test signal");
    for (int output = 0; output < 6; ++output) {
        Radio& radio = m_radios[static_cast<std::size_t>(output)];
        radio = Radio{};
        radio.shown = true;
        if (IsSlotDriverPresent(m_room.m_nBoxMode, output))
            radio.label = GetDriverTypeName(m_room.m_nBoxMode, output);
    }
    m_strInstruction = kLevelUploading;
    // The level is set on the raw output: no correction filter while the signal plays.
    m_room.m_bApplyFilter = 0;
    m_room.SelectChannel(m_room.GetFirstSelectedChannel());
    PrepareBar();
    m_room.StartMeasurement(TRUE);
    SetCurrentStep(0);
    m_nButtons = PSWIZB_BACK;
    SetTimer(true);
}

// The acceptance page.

CRoomWizAcceptModel::CRoomWizAcceptModel(CRoomWizModel& sheet)
    : CSpkrMeasureWizResModel(sheet), m_room(sheet)
{
}

// Refreshes the sheet's matrix before the base class computes its view. If that fails, matrix and
// names are emptied together so that no name stands without a column, and the base class still
// runs.
ResultsView CRoomWizAcceptModel::Compute(int view) const
{
    std::vector<std::string> names;
    try {
        m_room.m_Results = m_room.ResultsMatrix(&names);
    } catch (...) {
        CNumericLockScope lock;
        m_room.m_Results = numrt::Array();
        names.clear();
        m_room.Host().Message(IDS_MEASURE_ERROR_RESULTS, kMeasureErrorResults, MB_OK);
    }
    ResultsView shown = CSpkrMeasureWizResModel::Compute(view);
    shown.names = std::move(names);
    return shown;
}

bool CRoomWizAcceptModel::Accept()
{
    return m_room.StorePosition();
}
