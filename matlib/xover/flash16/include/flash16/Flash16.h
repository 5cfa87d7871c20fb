#pragma once

// The device's 16-bit flash float: sign bit 15, exponent bits 11-14 (bias 7), mantissa bits
// 0-10. Every filter coefficient and filter scale of the filter flash has this form; two of them
// share a 32-bit word, the first in the low half.

#include <cstdint>

// The nearest flash16 value, halves away from zero; magnitudes from 512 on (and infinities)
// saturate to 511.875, magnitudes below 2^-17 and NaN give 0.
std::uint16_t FloatToFlash16(float value);
// The value of the low 16 bits of word.
float Flash16ToFloat(std::uint32_t word);

inline constexpr float kFlash16Max = 511.875f;

// Two flash16 values in one word: first in the low half.
inline std::uint32_t Flash16Pair(float first, float second)
{
    return static_cast<std::uint32_t>(FloatToFlash16(second)) << 16 | FloatToFlash16(first);
}
