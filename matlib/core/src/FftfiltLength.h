#pragma once

// fftfilt's choice of FFT length and block length, on its own for the tests.

namespace rindle::detail {

struct FftfiltBlocks
{
    double nfft = 0; // transform length, a power of two
    double L = 0;    // signal rows per block
};

// For a filter of nb rows and a signal of nx rows, with or without a requested length (which the
// caller has checked to be positive). Needs the library started: the cost table is one of
// fftfilt's module constants.
FftfiltBlocks fftfiltBlocks(int nb, int nx, bool nfftGiven, double requestedNfft);

} // namespace rindle::detail
