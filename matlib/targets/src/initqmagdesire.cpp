// [XF, XXov_out, xf] = initqmagdesire(x, XOVERFREQ, SRATE, Xov, MaxODelay, FFTSize): per
// speaker, the dB magnitude of its assembled full-range response less that of the ideal sum of
// the crossover filters, from DC to half the sample rate; the linear crossover magnitude over
// the whole transform; and the assembled responses. The second input is not used.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant defaultFFTSize{Array(8192.0)};
    rindle::Constant invalidSpeakers{"Invalid number of speakers"};
};
rindle::ModuleConstants<Constants> constants;

// 20 log10 of a magnitude, exact zeros taken as eps, bins DC to half the sample rate.
Array halfSpectrumDb(Array magnitude, int FFTSize)
{
    magnitude(magnitude == 0.0) = eps;
    magnitude = 20.0 * log10(magnitude);
    return magnitude(span(1, FFTSize / 2 + 1), all);
}

void initqmagdesire(rindle::Call& call)
{
    call.line(1);
    error(nargchk(5, 6, call.nargin()));
    Array x = call.input(1, "x");
    const Array& SRATE = call.input(3, "SRATE");
    const Array& Xov = call.input(4, "Xov");
    Array MaxODelay = call.input(5, "MaxODelay");

    call.line(2);
    const Array WAY(static_cast<double>(Xov.cols()));
    const Array SPEAKERS = Array(static_cast<double>(x.cols())) / WAY;
    if (!isTrue(mlfIsint(&SPEAKERS)))
        error(*constants->invalidSpeakers);

    call.line(3);
    x = mlfArrangesorder(&x, &SPEAKERS, &WAY);

    call.line(4);
    MaxODelay = round(MaxODelay * SRATE / 1000.0);

    call.line(5);
    const Array xf = mlfMakefull_int(nullptr, &x, &Xov, &MaxODelay, &SRATE);

    call.line(6);
    const Array FFTSize =
        call.nargin() == 6 ? call.input(6, "FFTSize") : *constants->defaultFFTSize;
    const int fftSize = FFTSize.toInt();

    call.line(7);
    Array XF = halfSpectrumDb(abs(fft(xf, FFTSize, 1)), fftSize);

    call.line(8);
    const Array rowSums = sum(Xov, 2);
    const Array reference = isTrue(rowSums == Xov(all, 1) * WAY) ? Xov(all, 1) : rowSums;
    const Array XXov = abs(fft(reference, FFTSize, 1));

    call.line(9);
    const Array XXovDb = halfSpectrumDb(XXov, fftSize);

    call.line(10);
    XF = XF - repmat(XXovDb, 1, SPEAKERS);

    call.output(1) = XF;
    call.output(2) = XXov;
    call.output(3) = xf;
}

} // namespace

RINDLE_BODY(initqmagdesire, initqmagdesire, &constants);
