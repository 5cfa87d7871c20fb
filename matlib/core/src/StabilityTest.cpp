#include "StabilityTest.h"

#include "mathkernel/Clones.h"
#include "mathkernel/Lanes.h"

#include <cmath>
#include <cstring>

namespace rindle::detail {

bool isStablePolynomial(std::vector<std::complex<double>> A, const std::function<void()>& poll)
{
    const std::size_t rA = A.size();
    const std::complex<double> lead = A.empty() ? 1.0 : A[0];
    for (auto& a : A)
        a /= lead;

    if (rA <= 1)
        return true;
    if (rA == 3) {
        // Only these two one-sided comparisons decide (the real parts, as the run time's <).
        const double a1 = A[1].real();
        const double a2 = A[2].real();
        return a2 < 1 && a1 < 1 + a2;
    }

    bool verdict = true;
    for (std::size_t j = rA; j >= 3; --j) {
        const std::complex<double> k = A[j - 1];
        verdict = !(std::abs(k) > 1); // a NaN passes
        if (!verdict)
            break;
        const std::complex<double> den = 1.0 - k * k;
        verdict = den != 0.0;
        if (!verdict)
            break;
        std::vector<std::complex<double>> stepped(j);
        for (std::size_t i = 0; i < j; ++i)
            stepped[i] = (A[i] - k * A[j - 1 - i]) / den;
        A = std::move(stepped);
        poll();
    }
    if (verdict)
        verdict = std::abs(A[1]) < 1;
    return verdict;
}

SORVAN_AVX2_CLONES bool isStableRealPolynomial(std::vector<double> A,
                                               const std::function<void()>& poll)
{
    const std::size_t rA = A.size();
    const double lead = A.empty() ? 1.0 : A[0];
    for (double& a : A)
        a /= lead;

    if (rA <= 1)
        return true;
    if (rA == 3)
        return A[2] < 1 && A[1] < 1 + A[2];

    bool verdict = true;
    for (std::size_t j = rA; j >= 3; --j) {
        const double k = A[j - 1];
        verdict = !(std::abs(k) > 1); // a NaN passes
        if (!verdict)
            break;
        const double den = 1.0 - k * k;
        verdict = den != 0.0;
        if (!verdict)
            break;
        // Elements i and j - 1 - i step down from each other: update them as a pair, four
        // pairs at a time while the blocks i .. i + 3 and m - 3 .. m stay apart (the upper
        // block's lanes reversed to meet their partners), each by the same operations.
        std::size_t i = 0, m = j - 1;
        for (; i + 7 <= m; i += 4, m -= 4) {
            mathkernel::Lanes low, high;
            std::memcpy(&low, &A[i], sizeof low);
            std::memcpy(&high, &A[m - 3], sizeof high);
            mathkernel::reverseLanes(high);
            const mathkernel::Lanes newLow = (low - k * high) / den;
            mathkernel::Lanes newHigh = (high - k * low) / den;
            mathkernel::reverseLanes(newHigh);
            std::memcpy(&A[i], &newLow, sizeof newLow);
            std::memcpy(&A[m - 3], &newHigh, sizeof newHigh);
        }
        for (; i <= m; ++i, --m) {
            const double low = A[i], high = A[m];
            A[i] = (low - k * high) / den;
            A[m] = (high - k * low) / den;
        }
        poll();
    }
    if (verdict)
        verdict = std::abs(A[1]) < 1;
    return verdict;
}

} // namespace rindle::detail
