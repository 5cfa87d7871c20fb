/*
 * Simulates a measuring device's firmware behind a line-based text protocol: Handle parses a line,
 * looks its keyword up in a table and lets one handler change the device state and build the
 * reply. Bulk uploads take two steps, since the handler just notes where the data goes and how
 * many bytes to expect, and Received stores the payload afterwards. An image written or loaded
 * into program area 0 is decoded at once into filters per output. The option word of Msetup then
 * chooses which filters and which equaliser play. Mread passes the uploaded signal through the
 * room model with those choices, so a measurement needs signal, image and Msetup in place before
 * its read.
 */
#include "devsim/DeviceModel.h"

#include "flash16/Flash16.h"
#include "link/BoxInfo.h"
#include "link/LinkMsg.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// Device error numbers the simulated firmware uses.
constexpr int kInvalidArgCount = 4;
constexpr int kInvalidCommand = 5;
constexpr int kInvalidBankId = 7;
constexpr int kInvalidParameter = 8;
constexpr int kInvalidChannel = 14;

std::string Upper(std::string text)
{
    // toupper is undefined for negative values other than EOF, so a char with its high bit set has
    // to pass through unsigned char first.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Splits "Keyword 0x00000001 0x00000002 " into the keyword and its words; false for a word
// that is not "0x" and eight hex digits.
bool ParseLine(const std::string& line, std::string* keyword, std::vector<std::uint32_t>* words)
{
    // An empty line leaves the keyword empty and still returns true; Handle answers that case
    // itself. On a false return the keyword may be in its original case and words may hold the
    // values read so far.
    std::istringstream in(line);
    in >> *keyword;
    std::string token;
    while (in >> token) {
        // The fixed length of ten characters also guarantees that the value fits 32 bits, so a
        // short form such as "0x1" is refused.
        if (token.size() != 10 || token[0] != '0' || (token[1] != 'x' && token[1] != 'X'))
            return false;
        std::uint32_t value = 0;
        for (std::size_t i = 2; i < token.size(); ++i) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(token[i])));
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            if (digit < 0)
                return false;
            // Each digit moves the earlier ones up four bits: "0x0000001f" gives 1 after the
            // seventh digit, then 1 * 16 + 15 = 31.
            value = (value << 4) | static_cast<std::uint32_t>(digit);
        }
        words->push_back(value);
    }
    *keyword = Upper(*keyword);
    return true;
}

// Lowest byte first, whatever the byte order of the host: 0x11223344 goes out as 44 33 22 11.
// WordAt reads the same order back.
void AppendWords(std::vector<BYTE>& bytes, std::uint32_t word)
{
    for (int b = 0; b < 4; ++b)
        bytes.push_back(static_cast<BYTE>(word >> (8 * b)));
}

// The index counts words, not bytes. Bytes past the end count as 0, so word 1 of a six-byte buffer
// has a zero upper half.
std::uint32_t WordAt(const std::vector<BYTE>& bytes, std::size_t index)
{
    std::uint32_t w = 0;
    for (std::size_t b = 0; b < 4 && index * 4 + b < bytes.size(); ++b)
        w |= static_cast<std::uint32_t>(bytes[index * 4 + b]) << (8 * b);
    return w;
}

// The taps of one filter slot of an own-model image (layouts 2 to 5) with its scale; empty for a
// slot outside the table. Words outside the image read as 0.
std::vector<float> DecodeSlot(const std::vector<std::uint32_t>& image, int slot)
{
    const auto word = [&](std::size_t i) { return i < image.size() ? image[i] : 0u; };
    const std::uint32_t version = word(0);
    constexpr int kSlots = 48;
    if (slot < 0 || slot >= kSlots)
        return {};
    // The slot table begins at another word in each layout. Every version other than 2, 3 and 4
    // falls through to the layout 5 position, which is why both image decoders check OwnLayout
    // before they come here.
    const std::size_t header = version == 2 ? 262 : version == 3 ? 292 : version == 4 ? 298 : 326;
    std::size_t start = 0;
    // Slots lie one after another with two taps a word, so the data of a slot starts after half
    // the tap counts of all slots before it. With counts 100 and 60 in slots 0 and 1, slot 2
    // starts 50 + 30 = 80 words into the data.
    for (int s = 0; s < slot; ++s)
        start += (word(header + static_cast<std::size_t>(s)) & 0xFFFF) / 2;
    // The low half is the number of stored taps, the high half the number of zeros in front of
    // them: 0x00100040 is 64 taps after 16 zeros, so 80 in the result.
    const std::uint32_t entry = word(header + static_cast<std::size_t>(slot));
    const std::uint32_t count = entry & 0xFFFF, offset = entry >> 16;
    float scale = 1.0f;
    // From layout 3 on, scales are packed two to a word starting at word 268, even slots in the
    // low half; slot 5 uses the high half of word 270. In layout 2 that position lies inside the
    // slot table, so the scale must stay 1.
    if (version >= 3) {
        const std::uint32_t pair = word(268 + static_cast<std::size_t>(slot) / 2);
        scale = Flash16ToFloat(slot % 2 ? pair >> 16 : pair & 0xFFFF);
    }
    // The leading zeros stay in the result so that the filter keeps its position in time. Taps are
    // read in pairs, so an odd count leaves the last element at 0.
    std::vector<float> taps(offset + count, 0.0f);
    for (std::uint32_t j = 0; j < count / 2; ++j) {
        const std::uint32_t w = word(header + kSlots + start + j);
        taps[offset + 2 * j] = Flash16ToFloat(w & 0xFFFF) * scale;
        taps[offset + 2 * j + 1] = Flash16ToFloat(w >> 16) * scale;
    }
    return taps;
}

// The slot of a logical filter: layout 5 maps them, the others keep them in place.
int SlotOfFilter(const std::vector<std::uint32_t>& image, int filter)
{
    if (image.empty() || image[0] != 5)
        return filter;
    // The map holds two entries a word from word 309, each one higher than the slot it names.
    // Filter 3 is the high half of word 310, and an entry of 5 there means slot 4. An entry of 0,
    // or one outside the image, becomes -1, which the callers take as no filter.
    const std::size_t at = 309 + static_cast<std::size_t>(filter) / 2;
    const std::uint32_t map = at < image.size() ? image[at] : 0u;
    return static_cast<int>(filter % 2 ? map >> 16 : map & 0xFFFF) - 1;
}

// Guards the decoders: without it, DecodeSlot would read an image with an unknown first word as if
// it were layout 5.
bool OwnLayout(const std::vector<std::uint32_t>& image)
{
    return !image.empty() && image[0] >= 2 && image[0] <= 5;
}

} // namespace

// An empty image reads as zeros throughout and therefore counts as a measurement image.
bool DeviceModel::IsMeasureImage(const std::vector<std::uint32_t>& image)
{
    const auto word = [&](std::size_t i) { return i < image.size() ? image[i] : 0u; };
    // Word 262 holds the bank count from layout 3 on, and one bank marks a measurement. In layout
    // 2 the same word is the first entry of the slot table, hence the version test.
    if (word(0) >= 3 && word(262) != 0)
        return word(262) == 1;
    // Without a bank count (layout 2 keeps none): a measurement image names one mask for the
    // inputs it records, a configuration one mask per speaker.
    const std::uint32_t header = word(2), left = (header >> 16) & 0x3F,
                        right = (header >> 8) & 0x3F;
    // Any bit in the low byte, the subwoofer mask, makes it a configuration. Header 0x00030300 has
    // the same mask left and right and is a measurement; 0x00010200 names different speakers on
    // each side and is a configuration.
    return (header & 0xFF) == 0 && (left == 0 || right == 0 || left == right);
}

std::array<std::vector<float>, SpeakerRoom::kOutputs>
DeviceModel::DecodeMeasureImage(const std::vector<std::uint32_t>& image, bool partner)
{
    std::array<std::vector<float>, SpeakerRoom::kOutputs> filters;
    if (!OwnLayout(image))
        return filters;
    const std::uint32_t headerWord = image.size() > 2 ? image[2] : 0u;
    // Left and right are merged because a measurement image may name its outputs in either mask or
    // in both.
    const std::uint32_t mask = ((headerWord >> 16) | (headerWord >> 8)) & 0x3F;
    int filter = 0;
    for (int bit = 0; bit < 6; ++bit) {
        if ((mask & (1u << bit)) == 0)
            continue;
        const int output = SpeakerRoom::OutputOfChannelBit(1u << bit, partner);
        // Filters are numbered by the set bits of the mask: with mask 000101, bit 0 takes filter 0
        // and bit 2 takes filter 1. The number advances even when the bit has no output, otherwise
        // all later filters would land one output off.
        const int slot = SlotOfFilter(image, filter++);
        if (output >= 0 && slot >= 0)
            filters[static_cast<std::size_t>(output)] = DecodeSlot(image, slot);
    }
    return filters;
}

DeviceModel::BankFilters DeviceModel::DecodeConfigImage(const std::vector<std::uint32_t>& image,
                                                        bool partner)
{
    BankFilters banks;
    if (!OwnLayout(image))
        return banks;
    // The header word's speaker masks, left, right and subwoofer, give the outputs of a bank's
    // filters in that order, each mask in bit order; outputs in none of them come last.
    const std::uint32_t headerWord = image.size() > 2 ? image[2] : 0u;
    std::vector<int> outputs;
    for (const int shift : {16, 8, 0})
        for (int bit = 0; bit < 6; ++bit) {
            if (((headerWord >> shift) & (1u << bit)) == 0)
                continue;
            const int output = SpeakerRoom::OutputOfChannelBit(1u << bit, partner);
            // An output named by two masks keeps its first place. Adding it again would shift
            // every later filter of the bank by one.
            if (output >= 0 && std::find(outputs.begin(), outputs.end(), output) == outputs.end())
                outputs.push_back(output);
        }
    // Outputs without a speaker still own a filter in the image, so they need a place in the order
    // as well.
    for (int output = 0; output < SpeakerRoom::kOutputs; ++output)
        if (std::find(outputs.begin(), outputs.end(), output) == outputs.end())
            outputs.push_back(output);
    for (std::size_t bank = 0; bank < banks.size(); ++bank)
        for (std::size_t k = 0; k < outputs.size(); ++k) {
            // Logical filters run bank by bank, kOutputs to a bank: the second output in the order
            // for bank 2 is filter 2 * kOutputs + 1.
            const int slot =
                SlotOfFilter(image, static_cast<int>(bank * SpeakerRoom::kOutputs + k));
            if (slot >= 0)
                banks[bank][static_cast<std::size_t>(outputs[k])] = DecodeSlot(image, slot);
        }
    return banks;
}

DeviceModel::DeviceModel(std::uint32_t codeVersion)
    : m_eeprom(kEepromWords, 0), m_bankNames(4), m_unCodeVersion(codeVersion)
{
    for (std::size_t bank = 0; bank < m_bankNames.size(); ++bank) {
        // The copy below writes no terminator, so the zeros put here are what ends and pads the
        // name in a Getbname reply.
        m_bankNames[bank].fill(0);
        const std::string name = "Profile " + std::to_string(bank);
        std::copy(name.begin(), name.end(), m_bankNames[bank].begin());
    }
    // Gives 0.01, 0.02 and so on up to 0.17, so each position in a Getlev reply has its own value.
    for (int i = 0; i < 17; ++i)
        m_afLevels[i] = 0.01f * static_cast<float>(i + 1);
    // A ramp that repeats every 1000 samples, so sample 1234 is 0.234. Mread serves slices of it
    // for as long as no signal has been uploaded.
    m_measurement.resize(65536);
    for (std::size_t i = 0; i < m_measurement.size(); ++i)
        m_measurement[i] = static_cast<float>(i % 1000) / 1000.0f;
}

// Worked out from the code version on each call rather than stored, because a Reset can change the
// version while the object lives on.
bool DeviceModel::UsesLongNumbers() const
{
    return CBoxInfo(static_cast<int>(m_unCodeVersion), 0, 0).AllHexNumsAre32Bits() != 0;
}

bool DeviceModel::SendsLongBlocks() const
{
    return CBoxInfo(static_cast<int>(m_unCodeVersion), 0, 0).SupportsXmodem1k() != 0;
}

std::uint32_t DeviceModel::StatusWord() const
{
    // These bits are cleared from the stored word because the lines below derive them from live
    // state; all other bits are reported as stored.
    std::uint32_t status = m_unStatus & ~(0x1u | 0x2u | 0x10u | 0x10000u | (0x3u << 20));
    if (m_bFiltering)
        status |= 0x1;
    if (m_bMeasureSetUp)
        status |= 0x2;
    // The bit follows the error record itself, so clearing the record with Ewrite 0xFFFFFFFF also
    // clears the bit.
    if (!m_assert.empty())
        status |= 0x10;
    if (m_bMuted)
        status |= 0x10000;
    // The active bank sits in bits 20 and 21: bank 2 adds 0x00200000.
    status |= (static_cast<std::uint32_t>(m_nActiveBank) & 0x3u) << 20;
    return status;
}

// Handle uses up one failure for each line that reaches its check. Unparsable lines, Baud and
// Reset are answered earlier and use none. A new call replaces whatever count was left.
void DeviceModel::FailNextCommands(int count, int error)
{
    m_nFailCount = count;
    m_nFailError = error;
}

void DeviceModel::FailCommand(const std::string& keyword, int error, int count)
{
    // The key is upper-cased because Handle looks up the upper-cased keyword. The pair holds the
    // count first and the error second, the reverse of the parameter order.
    m_failKeywords[Upper(keyword)] = {count, error};
}

bool DeviceModel::IsPartner() const
{
    return CBoxInfo(static_cast<int>(m_unCodeVersion), 0, 0).IsZvA() != 0;
}

std::vector<PeakingBand> DeviceModel::ProfileEqualiser(int profile) const
{
    // A profile takes 20 EEPROM words, ten bands of two words each: the frequency as a float, then
    // two flash16 values. Band 3 of profile 2 starts at word 2 * 20 + 2 * 3 = 46.
    std::vector<PeakingBand> bands;
    for (int j = 0; j < 10; ++j) {
        const std::size_t at = static_cast<std::size_t>(profile * 20 + 2 * j);
        // A negative profile turns into a huge index in the cast above; this test stops before it
        // is used.
        if (profile < 0 || at + 1 >= m_eeprom.size())
            break;
        const float hz = std::bit_cast<float>(m_eeprom[at]);
        const std::uint32_t packed = m_eeprom[at + 1];
        // A zero in any part marks an unused band, so an EEPROM in its initial all-zero state
        // yields no bands.
        if (hz == 0.0f || packed == 0 || (packed & 0xFFFF) == 0 || (packed >> 16) == 0)
            continue;
        const double g = Flash16ToFloat(static_cast<std::uint16_t>(packed & 0xFFFF));
        const double alpha = Flash16ToFloat(static_cast<std::uint16_t>(packed >> 16));
        // Written as negated comparisons so that NaN is rejected too. The logarithm below needs g
        // above 0.
        if (!(g > 0.0) || !(alpha > 1.0) || !std::isfinite(hz))
            continue;
        // 40 * log10(g) equals 20 * log10(g * g), so g = 2 gives about 12.04.
        bands.push_back({static_cast<double>(hz), alpha, 40.0 * std::log10(g)});
    }
    return bands;
}

std::vector<PeakingBand> DeviceModel::EqualiserInPlay() const
{
    const std::uint32_t option = m_setup.option;
    // Bit 0x80 switches the equaliser on. An upper half of 0xFFFF switches it off regardless, just
    // as it switches off the filters in FiltersInPlay.
    if ((option & 0x80) == 0 || (option >> 16) == 0xFFFF)
        return {};
    // Bit 0x1000 names the profile in the low two bits and wins over 0x2000, which follows the
    // bank chosen by Buse. Option 0x1082 plays profile 2 whatever bank is active.
    if (option & 0x1000)
        return ProfileEqualiser(static_cast<int>(option & 0x3));
    if (option & 0x2000)
        return ProfileEqualiser(m_nActiveBank);
    return {};
}

std::vector<float> DeviceModel::Recording(int n, double* cleanPower, double* noisePower) const
{
    // A level-setting run plays without a count: its reads are single takes.
    const int averages =
        m_setup.averages == 0x7FFFFFFFu
            ? 1
            : static_cast<int>(std::clamp<std::uint32_t>(m_setup.averages, 1, 1u << 20));
    // The equaliser is set on a copy, so it applies to this recording alone and m_speaker keeps
    // its own settings.
    SpeakerRoom room = m_speaker;
    room.equaliser = EqualiserInPlay();
    // The take number changes with Mrun, not with each read, so repeated reads within one run pass
    // the same number to the room.
    return room.Record(m_signalSamples, m_setup.outputMask, IsPartner(), n, SetupSampleRate(),
                       FiltersInPlay(), cleanPower, noisePower, averages, m_unTake);
}

// A null result means that no filters play. Otherwise the pointer refers to a member whose
// contents change with the next DecodeArea0, so it is meant for immediate use.
const std::array<std::vector<float>, SpeakerRoom::kOutputs>* DeviceModel::FiltersInPlay() const
{
    const std::uint32_t option = m_setup.option;
    if ((option >> 16) == 0xFFFF)
        return nullptr;
    // A bank named here is looked up even when area 0 holds a measurement image; its filters are
    // then empty, because DecodeArea0 clears the banks.
    if (option & 0x1000)
        return &m_bankFilters[option & 0x3];
    // A measurement image has a single set of filters and no banks, so the active bank matters
    // just for a configuration.
    if (option & 0x2000)
        return m_bConfigInArea0 ? &m_bankFilters[static_cast<std::size_t>(m_nActiveBank & 0x3)]
                                : &m_imageFilters;
    return nullptr;
}

// Has to run after every change to program area 0, or recordings would go on using the filters of
// the old image. Received and OnLoadSave both call it for area 0.
void DeviceModel::DecodeArea0()
{
    const std::vector<std::uint32_t>& area = m_programAreas[0];
    m_bConfigInArea0 = !IsMeasureImage(area);
    // The area holds one image: the one it replaced plays no more.
    m_bankFilters = {};
    m_imageFilters = {};
    if (m_bConfigInArea0)
        m_bankFilters = DecodeConfigImage(area, IsPartner());
    else
        m_imageFilters = DecodeMeasureImage(area, IsPartner());
}

// The short form keeps the low byte alone: 7 becomes 0x07, but 300 becomes 0x2c.
std::string DeviceModel::Hex(std::uint32_t value, bool longForm) const
{
    char text[16];
    if (longForm)
        std::snprintf(text, sizeof text, "0x%08x", value);
    else
        std::snprintf(text, sizeof text, "0x%02x", value & 0xFF);
    return text;
}

DeviceModel::Response DeviceModel::Ok() const
{
    Response response;
    response.reply = "\r\nOK\r\n";
    return response;
}

// The width of the number depends on the firmware version: error 7 is sent as 0x07 or as
// 0x00000007.
DeviceModel::Response DeviceModel::Fail(int error) const
{
    Response response;
    response.reply =
        "\r\nFAIL=" + Hex(static_cast<std::uint32_t>(error), UsesLongNumbers()) + "\r\n";
    return response;
}

namespace {

// A reply line the device sends: the text between its line ends.
DeviceModel::Response Said(const std::string& text)
{
    DeviceModel::Response response;
    response.reply = "\r\n" + text + "\r\n";
    return response;
}

// Both limits are inclusive; the words are those after the keyword.
bool Count(const std::vector<std::uint32_t>& w, std::size_t low, std::size_t high)
{
    return w.size() >= low && w.size() <= high;
}

} // namespace

// The order of the checks matters: a parse error comes first, then Baud and Reset, then the
// injected failures, and the table last. A command that is made to fail is thus not carried out
// and leaves the device state as it was.
DeviceModel::Response DeviceModel::Handle(const std::string& rawLine)
{
    struct Command
    {
        const char* keyword;
        Response (DeviceModel::*handler)(const std::string& keyword, const Words& w);
    };
    // Keywords must be upper case here, since ParseLine upper-cases what it reads and the
    // comparison is exact. Some handlers serve several keywords and tell them apart by the keyword
    // argument.
    static constexpr Command kCommands[] = {
        {"INFO", &DeviceModel::OnInfo},         {"BENABLE", &DeviceModel::OnBenable},
        {"BUSE", &DeviceModel::OnBuse},         {"BWRITE", &DeviceModel::OnBulkWrite},
        {"MWRITE", &DeviceModel::OnMwrite},     {"PWRITE", &DeviceModel::OnBulkWrite},
        {"MREAD", &DeviceModel::OnMread},       {"PREAD", &DeviceModel::OnPread},
        {"CANCEL", &DeviceModel::OnNoArgs},     {"MDIS", &DeviceModel::OnNoArgs},
        {"SAVESET", &DeviceModel::OnNoArgs},    {"MRUN", &DeviceModel::OnMrun},
        {"MSETUP", &DeviceModel::OnMsetup},     {"EREAD", &DeviceModel::OnEread},
        {"EWRITE", &DeviceModel::OnEwrite},     {"GETBNAME", &DeviceModel::OnGetBname},
        {"GETLEV", &DeviceModel::OnGetLev},     {"GETMODE", &DeviceModel::OnGetMode},
        {"GETSTAT", &DeviceModel::OnGetStat},   {"GETMTYPE", &DeviceModel::OnGetMtype},
        {"MSTATUS", &DeviceModel::OnMstatus},   {"LOAD", &DeviceModel::OnLoadSave},
        {"SAVE", &DeviceModel::OnLoadSave},     {"MCONFID", &DeviceModel::OnMconfid},
        {"MUTE", &DeviceModel::OnMute},         {"SETMODE", &DeviceModel::OnSetMode},
        {"SIGAIN", &DeviceModel::OnSigain},     {"SOVOL", &DeviceModel::OnSovol},
        {"SETDELAY", &DeviceModel::OnSetDelay}, {"GETDELAY", &DeviceModel::OnGetDelay},
    };

    std::string line = rawLine;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    // Recorded before parsing, so refused and malformed lines appear in the list too.
    m_commands.push_back(line);
    std::string keyword;
    Words w;
    if (!ParseLine(line, &keyword, &w))
        return Fail(kInvalidParameter);
    if (keyword == "BAUD")
        return {}; // the rate changes: nothing comes back at the old one
    if (keyword == "RESET") {
        // When m_bResetAnswers is set the device says OK and does not restart. Otherwise the first
        // word of saved area 1 becomes the code version, so a new image written with Pwrite takes
        // effect just when a Save came before the Reset.
        if (m_bResetAnswers)
            return Ok();
        // The new firmware runs from the saved image after the restart.
        if (const auto it = m_savedAreas.find(1); it != m_savedAreas.end() && !it->second.empty())
            m_unCodeVersion = it->second.front();
        Response response;
        response.reset = true;
        return response;
    }
    // The general count goes first; while it lasts, the counts set for single keywords are not
    // touched.
    if (m_nFailCount > 0) {
        --m_nFailCount;
        return Fail(m_nFailError);
    }
    if (const auto it = m_failKeywords.find(keyword);
        it != m_failKeywords.end() && it->second.first > 0) {
        --it->second.first;
        return Fail(it->second.second);
    }
    // An empty line gets OK, but as it passes the check above it can use up one of the failures
    // set by FailNextCommands.
    if (keyword.empty())
        return Ok();
    for (const Command& command : kCommands)
        if (keyword == command.keyword)
            return (this->*command.handler)(keyword, w);
    return Fail(kInvalidCommand);
}

DeviceModel::Response DeviceModel::OnInfo(const std::string&, const Words& w)
{
    if (!w.empty())
        return Fail(kInvalidArgCount);
    std::string reply = std::string("INFO=") + kMakerIdentity +
                        " SIMULATED;CODE VERSION=" + Hex(m_unCodeVersion) +
                        ";SERIAL=" + Hex(m_unSerial);
    if (m_bIncludeSerial2)
        reply += ";SERIAL2=" + Hex(m_unSerial2);
    reply += ";FILTER_FLASH=" + Hex(m_unConfig) +
             ";MSAMPLE RATE=0x0000bb80;MAX_FLENGTH=" + Hex(m_unMaxFilterLength) +
             ";MBSIZE=0x00000100;FCOMP=" + Hex(m_unFComp);
    return Said(reply);
}

DeviceModel::Response DeviceModel::OnBenable(const std::string&, const Words& w)
{
    if (!Count(w, 1, 2))
        return Fail(kInvalidArgCount);
    // The requested value is kept even if the device is set to be stuck. The reply is OK in both
    // cases, so a client learns whether filtering really started from bit 0 of the status word.
    m_nFilterEnable = static_cast<int>(w[0]);
    m_bFiltering = w[0] != 0 && !m_bStuckOutOfFiltering;
    return Ok();
}

DeviceModel::Response DeviceModel::OnBuse(const std::string&, const Words& w)
{
    if (!Count(w, 1, 1))
        return Fail(kInvalidArgCount);
    // Keeps the active bank within the named banks, 0 to 3 as constructed; it later serves as an
    // index into the filters and fills two status bits.
    if (w[0] >= m_bankNames.size())
        return Fail(kInvalidBankId);
    m_nActiveBank = static_cast<int>(w[0]);
    return Ok();
}

// Bwrite bank element-count x y, Mwrite count x y [z], Pwrite count area: a Receive phase.
DeviceModel::Response DeviceModel::OnBulkWrite(const std::string& keyword, const Words& w)
{
    // Pwrite takes two words, Bwrite four, and Mwrite three or four because its scale is optional.
    const std::size_t args = keyword == "PWRITE" ? 2 : (keyword == "BWRITE" ? 4 : 3);
    if (!Count(w, args, keyword == "MWRITE" ? 4 : args))
        return Fail(kInvalidArgCount);
    const std::uint32_t elements = keyword == "BWRITE" ? w[2] : w[0];
    // Caps a transfer at 4194304 elements of four bytes, 16 MiB.
    if (elements > (1u << 22))
        return Fail(kInvalidParameter);
    Response response = Ok();
    response.bulk = Bulk::Receive;
    response.receiveBytes = static_cast<std::size_t>(elements) * 4;
    // The target is remembered until Received runs. Another bulk command before then replaces it,
    // so each upload has to be finished before the next is announced.
    m_eTarget = keyword == "BWRITE" ? Target::FilterBank
                                    : (keyword == "MWRITE" ? Target::Signal : Target::Program);
    m_nTargetA = static_cast<int>(keyword == "PWRITE" ? w[1] : w[0]);
    m_nTargetB = keyword == "BWRITE" ? static_cast<int>(w[1]) : 0;
    return response;
}

// Mwrite count 1 id (floats), or Mwrite count 3 id scale (two flash16 values a word).
DeviceModel::Response DeviceModel::OnMwrite(const std::string& keyword, const Words& w)
{
    // The signal's format is stored after the shared checks have passed, so a refused Mwrite
    // leaves the format of the earlier signal unchanged.
    Response response = OnBulkWrite(keyword, w);
    if (response.bulk == Bulk::Receive) {
        // Bit 1 of the second word selects the packed form: 3 means two values a word, 1 means
        // plain floats.
        m_bSignalCompressed = (w[1] & 2) != 0;
        m_fSignalScale = w.size() > 3 ? std::bit_cast<float>(w[3]) : 1.0f;
        m_unMeasureType = w[2];
    }
    return response;
}

DeviceModel::Response DeviceModel::OnMread(const std::string&, const Words& w)
{
    if (!Count(w, 2, 2))
        return Fail(kInvalidArgCount);
    const std::size_t n = w[1];
    // Once a signal is present, Mread returns a simulated recording, and the outputs come from
    // Msetup's mask. Without one it returns a slice of the built-in ramp, with the first word as
    // the start.
    if (!m_signalSamples.empty()) {
        // "Mread mask n": the recording of the measurement's outputs.
        if (n == 0 || n > (1u << 22))
            return Fail(kInvalidParameter);
        double clean = 0.0, noise = 0.0;
        const std::vector<float> recording = Recording(static_cast<int>(n), &clean, &noise);
        // Kept for Mconfid. A recording without noise gets the very large ratio 1e12 in place of a
        // division by zero.
        m_dLastSnr = noise > 0.0 ? clean / noise : 1e12;
        Response response = Ok();
        response.bulk = Bulk::Send;
        for (const float v : recording)
            AppendWords(response.sendBytes, std::bit_cast<std::uint32_t>(v));
        return response;
    }
    const std::size_t start = w[0];
    if (start + n > m_measurement.size())
        return Fail(kInvalidParameter);
    Response response = Ok();
    response.bulk = Bulk::Send;
    for (std::size_t i = 0; i < n; ++i)
        AppendWords(response.sendBytes, std::bit_cast<std::uint32_t>(m_measurement[start + i]));
    return response;
}

DeviceModel::Response DeviceModel::OnPread(const std::string&, const Words& w)
{
    if (!Count(w, 2, 2))
        return Fail(kInvalidArgCount);
    // The count comes first and the area second, the other way round from Mread's start and count.
    const std::size_t n = w[0];
    const std::vector<std::uint32_t>& area = m_programAreas[static_cast<int>(w[1])];
    if (n > (1u << 22))
        return Fail(kInvalidParameter);
    Response response = Ok();
    response.bulk = Bulk::Send;
    // Words past the stored image read as 0xFFFFFFFF, as erased flash does, so asking for more
    // than was written is no error.
    for (std::size_t i = 0; i < n; ++i)
        AppendWords(response.sendBytes, i < area.size() ? area[i] : 0xFFFFFFFFu);
    return response;
}

// Cancel, Mdis, Saveset: no words.
DeviceModel::Response DeviceModel::OnNoArgs(const std::string& keyword, const Words& w)
{
    if (!w.empty())
        return Fail(kInvalidArgCount);
    if (keyword == "MDIS")
        m_bMeasureSetUp = false;
    // Ends a level-setting run, after which the progress reported by Mstatus can advance again.
    if (keyword == "CANCEL")
        m_bEndless = false;
    return Ok();
}

DeviceModel::Response DeviceModel::OnMrun(const std::string&, const Words&)
{
    // Progress restarts at 0, and the new take number sets the next recording apart from those of
    // earlier runs.
    m_unMeasureState = 0;
    m_bEndless = m_setup.averages == 0x7FFFFFFFu;
    ++m_unTake;
    return Ok();
}

// Msetup averages input-mask output-mask length [option]
DeviceModel::Response DeviceModel::OnMsetup(const std::string&, const Words& w)
{
    if (!Count(w, 4, 5))
        return Fail(kInvalidArgCount);
    m_bMeasureSetUp = true;
    m_setup.averages = w[0];
    m_setup.inputMask = w[1];
    m_setup.outputMask = w[2];
    m_setup.length = w[3];
    // An omitted option counts as 0 instead of keeping the previous one, and 0 means neither
    // filters nor equaliser.
    m_setup.option = w.size() > 4 ? w[4] : 0;
    return Ok();
}

// Eread start count, or Eread 0xFFFFFFFF for the saved error record.
DeviceModel::Response DeviceModel::OnEread(const std::string&, const Words& w)
{
    if (w.size() == 1 && w[0] == 0xFFFFFFFFu) {
        // The padding to 14 words is done on a copy. Resizing m_assert itself would make it
        // non-empty and so raise the error bit in the status word.
        std::vector<std::uint32_t> record = m_assert;
        record.resize(14, 0);
        std::string reply = "EDATA=";
        for (std::size_t i = 0; i < record.size(); ++i)
            reply += (i ? ";" : "") + Hex(record[i]);
        return Said(reply);
    }
    if (!Count(w, 2, 2))
        return Fail(kInvalidArgCount);
    // One reply carries at most 50 words, and the range must end within the EEPROM.
    if (static_cast<std::size_t>(w[0]) + w[1] > m_eeprom.size() || w[1] > 50)
        return Fail(kInvalidParameter);
    std::string reply = "EDATA=";
    for (std::uint32_t i = 0; i < w[1]; ++i)
        reply += (i ? ";" : "") + Hex(m_eeprom[w[0] + i]);
    return Said(reply);
}

// Ewrite start word..., or Ewrite 0xFFFFFFFF to clear the error record.
DeviceModel::Response DeviceModel::OnEwrite(const std::string&, const Words& w)
{
    if (w.size() == 1 && w[0] == 0xFFFFFFFFu) {
        m_assert.clear();
        return Ok();
    }
    if (!Count(w, 2, 4))
        return Fail(kInvalidArgCount);
    // One to three words follow the start. The whole range is checked before the first write, so a
    // refused command changes nothing.
    if (static_cast<std::size_t>(w[0]) + w.size() - 1 > m_eeprom.size())
        return Fail(kInvalidParameter);
    for (std::size_t i = 1; i < w.size(); ++i)
        m_eeprom[w[0] + i - 1] = w[i];
    return Ok();
}

DeviceModel::Response DeviceModel::OnGetBname(const std::string&, const Words& w)
{
    if (!Count(w, 1, 1))
        return Fail(kInvalidArgCount);
    if (w[0] >= m_bankNames.size())
        return Fail(kInvalidBankId);
    std::string reply = "BNAME=";
    const auto& name = m_bankNames[w[0]];
    for (int word = 0; word < kBankNameBytes / 4; ++word) {
        std::uint32_t value = 0;
        for (int b = 0; b < 4; ++b)
            value |= static_cast<std::uint32_t>(name[static_cast<std::size_t>(word * 4 + b)])
                     << (8 * b);
        // The words follow each other without prefix or separator, each with its first character
        // in the lowest byte: "Prof" is sent as 666f7250.
        reply += Hex(value).substr(2);
    }
    return Said(reply);
}

DeviceModel::Response DeviceModel::OnGetLev(const std::string&, const Words& w)
{
    if (!Count(w, 1, 1))
        return Fail(kInvalidArgCount);
    std::string reply = "LEV=";
    // Time advances by one step per Getlev, not by the clock, so the same sequence of reads gives
    // the same levels.
    const double t = static_cast<double>(m_unLevelReads++);
    for (int i = 0; i < 17; ++i) {
        float value = m_afLevels[i];
        // While a signal plays, the odd positions 1 to 15 show a moving level; the even ones keep
        // their stored values.
        if (m_bSignalPlaying && i % 2 == 1 && i < 16) {
            constexpr double kFullScale = 2147483392.0;
            // The wave stays between 0.05 and 0.65, so its square lies between 0.0025 and 0.4225
            // of full scale. The term with i makes the positions peak at different reads.
            const double wave = 0.35 + 0.3 * std::sin(0.9 * t + 0.8 * i);
            value = static_cast<float>(kFullScale * wave * wave);
        }
        reply += (i ? ";" : "") + Hex(std::bit_cast<std::uint32_t>(value));
    }
    return Said(reply);
}

DeviceModel::Response DeviceModel::OnGetMode(const std::string&, const Words& w)
{
    if (!w.empty())
        return Fail(kInvalidArgCount);
    return Said("MODE=" + Hex(m_unMode));
}

// Getstat [kind]: kind 0 or none is the status word.
DeviceModel::Response DeviceModel::OnGetStat(const std::string&, const Words& w)
{
    if (w.size() > 1)
        return Fail(kInvalidArgCount);
    if (w.empty() || w[0] == 0)
        return Said("STAT=" + Hex(StatusWord()));
    // Kinds other than 0 are reported as stored, whereas kind 0 is put together from the current
    // state.
    return Said("STAT=" + Hex(m_statusKinds[static_cast<int>(w[0])]));
}

DeviceModel::Response DeviceModel::OnGetMtype(const std::string&, const Words& w)
{
    if (!w.empty())
        return Fail(kInvalidArgCount);
    // The value is the id given with the last accepted Mwrite.
    return Said("MTYPE=" + Hex(m_unMeasureType, UsesLongNumbers()));
}

DeviceModel::Response DeviceModel::OnMstatus(const std::string&, const Words& w)
{
    if (!w.empty())
        return Fail(kInvalidArgCount);
    // A measurement runs for a few polls: the state is its percentage.
    Response response = Said("MSTAT=" + Hex(m_unMeasureState, UsesLongNumbers()));
    if (m_bEndless)
        return response; // a level-setting run plays until cancelled
    // The reply was built before this step, so with a step of 25 successive polls see 0, 25, 50,
    // 75 and 100, then stay at 100. A step of 0 or less makes a measurement that does not
    // progress.
    m_unMeasureState = std::min<std::uint32_t>(
        100, m_unMeasureState + static_cast<std::uint32_t>(std::max(m_nMeasureStep, 0)));
    return response;
}

DeviceModel::Response DeviceModel::OnLoadSave(const std::string& keyword, const Words& w)
{
    if (!Count(w, 1, 1))
        return Fail(kInvalidArgCount);
    // Save copies the working area to its saved twin and Load copies it back. Loading an area that
    // was not saved changes nothing and still answers OK.
    const int type = static_cast<int>(w[0]);
    if (keyword == "SAVE")
        m_savedAreas[type] = m_programAreas[type];
    else if (m_savedAreas.count(type)) {
        m_programAreas[type] = m_savedAreas[type];
        if (type == 0)
            DecodeArea0();
    }
    return Ok();
}

DeviceModel::Response DeviceModel::OnMconfid(const std::string&, const Words& w)
{
    if (!Count(w, 1, 1))
        return Fail(kInvalidArgCount);
    // The ratio of the last recording wins. It is 0 until a recording is made and again after a
    // new signal arrives, and then the preset m_fSnrRatio is sent. The value is a plain power
    // ratio, not decibels.
    const float ratio = m_dLastSnr > 0.0 ? static_cast<float>(m_dLastSnr) : m_fSnrRatio;
    return Said("SNR=" + Hex(std::bit_cast<std::uint32_t>(ratio)));
}

// Mute on: all outputs; Mute on output: one, which leaves the outputs-muted bit alone.
DeviceModel::Response DeviceModel::OnMute(const std::string&, const Words& w)
{
    if (!Count(w, 1, 2))
        return Fail(kInvalidArgCount);
    if (w.size() == 1)
        m_bMuted = w[0] != 0;
    return Ok();
}

DeviceModel::Response DeviceModel::OnSetMode(const std::string&, const Words& w)
{
    if (!Count(w, 1, 1))
        return Fail(kInvalidArgCount);
    m_unMode = w[0];
    return Ok();
}

DeviceModel::Response DeviceModel::OnSigain(const std::string&, const Words& w)
{
    if (!Count(w, 2, 2))
        return Fail(kInvalidArgCount);
    m_anInGain[0] = w[0];
    m_anInGain[1] = w[1];
    return Ok();
}

DeviceModel::Response DeviceModel::OnSovol(const std::string&, const Words& w)
{
    // Accepts one word or three, but not two; the first word is the one stored.
    if (w.size() != 1 && w.size() != 3)
        return Fail(kInvalidArgCount);
    m_unVolume = w[0];
    return Ok();
}

// Setdelay x channel delay, or Setdelay x and all six delays.
DeviceModel::Response DeviceModel::OnSetDelay(const std::string&, const Words& w)
{
    // The number of words tells the two forms apart: three set one channel, seven set all six. The
    // delays start after the first word and are kept as signed numbers, so 0xffffffff is stored as
    // -1 and Getdelay returns the same bits.
    if (w.size() == 3) {
        if (w[1] >= 6)
            return Fail(kInvalidChannel);
        m_anDelays[w[1]] = static_cast<std::int32_t>(w[2]);
        return Ok();
    }
    if (w.size() == 7) {
        for (int i = 0; i < 6; ++i)
            m_anDelays[i] = static_cast<std::int32_t>(w[static_cast<std::size_t>(i) + 1]);
        return Ok();
    }
    return Fail(kInvalidArgCount);
}

DeviceModel::Response DeviceModel::OnGetDelay(const std::string&, const Words& w)
{
    if (!Count(w, 1, 1))
        return Fail(kInvalidArgCount);
    std::string reply = "DELAY=";
    for (int i = 0; i < 6; ++i)
        reply += (i ? ";" : "") + Hex(static_cast<std::uint32_t>(m_anDelays[i]));
    return Said(reply);
}

void DeviceModel::Received(const std::vector<BYTE>& payload)
{
    switch (m_eTarget) {
    case Target::FilterBank:
        // Kept as raw bytes under the first two words of Bwrite; a later upload with the same pair
        // replaces it.
        m_filterBanks[{m_nTargetA, m_nTargetB}] = payload;
        break;
    case Target::Signal: {
        m_signal = payload;
        // Bytes that do not fill a whole word at the end are dropped. An empty payload leaves no
        // samples, which sends Mread back to the built-in ramp.
        const std::size_t words = payload.size() / 4;
        m_signalSamples.clear();
        if (m_bSignalCompressed) {
            // Two flash16 values a word, the first in the low half, times the scale.
            for (std::size_t i = 0; i < words; ++i) {
                const std::uint32_t w = WordAt(payload, i);
                m_signalSamples.push_back(Flash16ToFloat(w & 0xFFFF) * m_fSignalScale);
                m_signalSamples.push_back(Flash16ToFloat(w >> 16) * m_fSignalScale);
            }
        } else {
            for (std::size_t i = 0; i < words; ++i)
                m_signalSamples.push_back(std::bit_cast<float>(WordAt(payload, i)));
        }
        // The old ratio belonged to the previous signal, so it must not be reported for this one.
        m_dLastSnr = 0.0;
        break;
    }
    case Target::Program: {
        std::vector<std::uint32_t>& area = m_programAreas[m_nTargetA];
        // The bytes are ORed into place below, so the words of the old image have to be zeroed
        // first.
        area.assign(payload.size() / 4, 0);
        for (std::size_t i = 0; i < area.size(); ++i)
            for (int b = 0; b < 4; ++b)
                area[i] |= static_cast<std::uint32_t>(payload[i * 4 + static_cast<std::size_t>(b)])
                           << (8 * b);
        if (m_nTargetA == 0)
            DecodeArea0();
        break;
    }
    case Target::None:
        break;
    }
    // Each announcement covers one payload; a further one without a new bulk command is ignored.
    m_eTarget = Target::None;
}
