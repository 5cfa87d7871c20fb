/*
 * Describes a device by a set of plain fields, converts them to and from a fixed little-endian
 * record, and answers capability questions from them. Most answers come from two packed words:
 * m_unCodeVersion holds firmware version and hardware code, m_unConfig the bank, channel and flash
 * sizes. The version getters feed AtLeast, which feeds the feature queries; those choose the
 * filter segments from which lengths and delays are computed. Constructors fill in defaults first,
 * and FromRecord replaces every field. The queries change nothing in the object.
 */
#include "link/BoxInfo.h"

#include <cstddef>
#include <cstring>

namespace {

// Decodes to a bank name size of 256 (0x100), 4 banks, 6 channels and 3 flash units, which is
// 196608 bytes.
constexpr std::uint32_t kDefaultConfig = 0x00364100;
// Decodes to firmware 59.7 on hardware code 6, just enough for Supports96kFiltering.
constexpr std::uint32_t kDefaultCodeVersion = 0x00590706;
constexpr double kDefaultPairsA[8] = {40.7,       40.7,       40.8,      40.8,
                                      43.3828125, 43.3828125, 87.515625, 87.515625};
constexpr std::int32_t kDefaultPairsC[4] = {112, 112, 147, 147};
// Hardware codes from here up are compared with the partner version numbers in AtLeast.
constexpr int kPartnerHardwareCode = 80;

// Lowest byte first whatever the host's byte order: 0x00590706 is stored as 06 07 59 00.
void PutU32(BYTE* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<BYTE>(value >> (8 * i));
}

std::uint32_t GetU32(const BYTE* in)
{
    std::uint32_t value = 0;
    // Widened before shifting: a BYTE promotes to signed int, where a value of 0x80 or more
    // shifted by 24 would reach the sign bit.
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return value;
}

void PutDouble(BYTE* out, double value)
{
    std::uint64_t bits = 0;
    // memcpy takes the bit pattern without breaking the aliasing rules; the low half goes first,
    // so all eight bytes are little-endian.
    std::memcpy(&bits, &value, sizeof bits);
    PutU32(out, static_cast<std::uint32_t>(bits));
    PutU32(out + 4, static_cast<std::uint32_t>(bits >> 32));
}

double GetDouble(const BYTE* in)
{
    // The high half must be 64 bits wide before the shift, since shifting a 32-bit value by 32 is
    // undefined.
    const std::uint64_t bits =
        static_cast<std::uint64_t>(GetU32(in)) | (static_cast<std::uint64_t>(GetU32(in + 4)) << 32);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

// The in-memory layout matches the stored record, so a plain copy of the object is a record too.
static_assert(sizeof(CBoxInfo) == CBoxInfo::kRecordSize);
// The size check alone would miss two fields changing places, so these pin offsets that ToRecord
// and FromRecord write out as numbers.
static_assert(offsetof(CBoxInfo, m_adPairsA) == 16);
static_assert(offsetof(CBoxInfo, m_anPairsC) == 144);
static_assert(offsetof(CBoxInfo, m_unConfig) == 160);
static_assert(offsetof(CBoxInfo, m_unCodeVersion) == 176);

CBoxInfo::CBoxInfo()
{
    SetDefaults();
}

// m_bIdentified keeps its default of 0, so KwtNotConnectedYet still returns 1 for an object built
// with a known version.
CBoxInfo::CBoxInfo(int codeVersion, unsigned config, int fcomp)
{
    SetDefaults();
    m_unCodeVersion = static_cast<std::uint32_t>(codeVersion);
    m_unConfig = config;
    m_unFComp = static_cast<std::uint32_t>(fcomp);
}

// Version and configuration get usable values, not zeros, so feature queries answer as for
// firmware 59.7 before a device is identified; KwtNotConnectedYet tells the two states apart.
void CBoxInfo::SetDefaults()
{
    m_nSerial = 0;
    m_nSerial2 = 0;
    m_unMaxFilterLength = 0;
    m_unPadding1 = 0;
    std::memcpy(m_adPairsA, kDefaultPairsA, sizeof m_adPairsA);
    for (double& value : m_adPairsB)
        value = 0.0;
    std::memcpy(m_anPairsC, kDefaultPairsC, sizeof m_anPairsC);
    m_unConfig = kDefaultConfig;
    m_unFComp = 2;
    m_nSpare = 0;
    m_bIdentified = 0;
    m_unCodeVersion = kDefaultCodeVersion;
    m_unPadding2 = 0;
}

// Padding and spare fields are written too, so a record that was read in comes out with the same
// contents. A new field needs the same offset here and in FromRecord.
CBoxInfo::Record CBoxInfo::ToRecord() const
{
    Record record{};
    BYTE* p = record.data();
    PutU32(p + 0, static_cast<std::uint32_t>(m_nSerial));
    PutU32(p + 4, static_cast<std::uint32_t>(m_nSerial2));
    PutU32(p + 8, m_unMaxFilterLength);
    PutU32(p + 12, m_unPadding1);
    for (int i = 0; i < 8; ++i)
        PutDouble(p + 16 + 8 * i, m_adPairsA[i]);
    for (int i = 0; i < 8; ++i)
        PutDouble(p + 80 + 8 * i, m_adPairsB[i]);
    for (int i = 0; i < 4; ++i)
        PutU32(p + 144 + 4 * i, static_cast<std::uint32_t>(m_anPairsC[i]));
    PutU32(p + 160, m_unConfig);
    PutU32(p + 164, m_unFComp);
    PutU32(p + 168, static_cast<std::uint32_t>(m_nSpare));
    PutU32(p + 172, static_cast<std::uint32_t>(m_bIdentified));
    PutU32(p + 176, m_unCodeVersion);
    PutU32(p + 180, m_unPadding2);
    return record;
}

// A null pointer or wrong size is refused before any field changes, so the old values survive a
// failure. The data needs no alignment, as it is read bytewise.
bool CBoxInfo::FromRecord(const BYTE* data, std::size_t size)
{
    if (data == nullptr || size != kRecordSize)
        return false;
    m_nSerial = static_cast<std::int32_t>(GetU32(data + 0));
    m_nSerial2 = static_cast<std::int32_t>(GetU32(data + 4));
    m_unMaxFilterLength = GetU32(data + 8);
    m_unPadding1 = GetU32(data + 12);
    for (int i = 0; i < 8; ++i)
        m_adPairsA[i] = GetDouble(data + 16 + 8 * i);
    for (int i = 0; i < 8; ++i)
        m_adPairsB[i] = GetDouble(data + 80 + 8 * i);
    for (int i = 0; i < 4; ++i)
        m_anPairsC[i] = static_cast<std::int32_t>(GetU32(data + 144 + 4 * i));
    m_unConfig = GetU32(data + 160);
    m_unFComp = GetU32(data + 164);
    m_nSpare = static_cast<std::int32_t>(GetU32(data + 168));
    m_bIdentified = static_cast<std::int32_t>(GetU32(data + 172));
    m_unCodeVersion = GetU32(data + 176);
    m_unPadding2 = GetU32(data + 180);
    return true;
}

int CBoxInfo::GetModelVersion() const
{
    return static_cast<int>((m_unCodeVersion >> 28) & 0xF);
}

// Each nibble is one decimal digit: 0x01050300 gives 1*100 + 0*10 + 5 = 105.
int CBoxInfo::GetMajorFirmwareVersion() const
{
    const std::uint32_t v = m_unCodeVersion;
    return static_cast<int>(((v >> 24) & 0xF) * 100 + ((v >> 20) & 0xF) * 10 + ((v >> 16) & 0xF));
}

// Two decimal digits, compared as a number, so minor 10 (0x10) ranks above minor 9.
int CBoxInfo::GetMinorFirmwareVersion() const
{
    const std::uint32_t v = m_unCodeVersion;
    return static_cast<int>(((v >> 12) & 0xF) * 10 + ((v >> 8) & 0xF));
}

int CBoxInfo::HardwareCode() const
{
    return static_cast<int>(m_unCodeVersion & 0xFF);
}

int CBoxInfo::IsZvA() const
{
    return HardwareCode() >= kPartnerHardwareCode ? 1 : 0;
}

// Codes from 80 are renumbered from 1, so 80 gives 1 and 85 gives 6. Only a raw code of 0 can
// reach the final test as 0, and it counts as version 2.
int CBoxInfo::GetHardwareVersion() const
{
    int version = HardwareCode();
    if (version >= kPartnerHardwareCode)
        version -= 79;
    return version == 0 ? 2 : version;
}

int CBoxInfo::KwtNotConnectedYet() const
{
    return m_bIdentified == 0 ? 1 : 0;
}

int CBoxInfo::GetParaeqFormat() const
{
    return GetMajorFirmwareVersion() > 42 ? 1 : 0;
}

int CBoxInfo::GetBankNameSize() const
{
    return static_cast<int>(m_unConfig & 0xFFF);
}

int CBoxInfo::GetNumBanks() const
{
    return static_cast<int>((m_unConfig >> 12) & 0xF);
}

int CBoxInfo::GetNumChannels() const
{
    return static_cast<int>((m_unConfig >> 16) & 0xF);
}

int CBoxInfo::GetFiltFlashSizeInBytes() const
{
    return static_cast<int>((m_unConfig >> 20) & 0xFF) * 65536;
}

// The same flash units as above counted in 4-byte words: 3 units give 49152.
int CBoxInfo::GetFiltFlashSizeInWords() const
{
    return static_cast<int>((m_unConfig >> 20) & 0xFF) * 16384;
}

int CBoxInfo::MinimumMeasurementLength() const
{
    return 64;
}

// Majors below 36 allow only the minimum of 64, whatever longForm says; 36 to 52 give 128, and
// longForm gains 256 from 53.
int CBoxInfo::MaximumMeasurementLength(int longForm) const
{
    const int major = GetMajorFirmwareVersion();
    if (major < 36)
        return 64;
    return (longForm && major >= 53) ? 256 : 128;
}

// The minor counts only when the majors are equal: for a wanted 43.9, both 43.10 and 44.0 pass
// while 43.8 fails. Partner hardware is numbered separately, so its firmware 105.0 fails a wanted
// 106.3.
int CBoxInfo::AtLeast(int ownMajor, int ownMinor, int partnerMajor, int partnerMinor) const
{
    const bool partner = IsZvA() != 0;
    const int wantMajor = partner ? partnerMajor : ownMajor;
    const int wantMinor = partner ? partnerMinor : ownMinor;
    const int major = GetMajorFirmwareVersion();
    const int minor = GetMinorFirmwareVersion();
    return (major > wantMajor || (major == wantMajor && minor >= wantMinor)) ? 1 : 0;
}

// clang-format off
int CBoxInfo::NoFilteringWithXModem() const { return AtLeast(36, 0, 105, 0); }
int CBoxInfo::IsGetSrcTypeReliable() const { return AtLeast(37, 0, 105, 0); }
int CBoxInfo::SupportsCycleTime() const { return AtLeast(43, 0, 105, 0); }
int CBoxInfo::SafeModeCorrectlyIdentifiesPrevAssert() const { return AtLeast(43, 0, 105, 0); }
int CBoxInfo::SupportsStatus2() const { return AtLeast(43, 5, 105, 0); }
int CBoxInfo::SupportsXmodem1k() const { return AtLeast(43, 6, 105, 0); }
int CBoxInfo::SupportsMeasThroughBox() const { return AtLeast(43, 9, 106, 3); }
int CBoxInfo::SupportsRoomMeasurements() const { return AtLeast(43, 9, 106, 3); }
// Also sets the nibble counts below: 43.9 gives 2 digits, 43.10 gives 8.
int CBoxInfo::AllHexNumsAre32Bits() const { return AtLeast(43, 10, 105, 0); }
int CBoxInfo::SupportsCompressedMSignals() const { return AtLeast(44, 3, 105, 0); }
int CBoxInfo::IsMeasureDelayValid() const { return AtLeast(45, 8, 105, 0); }
int CBoxInfo::SupportMono() const { return AtLeast(46, 0, 105, 0); }
int CBoxInfo::SupportAnalog96K() const { return AtLeast(46, 0, 106, 3); }
int CBoxInfo::SupportNewMuteCommands() const { return AtLeast(52, 3, 105, 0); }
int CBoxInfo::SupportFPDisable() const { return AtLeast(53, 4, 105, 0); }
int CBoxInfo::SupportRCDisable() const { return AtLeast(58, 0, 105, 0); }
int CBoxInfo::SupportsRTDelay() const { return AtLeast(59, 3, 105, 0); }
int CBoxInfo::Supports96kMeasurement() const { return AtLeast(59, 4, 105, 0); }
// MaxFSegments and MaxSPORTDelayMS branch on this, so moving the threshold changes filter lengths
// and delays too.
int CBoxInfo::Supports96kFiltering() const { return AtLeast(59, 7, 106, 3); }
int CBoxInfo::Supports96kMeasThroughBox() const { return AtLeast(59, 10, 106, 3); }
int CBoxInfo::SupportsRoomMeasWithPara() const { return AtLeast(60, 0, 106, 3); }
// The pair 999, 9 keeps the feature off for partner firmware such as 106.3.
int CBoxInfo::SupportsClipRegister() const { return AtLeast(60, 4, 999, 9); }
int CBoxInfo::SupportLEDFadeDisable() const { return AtLeast(60, 8, 999, 9); }
int CBoxInfo::SupportAnDigVol() const { return AtLeast(62, 2, 999, 9); }
int CBoxInfo::SupportMonoRight() const { return AtLeast(62, 2, 999, 9); }
int CBoxInfo::SupportOutGain() const { return AtLeast(62, 3, 999, 9); }
// clang-format on

int CBoxInfo::MStateNibbleCount() const
{
    return AllHexNumsAre32Bits() ? 8 : 2;
}

int CBoxInfo::MTypeNibbleCount() const
{
    return AllHexNumsAre32Bits() ? 8 : 2;
}

int CBoxInfo::ErrorNibbleCount() const
{
    return AllHexNumsAre32Bits() ? 8 : 2;
}

// A rate the firmware cannot filter at gives an empty set, not an error, and the lengths derived
// from it come out as 0.
_FILTERSEGMENTS CBoxInfo::MaxFSegments(int rate) const
{
    constexpr _FILTERSEGMENTS k48k = {64, 256, 1, 3, 4096};
    constexpr _FILTERSEGMENTS k96k = {128, 512, 1, 1, 4864};
    if (Supports96kFiltering()) {
        if (rate == 48000)
            return k48k;
        if (rate == 96000)
            return k96k;
        return {};
    }
    // Firmware without 96 kHz filtering still handles 48000 from major 36 on.
    if (GetMajorFirmwareVersion() >= 36 && rate == 48000)
        return k48k;
    return {};
}

int CBoxInfo::MaxFilterLength(int rate, SpkrDriverIndex driver) const
{
    const _FILTERSEGMENTS segments = MaxFSegments(rate);
    // At 96000 these two driver values are bounded by segment plus block, not by nMaxLength; at
    // other rates the driver makes no difference.
    if (rate == 96000 && (driver == 1 || driver == -1))
        return (segments.nSegmentLength + segments.nRTBlockSize) * 2;
    return segments.nMaxLength;
}

int CBoxInfo::MaxNonRTFilterLength(int rate) const
{
    const _FILTERSEGMENTS segments = MaxFSegments(rate);
    return segments.nMaxLength + 50 * segments.nSegmentLength;
}

namespace {

// The real-time block's latency that a filter delay must leave room for.
int BlockAllowance(int rate, const _FILTERSEGMENTS& segments)
{
    // The zero test matters for an empty set: an allowance of -1 would be subtracted by the
    // callers and turn a delay of 0 into 1.
    if (rate == 48000 || segments.nRTBlockSize == 0)
        return 0;
    return segments.nRTBlockSize - 1;
}

} // namespace

// Half the filter length less the allowance. With segment S and block B, driver 1 at 96000 gets (S
// + B) - (B - 1) = S + 1.
int CBoxInfo::MaxFilterDelay(int rate, SpkrDriverIndex driver) const
{
    const int length = MaxFilterLength(rate, driver);
    return length / 2 - BlockAllowance(rate, MaxFSegments(rate));
}

float CBoxInfo::MaxSPORTDelayMS(int rate) const
{
    if (Supports96kFiltering())
        return 100.0f;
    // Guards the division below. Firmware with 96 kHz filtering has already returned its fixed 100
    // ms for whatever rate was passed.
    if (rate <= 0)
        return 0.0f;
    const _FILTERSEGMENTS segments = MaxFSegments(rate);
    const int samples = segments.nMaxLength / 2 - BlockAllowance(rate, segments);
    // Converted to float before scaling, so fractions survive: 2048 samples at 48000 give about
    // 42.7 ms.
    return static_cast<float>(samples) * 1000.0f / static_cast<float>(rate);
}

int CBoxInfo::RTDelayBlockSize(int rate) const
{
    return rate == 48000 ? 0 : MaxFSegments(rate).nRTBlockSize;
}

// Null lengths return at once; a type above 3 leaves three zeros. In both cases *total is not
// written, so the caller should initialise it.
void CBoxInfo::SetMaxSEQLengths(DesignType type, int rate, int lengths[3], int* total) const
{
    if (lengths == nullptr)
        return;
    lengths[0] = lengths[1] = lengths[2] = 0;
    if (type > 3)
        return;
    const int maxLength = MaxFSegments(rate).nMaxLength;
    lengths[0] = maxLength;
    if (total != nullptr)
        *total = lengths[0];
    if (type == 1 || type == 2) {
        // The second entry uses the driver 1 limit, which differs from maxLength only at 96000.
        lengths[1] = MaxFilterLength(rate, 1);
        lengths[2] = maxLength;
    }
}
