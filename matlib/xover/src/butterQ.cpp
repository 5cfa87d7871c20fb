// [num, den] = butterQ(nret, n, Wn, Q, options...): a Butterworth design whose prototype
// sections all have their Q scaled by one factor chosen from the target Q, whole or one section
// (nret > 0) at a time; [z, p, k] and [A, B, C, D] as the plain Butterworth design gives them.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

using namespace numrt;
using Complex = std::complex<double>;

// Designs the filter in the analogue domain and moves it to the requested band. iirchk settles
// band type and domain first, buttap places the prototype poles, and nret may cut them down to one
// section before zp2ss builds a state-space chain. The lp2* transforms and, for digital designs,
// bilinear then reshape those matrices, and the output count decides which form is returned. Zeros
// and numerator are not read back from the matrices: buttzeros and buttnum rebuild them from band
// type, pole count and centre frequency, so these three must match the transformed system.
struct Constants
{
    rindle::Constant wnSize{"Wn must be a one or two element vector."};
    rindle::Constant tooMany{"Too many input arguments."};
    rindle::Constant analogFlag{"Analog flag must be either 'z' or 's'."};
    rindle::Constant digitalRange{"The cutoff frequencies must be within the interval of (0,1)."};
    rindle::Constant analogRange{"The cutoff frequencies must be greater than zero."};
    rindle::Constant optionString{
        "Option string must be one of 'high', 'stop', 'low', 'bandpass', 'z' or 's'."};
    rindle::Constant filterType{"Filter type must be one of 'high', 'stop', 'low', or 'bandpass'."};
    rindle::Constant lowSize{"For the 'low' filter option, Wn must have 1 element."};
    rindle::Constant bandpassSize{"For the 'bandpass' filter option, Wn must have 2 elements."};
    rindle::Constant highSize{"For the 'high' filter option, Wn must have 1 element."};
    rindle::Constant stopSize{"For the 'stop' filter option, Wn must have 2 elements."};
    rindle::Constant orderTooLarge{"Filter order too large."};
    rindle::Constant badQ{"Q must be a positive number."};
};
rindle::ModuleConstants<Constants> constants;

// iirchk holds Low and High to one frequency and BandPass and Stop to two. The later steps rely on
// that when they read u(1) and u(2).
enum BandType { Low = 1, BandPass = 2, High = 3, Stop = 4 };

// The result of iirchk. btype and analog are meaningful only while msg is null, so the caller
// tests msg before it uses them.
struct Check
{
    int btype = Low;
    bool analog = false;
    // Points at one of the module's message constants and is not owned here; null means the
    // parameters passed.
    const Array* msg = nullptr;
};

// Null and non-text options become text that matches no option name, so they end in the ordinary
// option errors of iirchk instead of failing here.
std::string loweredText(const Array* a)
{
    if (!a || !a->isChar())
        return std::string();
    return lower(*a).toString();
}

// The parameter check: band type and analog flag from Wn and the options.
Check iirchk(const Array& Wn, std::vector<const Array*> options)
{
    // The first failing test wins. The order matters: the domain flag has to be known before the
    // range tests, and the band type before the size tests.
    Check c;
    const int wnCount = Wn.numel();
    if (wnCount == 1)
        c.btype = Low;
    else if (wnCount == 2)
        c.btype = BandPass;
    else {
        c.msg = &*constants->wnSize;
        return c;
    }
    const std::size_t given = options.size();
    if (given > 2) {
        c.msg = &*constants->tooMany;
        return c;
    }
    // Only the last option can be the domain flag. With ('high', 's') the flag is removed and
    // 'high' is left for the type test; a single 'high' is no flag and stays in the list. With two
    // options the last one must be a flag, hence the error.
    if (!options.empty()) {
        const std::string last = loweredText(options.back());
        if (last == "s") {
            c.analog = true;
            options.pop_back();
        } else if (last == "z") {
            c.analog = false;
            options.pop_back();
        } else if (given == 2) {
            c.msg = &*constants->analogFlag;
            return c;
        }
    }
    // Digital frequencies are fractions of the Nyquist rate. Both ends are excluded because the
    // tangent in the prewarping gives 0 at 0 and has its pole at 1.
    if (!c.analog && isTrue(any((Wn <= 0.0) | (Wn >= 1.0)))) {
        c.msg = &*constants->digitalRange;
        return c;
    }
    if (c.analog && isTrue(any(Wn <= 0.0))) {
        c.msg = &*constants->analogRange;
        return c;
    }
    // At most one option is left here. Without one, the type derived from the count of Wn stands.
    if (options.size() == 1) {
        const std::string type = loweredText(options.front());
        if (type == "low")
            c.btype = Low;
        else if (type == "bandpass")
            c.btype = BandPass;
        else if (type == "high")
            c.btype = High;
        else if (type == "stop")
            c.btype = Stop;
        else {
            // A lone unknown option could have been meant as type or flag, so its message lists
            // both kinds; after a flag was removed only a type can be wrong.
            c.msg = given == 1 ? &*constants->optionString : &*constants->filterType;
            return c;
        }
    }
    // An explicit type can contradict the count of Wn, for example 'stop' with one frequency. A
    // type derived from the count passes.
    if (c.btype == Low && wnCount != 1)
        c.msg = &*constants->lowSize;
    else if (c.btype == BandPass && wnCount != 2)
        c.msg = &*constants->bandpassSize;
    else if (c.btype == High && wnCount != 1)
        c.msg = &*constants->highSize;
    else if (c.btype == Stop && wnCount != 2)
        c.msg = &*constants->stopSize;
    return c;
}

// The analogue low-pass prototype of order n with every section's Q scaled so that the
// sections' Qs multiply to Q (even orders). A scaled Q below 0.5 leaves no conjugate pair: the
// section then gets the two real roots of its own quadratic, which keeps its Q.
std::vector<Complex> buttap(int n, double Q, double& k)
{
    std::vector<Complex> upper;
    // Odd steps o below n give angles between 90 and 180 degrees, the upper left quarter of the
    // unit circle. For n = 4 they are 112.5 and 157.5 degrees. The conjugates are added below.
    for (int o = 1; o <= n - 1; o += 2)
        upper.push_back(std::exp(Complex(0.0, pi * o / (2.0 * n) + pi / 2)));
    std::vector<Complex> p;
    const int m = n / 2;
    for (const Complex& pj : upper) {
        if (n > 1) {
            // The section Qs of an even-order Butterworth filter multiply to 0.7071. Taking the
            // m-th root of both the old and the new product gives one factor for all m sections.
            const double Qold = std::pow(0.5 * std::sqrt(2.0), 1.0 / m);
            const double Qnew = std::pow(Q, 1.0 / m);
            // b is the sum of the section's two poles, whose product stays 1, so the section Q is
            // -1/b. For n = 2 and Q = 0.25, b is -4 and disc is -3, giving the real poles -0.268
            // and -3.732, which still multiply to 1.
            const double b = 2 * pj.real() * Qold / Qnew;
            const double disc = 1 - b * b / 4;
            if (disc >= 0) {
                const Complex q(b / 2, std::sqrt(disc));
                p.push_back(q);
                p.push_back(std::conj(q));
            } else {
                p.push_back(b / 2 + std::sqrt(-disc));
                p.push_back(b / 2 - std::sqrt(-disc));
            }
        } else {
            p.push_back(pj);
            p.push_back(std::conj(pj));
        }
    }
    // The real pole goes last. zp2ss looks for it at the end of an odd list, and the section
    // choice in butterQ counts on pairs filling the places before it.
    if (n % 2 == 1)
        p.push_back(-1.0);
    // The product of the negated poles gives the prototype unit gain at zero frequency. Each
    // section contributes 1, so the same k still holds after butterQ keeps a single section.
    Complex g = 1.0;
    for (const Complex& pj : p)
        g *= -pj;
    k = g.real();
    return p;
}

// Zero-pole (no zeros) to state space: the real pole first, then one second-order block per
// pair, connected in series, as the published conversion does.
void zp2ss(const std::vector<Complex>& p, double k, Array& a, Array& b, Array& c, Array& d)
{
    std::size_t np = p.size();
    // These are the matrices of a plain wire: no states and a feed-through of 1. The empty b and c
    // have matching shapes so that the first block can be joined like any later one.
    a = Array();
    b = zeros(0.0, 1.0);
    c = zeros(1.0, 0.0);
    d = Array(1.0);
    if (np % 2 == 1) {
        a = Array(p[np - 1].real());
        b = Array(1.0);
        c = Array(1.0);
        d = Array(0.0);
        --np;
    }
    for (std::size_t i = 0; i + 1 < np; i += 2) {
        const Complex s = p[i] + p[i + 1], q = p[i] * p[i + 1];
        const double den2 = -s.real(), den3 = q.real();
        // The states are scaled by the geometric mean of the pole magnitudes to balance the
        // block's matrix. The same t is applied to a1, b1 and c1, so the transfer function does
        // not change.
        double wn = std::sqrt(std::abs(p[i]) * std::abs(p[i + 1]));
        if (wn == 0.0)
            wn = 1.0;
        const Array t = matrix({{1.0, 0.0}, {0.0, 1.0 / wn}});
        const Array a1 = mldivide(t, matrix({{-den2, -den3}, {1.0, 0.0}}) * t);
        const Array b1 = mldivide(t, column({1.0, 0.0}));
        const Array c1 = row({0.0, 1.0}) * t;
        const Array d1(0.0);
        const int ma1 = a.rows(), na2 = a1.cols();
        // Series connection: the output of the chain so far drives the new block through b1 * c.
        // The old rows get zeros on the right because nothing feeds back.
        a = vertcat(horzcat(a, zeros(ma1, na2)), horzcat(b1 * c, a1));
        // b must be extended before d is updated, since the input reaches the new block through
        // the old feed-through. After the first block d is 0, so later blocks see the input only
        // through their predecessors.
        b = vertcat(b, b1 * d);
        c = horzcat(d1 * c, c1);
        d = d1 * d;
    }
    c = c * Array(k);
    d = d * Array(k);
}

// Multiplies out the product of (s - x) over the roots, highest power first. The roots 2 and 3
// give 1, -5, 6; an empty list gives 1.
Array polyFromRoots(const std::vector<Complex>& r)
{
    std::vector<Complex> v{1.0};
    for (const Complex& x : r) {
        v.push_back(0.0);
        // Runs from the end so that v[i - 1] still holds the coefficient from before this root.
        for (std::size_t i = v.size() - 1; i > 0; --i)
            v[i] -= x * v[i - 1];
    }
    Array out = zeros(1, static_cast<int>(v.size()));
    Array im = zeros(1, static_cast<int>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) {
        out(static_cast<int>(i) + 1) = v[i].real();
        im(static_cast<int>(i) + 1) = v[i].imag();
    }
    return complex(out, im);
}

// The exact zeros of order m (m poles of the prototype).
std::vector<Complex> buttzeros(int btype, int m, double Wn, bool analog)
{
    std::vector<Complex> z;
    // Undoes the prewarping: Wn arrives as 4 tan(w / 2), with 4 being 2 * fs in butterQ. A digital
    // Wn of 0.5 became 4 there and gives pi / 2 here. A change of fs must reach this 4 and the one
    // in buttnum.
    const double w0 = 2 * std::atan2(Wn, 4.0);
    auto repeat = [&](Complex v, int count) {
        z.insert(z.end(), static_cast<std::size_t>(count), v);
    };
    if (analog) {
        if (btype == BandPass || btype == High)
            repeat(0.0, m);
        else if (btype == Stop)
            for (int j = 0; j < 2 * m; ++j)
                z.push_back(Complex(0.0, Wn * (j % 2 == 0 ? 1 : -1)));
    } else {
        if (btype == Low)
            repeat(-1.0, m);
        else if (btype == BandPass) {
            repeat(1.0, m);
            repeat(-1.0, m);
        } else if (btype == High)
            repeat(1.0, m);
        else
            for (int j = 0; j < 2 * m; ++j)
                z.push_back(std::exp(Complex(0.0, w0 * (j % 2 == 0 ? 1 : -1))));
    }
    return z;
}

// The exact numerator of order m for the denominator den, scaled to the design's unit gain.
Array buttnum(int btype, int m, double Wn, bool analog, const Array& den)
{
    if (analog) {
        Array num;
        Array at;
        switch (btype) {
        case Low:
            num = horzcat(zeros(1, m), Array(std::pow(double(m), -m)));
            at = Array(0.0);
            break;
        case BandPass:
            num = horzcat(zeros(1, m), Array(1.0), zeros(1, m));
            // The centre frequency, where a band-pass has its unit gain; low-pass and band-stop
            // are scaled at frequency 0 instead.
            at = Array(Complex(0.0, -Wn));
            break;
        case High:
            num = horzcat(Array(1.0), zeros(1, m));
            // A high-pass has its unit gain at infinite frequency, where only the leading
            // coefficients count.
            return num * (den(1) / num(1));
        default:
            num = real(polyFromRoots(buttzeros(Stop, m, Wn, true)));
            at = Array(0.0);
            break;
        }
        return real(num * rdivide(polyval(den, at), polyval(num, at)));
    }
    // The digital frequency of unit gain: 0 for low-pass and band-stop, the centre for band-pass
    // and pi for high-pass.
    double w = 0.0;
    if (btype == BandPass)
        w = 2 * std::atan2(Wn, 4.0);
    else if (btype == High)
        w = pi;
    const Array num = polyFromRoots(buttzeros(btype, m, Wn, false));
    // kern holds the powers of exp(-jw), so its products with den and num are their responses at
    // w. Their ratio scales the gain there to 1.
    const Array kern = exp(Array(Complex(0.0, -w)) * colon(0.0, double(num.numel() - 1)));
    return real(num * ((kern * den.transpose()) / (kern * num.transpose())));
}

void butterQ(rindle::Call& call)
{
    call.line(1);
    const Array& nret = call.input(1, "nret");
    const Array& nIn = call.input(2, "n");
    Array Wn = call.input(3, "Wn");
    const std::vector<const Array*> options = call.inputsFrom(5);

    call.line(2);
    const Check chk = iirchk(Wn, options);
    if (chk.msg)
        error(*chk.msg);
    const int btype = chk.btype;
    const bool analog = chk.analog;

    call.line(3);
    if (isTrue(nIn > 500.0))
        error(*constants->orderTooLarge);
    const int n = static_cast<int>(nIn.scalar());
    // An order of 1 has only the real pole and nothing to scale, so Q is not read at all in that
    // case.
    const double Q = n > 1 ? call.input(4, "Q").scalar() : 0.0;
    // Each section's Q is scaled by a root of Q: none exists for Q <= 0, and the poles would be
    // NaN.
    if (n > 1 && !(Q > 0.0 && std::isfinite(Q)))
        error(*constants->badQ);

    call.line(4);
    double fs = 2;
    // Prewarping for the bilinear transform below, which must get the same fs so that the band
    // edges land on the requested frequencies.
    Array u = analog ? Wn : Array(2 * fs) * tan(Array(pi) * Wn / Array(fs));

    call.line(5);
    Array Bw;
    if (btype == Low || btype == High)
        Wn = u;
    else {
        Bw = u(2) - u(1);
        // The centre is the geometric mean of the edges: analogue edges 1 and 4 give a width of 3
        // and a centre of 2.
        Wn = sqrt(u(1) * u(2));
    }

    call.line(6);
    double k = 1.0;
    std::vector<Complex> p = buttap(n, Q, k);

    call.line(7);
    const double sel = nret.scalar();
    if (sel != 0) {
        Array P = zeros(1, static_cast<int>(p.size()));
        for (std::size_t i = 0; i < p.size(); ++i)
            P(static_cast<int>(i) + 1) = Array(p[i]);
        const Array poles = P;
        Array kept;
        // For odd n the last section is the real pole alone. With n = 5, section 3 takes pole 5
        // and section 2 takes poles 3 and 4.
        if (2 * sel == n + 1)
            kept = poles(end);
        else
            kept = poles(row({2 * sel - 1, 2 * sel})); // the run time's index check
        p.clear();
        for (int i = 1; i <= kept.numel(); ++i)
            p.push_back(kept.complexValue(i));
    }
    // The zeros follow from the poles kept, not from n: one section of a higher order has m of 1
    // or 2.
    const int m = static_cast<int>(p.size());

    call.line(8);
    Array a, b, c, d;
    zp2ss(p, k, a, b, c, d);

    call.line(9);
    std::vector<Array> t;
    switch (btype) {
    case Low:
        t = feval("lp2lp", 4, {a, b, c, d, Wn});
        break;
    case BandPass:
        t = feval("lp2bp", 4, {a, b, c, d, Wn, Bw});
        break;
    case High:
        t = feval("lp2hp", 4, {a, b, c, d, Wn});
        break;
    default:
        t = feval("lp2bs", 4, {a, b, c, d, Wn, Bw});
        break;
    }
    a = t[0], b = t[1], c = t[2], d = t[3];

    call.line(10);
    if (!analog) {
        t = feval("bilinear", 4, {a, b, c, d, Array(fs)});
        a = t[0], b = t[1], c = t[2], d = t[3];
    }

    call.line(11);
    const double wn = Wn.scalar();
    if (call.nargout() == 4) {
        call.output(1) = a;
        call.output(2) = b;
        call.output(3) = c;
        call.output(4) = d;
    } else if (call.nargout() == 3) {
        const Array den = real(poly(a));
        const Array num = buttnum(btype, m, wn, analog, den);
        const std::vector<Complex> zs = buttzeros(btype, m, wn, analog);
        // num = kz * poly(z): kz is its coefficient at the degree of the zeros
        const int first = num.numel() - static_cast<int>(zs.size());
        Array z = zeros(static_cast<int>(zs.size()), 1);
        for (std::size_t i = 0; i < zs.size(); ++i)
            z(static_cast<int>(i) + 1) = Array(zs[i]);
        call.output(1) = z;
        call.output(2) = eig(a);
        call.output(3) = num(first);
    } else {
        const Array den = real(poly(a));
        call.output(1) = buttnum(btype, m, wn, analog, den);
        call.output(2) = den;
    }
}

} // namespace

RINDLE_BODY(butterQ, butterQ, &constants);
