/*
 * Shows a number on a row of seven-segment digits. CLedDisplay::SetValue splits a double into
 * decimal digits and a decimal position, then sends a mode, a point and a value to each CLED
 * through SetProperty. The CLED stores them and paints its segments from them later. In pattern
 * mode the value is itself a mask of segment bits; otherwise it is a digit looked up in a table.
 */
#include "tesk/LedDisplay.h"

#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// GetSegments returns a pattern-mode value unchanged as a mask of these bits, so moving a bit also
// changes what existing pattern values light up.
constexpr int kMiddle = 1 << 1, kUpperLeft = 1 << 2, kUpperRight = 1 << 3, kLowerLeft = 1 << 4,
              kLowerRight = 1 << 5, kTop = 1 << 7, kBottom = 1 << 8;

constexpr int kDigitSegments[10] = {
    kTop | kUpperLeft | kUpperRight | kLowerLeft | kLowerRight | kBottom,           // 0
    kUpperRight | kLowerRight,                                                      // 1
    kTop | kUpperRight | kMiddle | kLowerLeft | kBottom,                            // 2
    kTop | kUpperRight | kMiddle | kLowerRight | kBottom,                           // 3
    kUpperLeft | kUpperRight | kMiddle | kLowerRight,                               // 4
    kTop | kUpperLeft | kMiddle | kLowerRight | kBottom,                            // 5
    kTop | kUpperLeft | kMiddle | kLowerLeft | kLowerRight | kBottom,               // 6
    kTop | kUpperRight | kLowerRight,                                               // 7
    kTop | kUpperLeft | kUpperRight | kMiddle | kLowerLeft | kLowerRight | kBottom, // 8
    kTop | kUpperLeft | kUpperRight | kMiddle | kLowerRight | kBottom,              // 9
};

// The C run time's ecvt: count significant digits, the decimal position and the sign.
std::string DigitString(double value, int count, int& position, bool& negative)
{
    // Negative zero counts as positive, so it gets no minus sign.
    negative = std::signbit(value) && value != 0.0;
    char buffer[64];
    // One digit stands before the point in this format, so count - 1 decimals give count digits,
    // already rounded. For 12.34 and a count of 4 the text is "1.234e+01", the digits are "1234"
    // and the position is 2.
    std::snprintf(buffer, sizeof buffer, "%.*e", count - 1, std::fabs(value));
    std::string digits;
    const char* p = buffer;
    for (; *p != '\0' && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            digits += *p;
    }
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    // The position counts digits before the point, and below zero it counts zeros just after it:
    // 0.05 has exponent -2 and position -1.
    position = value == 0.0 ? 0 : exponent + 1;
    digits.resize(static_cast<std::size_t>(count), '0');
    return digits;
}

} // namespace

CLED::CLED(QWidget* parent) : QWidget(parent) {}

// An unknown id returns FALSE without a repaint. update() merely schedules painting, so setting
// three properties in a row need not paint three times.
BOOL CLED::SetProperty(DWORD dispid, int value)
{
    switch (dispid) {
    case dispidPatternMode:
        m_bPatternMode = value != 0;
        break;
    case dispidPoint:
        m_bPoint = value != 0;
        break;
    case dispidValue:
        m_nValue = static_cast<SHORT>(value);
        break;
    default:
        return FALSE;
    }
    update();
    return TRUE;
}

int CLED::GetProperty(DWORD dispid) const
{
    switch (dispid) {
    case dispidPatternMode:
        return m_bPatternMode;
    case dispidPoint:
        return m_bPoint;
    case dispidValue:
        return m_nValue;
    default:
        return 0;
    }
}

int CLED::GetSegments() const
{
    if (m_bPatternMode)
        return m_nValue;
    // A value that isn't a single digit lights nothing.
    return m_nValue >= 0 && m_nValue <= 9 ? kDigitSegments[m_nValue] : 0;
}

void CLED::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const int w = width(), h = height();
    const int t = std::max(2, w / 8); // segment thickness
    // The last column of width t is left for the point. At a width of 80, t is 10, the left bars
    // start at 10, the right bars cover 60 to 69 and the point starts at 70.
    const int l = t, r = w - 2 * t, top = t, mid = h / 2, bottom = h - 2 * t;
    const int segments = GetSegments();
    const QColor on(255, 40, 40), off(60, 10, 10);
    auto bar = [&](int bit, QRect rc) { painter.fillRect(rc, (segments & bit) ? on : off); };
    bar(kTop, QRect(l + t, top, r - l - t, t));
    bar(kMiddle, QRect(l + t, mid - t / 2, r - l - t, t));
    bar(kBottom, QRect(l + t, bottom, r - l - t, t));
    bar(kUpperLeft, QRect(l, top + t, t, mid - top - t));
    bar(kUpperRight, QRect(r, top + t, t, mid - top - t));
    bar(kLowerLeft, QRect(l, mid + t / 2, t, bottom - mid - t / 2));
    bar(kLowerRight, QRect(r, mid + t / 2, t, bottom - mid - t / 2));
    painter.fillRect(QRect(w - t, bottom, t, t), m_bPoint ? on : off);
}

// With four digits, 12.34 shows as 1, 2 with its point, 3, 4. A minus sign uses up one place, so
// -12.34 loses its last digit, which is cut and not rounded.
void CLedDisplay::SetValue(double value)
{
    const int count = GetDigitCount();
    // DigitString needs a count of at least one.
    if (count == 0)
        return;
    int position = 0;
    bool negative = false;
    const std::string digits = DigitString(value, count, position, negative);

    int next = 0;
    auto show = [this](int index, bool pattern, bool point, int shown) {
        CLED* digit = GetDigit(index);
        digit->SetProperty(CLED::dispidPatternMode, pattern);
        digit->SetProperty(CLED::dispidPoint, point);
        digit->SetProperty(CLED::dispidValue, shown);
    };
    if (negative)
        show(next++, true, false, CLED::patternMinus);

    // Tests whether the whole part fits beside the sign. 12345 has position 5 and fails on four
    // digits, and so does -1234, whose sign needs a fifth place.
    if (position + next <= count) {
        // Numbers below 1 start with a zero that carries the point. For 0.05 on four digits, the
        // loop then adds one zero for position -1 and goes on with 5 and 0, giving 0.050.
        if (position < 1)
            show(next++, false, true, 0);
        std::size_t character = 0;
        for (; next < count; ++next) {
            if (position < 0) {
                show(next, false, false, 0);
                ++position;
            } else {
                const int shown = character < digits.size() ? digits[character] - '0' : 0;
                ++character;
                show(next, false, position == static_cast<int>(character), shown);
            }
        }
    } else {
        // A number that doesn't fit fills the remaining places with the overflow pattern, or with
        // minus signs if it is negative.
        for (; next < count; ++next)
            show(next, true, false, negative ? CLED::patternMinus : CLED::patternOverflow);
    }
}
