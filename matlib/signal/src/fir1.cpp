// [b, a] = fir1(N, Wn[, ftype][, window][, 'noscale']): the window method. The ideal response
// of the bands Wn (0 < Wn < 1, 1 = half the sample rate) truncated to N + 1 taps, which is the
// least-squares design over bands without transition (firls), times the window (Hamming by
// default, of N + 1 points), as a row; a = 1.
//
// The rules of the toolbox of its day:
// - ftype "low", "high", "bandpass", "stop", "DC-0" or "DC-1" (any case, abbreviated); one
//   edge is a low-pass by default, two a band-pass; more edges alternate from a stop band
//   ("DC-0") unless "stop" or "DC-1" makes the first band a pass band.
// - An odd order whose last band is a pass band (high-pass, band-stop) is raised by one with a
//   warning; a window given for the old length is then refused.
// - Scaled ("scale", the default) so that the first pass band has gain 1 after windowing: at
//   DC when the first band passes, at half the sample rate when the first pass band reaches it,
//   otherwise at the centre of the first pass band.
// Unlike the old check (0 <= Wn <= 1), an edge at 0 or 1 is refused: it leaves a band of no
// width.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

struct Constants
{
    rindle::Constant filterTypes{[] {
        numrt::Array c = numrt::cell(1, 6);
        const char* names[] = {"LOW", "HIGH", "BANDPASS", "STOP", "DC-0", "DC-1"};
        for (int k = 0; k < 6; ++k)
            c.content(k + 1) = numrt::Array(names[k]);
        return c;
    }()};
    rindle::Constant scaleOptions{[] {
        numrt::Array c = numrt::cell(1, 2);
        c.content(1) = numrt::Array("NOSCALE");
        c.content(2) = numrt::Array("SCALE");
        return c;
    }()};
};
rindle::ModuleConstants<Constants> constants;

const numrt::Array* argument(const std::vector<const numrt::Array*>& rest, std::size_t k)
{
    static const numrt::Array none;
    return k < rest.size() && rest[k] ? rest[k] : &none;
}

void fir1(rindle::Call& call)
{
    using namespace numrt;
    call.line(1);
    error(nargchk(2, 5, call.nargin()));
    const Array& N = call.input(1, "N");
    const Array& Wn = call.input(2, "Wn");
    const std::vector<const Array*> rest = call.inputsFrom(3);

    call.line(4);
    if (Wn.isEmpty() || !(Wn.isNumeric() || Wn.isLogical()) || Wn.isComplex() || !Wn.isVector())
        error("The cutoff frequencies Wn must be a real vector.");
    std::string ftype;
    Array wind;
    Array scale("SCALE");
    if (rest.size() == 1) {
        const Array& a1 = *argument(rest, 0);
        if (a1.isChar() && !a1.isEmpty()) {
            const std::string s = upper(a1).toString();
            if (s == "SCALE" || s == "NOSCALE")
                scale = a1;
            else
                ftype = s;
        } else {
            wind = a1;
        }
    } else if (rest.size() == 2) {
        const Array& a1 = *argument(rest, 0);
        const Array& a2 = *argument(rest, 1);
        if (a1.isChar())
            ftype = upper(a1).toString();
        else
            wind = a1;
        if (a2.isChar())
            scale = a2;
        else
            wind = a2;
    } else if (rest.size() == 3) {
        const Array& a1 = *argument(rest, 0);
        if (!a1.isChar() && !a1.isEmpty())
            error("Unrecognized or ambiguous filter type specified.");
        ftype = upper(a1).toString();
        wind = *argument(rest, 1);
        scale = *argument(rest, 2);
    }

    call.line(40);
    if (ftype.empty())
        ftype = Wn.numel() == 1 ? "LOW" : "BANDPASS";
    const Array typeIndex = strmatch(Array(ftype), *constants->filterTypes);
    if (typeIndex.numel() != 1)
        error("Unrecognized or ambiguous filter type specified.");
    ftype = constants->filterTypes->content(typeIndex.toInt()).toString();
    const Array scaleIndex = scale.isChar() && !scale.isEmpty()
                                 ? strmatch(upper(scale), *constants->scaleOptions)
                                 : Array();
    if (scaleIndex.numel() != 1)
        error("Scaling option must be 'noscale' or 'scale'.");
    const bool scaling = scaleIndex.scalar() == 2;
    if (!wind.isEmpty() && (!(wind.isNumeric() || wind.isLogical()) || !wind.isVector()))
        error("The window specified must be a vector");
    if (wind.isComplex())
        error("The window must be real.");

    call.line(60);
    const int nedges = Wn.numel();
    for (int k = 1; k <= nedges; ++k)
        if (!(Wn.value(k) > 0 && Wn.value(k) < 1))
            error("Frequencies must fall in range between 0 and 1.");
    for (int k = 2; k <= nedges; ++k)
        if (Wn.value(k) < Wn.value(k - 1))
            error("Frequencies must be increasing");
    const int nbands = nedges + 1;
    if (nbands > 2 && ftype == "BANDPASS")
        ftype = "DC-0";
    if (ftype == "STOP")
        ftype = "DC-1";
    Array ff = zeros(1, 2 * nbands);
    for (int k = 0; k < nbands; ++k) {
        ff.mutableRealData()[2 * k] = k == 0 ? 0 : Wn.value(k);
        ff.mutableRealData()[2 * k + 1] = k == nbands - 1 ? 1 : Wn.value(k + 1);
    }

    call.line(80);
    const bool firstBand = ftype != "DC-0" && ftype != "HIGH";
    Array aa = zeros(1, 2 * nbands);
    for (int k = 0; k < nbands; ++k) {
        const double mag = (static_cast<int>(firstBand) + k) % 2;
        aa.mutableRealData()[2 * k] = mag;
        aa.mutableRealData()[2 * k + 1] = mag;
    }

    call.line(90);
    Array msg1, msg2;
    const Array fend(1.0);
    const Array order = mlfFirchk(&msg1, &msg2, &N, &fend, &aa, nullptr);
    if (!msg1.isEmpty())
        error(msg1.toString());
    if (!msg2.isEmpty())
        warning(msg2.toString());
    const int L = order.toInt() + 1;

    call.line(100);
    if (wind.isEmpty()) {
        const Array length(L);
        wind = mlfHamming(&length, nullptr);
    }
    if (wind.numel() != L)
        error("The window length must be the same as the filter length.");

    call.line(106);
    Array hh = mlfFirls(nullptr, &order, &ff, &aa, nullptr, nullptr);
    Array b = zeros(1, L);
    for (int k = 0; k < L; ++k)
        b.mutableRealData()[k] = hh.value(k + 1) * wind.value(k + 1);

    call.line(112);
    if (scaling) {
        double gain = 0;
        if (firstBand) {
            for (int k = 0; k < L; ++k)
                gain += b.value(k + 1);
        } else {
            const double f0 = ff.value(4) == 1 ? 1 : (ff.value(3) + ff.value(4)) / 2;
            std::complex<double> sum = 0;
            for (int k = 0; k < L; ++k)
                sum += std::polar(1.0, -pi * k * f0) * b.value(k + 1);
            gain = std::abs(sum);
        }
        for (int k = 0; k < L; ++k)
            b.mutableRealData()[k] /= gain;
    }
    call.output(1) = b;
    call.output(2) = Array(1.0);
}

} // namespace

RINDLE_BODY(fir1, fir1, &constants);
