// fft and ifft on the process's FFTW plan cache (platform/mathkernel). A real input is transformed
// from its storage into the result's real part and spread there into both parts (the upper
// half mirrored); a complex one is interleaved into a per-thread buffer and
// transformed there.

#include "ArrayData.h"
#include "numrt/Error.h"
#include "numrt/Ops.h"
#include "numrt/Signal.h"

#include "mathkernel/Fft.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace numrt {

namespace {

// The count (re, im) pairs at pairs[0 ...] split into re and im; pairs may be re itself (every
// element is read before its place is written over).
void splitPairs(const double* pairs, double* re, double* im, int count)
{
    int k = 0;
#ifdef __SSE2__
    for (; k + 2 <= count; k += 2) {
        const __m128d first = _mm_loadu_pd(pairs + 2 * k);
        const __m128d second = _mm_loadu_pd(pairs + 2 * k + 2);
        _mm_storeu_pd(im + k, _mm_unpackhi_pd(first, second));
        _mm_storeu_pd(re + k, _mm_unpacklo_pd(first, second));
    }
#endif
    for (; k < count; ++k) {
        im[k] = pairs[2 * k + 1];
        re[k] = pairs[2 * k];
    }
}

// The count elements of re and im as (re, im) pairs.
void joinPairs(const double* re, const double* im, double* pairs, int count)
{
    int k = 0;
#ifdef __SSE2__
    for (; k + 2 <= count; k += 2) {
        const __m128d r = _mm_loadu_pd(re + k), i = _mm_loadu_pd(im + k);
        _mm_storeu_pd(pairs + 2 * k, _mm_unpacklo_pd(r, i));
        _mm_storeu_pd(pairs + 2 * k + 2, _mm_unpackhi_pd(r, i));
    }
#endif
    for (; k < count; ++k) {
        pairs[2 * k] = re[k];
        pairs[2 * k + 1] = im[k];
    }
}

// A real signal's half spectrum, bins 0 ... n/2 as (re, im) pairs at the start of re itself
// (n + 2 doubles of room), spread in place into the full spectrum's separate parts: bin n - k
// is the conjugate of bin k. Divided by n and conjugated (the inverse of a real signal) when
// inverse is set. The pairs are split first, front to back (each pair is read before its place
// is written over), then the upper half is mirrored from the lower one.
#ifdef __x86_64__
// The forward split of the first `bins` pairs, four a step; returns the first bin not done.
__attribute__((target("avx2"))) int splitFourBins(double* re, double* im, int bins)
{
    int k = 0;
    for (; k + 4 <= bins; k += 4) {
        // pairs 0 and 2 in one register, 1 and 3 in the other: no lane crossing after the loads
        const double* pairs = re + 2 * k;
        const __m256d even = _mm256_loadu2_m128d(pairs + 4, pairs);    // r0 i0 | r2 i2
        const __m256d odd = _mm256_loadu2_m128d(pairs + 6, pairs + 2); // r1 i1 | r3 i3
        _mm256_storeu_pd(re + k, _mm256_unpacklo_pd(even, odd));
        _mm256_storeu_pd(im + k, _mm256_unpackhi_pd(even, odd));
    }
    return k;
}

// The forward mirror four bins a step: bins k ... k + 3 go, reversed, to n - k - 3 ... n - k;
// returns the first bin not done.
__attribute__((target("avx2"))) int mirrorFourBins(double* re, double* im, int n)
{
    const __m256d sign = _mm256_set1_pd(-0.0);
    int k = 1;
    for (; k + 3 < n - k - 3; k += 4) {
        // the halves swapped as they are loaded, then the pairs within them
        const __m256d r = _mm256_loadu2_m128d(re + k, re + k + 2);
        const __m256d i = _mm256_loadu2_m128d(im + k, im + k + 2);
        _mm256_storeu_pd(re + n - k - 3, _mm256_permute_pd(r, 0x5));
        _mm256_storeu_pd(im + n - k - 3, _mm256_xor_pd(_mm256_permute_pd(i, 0x5), sign));
    }
    return k;
}
#endif

#ifdef __SSE2__
// The forward mirror two bins a step, for processors without AVX2.
int mirrorTwoBins(double* re, double* im, int n)
{
    const __m128d sign = _mm_set1_pd(-0.0);
    int k = 1;
    for (; k + 1 < n - k - 1; k += 2) {
        const __m128d r = _mm_loadu_pd(re + k), i = _mm_loadu_pd(im + k);
        _mm_storeu_pd(re + n - k - 1, _mm_shuffle_pd(r, r, 1));
        _mm_storeu_pd(im + n - k - 1, _mm_xor_pd(_mm_shuffle_pd(i, i, 1), sign));
    }
    return k;
}
#endif

void spreadHalfSpectrum(double* re, double* im, int n, bool inverse)
{
    const int half = n / 2;
    const double scale = inverse ? static_cast<double>(n) : 1.0;
    const double imSign = inverse ? -1.0 : 1.0; // ifft(x) = conj(fft(x)) / n for real x
#ifdef __x86_64__
    static const bool avx2 = __builtin_cpu_supports("avx2");
#else
    const bool avx2 = false;
#endif
    int k = 0;
#ifdef __x86_64__
    if (!inverse && avx2)
        k = splitFourBins(re, im, half + 1);
#endif
    if (!inverse && !avx2) {
        splitPairs(re, re, im, half + 1); // the forward scale is 1
        k = half + 1;
    }
    for (; k <= half; ++k) {
        const double r = re[2 * k], i = re[2 * k + 1];
        re[k] = r / scale;
        im[k] = imSign * i / scale;
    }
    im[0] = 0.0;
    if (n > 1 && n % 2 == 0)
        im[half] = 0.0;
    k = 1;
#ifdef __x86_64__
    if (!inverse && avx2)
        k = mirrorFourBins(re, im, n);
#endif
#ifdef __SSE2__
    if (!inverse && !avx2)
        k = mirrorTwoBins(re, im, n);
#endif
    for (; k < n - k; ++k) {
        re[n - k] = re[k];
        im[n - k] = -im[k];
    }
}

// The transform along the columns of a 2-D layout of `cols` columns of m rows, padded or
// truncated to n.
Array transformColumns(const ArrayData& x, int m, int cols, int n, bool inverse)
{
    if (n == 0)
        return zeros(0, cols);
    // the input columns, padded or cut to n rows when the length changes
    Doubles padRe, padIm;
    const double* inRe = x.re.data();
    const double* inIm = x.complex() ? x.im.data() : nullptr;
    if (n != m) {
        const std::size_t total = static_cast<std::size_t>(n) * cols;
        padRe.resize(total);
        if (x.complex())
            padIm.resize(total);
        const std::size_t keep = static_cast<std::size_t>(std::min(m, n));
        const auto pad = [&](const Doubles& from, Doubles& to) {
            for (int c = 0; c < cols; ++c) {
                double* column = to.data() + static_cast<std::size_t>(n) * c;
                std::copy_n(from.data() + static_cast<std::size_t>(m) * c, keep, column);
                std::fill(column + keep, column + n, 0.0);
            }
        };
        pad(x.re, padRe);
        if (x.complex())
            pad(x.im, padIm);
        inRe = padRe.data();
        inIm = x.complex() ? padIm.data() : nullptr;
    }
    auto out = std::make_shared<ArrayData>();
    out->dims = checkedDims(n, cols);
    const std::size_t total = static_cast<std::size_t>(n) * cols;
    out->im.resize(total);

    const double scale = static_cast<double>(n);
    if (!inIm) {
        // FFTW writes each column's n/2 + 1 bins as pairs into the column's own real part (and
        // the first two doubles of the next one, not written yet; two spare at the end), where
        // they are spread. A column off the vector alignment goes through a per-thread buffer
        // that has it, so that every column runs the plan an aligned one would.
        out->re.resize(total + 2);
        for (int c = 0; c < cols; ++c) {
            const std::size_t at = static_cast<std::size_t>(n) * c;
            double* re = out->re.data() + at;
            if (reinterpret_cast<std::uintptr_t>(re) % 64 == 0) {
                mathkernel::RealFft(inRe + at, re, n);
            } else {
                thread_local Doubles halfSpectrum;
                const std::size_t needed = static_cast<std::size_t>(n) + 2;
                if (halfSpectrum.size() < needed)
                    halfSpectrum.resize(needed);
                mathkernel::RealFft(inRe + at, halfSpectrum.data(), n);
                std::copy_n(halfSpectrum.data(), needed, re);
            }
            spreadHalfSpectrum(re, out->im.data() + at, n, inverse);
        }
        out->re.resize(total);
    } else {
        // Complex columns are interleaved in a per-thread buffer that only grows, so that
        // repeated transforms of one length touch no fresh memory, and transformed there.
        // (FFTW's split-array interface would spare the copies, but its transforms of
        // separately stored parts run without SIMD and take over twice as long.)
        out->re.resize(total);
        thread_local Doubles buffer;
        const std::size_t needed = 4 * static_cast<std::size_t>(n);
        if (buffer.size() < needed)
            buffer.resize(needed);
        double* const work = buffer.data();
        double* const spectrum = work + 2 * static_cast<std::size_t>(n);
        for (int c = 0; c < cols; ++c) {
            const std::size_t at = static_cast<std::size_t>(n) * c;
            joinPairs(inRe + at, inIm + at, work, n);
            mathkernel::ComplexFft(work, spectrum, n, inverse ? 1 : -1);
            double* re = out->re.data() + at;
            double* im = out->im.data() + at;
            splitPairs(spectrum, re, im, n);
            if (inverse) {
                for (int k = 0; k < n; ++k) {
                    re[k] = re[k] / scale;
                    im[k] = im[k] / scale;
                }
            }
        }
    }
    demote(*out);
    return Array(std::move(out));
}

Array transform(const Array& x, const Array& nArg, int dimIn, bool inverse)
{
    const ArrayData& d = x.data();
    if (!d.numericLike())
        error("The FFT needs a numeric input.");
    int n = -1;
    if (!nArg.isEmpty()) {
        const double v = nArg.scalar();
        if (!(v >= 0) || v != std::floor(v) || v > 2147483647.0)
            error("FFT length must be a non-negative integer scalar.");
        n = static_cast<int>(v);
    }
    const Dims dims = d.dims;
    int dim = dimIn;
    if (dim == 0)
        dim = dims.rows != 1 ? 1 : (dims.cols != 1 ? 2 : (dims.pages != 1 ? 3 : 1));
    if (dim == 3 || dims.pages != 1)
        error("The FFT is supported along the first two dimensions of a 2-D array.");
    if (dim < 1 || dim > 3)
        error("Dimension argument must be a positive integer.");
    if (dim == 2) {
        if (dims.rows == 1) {
            // a row is contiguous: transform it as a column and turn it back
            auto column = std::make_shared<ArrayData>(d);
            column->dims = {dims.cols, 1, 1};
            Array t = transformColumns(*column, dims.cols, 1, n < 0 ? dims.cols : n, inverse);
            return t.transpose();
        }
        return transform(x.transpose(), nArg, 1, inverse).transpose();
    }
    if (d.cls != ClassId::Double) {
        Array asDouble = x + 0.0;
        return transformColumns(asDouble.data(), dims.rows, dims.cols, n < 0 ? dims.rows : n,
                                inverse);
    }
    return transformColumns(d, dims.rows, dims.cols, n < 0 ? dims.rows : n, inverse);
}

} // namespace

Array fft(const Array& x, const Array& n, int dim)
{
    return transform(x, n, dim, false);
}
Array ifft(const Array& x, const Array& n, int dim)
{
    return transform(x, n, dim, true);
}

} // namespace numrt
