// b = firrc(nb, Fs, Qs, Gs, gd): one FIR filter of nb taps for a set of equaliser bands (centres
// Fs, 1 = half the sample rate; qualities Qs; gains Gs in dB). Each band adds a raised-cosine
// bump on a log-frequency axis to the log magnitude; the impulse response comes from the
// cepstrum with a smooth window set by the delay gd and is cut to nb taps around gd.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant badLengths{"Fs, Qs, Gs must be vectors of the same length"};
    rindle::Constant badFs{"Fs must contain entries between 0 and 1.0"};
    rindle::Constant badDelay{"gd must be an integer from 1 to %d"};
};
rindle::ModuleConstants<Constants> constants;

void firrc(rindle::Call& call)
{
    call.line(1);
    error(nargchk(5, 5, call.nargin()));
    const Array& nb = call.input(1, "nb");
    const Array& Fs = call.input(2, "Fs");
    const Array& Qs = call.input(3, "Qs");
    const Array& Gs = call.input(4, "Gs");
    const Array& gd = call.input(5, "gd");

    call.line(2);
    const int c = Fs.cols();
    const int N = length(Fs);
    if (numel(Fs) != N || numel(Qs) != N || numel(Gs) != N)
        error(*constants->badLengths);

    call.line(3);
    if (isTrue(max(Fs) > 1.0) || isTrue(min(Fs) < 0.0))
        error(*constants->badFs);

    call.line(4);
    const Array nfft = power(2.0, nextpow2(nb) + 1.0);
    const int half = (nfft / 2.0).toInt();
    Array frlog = zeros(1.0, nfft);
    const Array freqbin = 2.0 / nfft;

    // The window below and the cut of the response index outside their arrays for any other
    // delay.
    if (numel(gd) != 1 || !isTrue(gd == round(gd)) || isTrue(gd < 1.0) || isTrue(gd > half))
        errorFormatted(*constants->badDelay, {Array(half)});

    call.line(5);
    for (int i = 1; i <= N; ++i) {
        const Array alpha = 0.5 * (1.0 / Qs(i) + sqrt(1.0 / power(Qs(i), 2.0) + 4.0));
        const Array alpha2 = power(alpha, 2.0);
        const Array iMin = min(fix(rdivide(rdivide(Fs(i), alpha2), freqbin)) + 1.0, nb);
        const Array iMax = min(fix(rdivide(times(Fs(i), alpha2), freqbin)) - 1.0, nb);
        const Array K = log10(rdivide(Fs(i), freqbin));
        const Array A = M_PI / (2.0 * log10(alpha));
        Array bandfilt = zeros(1.0, nfft);
        const Array k = colon(iMin, iMax);
        if (!k.isEmpty())
            bandfilt(k) = (1.0 + cos(times(A, K - log10(k)))) / 2.0;
        frlog = frlog + times(Gs(i), bandfilt);
    }

    call.line(6);
    frlog(span(half + 2, nfft.toInt())) = frlog(span(half, -1, 2));

    call.line(7);
    frlog = std::log(10.0) * frlog / 20.0;

    call.line(8);
    const int g = gd.toInt(), n = nfft.toInt();
    Array win = zeros(1.0, nfft);
    win(span(n - g, n)) = 1.0 - cos(colon(0.0, g) * M_PI / (2.0 * g));
    win(span(1, g)) = 1.0 - cos(colon(g, 2.0 * g - 1.0) * M_PI / (2.0 * g));
    win(span(g, half + g)) = 1.0 + cos(colon(0.0, half) * M_PI / half);

    call.line(9);
    frlog = conj(ifft(times(win, fft(frlog))));
    const Array fr = exp(frlog);

    call.line(10);
    Array s = ones(1.0, nfft);
    s(span(2, 2, n)) = -1.0;
    Array b = real(ifft(times(s, fr)));

    call.line(11);
    b = b(span(half - g + 1, half - g + nb.toInt()));

    call.line(12);
    call.output(1) = c == 1 ? b.transpose() : b;
}

} // namespace

RINDLE_BODY(firrc, firrc, &constants);
