// [h, a] = firls(N, F, A[, W][, ftype]): the linear-phase FIR of order N (N + 1 taps, a row)
// that minimises the weighted integral squared error to the piecewise linear response A over
// the bands F (pairs of edges, 1 = half the sample rate), with one weight W per band; a = 1.
// An odd order gives a type II filter (its basis is cos(2 pi (k + 1/2) f)); firchk raises an
// odd order by one when A does not end in 0 at Nyquist, with a warning.
//
// Choices, against the toolbox of its day:
// - The normal equations are skipped (the solution is the truncated ideal response) only when
//   equal weights cover the whole band 0 .. 1 without gaps; the old test looked at the gaps
//   alone and gave a wrong filter for bands that stop short of 0 or 1.
// - A band of zero width adds nothing to the error integral; the old slope divided by zero.
// - The Hilbert and differentiator designs (ftype) are not provided: nothing calls them.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <cmath>
#include <vector>

namespace {

double sincOf(double x)
{
    if (x == 0)
        return 1;
    return std::sin(numrt::pi * x) / (numrt::pi * x);
}

bool isRealVector(const numrt::Array& v)
{
    return (v.isNumeric() || v.isLogical()) && !v.isComplex() && (v.isEmpty() || v.isVector());
}

void firls(rindle::Call& call)
{
    using namespace numrt;
    call.line(1);
    error(nargchk(3, 5, call.nargin()));
    const Array& Nin = call.input(1, "N");
    const Array& Fin = call.input(2, "F");
    const Array& Min = call.input(3, "M");

    call.line(4);
    if (!isRealVector(Fin) || Fin.isEmpty() || !isRealVector(Min))
        error("F and A must be real vectors.");
    for (int k = 1; k <= Fin.numel(); ++k)
        if (!(Fin.value(k) >= 0 && Fin.value(k) <= 1))
            error("Frequencies in F must be in range [0,1].");
    if (Fin.numel() % 2 != 0)
        error("F must have even length.");
    if (Fin.numel() != Min.numel())
        error("F and A must be equal lengths.");

    call.line(13);
    Array W, ftype("");
    if (call.given(4)) {
        const Array& w4 = call.input(4, "W");
        if (call.nargin() == 4 && w4.isChar())
            ftype = w4;
        else
            W = w4;
    }
    if (call.given(5))
        ftype = call.input(5, "ftype");
    const int nbands = Fin.numel() / 2;
    if (W.isEmpty())
        W = ones(nbands, 1);
    if (!ftype.isChar() && !ftype.isEmpty())
        error("Requires symmetry to be 'hilbert' or 'differentiator'.");
    if (!ftype.isEmpty()) {
        const std::string kind = lower(ftype).toString();
        if (kind == "h" || kind == "hilbert" || kind == "d" || kind == "differentiator")
            error("Hilbert and differentiator designs are not available.");
        error("Requires symmetry to be 'hilbert' or 'differentiator'.");
    }

    call.line(40);
    Array msg1, msg2;
    const Array fend(Fin.value(Fin.numel()));
    const Array zero(0.0);
    const Array Nchecked = mlfFirchk(&msg1, &msg2, &Nin, &fend, &Min, &zero);
    if (!msg1.isEmpty())
        error(msg1.toString());
    if (!msg2.isEmpty())
        warning(msg2.toString());

    call.line(45);
    if (!isRealVector(W) || W.numel() != nbands)
        error("There should be one weight per band.");
    std::vector<double> F(static_cast<std::size_t>(Fin.numel())), M(F.size()),
        Wt(static_cast<std::size_t>(nbands));
    for (int k = 0; k < Fin.numel(); ++k) {
        F[k] = Fin.value(k + 1) / 2;
        M[k] = Min.value(k + 1);
        if (!std::isfinite(M[k]))
            error("The desired amplitudes A must be finite.");
    }
    for (int k = 0; k < nbands; ++k) {
        Wt[k] = std::abs(W.value(k + 1)); // weights enter as sqrt(W)^2
        if (!std::isfinite(Wt[k]))
            error("Weights must be finite.");
    }
    bool fullband = F.front() == 0 && F.back() == 0.5;
    for (std::size_t k = 1; k < F.size(); ++k) {
        if (F[k] < F[k - 1])
            error("Frequencies in F must be nondecreasing.");
        if (k % 2 == 0 && F[k] != F[k - 1])
            fullband = false;
    }
    bool constantWeights = true;
    for (double w : Wt)
        constantWeights = constantWeights && w == Wt[0];

    call.line(60);
    if (Nchecked.scalar() > 1e7)
        error("Filter order is too large.");
    const int length = Nchecked.toInt() + 1;
    const bool odd = length % 2 == 1;
    const int L = (length - 1) / 2;
    const int nb = odd ? L + 1 : length / 2;
    std::vector<double> basis(static_cast<std::size_t>(nb));
    for (int i = 0; i < nb; ++i)
        basis[i] = odd ? i : i + 0.5;
    const bool needMatrix = !fullband || !constantWeights;
    // the normal equations are a dense nb-by-nb system
    if (needMatrix && nb > 8192)
        error("Filter order is too large for a design with transition bands or weights.");

    Array G = needMatrix ? zeros(nb, nb) : Array();
    std::vector<double> b(static_cast<std::size_t>(nb), 0.0);
    for (int s = 0; s < nbands; ++s) {
        const double f1 = F[2 * s], f2 = F[2 * s + 1], weight = Wt[s];
        if (f2 == f1)
            continue;
        const double slope = (M[2 * s + 1] - M[2 * s]) / (f2 - f1);
        const double b1 = M[2 * s] - slope * f1;
        for (int i = 0; i < nb; ++i) {
            const double k = basis[i];
            if (k == 0) {
                b[i] += (b1 * (f2 - f1) + slope / 2 * (f2 * f2 - f1 * f1)) * weight;
                continue;
            }
            b[i] += (slope / (4 * pi * pi) *
                         (std::cos(2 * pi * k * f2) - std::cos(2 * pi * k * f1)) / (k * k) +
                     f2 * (slope * f2 + b1) * sincOf(2 * k * f2) -
                     f1 * (slope * f1 + b1) * sincOf(2 * k * f1)) *
                    weight;
        }
        if (needMatrix) {
            double* g = G.mutableRealData();
            for (int j = 0; j < nb; ++j)
                for (int i = 0; i < nb; ++i) {
                    const double sum = basis[i] + basis[j], dif = basis[i] - basis[j];
                    g[i + static_cast<std::size_t>(j) * nb] +=
                        (0.5 * f2 * (sincOf(2 * sum * f2) + sincOf(2 * dif * f2)) -
                         0.5 * f1 * (sincOf(2 * sum * f1) + sincOf(2 * dif * f1))) *
                        weight;
                }
        }
    }

    call.line(90);
    Array bv = zeros(nb, 1);
    for (int i = 0; i < nb; ++i)
        bv.mutableRealData()[i] = b[i];
    Array a;
    if (needMatrix) {
        a = mldivide(G, bv);
    } else {
        a = bv * Array(4 * Wt[0]);
        if (odd)
            a(1) = Array(a.value(1) / 2);
    }

    call.line(100);
    Array h = zeros(1, length);
    double* out = h.mutableRealData();
    if (odd) {
        out[L] = a.value(1);
        for (int i = 1; i <= L; ++i) {
            out[L + i] = a.value(i + 1) / 2;
            out[L - i] = a.value(i + 1) / 2;
        }
    } else {
        for (int i = 0; i < nb; ++i) {
            out[nb + i] = a.value(i + 1) / 2;
            out[nb - 1 - i] = a.value(i + 1) / 2;
        }
    }
    call.output(1) = h;
    call.output(2) = Array(1.0);
}

} // namespace

RINDLE_BODY(firls, firls);
