/*
 * Reads frequencies, octave widths and times typed with their units into floats, and prints floats
 * with a precision that suits their size. The readers take the text by value, raise it to upper
 * case and strip the unit, then leave the number to atof. Frequencies and octaves are first
 * checked against a set of accepted characters and give 0 when that fails; times go without this
 * check.
 */
#include "tesk/TextConversion.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool OnlyCharacters(const CString& text, const char* allowed)
{
    for (int i = 0; i < text.GetLength(); ++i)
        if (std::strchr(allowed, text.GetAt(i)) == nullptr)
            return false;
    return true;
}

bool EndsWith(const CString& text, const char* suffix)
{
    const int length = static_cast<int>(std::strlen(suffix));
    return text.GetLength() >= length && text.Right(length) == suffix;
}

} // namespace

float FrequencyStrToFloat(CString text)
{
    text.Trim();
    text.MakeUpper();
    // TrimRight takes a set of characters, not a suffix, so trailing H and Z go in any order.
    text.TrimRight("HZ");
    text.TrimRight();
    if (!OnlyCharacters(text, "0123456789K. "))
        return 0.0f;
    double multiplier = 1.0;
    if (text.Find('K') >= 0) {
        // K stands where the decimal point belongs: "2K5" becomes "2.5" and gives 2500, while
        // "2.5K" becomes "2.5." and atof stops at the second point.
        text.Replace('K', '.');
        multiplier = 1000.0;
    }
    return static_cast<float>(std::atof(text) * multiplier);
}

float OctaveStrToFloat(CString text)
{
    text.Trim();
    text.MakeUpper();
    text.TrimRight("OCTAVES");
    text.TrimRight("OCTAVE");
    text.TrimRight();
    if (text.IsEmpty() || !OnlyCharacters(text, "0123456789/. "))
        return 0.0f;
    const int slash = text.Find('/');
    if (slash < 0)
        return static_cast<float>(std::atof(text));
    const double numerator = std::atof(text.Left(slash));
    const double denominator = std::atof(text.Mid(slash + 1));
    if (denominator == 0.0)
        return 0.0f;
    return static_cast<float>(numerator / denominator);
}

float MsTimeStrToFloat(CString text)
{
    text.MakeUpper();
    double scale = 1.0;
    // The two-letter units are tried first because they end in S too; after the plain S, "20MS"
    // would count as seconds.
    if (EndsWith(text, "MS")) {
        text.TrimRight("MS");
    } else if (EndsWith(text, "US")) {
        text.TrimRight("US");
        scale = 0.001;
    } else if (EndsWith(text, "\xB5S")) {
        // The micro sign as one Windows-1252 byte or as UTF-8 (0xC2 0xB5).
        text.TrimRight("\xB5S\xC2");
        scale = 0.001;
    } else if (EndsWith(text, "S")) {
        text.TrimRight("S");
        scale = 1000.0;
    }
    return static_cast<float>(std::atof(text) * scale);
}

CString Float2String(float value)
{
    if (value == 0.0f)
        return CString("0.0");
    // The cast truncates towards zero, so 0.12 (log10 about -0.92) lands in case 0 with "%.2f".
    // Zero has to return earlier, since its logarithm is minus infinity.
    const int e = static_cast<int>(std::log10(std::fabs(static_cast<double>(value))));
    CString text;
    switch (e) {
    case -3:
        text.Format("%.5f", static_cast<double>(value));
        break;
    case -2:
        text.Format("%.4f", static_cast<double>(value));
        break;
    case -1:
        text.Format("%.3f", static_cast<double>(value));
        break;
    case 0:
        text.Format("%.2f", static_cast<double>(value));
        break;
    case 1:
        text.Format("%4.1f", static_cast<double>(value));
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        text.Format("%.f", static_cast<double>(value));
        break;
    default:
        text.Format("%.1e", static_cast<double>(value));
        break;
    }
    return text;
}
