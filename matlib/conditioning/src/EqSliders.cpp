// [Gs, Xs, Qs, yi] = EqSliders(Y, N, weights, Xmin, Xmax, MAXBOOST, MAXCUT, options): the N bands
// of a parametric equaliser (gains Gs in dB, centres Xs, qualities Qs) that cancel the deviation
// of the weighted responses Y from 0 dB between Xmin and Xmax, fitted by least squares on a
// logarithmic grid; yi is the response the fitted bands model, on the grid of Y.
// Options: "time" (Y holds impulse responses at 48 kHz), "common" (fit the deviation all
// responses share), "experimental" (centres at the peaks and dips), "paraeq" (parametric bands as
// the basis, else raised cosines).

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <algorithm>
#include <vector>

namespace {

using namespace numrt;

struct Constants
{
    rindle::Constant time{"time"};
    rindle::Constant common{"common"};
    rindle::Constant experimental{"experimental"};
    rindle::Constant paraeq{"paraeq"};
    rindle::Constant lax{"lax"};
    rindle::Constant starCubic{"*cubic"};
    rindle::Constant linear{"linear"};
    rindle::Constant rate{48000.0};
    rindle::Constant noLimits{"Must suppply Xmin and Xmax"};
    rindle::Constant notPositive{
        " Xmax/Xmin should be positive as interpolation is done in log space"};
    rindle::Constant badRange{"Invalid range for Xmax/Xmin"};
    rindle::Constant notReal{"Y must be real"};
    rindle::Constant badN{"N must be a single number"};
    rindle::Constant shortY{"Length of Y < N, modifying N"};
    rindle::Constant noValidData{"No valid data in this range"};
};
rindle::ModuleConstants<Constants> constants;

constexpr double MM = -12.0;
const double MIN_ALPHA = 1.029302236643492; // 2^(1/24): a band of 1/12 octave
constexpr double ratioLimit = 1.5;
constexpr double protoG = 6.0;
constexpr double halfRate = 24000.0;
constexpr double qOffset = 5.0;
const double MAXQ = MIN_ALPHA / (MIN_ALPHA * MIN_ALPHA - 1.0);
// When MAXCUT is not given: as much cut as the default boost.
constexpr double defaultMaxcut = 12.0;

bool hasKeyword(const Array& options, const Array& keyword)
{
    return isTrue(mlfNGetargs(1, {}, &options, &keyword, nullptr));
}

// Q of a band whose edges lie at centre/alpha and centre*alpha.
Array qOf(const Array& alpha)
{
    return rdivide(alpha, power(alpha, 2.0) - 1.0);
}

Array lax(const Array& x)
{
    return mlfZerocross(&x, &*constants->lax);
}

Array calcfreq(const Array& x, const Array& Fmin, const Array& Fmax)
{
    return rindle::callLocal(rindle::LocalId::EqSliders_calcfreq, 1, {&x, &Fmin, &Fmax}).at(0);
}

void EqSliders(rindle::Call& call)
{
    call.line(1);
    const int nargin = call.nargin();
    error(nargchk(3, 8, nargin));
    Array Y = call.input(1, "Y");
    Array N = call.input(2, "N");
    Array weights = call.input(3, "weights");
    Array Xmin, Xmax;
    if (nargin == 3) {
        Xmin = Array(1.0);
        Xmax = Array(length(Y));
    } else if (nargin == 4) {
        const Array& limits = call.input(4, "Xmin");
        if (limits.rows() != 2 && limits.cols() != 2)
            error(*constants->noLimits);
        Xmin = limits(1);
        Xmax = limits(2);
    } else {
        Xmin = call.input(4, "Xmin");
        Xmax = call.input(5, "Xmax");
    }

    call.line(2);
    Array MAXBOOST = nargin < 6 ? Array(12.0) : call.input(6, "MAXBOOST");
    Array MAXCUT = nargin < 7 ? Array(defaultMaxcut) : call.input(7, "MAXCUT");
    const Array options = nargin < 8 ? Array("") : call.input(8, "options");

    call.line(3);
    if (isTrue(Xmax <= 0.0) || isTrue(Xmin <= 0.0))
        error(*constants->notPositive);
    if (isTrue(log10(Xmax) == log10(Xmin)))
        error(*constants->badRange);

    call.line(4);
    if (Y.rows() == 1)
        Y = Y.transpose();
    if (!isreal(Y))
        error(*constants->notReal);
    if (numel(N) != 1 || !isnumeric(N))
        error(*constants->badN);

    const bool time = hasKeyword(options, *constants->time);
    const bool useCommon = hasKeyword(options, *constants->common);
    const bool experimental = hasKeyword(options, *constants->experimental);
    const bool paraeq = hasKeyword(options, *constants->paraeq);

    call.line(5);
    if (weights.isEmpty())
        weights = ones(1.0, Y.cols());
    weights = weights / sum(weights(all));

    call.line(6);
    {
        Array Y1 = Y;
        if (time)
            Y1 = calcfreq(Y1, Xmin, Xmax);
        const Array limitMM(MM);
        std::vector<Array> range;
        try {
            range = rindle::callLocal(rindle::LocalId::EqSliders_fixrange, 2,
                                      {&Y1, &Xmin, &Xmax, &limitMM});
        } catch (const Error& e) {
            // Only an empty range means a flat result; any other failure is the caller's.
            if (e.message() != constants->noValidData->toString())
                throw;
            const Array Xs = sqrt(Xmax * Xmin);
            call.output(1) = Array(0.0);
            call.output(2) = Xs;
            call.output(3) = Xs / (Xmax - Xmin);
            call.output(4) = Array(0.0);
            return;
        }
        if (!time) {
            // Keep the rows inside the narrowed range, so that the grid below labels each row
            // with its own frequency.
            const Array bin = (Xmax - Xmin) / (Y.rows() - 1.0);
            const int first = round((range.at(0) - Xmin) / bin).toInt() + 1;
            const int last = round((range.at(1) - Xmin) / bin).toInt() + 1;
            Y = Y(span(first, last), all);
        }
        Xmin = range.at(0);
        Xmax = range.at(1);
    }

    call.line(7);
    if (time)
        Y = calcfreq(Y, Xmin, Xmax);
    const int r = Y.rows(), c = Y.cols();

    call.line(8);
    for (int k = 1; k <= c; ++k)
        Y(all, k) = Y(all, k) * weights(k);

    call.line(9);
    if (useCommon) {
        Y = Y * double(c);
        const Array limitMM(MM);
        Y = rindle::callLocal(rindle::LocalId::EqSliders_common, 1, {&Y, &limitMM}).at(0);
    } else {
        Y = sum(Y, 2);
    }

    call.line(10);
    const int ny = Y.rows();
    if (isTrue(N > double(ny))) {
        warning(constants->shortY->toString());
        N = Array(ny);
    }

    call.line(11);
    const Array X = linspace(Xmin, Xmax, ny).transpose();
    Array Xli = logspace(log10(Xmin), log10(Xmax), ny).transpose();
    Xli(1) = Xmin;
    Xli(ny) = Xmax;
    Array Yli = interp1(X, Y, Xli, *constants->starCubic);

    call.line(12);
    Array Xs, Qs;
    if (!experimental) {
        Xs = logspace(log10(Xmin), log10(Xmax), N + 2.0).transpose();
        Xs = Xs(span(2, end - 1));
        // One band has no neighbour: its ratio is still the spacing of the N + 2 points.
        const Array spacing =
            isTrue(N == 1.0) ? power(Xmax / Xmin, 1.0 / (N + 1.0)) : Array(Xs(2) / Xs(1));
        const Array alpha = sqrt(spacing);
        Qs = qOf(alpha) * ones(N, 1.0);
    } else {
        call.line(13);
        const Array Yd = vertcat(Array(0.0), diff(Yli));
        Array Ydd = vertcat(Array(0.0), diff(Yd));
        Ydd = conv(Ydd, ones(7.0, 1.0) / 7.0);
        Ydd = Ydd(span(4, end - 3));

        const Array ind = lax(Yd);
        Array candidates;
        if (!ind.isEmpty()) {
            const Array level = Yli(ind), curve = Ydd(ind);
            const Array peaks = ind((level > 0.0) & (curve <= 0.0));
            const Array dips = ind((level < 0.0) & (curve >= 0.0));
            candidates = sort(vertcat(reshape(peaks, Array(numel(peaks)), Array(1.0)),
                                      reshape(dips, Array(numel(dips)), Array(1.0))));
            candidates = candidates(candidates != 1.0);
        }

        Array kept = zeros(0.0, 1.0), alpha = zeros(0.0, 1.0);
        for (int n = 1; n <= numel(candidates); ++n) {
            const int at = static_cast<int>(candidates.value(n));
            const Array G = Yli(at);
            const Array halfLevel = lax((Yli > G / 2.0) + 0.0);
            if (halfLevel.isEmpty())
                continue;
            const Array nearest = halfLevel(minWithIndex(abs(halfLevel - double(at))).index);
            Array ratio = Xli(at) / Xli(nearest);
            if (isTrue(ratio < 1.0))
                ratio = 1.0 / ratio;
            if (isTrue(ratio < MIN_ALPHA))
                ratio = Array(MIN_ALPHA);
            if (isTrue(ratio >= ratioLimit))
                continue;
            kept = vertcat(kept, Array(double(at)));
            alpha = vertcat(alpha, ratio);
        }
        Xs = Xli(kept);
        Qs = qOf(alpha);

        if (isTrue(double(numel(Xs)) > N)) {
            Array level = Yli(kept);
            level = min(max(level, -MAXBOOST), MAXCUT);
            Array weight = rdivide(abs(level), Qs);
            const Array nonzero = weight != 0.0;
            weight = weight(nonzero);
            Xs = Xs(nonzero);
            Qs = Qs(nonzero);
            const Array order = flipud(sortWithIndex(weight).index);
            N = min(N, Array(numel(order)));
            const Array strongest = order(span(1, N.toInt()));
            Xs = Xs(strongest);
            Qs = Qs(strongest);
        }

        N = Array(numel(Xs));
        if (isTrue(N == 0.0)) {
            Xs = (Xmax + Xmin) / 2.0;
            const Array a = max(Xs / Xmin, Array(MIN_ALPHA));
            Qs = qOf(a);
            N = Array(1.0);
        }
    }

    const int bands = N.toInt();
    Array RCMatrix = zeros(ny, bands);
    if (!paraeq) {
        call.line(14);
        const Array offs = double(ny) / (N + 1.0);
        const Array w = M_PI / offs;
        for (int k = 0; k < bands; ++k) {
            const int istart = ceil(double(k) * offs).toInt();
            int iend = floor((k + 2.0) * offs).toInt();
            if (iend == ny)
                iend = ny - 1;
            const Array j = colon(double(istart), double(iend)).transpose();
            RCMatrix(j + 1.0, k + 1) = (1.0 + cos(w * j + (k + 1) * M_PI)) / 2.0;
        }
    } else {
        call.line(15);
        MAXBOOST = max(0.9 * MAXBOOST - 1.0, Array(0.0));
        MAXCUT = max(0.9 * MAXCUT - 1.0, Array(0.0));
        Yli(Yli < -MAXBOOST) = -MAXBOOST;
        Yli(Yli > MAXCUT) = MAXCUT;
        const Array G(protoG), one(1.0);
        for (int k = 1; k <= bands; ++k) {
            const Array Fc = Xs(k) / halfRate, Q = Qs(k);
            Array a;
            const Array b = mlfPARAEQ(&a, &Fc, &Q, &G, nullptr, nullptr);
            const Array h =
                mlfNFreqz(1, nullptr, nullptr, &b, &a, &Xli, &*constants->rate, nullptr);
            RCMatrix(all, k) = 20.0 * log10(abs(h));
        }
    }

    call.line(16);
    Array Gs = mldivide(RCMatrix, Yli);
    const Array yli = RCMatrix * Gs;

    call.line(17);
    Gs = -Gs;
    if (paraeq)
        Gs = Gs * protoG;

    call.line(18);
    Gs(Gs > MAXBOOST) = MAXBOOST;
    Gs(Gs < -MAXCUT) = -MAXCUT;

    call.line(19);
    Qs = Qs + qOffset;
    Qs(Qs > MAXQ) = MAXQ;

    call.line(20);
    Array yi = interp1(Xli, yli, X, *constants->linear);

    call.line(21);
    if (r == 1) {
        Gs = Gs.transpose();
        Qs = Qs.transpose();
        Xs = Xs.transpose();
        yi = yi.transpose();
    }
    call.output(1) = Gs;
    call.output(2) = Xs;
    call.output(3) = Qs;
    call.output(4) = yi;
}

// The dB spectrum of impulse responses (48 kHz) from 0 Hz in steps of Fmax/rows Hz, from the row
// of Fmin on; the decaying half of a Hann window tapers each response first.
void calcfreqBody(rindle::Call& call)
{
    call.line(288);
    const Array& x = call.input(1, "x");
    const Array& Fmin = call.input(2, "Fmin");
    const Array& Fmax = call.input(3, "Fmax");
    const int r = x.rows(), c = x.cols();
    const Array bin = Fmax / double(r);

    call.line(289);
    const Array W = exp(complex(Array(0.0), -M_PI * Fmax / (halfRate * r)));

    call.line(290);
    const Array windowLength(2.0 * r);
    const Array window = mlfHanning(&windowLength, nullptr);
    const Array taper = repmat(window(span(r + 1, 2 * r)), Array(1.0), Array(c));
    const Array windowed = times(x, taper);

    call.line(291);
    const Array m(r), one(1.0);
    Array X = 20.0 * log10(abs(mlfCzt(&windowed, &m, &W, &one)));

    call.line(292);
    call.output(1) = X(span(round(Fmin / bin).toInt(), end), all);
}

// The span of [Fmin, Fmax] (over the rows of X) in which some column exceeds MIN.
void fixrangeBody(rindle::Call& call)
{
    call.line(297);
    const Array& X = call.input(1, "X");
    Array Fmin = call.input(2, "Fmin");
    Array Fmax = call.input(3, "Fmax");
    const Array& MIN = call.input(4, "MIN");
    const Array bin = (Fmax - Fmin) / (X.rows() - 1.0);

    call.line(298);
    std::vector<double> lower, upper;
    for (int k = 1; k <= X.cols(); ++k) {
        const Array above = find(X(all, k) > MIN);
        if (above.isEmpty())
            continue;
        lower.push_back((Fmin + (above(1) - 1.0) * bin).scalar());
        upper.push_back((Fmin + (above(end) - 1.0) * bin).scalar());
    }

    call.line(308);
    if (lower.empty())
        error(*constants->noValidData);
    call.output(1) = Array(*std::min_element(lower.begin(), lower.end()));
    call.output(2) = Array(*std::max_element(upper.begin(), upper.end()));
}

// Per row, the deviation all columns share: the smallest boost when every column is at or above
// 0 dB, the smallest cut when every one is at or below it (values under MIN count as 0 dB).
void commonBody(rindle::Call& call)
{
    call.line(316);
    const Array& Y = call.input(1, "Y");
    const Array& MIN = call.input(2, "MIN");
    Array Yt = Y;
    Yt(Yt < MIN) = 0.0;

    call.line(317);
    const Array IP = find(all(Yt >= 0.0, 2));
    const Array IM = find(all(Yt <= 0.0, 2));

    call.line(319);
    Array Ypp = Y, Ymm = Y;
    Ypp(Ypp < 0.0) = 100.0;
    Ymm(Ymm >= 0.0) = -100.0;

    call.line(321);
    Array Ycom = zeros(length(Yt), 1.0);
    if (!IP.isEmpty())
        Ycom(IP) = minWithIndex(Ypp(IP, all), 2).value;
    if (!IM.isEmpty())
        Ycom(IM) = maxWithIndex(Ymm(IM, all), 2).value;

    call.line(324);
    Ycom(abs(Ycom) == 100.0) = 0.0;
    call.output(1) = Ycom;
}

} // namespace

RINDLE_BODY(EqSliders, EqSliders, &constants);
RINDLE_LOCAL_BODY(EqSliders, calcfreq, calcfreqBody);
RINDLE_LOCAL_BODY(EqSliders, fixrange, fixrangeBody);
RINDLE_LOCAL_BODY(EqSliders, common, commonBody);
