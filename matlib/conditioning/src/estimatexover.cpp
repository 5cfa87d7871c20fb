// [XOV, Slope, Q, FExt] = estimatexover(x, SPEAKERS, SRATE): the existing crossovers of
// multi-way speakers estimated from their drivers' responses (smoothed with "cheby" at 0.7):
// each crossover lies, inside the overlap of the adjacent drivers' bands, where their power
// spectra come closest; its Q is its frequency over the overlap's width and its slope 6 dB
// over the band's half-width in octaves. FExt is [lowest, highest] frequency of the speaker.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace numrt;

// Turns a matrix of driver responses into one set of crossover figures shared by the speakers. The
// responses are cut after the latest peak, smoothed by way of initpreprocess, and reduced to band
// edges averaged over the speakers. Neighbouring edges bound a search region, the minimum of a
// difference spectrum inside it gives the crossover, and Q and slope follow from that position and
// the region's width. The indexing needs columns speaker by speaker, each running from its lowest
// driver to its highest.
struct Constants
{
    rindle::Constant cheby{"cheby"};
    rindle::Constant smoothness{0.7};
    rindle::Constant margin{600.0};
    rindle::Constant slopeConstant{6.0};
    rindle::Constant badLength{"SRATE length must be same as number of speakers"};
    rindle::Constant mixedRates{
        "Estimation of crossover freq for different sample rates not supported"};
    rindle::Constant outsideSpectrum{
        "Crossover region lies outside the frequency bins of the responses"};
};
rindle::ModuleConstants<Constants> constants;

void estimatexover(rindle::Call& call)
{
    call.line(1);
    error(nargchk(3, 3, call.nargin()));
    const Array& x = call.input(1, "x");
    const Array& SPEAKERS = call.input(2, "SPEAKERS");
    Array SRATE = call.input(3, "SRATE");
    const Array WAY = Array(static_cast<double>(x.cols())) / SPEAKERS;

    call.line(2);
    if (isTrue(Array(static_cast<double>(SRATE.numel())) != SPEAKERS) && SRATE.numel() != 1)
        error(*constants->badLength);
    if (SRATE.numel() > 1) {
        if (isTrue(max(SRATE) != min(SRATE)))
            error(*constants->mixedRates);
        SRATE = SRATE(1);
    }

    call.line(3);
    int I = 0;
    // The latest peak of any column sets the cut, so no driver loses its main arrival. A peak at
    // row 900 of 1200 keeps 1200 rows, not 1500.
    for (int c = 1; c <= x.cols(); ++c)
        I = std::max(I, maxWithIndex(abs(x(all, c))).index.toInt());
    I = std::min(I + constants->margin->toInt(), x.rows());

    call.line(4);
    const Array shortened = x(span(1, I), all);
    Array ppinfo;
    const Array x_ppinit = mlfInitpreprocess(&ppinfo, nullptr, &shortened, &SPEAKERS, nullptr);
    Array dx =
        mlfPreprocess(nullptr, &x_ppinit, &ppinfo, &*constants->cheby, &*constants->smoothness);
    dx = mlfArrangesorder(&dx, &SPEAKERS, &WAY);

    call.line(5);
    const Array E = mlfFextents(&dx, &SRATE, nullptr, nullptr, nullptr);
    const int speakers = SPEAKERS.toInt(), way = WAY.toInt();
    Array extents = zeros(1, 2 * way);
    for (int w = 1; w <= way; ++w) {
        Array total = zeros(2, 1);
        for (int s = 1; s <= speakers; ++s)
            total = total + E(all, (s - 1) * way + w);
        total = total / SPEAKERS;
        extents(2 * w - 1) = total(1);
        extents(2 * w) = total(2);
    }

    call.line(6);
    const Array FExt = horzcat(extents(1), extents(2 * way));

    call.line(7);
    Array region = zeros(2, way - 1);
    Array BW = zeros(1, way - 1);
    for (int k = 1; k <= way - 1; ++k) {
        // Sorting puts the smaller edge first whether the two bands overlap or leave a gap, so BW
        // is not negative.
        region(all, k) = sort(vertcat(extents(2 * k), extents(2 * k + 1)));
        BW(k) = region(2, k) - region(1, k);
    }

    call.line(8);
    Array F;
    double N = 0;
    // With one driver per speaker F stays empty and the loops over k do not run, so XOV, Slope and
    // Q come out empty.
    if (way > 1) {
        for (int s = 1; s <= speakers; ++s) {
            Array autocorrelations;
            for (int w = 1; w <= way; ++w) {
                const Array column = dx(all, (s - 1) * way + w);
                autocorrelations = horzcat(autocorrelations,
                                           mlfXcorr(nullptr, &column, nullptr, nullptr, nullptr));
            }
            // The transform is linear and the lags are common to the columns, so for two drivers
            // its magnitude is the absolute difference of their power spectra. Order way - 1
            // leaves one column per speaker.
            const Array difference = diff(autocorrelations, way - 1, 2);
            N = std::pow(2.0, nextpow2(Array(static_cast<double>(difference.rows()))).scalar());
            const Array spectrum = abs(fft(difference, Array(N)));
            F = horzcat(F, spectrum(span(1, static_cast<int>(N / 2 + 1))));
        }
    }

    call.line(9);
    Array XOV = zeros(1, way - 1);
    for (int k = 1; k <= way - 1; ++k) {
        const double fs = SRATE.scalar();
        // With N = 1024 and fs = 48000, 1500 to 3000 Hz becomes rows 32 to 64. A NaN edge also
        // fails the negated tests below.
        const double nf_lo = std::trunc(N / fs * region.value(1, k));
        const double nf_hi = std::trunc(N / fs * region.value(2, k));
        // A region starting below the first bin or ending above the last has no rows to search.
        if (!(nf_lo >= 1) || !(nf_hi <= F.rows()) || !(nf_lo <= nf_hi))
            error(*constants->outsideSpectrum);
        const Array rowsOfRegion = F(span(static_cast<int>(nf_lo), static_cast<int>(nf_hi)), all);
        const Array where = minWithIndex(rowsOfRegion, 1).index;
        const double i = std::trunc(mean(where, 2).scalar());
        // The index counts from the region's first row: 10 in a region from row 32 means row 41,
        // or 1921.875 Hz with the figures above.
        XOV(k) = (i + nf_lo - 1) / N * fs;
    }

    call.line(10);
    const Array Q = rdivide(XOV, BW);

    call.line(11);
    // Alpha solves Alpha - 1 / Alpha = 1 / Q, so XOV / Alpha and XOV * Alpha lie BW apart. Q = 2/3
    // gives Alpha = 2, one octave each way, and a slope of 6.
    const Array Alpha = rdivide(1.0 + sqrt(1.0 + 4.0 * power(Q, 2.0)), 2.0 * Q);

    call.line(12);
    const Array Slope = rdivide(*constants->slopeConstant, log2(Alpha));

    call.output(1) = XOV;
    call.output(2) = Slope;
    call.output(3) = Q;
    call.output(4) = FExt;
}

} // namespace

RINDLE_BODY(estimatexover, estimatexover, &constants);
