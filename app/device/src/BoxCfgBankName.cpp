/*
 * Carries one profile's settings between the configuration's COM objects and a compact archive
 * record, with the members as the halfway house. FromConfig fills the members and Store writes
 * them out; Load fills them from a record and ToConfig pushes them into the configuration. Store
 * and Load walk the fields in the same order, and both let the mode decide how many filter
 * sections follow each speaker, so a change to one needs the same change in the other. Failed COM
 * calls surface as CDataModelError, bad records as CArchiveException.
 */
#include "device/BoxCfgBankName.h"

#include "flash16/Flash16.h"
#include "shell/ShortenText.h"

#include "pelmo/ObjectId.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "pelmo/TypeLibEnums.h"

#include "com/Bstr.h"
#include "com/Unknown.h"
#include "com/OleDate.h"
#include "mfc/Ansi.h"
#include "mfc/Exception.h"

#include <cstdio>
#include <cstring>

namespace {

// 48000 Hz, the top of the frequency scale, maps to the largest flash16 value.
constexpr float kFrequencyScale = 511.875f / 48000;

// Throws on a failed HRESULT, so a run of calls stops at the first failure. What the earlier calls
// already read or wrote stays as it is; nothing is rolled back.
void Check(HRESULT hr)
{
    if (FAILED(hr))
        throw CDataModelError(hr);
}

CString TextOf(BSTR text) { return CString(com::Utf8FromBstr(text)); }

// An ID that does not parse gives sixteen zero bytes instead of an error; only a failing get_ID
// throws.
std::array<BYTE, 16> IdBytesOf(_Collectable* item)
{
    com::ComBstr id;
    Check(item->get_ID(id.Put()));
    ObjectId parsed;
    std::array<BYTE, 16> bytes{};
    if (ParseObjectId(id.Get(), &parsed))
        std::memcpy(bytes.data(), parsed.data(), 16);
    return bytes;
}

// The block's string form: one length byte and the characters, in the ANSI code page; a
// character it lacks is written as '?'.
void StoreShortText(CArchive& ar, const CString& text, int maximum)
{
    const std::string shortened = ShortenText(text.str(), maximum);
    std::string ansi;
    if (auto converted = Utf8ToAnsi(shortened)) {
        ansi = *converted;
    } else {
        // When the conversion gives no result the whole text takes this path, and each UTF-16 unit
        // from 0x80 up becomes one '?'. A character outside the basic plane is two units and so
        // gives two.
        for (char16_t c : Utf8ToUtf16(shortened))
            ansi += c < 0x80 ? static_cast<char>(c) : '?';
    }
    // The length counts the converted bytes, not the characters of the original text, because Load
    // needs to know how many bytes follow.
    ar << static_cast<BYTE>(ansi.size());
    ar.Write(ansi.data(), static_cast<UINT>(ansi.size()));
}

void StoreFlash16(CArchive& ar, float value) { ar << static_cast<WORD>(FloatToFlash16(value)); }

float LoadFlash16(CArchive& ar)
{
    WORD w = 0;
    ar >> w;
    return Flash16ToFloat(w);
}

// Falls back to a default CTime both when the date cannot be converted and when CTime refuses the
// calendar fields, so an odd timestamp never stops FromConfig. Milliseconds are dropped.
CTime TimeFromDate(DATE date)
{
    SYSTEMTIME st{};
    if (!VariantTimeToSystemTime(date, &st))
        return CTime();
    try {
        return CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    } catch (const CException&) {
        return CTime();
    }
}

} // namespace

// The text is built in a lambda because the base class must receive it before the body runs. The
// cast to unsigned makes a negative HRESULT print as its eight hex digits, such as 0x80004005.
CDataModelError::CDataModelError(HRESULT hr)
    : std::runtime_error([hr] {
          char text[64];
          std::snprintf(text, sizeof text, "data model error 0x%08X", static_cast<unsigned>(hr));
          return std::string(text);
      }()),
      m_hr(hr)
{
}

CBoxCfgBankName::CBoxCfgBankName(IBoxCfg* config, int profile) : m_pConfig(config), m_nBank(profile)
{
}

// The number of filter sections the record holds for a speaker: mode 1, for instance, gives 2 + 1
// + 1 + 2 = 6 over the four. Changing a count changes the record's layout, and no count may exceed
// kSections. An unknown mode or speaker gives 0, so no sections are written or read for it.
int CBoxCfgBankName::SectionCount(int mode, int speaker)
{
    static constexpr int counts[5][kSpeakers] = {
        {3, 0, 0, 3}, // tri-amp
        {2, 1, 1, 2}, // bi-amp stereo
        {2, 1, 0, 2}, // bi-amp mono
        {1, 1, 1, 1}, // full range stereo
        {1, 1, 0, 1}, // full range mono
    };
    if (mode < 0 || mode > 4 || speaker < 0 || speaker >= kSpeakers)
        return 0;
    return counts[mode][speaker];
}

// The configuration's name is read as consecutive slices of kNameLength UTF-16 units, one per
// profile. A profile whose slice would start at or past the end gets an empty name; the last slice
// may be short.
CString CBoxCfgBankName::NameForProfile(const CString& configName, int profile)
{
    const std::u16string name = Utf8ToUtf16(configName.str());
    // A negative profile wraps to a huge value here, which does no harm since the test below
    // rejects it before the value is used.
    const std::size_t first = static_cast<std::size_t>(kNameLength) * static_cast<std::size_t>(profile);
    if (profile < 0 || name.size() <= first)
        return CString();
    return CString(Utf16ToUtf8(name.substr(first, kNameLength)));
}

CString CBoxCfgBankName::GetIdText() const
{
    const ObjectId id = ObjectId::FromBytes(m_configId.data());
    return CString(com::Utf8FromUtf16(ObjectIdToGuidText(id)));
}

// Returns FALSE with the members unchanged when there is no configuration or the profile is not 0
// to 3. A failing call throws instead, leaving the members partly overwritten. m_strName is not
// filled here.
BOOL CBoxCfgBankName::FromConfig()
{
    if (!m_pConfig || m_nBank < 0 || m_nBank > 3)
        return FALSE;
    m_configId = IdBytesOf(m_pConfig);
    DATE stamp = 0;
    Check(m_pConfig->get_Timestamp(&stamp));
    m_time = TimeFromDate(stamp);

    com::ComPtr<IBoxCfgBank> bank;
    Check(m_pConfig->get_Bank(m_nBank, bank.Put()));
    LONG mode = 0;
    Check(bank->get_Config(&mode));
    m_nMode = static_cast<BYTE>(mode);
    m_profileId = IdBytesOf(bank.Get());

    com::ComPtr<IBoxCfgSpkrs> speakers;
    Check(bank->get_Spkrs(speakers.Put()));
    for (int s = 0; s < kSpeakers; ++s) {
        com::ComPtr<IBoxCfgSpkr> speaker;
        // Speakers and filter sections are numbered from 1 in the data model, while the bank index
        // above is passed from 0.
        Check(speakers->get_Item(s + 1, speaker.Put()));
        LONG value = 0;
        Check(speaker->get_Mode(&value));
        m_speakerMode[s] = static_cast<BYTE>(value);

        com::ComPtr<ICorrection> correction;
        Check(speaker->get_Correction(correction.Put()));
        com::ComBstr text;
        // The name is asked for only when a correction is assigned; otherwise it is stored empty.
        // The speaker name below follows the same rule.
        if (correction)
            Check(speaker->get_CorrectionName(text.Put()));
        m_correctionName[s] = correction ? TextOf(text.Get()) : CString();
        com::ComPtr<ISpeakerEQ> assigned;
        Check(speaker->get_Speaker(assigned.Put()));
        com::ComBstr speakerText;
        if (assigned)
            Check(speaker->get_SpeakerName(speakerText.Put()));
        m_speakerName[s] = assigned ? TextOf(speakerText.Get()) : CString();

        Check(speaker->get_DelayMs(&m_fDelay[s]));
        Check(speaker->get_LastCalcedDelay(&m_fLastCalcedDelay[s]));
        // Reads all kSections sections whatever the mode; Store later keeps only the first
        // SectionCount of them.
        for (int j = 0; j < kSections; ++j) {
            const SHORT index = static_cast<SHORT>(j + 1);
            Check(speaker->get_FilterMode(index, &value));
            m_sectionType[s][j] = static_cast<BYTE>(value);
            Check(speaker->get_FilterFrequencyHi(index, &m_fHighFrequency[s][j]));
            Check(speaker->get_FilterFrequencyLo(index, &m_fLowFrequency[s][j]));
            Check(speaker->get_FilterSlopeHi(index, &m_fHighSlope[s][j]));
            Check(speaker->get_FilterSlopeLo(index, &m_fLowSlope[s][j]));
            Check(speaker->get_FilterEnable(index, &value));
            m_enable[s][j] = static_cast<BYTE>(value);
            Check(speaker->get_FilterTweak(index, &value));
            m_tweak[s][j] = static_cast<BYTE>(value);
        }
    }
    com::ComBstr name;
    Check(bank->get_Name(name.Put()));
    m_strProfileName = TextOf(name.Get());
    // Set last, so a call that throws above does not mark the object valid.
    m_bValid = 1;
    return TRUE;
}

// Does nothing, without telling the caller, for a missing configuration or a profile outside 0 to
// 3. The IDs and m_strName are not written back; corrections and speakers are handed over by name
// only.
void CBoxCfgBankName::ToConfig()
{
    if (!m_pConfig || m_nBank < 0 || m_nBank > 3)
        return;
    com::ComPtr<IBoxCfgBank> bank;
    Check(m_pConfig->get_Bank(m_nBank, bank.Put()));
    Check(bank->put_Config(m_nMode));
    Check(bank->put_Name(com::ComBstr(com::Utf16FromUtf8(m_strProfileName.str())).Get()));

    // A time the calendar cannot hold leaves the timestamp as it was.
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(m_time.GetYear());
    st.wMonth = static_cast<WORD>(m_time.GetMonth());
    st.wDay = static_cast<WORD>(m_time.GetDay());
    st.wHour = static_cast<WORD>(m_time.GetHour());
    st.wMinute = static_cast<WORD>(m_time.GetMinute());
    st.wSecond = static_cast<WORD>(m_time.GetSecond());
    DATE date = 0;
    if (SystemTimeToVariantTime(&st, &date))
        Check(m_pConfig->put_Timestamp(date));

    com::ComPtr<IBoxCfgSpkrs> speakers;
    Check(bank->get_Spkrs(speakers.Put()));
    for (int s = 0; s < kSpeakers; ++s) {
        com::ComPtr<IBoxCfgSpkr> speaker;
        Check(speakers->get_Item(s + 1, speaker.Put()));
        Check(speaker->put_Mode(m_speakerMode[s]));
        Check(speaker->put_CorrectionName(
            com::ComBstr(com::Utf16FromUtf8(m_correctionName[s].str())).Get()));
        Check(speaker->put_SpeakerName(
            com::ComBstr(com::Utf16FromUtf8(m_speakerName[s].str())).Get()));
        Check(speaker->put_DelayMs(m_fDelay[s]));
        Check(speaker->put_LastCalcedDelay(m_fLastCalcedDelay[s]));
        for (int j = 0; j < kSections; ++j) {
            const SHORT index = static_cast<SHORT>(j + 1);
            Check(speaker->put_FilterMode(index, m_sectionType[s][j]));
            Check(speaker->put_FilterFrequencyHi(index, m_fHighFrequency[s][j]));
            Check(speaker->put_FilterFrequencyLo(index, m_fLowFrequency[s][j]));
            Check(speaker->put_FilterSlopeHi(index, m_fHighSlope[s][j]));
            Check(speaker->put_FilterSlopeLo(index, m_fLowSlope[s][j]));
            Check(speaker->put_FilterEnable(index, m_enable[s][j]));
            Check(speaker->put_FilterTweak(index, m_tweak[s][j]));
        }
    }
    // Runs only after every write has succeeded, as a failure throws first. m_bValid is set after
    // it, so the callback still sees the earlier value.
    if (m_onApplied)
        m_onApplied();
    m_bValid = 1;
}

void CBoxCfgBankName::Serialize(CArchive& ar)
{
    if (ar.IsLoading())
        Load(ar);
    else
        Store(ar);
}

void CBoxCfgBankName::Store(CArchive& ar) const
{
    ar << m_nVersion << m_time;
    char name[kNameLength] = {};
    // The field is always kNameLength bytes, cut or padded with zeros; a name that fills it has no
    // terminator.
    const std::string text = m_strName.str().substr(0, kNameLength);
    std::memcpy(name, text.data(), text.size());
    ar.Write(name, kNameLength);
    ar << m_nMode;
    ar.Write(m_profileId.data(), 16);
    StoreFlash16(ar, m_fReserved);
    StoreShortText(ar, m_strProfileName, 13);
    for (int s = 0; s < kSpeakers; ++s) {
        ar << m_speakerMode[s];
        StoreShortText(ar, m_correctionName[s], 15);
        StoreShortText(ar, m_speakerName[s], 14);
        StoreFlash16(ar, m_fDelay[s]);
        StoreFlash16(ar, m_fLastCalcedDelay[s]);
        for (int j = 0; j < SectionCount(m_nMode, s); ++j) {
            ar << m_sectionType[s][j];
            // 1000 Hz becomes 1000 x 511.875 / 48000 = 10.664 before the conversion to flash16;
            // Load multiplies by the inverse.
            StoreFlash16(ar, m_fHighFrequency[s][j] * kFrequencyScale);
            StoreFlash16(ar, m_fLowFrequency[s][j] * kFrequencyScale);
            // Slopes are kept as whole steps of 6, rounded toward zero: 24 is stored as 4 and
            // loads as 24, but 20 is stored as 3 and loads as 18.
            ar << static_cast<BYTE>(static_cast<int>(m_fHighSlope[s][j] / 6));
            ar << static_cast<BYTE>(static_cast<int>(m_fLowSlope[s][j] / 6));
            ar << m_enable[s][j] << m_tweak[s][j];
        }
    }
}

// Overwrites the members as it reads, so an exception leaves a mix of old and new values. It does
// not touch m_bValid.
void CBoxCfgBankName::Load(CArchive& ar)
{
    ar >> m_nVersion;
    if (m_nVersion < 5 || m_nVersion > kCurrentVersion)
        throw CArchiveException(CArchiveException::badSchema);
    ar >> m_time;
    // One byte more than the field, so that a name filling it still ends in a zero.
    char name[kNameLength + 1] = {};
    if (ar.Read(name, kNameLength) != kNameLength)
        throw CArchiveException(CArchiveException::endOfFile);
    m_strName = CString(name);
    // The signed comparison catches bytes from 0x80 up as well as control characters: 0xE9 reads
    // as -23, below 0x20.
    for (const char* c = name; *c; ++c)
        if (static_cast<signed char>(*c) < 0x20) {
            // Not a name this program wrote: drop it and the time that came with it.
            m_strName = CString();
            m_time = CTime();
            break;
        }
    // Must be known before the speakers, since it sets how many sections each one has in the
    // stream.
    ar >> m_nMode;
    if (ar.Read(m_profileId.data(), 16) != 16)
        throw CArchiveException(CArchiveException::endOfFile);
    m_fReserved = LoadFlash16(ar);
    ar >> m_strProfileName;
    const bool v6 = m_nVersion >= 6;
    for (int s = 0; s < kSpeakers; ++s) {
        ar >> m_speakerMode[s] >> m_correctionName[s] >> m_speakerName[s];
        m_fDelay[s] = LoadFlash16(ar);
        // A version 5 record has no such field; nothing is read for it, which keeps the following
        // reads aligned.
        m_fLastCalcedDelay[s] = v6 ? LoadFlash16(ar) : 0.0f;
        // Sections past the count are not in the record and keep what the object held before.
        for (int j = 0; j < SectionCount(m_nMode, s); ++j) {
            ar >> m_sectionType[s][j];
            m_fHighFrequency[s][j] = LoadFlash16(ar) * (48000 / 511.875f);
            m_fLowFrequency[s][j] = LoadFlash16(ar) * (48000 / 511.875f);
            // From version 6 a slope is one byte in steps of 6; version 5 holds it as an unscaled
            // flash16 word.
            if (v6) {
                BYTE high = 0, low = 0;
                ar >> high >> low;
                m_fHighSlope[s][j] = high * 6.0f;
                m_fLowSlope[s][j] = low * 6.0f;
            } else {
                m_fHighSlope[s][j] = LoadFlash16(ar);
                m_fLowSlope[s][j] = LoadFlash16(ar);
            }
            ar >> m_enable[s][j] >> m_tweak[s][j];
        }
    }
}
