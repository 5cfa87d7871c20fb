// [XMDout, GDRange, err, PLOTTING] = magdesirecore(X, SPEAKERS, INTERVALS, MAXBOOST, MAXCUT,
// SMOOTH, HLSMOOTH, MATCH, XOVERFREQ, SRATE, PLOTTING): the magnitude target of a correction
// whose lift and cut are limited per frequency interval. The deviation X (dB) is clipped to the
// limit curves (their changes blended over SMOOTH of the neighbouring intervals on a log grid),
// the clipping's corners are rounded, and the target is what remains after the limited
// correction, in the layout of a full transform. GDRange is the band, in normalised frequency,
// where a correction acts and the boost limit does not bite.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace numrt;

// Clips a dB deviation between a lower limit of -MAXBOOST and an upper limit of MAXCUT, and turns
// the part beyond the limits into a linear magnitude. magdesirecore first checks and normalises
// its inputs, then spreads the limits per interval over the bins. Blending and corner rounding are
// done on a logarithmic grid with as many points as there are bins, and toLinearGrid brings each
// curve back. The band is then read from the clipped curves, and the half spectrum is mirrored
// last. The two local functions find grid positions and blend lengths.
struct Constants
{
    rindle::Constant MIN_GD_RANGE{Array(1.0 / 1200)};
    rindle::Constant MAX_GD_RANGE{Array(1.0)};
    rindle::Constant MIN_MAG_FOR_GD_EQ{Array(0.0)};
    rindle::Constant Nsmth{Array(128.0)};
    rindle::Constant smoothCutoff{Array(0.001)};
    rindle::Constant maxMeld{Array(200.0)};
    rindle::Constant linear{"*linear"};
    rindle::Constant lax{"lax"};
    rindle::Constant cannotPlot{"Cannot plot here"};
    rindle::Constant badSpeakers{"SPEAKERS should be a single number"};
    rindle::Constant emptyIntervals{"INTERVALS input is empty"};
    rindle::Constant emptyBoost{"MAXBOOST input is empty"};
    rindle::Constant emptyCut{"MAXCUT input is empty"};
    rindle::Constant emptySmooth{"SMOOTH input is empty"};
    rindle::Constant emptyHlsmooth{"HLSMOOTH input is empty"};
    rindle::Constant emptyMatch{"MATCH input is empty"};
    rindle::Constant emptyRate{"SRATE input is empty"};
    rindle::Constant notAscending{"Frequency intervals should be monotonically increasing"};
    rindle::Constant xoverNotAscending{"XOVERFREQ should be monotonically increasing"};
    rindle::Constant aboveHalf{"Invalid input frequency - cannot exceed half the sampling rate"};
    rindle::Constant negativeLimits{"MAXBOOST and MAXCUT should be positive"};
    rindle::Constant limitLengths{"MAXBOOST and MAXCUT should be of length length(INTERVALS)-1"};
    rindle::Constant smoothRange{"SMOOTH should be between 0 and 1"};
    rindle::Constant invalidSpeakers{"Invalid number of speakers"};
    rindle::Constant invalidMeasurements{"Invalid input measurements"};
    rindle::Constant invalidDrivers{"Invalid number of drivers"};
    rindle::Constant xoverBounds{"Xover frequency out of bounds"};
    rindle::Constant badLimits{"Problem with smoothed boost/cut values"};
    rindle::Constant improperlyScaled{"Data is improperly scaled, using default GDrange"};
    rindle::Constant badGDRange{"Problem with GDRange calculation"};
};
rindle::ModuleConstants<Constants> constants;

// Gives rows, columns and empty results one shape, so that vertcat and any work on them alike.
Array asColumn(const Array& a)
{
    return reshape(a, Array(a.numel()), Array(1.0));
}

// Equal neighbours pass, since sorting leaves them in place. Repeated interval edges are therefore
// accepted here and merged later.
bool differsFromSorted(const Array& a)
{
    const Array v = asColumn(a);
    return isTrue(any(v != sort(v)));
}

// A curve on the log grid taken back to the linear grid: bin 1 is the grid's first value, bins
// 2..lX the quick linear interpolation of grid points 2..lX.
Array toLinearGrid(const Array& log_indx, const Array& curve, int lX)
{
    Array out = zeros(lX, 1);
    out(1) = curve.value(1);
    const Array positions = colon(2, lX).transpose();
    // Grid point 2 lies at lX^(1/(lX-1)), which is never above 2, so the positions from 2 to lX
    // stay inside the interpolated range.
    out(span(2, lX)) = interp1q(log_indx(span(2, lX)), curve(span(2, lX)), positions);
    return out;
}

Array fndx(const Array& f, const Array& scale)
{
    return rindle::callLocal(rindle::LocalId::magdesirecore_fndx, 1, {&f, &scale}).at(0);
}

// i has to be one of the values in Alli, because the body looks it up by equality.
int determineNmeld(int i, const Array& Alli)
{
    const Array index(static_cast<double>(i));
    return rindle::callLocal(rindle::LocalId::magdesirecore_determineNmeld, 1, {&index, &Alli})
        .at(0)
        .toInt();
}

// The grid positions k at which the truth of a > b differs between k and k + 1.
Array crossings(const Array& a, const Array& b)
{
    // The comparison is strict, so a curve that just touches the limit counts as not above it.
    Array above = zeros(a.rows(), 1);
    above(a > b) = 1.0;
    return asColumn(mlfZerocross(&above, &*constants->lax));
}

void magdesirecore(rindle::Call& call)
{
    call.line(1);
    error(nargchk(10, 11, call.nargin()));
    if (call.nargin() == 11 && isTrue(call.input(11, "PLOTTING")))
        error(*constants->cannotPlot);
    Array X = call.input(1, "X");
    const Array& SPEAKERS = call.input(2, "SPEAKERS");
    Array INTERVALS = call.input(3, "INTERVALS");
    Array MAXBOOST = call.input(4, "MAXBOOST");
    Array MAXCUT = call.input(5, "MAXCUT");
    const Array& SMOOTH = call.input(6, "SMOOTH");
    const Array& HLSMOOTH = call.input(7, "HLSMOOTH");
    const Array& MATCH = call.input(8, "MATCH");
    Array XOVERFREQ = call.input(9, "XOVERFREQ");
    const Array& SRATE = call.input(10, "SRATE");
    if (SPEAKERS.numel() != 1 || !isnumeric(SPEAKERS))
        error(*constants->badSpeakers);
    // Empty inputs are refused before the first scalar or element is read from them. XOVERFREQ is
    // not in the list because it may be empty.
    const std::pair<const Array*, const rindle::Constant*> required[] = {
        {&INTERVALS, &constants->emptyIntervals}, {&MAXBOOST, &constants->emptyBoost},
        {&MAXCUT, &constants->emptyCut},          {&SMOOTH, &constants->emptySmooth},
        {&HLSMOOTH, &constants->emptyHlsmooth},   {&MATCH, &constants->emptyMatch},
        {&SRATE, &constants->emptyRate}};
    for (const auto& [input, message] : required)
        if (input->isEmpty())
            error(**message);
    // A single row is one column of bins, so it counts as one column here too.
    const double WAY = (X.rows() == 1 ? 1 : X.cols()) / SPEAKERS.scalar();
    if (differsFromSorted(INTERVALS))
        error(*constants->notAscending);
    if (!XOVERFREQ.isEmpty() && differsFromSorted(XOVERFREQ))
        error(*constants->xoverNotAscending);
    const double rate = SRATE.scalar(), nyquist = rate / 2;
    if (max(asColumn(INTERVALS)).scalar() > nyquist)
        error(*constants->aboveHalf);
    if (isTrue(any(asColumn(MAXBOOST) < 0.0)) || isTrue(any(asColumn(MAXCUT) < 0.0)))
        error(*constants->negativeLimits);
    // Each limit belongs to the interval between two neighbouring edges, so 5 edges need 4 limits.
    if (MAXBOOST.numel() != INTERVALS.numel() - 1 || MAXCUT.numel() != INTERVALS.numel() - 1)
        error(*constants->limitLengths);
    if (isTrue(SMOOTH > 1.0) || isTrue(SMOOTH < 0.0))
        error(*constants->smoothRange);
    if (isTrue(SPEAKERS <= 0.0))
        error(*constants->invalidSpeakers);
    if (!isnumeric(X) || std::max(X.rows(), X.cols()) < 2)
        error(*constants->invalidMeasurements);
    // The columns must divide evenly among the speakers: 6 columns and 2 speakers give 3 drivers
    // each.
    if (WAY != std::floor(WAY))
        error(*constants->invalidDrivers);
    if (!XOVERFREQ.isEmpty()) {
        const Array scaled = asColumn(XOVERFREQ) / rate * 2.0;
        if (isTrue(any(scaled < 0.0)) || isTrue(any(scaled > 1.0)))
            error(*constants->xoverBounds);
    }
    const int way = static_cast<int>(WAY), speakers = SPEAKERS.toInt();

    call.line(2);
    Array err(0.0);
    // Normalised like GDRange itself (1 = half the sample rate).
    XOVERFREQ = XOVERFREQ * 2.0 / rate;
    // r and c keep the shape of the input, while lX and M describe the matrix worked on after a
    // single row has been turned into a column.
    const int r = X.rows(), c = X.cols();
    if (r == 1)
        X = X.transpose();
    const int lX = X.rows(), M = X.cols();
    const Array lin_indx = colon(1, lX).transpose();
    INTERVALS = asColumn(INTERVALS).transpose();
    MAXBOOST = asColumn(MAXBOOST);
    MAXCUT = asColumn(MAXCUT);

    call.line(3);
    // The intervals are extended to cover 0 up to half the sample rate. The added parts get limits
    // of 0, so nothing is corrected outside the given intervals: edges 100 and 1000 at a rate of
    // 48000 become 0, 100, 1000, 24000 with limits 0, b, 0.
    if (INTERVALS.value(1) != 0) {
        INTERVALS = horzcat(Array(0.0), INTERVALS);
        MAXBOOST = vertcat(Array(0.0), MAXBOOST);
        MAXCUT = vertcat(Array(0.0), MAXCUT);
    }
    if (INTERVALS.value(INTERVALS.numel()) != nyquist) {
        INTERVALS = horzcat(INTERVALS, Array(nyquist));
        MAXBOOST = vertcat(MAXBOOST, Array(0.0));
        MAXCUT = vertcat(MAXCUT, Array(0.0));
    }
    // Bin 1 is DC and bin lX is half the sample rate. With lX = 16385, an edge at a quarter of the
    // sample rate falls on bin 8193.
    Array FIntSamp = round((lX - 1.0) * INTERVALS / nyquist) + 1.0;
    FIntSamp(INTERVALS == nyquist) = static_cast<double>(lX);
    {
        // Edges that round to the same bin enclose an empty interval, whose limits are removed
        // with its lower edge. For bins 1, 5, 5, 9 the second limit goes and two remain for 1, 5,
        // 9. Earlier removals shift the arrays, hence m - removed.
        const Array bins = FIntSamp;
        int removed = 0;
        for (int m = 1; m <= bins.numel() - 1; ++m)
            if (bins.value(m) == bins.value(m + 1)) {
                MAXBOOST(m - removed).erase();
                MAXCUT(m - removed).erase();
                INTERVALS(m - removed).erase();
                ++removed;
            }
        FIntSamp = unique(bins);
    }
    const int edges = FIntSamp.numel();

    call.line(4);
    // The boost limit is stored negated because it is the floor for the deviation, with the cut
    // limit as its ceiling. An edge bin is written by both neighbouring intervals, and the upper
    // one, written later, wins.
    Array MAXBOOSTsmth = zeros(lX, 1), MAXCUTsmth = zeros(lX, 1);
    for (int m = 2; m <= edges; ++m) {
        const auto bins =
            span(static_cast<int>(FIntSamp.value(m - 1)), static_cast<int>(FIntSamp.value(m)));
        MAXBOOSTsmth(bins) = -MAXBOOST.value(m - 1);
        MAXCUTsmth(bins) = MAXCUT.value(m - 1);
    }

    call.line(5);
    // These are the edges in fractional bins. The edge at 0 stays exactly 0, which the choice of
    // blend width below relies on.
    const Array E = lX * INTERVALS / nyquist;
    Array log_indx =
        logspace(Array(0.0), log10(Array(static_cast<double>(lX))), Array(static_cast<double>(lX)))
            .transpose();
    // The end points are set exactly, since rounding in the logarithm could place the last one
    // just beyond lX, where linear interpolation has no value.
    log_indx(1) = 1.0;
    log_indx(lX) = static_cast<double>(lX);
    Array MAXBOOSTlg = interp1(lin_indx, MAXBOOSTsmth, log_indx, *constants->linear);
    Array MAXCUTlg = interp1(lin_indx, MAXCUTsmth, log_indx, *constants->linear);

    call.line(6);
    const double smooth = SMOOTH.scalar();
    if (smooth != 0) {
        // Only inner edges have an interval on both sides to blend between.
        for (int m = 2; m <= edges - 1; ++m) {
            const double b0 = MAXBOOST.value(m - 1), b1 = MAXBOOST.value(m);
            const double c0 = MAXCUT.value(m - 1), c1 = MAXCUT.value(m);
            if (b1 == b0 && c1 == c0)
                continue;
            const double e0 = E.value(m - 1), e1 = E.value(m), e2 = E.value(m + 1);
            // fdiff is half the blend's width in bins. If a neighbouring interval spans an octave
            // or less, it follows the narrower neighbour, or just the upper one when the lower
            // starts at 0; otherwise it is a quarter of the edge times smooth. Edges 100, 150, 400
            // with smooth 1 give min(25, 125) = 25, a blend from 125 to 175. Apart from rounding,
            // a blend thus ends by the middle of the next interval and does not run into its
            // neighbour's.
            double fdiff;
            if (e0 != 0 && (e1 / e0 <= 2 || e2 / e1 <= 2))
                fdiff = std::min(std::round(smooth * (e1 - e0) / 2),
                                 std::round(smooth * (e2 - e1) / 2));
            else if (e0 == 0 && e2 / e1 <= 2)
                fdiff = std::round(smooth * (e2 - e1) / 2);
            else
                fdiff = std::round(smooth * e1 / 4);
            const Array p = fndx(row({e1 - fdiff, e1 + fdiff}), log_indx);
            const int p1 = p.toInt(), p2 = static_cast<int>(p.value(2));
            // With no grid point between the two ends the step is left as it is. This also keeps L
            // - 1 at 2 or more for the division below.
            if (p2 - p1 <= 1)
                continue;
            const int L = p2 - p1 + 1;
            for (int j = 0; j < L; ++j) {
                // halfCos runs from 0 to -1, which takes the floor from -b0 to -b1 and the ceiling
                // from c0 to c1. For b0 = 6 and b1 = 2 the midpoint is (2 - 6) * -0.5 - 6 = -4.
                const double halfCos = (std::cos(pi * j / (L - 1)) - 1) / 2;
                if (b1 != b0)
                    MAXBOOSTlg(p1 + j) = (b1 - b0) * halfCos - b0;
                if (c1 != c0)
                    MAXCUTlg(p1 + j) = (c0 - c1) * halfCos + c0;
            }
        }
        // Clipping is done on the linear grid, so the blended curves have to be brought back there
        // or the blend would have no effect on it.
        MAXBOOSTsmth = toLinearGrid(log_indx, MAXBOOSTlg, lX);
        MAXCUTsmth = toLinearGrid(log_indx, MAXCUTlg, lX);
    }
    // Catches gaps left by interpolation before the curves are used as limits.
    if (isTrue(any(isnan(MAXBOOSTsmth))) || isTrue(any(isnan(MAXCUTsmth))))
        error(*constants->badLimits);

    call.line(7);
    Array Xmod = X;
    const Array b = mlfFir1(nullptr, &*constants->Nsmth, &*constants->smoothCutoff, nullptr);
    const int half = constants->Nsmth->toInt() / 2;
    for (int m = 1; m <= M; ++m) {
        // The floor is at most 0 and the ceiling at least 0, as negative limits were refused, so
        // the two can be applied in either order.
        Array column = max(Xmod(all, m), MAXBOOSTsmth);
        column = min(column, MAXCUTsmth);
        Xmod(all, m) = column;
        const Array Xlg = interp1(lin_indx, X(all, m), log_indx, *constants->linear);
        // The deviation before clipping is compared with both limits, because the clipped curve
        // has its corners where the deviation passes through one of them.
        const Array ALLindx = sort(vertcat(crossings(Xlg, MAXBOOSTlg), crossings(Xlg, MAXCUTlg)));
        const Array Xmodlg = interp1(lin_indx, column, log_indx, *constants->linear);
        Array Xmodlg2 = Xmodlg;
        const Array smoothed = asColumn(conv(Xmodlg, b));
        // The filter of order Nsmth delays the curve by half = 64 points. Starting at half + 1
        // removes that delay, so the smoothed curve lines up with Xmodlg.
        const Array XmodlgSmth = smoothed(span(half + 1, half + lX));
        // The grid's ends are added so that the first and last corners also have a neighbour to
        // measure a gap to.
        const Array Alli = vertcat(Array(1.0), ALLindx, Array(static_cast<double>(lX)));
        for (int k = 1; k <= ALLindx.numel(); ++k) {
            const int a = static_cast<int>(ALLindx.value(k));
            const int Nmeld = determineNmeld(a, Alli);
            if (Nmeld == 0)
                continue;
            // The weight rises from 0 to its peak and falls back to 0, so the smoothed curve
            // enters and leaves without a step.
            const Array W =
                ((cos(linspace(Array(-pi), Array(pi), Array(static_cast<double>(Nmeld)))) + 1.0) /
                 2.0)
                    .transpose();
            // The range holds Nmeld points centred between a and a + 1, where the crossing lies: a
            // = 500 and Nmeld = 200 give 401 to 600. This needs an even Nmeld.
            const auto ir = span(a - Nmeld / 2 + 1, a + Nmeld / 2);
            Xmodlg2(ir) = times(XmodlgSmth(ir), W) + times(Xmodlg(ir), 1.0 - W);
        }
        Xmod(all, m) = toLinearGrid(log_indx, Xmodlg2, lX);
    }

    call.line(8);
    // What the limits leave uncorrected becomes a factor: -10 dB with a boost limit of 6 is
    // clipped to -6, and the remaining -4 dB gives about 0.63. Inside the limits the difference is
    // 0 and the factor 1, apart from the rounded corners.
    const Array XMD = power(Array(10.0), (X - Xmod) / 20.0);

    call.line(9);
    const Array lift = X - Xmod;
    const double minMag = constants->MIN_MAG_FOR_GD_EQ->scalar();
    // lift is negative where the boost limit holds the correction back, and Xmod is 0 where
    // nothing is corrected; a usable bin is neither.
    const Array usable = (lift >= -minMag) & (Xmod != 0.0);
    const double MIN_GD_RANGE = constants->MIN_GD_RANGE->scalar();
    const double MAX_GD_RANGE = constants->MAX_GD_RANGE->scalar();
    // Whether the usable bins of column m are none because the boost limit bites everywhere
    // (warned, err set) rather than because nothing is corrected.
    auto noLiftAnywhere = [&](int m) { return !isTrue(any(lift(all, m) >= -minMag)); };
    double minGDRange = MIN_GD_RANGE;
    int invalidWrange = 0;
    // Visits the first driver of each speaker, columns 1, 3, 5 for three two-way speakers. The
    // highest of their first usable bins becomes the low end, so it suits all of them.
    for (int m = 1; m <= (speakers - 1) * way + 1; m += way) {
        Array tmpI = find(usable(all, m));
        if (tmpI.isEmpty()) {
            if (noLiftAnywhere(m)) {
                warning(constants->improperlyScaled->toString());
                err = Array(1.0);
                minGDRange = MIN_GD_RANGE;
                break;
            }
            // Stands in for a missing bin so that the division by lX gives the default, which does
            // not move the maximum. The count shows later whether any speaker gave a real bound.
            tmpI = Array(MIN_GD_RANGE * lX);
            ++invalidWrange;
        }
        minGDRange = std::max(minGDRange, tmpI.value(1) / lX);
    }
    double maxGDRange = MAX_GD_RANGE;
    int invalidTrange = 0;
    // Visits the last driver of each speaker, columns 2, 4, 6 in the same case, and keeps the
    // lowest of their last usable bins.
    for (int m = way; m <= speakers * way; m += way) {
        Array tmpI = find(usable(all, m));
        if (tmpI.isEmpty()) {
            if (noLiftAnywhere(m)) {
                warning(constants->improperlyScaled->toString());
                err = Array(1.0);
                maxGDRange = MAX_GD_RANGE;
                break;
            }
            tmpI = Array(MAX_GD_RANGE * lX);
            ++invalidTrange;
        }
        maxGDRange = std::min(maxGDRange, tmpI.value(tmpI.numel()) / lX);
    }
    if (!XOVERFREQ.isEmpty()) {
        // A crossover replaces the default when no speaker supplied a bound. After a break the
        // count is below speakers, so the default stays in that case.
        if (invalidWrange == speakers)
            minGDRange = XOVERFREQ.value(1);
        if (invalidTrange == speakers)
            maxGDRange = XOVERFREQ.value(XOVERFREQ.numel());
    }
    // A band whose low end lies above its high end is no band, with or without crossovers.
    if (minGDRange > maxGDRange)
        error(*constants->badGDRange);
    const Array GDRange = row({minGDRange, maxGDRange});

    call.line(10);
    // DC and half the sample rate occur once in a full transform, so the mirror runs from lX - 1
    // down to 2. For lX = 5 the order is 1 2 3 4 5 4 3 2, which is 2 * (lX - 1) = 8 bins.
    const auto mirrored = span(lX - 1, -1, 2);
    Array XMDout;
    if (isTrue(MATCH)) {
        XMDout = zeros(2 * (lX - 1), way);
        // All speakers share one target per driver, taken from the speaker whose target is
        // smallest at bin 1. With way = 2 and M = 6, driver 2 chooses among columns 2, 4, 6, and
        // pick = 3 means column 6.
        for (int n = 1; n <= way; ++n) {
            const Array XMDindx = colon(n, way, M);
            const int pick = minWithIndex(XMD(1, XMDindx)).index.toInt();
            const Array chosen = XMD(all, static_cast<int>(XMDindx.value(pick)));
            XMDout(all, n) = vertcat(chosen, chosen(mirrored));
        }
    } else {
        XMDout = vertcat(XMD, XMD(mirrored, all));
    }
    if (c > r)
        XMDout = XMDout.transpose();

    call.output(1) = XMDout;
    call.output(2) = GDRange;
    call.output(3) = err;
}

// The first position in scale whose value is at least each value of f; the last position for a
// value above them all.
void fndxBody(rindle::Call& call)
{
    call.line(201);
    const Array& f = call.input(1, "f");
    const Array& scale = call.input(2, "scale");
    Array indx = zeros(size(f));
    for (int k = 1; k <= f.numel(); ++k) {
        // The scale has to ascend for this to be the nearest position from above: in 1, 2, 4 the
        // value 3 gives position 3, and 9 gives 3 as the last.
        const Array at = find(scale >= f.value(k), 1);
        indx(k) = at.isEmpty() ? static_cast<double>(scale.numel()) : at.scalar();
    }
    call.output(1) = indx;
}

// The length of the raised-cosine blend at crossing i: half the smaller gap to the crossings
// either side, at most 200, even; 0 where two crossings coincide.
void determineNmeldBody(rindle::Call& call)
{
    call.line(211);
    const double i = call.input(1, "i").scalar();
    const Array& Alli = call.input(2, "Alli");
    const Array at = find(Alli == i);
    // A crossing on the first or last grid point also matches the end value added there, so it too
    // gets no blend.
    if (at.numel() > 1) {
        call.output(1) = Array(0.0);
        return;
    }
    const int p = at.toInt(), n = Alli.numel();
    double N = constants->maxMeld->scalar();
    // With neighbours at 300 and 560, a crossing at 500 gives min(200, 100, 30) = 30. Half of that
    // lies on either side, so a blend reaches about a quarter of the way to the next crossing.
    if (p > 1)
        N = std::min(N, (i - Alli.value(p - 1)) / 2);
    if (p < n)
        N = std::min(N, (Alli.value(p + 1) - i) / 2);
    Array rounded = round(Array(N));
    // Odd lengths go up by one, 25 to 26, because the caller splits the length into two equal
    // halves.
    if (isTrue(mlfIsodd(&rounded)))
        rounded = rounded + 1.0;
    call.output(1) = rounded;
}

} // namespace

RINDLE_BODY(magdesirecore, magdesirecore, &constants);
RINDLE_LOCAL_BODY(magdesirecore, fndx, fndxBody);
RINDLE_LOCAL_BODY(magdesirecore, determineNmeld, determineNmeldBody);
