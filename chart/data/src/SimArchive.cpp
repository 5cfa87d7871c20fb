/*
 * Reads and writes an archive made of a text header, a parenthesised list of (key value) entries,
 * followed by data bytes. A loading constructor parses the header at once; a storing one keeps the
 * settings, and the header goes out before the first Write, preceded by the comments added so far.
 * Bytes pass through a CFile or a stream in pieces of at most m_nBlockSize. The end of input or a
 * bad header sets m_bEof, after which Read returns 0, and m_strError keeps the first reason.
 */
#include "tesk/SimArchive.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>

namespace {

// Printable ASCII without the space. Control characters and bytes from 0x7F up therefore separate
// tokens just as blanks do.
bool IsTokenCharacter(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F;
}

// Pairs a header word with its flag, so the same tables serve LookUp when reading and NameOf when
// writing.
struct Word
{
    const char* text;
    UINT flag;
};

constexpr Word kModes[] = {{"text", CSimArchive::MODE_TEXT},
                           {"binary", CSimArchive::MODE_BINARY},
                           {"intelhex", CSimArchive::MODE_INTELHEX}};
constexpr Word kStructs[] = {{"real", CSimArchive::STRUCT_REAL},
                             {"imaginary", CSimArchive::STRUCT_IMAGINARY},
                             {"complex", CSimArchive::STRUCT_COMPLEX},
                             {"eqslider", CSimArchive::STRUCT_EQSLIDER}};
constexpr Word kDModes[] = {{"stream", CSimArchive::DMODE_STREAM},
                            {"periodic", CSimArchive::DMODE_PERIODIC}};
constexpr Word kDTypes[] = {{"bit8", CSimArchive::DTYPE_BIT8},
                            {"bit16", CSimArchive::DTYPE_BIT16},
                            {"bit24", CSimArchive::DTYPE_BIT24},
                            {"bit32", CSimArchive::DTYPE_BIT32},
                            {"double", CSimArchive::DTYPE_DOUBLE}};

template <std::size_t N> bool LookUp(const Word (&words)[N], const CString& text, UINT& flag)
{
    for (const Word& word : words) {
        if (text == word.text) {
            flag = word.flag;
            return true;
        }
    }
    // On a miss flag is left as it was, which ReadHeader relies on by starting it at 0.
    return false;
}

template <std::size_t N> const char* NameOf(const Word (&words)[N], UINT flag)
{
    for (const Word& word : words)
        if (word.flag == flag)
            return word.text;
    // WriteEntry skips a null value, so a flag without a word produces no entry.
    return nullptr;
}

// Leading decimal digits, as the C scanner takes them, but refused when the value does not fit.
template <class T> bool ScanInteger(const CString& token, T& value)
{
    const char* first = token.GetString();
    const char* last = first + token.GetLength();
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (first != last && *first == '+')
        ++first;
    T result{};
    const auto [end, error] = std::from_chars(first, last, result);
    // Only the start has to be a number: "48000Hz" gives 48000, while "Hz" is refused and value
    // keeps what it had.
    if (error != std::errc() || end == first)
        return false;
    value = result;
    return true;
}

bool ScanDouble(const CString& token, double& value)
{
    char* end = nullptr;
    const double result = std::strtod(token.GetString(), &end);
    // An overflowing number becomes infinite in strtod and is refused together with written
    // infinities and NaN. Trailing characters are ignored, so "1.5x" reads as 1.5.
    if (end == token.GetString() || !std::isfinite(result))
        return false;
    value = result;
    return true;
}

// A serial number as one header token: characters that would end or split the token become
// underscores, and it is cut to the reader's token length, so that the header reads back.
CString SerialToken(const CString& serial)
{
    std::string token = serial.str().substr(0, CSimArchive::kMaxToken);
    for (std::size_t i = 0; i < token.size(); ++i) {
        const char c = token[i];
        // A semicolon is replaced only in front, because GetToken takes it for a comment only at
        // the start of a token. ";A(1)" becomes "_A_1_".
        if (!IsTokenCharacter(c) || c == '(' || c == ')' || (i == 0 && c == ';'))
            token[i] = '_';
    }
    return CString(token);
}

} // namespace

void CSimArchive::Init()
{
    m_nBlockSize = kMaxBlockSize;
    m_nCalMethod = 1;
    m_nMicInvDelay = 0;
    m_dMicScale = 1.0;
}

CSimArchive::CSimArchive(std::istream& is) : m_pIs(&is), m_nMode(load)
{
    // Defaults go in before the header is parsed, so that entries found there override them.
    Init();
    if (!ReadHeader())
        m_bEof = 1;
}

CSimArchive::CSimArchive(std::ostream& os, UINT sampleRate, ULONG vectorSize, UINT flags,
                         const char* serialNum, double scale)
    : m_pOs(&os), m_nMode(store), m_nFlags(flags), m_nSampleRate(sampleRate),
      m_nVectorSize(vectorSize), m_strSerialNum(serialNum), m_dScale(scale)
{
    Init();
}

CSimArchive::CSimArchive(CFile* file, Mode mode, UINT sampleRate, ULONG vectorSize, UINT flags,
                         const char* serialNum, double scale)
    : m_pFile(file), m_nMode(mode)
{
    Init();
    if (mode == load) {
        if (!ReadHeader())
            m_bEof = 1;
    } else {
        // The settings are used for storing only; when loading, the arguments are ignored and the
        // header supplies the values.
        m_nFlags = flags;
        m_nSampleRate = sampleRate;
        m_nVectorSize = vectorSize;
        m_strSerialNum = serialNum;
        m_dScale = scale;
    }
}

int CSimArchive::GetSerialNum(CString& serial) const
{
    serial = m_strSerialNum;
    return serial.IsEmpty() ? 1 : 0;
}

// A request of 0, or of kMaxBlockSize and more, leaves the current size in force. The return value
// is the request itself, not the size in use.
UINT CSimArchive::SetBlockSize(UINT bytes)
{
    // A block size of 0 would let no transfer progress.
    if (bytes > 0 && bytes < kMaxBlockSize)
        m_nBlockSize = bytes;
    return bytes;
}

void CSimArchive::AddComment(const char* text)
{
    // Empty text is dropped, so WriteHeader can look at a comment's first character. A comment
    // added after the header was written is not output.
    if (text != nullptr && *text != '\0')
        m_comments.emplace_back(text);
}

void CSimArchive::Fail(std::string reason)
{
    // The first reason is kept because later failures may merely follow from it.
    if (m_strError.empty())
        m_strError = std::move(reason);
}

UINT CSimArchive::Read(void* buffer, UINT count)
{
    auto* bytes = static_cast<char*>(buffer);
    UINT total = 0;
    if (m_pFile != nullptr) {
        while (total < count && !m_bEof) {
            const UINT asked = std::min(count - total, m_nBlockSize);
            const UINT got = m_pFile->Read(bytes + total, asked);
            total += got;
            // A short count from the file marks the end. A read that stops exactly at the end does
            // not set m_bEof; the next one does, and returns 0.
            if (got < asked)
                m_bEof = 1;
        }
        return total;
    }
    if (m_pIs == nullptr)
        return 0;
    while (total < count && !m_bEof) {
        const UINT asked = std::min(count - total, m_nBlockSize);
        m_pIs->read(bytes + total, asked);
        // The final piece may be partial, so the bytes actually delivered are counted before the
        // stream state is tested.
        total += static_cast<UINT>(m_pIs->gcount());
        if (m_pIs->eof() || m_pIs->fail())
            m_bEof = 1;
    }
    return total;
}

// Sends bytes to the file if there is one, otherwise to the output stream, and silently drops them
// if there is neither. The header uses this path through WriteText, because Write would itself ask
// for the header.
void CSimArchive::WriteBytes(const void* buffer, UINT count)
{
    const auto* bytes = static_cast<const char*>(buffer);
    for (UINT done = 0; done < count;) {
        const UINT piece = std::min(count - done, m_nBlockSize);
        if (m_pFile != nullptr)
            m_pFile->Write(bytes + done, piece);
        else if (m_pOs != nullptr)
            m_pOs->write(bytes + done, piece);
        else
            return;
        done += piece;
    }
}

void CSimArchive::Write(const void* buffer, UINT count)
{
    if (!m_bHeaderWritten)
        WriteHeader();
    WriteBytes(buffer, count);
}

void CSimArchive::Flush()
{
    // Only a stream is flushed here; a CFile is left to its own buffering.
    if (m_pOs != nullptr && m_pOs->good())
        m_pOs->flush();
}

void CSimArchive::WriteText(const char* text)
{
    WriteBytes(text, static_cast<UINT>(std::strlen(text)));
}

void CSimArchive::PutEoln()
{
    // Binary archives end header lines with a bare line feed, the other modes with CR LF. GetLine
    // drops carriage returns, so both read back alike.
    WriteText((m_nFlags & MASK_MODE) == MODE_BINARY ? "\n" : "\r\n");
}

void CSimArchive::WriteEntry(const char* key, const char* value)
{
    if (key == nullptr || value == nullptr)
        return;
    WriteText("    (");
    WriteText(key);
    WriteText(" ");
    WriteText(value);
    WriteText(")");
    PutEoln();
}

void CSimArchive::WriteHeader()
{
    if (m_bHeaderWritten)
        return;
    // Set before anything is output, so the header is written once even if one of the writes below
    // throws.
    m_bHeaderWritten = 1;
    for (const CString& comment : m_comments) {
        // The leading semicolon makes GetToken find nothing in the line, so comments pass
        // unnoticed when the header is read. One that already has it gets no second.
        if (comment.GetAt(0) != ';')
            WriteText(";");
        WriteText(comment);
        PutEoln();
    }
    m_comments.clear();
    WriteText("(");
    PutEoln();
    // The mask isolates one group of flags, within which a single table entry has to match
    // exactly. The resulting line looks like "    (mode binary)".
    WriteEntry("mode", NameOf(kModes, m_nFlags & MASK_MODE));
    WriteEntry("struct", NameOf(kStructs, m_nFlags & MASK_STRUCT));
    WriteEntry("dmode", NameOf(kDModes, m_nFlags & MASK_DMODE));
    WriteEntry("dtype", NameOf(kDTypes, m_nFlags & MASK_DTYPE));
    if (!m_strSerialNum.IsEmpty())
        WriteEntry("serialnum", SerialToken(m_strSerialNum));
    char number[40];
    // 17 significant digits give the double back exactly.
    std::snprintf(number, sizeof number, "%.17g", m_dScale);
    WriteEntry("scale", number);
    std::snprintf(number, sizeof number, "%u", m_nSampleRate);
    WriteEntry("samplerate", number);
    // The cast fits the argument to %lu, whatever width ULONG has on the platform.
    std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(m_nVectorSize));
    WriteEntry("vsize", number);
    WriteText(")");
    PutEoln();
}

// Takes one byte at a time so that nothing behind the line feed is consumed: after the header's
// last line, the next Read must start at the first data byte. A line longer than kMaxLine is
// handed out in parts. FALSE means an empty line or no input left, and the caller tells them apart
// by m_bEof.
BOOL CSimArchive::GetLine(CString& line)
{
    std::string text;
    char c = 0;
    while (static_cast<int>(text.size()) < kMaxLine && Read(&c, 1) == 1) {
        if (c == '\n')
            break;
        if (c != '\r')
            text += c;
    }
    line = CString(std::move(text));
    return line.IsEmpty() ? FALSE : TRUE;
}

const char* CSimArchive::SkipWhitespace(const char* text)
{
    while (*text != '\0' && !IsTokenCharacter(*text))
        ++text;
    return text;
}

// Returns the place to go on from, or null when the line holds nothing more but blanks or a
// comment. "(mode text)" gives "(", "mode", "text" and ")" in four calls.
const char* CSimArchive::GetToken(const char* text, CString& token)
{
    text = SkipWhitespace(text);
    token.Empty();
    if (*text == '\0' || *text == ';')
        return nullptr;
    // A parenthesis is a token by itself, even with no space around it.
    if (*text == '(' || *text == ')') {
        token = CString(*text);
        return text + 1;
    }
    const char* end = text;
    // A semicolon within a token does not end it, so "a;b" stays one token.
    while (IsTokenCharacter(*end) && *end != '(' && *end != ')')
        ++end;
    token = CString(text, static_cast<int>(end - text));
    return end;
}

// Parses the header token by token with a state that carries over from line to line, so an entry
// may be spread over several lines. Returns 1 if no failure was recorded and 0 otherwise.
// Misplaced tokens stop the parsing, whereas a value that cannot be taken is recorded and parsing
// goes on.
int CSimArchive::ReadHeader()
{
    if (m_bEof)
        return 1;
    enum State { AtStart, InBetween, InKey, InWord, InNumber, InEntryEnd, AtEnd };
    // The order matters: the keys up to KeyDType take their value from a word table, and a
    // comparison below depends on that.
    enum Key {
        KeyMode,
        KeyStruct,
        KeyDMode,
        KeyDType,
        KeySampleRate,
        KeyVSize,
        KeySerial,
        KeyMicInvDel,
        KeyScale,
        KeyMicScale,
        KeyUnknown
    };
    State state = AtStart;
    Key key = KeyUnknown;
    bool broken = false; // a token out of place: parsing stops
    int lineNumber = 0;

    while (state != AtEnd && !broken) {
        CString line;
        ++lineNumber;
        const bool gotLine = GetLine(line);
        // Noted apart from gotLine because a last line without a line feed sets m_bEof and still
        // has tokens to parse.
        const bool atEnd = m_bEof != 0;
        // Between the parentheses, and also before them, an empty line ends the parsing with an
        // error. A comment line is not empty and passes.
        if (!gotLine) {
            Fail(atEnd ? "the file ends before the header's closing parenthesis"
                       : "empty line " + std::to_string(lineNumber) + " inside the header");
            broken = true;
            break;
        }
        CString token;
        const char* at = line.GetString();
        while (state != AtEnd && (at = GetToken(at, token)) != nullptr) {
            const std::string where = " in header line " + std::to_string(lineNumber);
            const bool parenthesis = token == "(" || token == ")";
            if (token.GetLength() > kMaxToken) {
                Fail("a token longer than " + std::to_string(kMaxToken) + " characters" + where);
                broken = true;
                break;
            }
            switch (state) {
            case AtStart:
                if (token != "(") {
                    Fail("\"" + token.str() + "\" before the header's opening parenthesis" + where);
                    broken = true;
                }
                state = InBetween;
                break;
            case InBetween:
                if (token == "(") {
                    state = InKey;
                } else if (token == ")") {
                    // Leaves both loops. The rest of this line has already been read and is
                    // discarded, so data begins on the line after the closing parenthesis.
                    state = AtEnd;
                } else {
                    Fail("\"" + token.str() + "\" where an entry should begin" + where);
                    broken = true;
                }
                break;
            case InKey:
                if (parenthesis) {
                    Fail("an entry without a key" + where);
                    broken = true;
                    break;
                }
                // An unfamiliar key is not an error; its entry must still have the usual form, but
                // the value is skipped.
                key = token == "mode"         ? KeyMode
                      : token == "struct"     ? KeyStruct
                      : token == "dmode"      ? KeyDMode
                      : token == "dtype"      ? KeyDType
                      : token == "samplerate" ? KeySampleRate
                      : token == "vsize"      ? KeyVSize
                      : token == "serialnum"  ? KeySerial
                      : token == "micinvdel"  ? KeyMicInvDel
                      : token == "scale"      ? KeyScale
                      : token == "micscale"   ? KeyMicScale
                                              : KeyUnknown;
                // Both states lead to the same branch below, where the key decides how the value
                // is read.
                state = key <= KeyDType || key == KeyUnknown ? InWord : InNumber;
                break;
            case InWord:
            case InNumber: {
                if (parenthesis) {
                    Fail("an entry without a value" + where);
                    broken = true;
                    break;
                }
                UINT flag = 0;
                bool ok = true;
                switch (key) {
                case KeyMode:
                    ok = LookUp(kModes, token, flag);
                    break;
                case KeyStruct:
                    ok = LookUp(kStructs, token, flag);
                    break;
                case KeyDMode:
                    ok = LookUp(kDModes, token, flag);
                    break;
                case KeyDType:
                    ok = LookUp(kDTypes, token, flag);
                    break;
                case KeySampleRate:
                    ok = ScanInteger(token, m_nSampleRate);
                    break;
                case KeyVSize:
                    ok = ScanInteger(token, m_nVectorSize);
                    break;
                case KeySerial:
                    // Stored without a check, since a serial number may be made of any token
                    // characters other than parentheses.
                    m_strSerialNum = token;
                    break;
                case KeyMicInvDel:
                    ok = ScanInteger(token, m_nMicInvDelay);
                    // The presence of this entry changes the method from the 1 set by Init to 0,
                    // whether or not its number could be read.
                    m_nCalMethod = 0;
                    break;
                case KeyScale:
                    ok = ScanDouble(token, m_dScale);
                    break;
                case KeyMicScale:
                    ok = ScanDouble(token, m_dMicScale);
                    break;
                case KeyUnknown:
                    break;
                }
                // The flag is nonzero only after a successful table lookup, so number, serial and
                // unknown entries leave m_nFlags unchanged.
                m_nFlags |= flag;
                // The remaining entries are still read, but the recorded failure makes the result
                // 0, and the constructors then set m_bEof.
                if (!ok)
                    Fail("the value \"" + token.str() + "\" cannot be taken" + where);
                state = InEntryEnd;
                break;
            }
            case InEntryEnd:
                // An entry holds exactly one value: "(mode text binary)" fails at "binary".
                if (token != ")") {
                    Fail("\"" + token.str() + "\" where an entry should end" + where);
                    broken = true;
                }
                state = InBetween;
                break;
            case AtEnd:
                break;
            }
            if (broken)
                break;
        }
        // The tokens of an unterminated last line have been used up by now. If they did not close
        // the header, no further line can.
        if (state != AtEnd && atEnd && !broken) {
            Fail("the file ends before the header's closing parenthesis");
            broken = true;
        }
    }
    return m_strError.empty() ? 1 : 0;
}
