// Loading a configuration into the worker on the user-interface thread, and writing the
// results back.
#include "device/BoxCfgProcess.h"

#include "shell/BoxMode.h"
#include "shell/MatrixConvert.h"
#include "shell/MessageSink.h"

#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/CorrectionInterfaces.h"

#include "com/Bstr.h"
#include "com/OleDate.h"
#include "com/Unknown.h"
#include "com/Variant.h"

#include <numrt/Ops.h>

#include <cmath>
#include <cstdio>

namespace {

using numrt::Array;

// One over the square root of two, the Q given to crossover points that stand in for a missing
// filter.
constexpr double kRootHalf = 0.70710678118654757;
// Length of the zero columns ClearLoadedProfile puts into room and speaker. Setting sample 1 to
// 1.0 later turns such a column into a unit impulse, which passes the signal unchanged.
constexpr int kFilterSamples = 32;
constexpr const char* kSaveFiltersError = "An error occured whilst trying to save the filters";

// Turns a failed call into CDataModelError. Success codes other than S_OK pass, so a getter that
// may succeed with a null pointer needs its own test.
void Check(HRESULT hr)
{
    if (FAILED(hr))
        throw CDataModelError(hr);
}

// Takes the profile number as it is, counted from zero. A null bank is raised as E_POINTER even
// when the call succeeded, so callers can use the result without a test.
com::ComPtr<IBoxCfgBank> BankOf(IBoxCfg* config, int profile)
{
    com::ComPtr<IBoxCfgBank> bank;
    Check(config->get_Bank(profile, bank.Put()));
    if (!bank)
        throw CDataModelError(E_POINTER);
    return bank;
}

// The speaker is counted from zero here but from one in the collection, so speaker 3 asks for item
// 4. Throws rather than returning null.
com::ComPtr<IBoxCfgSpkr> SpeakerOf(IBoxCfg* config, int profile, int speaker)
{
    com::ComPtr<IBoxCfgSpkrs> speakers;
    Check(BankOf(config, profile)->get_Spkrs(speakers.Put()));
    com::ComPtr<IBoxCfgSpkr> item;
    Check(speakers->get_Item(speaker + 1, item.Put()));
    if (!item)
        throw CDataModelError(E_POINTER);
    return item;
}

// The root's array type is double while the load reads arrays, and as it was afterwards.
class CArrayTypeScope
{
public:
    // Remembers the old type only when it differs from PQ_R8. With no root there is nothing to
    // switch, and the scope does nothing at either end.
    explicit CArrayTypeScope(IBoxCfg* config)
    {
        Check(config->get_RootBase(m_root.Put()));
        if (!m_root)
            return;
        LONG type = PQ_R8;
        Check(m_root->get_SafeArrayType(&type));
        if (type != PQ_R8) {
            m_nOld = type;
            Check(m_root->put_SafeArrayType(PQ_R8));
        }
    }
    // The result of the call is dropped on purpose: this also runs while an exception unwinds,
    // where a second throw would end the program.
    ~CArrayTypeScope()
    {
        if (m_root && m_nOld != PQ_R8)
            m_root->put_SafeArrayType(m_nOld);
    }
    // Two copies would both restore the type, the second possibly after another scope had changed
    // it.
    CArrayTypeScope(const CArrayTypeScope&) = delete;
    CArrayTypeScope& operator=(const CArrayTypeScope&) = delete;

private:
    com::ComPtr<_Root> m_root;
    // PQ_R8 doubles as the mark for "nothing to restore".
    LONG m_nOld = PQ_R8;
};

} // namespace

// Copies the mode and sample rate of bank 0 over the other banks. A failing call throws at once,
// and the banks already written keep their new values.
void SyncBoxCfgProfiles(IBoxCfg* config)
{
    auto first = BankOf(config, 0);
    LONG mode = 0, rate = 0;
    Check(first->get_Config(&mode));
    Check(first->get_SampleRate(&rate));
    for (int p = 1; p < CBoxCfgProcess::kProfiles; ++p) {
        auto bank = BankOf(config, p);
        Check(bank->put_Config(mode));
        Check(bank->put_SampleRate(rate));
    }
}

// The model counts profiles and channels from one, the arrays of t from zero. Any failing getter
// throws, so t may then be filled in part.
void ReadBoxCfgZvATweaks(IBoxCfg* config, ZvATweaks& t)
{
    for (SHORT profile = 1; profile <= ZvATweaks::kProfiles; ++profile) {
        for (SHORT channel = 1; channel <= ZvATweaks::kChannels; ++channel) {
            // One flat row per profile: profile 1, channel 1 gives index 0, and profile 2, channel
            // 1 gives index kChannels.
            const int e = (profile - 1) * ZvATweaks::kChannels + (channel - 1);
            LONG value = 0;
            Check(config->get_ZvA_DelayTweak(profile, channel, &value));
            t.ZvA_DelayTweak[e] = value;
            Check(config->get_ZvA_LevelTweak(profile, channel, &t.ZvA_LevelTweak[e]));
            Check(config->get_ZvA_Invert(profile, channel, &value));
            t.ZvA_Invert[e] = value;
            Check(config->get_ZvA_Mute(profile, channel, &value));
            t.ZvA_Mute[e] = value;
        }
        SHORT value = 0;
        Check(config->get_ZvA_FIR(profile, &value));
        t.ZvA_FIR[profile - 1] = value;
        Check(config->get_ZvA_IIRLeft(profile, &value));
        t.ZvA_IIRLeft[profile - 1] = value;
        Check(config->get_ZvA_IIRRight(profile, &value));
        t.ZvA_IIRRight[profile - 1] = value;
    }
    Check(config->get_ZvA_UserParametric(&t.ZvA_UserParametric));
    com::ComBstr text;
    Check(config->get_ZvA_CustomText(text.Put()));
    t.ZvA_CustomText = com::Utf8FromBstr(text.Get());
    LONG lock = 0;
    Check(config->get_ZvA_LockEQ(&lock));
    t.ZvA_LockEQ = lock;
}

// Delivers the points as three columns. A failure of any kind, a missing equaliser included, comes
// back as FALSE with empty arrays, so callers can't tell the two apart. The width column holds the
// band-edge ratio as stored; LoadFromModel turns it into a Q.
BOOL ReadBoxCfgEqualiserData(IBoxCfg* config, int profile, Array& frequency, Array& gain,
                             Array& width)
{
    frequency = gain = width = Array();
    try {
        // Must be alive before get_EqualiserData is called, because the root's array type has to
        // be double when the array is fetched.
        CArrayTypeScope doubles(config);
        com::ComVariant value;
        Check(BankOf(config, profile)->get_EqualiserData(&value));
        Array points;
        SafeArrayToMatlab(value, points);
        // Exactly three rows are needed, since the rows are picked by fixed number below.
        if (points.isEmpty() || points.rows() != 3)
            return FALSE;
        // Rows: frequency, band-edge ratio, gain.
        frequency = Array(points(1, numrt::all)).transpose();
        width = Array(points(2, numrt::all)).transpose();
        gain = Array(points(3, numrt::all)).transpose();
        return frequency.isEmpty() ? FALSE : TRUE;
    } catch (...) {
        // The throw may come after some columns were filled, and a partial set must not get out.
        frequency = gain = width = Array();
        return FALSE;
    }
}

// Puts a profile into the neutral state that the loaders build on. The one crossover point per
// side is needed, not just a default: LoadSpeakerCrossover repeats the last frequency for absent
// filters and so must find a list that isn't empty.
void CBoxCfgProcess::ClearLoadedProfile(ProfileState& profile)
{
    for (int side = 0; side < 2; ++side) {
        SideState& s = profile.sides[static_cast<std::size_t>(side)];
        s.frequency = {20.0};
        s.slope = {12.0};
        s.q = {kRootHalf};
        s.method = {static_cast<double>(PQ_NONE)};
    }
    for (OutputState& out : profile.outputs) {
        out.correctionDelay = 0;
        out.userDelay = 0;
        out.gain = 1.0f;
        out.invert = 0;
        out.tweak = PQ_TWEAK_ON;
        // All zeros is a response that lets nothing through, so an output that LoadFromModel skips
        // stays silent.
        out.room = numrt::zeros(kFilterSamples, 1);
        out.speaker = numrt::zeros(kFilterSamples, 1);
        // Holds unless LoadOutputFilter finds a correction and puts that correction's rate here.
        out.filterRate = Rate();
    }
}

// Maps an output number to its slot. ZvA devices have an order that depends on the mode; on others
// the two numbers are equal.
int CBoxCfgProcess::OutputSlot(int mode, int output) const
{
    return m_boxInfo.IsZvA() ? GetSlotBankOrder(mode, output) : output;
}

// Fills the worker's members from the model before a job is set. Errors end here as a message box
// and FALSE, with the stage at -1; members loaded up to that point keep their new values, so a job
// must not be started after FALSE.
BOOL CBoxCfgProcess::LoadFromModel(IBoxCfgOwner* owner)
{
    // A running job reads the same members, so they must not be replaced under it.
    if (IsJobRunning()) {
        SetStage(-1);
        return FALSE;
    }
    IBoxCfg* config = owner ? owner->GetBoxCfg() : nullptr;
    try {
        // Also catches a null owner, which gave a null config above. Code 2 leads to the general
        // save error in the handler.
        if (!config)
            throw BoxCfgError{2};
        if (GetOwner() != kNoTarget)
            owner->SyncProfiles();
        m_fFirmwareTarget = owner->GetFirmwareTarget();
        // Has to precede the loop: the box info decides the flash object, the slot order and the
        // equaliser lock, and LoadOutputFilter compares correction rates with m_fSampleRate.
        m_boxInfo = m_pHost->GetBoxInfo(m_fFirmwareTarget);
        m_fSampleRate = owner->GetSampleRate();
        std::fill(m_bankNameArea.begin(), m_bankNameArea.end(), BYTE{0});
        if (m_boxInfo.IsZvA()) {
            m_pFlash = &m_zef;
            owner->ReadZvATweaks(m_tweaks);
        } else {
            m_pFlash = &m_kwt;
        }
        Check(config->put_Timestamp(com::CurrentLocalDate()));

        for (int p = 0; p < kProfiles; ++p) {
            // Held for the whole profile because arrays are made and assigned throughout.
            // LoadOutputFilter and LoadSpeakerCrossover take it again on the same thread, so the
            // lock has to nest.
            CNumericLockScope numeric;
            ProfileState& profile = Profile(p);
            LONG mode = 0;
            Check(BankOf(config, p)->get_Config(&mode));
            profile.mode = static_cast<int>(mode);
            // With the equaliser locked on a ZvA device, the three arrays are neither read nor
            // cleared and keep what they held.
            if (!(m_boxInfo.IsZvA() && m_tweaks.ZvA_LockEQ)) {
                Array f, g, a;
                owner->GetEqualiserData(p, f, g, a);
                if (f.isEmpty()) {
                    profile.eqFrequency = profile.eqGain = profile.eqWidth = Array();
                } else {
                    // Must come before the division below, where a ratio of 1 would give a zero
                    // divisor.
                    ValidateEqualiser(p, a);
                    profile.eqFrequency = f;
                    profile.eqGain = g;
                    // Turns the ratio a into a Q, a / (a² - 1), for a band reaching from f/a to
                    // f·a. A ratio of 2 gives 2 / 3, about 0.67; a ratio of 1.414 gives about
                    // 1.41.
                    profile.eqWidth = numrt::rdivide(a, numrt::power(a, Array(2.0)) - Array(1.0));
                }
            }
            // Has to run before the loaders: they change single samples and append to lists, so
            // values of an earlier load would otherwise remain.
            ClearLoadedProfile(profile);
            for (int n = 0; n < kOutputs; ++n) {
                const int slot = OutputSlot(profile.mode, n);
                const int speaker = GetSlotSpeaker(profile.mode, slot);
                const int role = GetSlotDriverRole(profile.mode, slot);
                const int band = GetSlotBand(profile.mode, slot);
                // A slot without a driver keeps the cleared, silent state.
                if (role != -1 && GetDriverSlot(profile.mode, speaker, role) != -1) {
                    // Pass 0 sets the room response and needs no role or band. Pass 1 loads the
                    // speaker part, with role and band raised by one because matrix columns and
                    // filter indices count from one.
                    LoadOutputFilter(config, p, speaker, n, 0, 1, 0);
                    LoadOutputFilter(config, p, speaker, n, 1, role + 1, band + 1);
                }
            }
            Check(BankOf(config, p)->get_Config(&mode));
            profile.crossoverMode = static_cast<int>(mode);
            // Chooses which speakers feed each side. The calls append, so their order is the order
            // of the points. In the two mono modes speaker 1 goes into both sides. For a triamp,
            // one speaker adds six points, which makes eight with the first and the closing one.
            switch (profile.crossoverMode) {
            case PQ_BM_TRIAMP:
                LoadSpeakerCrossover(config, p, 0, 0);
                LoadSpeakerCrossover(config, p, 1, 3);
                break;
            case PQ_BM_BIAMPMONO:
            case PQ_BM_FULLRANGEMONO:
                LoadSpeakerCrossover(config, p, 0, 1);
                LoadSpeakerCrossover(config, p, 0, 0);
                LoadSpeakerCrossover(config, p, 1, 1);
                LoadSpeakerCrossover(config, p, 1, 3);
                break;
            default:
                LoadSpeakerCrossover(config, p, 0, 1);
                LoadSpeakerCrossover(config, p, 0, 0);
                LoadSpeakerCrossover(config, p, 1, 2);
                LoadSpeakerCrossover(config, p, 1, 3);
                break;
            }
            // Closes each list with a neutral point at the last frequency, the counterpart of the
            // one from ClearLoadedProfile.
            for (SideState& s : profile.sides) {
                s.frequency.push_back(s.frequency.back());
                s.slope.push_back(12.0);
                s.q.push_back(kRootHalf);
                s.method.push_back(static_cast<double>(PQ_NONE));
            }
            ValidateCrossover(p, 0);
            ValidateCrossover(p, 1);
        }
        LoadBankNames(config);
        return TRUE;
    } catch (const BoxCfgError& e) {
        SetStage(-1);
        // Code 3 comes from LoadOutputFilter. Code 0 means the thrower has already stored its own
        // text, which must not be overwritten.
        if (e.code == 3)
            SetErrorText("Samplerate of corection filter does not match sample rate of "
                         "Tavo Configuration");
        else if (e.code != 0)
            SetErrorText(kSaveFiltersError);
        AfxMessageBox(GetErrorText(), MB_ICONERROR);
    } catch (...) {
        SetStage(-1);
        AfxMessageBox(kSaveFiltersError, MB_ICONERROR);
    }
    return FALSE;
}

// Loads one output in two passes. Pass 1 settles the mode that really applies, from the speaker's
// mode, its correction and the per-filter tweak, and then derives filter, delays, polarity and
// gain from it. It relies on ClearLoadedProfile for all values it leaves alone.
void CBoxCfgProcess::LoadOutputFilter(IBoxCfg* config, int p, int speaker, int n, int pass,
                                      int role, int band)
{
    CNumericLockScope numeric;
    CArrayTypeScope doubles(config);
    OutputState& out = Profile(p).outputs[static_cast<std::size_t>(n)];
    if (pass == 0) {
        // Sample 1 set to one over zeros makes a unit impulse, so the room part changes nothing.
        out.room(1) = Array(1.0);
        return;
    }
    auto spk = SpeakerOf(config, p, speaker);
    LONG mode = 0;
    Check(spk->get_Mode(&mode));
    com::ComPtr<ICorrection> corr;
    Check(spk->get_Correction(corr.Put()));
    LONG effective = mode;
    // Correction mode without a correction falls back by speaker kind: single amp and subwoofer
    // pass the signal through, other kinds are muted.
    if (mode == PQ_FM_CORRECTION && !corr) {
        LONG kind = 0;
        Check(spk->get_ConfigID(&kind));
        effective = kind == PQ_SINGLEAMP || kind == PQ_SUBWOOFER ? PQ_FM_BYPASS : PQ_FM_DISABLE;
    }
    const SHORT index = static_cast<SHORT>(band);
    LONG tweak = PQ_TWEAK_ON;
    Check(spk->get_FilterTweak(index, &tweak));
    out.tweak = static_cast<int>(tweak);

    com::ComVariant data;
    // The bypass tweak wins over the speaker's mode, even a disabled one. A bypassing mode needs
    // the tweak to be on.
    if ((effective == PQ_FM_BYPASS && tweak == PQ_TWEAK_ON) || tweak == PQ_TWEAK_BYPASS) {
        out.speaker(1) = Array(1.0);
    } else if (effective != PQ_FM_DISABLE && tweak != PQ_TWEAK_OFF) {
        if (effective == PQ_FM_CORRECTION) {
            LONG rate = 0;
            FLOAT delay = 0;
            Check(corr->get_SampleRate(&rate));
            // A filter computed for one rate can't be used at another, so the whole load is given
            // up and LoadFromModel reports code 3.
            if (static_cast<float>(rate) != m_fSampleRate)
                throw BoxCfgError{3};
            Check(corr->get_ActDelay(&delay));
            // Milliseconds to whole samples, cut off toward zero: 2.5 ms at 48000 gives 120.
            out.correctionDelay = static_cast<int>(static_cast<double>(rate) * delay * 0.001);
            // Must be set before the user delay is worked out below, which counts in samples of
            // this rate.
            out.filterRate = static_cast<int>(rate);
            Check(corr->get_Data(&data));
        } else if (effective == PQ_FM_CROSSOVER) {
            // Just a unit impulse at this point; the corner points of the crossover are collected
            // by LoadSpeakerCrossover.
            out.speaker(1) = Array(1.0);
        }
    }
    LONG invert = 0;
    // Under any other tweak the output is stored as not inverted.
    if (tweak == PQ_TWEAK_ON)
        Check(spk->get_FilterInvert(index, &invert));
    out.invert = static_cast<int>(invert);
    // A filter that is switched off keeps the zero delay from ClearLoadedProfile.
    if (tweak != PQ_TWEAK_OFF) {
        FLOAT delayMs = 0;
        Check(spk->get_DelayMs(&delayMs));
        out.userDelay = static_cast<int>(static_cast<double>(delayMs) * out.filterRate * 0.001);
    }
    FLOAT gainDb = 0;
    Check(spk->get_GaindB(&gainDb));
    // Decibels to a linear factor: 0 dB gives 1, -6 dB about 0.5, 20 dB gives 10.
    out.gain = static_cast<float>(std::pow(10.0, static_cast<double>(gainDb) * 0.05));
    // These two conditions together guarantee that data was filled above. The column numbered role
    // replaces the zeros as a whole, so the length becomes that of the correction.
    if (effective == PQ_FM_CORRECTION && tweak == PQ_TWEAK_ON) {
        Array matrix;
        SafeArrayToMatlab(data, matrix);
        out.speaker = Array(matrix(numrt::all, role));
    }
}

// Appends two points per driver, the high-pass corner first and then the low-pass one. An absent
// filter still gets a filler, so a driver's place in the lists doesn't depend on which filters are
// enabled.
void CBoxCfgProcess::LoadSpeakerCrossover(IBoxCfg* config, int p, int side, int speaker)
{
    CNumericLockScope numeric;
    auto spk = SpeakerOf(config, p, speaker);
    LONG kind = 0, mode = 0;
    Check(spk->get_ConfigID(&kind));
    Check(spk->get_Mode(&mode));
    int drivers = 0;
    // A single amp is given two drivers so that it takes as much room as a biamp; its second one
    // is never active. An unknown kind adds nothing.
    switch (kind) {
    case PQ_SINGLEAMP:
    case PQ_BIAMP:
        drivers = 2;
        break;
    case PQ_TRIAMP:
        drivers = 3;
        break;
    case PQ_SUBWOOFER:
        drivers = 1;
        break;
    default:
        break;
    }
    SideState& s = Profile(p).sides[static_cast<std::size_t>(side)];
    // Extends all four lists together, which keeps them the same length as ValidateCrossover
    // demands.
    auto push = [&s](double frequency, double slope, double q, double method) {
        s.frequency.push_back(frequency);
        s.slope.push_back(slope);
        s.q.push_back(q);
        s.method.push_back(method);
    };
    // Repeats the last frequency, so the list must already hold a point.
    auto filler = [&s, &push] {
        push(s.frequency.back(), 12.0, kRootHalf, static_cast<double>(PQ_NONE));
    };
    for (int d = 1; d <= drivers; ++d) {
        const SHORT index = static_cast<SHORT>(d);
        LONG enable = 0, tweak = PQ_TWEAK_ON;
        Check(spk->get_FilterEnable(index, &enable));
        Check(spk->get_FilterTweak(index, &tweak));
        const bool active = !(kind == PQ_SINGLEAMP && d == drivers) && enable != 0 && mode != 0 &&
                            tweak == PQ_TWEAK_ON;
        // The starting value is never used: both tests below look at c when active is set, and by
        // then get_FilterMode has replaced it.
        LONG c = 3;
        if (active)
            Check(spk->get_FilterMode(index, &c));
        // A band-pass passes this test and the low-pass one, giving two real points. A high-pass
        // gives a real point and a filler, a low-pass the reverse.
        if (active && (c == PQ_LFM_HIGHPASS || c == PQ_LFM_BANDPASS)) {
            FLOAT f = 0, slope = 0, q = 0;
            LONG method = 0;
            Check(spk->get_FilterFrequencyHi(index, &f));
            Check(spk->get_FilterSlopeHi(index, &slope));
            Check(spk->get_FilterQHi(index, &q));
            Check(spk->get_FilterMethodHi(index, &method));
            push(f, slope, q, static_cast<double>(method));
        } else {
            filler();
        }
        if (active && (c == PQ_LFM_LOWPASS || c == PQ_LFM_BANDPASS)) {
            FLOAT f = 0, slope = 0, q = 0;
            LONG method = 0;
            Check(spk->get_FilterFrequencyLo(index, &f));
            Check(spk->get_FilterSlopeLo(index, &slope));
            Check(spk->get_FilterQLo(index, &q));
            Check(spk->get_FilterMethodLo(index, &method));
            push(f, slope, q, static_cast<double>(method));
        } else {
            filler();
        }
    }
}

void CBoxCfgProcess::ValidateEqualiser(int p, const Array& alpha)
{
    // A point's third value is its band-edge ratio: above 1 for every band there is. Any other
    // gives no width (1) or a negative one, which the device would be sent as a Q.
    for (int i = 1; i <= alpha.numel(); ++i) {
        const double value = alpha.value(i);
        // NaN fails the comparison and infinity the finite test, so both are rejected too.
        if (value > 1.0 && std::isfinite(value))
            continue;
        char text[96];
        std::snprintf(text, sizeof text, "Invalid equaliser width found in profile %d", p);
        SetErrorText(text);
        // Code 0 tells LoadFromModel to show the text stored here.
        throw BoxCfgError{0};
    }
}

void CBoxCfgProcess::ValidateCrossover(int p, int side)
{
    const SideState& s = Profile(p).sides[static_cast<std::size_t>(side)];
    if (s.slope.size() != s.frequency.size() || s.method.size() != s.frequency.size()) {
        char text[96];
        std::snprintf(text, sizeof text, "Invalid crossover method found in profile %d", p);
        SetErrorText(text);
        throw BoxCfgError{0};
    }
}

// A name record that fails marks its own profile as not ready and the load goes on. A failure to
// read the configuration's name is thrown and ends the load.
void CBoxCfgProcess::LoadBankNames(IBoxCfg* config)
{
    // Read here, on the user-interface thread, so that the worker never touches the data model.
    com::ComBstr name;
    Check(config->get_Name(name.Put()));
    m_strConfigName = com::Utf8FromBstr(name.Get());
    for (int p = 0; p < kProfiles; ++p) {
        CBoxCfgBankName record(config, p);
        bool ready = false;
        try {
            ready = record.FromConfig() != FALSE;
        } catch (...) {
            ready = false;
        }
        // Detached before it is copied into the member, so that the kept record doesn't lead back
        // to the configuration.
        record.SetDocument(nullptr);
        m_bankNames[static_cast<std::size_t>(p)] = record;
        m_bankNameReady[static_cast<std::size_t>(p)] = ready;
    }
}

// Stores the final filters and their rate in every bank. If config is the control panel's own
// configuration, the work ends there for each profile; otherwise the panel's configuration gets
// the same data and config also receives the delays.
void CBoxCfgProcess::WriteBackResults(IBoxCfg* config)
{
    if (!config)
        return;
    IBoxCfgOwner* panel = m_pHost ? m_pHost->GetControlPanel() : nullptr;
    IBoxCfg* panelConfig = panel ? panel->GetBoxCfg() : nullptr;
    const bool toPanel = panelConfig != nullptr && panelConfig == config;
    for (int p = 0; p < kProfiles; ++p) {
        COleSafeArray data;
        {
            // The lock covers the conversion alone and is released before the data model is
            // called.
            CNumericLockScope numeric;
            MatlabToSafeArray(GetFinalFilters(p), data);
        }
        auto bank = BankOf(config, p);
        Check(bank->put_Data(data));
        LONG rate = 0;
        if (toPanel) {
            const CBoxInfo cached = m_pHost->GetCachedBoxInfo();
            // For the panel the rate follows the device's present state, not the rate of the load:
            // 96000 needs both the support and the running clock.
            rate = cached.SupportAnalog96K() && m_pHost->GetIoState().is96kHz ? 96000 : 48000;
            Check(bank->put_SampleRate(rate));
        } else {
            rate = static_cast<LONG>(m_fSampleRate);
            Check(bank->put_SampleRate(rate));
            if (panelConfig) {
                auto other = BankOf(panelConfig, p);
                Check(other->put_Data(data));
                Check(other->put_SampleRate(rate));
            }
        }
        if (toPanel)
            continue;
        const ProfileState& profile = GetProfile(p);
        // Zero marks a speaker as not yet written, which the test at the end of the next loop
        // depends on.
        for (int s = 0; s < 4; ++s)
            Check(SpeakerOf(config, p, s)->put_LastCalcedDelay(0.0f));
        for (int k = 0; k < kOutputs; ++k) {
            const int speaker = GetSlotSpeaker(profile.mode, k);
            if (speaker < 0 || speaker > 3)
                continue;
            const OutputState& out = profile.outputs[static_cast<std::size_t>(k)];
            // Sums whole samples and converts them to milliseconds: user 100, accumulated 116 and
            // an alignment of 24.9 give 240 samples, or 5 ms at 48000.
            const double samples = std::trunc(out.userDelay + out.accumulatedDelay +
                                              std::trunc(m_bankAlign[static_cast<std::size_t>(p)]));
            const float delay =
                out.filterRate > 0 ? static_cast<float>(samples * 1000.0 / out.filterRate) : 0.0f;
            auto spk = SpeakerOf(config, p, speaker);
            FLOAT last = 0;
            Check(spk->get_LastCalcedDelay(&last));
            // A speaker with several drivers is met more than once. The first delay other than
            // zero stays, and later drivers don't replace it.
            if (last == 0.0f)
                Check(spk->put_LastCalcedDelay(delay));
        }
    }
    if (panel)
        m_pHost->RefreshControlPanel();
}
