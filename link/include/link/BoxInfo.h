#pragma once

#include "win/WinTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Filter memory layout of one sample rate.
struct _FILTERSEGMENTS
{
    int nRTBlockSize;
    int nSegmentLength;
    int bValid;
    int nSegmentCount;
    int nMaxLength;
};

// A driver (way) index; 1 and -1 get the short real-time limits at 96 kHz.
using SpkrDriverIndex = int;
// Selects the shape of SetMaxSEQLengths: 0 to 3.
using DesignType = int;

// Describes one device: serial numbers, filter-memory configuration, firmware and hardware
// version, and what that firmware can do. The program stores the record between runs as a
// 184-byte little-endian binary value, so its layout is a stored format.
class CBoxInfo
{
public:
    static constexpr std::size_t kRecordSize = 184;
    using Record = std::array<BYTE, kRecordSize>;

    CBoxInfo();
    CBoxInfo(int codeVersion, unsigned config, int fcomp);
    CBoxInfo(const CBoxInfo&) = default;
    CBoxInfo& operator=(const CBoxInfo&) = default;

    // The stored form, byte for byte (padding words are carried, so a read record writes back
    // unchanged).
    Record ToRecord() const;
    // Reads a stored record; false (and the description untouched) unless it is exactly
    // kRecordSize bytes.
    bool FromRecord(const BYTE* data, std::size_t size);

    int GetModelVersion() const;
    int GetMajorFirmwareVersion() const;
    int GetMinorFirmwareVersion() const;
    int IsZvA() const;
    int GetHardwareVersion() const;
    int KwtNotConnectedYet() const;
    int GetParaeqFormat() const;
    int GetBankNameSize() const;
    int GetNumBanks() const;
    int GetNumChannels() const;
    int GetFiltFlashSizeInBytes() const;
    int GetFiltFlashSizeInWords() const;
    int MinimumMeasurementLength() const;
    int MaximumMeasurementLength(int longForm) const;

    int NoFilteringWithXModem() const;
    int IsGetSrcTypeReliable() const;
    int SupportsCycleTime() const;
    int SafeModeCorrectlyIdentifiesPrevAssert() const;
    int SupportsStatus2() const;
    int SupportsXmodem1k() const;
    int SupportsMeasThroughBox() const;
    int SupportsRoomMeasurements() const;
    int AllHexNumsAre32Bits() const;
    int SupportsCompressedMSignals() const;
    int IsMeasureDelayValid() const;
    int SupportMono() const;
    int SupportAnalog96K() const;
    int SupportNewMuteCommands() const;
    int SupportFPDisable() const;
    int SupportRCDisable() const;
    int SupportsRTDelay() const;
    int Supports96kMeasurement() const;
    int Supports96kFiltering() const;
    int Supports96kMeasThroughBox() const;
    int SupportsRoomMeasWithPara() const;
    int SupportsClipRegister() const;
    int SupportLEDFadeDisable() const;
    int SupportAnDigVol() const;
    int SupportMonoRight() const;
    int SupportOutGain() const;

    // Hex digits in the device's "MSTAT=", "MTYPE=" and "FAIL=" replies.
    int MStateNibbleCount() const;
    int MTypeNibbleCount() const;
    int ErrorNibbleCount() const;

    _FILTERSEGMENTS MaxFSegments(int rate) const;
    int MaxFilterLength(int rate, SpkrDriverIndex driver) const;
    int MaxNonRTFilterLength(int rate) const;
    int MaxFilterDelay(int rate, SpkrDriverIndex driver) const;
    float MaxSPORTDelayMS(int rate) const;
    int RTDelayBlockSize(int rate) const;
    void SetMaxSEQLengths(DesignType type, int rate, int lengths[3], int* total) const;

    // The fields in record order; the program may keep a value of its own in m_nSpare.
    std::int32_t m_nSerial;
    std::int32_t m_nSerial2;
    std::uint32_t m_unMaxFilterLength;
    std::uint32_t m_unPadding1;
    double m_adPairsA[8];
    double m_adPairsB[8];
    std::int32_t m_anPairsC[4];
    std::uint32_t m_unConfig;
    std::uint32_t m_unFComp;
    std::int32_t m_nSpare;
    std::int32_t m_bIdentified;
    std::uint32_t m_unCodeVersion;
    std::uint32_t m_unPadding2;

protected:
    void SetDefaults();

private:
    // Firmware M.m reaches a threshold when the major is above M, or equal and the minor is
    // at least m; the partner line (hardware code 80 and above) has its own thresholds.
    int AtLeast(int ownMajor, int ownMinor, int partnerMajor, int partnerMinor) const;
    int HardwareCode() const;
};
