// Signal functions, composed from the array functions.
#include "MklFunctionSupport.h"
#include "arraymath/MklFunctions.h"
#include "mathkernel/Fft.h"
#include "mathkernel/VectorMath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <vector>

using namespace mkl::detail;

namespace mkl {
namespace {

const complexd kImaginaryUnit = {0.0, 1.0};
// The longest transform freqz takes for a grid of frequencies.
constexpr int kLargestGridFft = 1 << 24;

// b(:) transposed: the elements of a vector as one row.
CMklArray AsRow(const CMklArray& v)
{
    CMklArray copy(v);
    CMklArray column = copy(All());
    return transpose(column);
}

CMklArray Ramp(int count)
{
    // 0, 1, ..., count - 1 as a row of doubles.
    CMklArray r(1, count, nullptr, nullptr);
    if (count > 0) {
        Writer<double> p(r);
        for (int k = 0; k < count; ++k)
            p[k] = k;
    }
    return r;
}

// The M of a grid w_k = 2 pi k / M (k = 0, 1, ...) that w holds to a few ulps, 0 when w is
// no such grid. Such frequencies are bins of an M-point DFT.
int GridPoints(const double* w, int count)
{
    const double twoPi = 2 * pi();
    if (count < 2 || w[0] != 0.0 || !(w[1] > 0.0))
        return 0;
    const double points = std::round(twoPi / w[1]);
    if (!(points >= 1.0 && points <= kLargestGridFft))
        return 0;
    const int m = static_cast<int>(points);
    for (int k = 1; k < count; ++k) {
        const double exact = twoPi * k / m;
        if (!(std::fabs(w[k] - exact) <= 8 * DBL_EPSILON * exact))
            return 0;
    }
    return m;
}

// Copies a real coefficient vector, or says it cannot take the transform path.
bool FiniteReals(const CMklArray& v, std::vector<double>& out)
{
    if (v.GetDataType() != MklDouble)
        return false;
    CMklArray V;
    PrepareOperand(&v, V, MklDouble, "freqz");
    Reader<double> in(V);
    out.assign(in.get(), in.get() + V.Length());
    for (double c : out)
        if (!std::isfinite(c))
            return false;
    return true;
}

// The spectrum of the coefficients c zero-padded to p points (bins 0 ... p/2 + 1, as pairs).
std::vector<double> HalfSpectrum(const std::vector<double>& c, int p)
{
    std::vector<double> padded(static_cast<std::size_t>(p), 0.0);
    std::copy(c.begin(), c.end(), padded.begin());
    std::vector<double> spectrum(2 * (static_cast<std::size_t>(p) / 2 + 1));
    mathkernel::RealFft(padded.data(), spectrum.data(), p);
    return spectrum;
}

// Bin k of the p-point spectrum of real coefficients from its half.
complexd Bin(const std::vector<double>& half, int p, long long k)
{
    k %= p;
    if (k <= p / 2)
        return {half[2 * k], half[2 * k + 1]};
    return {half[2 * (p - k)], -half[2 * (p - k) + 1]};
}

// freqz at the frequencies of a DFT grid, where polynomial evaluation point by point would
// cost the product of the lengths: the responses are bins of the FFTs of the zero-padded
// coefficients (one FFT of a length that is a multiple of both the grid and the filter).
// Returns false, touching nothing, when the inputs do not suit it.
bool GridFreqz(const CMklArray& b, const CMklArray& a, const CMklArray& w, CMklArray& h)
{
    if (w.GetDataType() != MklDouble)
        return false;
    std::vector<double> B, A;
    if (!FiniteReals(b, B) || !FiniteReals(a, A))
        return false;
    CMklArray W;
    PrepareOperand(&w, W, MklDouble, "freqz");
    const int count = W.Length();
    int m;
    {
        Reader<double> in(W);
        m = GridPoints(in.get(), count);
    }
    if (m == 0)
        return false;
    const long long taps = std::max(B.size(), A.size());
    const long long p = m * ((taps + m - 1) / m);
    // Evaluation point by point is cheaper for short filters or few frequencies.
    if (p > kLargestGridFft || static_cast<double>(count) * taps < 8.0 * p)
        return false;
    const int n = static_cast<int>(p), stride = static_cast<int>(p / m);
    const std::vector<double> spectrumB = HalfSpectrum(B, n);
    const bool scalarA = A.size() == 1;
    const std::vector<double> spectrumA = scalarA ? std::vector<double>() : HalfSpectrum(A, n);
    h.ReDim(Rows(w), Cols(w), MklComplex);
    Writer<complexd> out(h);
    for (int k = 0; k < count; ++k) {
        const complexd num = Bin(spectrumB, n, static_cast<long long>(k) * stride);
        if (scalarA) {
            out[k] = {num.re / A[0], num.im / A[0]};
        } else {
            const complexd den = Bin(spectrumA, n, static_cast<long long>(k) * stride);
            const std::complex<double> q =
                std::complex<double>(num.re, num.im) / std::complex<double>(den.re, den.im);
            out[k] = {q.real(), q.imag()};
        }
    }
    return true;
}

} // namespace

CMklArray polyval(const CMklVarargin& p, const CMklVarargin& x)
{
    CMklArrayLock lockX(x), lockP(p);
    lockX.Lock();
    lockP.Lock();
    if (x.IsEmpty())
        return CMklArray();
    if (p.IsEmpty())
        return zeros(Rows(x), Cols(x));
    CMklArray P, X;
    PrepareOperands(p, x, P, X, "polyval", 0);
    CMklArray Y = zeros(Rows(X), Cols(X));
    const MklElement first = P.GetAt(1);
    if (P.GetDataType() == MklComplex)
        Y = complexd{first.re, first.im};
    else
        Y = first.re;
    for (int i = 2; i <= P.Length(); ++i) {
        const MklElement c = P.GetAt(i);
        if (P.GetDataType() == MklComplex)
            Y = plus(times(X, Y), complexd{c.re, c.im});
        else
            Y = plus(times(X, Y), c.re);
    }
    return Y;
}

CMklArray logspace(double a, double b, int n)
{
    if (b == pi())
        b = std::log10(pi());
    const double ln10 = std::log(10.0);
    const double d = (b - a) / (n - 1) * ln10;
    CMklArray exponents(ValueRange(a * ln10, d, b * ln10 + d / 2));
    CMklArray result(Rows(exponents), Cols(exponents), nullptr, nullptr);
    if (result.IsEmpty())
        return result;
    Reader<double> in(exponents);
    Writer<double> out(result);
    mathkernel::vdExp(result.Length(), in.get(), out.get());
    return result;
}

CMklArray freqz(const CMklArray& b, const CMklArray& a, const CMklArray& w)
{
    CMklOperandLocks locks{&b, &a, &w};
    if (b.IsEmpty() || a.IsEmpty() || w.IsEmpty())
        return CMklArray();
    if (!b.IsVector() || !a.IsVector() || !w.IsVector())
        throw CMklException(MklIndexError, 3u);
    CMklArray H;
    if (GridFreqz(b, a, w, H))
        return H;
    CMklArray B = AsRow(b), A = AsRow(a);
    // Equal lengths make the common power of z cancel in the quotient.
    if (B.Length() < A.Length())
        B = horzcat(B, zeros(1, A.Length() - B.Length()));
    else if (A.Length() < B.Length())
        A = horzcat(A, zeros(1, B.Length() - A.Length()));
    const CMklArray z = exp(times(w, kImaginaryUnit));
    return rdivide(polyval(B, z), polyval(A, z));
}

CMklArray freqz(const CMklArray& b, const CMklArray& a, const CMklArray& f, double fs)
{
    return freqz(b, a, times(f, 2 * pi() / fs));
}

CMklArray fftfilt(const CMklArray& b, const CMklArray& x)
{
    CMklArray B(b), X(x);
    if (Rows(B) == 1)
        B = transpose(B);
    const bool wasRow = Rows(X) == 1;
    if (wasRow)
        X = transpose(X);
    const int nfft = nextpow2(Rows(B) + Rows(X) - 1);
    if (Cols(B) != Cols(X))
        error("fftfilt passed incorrect column count");
    // A single coefficient or sample is one row, and fft hands a row back as a row: both
    // spectra are taken as columns so that they multiply bin by bin.
    CMklArray FB = fft(B, nfft), FX = fft(X, nfft);
    if (Rows(FB) == 1 && nfft > 1)
        FB = transpose(FB);
    if (Rows(FX) == 1 && nfft > 1)
        FX = transpose(FX);
    CMklArray Y = ifft(times(FB, FX));
    CMklArray y = Y(Span(1, Rows(X)), All());
    if (wasRow)
        y = transpose(y);
    return y;
}

CMklArray unwrap(CMklArray p)
{
    const double cutoff = std::acos(-1.0);
    const int m = Rows(p);
    const CMklArray dp = diff(p, 1, 1);
    CMklArray dps = minus(mod(plus(dp, cutoff), 2 * cutoff), cutoff);
    // An increment of exactly -pi that was positive keeps the sign it had.
    const CMklArray flip = find(and_(eq(dps, -cutoff), gt(dp, 0.0)));
    if (!flip.IsEmpty())
        dps(static_cast<const CMklArrayBase&>(flip)) = cutoff;
    CMklArray corr = minus(dps, dp);
    const CMklArray small = find(lt(abs(dp), cutoff));
    if (!small.IsEmpty())
        corr(static_cast<const CMklArrayBase&>(small)) = 0.0;
    const CMklArray tail = p(Span(2, m), All());
    p(Span(2, m), All()) = plus(tail, cumsum(corr, 1));
    return p;
}

CMklArray grpdelay(CMklArray* w, const CMklArray& b, const CMklArray& a, const CMklArray& n)
{
    CMklOperandLocks locks{&b, &a, &n};
    if (b.IsEmpty() || a.IsEmpty())
        return CMklArray();
    if (!b.IsVector() || !a.IsVector())
        throw CMklException(MklIndexError, 3u);
    const int nb = b.Length(), na = a.Length();
    const int L = nb + na - 1;
    const double oa = na - 1;

    // c = b convolved with the reversed conjugate of a.
    CMklArray ca = conj(a);
    CMklArray reversed = zeros(Rows(a), Cols(a));
    if (ca.GetDataType() == MklComplex)
        reversed.ChangeType(MklComplex);
    for (int k = 1; k <= na; ++k)
        reversed(k) = ca(na - k + 1);
    CMklArray x =
        a.IsRowVector() ? horzcat(reversed, zeros(1, nb - 1)) : vertcat(reversed, zeros(nb - 1, 1));
    CMklArray c = AsRow(fftfilt(b, x));
    CMklArray cr = times(c, Ramp(L));

    CMklArray gd, frequencies;
    if (!n.IsDIN() && n.Length() > 1) {
        const CMklArray z = exp(times(kImaginaryUnit, n));
        gd = minus(real(rdivide(polyval(cr, z), polyval(c, z))), oa);
        if (Cols(b) == 1)
            gd.TransposeInPlace();
        frequencies = n;
    } else {
        double count = 512;
        if (!n.IsDIN() && n.Length() == 1)
            count = n.GetAt(1).re;
        if (count != std::floor(count) || !std::isfinite(count))
            error("MKL::grpdelay: N must be a integer");
        const int N = static_cast<int>(count);
        if (N < 1)
            error("MKL::grpdelay: N must be a integer");
        CMklArray bins = times(Ramp(N), pi() / N);
        frequencies = transpose(bins);
        if (2 * N >= L) {
            CMklArray cp = horzcat(c, zeros(1, 2 * N - L));
            CMklArray crp = horzcat(cr, zeros(1, 2 * N - L));
            CMklArray H = rdivide(fft(crp, 0), fft(cp, 0));
            gd = minus(real(H(1, Span(1, N))), oa);
        } else {
            // k is rounded up to a power of two so that the transform length 2N k stays a
            // power of two; bin 1 + i k is still the frequency pi i / N.
            int k = 1;
            while (2LL * N * k < L)
                k *= 2;
            const int nfft = 2 * N * k;
            CMklArray H = rdivide(fft(cr, nfft), fft(c, nfft));
            CMklArray picked(1, N, nullptr, nullptr);
            for (int i = 0; i < N; ++i) {
                const MklElement e = H.GetAt(1 + i * k);
                picked(i + 1) = e.re;
            }
            gd = minus(picked, oa);
        }
        gd = CMklArray(gd(All()));
    }
    if (w)
        *w = frequencies;
    return gd;
}

CMklArray grpdelay(const CMklArray& b, const CMklArray& a, const CMklArray& f, double fs)
{
    return grpdelay(nullptr, b, a, times(f, 2 * pi() / fs));
}

CMklArray mdft(CMklArray x, int n)
{
    const bool wasRow = Rows(x) == 1;
    if (wasRow)
        x = transpose(x);
    if (n == -1)
        n = nextpow2(Rows(x));
    if (n < 2)
        throw CMklException(MklTransformLength, 9u);
    if (Rows(x) < n)
        x = vertcat(x, zeros(n - Rows(x), Cols(x)));
    else if (Rows(x) > n)
        x = CMklArray(x(Span(1, n), All()));
    const int M = n / 2;
    CMklArray Y = zeros(M, Cols(x));
    Y.ChangeType(MklComplex);
    const CMklArray t =
        exp(rdivide(times(complexd{0.0, -pi()}, transpose(Ramp(M))), static_cast<double>(n)));
    for (int c = 1; c <= Cols(x); ++c) {
        const CMklArray z = minus(x(Span(1, M), c), times(kImaginaryUnit, x(Span(M + 1, n), c)));
        Y(All(), c) = fft(times(z, t), M);
    }
    if (wasRow)
        Y = transpose(Y);
    return Y;
}

CMklArray imdft(const CMklArray& x, int, int)
{
    return CMklArray(x);
}

CMklArray sorvanfir(const CMklArray&, const CMklArray& b, int)
{
    return CMklArray(b);
}

} // namespace mkl
