// filter, conv, interp1, unwrap, polyval and detrend.

#include "numrt/Signal.h"
#include "ArrayData.h"
#include "Messages.h"
#include "numrt/Error.h"
#include "numrt/Linalg.h"
#include "numrt/Ops.h"
#include "numrt/Strings.h"

#include "mathkernel/Clones.h"
#include "mathkernel/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

namespace numrt {

namespace {

using cplx = std::complex<double>;

void requireNumeric(const Array& a, const char* what)
{
    if (!a.data().numericLike())
        error(std::string(what) + " must be numeric.");
}

cplx element(const ArrayData& d, std::size_t k)
{
    return {d.re[k], d.im.empty() ? 0.0 : d.im[k]};
}

// Columns of x along its first non-singleton dimension: a row is one column.
struct ColumnView
{
    int length = 0;
    int count = 0;
    bool row = false;
};

ColumnView columnsOf(const Array& x)
{
    if (x.pages() != 1)
        error("Arrays with pages are not supported here.");
    if (x.rows() == 1)
        return {x.cols(), 1, true};
    return {x.rows(), x.cols(), false};
}

template <class T>
void filterColumn(const T* b, const T* a, std::size_t order, const double* xr, const double* xi,
                  std::size_t n, double* yr, double* yi, std::vector<T>& z)
{
    std::fill(z.begin(), z.end(), T(0));
    for (std::size_t k = 0; k < n; ++k) {
        T xv;
        if constexpr (std::is_same_v<T, cplx>)
            xv = cplx(xr[k], xi ? xi[k] : 0.0);
        else
            xv = xr[k];
        const T y = b[0] * xv + (order > 0 ? z[0] : T(0));
        for (std::size_t i = 0; i + 1 < order; ++i)
            z[i] = b[i + 1] * xv + z[i + 1] - a[i + 1] * y;
        if (order > 0)
            z[order - 1] = b[order] * xv - a[order] * y;
        if constexpr (std::is_same_v<T, cplx>) {
            yr[k] = y.real();
            yi[k] = y.imag();
        } else {
            yr[k] = y;
        }
    }
}

// The real filter's column: the same operations in the same order as filterColumn, two
// samples a sweep over the state (its second update formed from the first on the fly, so the
// state, as long as the filter, is read once per two samples), built for AVX2 as well where the
// processor has it.
// Past the input's last non-zero sample the filter rings on its state alone: b times a zero
// input adds nothing, so each state update is z[i + 1] - a[i + 1] * y, the same values as the
// full update (at most a zero's sign may differ). Four samples a sweep over the state, from
// one buffer into the other so that the sweep vectorises; `a` and both buffers hold four
// zeros past the order. Those zeros meet the outputs too (0 * y): once an output is not
// finite, that would give NaN where the full update gives an infinity, so the sweeps stop there,
// before anything of that step is written, and the one-step loop ends the column.
SORVAN_AVX2_CLONES void ringDown(const double* __restrict a, std::size_t order,
                                 double* __restrict z, double* __restrict spare, std::size_t n,
                                 double* __restrict y)
{
    std::size_t k = 0;
    for (; k + 3 < n; k += 4) {
        const double y0 = z[0];
        const double y1 = z[1] - a[1] * y0;
        const double y2 = (z[2] - a[2] * y0) - a[1] * y1;
        const double y3 = ((z[3] - a[3] * y0) - a[2] * y1) - a[1] * y2;
        if (!(std::isfinite(y0) && std::isfinite(y1) && std::isfinite(y2) && std::isfinite(y3)))
            break;
        for (std::size_t i = 0; i < order; ++i)
            spare[i] =
                (((z[i + 4] - a[i + 4] * y0) - a[i + 3] * y1) - a[i + 2] * y2) - a[i + 1] * y3;
        y[k] = y0;
        y[k + 1] = y1;
        y[k + 2] = y2;
        y[k + 3] = y3;
        std::swap(z, spare);
    }
    for (; k < n; ++k) {
        const double yk = z[0];
        for (std::size_t i = 0; i < order; ++i)
            z[i] = z[i + 1] - a[i + 1] * yk;
        y[k] = yk;
    }
}

SORVAN_AVX2_CLONES void filterRealColumn(const double* __restrict b, const double* __restrict a,
                                         std::size_t order, const double* __restrict x,
                                         std::size_t total, double* __restrict y, double* z,
                                         double* spare)
{
    std::fill(z, z + order + 4, 0.0);
    std::fill(spare, spare + order + 4, 0.0);
    std::size_t n = total;
    while (n > 0 && x[n - 1] == 0.0)
        --n;
    std::size_t k = 0;
    if (order >= 2) {
        for (; k + 1 < n; k += 2) {
            const double x0 = x[k], x1 = x[k + 1];
            const double y0 = b[0] * x0 + z[0];
            const double first = b[1] * x0 + z[1] - a[1] * y0; // z[0] after sample k
            const double y1 = b[0] * x1 + first;
            // z[i] after sample k + 1 from z[i + 1] after sample k, itself from z[i + 2]
            for (std::size_t i = 0; i + 2 < order; ++i) {
                const double next = b[i + 2] * x0 + z[i + 2] - a[i + 2] * y0;
                z[i] = b[i + 1] * x1 + next - a[i + 1] * y1;
            }
            const double last = b[order] * x0 - a[order] * y0;
            z[order - 2] = b[order - 1] * x1 + last - a[order - 1] * y1;
            z[order - 1] = b[order] * x1 - a[order] * y1;
            y[k] = y0;
            y[k + 1] = y1;
        }
    }
    for (; k < n; ++k) {
        const double xv = x[k];
        const double yk = b[0] * xv + (order > 0 ? z[0] : 0.0);
        for (std::size_t i = 0; i + 1 < order; ++i)
            z[i] = b[i + 1] * xv + z[i + 1] - a[i + 1] * yk;
        if (order > 0)
            z[order - 1] = b[order] * xv - a[order] * yk;
        y[k] = yk;
    }
    if (order > 0 && n < total)
        ringDown(a, order, z, spare, total - n, y + n);
    else
        std::fill(y + n, y + total, 0.0);
}

// Interval search: the index k (0-based) with x[k] <= v < x[k+1], clamped to the end pieces.
std::size_t interval(const std::vector<double>& x, double v)
{
    const auto it = std::upper_bound(x.begin(), x.end(), v);
    std::size_t k = it == x.begin() ? 0 : static_cast<std::size_t>(it - x.begin()) - 1;
    return std::min(k, x.size() - 2);
}

double signOf(double v)
{
    return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0);
}

// Slopes of the shape-preserving piecewise cubic Hermite interpolant (Fritsch and Carlson, with
// the three-point end conditions that keep the shape).
std::vector<double> pchipSlopes(const std::vector<double>& h, const std::vector<double>& del)
{
    const std::size_t n = h.size() + 1;
    std::vector<double> d(n, 0.0);
    if (n == 2) {
        d[0] = d[1] = del[0];
        return d;
    }
    for (std::size_t k = 0; k + 1 < h.size(); ++k) {
        if (signOf(del[k]) * signOf(del[k + 1]) > 0) {
            const double w1 = 2 * h[k + 1] + h[k];
            const double w2 = h[k + 1] + 2 * h[k];
            d[k + 1] = (w1 + w2) / (w1 / del[k] + w2 / del[k + 1]);
        }
    }
    const auto endSlope = [](double h1, double h2, double del1, double del2) {
        double e = ((2 * h1 + h2) * del1 - h1 * del2) / (h1 + h2);
        if (signOf(e) != signOf(del1))
            e = 0;
        else if (signOf(del1) != signOf(del2) && std::fabs(e) > std::fabs(3 * del1))
            e = 3 * del1;
        return e;
    };
    d[0] = endSlope(h[0], h[1], del[0], del[1]);
    d[n - 1] = endSlope(h[n - 2], h[n - 3], del[n - 2], del[n - 3]);
    return d;
}

std::string methodName(const Array& method)
{
    if (method.isEmpty())
        return "linear";
    if (!method.isChar())
        error("The interpolation method must be a string.");
    return lower(method).toString();
}

} // namespace

Array filter(const Array& bIn, const Array& aIn, const Array& x)
{
    requireNumeric(bIn, "The filter coefficients");
    requireNumeric(aIn, "The filter coefficients");
    requireNumeric(x, "The signal");
    if (bIn.isEmpty() || aIn.isEmpty())
        error("The filter coefficients must not be empty.");
    const ArrayData& bd = bIn.data();
    const ArrayData& ad = aIn.data();
    if (ad.re[0] == 0.0 && (ad.im.empty() || ad.im[0] == 0.0))
        error("First denominator filter coefficient must be non-zero.");
    const std::size_t len = std::max<std::size_t>(bd.numel(), ad.numel());
    const ColumnView v = columnsOf(x);
    const bool complex = bd.complex() || ad.complex() || x.isComplex();
    auto out = std::make_shared<ArrayData>();
    out->dims = x.dims();
    const std::size_t total = x.numel();
    out->re.resize(total);
    if (complex)
        out->im.resize(total);
    const Array xd = x.isDouble() ? x : x + 0.0;
    const double* xr = xd.realData();
    const double* xi = xd.imagData();
    const cplx a0 = element(ad, 0);
    if (!complex) {
        // four zeros past the order for the ring-down's sweep
        std::vector<double> b(len, 0.0), a(len + 4, 0.0), z(len + 3), spare(len + 3);
        for (int k = 0; k < bd.numel(); ++k)
            b[k] = bd.re[k] / a0.real();
        for (int k = 0; k < ad.numel(); ++k)
            a[k] = ad.re[k] / a0.real();
        for (int c = 0; c < v.count; ++c) {
            const std::size_t at = static_cast<std::size_t>(v.length) * c;
            filterRealColumn(b.data(), a.data(), len - 1, xr + at, v.length, out->re.data() + at,
                             z.data(), spare.data());
        }
    } else {
        std::vector<cplx> b(len, 0.0), a(len, 0.0), z(len - 1);
        for (int k = 0; k < bd.numel(); ++k)
            b[k] = element(bd, k) / a0;
        for (int k = 0; k < ad.numel(); ++k)
            a[k] = element(ad, k) / a0;
        for (int c = 0; c < v.count; ++c) {
            const std::size_t at = static_cast<std::size_t>(v.length) * c;
            filterColumn(b.data(), a.data(), len - 1, xr + at, xi ? xi + at : nullptr, v.length,
                         out->re.data() + at, out->im.data() + at, z);
        }
        demote(*out);
    }
    return Array(std::move(out));
}

namespace {

// The outputs y[k] = sum over j of taps[j] * in[k - j], j = 0 ... ns - 1 in that order, for
// the k from ns - 1 on where every tap meets the input, 16 of them side by side in vector
// registers; returns the first k not done. Built for AVX2 as well where the processor has it:
// without fused operations either build gives the same sums.
typedef double Lanes __attribute__((vector_size(32)));

SORVAN_AVX2_CLONES int convolveFullBlocks(const double* taps, int ns, const double* in, int nl,
                                          double* y)
{
    constexpr int kVectors = 4;
    constexpr int kBlock = kVectors * 4;
    int k = ns - 1;
    for (; k + kBlock <= nl; k += kBlock) {
        Lanes acc[kVectors] = {};
        for (int j = 0; j < ns; ++j) {
            const double t = taps[j];
            const Lanes tap = {t, t, t, t};
            const double* window = in + (k - j);
            for (int v = 0; v < kVectors; ++v) {
                Lanes x;
                std::memcpy(&x, window + 4 * v, sizeof x);
                acc[v] += tap * x;
            }
        }
        std::memcpy(y + k, acc, sizeof acc);
    }
    return k;
}

// Whether the full real convolution of lengths nl >= ns is cheaper by FFT of length fft. In
// nanoseconds per step, as measured by the conv benchmark: the direct sums cost 0.1 a
// multiply-add where every tap meets the input (vector blocks) and 1 at the two ends (one
// output at a time); the three transforms 0.3 per fft log2(fft).
bool convolveByFft(int nl, int ns, int fft)
{
    if (ns < 32 || fft < 256) // short sums: the transforms' fixed costs would dominate
        return false;
    const double full = static_cast<double>(nl - ns + 1) * ns;
    const double ends = static_cast<double>(ns) * (ns - 1);
    const double direct = 0.1 * full + 1.0 * ends;
    const double transforms = 0.3 * 3.0 * fft * std::log2(static_cast<double>(fft));
    return direct > transforms;
}

int fftLength(int n)
{
    int length = 2;
    while (length < n)
        length *= 2;
    return length;
}

// y = x * h by FFT: both zero-padded to one power-of-two length, their spectra multiplied and
// transformed back. Per-thread buffers that only grow spare fresh pages on repeated calls.
void convolveByFft(const double* x, int nx, const double* h, int nh, double* y, int fft)
{
    thread_local Doubles work;
    const std::size_t bins = static_cast<std::size_t>(fft) + 2; // n/2 + 1 pairs
    if (work.size() < 3 * bins)
        work.resize(3 * bins);
    double* const samples = work.data();
    double* const spectrumX = samples + bins;
    double* const spectrumH = spectrumX + bins;
    std::copy(x, x + nx, samples);
    std::fill(samples + nx, samples + fft, 0.0);
    mathkernel::RealFft(samples, spectrumX, fft);
    std::copy(h, h + nh, samples);
    std::fill(samples + nh, samples + fft, 0.0);
    mathkernel::RealFft(samples, spectrumH, fft);
    for (std::size_t k = 0; k < bins; k += 2) {
        const double xr = spectrumX[k], xi = spectrumX[k + 1];
        const double hr = spectrumH[k], hi = spectrumH[k + 1];
        spectrumX[k] = xr * hr - xi * hi;
        spectrumX[k + 1] = xr * hi + xi * hr;
    }
    mathkernel::RealInverseFft(spectrumX, samples, fft);
    const double scale = 1.0 / fft; // a power of two: exact
    const int n = nx + nh - 1;
    for (int k = 0; k < n; ++k)
        y[k] = samples[k] * scale;
}

} // namespace

Array conv(const Array& a, const Array& b)
{
    requireNumeric(a, "The inputs of conv");
    requireNumeric(b, "The inputs of conv");
    if (!a.isVector() || !b.isVector())
        error("A and B must be vectors.");
    const int na = a.numel(), nb = b.numel();
    if (na == 0 || nb == 0)
        return zeros(1, 0);
    const Array& longer = na > nb ? a : b;
    const int n = na + nb - 1;
    const bool column = longer.rows() > 1;
    const bool complex = a.isComplex() || b.isComplex();
    auto out = std::make_shared<ArrayData>();
    out->dims = column ? Dims{n, 1, 1} : Dims{1, n, 1};
    out->re.resize(n); // every element is written below
    if (complex)
        out->im.assign(n, 0.0);
    const ArrayData& s = (na > nb ? b : a).data(); // the shorter, as filter taps
    const ArrayData& l = longer.data();
    const int ns = s.numel(), nl = l.numel();
    if (!complex && convolveByFft(nl, ns, fftLength(n))) {
        convolveByFft(l.re.data(), nl, s.re.data(), ns, out->re.data(), fftLength(n));
        return Array(std::move(out));
    }
    // Where every tap meets the longer input, blocks of outputs are summed side by side; each
    // output keeps its own sum in tap order, the same result as one at a time.
    const int fullFirst = ns - 1;
    const int fullEnd =
        complex ? fullFirst : convolveFullBlocks(s.re.data(), ns, l.re.data(), nl, out->re.data());
    for (int k = 0; k < n; ++k) {
        if (k == fullFirst)
            k = fullEnd;
        if (k >= n)
            break;
        const int jFirst = std::max(0, k - nl + 1), jLast = std::min(ns - 1, k);
        if (!complex) {
            double acc = 0.0;
            for (int j = jFirst; j <= jLast; ++j)
                acc += s.re[j] * l.re[k - j];
            out->re[k] = acc;
        } else {
            cplx acc = 0.0;
            for (int j = jFirst; j <= jLast; ++j)
                acc += element(s, j) * element(l, k - j);
            out->re[k] = acc.real();
            out->im[k] = acc.imag();
        }
    }
    if (complex)
        demote(*out);
    return Array(std::move(out));
}

Array interp1(const Array& x, const Array& y, const Array& xi)
{
    return interp1(x, y, xi, Array(), Array());
}

Array interp1(const Array& x, const Array& y, const Array& xi, const Array& method)
{
    return interp1(x, y, xi, method, Array());
}

Array interp1(const Array& xIn, const Array& yIn, const Array& xiIn, const Array& methodIn,
              const Array& extrapIn)
{
    requireNumeric(xIn, "X");
    requireNumeric(yIn, "Y");
    requireNumeric(xiIn, "XI");
    std::string method = methodName(methodIn);
    const bool uniform = !method.empty() && method[0] == '*';
    if (uniform)
        method.erase(0, 1);
    if (method != "linear" && method != "cubic" && method != "pchip")
        error("Invalid method.");
    bool extrapolate = false;
    if (!extrapIn.isEmpty()) {
        if (!extrapIn.isChar() || lower(extrapIn).toString() != "extrap")
            error("Invalid extrapolation option.");
        extrapolate = true;
    }
    if (xIn.isComplex())
        error("X must be real.");
    if (!xIn.isVector())
        error("X must be a vector.");
    const int n = xIn.numel();
    Array y = yIn;
    if (y.isVector())
        y = y(all);
    if (y.rows() != n)
        error("Y must have length(X) rows.");
    if (n < 2)
        error("There should be at least two data points.");
    std::vector<double> x(xIn.realData(), xIn.realData() + n);
    bool descending = false;
    if (x[1] < x[0]) {
        std::reverse(x.begin(), x.end());
        y = y(span(end, -1, 1), all);
        descending = true;
    }
    for (int k = 0; k + 1 < n; ++k) {
        if (!(x[k + 1] > x[k]))
            error(x[k + 1] == x[k] ? "The data abscissae should be distinct."
                                   : "The data abscissae should be monotonic.");
    }
    (void)descending;
    const int curves = y.cols();
    const int m = xiIn.numel();
    const double* xi = xiIn.realData();
    const bool complex = y.isComplex();
    auto out = std::make_shared<ArrayData>();
    // a vector y gives the shape of xi; a matrix y one column per curve
    out->dims = yIn.isVector() ? xiIn.dims() : checkedDims(m, curves);
    out->re.resize(static_cast<std::size_t>(m) * curves);
    if (complex)
        out->im.resize(out->re.size());

    std::vector<double> h(n - 1);
    for (int k = 0; k + 1 < n; ++k)
        h[k] = x[k + 1] - x[k];
    const double x0 = x[0], xn = x[n - 1];
    const double step = (xn - x0) / (n - 1);
    for (int part = 0; part < (complex ? 2 : 1); ++part) {
        for (int c = 0; c < curves; ++c) {
            const double* yc =
                (part == 0 ? y.realData() : y.imagData()) + static_cast<std::size_t>(n) * c;
            double* oc =
                (part == 0 ? out->re.data() : out->im.data()) + static_cast<std::size_t>(m) * c;
            std::vector<double> del(n - 1), d;
            for (int k = 0; k + 1 < n; ++k)
                del[k] = (yc[k + 1] - yc[k]) / h[k];
            if (method != "linear")
                d = pchipSlopes(h, del);
            for (int q = 0; q < m; ++q) {
                const double v = xi[q];
                if (std::isnan(v) || (!extrapolate && (v < x0 || v > xn))) {
                    oc[q] = NaN;
                    continue;
                }
                std::size_t k;
                if (uniform) {
                    const double pos = std::floor((v - x0) / step);
                    k = pos < 0 ? 0
                                : std::min(static_cast<std::size_t>(pos),
                                           static_cast<std::size_t>(n - 2));
                    // the equal spacing is an assumption; keep the interval consistent
                    if (v < x[k] && k > 0)
                        --k;
                    else if (k + 2 < static_cast<std::size_t>(n) && v >= x[k + 1])
                        ++k;
                } else {
                    k = interval(x, v);
                }
                const double s = v - x[k];
                if (method == "linear") {
                    oc[q] = yc[k] + s / h[k] * (yc[k + 1] - yc[k]);
                } else {
                    const double c2 = (3 * del[k] - 2 * d[k] - d[k + 1]) / h[k];
                    const double c3 = (d[k] - 2 * del[k] + d[k + 1]) / (h[k] * h[k]);
                    oc[q] = yc[k] + s * (d[k] + s * (c2 + s * c3));
                }
            }
        }
    }
    if (complex)
        demote(*out);
    return Array(std::move(out));
}

Array interp1q(const Array& x, const Array& y, const Array& xi)
{
    return interp1(x, y, xi, "linear");
}

Array unwrap(const Array& pIn)
{
    requireNumeric(pIn, "The phase");
    if (pIn.isComplex())
        error("The phase must be real.");
    if (pIn.isEmpty())
        return pIn;
    const ColumnView v = columnsOf(pIn);
    Array p = pIn + 0.0;
    double* data = p.mutableRealData();
    for (int c = 0; c < v.count; ++c) {
        double* col = data + static_cast<std::size_t>(v.length) * c;
        double correction = 0.0;
        double previous = col[0];
        for (int k = 1; k < v.length; ++k) {
            const double dp = col[k] - previous;
            previous = col[k];
            // the equivalent step in [-pi, pi), keeping the sign of a step of exactly pi
            double dps = std::fmod(dp + pi, 2 * pi);
            if (dps < 0)
                dps += 2 * pi;
            dps -= pi;
            if (dps == -pi && dp > 0)
                dps = pi;
            if (std::fabs(dp) >= pi)
                correction += dps - dp;
            col[k] += correction;
        }
    }
    return p;
}

Array polyval(const Array& p, const Array& x)
{
    requireNumeric(p, "The polynomial");
    requireNumeric(x, "X");
    if (!p.isVector() && !p.isEmpty())
        error("P must be a vector.");
    if (p.isEmpty())
        return zeros(x.rows(), x.cols());
    Array y = zeros(x.rows(), x.cols()) + p(1);
    for (int k = 2; k <= p.numel(); ++k)
        y = times(y, x) + p(k);
    return y;
}

Array detrend(const Array& x)
{
    return detrend(x, "linear");
}

Array detrend(const Array& xIn, const Array& kindIn)
{
    requireNumeric(xIn, "X");
    std::string kind;
    if (kindIn.isChar())
        kind = lower(kindIn).toString();
    else if (!kindIn.isEmpty() && kindIn.scalar() == 0)
        kind = "constant";
    else
        kind = "linear";
    if (kind != "linear" && kind != "constant")
        error("Trend type must be 'constant' or 'linear'.");
    const bool wasRow = xIn.rows() == 1;
    const Array x = wasRow ? xIn.transpose() : xIn;
    const int n = x.rows();
    Array y;
    if (n == 0)
        return xIn;
    if (kind == "constant") {
        y = x - repmat(mean(x, 1), n, 1);
    } else {
        // the least-squares line through each column: [t/n, 1] \ x
        Array a = horzcat(rdivide(colon(1, n).transpose(), n), ones(n, 1));
        y = x - a * mldivide(a, x);
    }
    return wasRow ? y.transpose() : y;
}

} // namespace numrt
