// fft and ifft on the process's FFTW plan cache (platform/mathkernel). A real input is transformed
// from its storage into a per-thread half spectrum and spread from there into the result's
// parts (the upper half mirrored); a complex one is interleaved into a per-thread buffer and
// transformed there.

#include "ArrayData.h"
#include "numrt/Error.h"
#include "numrt/Ops.h"
#include "numrt/Signal.h"

#include "mathkernel/Fft.h"

#include <algorithm>
#include <cmath>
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

// A real signal's half spectrum, bins 0 ... n/2 as (re, im) pairs, spread into the full
// spectrum's separate parts in one pass: bin n - k is the conjugate of bin k. Divided by n and
// conjugated (the inverse of a real signal) when inverse is set.
#ifdef __x86_64__
// The forward spread four bins a step (half the stores of two-double registers); returns the
// first bin not done.
__attribute__((target("avx2"))) int spreadFourBins(const double* pairs, double* re, double* im,
                                                   int n)
{
    const __m256d sign = _mm256_set1_pd(-0.0);
    int k = 1;
    for (; k + 3 < n - k - 3; k += 4) {
        const __m256d first = _mm256_loadu_pd(pairs + 2 * k);      // r0 i0 r1 i1
        const __m256d second = _mm256_loadu_pd(pairs + 2 * k + 4); // r2 i2 r3 i3
        const __m256d r = _mm256_permute4x64_pd(_mm256_unpacklo_pd(first, second), 0xD8);
        const __m256d i = _mm256_permute4x64_pd(_mm256_unpackhi_pd(first, second), 0xD8);
        _mm256_storeu_pd(re + k, r);
        _mm256_storeu_pd(im + k, i);
        // bins k ... k + 3 also go to n - k ... n - k - 3, in reversed order
        _mm256_storeu_pd(re + n - k - 3, _mm256_permute4x64_pd(r, 0x1B));
        _mm256_storeu_pd(im + n - k - 3, _mm256_xor_pd(_mm256_permute4x64_pd(i, 0x1B), sign));
    }
    return k;
}
#endif

void spreadHalfSpectrum(const double* pairs, double* re, double* im, int n, bool inverse)
{
    const int half = n / 2;
    const double scale = inverse ? static_cast<double>(n) : 1.0;
    const double imSign = inverse ? -1.0 : 1.0; // ifft(x) = conj(fft(x)) / n for real x
    re[0] = pairs[0] / scale;
    im[0] = 0.0;
    int k = 1;
#ifdef __x86_64__
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (!inverse && avx2)
        k = spreadFourBins(pairs, re, im, n);
#endif
#ifdef __SSE2__
    if (!inverse) {
        const __m128d sign = _mm_set1_pd(-0.0);
        // bins k and k + 1 also go to n - k - 1 and n - k, in swapped order
        for (; k + 1 < n - k - 1; k += 2) {
            const __m128d first = _mm_loadu_pd(pairs + 2 * k);
            const __m128d second = _mm_loadu_pd(pairs + 2 * k + 2);
            const __m128d r = _mm_unpacklo_pd(first, second), i = _mm_unpackhi_pd(first, second);
            _mm_storeu_pd(re + k, r);
            _mm_storeu_pd(im + k, i);
            _mm_storeu_pd(re + n - k - 1, _mm_shuffle_pd(r, r, 1));
            _mm_storeu_pd(im + n - k - 1, _mm_xor_pd(_mm_shuffle_pd(i, i, 1), sign));
        }
    }
#endif
    for (; k < n - k; ++k) {
        re[k] = re[n - k] = pairs[2 * k] / scale;
        im[k] = imSign * pairs[2 * k + 1] / scale;
        im[n - k] = -im[k];
    }
    if (n > 1 && n % 2 == 0) {
        re[half] = pairs[2 * half] / scale;
        im[half] = 0.0;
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
    out->re.resize(total);
    out->im.resize(total);

    const double scale = static_cast<double>(n);
    if (!inIm) {
        // Each column's half spectrum goes to a per-thread buffer that only grows (and stays in
        // the cache from one column to the next), and is spread from there in one pass.
        thread_local Doubles halfSpectrum;
        const std::size_t needed = static_cast<std::size_t>(n) + 2;
        if (halfSpectrum.size() < needed)
            halfSpectrum.resize(needed);
        for (int c = 0; c < cols; ++c) {
            const std::size_t at = static_cast<std::size_t>(n) * c;
            mathkernel::RealFft(inRe + at, halfSpectrum.data(), n);
            spreadHalfSpectrum(halfSpectrum.data(), out->re.data() + at, out->im.data() + at, n,
                               inverse);
        }
    } else {
        // Complex columns are interleaved in a per-thread buffer that only grows, so that
        // repeated transforms of one length touch no fresh memory, and transformed there.
        // (FFTW's split-array interface would spare the copies, but its transforms of
        // separately stored parts run without SIMD and take over twice as long.)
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
