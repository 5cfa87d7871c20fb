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

// Solves T x = b for the symmetric Toeplitz matrix T whose first column is r[0 .. n-1], by
// Levinson recursion on the BLAS level-1 kernels: O(n^2) time, O(n) memory. x is all zeros
// when the pass is cancelled (progress may be null) or the system cannot be solved by the
// recursion (n < 1, r[0] not positive, a prediction error that is not positive and finite);
// false then, true when solved.
bool SolveToeplitz(double* x, const double* r, const double* b, int n, MathProgress* progress);
