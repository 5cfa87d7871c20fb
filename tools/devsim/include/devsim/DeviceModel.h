#pragma once

#include "devsim/SpeakerRoom.h"
#include "win/WinTypes.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The device's state and its answers to command lines: replies, and the bulk phase that
// follows an accepted transfer command. Pure logic; SimulatedDevice puts it on a byte stream.
class DeviceModel
{
public:
    enum class Bulk { None, Receive, Send };

    struct Response
    {
        std::string reply; // the whole reply with its line ends; empty: stay silent
        Bulk bulk = Bulk::None;
        std::size_t receiveBytes = 0; // Receive: bytes the device takes
        std::vector<BYTE> sendBytes;  // Send: the payload the device gives
        bool reset = false;           // fall silent for a while, then answer again
    };

    static constexpr std::uint32_t kDefaultCodeVersion = 0x00600802; // 60.08, hardware code 2
    static constexpr int kEepromWords = 4096;
    static constexpr int kBankNameBytes = 256;

    explicit DeviceModel(std::uint32_t codeVersion = kDefaultCodeVersion);

    // One command line without its line feed.
    Response Handle(const std::string& line);
    // Called with the payload of a completed Receive phase.
    void Received(const std::vector<BYTE>& payload);

    // Firmware: decides 2- or 8-digit numbers and the block size the device sends with.
    void SetCodeVersion(std::uint32_t codeVersion) { m_unCodeVersion = codeVersion; }
    std::uint32_t GetCodeVersion() const { return m_unCodeVersion; }
    bool UsesLongNumbers() const;
    bool SendsLongBlocks() const;

    // The next `count` commands are answered with FAIL and this error number.
    void FailNextCommands(int count, int error);
    // The next `count` commands with this keyword (any case) are answered with FAIL.
    void FailCommand(const std::string& keyword, int error, int count = 1);

    // State the tests and the callers look at.
    std::vector<std::uint32_t> m_eeprom;
    std::vector<std::uint32_t> m_assert; // 14 words as the device sends them; empty: none
    std::map<int, std::vector<std::uint32_t>> m_programAreas;       // by area
    std::map<int, std::vector<std::uint32_t>> m_savedAreas;         // Save/Load by type
    std::map<std::pair<int, int>, std::vector<BYTE>> m_filterBanks; // Bwrite (a, b)
    std::vector<std::array<BYTE, kBankNameBytes>> m_bankNames;
    std::vector<BYTE> m_signal;       // last Mwrite payload
    std::vector<float> m_measurement; // what Mread reads from while no signal is held
    // The measurement: the signal as the device plays it (decoded from the last Mwrite), the
    // speaker and room it plays into, and the filters a measurement image brought per output.
    // While a signal is held, "Mread mask n" returns the model's recording of n samples.
    SpeakerRoom m_speaker = SpeakerRoom::ThreeWayStereo();
    std::vector<float> m_signalSamples;
    std::array<std::vector<float>, SpeakerRoom::kOutputs> m_imageFilters;
    // The filters of a configuration image per profile and output, as the device plays them.
    using BankFilters = std::array<std::array<std::vector<float>, SpeakerRoom::kOutputs>, 4>;
    BankFilters m_bankFilters;
    // The filters a set-up plays through: the measured profile's (option 0x1000), the
    // measurement image's or, while area 0 holds a configuration, the active profile's
    // (0x2000); null for none.
    const std::array<std::vector<float>, SpeakerRoom::kOutputs>* FiltersInPlay() const;
    // Area 0 images: a measurement image has one bank (without a count: one mask for the
    // inputs it records); its filters go to the outputs of its mask in bit order. A
    // configuration image's filters go, bank by bank, to the outputs of its left, right and
    // subwoofer masks in that order.
    static bool IsMeasureImage(const std::vector<std::uint32_t>& image);
    static std::array<std::vector<float>, SpeakerRoom::kOutputs>
    DecodeMeasureImage(const std::vector<std::uint32_t>& image, bool partner);
    static BankFilters DecodeConfigImage(const std::vector<std::uint32_t>& image, bool partner);
    struct MeasureSetup
    {
        std::uint32_t averages = 1, inputMask = 1, outputMask = 0, length = 0, option = 0;
    } m_setup;
    bool m_bEndless = false; // averages 0x7FFFFFFF: plays until Cancel
    // Measurements run so far (Mrun): each records its own noise, the mean of its averages.
    std::uint32_t m_unTake = 0;
    int SetupSampleRate() const { return (m_setup.option & 0x40) ? 96000 : 48000; }
    bool IsPartner() const;
    // The parametric equalisers of a profile (0-3) as its EEPROM points hold them: ten points of
    // two words from word 20 p, frequency and packed gain and width; empty points left out.
    std::vector<PeakingBand> ProfileEqualiser(int profile) const;
    // The equalisers the present set-up plays through: those of the measured profile (or, when
    // the device filters with a measurement image, of the active one) when the set-up includes
    // the parametric filters (option 0x80); none for a bypassed measurement.
    std::vector<PeakingBand> EqualiserInPlay() const;
    // The recording of the present set-up (filters of the image when the set-up asks for them).
    std::vector<float> Recording(int n, double* cleanPower = nullptr,
                                 double* noisePower = nullptr) const;
    std::vector<std::string> m_commands; // every line received, in order
    // The status word as the device reports it; bits 0x1 (filtering), 0x2 (measurement set
    // up), 0x10 (an error record is saved), 0x10000 (outputs muted) and 20-21 (current
    // profile) follow the state.
    std::uint32_t StatusWord() const;
    std::uint32_t m_unMode = 0x00006472;
    std::uint32_t m_unStatus = 0x00000800; // 48 kHz input
    std::map<int, std::uint32_t> m_statusKinds = {{1, 0}, {4, 0x5}, {11, 48000}, {13, 0}};
    bool m_bFiltering = true;
    // Takes filter enables but stays out of filtering, as a device that cannot return to it.
    bool m_bStuckOutOfFiltering = false;
    bool m_bMeasureSetUp = false;
    bool m_bMuted = false;   // "Mute 1" mutes all outputs until "Mute 0"
    int m_nMeasureStep = 50; // percent a measurement advances per status poll
    std::uint32_t m_unMeasureType = 2;
    std::uint32_t m_unMeasureState = 0;
    std::uint32_t m_unSerial = 0x3a000008;
    std::uint32_t m_unSerial2 = 0x00868b9b;
    std::uint32_t m_unConfig = 0x00364100;
    std::uint32_t m_unMaxFilterLength = 0x1000;
    // Filter-image format 5: the layouts with 96 kHz filters that firmware 60.08's
    // measurement through the device at 96 kHz needs.
    std::uint32_t m_unFComp = 5;
    std::int32_t m_anDelays[6] = {};
    float m_afLevels[17] = {};
    // A signal plays into the inputs and out of the outputs: each level read gives the levels
    // of m_afLevels moved along a slow wave, as a meter would see music.
    bool m_bSignalPlaying = false;
    std::uint32_t m_unLevelReads = 0;
    float m_fSnrRatio = 1000.0f;
    std::uint32_t m_unVolume = 0;
    std::uint32_t m_anInGain[2] = {};
    int m_nActiveBank = 0;
    int m_nFilterEnable = 0;
    bool m_bIncludeSerial2 = true;
    // Reset: false restarts silently (the first word of a saved area-1 image becomes the code
    // version); true answers OK and carries on as a device that ignores the command.
    bool m_bResetAnswers = false;

private:
    using Words = std::vector<std::uint32_t>;
    // One handler a command keyword (Handle's table); the keyword tells apart the commands
    // that share one.
    Response OnInfo(const std::string& keyword, const Words& w);
    Response OnBenable(const std::string& keyword, const Words& w);
    Response OnBuse(const std::string& keyword, const Words& w);
    Response OnBulkWrite(const std::string& keyword, const Words& w);
    Response OnMwrite(const std::string& keyword, const Words& w);
    Response OnMread(const std::string& keyword, const Words& w);
    Response OnPread(const std::string& keyword, const Words& w);
    Response OnNoArgs(const std::string& keyword, const Words& w);
    Response OnMrun(const std::string& keyword, const Words& w);
    Response OnMsetup(const std::string& keyword, const Words& w);
    Response OnEread(const std::string& keyword, const Words& w);
    Response OnEwrite(const std::string& keyword, const Words& w);
    Response OnGetBname(const std::string& keyword, const Words& w);
    Response OnGetLev(const std::string& keyword, const Words& w);
    Response OnGetMode(const std::string& keyword, const Words& w);
    Response OnGetStat(const std::string& keyword, const Words& w);
    Response OnGetMtype(const std::string& keyword, const Words& w);
    Response OnMstatus(const std::string& keyword, const Words& w);
    Response OnLoadSave(const std::string& keyword, const Words& w);
    Response OnMconfid(const std::string& keyword, const Words& w);
    Response OnMute(const std::string& keyword, const Words& w);
    Response OnSetMode(const std::string& keyword, const Words& w);
    Response OnSigain(const std::string& keyword, const Words& w);
    Response OnSovol(const std::string& keyword, const Words& w);
    Response OnSetDelay(const std::string& keyword, const Words& w);
    Response OnGetDelay(const std::string& keyword, const Words& w);

    // Takes the filters of the image area 0 holds.
    void DecodeArea0();
    bool m_bConfigInArea0 = false;

    Response Ok() const;
    Response Fail(int error) const;
    std::string Hex(std::uint32_t value, bool longForm = true) const;

    std::uint32_t m_unCodeVersion;
    int m_nFailCount = 0;
    int m_nFailError = 0;
    std::map<std::string, std::pair<int, int>> m_failKeywords; // keyword: count, error
    bool m_bSignalCompressed = false;
    float m_fSignalScale = 1.0f;
    double m_dLastSnr = 0.0; // linear power ratio of the last recording; 0: none yet
    // Where the payload of the pending Receive phase goes.
    enum class Target { None, FilterBank, Signal, Program };
    Target m_eTarget = Target::None;
    int m_nTargetA = 0;
    int m_nTargetB = 0;
};
