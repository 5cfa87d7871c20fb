// [Xprep, Xrange, scale] = InitRoomAvg(xin, weights, SRATE): room measurements prepared for
// averaging: each brought to a common level by the level factor of sscale and turned into a
// magnitude spectrum on one FFT grid, the bins SRATE / (2 N) .. SRATE / 2 of a 2N-point FFT,
// N the largest power of two that holds a measurement.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant badWeights{"Length of weights does not match number of measurements"};
    rindle::Constant badColumns{"Incorrect number of columns"};
};
rindle::ModuleConstants<Constants> constants;

void InitRoomAvg(rindle::Call& call)
{
    call.line(1);
    error(nargchk(3, 3, call.nargin()));
    Array xin = call.input(1, "xin");
    const Array& weights = call.input(2, "weights");
    const Array& SRATE = call.input(3, "SRATE");
    if (!xin.isCell()) {
        Array wrapped = cell(1, 1);
        wrapped.content(1) = xin;
        xin = wrapped;
    }
    const int K = xin.numel();
    if (K != std::max(weights.rows(), weights.cols()))
        error(*constants->badWeights);

    call.line(2);
    double N = 0;
    int COLS = 0;
    Array scale = zeros(1, K);

    call.line(3);
    for (int k = 1; k <= K; ++k) {
        Array measurement = xin.content(k);
        if (measurement.rows() == 1)
            measurement = measurement.transpose();
        if (k == 1)
            COLS = measurement.cols();
        else if (measurement.cols() != COLS)
            error(*constants->badColumns);
        Array RealScale, third;
        mlfSscale(&RealScale, &third, &measurement, &SRATE, nullptr, nullptr);
        scale(k) = RealScale;
        xin.content(k) = measurement;
        N = std::max(
            N, std::pow(2.0, nextpow2(Array(static_cast<double>(measurement.rows()))).scalar()));
    }

    call.line(4);
    scale = power(scale, 2.0) / mean(scale);

    call.line(5);
    Array Xprep = cell(1, K);
    for (int k = 1; k <= K; ++k) {
        const Array z = abs(fft(xin.content(k) / scale(k), Array(2.0 * N)));
        Xprep.content(k) = z(span(2, static_cast<int>(N) + 1), all);
    }

    call.line(6);
    call.output(1) = Xprep;
    call.output(2) = row({SRATE.scalar() / N, SRATE.scalar() / 2.0});
    call.output(3) = scale;
}

} // namespace

RINDLE_BODY(InitRoomAvg, InitRoomAvg, &constants);
