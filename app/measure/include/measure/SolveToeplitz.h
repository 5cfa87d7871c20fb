#pragma once

#include <atomic>

// What a long calculation polls to learn that it should stop.
class CMathProgressWrap
{
public:
    virtual ~CMathProgressWrap() = default;
    virtual int IsCancelled() = 0;
};

// Progress of a calculation as base + span x done, written to `progress`; `cancel` is asked
// whenever the progress is written.
struct MathProgress
{
    int base = 0;
    int span = 100;
    std::atomic<int>* progress = nullptr;
    CMathProgressWrap* cancel = nullptr;
};

// Solves T x = b for the symmetric Toeplitz matrix T whose first column is r[0 .. n-1] in
// O(n log n): preconditioned conjugate gradients with FFT products. When `period` is K >= n,
// r holds K values, the circular autocorrelation of a K-sample signal, and T is the leading
// block of its circulant: solved exactly by one spectral division when n is K, else with the
// K-sample circulant, its spectrum smoothed over about K / n bins, as preconditioner. Without a
// period the preconditioner is the circulant of r under a triangular lag window.
// x is all zeros when the pass is cancelled (progress may be null) or the system cannot be
// solved (n < 1, r[0] not positive, a spectrum of the circulant that is not positive, a
// system found not positive definite, no convergence within the iteration bound); false
// then, true when solved.
bool SolveToeplitz(double* x, const double* r, const double* b, int n, MathProgress* progress,
                   int period = 0);

// The same system by Levinson recursion on the BLAS level-1 kernels: O(n^2) time, O(n)
// memory; the reference of the fast solve. Fails (zeros, false) also when a prediction error
// is not positive and finite.
bool SolveToeplitzLevinson(double* x, const double* r, const double* b, int n,
                           MathProgress* progress);
