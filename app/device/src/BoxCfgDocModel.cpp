/*
 * Holds the configuration being edited and moves its values between COM objects, the device and
 * plain matrices. SetBoxCfg takes a new configuration and copies bank 0's mode and rate to the
 * other banks; after that, GetBank and GetSpeaker look objects up afresh on each call, so only the
 * configuration pointer, the current profile and the rate are held here. Arrays cross the COM
 * border through MatrixOfVariant and FloatVariantOfMatrix. Equaliser points from the device pass
 * through DecodeParaEQBlock into SetEqualiserData. Failed COM calls mostly become exceptions,
 * which the text and array getters catch and the plain setters pass on to their callers.
 */
#include "device/BoxCfgDocModel.h"

#include "device/ParaEqPoint.h"
#include "pelmo/TypeLibEnums.h"
#include "shell/BoxMode.h"
#include "shell/ComError.h"
#include "shell/ErrorReport.h"
#include "shell/MessageSink.h"

#include "com/Bstr.h"
#include "com/SafeArray.h"
#include "com/Variant.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::string NameOf(_Collectable* item)
{
    com::ComBstr name;
    ThrowIfFailed(item->get_Name(name.Put()));
    return com::Utf8FromBstr(name.Get());
}

// Switches the project's array type for the reads of one scope and puts it back after.
class CArrayTypeSwitch
{
public:
    // Any failure here leaves m_bSwitched false and the scope reads with whatever type the project
    // already has. The old type must be fetched before the new one is put, or there would be
    // nothing to restore.
    CArrayTypeSwitch(IBoxCfg* config, LONG type)
    {
        if (!config || FAILED(config->get_RootBase(m_root.Put())) || !m_root)
            return;
        if (SUCCEEDED(m_root->get_SafeArrayType(&m_nOld)) && m_nOld != type &&
            SUCCEEDED(m_root->put_SafeArrayType(type)))
            m_bSwitched = true;
    }
    // Runs also when a failed read unwinds the scope, so an exception does not leave the project
    // on the temporary type. The result is ignored because a destructor must not throw.
    ~CArrayTypeSwitch()
    {
        if (m_bSwitched)
            m_root->put_SafeArrayType(m_nOld);
    }
    // A copy would put the old type back a second time, possibly in the middle of another scope's
    // reads.
    CArrayTypeSwitch(const CArrayTypeSwitch&) = delete;
    CArrayTypeSwitch& operator=(const CArrayTypeSwitch&) = delete;

private:
    com::ComPtr<_Root> m_root;
    // Meaningful only while m_bSwitched is true; the initial value is never written back.
    LONG m_nOld = PQ_R8;
    bool m_bSwitched = false;
};

// T must match the array's element type, since the raw data is reinterpreted without a check.
template <class T> double Element(const void* data, std::size_t i)
{
    return static_cast<double>(static_cast<const T*>(data)[i]);
}

} // namespace

// Accepts one- or two-dimensional arrays of floats or doubles, and answers an empty matrix for
// anything else instead of throwing. A one-dimensional array becomes a single column.
BoxCfgMatrix MatrixOfVariant(const VARIANT& value)
{
    BoxCfgMatrix m;
    if (!(V_VT(&value) & VT_ARRAY) || !V_ARRAY(&value))
        return m;
    SAFEARRAY* array = V_ARRAY(&value);
    const UINT dims = SafeArrayGetDim(array);
    if (dims < 1 || dims > 2)
        return m;
    // These starting values give zero rows if the bounds cannot be read. Bounds are inclusive, so
    // 0 to 2 means three rows, and SafeArray dimensions are numbered from 1.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    const int rows = std::max<LONG>(0, upper - lower + 1);
    int columns = 1;
    if (dims == 2) {
        SafeArrayGetLBound(array, 2, &lower);
        SafeArrayGetUBound(array, 2, &upper);
        columns = std::max<LONG>(0, upper - lower + 1);
    }
    VARTYPE element = VT_EMPTY;
    SafeArrayGetVartype(array, &element);
    if ((element != VT_R4 && element != VT_R8) || rows == 0 || columns == 0)
        return m;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data)))
        return m;
    // Widened before multiplying so that the product is not formed in int. A safe array stores its
    // first dimension fastest, so the flat copy below yields the values column by column.
    const std::size_t total = static_cast<std::size_t>(rows) * columns;
    m.rows = rows;
    m.columns = columns;
    m.values.resize(total);
    for (std::size_t i = 0; i < total; ++i)
        m.values[i] = element == VT_R4 ? Element<float>(data, i) : Element<double>(data, i);
    SafeArrayUnaccessData(array);
    return m;
}

// The variant is initialised without being cleared, so the caller must pass one that owns nothing.
// An empty matrix, or a throw for lack of memory, leaves it VT_EMPTY.
void FloatVariantOfMatrix(const BoxCfgMatrix& matrix, VARIANT* out)
{
    VariantInit(out);
    if (matrix.IsEmpty())
        return;
    // Rows come first, which makes the array's memory order the same as the matrix's
    // column-by-column order and allows a flat copy.
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(matrix.rows), 0},
                                {static_cast<ULONG>(matrix.columns), 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_R4, 2, bounds);
    if (!array)
        ThrowIfFailed(E_OUTOFMEMORY);
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    for (std::size_t i = 0; i < matrix.values.size(); ++i)
        static_cast<float*>(data)[i] = static_cast<float>(matrix.values[i]);
    SafeArrayUnaccessData(array);
    // From here the variant owns the array, and clearing the variant frees it.
    V_VT(out) = VT_ARRAY | VT_R4;
    V_ARRAY(out) = array;
}

// Returns false only when the configuration is the one already held. Null drops the current one
// and returns true. An error while reading the rate or aligning the profiles is handled inside
// RunReportingErrors, and the new configuration stays set.
bool CBoxCfgDocModel::SetBoxCfg(IBoxCfg* config)
{
    LONG same = 0;
    // The objects are asked whether they are the same; if that call fails, the configuration
    // counts as new.
    if (config && m_config && SUCCEEDED(m_config->IsSame(config, &same)) && same)
        return false;
    m_config = com::ComPtr<IBoxCfg>(config);
    if (!config)
        return true;
    RunReportingErrors([&] {
        LONG rate = 48000;
        // Without a bank 0 the earlier sample rate stays in place.
        if (com::ComPtr<IBoxCfgBank> bank = GetBank(0)) {
            ThrowIfFailed(bank->get_SampleRate(&rate));
            m_fSampleRate = static_cast<float>(rate);
        }
        SyncProfiles();
    });
    return true;
}

// A negative profile means the current one. The result is null when there is no configuration or
// no such bank, so callers must test it.
com::ComPtr<IBoxCfgBank> CBoxCfgDocModel::GetBank(int profile) const
{
    com::ComPtr<IBoxCfgBank> bank;
    if (!m_config)
        return bank;
    if (profile < 0)
        profile = m_nCurrentProfile;
    // Compared with S_OK rather than tested with FAILED, so a success code such as S_FALSE also
    // counts as no bank.
    if (m_config->get_Bank(profile, bank.Put()) != S_OK)
        bank.Release();
    return bank;
}

// Positions count from 0 while the collection counts from 1: position 0 fetches item 1. Any
// failure on the way gives null.
com::ComPtr<IBoxCfgSpkr> CBoxCfgDocModel::GetSpeaker(int profile, int position) const
{
    com::ComPtr<IBoxCfgSpkr> speaker;
    com::ComPtr<IBoxCfgBank> bank = GetBank(profile);
    com::ComPtr<IBoxCfgSpkrs> speakers;
    if (!bank || FAILED(bank->get_Spkrs(speakers.Put())) || !speakers ||
        speakers->get_Item(position + 1, speaker.Put()) != S_OK)
        speaker.Release();
    return speaker;
}

// Swallows every error because the name goes into titles, where a fallback text serves better than
// an exception.
std::string CBoxCfgDocModel::GetConfigName() const
{
    try {
        if (m_config)
            return NameOf(m_config.Get());
    } catch (...) {
    }
    return kUnknownConfigName;
}

// Bank 0 is the reference. A failing write throws at once, leaving the banks before it already
// aligned.
void CBoxCfgDocModel::SyncProfiles()
{
    com::ComPtr<IBoxCfgBank> first = GetBank(0);
    if (!first)
        return;
    LONG mode = 0, rate = 0;
    ThrowIfFailed(first->get_Config(&mode));
    ThrowIfFailed(first->get_SampleRate(&rate));
    for (int p = 1; p < kProfiles; ++p) {
        com::ComPtr<IBoxCfgBank> bank = GetBank(p);
        if (!bank)
            continue;
        ThrowIfFailed(bank->put_Config(mode));
        ThrowIfFailed(bank->put_SampleRate(rate));
    }
}

bool CBoxCfgDocModel::SetCurrentProfile(int profile)
{
    if (profile == m_nCurrentProfile)
        return false;
    m_nCurrentProfile = profile;
    return true;
}

// Answers -1 both for a missing bank and for a failed read; GetPlotTitle relies on the negative
// value.
int CBoxCfgDocModel::GetMode(int profile) const
{
    LONG mode = -1;
    com::ComPtr<IBoxCfgBank> bank = GetBank(profile);
    if (!bank || FAILED(bank->get_Config(&mode)))
        return -1;
    return static_cast<int>(mode);
}

// Zero stands for a missing bank or a failed read as well as for a stored zero.
float CBoxCfgDocModel::GetFWTarget() const
{
    FLOAT target = 0;
    com::ComPtr<IBoxCfgBank> bank = GetBank(-1);
    if (!bank || FAILED(bank->get_FWTarget(&target)))
        return 0;
    return target;
}

// Written to every profile's bank, so that GetFWTarget gives the same answer whichever profile is
// current.
void CBoxCfgDocModel::SetFWTarget(float target)
{
    for (int p = 0; p < kProfiles; ++p)
        if (com::ComPtr<IBoxCfgBank> bank = GetBank(p))
            ThrowIfFailed(bank->put_FWTarget(target));
}

// Asks once, before the first write, so cancelling leaves every bank as it was. If the first three
// banks hold modes 2, 5, 2 and mode 5 is wanted, bank 0 prompts and is written, bank 1 is skipped
// and bank 2 is written without a second prompt.
CBoxCfgDocModel::ModeChange CBoxCfgDocModel::ChangeMode(int mode)
{
    ModeChange result = ModeChange::unchanged;
    for (int p = 0; p < kProfiles; ++p) {
        com::ComPtr<IBoxCfgBank> bank = GetBank(p);
        if (!bank)
            continue;
        LONG old = 0;
        ThrowIfFailed(bank->get_Config(&old));
        if (old == mode)
            continue;
        if (result == ModeChange::unchanged) {
            if (m_host.ShowWarning(IDS_MODE_CHANGE_WARNING, kModeChangeWarning, MB_OKCANCEL) ==
                IDCANCEL)
                return ModeChange::cancelled;
            result = ModeChange::changed;
        }
        ThrowIfFailed(bank->put_Config(mode));
    }
    return result;
}

// Item 1 selects 96000; any other item falls back to 48000.
void CBoxCfgDocModel::ChangeSampleRate(int item)
{
    const LONG rate = item == 1 ? 96000 : 48000;
    m_fSampleRate = static_cast<float>(rate);
    for (int p = 0; p < kProfiles; ++p)
        if (com::ComPtr<IBoxCfgBank> bank = GetBank(p))
            ThrowIfFailed(bank->put_SampleRate(rate));
}

bool CBoxCfgDocModel::IsPartnerTarget() const
{
    return m_host.GetBoxInfo(GetFWTarget()).IsZvA() != 0;
}

// Warns only when the project's target and the cached device information disagree, with a
// different text for each direction. Any answer other than IDNO lets the save go on.
bool CBoxCfgDocModel::ConfirmSaveAll()
{
    const bool partnerTarget = IsPartnerTarget();
    const bool partnerDevice = m_host.GetCachedBoxInfo().IsZvA() != 0;
    if (partnerTarget && !partnerDevice)
        return m_host.ShowWarning(IDS_PARTNER_TARGET_WARNING, kPartnerTargetWarning, MB_YESNO) !=
               IDNO;
    if (!partnerTarget && partnerDevice)
        return m_host.ShowWarning(IDS_OWN_TARGET_WARNING, kOwnTargetWarning, MB_YESNO) != IDNO;
    return true;
}

// Builds "output/filter/driver", for example the output name followed by "/Crossover/" and the
// driver type. Whatever cannot be read, and any unlisted filter mode, reduces the title to the
// output name, which is fetched outside the try block so that the handler can return it.
std::string CBoxCfgDocModel::GetPlotTitle(int profile, int output) const
{
    const std::string name = GetOutputName(output);
    try {
        const int mode = GetMode(profile);
        if (mode < 0)
            return name;
        const int position = GetOutputSpeaker(mode, output);
        com::ComPtr<IBoxCfgSpkr> speaker = GetSpeaker(profile, position);
        if (!speaker)
            return name;
        const std::string driver = GetDriverTypeName(mode, output);
        LONG filterMode = 0;
        ThrowIfFailed(speaker->get_Mode(&filterMode));
        switch (filterMode) {
        case PQ_FM_DISABLE:
            return name + "/Disable/" + driver;
        case PQ_FM_BYPASS:
            return name + "/Bypass/" + driver;
        case PQ_FM_CROSSOVER:
            return name + "/Crossover/" + driver;
        case PQ_FM_CORRECTION: {
            com::ComPtr<ICorrection> correction;
            ThrowIfFailed(speaker->get_Correction(correction.Put()));
            // Correction mode can be set with no correction attached; the title then omits the
            // middle part.
            if (!correction)
                return name + "/" + driver;
            com::ComBstr full;
            ThrowIfFailed(correction->get_FQName(full.Put()));
            return name + "/" + com::Utf8FromBstr(full.Get()) + "/" + driver;
        }
        default:
            return name;
        }
    } catch (...) {
        return name;
    }
}

// Root of the mean column energy, where silent columns are left out so they do not pull the level
// down. Columns (3, 4) and (0, 0) have energies 25 and 0, giving sqrt(25 / 1) = 5. Data with no
// energy at all answers 1.0, not 0.
double CBoxCfgDocModel::CubeLevel(const BoxCfgMatrix& data)
{
    double sum = 0;
    int count = 0;
    for (int c = 0; c < data.columns; ++c) {
        double energy = 0;
        for (int r = 0; r < data.rows; ++r)
            energy += data.At(r, c) * data.At(r, c);
        if (energy != 0) {
            sum += energy;
            ++count;
        }
    }
    return count ? std::sqrt(sum / count) : 1.0;
}

// A column outside the matrix counts as zero.
bool CBoxCfgDocModel::IsColumnZero(const BoxCfgMatrix& data, int column)
{
    if (column < 0 || column >= data.columns)
        return true;
    for (int r = 0; r < data.rows; ++r)
        if (data.At(r, column) != 0)
            return false;
    return true;
}

// Selector 0 reads the first data array and any other value the second. The output is emptied
// first, so a false result never leaves earlier data in it.
bool CBoxCfgDocModel::GetProfileData(int profile, int which, BoxCfgMatrix& out) const
{
    out = {};
    try {
        com::ComPtr<IBoxCfgBank> bank = GetBank(profile);
        if (!bank)
            return false;
        // Must stay alive across the read below; the old type returns when the try block ends.
        CArrayTypeSwitch doubles(m_config.Get(), PQ_R8);
        com::ComVariant value;
        ThrowIfFailed(which == 0 ? bank->get_Data(&value) : bank->get_Data2(&value));
        out = MatrixOfVariant(value);
    } catch (...) {
        ReportCurrentException();
        out = {};
    }
    return !out.IsEmpty();
}

bool CBoxCfgDocModel::GetEqualiserArray(int profile, BoxCfgMatrix& out) const
{
    out = {};
    try {
        com::ComPtr<IBoxCfgBank> bank = GetBank(profile);
        if (!bank)
            return false;
        CArrayTypeSwitch floats(m_config.Get(), PQ_R4);
        com::ComVariant value;
        ThrowIfFailed(bank->get_EqualiserData(&value));
        out = MatrixOfVariant(value);
    } catch (...) {
        ReportCurrentException();
        out = {};
    }
    return !out.IsEmpty();
}

// True means the bank holds these points, whether or not a write was needed.
bool CBoxCfgDocModel::SetEqualiserData(int profile, const BoxCfgMatrix& points)
{
    try {
        com::ComPtr<IBoxCfgBank> bank = GetBank(profile);
        if (!bank)
            return false;
        BoxCfgMatrix stored;
        GetEqualiserArray(profile, stored);
        // Compared as the floats the data model keeps.
        auto asFloats = [](const BoxCfgMatrix& m) {
            // Without this rounding a value such as 0.1 would differ from its stored float, about
            // 0.1000000015, and an untouched point would look edited.
            BoxCfgMatrix f = m;
            for (double& v : f.values)
                v = static_cast<float>(v);
            return f;
        };
        // No points over no points is no change either: rewriting it would only mark the
        // project modified at every read.
        if (asFloats(stored) == asFloats(points))
            return true;
        com::ComVariant value;
        // With no points the variant stays VT_EMPTY, and that is what the bank receives to replace
        // its stored points.
        FloatVariantOfMatrix(points, &value);
        ThrowIfFailed(bank->put_EqualiserData(value));
        return true;
    } catch (...) {
        ReportCurrentException();
        return false;
    }
}

// Only arrays of three rows (frequency, ratio, gain) count, with one column for each point.
int CBoxCfgDocModel::GetMaxEQPointCount() const
{
    int most = 0;
    for (int p = 0; p < kProfiles; ++p) {
        BoxCfgMatrix points;
        if (GetEqualiserArray(p, points) && points.rows == 3)
            most = std::max(most, points.columns);
    }
    return most;
}

// The block holds 80 bytes for each profile, as ten points of 8 bytes, so point 2 of profile 1
// starts at byte 80 + 16 = 96. The caller must supply 80 * kProfiles readable bytes.
std::array<BoxCfgMatrix, CBoxCfgDocModel::kProfiles>
CBoxCfgDocModel::DecodeParaEQBlock(const BYTE* block)
{
    constexpr int kPoints = 10;
    std::array<BoxCfgMatrix, kProfiles> profiles;
    for (int p = 0; p < kProfiles; ++p) {
        std::vector<double> columns;
        for (int i = 0; i < kPoints; ++i) {
            _PARAMETRICDATAV1 point;
            // Copied out rather than cast, since a byte buffer promises no alignment for the
            // structure.
            std::memcpy(&point, block + 80 * p + 8 * i, sizeof point);
            // The configuration keeps each point's width as its band-edge ratio, as the EQ plot,
            // the control panel and the filter worker read it; the decoder answers Q.
            float frequency = 0, q = 0, gain = 0;
            // Refused points are dropped and later ones close up, so a column number is not
            // necessarily the point's slot in the block.
            if (!GetParaEQPointValues(&point, &frequency, &q, &gain))
                continue;
            // The positive root of r - 1/r = 1/q, where r is the upper band edge over the centre
            // frequency. For q = 1, r is about 1.618 and the edges lie at 0.618 and 1.618 times
            // the centre, a width of exactly one centre frequency.
            const double ratio = (1.0 + std::sqrt(1.0 + 4.0 * double(q) * q)) / (2.0 * q);
            columns.insert(columns.end(), {frequency, ratio, gain});
        }
        // A profile without points keeps an empty matrix. Braced initialisers are evaluated left
        // to right, so the size is read before the vector is moved away.
        if (!columns.empty())
            profiles[static_cast<std::size_t>(p)] = {3, static_cast<int>(columns.size() / 3),
                                                     std::move(columns)};
    }
    return profiles;
}

// False means the block could not be had, and nothing has changed. Otherwise each profile is
// stored in turn; one that fails is reported by SetEqualiserData and does not stop the rest. The
// optional output receives the decoded points of the current profile, not a value read back from
// its bank.
bool CBoxCfgDocModel::ReadEQFromDevice(BoxCfgMatrix* current)
{
    std::array<BYTE, kParaEqBlockBytes> block{};
    if (!m_host.GetParaEQCopy(block))
        return false;
    const auto profiles = DecodeParaEQBlock(block.data());
    for (int p = 0; p < kProfiles; ++p) {
        SetEqualiserData(p, profiles[static_cast<std::size_t>(p)]);
        if (p == m_nCurrentProfile && current)
            *current = profiles[static_cast<std::size_t>(p)];
    }
    return true;
}

// One speaker of the current profile is enough, but it must both have a correction and be in
// correction mode. Errors quietly answer false.
bool CBoxCfgDocModel::CanOpenTemplate() const
{
    try {
        com::ComPtr<IBoxCfgBank> bank = GetBank(-1);
        com::ComPtr<IBoxCfgSpkrs> speakers;
        if (!bank || FAILED(bank->get_Spkrs(speakers.Put())) || !speakers)
            return false;
        LONG count = 0;
        ThrowIfFailed(speakers->get_Count(&count));
        for (LONG i = 1; i <= count; ++i) {
            com::ComPtr<IBoxCfgSpkr> speaker;
            ThrowIfFailed(speakers->get_Item(i, speaker.Put()));
            com::ComPtr<ICorrection> correction;
            LONG mode = 0;
            ThrowIfFailed(speaker->get_Correction(correction.Put()));
            ThrowIfFailed(speaker->get_Mode(&mode));
            if (correction && mode == PQ_FM_CORRECTION)
                return true;
        }
    } catch (...) {
    }
    return false;
}

std::string CBoxCfgDocModel::ProfileName(int profile) const
{
    try {
        if (com::ComPtr<IBoxCfgBank> bank = GetBank(profile))
            return NameOf(bank.Get());
    } catch (...) {
    }
    return {};
}

// Windows takes a single ampersand in button text as a shortcut mark, so "Bass & Mid" becomes
// "Bass && Mid". Working byte by byte is sound in UTF-8, where that byte never occurs inside a
// longer character.
std::string CBoxCfgDocModel::ProfileButtonText(int profile) const
{
    std::string text;
    for (char c : ProfileName(profile)) {
        text += c;
        if (c == '&')
            text += '&';
    }
    return text;
}

// A null project title selects the form that ends with the current profile's name.
std::string CBoxCfgDocModel::FrameTitle(const std::string* projectTitle) const
{
    if (projectTitle)
        return GetConfigName() + " - Tavo Config in " + *projectTitle;
    return GetConfigName() + " - " + ProfileName(-1);
}

bool CBoxCfgDocModel::CanSaveAll(bool workerBusy) const
{
    return m_host.IsLinkConnected() && !workerBusy && !m_host.IsSafeMode();
}

// The copy goes into a scratch buffer only to learn whether it can be had, and is not attempted
// without a link.
bool CBoxCfgDocModel::CanReadEQ() const
{
    std::array<BYTE, kParaEqBlockBytes> block{};
    return m_host.IsLinkConnected() && m_host.GetParaEQCopy(block);
}

bool CBoxCfgDocModel::CanZefFilters(bool workerBusy) const
{
    return IsPartnerTarget() && !workerBusy;
}

// Stops at the first failing call by throwing, with the values before it already written.
void CBoxCfgDocModel::WriteZvATweaks(const ZvATweaks& t)
{
    IBoxCfg* config = m_config.Get();
    if (!config)
        return;
    for (SHORT profile = 1; profile <= ZvATweaks::kProfiles; ++profile) {
        for (SHORT channel = 1; channel <= ZvATweaks::kChannels; ++channel) {
            // The COM calls count profiles and channels from 1, the arrays from 0 with all
            // channels of a profile together: profile 2, channel 3 is element kChannels + 2.
            const int e = (profile - 1) * ZvATweaks::kChannels + (channel - 1);
            ThrowIfFailed(config->put_ZvA_DelayTweak(profile, channel, t.ZvA_DelayTweak[e]));
            ThrowIfFailed(config->put_ZvA_LevelTweak(profile, channel, t.ZvA_LevelTweak[e]));
            ThrowIfFailed(config->put_ZvA_Invert(profile, channel, t.ZvA_Invert[e]));
            ThrowIfFailed(config->put_ZvA_Mute(profile, channel, t.ZvA_Mute[e]));
        }
        const int p = profile - 1;
        ThrowIfFailed(config->put_ZvA_FIR(profile, static_cast<SHORT>(t.ZvA_FIR[p])));
        ThrowIfFailed(config->put_ZvA_IIRLeft(profile, static_cast<SHORT>(t.ZvA_IIRLeft[p])));
        ThrowIfFailed(config->put_ZvA_IIRRight(profile, static_cast<SHORT>(t.ZvA_IIRRight[p])));
    }
    ThrowIfFailed(config->put_ZvA_UserParametric(t.ZvA_UserParametric));
    const com::ComBstr text(com::Utf16FromUtf8(t.ZvA_CustomText));
    ThrowIfFailed(config->put_ZvA_CustomText(text.Get()));
    ThrowIfFailed(config->put_ZvA_LockEQ(t.ZvA_LockEQ));
}

// Outside real-time mode every profile below the count is enabled; in real-time mode device
// filtering and a link are needed too.
bool CBoxCfgDocModel::IsProfileEnabled(int profile, bool deviceFiltering) const
{
    if (profile >= m_nProfileCount)
        return false;
    return !m_bRealTime || (deviceFiltering && m_host.IsLinkConnected());
}

// In real-time mode the refresh also waits until m_bDeviceEQRead is set.
bool CBoxCfgDocModel::CanRefreshFilters(bool workerBusy) const
{
    if (workerBusy)
        return false;
    return !m_bRealTime || (m_host.IsLinkConnected() && m_host.IsIOReady() &&
                            m_host.IsFilteringOn() && m_bDeviceEQRead);
}

// Row 0 of the extents holds lower frequencies and row 1 upper ones, a column for each driver. Too
// small a matrix gives all zeros; otherwise the frequencies must be positive for the root and the
// division.
BoxCfgMatrix RecreatedLimitData(const BoxCfgMatrix& extents)
{
    BoxCfgMatrix limits = BoxCfgMatrix::Zeros(5, 1);
    if (extents.rows < 2 || extents.columns < 1)
        return limits;
    double fmin = extents.At(0, 0), fmax = extents.At(1, 0);
    for (int c = 0; c < extents.columns; ++c) {
        fmin = std::min(fmin, extents.At(0, c));
        fmax = std::max(fmax, extents.At(1, c));
    }
    // The overall range is stored as a geometric centre and a factor. A range of 40 to 16000 gives
    // 800 and 20, since 800 / 20 = 40 and 800 * 20 = 16000.
    limits.At(0, 0) = std::sqrt(fmax * fmin);
    limits.At(1, 0) = std::sqrt(fmax / fmin);
    limits.At(2, 0) = 20;
    limits.At(3, 0) = -6;
    return limits;
}

namespace {

// The crossover between the upper extent of one driver and the lower extent of the next: the
// geometric mean, and a slope steeper the closer the two lie.
void Crossover(BoxCfgMatrix& x, int row, double upper, double lower)
{
    const double f = std::sqrt(upper * lower);
    x.At(row, 0) = f;
    // Extents 1000 and 1210 give f = 1100 and 11000 / 210, about 52.4. A wide gap is held at 48
    // and a narrow one at 102; equal extents divide by zero to infinity, which the clamp also
    // turns into 102.
    x.At(row, 1) = std::max(48.0, std::min(102.0, 10 * f / std::fabs(upper - lower)));
}

} // namespace

// Each row is one crossover, as frequency and slope. An unlisted type, or too few driver columns
// for the type, gives an empty matrix.
BoxCfgMatrix RecreatedCrossoverData(const BoxCfgMatrix& extents, int configType)
{
    if (configType == PQ_BIAMP && extents.rows >= 2 && extents.columns >= 2) {
        BoxCfgMatrix x = BoxCfgMatrix::Zeros(2, 2);
        // The only crossover of this type; row 1 stays zero.
        Crossover(x, 0, extents.At(1, 0), extents.At(0, 1));
        return x;
    }
    if (configType == PQ_TRIAMP && extents.rows >= 2 && extents.columns >= 3) {
        BoxCfgMatrix x = BoxCfgMatrix::Zeros(2, 2);
        // Column 2 is the driver between columns 0 and 1, so the crossovers run from 0 to 2 and
        // then from 2 to 1.
        Crossover(x, 0, extents.At(1, 0), extents.At(0, 2));
        Crossover(x, 1, extents.At(1, 2), extents.At(0, 1));
        return x;
    }
    return {};
}
