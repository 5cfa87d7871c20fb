#pragma once

// The device's parametric-EQ points (frequency, gain code, width code as 16-bit flash floats)
// from and to the user's frequency, Q and gain, and the scaling of filter values into packed
// flash pairs.
#include "arraymath/MklArray.h"
#include "link/LinkMsg.h"
#include "win/WinTypes.h"

#include <span>
#include <vector>

// FALSE, with an empty point, unless 0 < Q, |gain| <= 60 dB, frequency <= 96000 Hz and the
// point gives a stable section at 44.1, 48, 88.2 and 96 kHz.
BOOL MakeParaEQPoint(_PARAMETRICDATAV1* point, float frequencyHz, float q, float gainDb);
// FALSE for a missing or empty point; every out may be null.
BOOL GetParaEQPointValues(const _PARAMETRICDATAV1* point, float* frequencyHz, float* q,
                          float* gainDb);
// The combined response of the points at n log-spaced frequencies from 2.5 Hz to fs/2: an n x 2
// array of magnitude (dB) and frequency (Hz); empty on an array-library error.
CMklArray ParaEQResponse(std::span<const _PARAMETRICDATAV1, 10> points, double sampleRate, int n);

// Words needed for `count` values: two per word, an odd last one alone.
inline std::size_t PackedFlashWordCount(std::size_t count)
{
    return (count + 1) / 2;
}
// The numerical library's scale of the block and the values divided by it as flash pairs (even
// index low half, odd index high half; an odd last value in the high half of its own word).
// Returns -1 when a scaled value does not fit the flash float; a numerical failure gives scale 1.
double OptimumScale(std::span<const float> values, std::vector<DWORD>& packed);
// The inverse: value = scale x decoded flash float.
std::vector<float> UnpackFlash16Pairs(std::span<const DWORD> packed, double scale,
                                      std::size_t count);
