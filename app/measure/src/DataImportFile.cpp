/*
 * Loads measurement data from an archive, either a binary time file of samples or a text file of
 * frequency, magnitude and optional phase. Serialize resets the bad-line report, lets m_nKind pick
 * the loader and sets m_bLoaded once the loader has returned. Unusable input throws a
 * CArchiveException; the text loader can also record the line where reading stopped, with a throw
 * or without one. The arrays are not emptied first, so a caller that must not see old data after a
 * failure calls Clear beforehand.
 */
#include "measure/DataImportFile.h"

#include "mfc/Exception.h"

#include <boost/regex.hpp>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace {

constexpr int kGrowBy = 4096;

[[noreturn]] void Fail(int cause) { throw CArchiveException(cause); }

// One line without its LF or CR LF; nothing at the end of the data.
std::optional<std::string> ReadLine(CArchive& ar)
{
    std::string line;
    char c = 0;
    // Tells an empty line from the end of the data: a lone LF gives an empty string, no bytes at
    // all give nothing.
    bool any = false;
    while (ar.Read(&c, 1) == 1) {
        any = true;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        line += c;
    }
    if (!any)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// The longest decimal number at the start of the text, 0 when there is none.
float Number(const std::string& text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && (*first == ' ' || *first == '\t'))
        ++first;
    bool negative = false;
    if (first < last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    double value = 0;
    // from_chars takes a minus itself, so a second sign is refused here; otherwise "--5" would
    // read as 5. Text without a number, or with one too large for a double, leaves 0.
    if (first < last && *first != '+' && *first != '-')
        std::from_chars(first, last, value, std::chars_format::general);
    return static_cast<float>(negative ? -value : value);
}

// Text up to its first NUL, at most `size` bytes.
CString FixedText(const char* bytes, std::size_t size)
{
    std::size_t n = 0;
    while (n < size && bytes[n] != 0)
        ++n;
    return CString(std::string(bytes, n));
}

} // namespace

// The count, rate and texts stay, so they mean something only while m_bLoaded is set.
void CDataImportFile::Clear()
{
    m_samples.RemoveAll();
    m_frequencies.RemoveAll();
    m_magnitudes.RemoveAll();
    m_phases.RemoveAll();
    m_bLoaded = 0;
}

void CDataImportFile::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        Fail(CArchiveException::genericException);
    m_bNoPhase = 0;
    m_nBadLine = 0;
    m_strBadLine = CString();
    if (m_nKind == kTimeFile)
        LoadTimeFile(ar);
    else if (m_nKind == kTextFile)
        LoadTextFile(ar);
    else
        Fail(CArchiveException::badIndex);
    m_bLoaded = 1;
}

void CDataImportFile::LoadTimeFile(CArchive& ar)
{
    DWORD signature = 0, count = 0;
    WORD unused = 0;
    float interval = 0;
    ar >> signature;
    if (signature != kTimeSignature)
        Fail(CArchiveException::badIndex);
    ar >> unused >> interval >> count;
    // An interval that gives no sample rate is no time file.
    if (!std::isfinite(interval) || !(interval > 0) || !std::isfinite(1000 / interval))
        Fail(CArchiveException::badIndex);
    // The interval is in milliseconds: 0.02 gives 50000 Hz.
    m_fSampleRate = 1000 / interval;
    // Checked before the count is cast to int and multiplied by 4, which a huge value would
    // overflow.
    if (count > kMaxSamples)
        Fail(CArchiveException::genericException);
    m_nCount = static_cast<int>(count);
    m_samples.SetSize(m_nCount);
    // A file that ends inside its samples or texts leaves the rest as it is.
    const UINT bytes = count * 4;
    if (bytes > 0)
        ar.Read(m_samples.GetData(), bytes);
    char title[80] = {}, description[60] = {};
    ar.Read(title, sizeof title);
    ar.Read(description, sizeof description);
    m_strTitle = FixedText(title, sizeof title);
    m_strDescription = FixedText(description, sizeof description);
}

// The first line is taken as the description whatever it holds; lines after it are skipped until
// one fits a column pattern, and that line fixes the column count for the rest.
void CDataImportFile::LoadTextFile(CArchive& ar)
{
    static const boost::regex threeColumns(
        R"(^\s*([\d\.eE\+-]+),?\s+([\d\.eE\+-]+),?\s+(-?[\d\.eE\+-]+))");
    static const boost::regex twoColumns(R"(^\s*([\d\.eE\+-]+),?\s+([\d\.eE\+-]+))");

    int number = 0; // of the line read last, from 1
    const auto next = [&] {
        auto read = ReadLine(ar);
        if (read)
            ++number;
        return read;
    };
    const auto failAt = [&](const std::string& text) {
        m_nBadLine = number;
        m_strBadLine = CString(text);
        Fail(CArchiveException::badIndex);
    };

    const auto description = next();
    m_strDescription = CString(description.value_or(std::string()));
    m_frequencies.SetSize(kGrowBy, kGrowBy);
    m_magnitudes.SetSize(kGrowBy, kGrowBy);
    m_phases.SetSize(kGrowBy, kGrowBy);

    std::optional<std::string> line = next();
    if (!line)
        Fail(CArchiveException::badIndex);
    const boost::regex* format = nullptr;
    boost::smatch match;
    for (; line; line = next()) {
        // Tried first because the two-column pattern also fits a three-column line and would drop
        // its phase.
        if (boost::regex_search(*line, match, threeColumns)) {
            format = &threeColumns;
            break;
        }
        if (boost::regex_search(*line, match, twoColumns)) {
            format = &twoColumns;
            m_bNoPhase = 1;
            break;
        }
    }
    if (!format)
        Fail(CArchiveException::badIndex);

    int count = 0;
    m_fSampleRate = 0;
    while (true) {
        // match points into *line, so its numbers are read before line is replaced. A zero
        // frequency, which is also what Number gives for unreadable text, fails the whole load.
        const float frequency = Number(match[1]);
        if (frequency == 0)
            failAt(*line);
        m_frequencies.SetAtGrow(count, frequency);
        m_magnitudes.SetAtGrow(count, Number(match[2]));
        if (format == &threeColumns)
            m_phases.SetAtGrow(count, Number(match[3]));
        // Twice the highest frequency: points up to 20000 Hz give 40000.
        m_fSampleRate = std::max(m_fSampleRate, 2 * frequency);
        ++count;
        line = next();
        // The whole line must fit here, so in a two-column file a line with a third number ends
        // the data.
        if (!line || !boost::regex_match(*line, match, *format))
            break;
    }
    // The data end at a line that is no data line; unless only blank lines follow, the caller
    // is told which one.
    if (line) {
        const int stop = number;
        const std::string stopText = *line;
        for (auto rest = line; rest; rest = next()) {
            if (rest->find_first_not_of(" \t") != std::string::npos) {
                m_nBadLine = stop;
                m_strBadLine = CString(stopText);
                break;
            }
        }
    }
    m_nCount = count;
    m_frequencies.SetSize(count);
    m_magnitudes.SetSize(count);
    m_phases.SetSize(format == &threeColumns ? count : 0);
}
