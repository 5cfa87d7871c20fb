/*
 * Turns settings structures into byte records and back. Writer and Reader handle numbers low byte
 * first and add no padding, so an encoder and its decoder must go through the same fields in the
 * same order. The decoders read into a local value, check it and assign the caller's objects only
 * at the end, so a result of false leaves those unchanged. The cached box information takes its
 * layout from CBoxInfo instead of from Writer.
 */
#include "halvane/SettingsRecords.h"

#include <cmath>
#include <cstring>

namespace {

class Writer
{
public:
    void U32(std::uint32_t v)
    {
        // 0x01020304 goes out as 04 03 02 01, whatever the machine's own byte order.
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<BYTE>(v >> (8 * i)));
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void Byte(BYTE b) { m_bytes.push_back(b); }
    void Bytes(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const BYTE*>(data);
        m_bytes.insert(m_bytes.end(), p, p + size);
    }
    std::vector<BYTE> Take() { return std::move(m_bytes); }

private:
    std::vector<BYTE> m_bytes;
};

// Keeps a reference to the bytes, so the vector must outlive it. The end isn't checked here: a
// decoder has to compare the record's size before the first read.
class Reader
{
public:
    explicit Reader(const std::vector<BYTE>& bytes) : m_bytes(bytes) {}
    std::uint32_t U32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(m_bytes[m_pos + i]) << (8 * i);
        m_pos += 4;
        return v;
    }
    // The bit pattern is kept, so 0xFFFFFFF4 comes back as -12.
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    BYTE Byte() { return m_bytes[m_pos++]; }
    void Bytes(void* out, std::size_t size)
    {
        std::memcpy(out, m_bytes.data() + m_pos, size);
        m_pos += size;
    }

private:
    const std::vector<BYTE>& m_bytes;
    std::size_t m_pos = 0;
};

constexpr LONG kMaxCoordinate = 32768;
constexpr LONG kMaxFontSize = 16384;

bool InRange(LONG v, LONG limit)
{
    return v >= -limit && v <= limit;
}

bool IsColor(COLORREF c)
{
    // A COLORREF keeps red, green and blue in its low three bytes, so 0x00FF8040 passes and
    // 0x01FF8040 doesn't.
    return (c & 0xFF000000u) == 0;
}

// The plot and box-configuration records share one shape: colours, then one int.
template <std::size_t N>
std::vector<BYTE> EncodeColorsAndInt(const std::array<COLORREF, N>& colors, int value)
{
    Writer w;
    for (COLORREF c : colors)
        w.U32(c);
    w.I32(value);
    return w.Take();
}

// On false the array may be partly filled, so callers pass a local one and copy it on success.
template <std::size_t N>
bool ReadColors(Reader& r, std::array<COLORREF, N>& colors)
{
    for (COLORREF& c : colors) {
        c = r.U32();
        if (!IsColor(c))
            return false;
    }
    return true;
}

} // namespace

// Compares what would be stored: two placements are equal exactly when they give the same record,
// so length and flags count too.
bool operator==(const WINDOWPLACEMENT& a, const WINDOWPLACEMENT& b)
{
    return EncodePlacement(a) == EncodePlacement(b);
}

// Five 4-byte numbers, eight single bytes and the face name of LF_FACESIZE (32) characters make 60
// bytes. The whole name array is written, including what follows its NUL.
std::vector<BYTE> EncodeLogFont(const LOGFONT& font)
{
    Writer w;
    w.I32(font.lfHeight);
    w.I32(font.lfWidth);
    w.I32(font.lfEscapement);
    w.I32(font.lfOrientation);
    w.I32(font.lfWeight);
    for (BYTE b : {font.lfItalic, font.lfUnderline, font.lfStrikeOut, font.lfCharSet,
                   font.lfOutPrecision, font.lfClipPrecision, font.lfQuality,
                   font.lfPitchAndFamily})
        w.Byte(b);
    w.Bytes(font.lfFaceName, LF_FACESIZE);
    return w.Take();
}

bool DecodeLogFont(const std::vector<BYTE>& bytes, LOGFONT& font)
{
    if (bytes.size() != kLogFontBytes)
        return false;
    Reader r(bytes);
    LOGFONT f{};
    f.lfHeight = r.I32();
    f.lfWidth = r.I32();
    f.lfEscapement = r.I32();
    f.lfOrientation = r.I32();
    f.lfWeight = r.I32();
    f.lfItalic = r.Byte();
    f.lfUnderline = r.Byte();
    f.lfStrikeOut = r.Byte();
    f.lfCharSet = r.Byte();
    f.lfOutPrecision = r.Byte();
    f.lfClipPrecision = r.Byte();
    f.lfQuality = r.Byte();
    f.lfPitchAndFamily = r.Byte();
    r.Bytes(f.lfFaceName, LF_FACESIZE);
    // Without a NUL in the array, code that reads the name as a C string would run past its end.
    if (std::memchr(f.lfFaceName, '\0', LF_FACESIZE) == nullptr)
        return false;
    if (f.lfWeight < 0 || f.lfWeight > 1000 || f.lfItalic > 1 || f.lfUnderline > 1 ||
        f.lfStrikeOut > 1)
        return false;
    for (LONG v : {f.lfHeight, f.lfWidth, f.lfEscapement, f.lfOrientation})
        if (!InRange(v, kMaxFontSize))
            return false;
    font = f;
    return true;
}

// Three unsigned and eight signed 4-byte values make 44 bytes.
std::vector<BYTE> EncodePlacement(const WINDOWPLACEMENT& p)
{
    Writer w;
    w.U32(p.length);
    w.U32(p.flags);
    w.U32(p.showCmd);
    for (LONG v : {p.ptMinPosition.x, p.ptMinPosition.y, p.ptMaxPosition.x, p.ptMaxPosition.y,
                   p.rcNormalPosition.left, p.rcNormalPosition.top, p.rcNormalPosition.right,
                   p.rcNormalPosition.bottom})
        w.I32(v);
    return w.Take();
}

bool DecodePlacement(const std::vector<BYTE>& bytes, WINDOWPLACEMENT& placement)
{
    if (bytes.size() != kPlacementBytes)
        return false;
    Reader r(bytes);
    WINDOWPLACEMENT p;
    p.length = r.U32();
    p.flags = r.U32();
    p.showCmd = r.U32();
    p.ptMinPosition.x = r.I32();
    p.ptMinPosition.y = r.I32();
    p.ptMaxPosition.x = r.I32();
    p.ptMaxPosition.y = r.I32();
    p.rcNormalPosition.left = r.I32();
    p.rcNormalPosition.top = r.I32();
    p.rcNormalPosition.right = r.I32();
    p.rcNormalPosition.bottom = r.I32();
    // The length stored in the record has to match the record's own size. showCmd and flags are
    // unsigned, so an upper bound is enough, and 7 admits any mix of the three lowest flag bits.
    if (p.length != kPlacementBytes || p.showCmd > SW_MAX || p.flags > 7)
        return false;
    for (LONG v : {p.ptMinPosition.x, p.ptMinPosition.y, p.ptMaxPosition.x, p.ptMaxPosition.y,
                   p.rcNormalPosition.left, p.rcNormalPosition.top, p.rcNormalPosition.right,
                   p.rcNormalPosition.bottom})
        if (!InRange(v, kMaxCoordinate))
            return false;
    // An empty rectangle passes and a reversed one fails: left 100 goes with right 100 but not
    // with right 99.
    if (p.rcNormalPosition.right < p.rcNormalPosition.left ||
        p.rcNormalPosition.bottom < p.rcNormalPosition.top)
        return false;
    placement = p;
    return true;
}

std::vector<BYTE> EncodePlotColors(const std::array<COLORREF, kPlotColorCount>& colors, int style)
{
    return EncodeColorsAndInt(colors, style);
}

bool DecodePlotColors(const std::vector<BYTE>& bytes, std::array<COLORREF, kPlotColorCount>& colors,
                      int& style)
{
    if (bytes.size() != kPlotColorsBytes)
        return false;
    Reader r(bytes);
    std::array<COLORREF, kPlotColorCount> read{};
    if (!ReadColors(r, read))
        return false;
    // With the size already checked, reading the style can't fail, so the colours may be assigned
    // before it.
    colors = read;
    style = r.I32();
    return true;
}

std::vector<BYTE> EncodeBoxCfgSettings(const std::array<COLORREF, kBoxCfgColorCount>& colors,
                                       int flags)
{
    return EncodeColorsAndInt(colors, flags);
}

bool DecodeBoxCfgSettings(const std::vector<BYTE>& bytes,
                          std::array<COLORREF, kBoxCfgColorCount>& colors, int& flags)
{
    if (bytes.size() != kBoxCfgSettingsBytes)
        return false;
    Reader r(bytes);
    std::array<COLORREF, kBoxCfgColorCount> read{};
    if (!ReadColors(r, read))
        return false;
    // Checked before either output is assigned, so a bad value such as 8 leaves the caller's
    // colours unchanged too.
    const int f = r.I32();
    if (f < 0 || f > 7)
        return false;
    colors = read;
    flags = f;
    return true;
}

std::vector<BYTE> EncodeCachedInfo(const CBoxInfo& info)
{
    const CBoxInfo::Record record = info.ToRecord();
    return {record.begin(), record.end()};
}

bool DecodeCachedInfo(const std::vector<BYTE>& bytes, CBoxInfo& info)
{
    CBoxInfo read;
    if (!read.FromRecord(bytes.data(), bytes.size()))
        return false;
    if (read.m_bIdentified != 0 && read.m_bIdentified != 1)
        return false;
    // Eight bytes can also spell NaN or infinity, which would spread through later arithmetic, so
    // one such value rejects the record.
    for (double v : read.m_adPairsA)
        if (!std::isfinite(v))
            return false;
    for (double v : read.m_adPairsB)
        if (!std::isfinite(v))
            return false;
    info = read;
    return true;
}
