// The bilinear transform s = 2 fs (z - 1) / (z + 1), with the toolbox's calling forms of the
// era: the last numeric argument before the optional prewarp frequency fp is the sample RATE fs
// in Hz (the sample period is 1 / fs), and fp (Hz, below fs / 2) prewarps so that fp maps exactly:
//   [zd, pd, kd] = bilinear(z, p, k, fs[, fp])   zeros and poles in columns, gain k;
//   [numd, dend] = bilinear(num, den, fs[, fp])  transfer-function rows;
//   [Ad, Bd, Cd, Dd] = bilinear(A, B, C, D, fs)  state space, the state scaled by sqrt(1 / fs)
//                                                 as the toolbox splits it between Bd and Cd.
// The zero-pole form is chosen when p is a column and z has at most one column (unless four
// outputs are asked for); the transfer-function form when both are rows.

#include "StateSpace.h"

#include "rindle/Rindle.h"

namespace {

using namespace numrt;
using namespace rindle::xform;

// Ad, Bd, Cd, Dd of the state space with sample period t = 1 / fs.
StateSpace bilinearStateSpace(const StateSpace& s, double fs)
{
    const double t = 1.0 / fs;
    const double r = std::sqrt(t);
    const Array I = eye(s.a.rows());
    const Array t1 = I + s.a * Array(t / 2);
    const Array t2 = I - s.a * Array(t / 2);
    return {mldivide(t2, t1), Array(t / r) * mldivide(t2, s.b), Array(r) * mrdivide(s.c, t2),
            mrdivide(s.c, t2) * s.b * Array(t / 2) + s.d};
}

double prewarpRatio(const Array& fsIn, const Array& fpIn)
{
    const double fs = positiveScalar(fsIn, "The sample rate FS");
    const double fp = positiveScalar(fpIn, "The prewarp frequency FP");
    if (!(fp < fs / 2))
        error("The prewarp frequency FP must lie below half the sample rate.");
    const double w = 2 * M_PI * fp;
    return w / std::tan(w / fs / 2);
}

void zeroPoleForm(rindle::Call& call, const Array& zIn, const Array& pIn)
{
    call.line(3);
    requireNumeric(zIn, "Z");
    requireNumeric(pIn, "P");
    if (zIn.rows() > pIn.rows())
        error("Numerator cannot be higher order than denominator.");
    const Complex k = complexScalar(call.input(3, "k"), "The gain K");
    // twice the sample rate: s = fs2 (z - 1) / (z + 1)
    const double fs2 = call.nargin() == 5
                           ? prewarpRatio(call.input(4, "fs"), call.input(5, "fp"))
                           : 2 * positiveScalar(call.input(4, "fs"), "The sample rate FS");
    call.line(4);
    ComplexVector zd, pd;
    Complex kd = k;
    for (const Complex& z : complexValues(zIn)) {
        if (!std::isfinite(z.real()) || !std::isfinite(z.imag()))
            continue; // zeros at infinity go to z = -1 below
        zd.push_back((1.0 + z / fs2) / (1.0 - z / fs2));
        kd *= fs2 - z;
    }
    for (const Complex& p : complexValues(pIn)) {
        pd.push_back((1.0 + p / fs2) / (1.0 - p / fs2));
        kd /= fs2 - p;
    }
    while (zd.size() < pd.size())
        zd.push_back(-1.0);
    // Conjugate pairs leave only rounding in the imaginary part of the gain.
    if (k.imag() == 0.0 && std::abs(kd.imag()) <= 1e-12 * std::abs(kd))
        kd = kd.real();
    call.output(1) = fromComplex(zd, static_cast<int>(zd.size()), 1);
    call.output(2) = fromComplex(pd, static_cast<int>(pd.size()), 1);
    call.output(3) = fromComplex({kd}, 1, 1);
}

void transferFunctionForm(rindle::Call& call, const Array& num, const Array& den)
{
    call.line(5);
    if (call.nargin() > 4)
        error("Too many input arguments for the transfer-function form.");
    const auto [b, a] = properTransferFunction(num, den);
    const double fs = call.nargin() == 4
                          ? prewarpRatio(call.input(3, "fs"), call.input(4, "fp")) / 2
                          : positiveScalar(call.input(3, "fs"), "The sample rate FS");
    call.line(6);
    if (a.size() == 1) { // a constant
        call.output(1) = polynomialRow({b.empty() ? Complex(0.0) : b[0] / a[0]});
        call.output(2) = Array(1.0);
        return;
    }
    const StateSpace d = bilinearStateSpace(canonicalForm(b, a), fs);
    const Array p = poly(d.a);
    call.output(1) = poly(d.a - d.b * d.c) + (d.d - Array(1.0)) * p;
    call.output(2) = p;
}

void stateSpaceForm(rindle::Call& call)
{
    call.line(7);
    if (call.nargin() != 5)
        error("The state-space form takes A, B, C, D and FS.");
    StateSpace s{call.input(1, "a"), call.input(2, "b"), call.input(3, "c"), call.input(4, "d")};
    checkStateSpace(s);
    const double fs = positiveScalar(call.input(5, "fs"), "The sample rate FS");
    call.line(8);
    StateSpace d = bilinearStateSpace(s, fs);
    call.output(1) = d.a;
    call.output(2) = d.b;
    call.output(3) = d.c;
    call.output(4) = d.d;
}

void bilinear(rindle::Call& call)
{
    call.line(1);
    error(nargchk(3, 5, call.nargin()));
    const Array& z = call.input(1, "z");
    const Array& p = call.input(2, "p");
    call.line(2);
    if (p.cols() == 1 && z.cols() < 2 && call.nargout() != 4)
        zeroPoleForm(call, z, p);
    else if (call.nargout() == 4)
        stateSpaceForm(call);
    else if (p.rows() == 1 && z.rows() == 1)
        transferFunctionForm(call, z, p);
    else
        error("First two arguments must have the same orientation.");
}

} // namespace

RINDLE_BODY(bilinear, bilinear);
