// [w, msg] = gencoswin(window, n, sflag): the generalised cosine windows "hamming", "hann" and
// "blackman" of n points, sampled "symmetric" (the default) or "periodic" (n + 1 points with
// the last dropped); sflag may be abbreviated. The first half is evaluated and mirrored, so the
// window is exactly symmetric. A bad sampling flag comes back in msg with w empty, for the
// window function to raise.
//
// As in the toolbox of its day, hann here has zero end points; hanning does not use this
// helper. Blackman's first sample is forced to 0 (round-off would make it slightly negative).

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <cmath>
#include <string>

namespace {

double windowSample(const std::string& window, double x)
{
    if (window == "hann")
        return 0.5 - 0.5 * std::cos(2 * numrt::pi * x);
    if (window == "hamming")
        return 0.54 - 0.46 * std::cos(2 * numrt::pi * x);
    return 0.42 - 0.5 * std::cos(2 * numrt::pi * x) + 0.08 * std::cos(4 * numrt::pi * x);
}

// The n-point symmetric window: m = ceil(n/2) samples computed, then mirrored.
numrt::Array symmetricWindow(int n, const std::string& window)
{
    const int half = (n + 1) / 2;
    numrt::Array w = numrt::zeros(n, 1);
    double* out = w.mutableRealData();
    for (int k = 0; k < half; ++k) {
        const double v = windowSample(window, static_cast<double>(k) / (n - 1));
        out[k] = v;
        out[n - 1 - k] = v;
    }
    if (window == "blackman") {
        out[0] = 0;
        out[n - 1] = 0;
    }
    return w;
}

void gencoswin(rindle::Call& call)
{
    using namespace numrt;
    call.line(1);
    error(nargchk(2, 3, call.nargin()));
    const Array& windowName = call.input(1, "window");
    if (!windowName.isChar())
        error("Window name must be a string.");
    const std::string window = lower(windowName).toString();
    if (window != "hamming" && window != "hann" && window != "blackman")
        error("Unknown window '%s'.", windowName);

    call.line(14);
    Array trivialWindow, trivialwin;
    const Array n = mlfCheck_order(&trivialWindow, &trivialwin, &call.input(2, "n"));
    call.output(2) = Array("");
    if (isTrue(trivialwin)) {
        call.output(1) = trivialWindow;
        return;
    }

    call.line(18);
    std::string sflag = "symmetric";
    if (call.nargin() >= 3) {
        const Array& flag = call.input(3, "sflag");
        const Array allsflags = [] {
            Array c = cell(1, 2);
            c.content(1) = Array("symmetric");
            c.content(2) = Array("periodic");
            return c;
        }();
        const Array index =
            flag.isChar() && !flag.isEmpty() ? strmatch(lower(flag), allsflags) : Array();
        if (index.numel() != 1) {
            call.output(1) = Array();
            call.output(2) = Array("Sampling flag must be either 'symmetric' or 'periodic'.");
            return;
        }
        sflag = index.scalar() == 1 ? "symmetric" : "periodic";
    }

    call.line(30);
    const int points = n.toInt();
    if (sflag == "periodic") {
        Array full = symmetricWindow(points + 1, window);
        call.output(1) = Array(full(span(1, points)));
    } else {
        call.output(1) = symmetricWindow(points, window);
    }
}

} // namespace

RINDLE_BODY(gencoswin, gencoswin);
