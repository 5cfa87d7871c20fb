/*
 * Converts between single precision and the device's 16-bit float by moving the exponent between
 * bias 127 and bias 7, a difference of 120. Both directions treat results below 2^-6 as
 * subnormals, whose unit is 2^-17.
 */
#include "flash16/Flash16.h"

#include <bit>
#include <cmath>

std::uint16_t FloatToFlash16(float value)
{
    if (value == 0.0f || std::isnan(value))
        return 0;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t sign = (bits >> 31) << 15;
    const std::uint32_t E = (bits >> 23) & 0xFF;
    const std::uint32_t F = bits & 0x7FFFFF;
    if (E >= 136)
        return static_cast<std::uint16_t>(sign | 0x7FFF);
    if (E >= 121) {
        // 1.0 has E = 127 and F = 0, so d = 7 and the word is 0x3800.
        const std::uint32_t d = E - 120;
        if (F > 0x7FF7FF) {
            // The mantissa rounds up into the next exponent.
            if (d == 15)
                return static_cast<std::uint16_t>(sign | 0x7FFF);
            return static_cast<std::uint16_t>(sign | (d + 1) << 11);
        }
        return static_cast<std::uint16_t>(sign | d << 11 | ((F + 0x800) >> 12));
    }
    // The implicit leading 1 becomes explicit here; 2^-17 has E = 110, so 0x800000 >> 22 is 2 and
    // the rounding gives mantissa 1.
    if (E >= 110) {
        // A mantissa that rounds up to 0x800 reads as the smallest normal value.
        return static_cast<std::uint16_t>(sign | ((((F | 0x800000) >> (132 - E)) + 1) >> 1));
    }
    return 0;
}

float Flash16ToFloat(std::uint32_t word)
{
    const std::uint32_t w = word & 0xFFFF;
    if ((w & 0x7FFF) == 0)
        return 0.0f;
    const std::uint32_t sign = (w >> 15) << 31;
    const std::uint32_t e = (w >> 11) & 0xF;
    std::uint32_t m = w & 0x7FF;
    if (e != 0)
        return std::bit_cast<float>(sign | (120 + e) << 23 | m << 12);
    std::uint32_t shifts = 0;
    // This ends because m is nonzero here; m = 1 takes ten shifts, giving exponent 110, which is
    // 2^-17.
    while ((m & 0x400) == 0) {
        m <<= 1;
        ++shifts;
    }
    return std::bit_cast<float>(sign | (120 - shifts) << 23 | (m & 0x3FF) << 13);
}
