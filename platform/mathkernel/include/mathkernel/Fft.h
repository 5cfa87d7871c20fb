#pragma once

// Unscaled FFTs of one length on FFTW, for every layer of the process: one plan per length,
// kind, placement and alignment is made on first use (FFTW_ESTIMATE, so the same plan every
// run) and kept in one cache under one lock, which lets the least recently used plans go beyond
// kFftPlansKept plans or kFftPointsKept points in all; each thread remembers the plans it used
// last and finds them again without the lock. Transforms run without the lock and may run on
// several threads at once. Any buffer alignment is accepted. Lengths must be at least 1. `sign` is
// -1 for the forward transform and +1 for the backward one.
namespace mathkernel {

// A plan holds twiddle tables of about 8 to 10 bytes per point.
inline constexpr int kFftPlansKept = 48;
inline constexpr long long kFftPointsKept = 1 << 20;

// What the plan cache holds: its plans, their points, and the plans not yet destroyed (those
// plus evicted ones a thread still has among its recent plans).
struct FftPlanCacheState
{
    int plans;
    long long points;
    int alive;
};
FftPlanCacheState FftPlanCache();

// n complex points as interleaved (re, im) pairs; in == out transforms in place, otherwise the
// two must not overlap and in is left as it was (long transforms then run in place in out).
void ComplexFft(const double* in, double* out, int n, int sign);

// Forward transform of n real samples: bins 0 ... n/2 as interleaved pairs into out (n/2 + 1
// pairs of room), which must not overlap in.
void RealFft(const double* in, double* out, int n);
// Backward transform of the n/2 + 1 bins at in (interleaved pairs, the spectrum taken as
// conjugate-symmetric) into n real samples at out, unscaled; in is overwritten, and may be out.
void RealInverseFft(double* in, double* out, int n);

} // namespace mathkernel
