/*
 * Adds floating-point steps to a spin control whose value lives as text in a buddy window. GetPos
 * parses that text and SetValueForBuddy writes it, so a step starts from whatever the buddy shows,
 * typed text included. An integer position from 0 to m_nIntRange mirrors the value for the
 * control, but stepping doesn't read it. NumSpinBox acts as its own buddy and forwards its steps
 * here.
 */
#include "tesk/NumSpinCtrl.h"

#include <QLineEdit>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>

CNumSpinCtrl::CNumSpinCtrl()
{
    // FormatValue looks for this character when trimming, so it has to match the C locale that
    // formats the number.
    const char* point = std::localeconv()->decimal_point;
    m_cDecimalSeparator = point != nullptr && point[0] != '\0' ? point[0] : '.';
}

void CNumSpinCtrl::SetUpRangeAndPos()
{
    // The range is the number of steps: 0 to 10 by 0.5 gives 20. It is capped at 32767 to fit a
    // signed 16-bit position. Callers rule out a zero delta, which would divide by zero here.
    const double steps = std::fabs((m_dMaxVal - m_dMinVal) / m_dDelta);
    m_nIntRange = steps > 32767.0 ? 32767 : static_cast<int>(steps);
    m_nLower = 0;
    m_nUpper = m_nIntRange;
    const double value = GetPos();
    if (m_dMaxVal != m_dMinVal)
        SetIntPos(value);
}

void CNumSpinCtrl::SetRangeAndDelta(double minimum, double maximum, double delta)
{
    m_dMinVal = minimum;
    m_dMaxVal = maximum;
    m_dDelta = delta;
    if (m_dDelta == 0.0)
        return;
    SetUpRangeAndPos();
}

void CNumSpinCtrl::GetRangeAndDelta(double& minimum, double& maximum, double& delta) const
{
    minimum = m_dMinVal;
    maximum = m_dMaxVal;
    delta = m_dDelta;
}

void CNumSpinCtrl::SetPos(double value)
{
    SetValueForBuddy(value);
    if (m_dMaxVal != m_dMinVal)
        SetIntPos(value);
}

double CNumSpinCtrl::GetPos() const
{
    if (m_pBuddy == nullptr)
        return 0.0;
    // Text that doesn't start with a number reads as 0.
    return std::strtod(m_pBuddy->GetWindowText(), nullptr);
}

void CNumSpinCtrl::SetFormatString(const char* format)
{
    m_strFormat = format != nullptr ? format : "";
}

void CNumSpinCtrl::SetIntPos(double value)
{
    if (m_dMaxVal == m_dMinVal)
        return;
    int pos;
    if (value < m_dMinVal)
        pos = 0;
    else if (value > m_dMaxVal)
        pos = m_nIntRange;
    else
        pos = static_cast<int>((value - m_dMinVal) / (m_dMaxVal - m_dMinVal) * m_nIntRange + 0.5);
    // The position message carries 16 bits.
    m_nIntPos = static_cast<short>(pos & 0xFFFF);
}

void CNumSpinCtrl::SetValueForBuddy(double value)
{
    if (m_pBuddy == nullptr)
        return;
    CString text;
    if (!m_strFormat.IsEmpty())
        text.Format(m_strFormat, value); // NOLINT: the caller's format of one double
    else
        text = FormatValue(value);
    m_pBuddy->SetWindowText(text);
}

int CNumSpinCtrl::OnCreate()
{
    InitSpinCtrl();
    return 0;
}

void CNumSpinCtrl::InitSpinCtrl()
{
    if (m_dDelta != 0.0)
        SetUpRangeAndPos();
}

int CNumSpinCtrl::OnDeltapos(int delta)
{
    double value = GetPos() + delta * m_dDelta;
    if (delta >= 0) {
        // The tolerance keeps a value that passes the limit through rounding error alone, as
        // adding 0.1 repeatedly can. A real overshoot, such as 10.5 against 10, becomes the
        // maximum, or the minimum when wrapping. Only the limit in the direction of travel is
        // tested.
        const double tolerance = std::max(1e-9, std::fabs(1e-9 * std::max(m_dMaxVal, value)));
        if (value - m_dMaxVal > tolerance)
            value = m_bWrap ? m_dMinVal : m_dMaxVal;
    } else {
        const double tolerance = std::max(1e-9, std::fabs(1e-9 * std::max(m_dMinVal, value)));
        if (m_dMinVal - value > tolerance)
            value = m_bWrap ? m_dMaxVal : m_dMinVal;
    }
    SetValueForBuddy(value);
    return 0;
}

CString CNumSpinCtrl::FormatValue(double value) const
{
    CString text;
    if (m_nDecimalPlaces == -1) {
        text.Format("%g", value);
        return text;
    }
    // A trial with %g decides the notation. With two decimal places, 12.5 becomes "12.50", while
    // 1234567 gives "1.23457e+06" and so becomes "1.23e+06".
    text.Format("%g", value);
    const bool exponent = text.Find('e') >= 0;
    CString format;
    format.Format(exponent ? "%%.%de" : "%%.%df", m_nDecimalPlaces);
    text.Format(format, value); // NOLINT: built from the decimal places above
    if (!m_bTrimTrailingZeros)
        return text;

    CString mantissa = text;
    CString exponentPart;
    if (exponent) {
        const int e = text.Find('e');
        mantissa = text.Left(e);
        exponentPart = text.Mid(e);
    }
    // Zeros are trimmed only after a separator, so "100" stays whole while "3.00" becomes "3." and
    // then "3". The exponent is set aside first so that its own zeros survive.
    if (mantissa.Find(m_cDecimalSeparator) >= 0) {
        mantissa.TrimRight("0");
        const char separator[2] = {m_cDecimalSeparator, '\0'};
        mantissa.TrimRight(separator);
    }
    return mantissa + exponentPart;
}

NumSpinBox::NumSpinBox(QWidget* parent) : QAbstractSpinBox(parent)
{
    // The buddy is set first because OnCreate may read its text to work out the position.
    m_ctrl.SetBuddy(this);
    m_ctrl.OnCreate();
}

void NumSpinBox::stepBy(int steps)
{
    // Copied before each step, so a later change of the wrapping property takes effect.
    m_ctrl.SetWrap(wrapping());
    m_ctrl.OnDeltapos(steps);
}

CString NumSpinBox::GetWindowText() const
{
    return CString(lineEdit()->text().toStdString());
}

void NumSpinBox::SetWindowText(const char* text)
{
    lineEdit()->setText(QString::fromUtf8(text));
}
