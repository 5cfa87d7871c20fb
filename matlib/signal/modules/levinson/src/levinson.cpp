// [a, e, k] = levinson(r, n): the Levinson-Durbin recursion. For the autocorrelation r (lag 0
// first; a matrix gives one recursion per column) it finds the order-n prediction polynomial
// a = [1 a(2) ... a(n+1)] that solves the (Hermitian) Toeplitz normal equations, the final
// prediction error e and the reflection coefficients k. Results as the toolbox gives them: a in
// rows (one per column of r), e a column, k one column of n values per column of r.
// Choices: n defaults to length(r) - 1 (rows - 1 for a matrix) and may not exceed it (the lags
// the recursion needs must be given); a zero prediction error gives non-finite values, not an
// error.
// The recursion is Durbin's rather than Kestrin's Toeplitz solver because the reflection
// coefficients and complex autocorrelations come from it directly.

#include <numrt/Array.h>
#include <numrt/Call.h>
#include <numrt/Error.h>
#include <numrt/Helpers.h>
#include <numrt/Ops.h>

#include <mathkernel/Clones.h>
#include <mathkernel/Lanes.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <exception>
#include <vector>

namespace {

using Complex = std::complex<double>;

void complexRecursion(const numrt::Array& R, int lags, int columns, std::size_t order, int nlhs,
                      numrt::Array* plhs[])
{
    const int n = static_cast<int>(order);
    std::vector<Complex> A(static_cast<std::size_t>(columns) * (order + 1));
    std::vector<Complex> E(static_cast<std::size_t>(columns));
    std::vector<Complex> K(static_cast<std::size_t>(columns) * order);
    std::vector<Complex> r(order + 1), a(order + 1);
    for (int col = 0; col < columns; ++col) {
        for (std::size_t lag = 0; lag <= order; ++lag)
            r[lag] = R.complexValue(col * lags + static_cast<int>(lag) + 1);
        std::fill(a.begin(), a.end(), Complex(0.0));
        a[0] = 1.0;
        Complex e = r[0];
        for (std::size_t m = 1; m <= order; ++m) {
            Complex acc = 0.0;
            for (std::size_t j = 0; j < m; ++j)
                acc += a[j] * r[m - j];
            const Complex km = -acc / e;
            for (std::size_t i = 1, j = m - 1; i <= j; ++i, --j) {
                const Complex low = a[i], high = a[j];
                a[i] = low + km * std::conj(high);
                if (j != i)
                    a[j] = high + km * std::conj(low);
            }
            a[m] = km;
            e *= 1.0 - std::norm(km);
            K[static_cast<std::size_t>(col) * order + m - 1] = km;
        }
        for (std::size_t j = 0; j <= order; ++j)
            A[j * static_cast<std::size_t>(columns) + static_cast<std::size_t>(col)] = a[j];
        E[static_cast<std::size_t>(col)] = e;
    }

    auto toArray = [](const std::vector<Complex>& v, int rows, int cols) {
        return numrt::fromComplexValues(v.data(), rows, cols);
    };
    plhs[0] = numrt::newArray(toArray(A, columns, n + 1));
    if (nlhs > 1)
        plhs[1] = numrt::newArray(toArray(E, columns, 1));
    if (nlhs > 2)
        plhs[2] = numrt::newArray(toArray(K, n, columns));
}

// The real step's update of a[1 .. m - 1], each a[i] with its mirror a[m - i], four pairs at a
// time while the two ends' blocks stay apart (the upper block's lanes reversed to meet their
// partners), each element by the same operations as one pair at a time; a[m] = km. Gives the
// next step's sum of a[j] * r[m + 1 - j] (j = 0 .. m) of the new values, taken as the sweep
// makes them: a chain of single adds would wait on each add. rrm[j] = r[m + 1 - j].
SORVAN_AVX2_CLONES double updatePairs(double* __restrict a, const double* __restrict rrm,
                                      const double* __restrict r, std::size_t m, double km)
{
    using mathkernel::Lanes;
    Lanes lowSum{}, highSum{};
    std::size_t i = 1, j = m - 1;
    for (; i + 7 <= j; i += 4, j -= 4) {
        Lanes low, high, rLow, rHigh;
        std::memcpy(&low, a + i, sizeof low);
        std::memcpy(&high, a + j - 3, sizeof high);
        std::memcpy(&rLow, rrm + i, sizeof rLow);     // r[m + 1 - i] down
        std::memcpy(&rHigh, r + i + 1, sizeof rHigh); // r[m + 1 - j] up
        mathkernel::reverseLanes(high);
        const Lanes newLow = low + km * high;
        Lanes newHigh = high + km * low;
        lowSum += newLow * rLow;
        highSum += newHigh * rHigh;
        mathkernel::reverseLanes(newHigh);
        std::memcpy(a + i, &newLow, sizeof newLow);
        std::memcpy(a + j - 3, &newHigh, sizeof newHigh);
    }
    double middle = 0.0;
    for (; i <= j; ++i, --j) {
        const double low = a[i], high = a[j];
        const double newLow = low + km * high, newHigh = high + km * low;
        a[i] = newLow;
        a[j] = newHigh;
        middle += i == j ? newLow * rrm[i] : newLow * rrm[i] + newHigh * rrm[j];
    }
    a[m] = km;
    double lanes[8];
    std::memcpy(lanes, &lowSum, sizeof lowSum);
    std::memcpy(lanes + 4, &highSum, sizeof highSum);
    const double blocks = ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) +
                          ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
    return (a[0] * rrm[0] + km * rrm[m]) + (blocks + middle);
}

// Below this much work (columns times the order squared; about 0.6 ms on one thread) starting
// the helper threads costs about as much as they save, or more on a busy machine.
constexpr double kSharedWork = 1 << 20;

void levinsonRecursion(int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
{
    if (nrhs < 1 || nrhs > 2 || !prhs[0] || (nrhs == 2 && !prhs[1]))
        numrt::error("Incorrect number of input arguments.");
    if (nlhs > 3)
        numrt::error("Too many output arguments.");
    const numrt::Array& R = *prhs[0];
    if (!(R.isNumeric() || R.isLogical()))
        numrt::error("The autocorrelation R must be numeric.");
    if (R.isEmpty() || R.ndims() > 2)
        numrt::error("The autocorrelation R must be a non-empty vector or matrix.");
    const bool vector = R.isVector();
    const int lags = vector ? R.numel() : R.rows();
    const int columns = vector ? 1 : R.cols();

    int n = lags - 1;
    if (nrhs == 2) {
        const numrt::Array& N = *prhs[1];
        if (!(N.isNumeric() || N.isLogical()) || N.numel() != 1 || N.isComplex())
            numrt::error("The order N must be a real scalar.");
        const double v = N.value(1);
        if (!std::isfinite(v) || v != std::floor(v) || v < 0)
            numrt::error("The order N must be a non-negative whole number.");
        if (v > lags - 1)
            numrt::error("The order N must be less than the length of R.");
        n = static_cast<int>(v);
    }

    const std::size_t order = static_cast<std::size_t>(n);
    if (R.isComplex()) {
        complexRecursion(R, lags, columns, order, nlhs, plhs);
        return;
    }
    // Real data: the same steps in real arithmetic, the polynomial updated in place.
    numrt::Array A(numrt::ClassId::Double, {columns, n + 1});
    numrt::Array E(numrt::ClassId::Double, {columns, 1});
    numrt::Array K(numrt::ClassId::Double, {n, columns});
    double* Ad = A.mutableRealData();
    double* Ed = E.mutableRealData();
    double* Kd = order > 0 ? K.mutableRealData() : nullptr;
    const double* Rd = R.realData();
    // The columns' recursions are independent and use nothing but their own numbers: enough of
    // them run side by side on the processors this process may use.
    const auto recursion = [&](int col) {
        std::vector<double> a(order + 1);
        const double* r = Rd + static_cast<std::size_t>(col) * static_cast<std::size_t>(lags);
        // rr[p] = r[order + 1 - p]; rr[0] stands for the lag past the last, which only the
        // unused sum after the last step reads
        std::vector<double> rr(order + 2, 0.0);
        for (std::size_t p = 1; p <= order + 1; ++p)
            rr[p] = r[order + 1 - p];
        a[0] = 1.0;
        double e = r[0];
        double acc = 0.0;
        if (order > 0)
            acc += a[0] * r[1];
        for (std::size_t m = 1; m <= order; ++m) {
            const double km = -acc / e;
            acc = updatePairs(a.data(), rr.data() + (order - m), r, m, km);
            e *= 1.0 - km * km;
            Kd[static_cast<std::size_t>(col) * order + m - 1] = km;
        }
        for (std::size_t j = 0; j <= order; ++j)
            Ad[j * static_cast<std::size_t>(columns) + static_cast<std::size_t>(col)] = a[j];
        Ed[col] = e;
    };
    if (columns == 1 || static_cast<double>(columns) * n * n < kSharedWork) {
        for (int col = 0; col < columns; ++col)
            recursion(col);
    } else {
        std::vector<numrt::Outcome> outcomes;
        numrt::shareOut(columns, numrt::usableProcessors(), outcomes, recursion);
        for (const numrt::Outcome& o : outcomes) {
            o.held.giveOut();
            if (o.error)
                std::rethrow_exception(o.error);
        }
    }
    plhs[0] = numrt::newArray(std::move(A));
    if (nlhs > 1)
        plhs[1] = numrt::newArray(std::move(E));
    if (nlhs > 2)
        plhs[2] = numrt::newArray(std::move(K));
}

} // namespace

extern "C" __attribute__((visibility("default"))) void
mexFunction(int nlhs, numrt::Array* plhs[], int nrhs, const numrt::Array* prhs[])
{
    try {
        levinsonRecursion(nlhs, plhs, nrhs, prhs);
    } catch (const numrt::Error& e) {
        throw numrt::Error(e.message());
    } catch (...) {
        throw numrt::Error("Exception in mex function levinson");
    }
}
