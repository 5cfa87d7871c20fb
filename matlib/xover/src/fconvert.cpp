// [y, data] = fconvert(x, SRATE, xov_point): responses sampled at 48000 Hz raised to 96000 Hz.
// Upsampled by two through a linear-phase low-pass; the new upper band is filled with the
// matching high-pass, delayed and scaled to continue each response's level, delay and polarity
// at the crossover point. 96000 Hz passes through unchanged. data holds the filters for reuse.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <cmath>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant GAIN_LIMIT{-30.0};
    rindle::Constant XOV_ATTEN{80.0};
    rindle::Constant XOV_WIDTH{0.0005};
    rindle::Constant ALPHA{1.0};
    rindle::Constant OUT_RATE{96000.0};
    rindle::Constant IN_RATE{48000.0};
    rindle::Constant notNormalised{"Please enter xov_point in normalised frequency"};
    rindle::Constant invalidRate{"Invalid sample rate"};
    rindle::Constant aboveInputBand{
        "xov_point should not lie above 0.5, the upper edge of the 48000 Hz input"};
};
rindle::ModuleConstants<Constants> constants;

// The full linear convolution of every column of a with the single-column filter b.
Array filt(const Array& a, const Array& b)
{
    const int ra = a.rows(), lb = b.numel();
    const int n = ra + lb - 1;
    const Array nfft = power(Array(2.0), nextpow2(Array(double(n))));
    const Array B = fft(b(all), nfft);
    Array y = zeros(n, a.cols());
    for (int j = 1; j <= a.cols(); ++j) {
        const Array Y = real(ifft(times(fft(a(all, j), nfft), B)));
        y(all, j) = Y(span(1, n));
    }
    return y;
}

void fconvert(rindle::Call& call)
{
    call.line(1);
    error(nargchk(2, 3, call.nargin()));
    Array x = call.input(1, "x");
    const Array& second = call.input(2, "SRATE");
    bool supplied = false;
    Array SRATE, xov_point, FF, data;

    call.line(2);
    if (call.nargin() == 2 && isstruct(second)) {
        supplied = true;
        data = second;
        SRATE = second.field("SRATE");
        xov_point = second.field("xov_point");
        FF = second.field("FF");
    } else if (call.nargin() == 2) {
        SRATE = second;
        xov_point = (SRATE / Array(2.0)) / *constants->IN_RATE;
    } else {
        SRATE = second;
        xov_point = call.input(3, "xov_point");
    }

    call.line(3);
    if (isTrue(xov_point > 1.0))
        error(*constants->notNormalised);

    call.line(4);
    if (isTrue(SRATE == *constants->OUT_RATE)) {
        call.output(1) = x;
        if (supplied)
            call.output(2) = data;
        return;
    }
    call.line(5);
    if (!isTrue(SRATE == *constants->IN_RATE))
        error(*constants->invalidRate);
    // Above 0.5 the band analysed around the crossover is empty and nothing would be extended.
    if (isTrue(xov_point > 0.5))
        error(*constants->aboveInputBand);

    call.line(6);
    if (x.rows() == 1)
        x = x.transpose();

    call.line(7);
    if (!supplied)
        FF = mlfLinxover(&xov_point, &*constants->XOV_ATTEN, &*constants->XOV_WIDTH, nullptr);
    const Array lp2 = FF(all, 1), hp2 = FF(all, 2);
    const int DEL2 = lp2.numel() / 2;

    call.line(8);
    const int lx = x.rows(), c = x.cols();
    Array x2 = zeros(2 * lx, c);
    x2(span(1, 2, 2 * lx - 1), all) = x;

    call.line(9);
    x2 = filt(x2, lp2);
    const int N = x2.rows();

    call.line(10);
    const Array X = fft(x, Array(double(lx)), 1);
    const double xov = xov_point.scalar(), alpha = constants->ALPHA->scalar();
    const int rgn1 = static_cast<int>(std::round(lx * alpha * xov));
    const int rgn2 = static_cast<int>(std::round(lx * std::min(0.5, xov / alpha)));

    call.line(11);
    const Array XDduw = diff(unwrap(angle(X)), 1, 1);
    const Array XDmag = abs(X);

    call.line(12);
    Array XD2 = feval1("remlin", unwrap(angle(X(span(1, rgn2), all))));
    XD2 = XD2(span(rgn1, end), all);

    call.line(13);
    const Span band = span(rgn1, rgn2);
    const Array groupDelay = Array(-lx / (2 * pi)) * XDduw(band, all);
    const Array d = max(Array(0.0), round(Array(2.0) * mean(groupDelay, 1)));

    call.line(14);
    const Array quarter(pi / 2), turn(2 * pi), threeQuarters(3 * pi / 2);
    // The residual phase is averaged over the band rows of each column, as level and delay
    // are: averaged across the columns of a one-bin band, every response would take one
    // common polarity.
    const Array gny = times(mean(XDmag(band, all), 1),
                            sign(quarter - mod(mod(mean(XD2, 1), turn), threeQuarters)));

    call.line(15);
    Array hx = zeros(N, c);
    const Array range = feval1("fextents", x);
    const std::vector<Array> normalised = feval("pnorm", 2, {x, range});
    const Array& sn = normalised[1];
    const double limit = std::pow(10.0, constants->GAIN_LIMIT->scalar() / 20);
    const Array rowsN{double(N)};
    for (int j = 1; j <= c; ++j) {
        const double g = gny.value(j);
        if (std::abs(g / sn.value(sn.numel() == 1 ? 1 : j)) > limit) {
            const Array z = vertcat(zeros(d.value(j), 1.0), hp2) * Array(g);
            hx(all, j) = mlfZpad(&z, &rowsN);
        }
    }

    call.line(16);
    const Array y_almost = hx + x2;
    const Array trimmed = y_almost(span(DEL2 + 1, N - DEL2), all);
    const Array q = Array(2.0) * SRATE;
    call.output(1) = mlfSresample(nullptr, &trimmed, &*constants->OUT_RATE, &q, nullptr, nullptr);

    call.line(17);
    if (call.nargout() > 1)
        call.output(2) = makeStruct({{"FF", FF}, {"SRATE", SRATE}, {"xov_point", xov_point}});
}

} // namespace

RINDLE_BODY(fconvert, fconvert, &constants);
