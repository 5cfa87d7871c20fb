/*
 * Moves values between variables and the text of dialog controls, in the direction that IsSaving
 * gives: text to value when saving, value to text otherwise. The first failure is recorded with
 * its control and message, and after it the exchange functions do nothing, so a series of calls
 * can run without a check after each. Parsing and formatting are kept in free functions that the
 * exchange methods share.
 */
#include "tesk/DialogExchange.h"

#include "tesk/TextConversion.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

const char* const ParseRealPrompt = "Please enter a number.";

namespace {
std::string Significant(double v)
{
    char text[64];
    // FLT_DIG is 6, so a float 0.1 widened to double prints as 0.1 and not with the digits of its
    // rounding error.
    std::snprintf(text, sizeof text, "%.*g", FLT_DIG, v);
    return text;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

CString RangeRealPrompt(double minimum, double maximum)
{
    return CString(("Please enter a number between " + Significant(minimum) + " and " +
                    Significant(maximum) + ".")
                       .c_str());
}

CString FloatToDialogText(float value)
{
    return CString(Significant(value).c_str());
}

bool DialogTextToFloat(const CString& text, float& value)
{
    const std::string s(static_cast<const char*>(text));
    std::size_t first = 0;
    while (first < s.size() && IsBlank(s[first]))
        ++first;
    std::size_t last = s.size();
    while (last > first && IsBlank(s[last - 1]))
        --last;
    // Text that is empty or blank is refused, and value keeps what it had, as on the other
    // failures.
    if (first == last)
        return false;
    const std::string number = s.substr(first, last - first);
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(number.c_str(), &end);
    // The number must use up the whole trimmed text, so "12 ms" is refused. Infinities, NaN and
    // doubles beyond FLT_MAX are refused before the cast to float.
    if (end != number.c_str() + number.size() || !std::isfinite(v) || std::fabs(v) > FLT_MAX)
        return false;
    value = static_cast<float>(v);
    return true;
}

void DDX_TimeInMs(CDialogExchange* exchange, int control, float& value)
{
    if (exchange->Failed())
        return;
    if (exchange->IsSaving())
        value = MsTimeStrToFloat(exchange->m_texts[control]);
    else
        exchange->m_texts[control] = FloatToDialogText(value);
}

bool CDialogExchange::Float(int control, float& value)
{
    if (m_bFailed)
        return false;
    if (!m_bSaving) {
        m_texts[control] = FloatToDialogText(value);
        return true;
    }
    if (!DialogTextToFloat(m_texts[control], value)) {
        Fail(control, ParseRealPrompt);
        return false;
    }
    return true;
}

void CDialogExchange::Text(int control, CString& value)
{
    if (m_bFailed)
        return;
    if (m_bSaving)
        value = m_texts[control];
    else
        m_texts[control] = value;
}

bool CDialogExchange::MinMaxFloat(int control, float value, float minimum, float maximum)
{
    if (m_bFailed)
        return false;
    // The limits are inclusive and tested only when saving. NaN fails both comparisons and so is
    // reported as out of range.
    if (!m_bSaving || (value >= minimum && value <= maximum))
        return true;
    Fail(control, RangeRealPrompt(minimum, maximum));
    return false;
}

void CDialogExchange::Fail(int control, const CString& message)
{
    // Keeping the first failure makes the message and the control belong together.
    if (m_bFailed)
        return;
    m_bFailed = true;
    m_nFailedControl = control;
    m_strMessage = message;
}

void DDX_Frequency(CDialogExchange* exchange, int control, float& value)
{
    if (exchange->Failed())
        return;
    if (!exchange->IsSaving())
        exchange->m_texts[control] = FloatToDialogText(value);
    else
        value = FrequencyStrToFloat(exchange->m_texts[control]);
}
