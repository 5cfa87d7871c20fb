// [c, lags] = xcorr(a, b, maxlag, option): auto- or cross-correlation over lags -maxlag..maxlag,
// scaled by option ("none", "coeff", "biased", "unbiased"). The sums are formed by FFT in
// sections of nfft/2 rows, so the transform length follows the lags, not the signal length.
// Does not poll the cancel flag: the work is a few transforms per section.

#include "SignalBlocks.h"

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant notVectorOrMatrix{"1st input argument must be a vector or matrix."};
    rindle::Constant wrongOrder{"argument list not in correct order"};
    rindle::Constant scalarSecond{"3rd arg is maxlag, 2nd arg cannot be scalar"};
    rindle::Constant maxlagNotScalar{"maxlag must be a scalar"};
    rindle::Constant maxlagNotCount{"maxlag must be a non-negative integer"};
    rindle::Constant maxlagTooLarge{"maxlag is too large"};
    rindle::Constant differentLengths{"OPTION must be 'none' for different length vectors A and B"};
    rindle::Constant bNotVector{"B must be a vector (min(size(B))==1)."};
    rindle::Constant aNotVector{"When B is a vector, A must be a vector."};
    rindle::Constant unknownOption{"Unknown OPTION"};
    rindle::Constant none{"none"};
    rindle::Constant coeff{"coeff"};
    rindle::Constant biased{"biased"};
    rindle::Constant unbiased{"unbiased"};
};
rindle::ModuleConstants<Constants> constants;

bool hasImaginaryParts(const Array& v)
{
    if (!v.isComplex())
        return false;
    const double* im = v.imagData();
    return std::any_of(im, im + v.numel(), [](double x) { return x != 0; });
}

Array asColumn(const Array& v)
{
    return v.isColumn() ? v : reshape(v, Array(v.numel()), Array(1.0));
}

bool isVectorShape(const Array& v)
{
    return std::min(v.rows(), v.cols()) == 1 && v.pages() == 1;
}

// The working spectra of the ordered column pairs (p, q), entry (p - 1) * nc + q: the sum over
// sections of F_p .* conj(F_q + G_q), G being the previous section's spectrum shifted by
// nfft/2 (bin m times (-1)^m). Only the pairs marked in `wanted` are formed. The products are
// summed in place: on long signals fresh temporaries per pair would cost more than the sums.
std::vector<Array> sectionedSpectra(const Array& a, int nfft, const std::vector<bool>& wanted)
{
    using rindle::detail::rowBlock;
    const int nr = a.rows(), nc = a.cols();
    const int half = nfft / 2;
    const std::size_t bins = static_cast<std::size_t>(nfft);
    std::vector<Array> S(wanted.size());
    for (std::size_t pair = 0; pair < wanted.size(); ++pair)
        if (wanted[pair]) {
            S[pair] = zeros(nfft, 1);
            S[pair].mutableImagData();
        }
    // G: empty (zero) before the first section, then the previous F shifted
    std::vector<double> Gre, Gim;
    for (int start = 1; start <= nr; start += half) {
        const int stop = std::min(start + half - 1, nr);
        // down the columns, a one-row section has the row itself in every bin
        const Array F = fft(rowBlock(a, start, stop), nfft, 1);
        const double* Fre = F.realData();
        const double* Fim = F.imagData(); // null when every bin is real
        for (int p = 1; p <= nc; ++p)
            for (int q = 1; q <= nc; ++q) {
                const std::size_t pair = static_cast<std::size_t>((p - 1) * nc + q - 1);
                if (!wanted[pair])
                    continue;
                const std::size_t po = static_cast<std::size_t>(p - 1) * bins;
                const std::size_t qo = static_cast<std::size_t>(q - 1) * bins;
                double* sr = S[pair].mutableRealData();
                double* si = S[pair].mutableImagData();
                for (std::size_t m = 0; m < bins; ++m) {
                    const double ar = Fre[po + m], ai = Fim ? Fim[po + m] : 0.0;
                    double cr = Fre[qo + m], ci = Fim ? Fim[qo + m] : 0.0;
                    if (!Gre.empty()) {
                        cr += Gre[qo + m];
                        ci += Gim[qo + m];
                    }
                    sr[m] += ar * cr + ai * ci;
                    si[m] += ai * cr - ar * ci;
                }
            }
        if (start + half <= nr) { // a next section follows
            Gre.resize(bins * static_cast<std::size_t>(nc));
            Gim.resize(Gre.size());
            for (std::size_t k = 0; k < Gre.size(); ++k) {
                const double sign = (k % bins) % 2 ? -1.0 : 1.0;
                Gre[k] = sign * Fre[k];
                Gim[k] = Fim ? sign * Fim[k] : 0.0;
            }
        }
    }
    return S;
}

// The same rows when the whole signal was one section: its transform holds the correlation at
// every lag without overlap, the negative lags -k in rows nfft - k of the same result. Real
// signals keep only the real parts (their correlation is made real in the end anyway).
Array lagColumn(const Array& Rpq, int maxlag, bool realSignals)
{
    const int nfft = Rpq.rows();
    Array c = zeros(2 * maxlag + 1, 1);
    double* re = c.mutableRealData();
    double* im = Rpq.isComplex() && !realSignals ? c.mutableImagData() : nullptr;
    for (int k = -maxlag; k <= maxlag; ++k) {
        const int row = k < 0 ? nfft + k : k;
        re[maxlag + k] = Rpq.realData()[row];
        if (im)
            im[maxlag + k] = Rpq.imagData()[row];
    }
    return c;
}

// Rows -maxlag .. maxlag of a pair's correlation: the conjugates of pair (q, p) at lags maxlag
// down to 1 (R_pq(-k)), then pair (p, q) at lags 0 .. maxlag.
Array lagColumn(const Array& Rpq, const Array& Rqp, int maxlag, bool realSignals)
{
    Array c = zeros(2 * maxlag + 1, 1);
    const bool complexValued = (Rpq.isComplex() || Rqp.isComplex()) && !realSignals;
    double* re = c.mutableRealData();
    double* im = complexValued ? c.mutableImagData() : nullptr;
    for (int k = maxlag; k >= 1; --k) {
        re[maxlag - k] = Rqp.realData()[k];
        if (im)
            im[maxlag - k] = Rqp.isComplex() ? -Rqp.imagData()[k] : 0.0;
    }
    for (int k = 0; k <= maxlag; ++k) {
        re[maxlag + k] = Rpq.realData()[k];
        if (im)
            im[maxlag + k] = Rpq.isComplex() ? Rpq.imagData()[k] : 0.0;
    }
    return c;
}

void xcorr(rindle::Call& call)
{
    call.line(1);
    error(nargchk(1, 4, call.nargin()));
    const int nargin = call.nargin();
    const Array& input1 = call.input(1, "a");
    Array a = input1;
    if (a.numel() <= 1)
        error(*constants->notVectorOrMatrix);

    call.line(2);
    const auto arg = [&](int k) { return call.given(k) ? call.input(k, "varargin") : Array(); };
    Array b, maxlag, option;
    if (nargin == 2) {
        const Array second = arg(2);
        if (second.isChar())
            option = second;
        else if (second.numel() == 1)
            maxlag = second;
        else
            b = second;
    } else if (nargin >= 3) {
        const Array second = arg(2), third = arg(3);
        if (second.isChar())
            error(*constants->wrongOrder);
        if (nargin == 4) {
            b = second;
            maxlag = third;
            option = arg(4);
        } else if (third.isChar() && second.numel() <= 1) {
            maxlag = second;
            option = third;
        } else if (second.isEmpty()) {
            maxlag = third;
        } else {
            b = second;
            if (third.isChar())
                option = third;
            else
                maxlag = third;
        }
    }
    if (b.numel() == 1 && maxlag.numel() == 1)
        error(*constants->scalarSecond);
    if (maxlag.numel() > 1)
        error(*constants->maxlagNotScalar);
    if (option.isEmpty())
        option = *constants->none;
    if (option.isChar())
        option = lower(option);

    call.line(3);
    const int La = a.rows() == 1 ? a.cols() : a.rows();
    const int Lb = b.numel();

    call.line(4);
    bool twoSignals = false;
    if (Lb > 1) {
        if (La != Lb && !isTrue(strcmp(option, *constants->none)))
            error(*constants->differentLengths);
        if (isVectorShape(a) && isVectorShape(b)) {
            const int L = std::max(La, Lb);
            Array av = asColumn(a), bv = asColumn(b);
            if (La < L)
                av = vertcat(av, zeros(L - La, 1));
            if (Lb < L)
                bv = vertcat(bv, zeros(L - Lb, 1));
            a = horzcat(av, bv);
            twoSignals = true;
        } else if (!isVectorShape(b)) {
            error(*constants->bNotVector);
        } else {
            error(*constants->aNotVector);
        }
    }

    call.line(5);
    if (a.rows() == 1)
        a = a.transpose();
    const int nr = a.rows(), nc = a.cols();
    if (maxlag.isEmpty())
        maxlag = Array(nr - 1);
    const double lagValue = maxlag.scalar();
    if (!(lagValue >= 0) || lagValue != std::floor(lagValue) || std::isinf(lagValue))
        error(*constants->maxlagNotCount);
    if (lagValue > 1 << 28) // the transform length must stay a valid count
        error(*constants->maxlagTooLarge);
    const int lag = static_cast<int>(lagValue);

    call.line(6);
    int nopt = -1;
    const Array* words[] = {&*constants->none, &*constants->coeff, &*constants->biased,
                            &*constants->unbiased};
    for (int k = 0; k < 4; ++k)
        if (isTrue(strcmp(option, *words[k])))
            nopt = k;
    if (nopt < 0)
        error(*constants->unknownOption);

    call.line(7);
    double nfft = std::pow(2.0, nextpow2(Array(2.0 * lag + 1)).scalar());
    const double nsects = std::ceil(2.0 * nr / nfft);
    if (nsects > 4 && nfft < 64)
        nfft = std::min(4096.0, std::max(64.0, std::pow(2.0, nextpow2(Array(nr / 4.0)).scalar())));
    // maxlag 0 on two rows gives nfft 1; two points give the same lag-0 sum.
    nfft = std::max(nfft, 2.0);

    // pairs needed: every ordered pair of a matrix; of two signals (a, b), its mirror (b, a)
    // for the negative lags unless the signal is one section, and for "coeff" the two zero-lag
    // energies
    const bool oneSection = nr <= nfft / 2;
    std::vector<bool> wanted(static_cast<std::size_t>(nc * nc), !twoSignals);
    const auto pairColumn = [nc](int p, int q) { return (p - 1) * nc + q; };
    if (twoSignals) {
        wanted[static_cast<std::size_t>(pairColumn(1, 2) - 1)] = true;
        wanted[static_cast<std::size_t>(pairColumn(2, 1) - 1)] = !oneSection;
        if (nopt == 1) {
            wanted[static_cast<std::size_t>(pairColumn(1, 1) - 1)] = true;
            wanted[static_cast<std::size_t>(pairColumn(2, 2) - 1)] = true;
        }
    }
    const std::vector<Array> S = sectionedSpectra(a, static_cast<int>(nfft), wanted);
    const bool realSignals = !hasImaginaryParts(a);
    std::vector<Array> columns(wanted.size());
    Array energy = zeros(1, nc);
    for (int p = 1; p <= nc; ++p)
        for (int q = 1; q <= nc; ++q) {
            const int pq = pairColumn(p, q), qp = pairColumn(q, p);
            if (!wanted[static_cast<std::size_t>(pq - 1)])
                continue;
            const Array Rpq = ifft(S[static_cast<std::size_t>(pq - 1)]);
            if (oneSection) {
                columns[static_cast<std::size_t>(pq - 1)] = lagColumn(Rpq, lag, realSignals);
            } else {
                const Array Rqp = p == q ? Rpq : ifft(S[static_cast<std::size_t>(qp - 1)]);
                columns[static_cast<std::size_t>(pq - 1)] = lagColumn(Rpq, Rqp, lag, realSignals);
            }
            if (p == q)
                energy.mutableRealData()[p - 1] = Rpq.realData()[0];
        }

    call.line(8);
    for (int p = 1; p <= nc; ++p)
        for (int q = 1; q <= nc; ++q) {
            Array& column = columns[static_cast<std::size_t>(pairColumn(p, q) - 1)];
            if (column.isEmpty())
                continue;
            if (nopt == 1)
                column = column / std::sqrt(energy.value(p) * energy.value(q));
            else if (nopt == 2)
                column = column / nr;
            else if (nopt == 3)
                column = rdivide(column, nr - abs(colon(-lag, lag)).transpose());
        }

    call.line(9);
    Array c =
        twoSignals ? columns[static_cast<std::size_t>(pairColumn(1, 2) - 1)] : horzcat(columns);

    call.line(10);
    if (input1.rows() == 1)
        c = c.transpose();

    call.line(11);
    if (realSignals && c.isComplex())
        c = real(c);

    call.line(12);
    const Array lags = colon(-lag, lag);

    call.line(13);
    // (a real c is real at every lag already)
    const bool matrixInput = input1.rows() > 1 && input1.cols() > 1;
    if (c.isComplex() && matrixInput) {
        for (int p = 1; p <= nc; ++p) {
            const int pp = pairColumn(p, p);
            c(lag + 1, pp) = real(c(lag + 1, pp));
        }
    } else if (c.isComplex() &&
               (b.isEmpty() || (twoSignals && isTrue(all(rindle::detail::columnOf(a, 1) ==
                                                         rindle::detail::columnOf(a, 2)))))) {
        c(lag + 1) = real(c(lag + 1));
    }

    call.output(1) = c;
    call.output(2) = lags;
}

} // namespace

RINDLE_BODY(xcorr, xcorr, &constants);
