// The forward and inverse FFT of arrays, column by column on the math kernel's packed real
// transforms.
#include "MklFunctionSupport.h"
#include "arraymath/MklFunctions.h"
#include "arraymath/MklKernels.h"
#include "mathkernel/Fft.h"
#include "mathkernel/RealFft.h"

#include <algorithm>
#include <optional>
#include <vector>

#ifdef __x86_64__
#include <immintrin.h>
#endif

using namespace mkl::detail;

namespace mkl {

namespace {

// Bins n/2 + 1 ... n - 1 of a real signal's transform, interleaved, from bins 1 ... n/2 - 1:
// bin n - k is the conjugate of bin k. Each loop stops where its next step would read a bin it
// has written; the scalar loop ends the pass.
int MirrorBinPairs(double* bins, int n)
{
    int k = 1;
#ifdef __SSE2__
    const __m128d conjugate = _mm_set_pd(-0.0, 0.0); // flips the sign of the imaginary part
    for (; k + 1 < n - k - 1; k += 2) {
        const __m128d a = _mm_loadu_pd(bins + 2 * k), b = _mm_loadu_pd(bins + 2 * k + 2);
        _mm_storeu_pd(bins + 2 * (n - k), _mm_xor_pd(a, conjugate));
        _mm_storeu_pd(bins + 2 * (n - k - 1), _mm_xor_pd(b, conjugate));
    }
#endif
    return k;
}

#ifdef __x86_64__
// Two bins a step: swapping the halves of four doubles turns (k, k + 1) into (n - k - 1, n - k).
__attribute__((target("avx2"))) int MirrorBinPairsAvx2(double* bins, int n)
{
    const __m256d conjugate = _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
    int k = 1;
    for (; k + 3 < n - k - 3; k += 4) {
        const __m256d a = _mm256_loadu_pd(bins + 2 * k), b = _mm256_loadu_pd(bins + 2 * k + 4);
        _mm256_storeu_pd(bins + 2 * (n - k - 1),
                         _mm256_xor_pd(_mm256_permute2f128_pd(a, a, 1), conjugate));
        _mm256_storeu_pd(bins + 2 * (n - k - 3),
                         _mm256_xor_pd(_mm256_permute2f128_pd(b, b, 1), conjugate));
    }
    return k;
}
#endif

void MirrorUpperHalf(double* bins, int n)
{
#ifdef __x86_64__
    static const bool avx2 = __builtin_cpu_supports("avx2");
    int k = avx2 ? MirrorBinPairsAvx2(bins, n) : MirrorBinPairs(bins, n);
#else
    int k = MirrorBinPairs(bins, n);
#endif
    for (; k < n - k; ++k) {
        bins[2 * (n - k)] = bins[2 * k];
        bins[2 * (n - k) + 1] = -bins[2 * k + 1];
    }
}

// The n-point forward transform of the real samples at source into the n bins at out: FFTW
// writes bins 0 ... n/2 and bins n/2 + 1 ... n - 1 follow by conjugate symmetry.
void ForwardColumn(const double* source, complexd* out, int n)
{
    if (n == 1) {
        out[0] = {source[0], 0.0};
        return;
    }
    mathkernel::RealFft(source, reinterpret_cast<double*>(out), n);
    out[0].im = 0.0;
    if (n % 2 == 0)
        out[n / 2].im = 0.0;
    MirrorUpperHalf(reinterpret_cast<double*>(out), n);
}

} // namespace

CMklArray fft(const CMklArray& x, int n)
{
    CMklArrayLock lock(&x);
    lock.Lock();
    // Each accessor takes x's lock again: read the shape once.
    const int rows = Rows(x), xCols = Cols(x);
    const bool vector = rows == 1 || xCols == 1;
    if (n <= 0)
        n = vector ? rows * xCols : rows;
    if (n != nextpow2(n))
        throw CMklException(MklTransformLength, 9u);
    const bool wasRow = rows == 1;
    const int type = x.GetDataType();
    if (type == MklInteger)
        throw CMklException(MklTypeError, 10u);
    const int cols = wasRow ? 1 : xCols;
    CMklArray result;
    // every bin of every column is written below
    CMklRawView::ReDimUninitialised(result, n, cols, MklComplex);
    if (n == 0 || cols == 0)
        return result;

    // Columns of the right length are read in x's own block (under the lock taken above);
    // anything else through a reshaped copy.
    std::optional<CMklArray> prepared;
    const void* in = nullptr;
    if (wasRow || n != rows || x.IsTransposed()) {
        prepared.emplace();
        CMklArray work(x);
        if (wasRow)
            work.TransposeInPlace();
        if (n != Rows(work))
            work.ReDim(n, Cols(work), MklNoType);
        // owning, untransposed and n by cols (not empty), this call's own or sharing x's locked
        // block
        PrepareOperand(&work, *prepared, static_cast<MklDataType>(type), "fft");
        in = prepared->GetRawData()->RawPointer();
    } else {
        in = x.GetRawData()->RawPointer();
    }

    // The transforms run from the operand's block straight into the result's. The result is
    // this call's own until it returns, so its block is written without an access.
    auto* out = static_cast<complexd*>(const_cast<void*>(result.GetRawData()->RawPointer()));
    if (type == MklDouble) {
        const auto* real = static_cast<const double*>(in);
        for (int j = 0; j < cols; ++j)
            ForwardColumn(real + static_cast<long long>(j) * n, out + static_cast<long long>(j) * n,
                          n);
    } else {
        const auto* bins = static_cast<const complexd*>(in);
        for (int j = 0; j < cols; ++j)
            mathkernel::ComplexFft(
                reinterpret_cast<const double*>(bins + static_cast<long long>(j) * n),
                reinterpret_cast<double*>(out + static_cast<long long>(j) * n), n, -1);
    }
    if (wasRow)
        result.TransposeInPlace();
    return result;
}

CMklArray ifft(const CMklArray& X)
{
    CMklArrayLock lock(&X);
    lock.Lock();
    const bool vector = Rows(X) == 1 || Cols(X) == 1;
    const int n = vector ? X.Length() : Rows(X);
    CMklArray work(X);
    const bool wasRow = Rows(work) == 1;
    if (wasRow)
        work.TransposeInPlace();
    CMklArray result = zeros(Rows(work), Cols(work));
    if (result.IsEmpty())
        return result;
    // The packed inverse needs an even length; length 1 is its own inverse.
    if (n > 1 && n % 2 != 0)
        throw CMklException(MklTransformLength, 9u);
    CMklArray spectrum;
    PrepareOperand(&work, spectrum, MklComplex, "ifft");
    {
        Reader<complexd> in(spectrum);
        Writer<double> out(result);
        std::vector<double> column(static_cast<std::size_t>(n) + 2);
        const int h = n / 2;
        for (int j = 0; j < Cols(work); ++j) {
            const complexd* bins = in.get() + static_cast<long long>(j) * n;
            double* target = out.get() + static_cast<long long>(j) * n;
            if (n == 1) {
                target[0] = bins[0].re;
                continue;
            }
            for (int k = 0; k <= h; ++k)
                column[k] = bins[k].re;
            column[h + 1] = 0.0;
            for (int k = 1; k < h; ++k)
                column[h + 1 + k] = bins[k].im;
            mathkernel::RealInversePacked(column.data(), n);
            std::copy(column.begin(), column.begin() + n, target);
        }
    }
    if (wasRow)
        result.TransposeInPlace();
    return result;
}

} // namespace mkl
