// [y, err] = preprocess(x_ppinit, ppinfo, DeverbMethod, Smoothness): the responses prepared by
// initpreprocess smoothed and de-reverberated: every band's cepstrum multiplied by a lifter
// ("sinc", "cheby" or "rcos") whose length follows the smoothness (0 .. 1), taken back to the
// time domain (with the excess phase put back for minimum-phase records) and the bands
// re-formed. Smoothness 0 returns the prepared responses. Columns come back in the caller's
// order.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <cmath>

namespace {

using namespace numrt;

// Reworks stored band cepstra into finished responses. The cepstra, lengths, filters and flags
// arrive in ppinfo, a cell array read by position, so its layout must match what this code
// indexes. An empty or zero smoothness goes straight to the prepared samples. Otherwise the
// smoothness sets one window size, the lifters are built once for the band lengths, and then each
// driver's bands are liftered, inverted, trimmed and joined. Both routes meet at the optional
// column reordering.
struct Constants
{
    rindle::Constant tag{"InitPreProcessV2.2"};
    rindle::Constant noMatch{"Dont have matching InitPreProcess"};
    rindle::Constant outOfRange{"Smoothness value should be between 0 and 1"};
    rindle::Constant unknownWindow{"Unknown window option"};
    rindle::Constant sinc{"sinc"};
    rindle::Constant cheby{"cheby"};
    rindle::Constant rcos{"rcos"};
    rindle::Constant minimumSize{20.0};
    // The m argument of the lifters. At a window size of 20, m = 1 gives rcosdeverb 21 points and
    // m = 2 gives it 41, while sincdeverb averages 21 bins and 11.
    rindle::Constant bandOne{1.0};
    rindle::Constant otherBands{2.0};
};
rindle::ModuleConstants<Constants> constants;

// S' = 0.993 ln(1 + 5000 S) / ln(5001): steep near 0, 0.993 at 1.
void ConvertSmoothness(rindle::Call& call)
{
    call.line(1);
    const Array& S = call.input(1, "S");
    // S = 0.5 gives 0.993 * 7.8244 / 8.5174 = 0.912. The factor 0.993 keeps 1 - S' at 0.007 or
    // more for S up to 1, so the sinc size 2 / (1 - S') stays finite, at most about 286.
    call.output(1) = 0.993 * log(1.0 + 5000.0 * S) / std::log(5001.0);
}

using Lifter = Array (*)(const Array* x, const Array* m, const Array* wlen);

// These wrappers give functions of three and four inputs one signature, so a lifter is chosen once
// and called through a pointer. The null leaves out the optional last input.
Array sincLifter(const Array* x, const Array* m, const Array* wlen)
{
    return mlfSincdeverb(x, m, wlen, nullptr);
}
Array chebyLifter(const Array* x, const Array* m, const Array* wlen)
{
    return mlfChebydeverb(x, m, wlen, nullptr);
}
Array rcosLifter(const Array* x, const Array* m, const Array* wlen)
{
    return mlfRcosdeverb(x, m, wlen);
}

void preprocess(rindle::Call& call)
{
    call.line(1);
    error(nargchk(4, 4, call.nargin()));
    const Array& x_ppinit = call.input(1, "x_ppinit");
    const Array& ppinfo = call.input(2, "ppinfo");
    const Array& DeverbMethod = call.input(3, "DeverbMethod");
    const Array& Smoothness = call.input(4, "Smoothness");
    const Array& SPEAKERS = ppinfo.content(9);
    const Array& WAY = ppinfo.content(10);
    const Array& N = ppinfo.content(12);
    const Array& FLAGS = ppinfo.content(13);
    const double MINPH = FLAGS.value(1), DOARRANGE = FLAGS.value(2);

    Array y;
    call.line(2);
    // This route still needs cells 9, 10, 12 and 13 of ppinfo, but not the cepstra.
    if (Smoothness.isEmpty() || isTrue(Smoothness == 0.0)) {
        y = x_ppinit(span(1, N.toInt()), all);
    } else {
        call.line(3);
        const Array& tag = ppinfo.content(1);
        const Array& y_sub_cep = ppinfo.content(3);
        const Array& ND = ppinfo.content(4);
        const Array& InitialOffset = ppinfo.content(5);
        const Array& len = ppinfo.content(7);
        // Starts from the stored array; the driver loop then overwrites columns 1 to WAY *
        // SPEAKERS.
        y = ppinfo.content(8);
        const Array& filterbag = ppinfo.content(11);
        const Array& argDXY = ppinfo.content(14);
        const Array Nlarge(static_cast<double>(y_sub_cep.content(1).content(1).numel()));
        const int LOGBAND = y_sub_cep.content(1).numel();

        call.line(4);
        if (!isTrue(strcmp(tag, *constants->tag)))
            error(*constants->noMatch);

        call.line(5);
        if (isTrue(Smoothness > 1.0) || isTrue(Smoothness < 0.0))
            error(*constants->outOfRange);

        call.line(6);
        const Array Sp =
            rindle::callLocal(rindle::LocalId::preprocess_ConvertSmoothness, 1, {&Smoothness})
                .at(0);

        call.line(7);
        // Lower case makes the method name case-insensitive.
        const Array method = lower(DeverbMethod);
        Array windowsize;
        Lifter lifter = nullptr;
        if (isTrue(strcmp(method, *constants->sinc))) {
            // The sinc size counts bins to average and grows with smoothness, whereas the other
            // two sizes are lifter lengths and shrink. At S = 0.5 and N = 2048 they are 22.78 and
            // 179.79.
            windowsize = 2.0 / (1.0 - Sp);
            lifter = sincLifter;
        } else if (isTrue(strcmp(method, *constants->cheby))) {
            windowsize = (1.0 - Sp) * N;
            lifter = chebyLifter;
        } else if (isTrue(strcmp(method, *constants->rcos))) {
            windowsize = (1.0 - Sp) * N;
            lifter = rcosLifter;
        } else {
            error(*constants->unknownWindow);
        }
        // For sinc this floor holds up to a smoothness of about 0.45, so lower non-zero values all
        // smooth alike.
        windowsize = max(windowsize, *constants->minimumSize);

        call.line(8);
        const Array ones1 = ones(Nlarge, 1.0);
        // Lifting a column of ones yields the lifter itself, ready to multiply each cepstrum of
        // that length.
        const Array W1 = lifter(&ones1, &*constants->bandOne, &windowsize);
        const int top = static_cast<int>(std::lround(std::log2(Nlarge.scalar())));
        // W2 is indexed by log2 of the band length. With Nlarge = 4096 and 5 bands, cells 7 to 12
        // are filled; the min keeps the lowest index at 1 or above.
        const int bottom = top - std::min(LOGBAND, top - 1);
        Array W2 = cell(1, top);
        for (int w = bottom; w <= top; ++w) {
            const Array onesW = ones(std::pow(2.0, w), 1.0);
            W2.content(w) = lifter(&onesW, &*constants->otherBands, &windowsize);
        }

        call.line(9);
        const int drivers = (WAY * SPEAKERS).toInt();
        const Array L = N + InitialOffset;
        Array hanning_wnd;
        for (int i = 1; i <= drivers; ++i) {
            if (MINPH != 0) {
                const Array points = 2.0 * L;
                const Array full = mlfHanning(&points, nullptr);
                const Array shift = L;
                // Rolling the 2L-point window by L brings its falling half to the front, giving a
                // fade-out over L samples.
                hanning_wnd = Array(mlfRoll(&full, &shift)(span(1, L.toInt())));
            }
            Array bands = cell(1, LOGBAND);
            for (int j = 1; j <= LOGBAND; ++j) {
                Array cep = y_sub_cep.content(i).content(j);
                if (j == 1) {
                    cep = times(cep, W1);
                } else {
                    // Band lengths must be powers of two within the range built above, or the
                    // lookup misses its lifter.
                    const int w = static_cast<int>(std::lround(std::log2(cep.numel())));
                    cep = times(cep, W2.content(w));
                }
                Array out = mlfIcceps(&cep, &ND.content(i).content(j), nullptr);
                if (MINPH != 0) {
                    const Array& phi = argDXY.content(i).content(j);
                    // Multiplying the spectrum by cos(phi) + i sin(phi) turns its phase by phi and
                    // leaves the magnitude alone.
                    out = real(ifft(times(fft(out), complex(cos(phi), sin(phi)))));
                }
                bands.content(j) = out(span(1, len.content(i).content(j).toInt()));
            }
            Array y_almost = mlfOctaveform(&bands, &filterbag, &L);
            if (MINPH != 0)
                y_almost = times(y_almost, hanning_wnd);
            const int offset = InitialOffset.toInt();
            // The bands were joined over N + InitialOffset samples, so skipping the offset leaves
            // exactly N rows.
            y(all, i) = y_almost(span(offset + 1, offset + N.toInt()));
        }
    }

    call.line(10);
    if (DOARRANGE != 0)
        y = mlfArrangesorder(&y, &SPEAKERS, &WAY);

    call.line(11);
    call.output(1) = y;
    // err is 0 on every normal return; bad arguments are reported through error() instead.
    call.output(2) = Array(0.0);
}

} // namespace

RINDLE_BODY(preprocess, preprocess, &constants);
// preprocess reaches this function by its LocalId, so it needs a registration of its own.
RINDLE_LOCAL_BODY(preprocess, ConvertSmoothness, ConvertSmoothness);
