// [xs, RealScale, err] = sscale(x, SRATE, MaxODelay, Xov): responses divided by their level
// over 400 to 12000 divided by SRATE (normalised). One speaker of several drivers takes the
// mean over half-octave bands of each band's level: its loudest driver averaged with every
// further driver within 10 dB of the first. With crossovers each speaker's level is that of
// its assembled full-range response.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <cmath>
#include <vector>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant band{row({400, 12000})};
    rindle::Constant minimumFft{Array(32768.0)};
    rindle::Constant window{Array(10.0)};
    rindle::Constant dbFactor{Array(20.0)};
    rindle::Constant msPerSecond{Array(1000.0)};
    rindle::Constant invalidArguments{"Invalid arguments"};
    rindle::Constant orientation{"Vector is of incorrect orientation"};
};
rindle::ModuleConstants<Constants> constants;

Array quickpnorm(const Array& H, const Array& RANGE)
{
    return rindle::callLocal(rindle::LocalId::sscale_quickpnorm, 1, {&H, &RANGE}).at(0);
}

void sscale(rindle::Call& call)
{
    call.line(1);
    error(nargchk(2, 4, call.nargin()));
    if (call.nargin() == 3)
        error(*constants->invalidArguments);
    Array x = call.input(1, "x");
    const Array& SRATE = call.input(2, "SRATE");
    const Array NRANGE = *constants->band / SRATE;

    call.line(2);
    if (x.rows() == 1 && x.cols() > 1)
        error(*constants->orientation);

    call.line(3);
    Array WAY, SPEAKERS, MaxODelay, Xov;
    if (call.nargin() == 2) {
        WAY = Array(static_cast<double>(x.cols()));
        SPEAKERS = Array(1.0);
    } else {
        error(nargchk(4, 4, call.nargin()));
        Xov = call.input(4, "Xov");
        WAY = Array(static_cast<double>(Xov.cols()));
        SPEAKERS = Array(static_cast<double>(x.cols())) / WAY;
        MaxODelay = round(call.input(3, "MaxODelay") * SRATE / *constants->msPerSecond);
    }
    x = mlfArrangesorder(&x, &SPEAKERS, &WAY);
    const int way = WAY.toInt(), speakers = SPEAKERS.toInt();

    Array xs, RealScale;
    if (x.cols() == 1) {
        call.line(4);
        xs = mlfPnorm(&RealScale, &x, &NRANGE, nullptr);
    } else if (call.nargin() == 2) {
        call.line(5);
        const double low = NRANGE.value(1), high = NRANGE.value(2), step = std::sqrt(2.0);
        std::vector<double> edges;
        const int steps = static_cast<int>(std::floor(std::log(high / low) / std::log(step)));
        for (int k = 0; k <= steps; ++k)
            edges.push_back(low * std::pow(step, k));
        edges.push_back(high);
        const Array nfft(std::max(static_cast<double>(length(x)), constants->minimumFft->scalar()));
        const Array X = power(abs(fft(x, nfft, 1)), 2.0);
        const double window = constants->window->scalar(), factor = constants->dbFactor->scalar();
        Array RealScale_n = zeros(1, static_cast<int>(edges.size()) - 1);
        for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
            const Array Scale = quickpnorm(X, row({edges[i], edges[i + 1]}));
            // the loudest level of the band, averaged with every other driver near the first
            double total = max(Scale).scalar();
            int count = 1;
            for (int j = 2; j <= way; ++j)
                if (std::abs(factor * std::log10(Scale.value(j) / Scale.value(1))) < window) {
                    total += Scale.value(j);
                    ++count;
                }
            RealScale_n(static_cast<int>(i) + 1) = total / count;
        }
        RealScale = mean(RealScale_n, 2);
        xs = x / RealScale;
    } else {
        call.line(6);
        const Array xf = mlfMakefull_int(nullptr, &x, &Xov, &MaxODelay, &SRATE);
        RealScale = zeros(1, speakers);
        xs = x;
        for (int i = 1; i <= speakers; ++i) {
            const std::vector<Array> result = feval("sscale", 2, {xf(all, i), SRATE});
            RealScale(i) = result.at(1);
            const Array c = colon((i - 1) * way + 1, i * way);
            xs(all, c) = x(all, c) / RealScale.value(i);
        }
    }

    call.line(7);
    xs = mlfArrangesorder(&xs, &SPEAKERS, &WAY);
    call.output(1) = xs;
    call.output(2) = RealScale;
    call.output(3) = Array(0.0);
}

// The RMS magnitude over a band of normalised frequencies, from a power spectrum over the
// whole transform, one value per column.
void quickpnormBody(rindle::Call& call)
{
    call.line(130);
    const Array& H = call.input(1, "H");
    const Array& RANGE = call.input(2, "RANGE");
    const int n = H.rows();
    const Array rr = round(RANGE * (n / 2.0 - 1.0)) + 1.0;
    const int first = rr.toInt(), last = static_cast<int>(rr.value(2));
    call.output(1) =
        sqrt(sum(H(span(first, last), all), 1) / static_cast<double>(last - first + 1));
}

} // namespace

RINDLE_BODY(sscale, sscale, &constants);
RINDLE_LOCAL_BODY(sscale, quickpnorm, quickpnormBody);
