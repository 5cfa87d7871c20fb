// [Inv, MinpInv, MErrOK, GDErrOK, ODelay, APFiltDelay, err, Scale, Polarity] = gddesire(x, xfb,
// XFBdesired, OPT, MaxDelay, MaxMagError, MaxGDError, GDRange, XFREQ, Xov, MaxODelay, SR,
// FLength): the correction filter of every driver. A minimum-phase magnitude correction per
// driver (firwls, log-error weights) is combined with one group-delay correction per way: an
// all-pass that raises the speakers' low group delay to a flat level within GDRange, its added
// delay found by bisection, accepted only when its trimmed FIR keeps within the error limits
// and its peak within MaxDelay. Delays in ms at the interface, samples inside. Cancellable
// through the stability test and the trimming, which poll the cancel flag.
//
// What is reported always describes what is returned: a unit-impulse correction (no trial
// accepted, or a trial met an unstable all-pass) reports no errors and no delay, and a trial
// whose trimmed filters miss the limits or hold non-finite values is never accepted.

#include "ShareOut.h"

#include "rindle/Rindle.h"

#include <numrt/Helpers.h>
#include <numrt/Numrt.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

namespace {

using namespace numrt;
using gdesign::settle;

struct Constants
{
    rindle::Constant xEmpty{"x input is empty"};
    rindle::Constant invalid{"Input data is invalid"};
    rindle::Constant closestAcausal{"args closest and acausal are mutually exclusive"};
    rindle::Constant lengthPerDriver{"should specify the length for each driver"};
    rindle::Constant rangeBounds{"GDRange should be between 0 and 1"};
    rindle::Constant rangeOrder{"GDRange should be monotonically increasing"};
    rindle::Constant parameters{"Problem with input parameters"};
    rindle::Constant noData{"No valid data on one of the inputs"};
    rindle::Constant xoverLength{"Crossover length is larger than the filter"};
    rindle::Constant shortGrid{
        "GRPDELAY does not work as expected for length less than the input signal"};
    rindle::Constant negativeGD{"Group delay is negative within frequency limits"};
    rindle::Constant worse{"Phase correction is making things worse - turning it off this time"};
    rindle::Constant limitReached{"limit of phase correction are reached"};
    rindle::Constant stepopt{"stepopt"};
    rindle::Constant phase{"phase"};
    rindle::Constant closest{"closest"};
    rindle::Constant acausal{"acausal"};
    rindle::Constant verbose{"verbose"};
    rindle::Constant errorOpt{"error"};
    rindle::Constant power{"power"};
    rindle::Constant fftfiltName{"fftfilt"};
    rindle::Constant one{1.0};
    rindle::Constant zero{0.0};
};
rindle::ModuleConstants<Constants> constants;

// Asks about one keyword at a time, so one option value can carry several, such as phase together
// with verbose.
bool holds(const Array& text, const Array& keyword)
{
    return isTrue(mlfNGetargs(1, {}, &text, &keyword, nullptr));
}

Array asColumn(const Array& x)
{
    return reshape(x, Array(x.numel()), Array(1.0));
}

Array asRow(const Array& x)
{
    return reshape(x, Array(1.0), Array(x.numel()));
}

// Rounds to whole samples: 2 ms at 48000 gives 96, and 0.01 ms gives 0.48, hence 0. A MaxDelay
// that rounds to 0 turns the all-pass search off.
double toSamples(const Array& ms, double SR)
{
    return std::round(ms.scalar() * SR / 1000.0);
}

// N equally spaced values from a down to b, as a column (linspace).
Array ramp(double a, double b, int N)
{
    Array y = zeros(std::max(N, 0), 1);
    // ramp(4, 0, 3) is 4, 2, 0. A single point takes the end value b, which also avoids dividing
    // by N - 1 = 0, and N below 1 gives an empty column.
    for (int k = 0; k < N; ++k)
        y(k + 1) = N == 1 ? b : a + (b - a) * k / (N - 1);
    return y;
}

// y = mtxgrpdelay(x, N): the group delay of each column of x as an FIR filter on N + 1 bins from
// 0 to half the sample rate inclusive; the last bin by its closed form at pi.
void mtxgrpdelay(rindle::Call& call)
{
    call.line(597);
    error(nargchk(2, 2, call.nargin()));
    const Array& x = call.input(1, "x");
    const Array& N = call.input(2, "N");
    if (N.scalar() < std::max(x.rows(), x.cols()))
        error(*constants->shortGrid);
    const int n = N.toInt();
    Array y = zeros(n + 1, x.cols());
    for (int c = 1; c <= x.cols(); ++c) {
        const Array col = x(all, c);
        y(span(1, n), c) = mlfGrpdelay(nullptr, &col, &*constants->one, &N, nullptr, nullptr);
        // At half the sample rate the factor e^(-jwk) is +1 or -1 by turns, so the delay is the
        // sum of k h(k) (-1)^k over the sum of h(k) (-1)^k. The column {0, 1} gives -1 / -1, one
        // sample.
        double num = 0, den = 0;
        for (int k = 0; k < col.numel(); ++k) {
            const double sign = k % 2 == 0 ? 1.0 : -1.0;
            num += k * col.value(k + 1) * sign;
            den += col.value(k + 1) * sign;
        }
        y(n + 1, c) = num / den;
    }
    call.output(1) = y;
}

// y = ShapedGDArea(maxGD, phArea, N): a group-delay ramp over N bins whose sum is phArea, its
// height limited to maxGD.
void ShapedGDArea(rindle::Call& call)
{
    call.line(608);
    error(nargchk(3, 3, call.nargin()));
    double maxGD = call.input(1, "maxGD").scalar();
    const double phArea = call.input(2, "phArea").scalar();
    const int N = call.input(3, "N").toInt();
    // The sign of the area moves onto the height, so both branches below build a ramp that points
    // the right way.
    if (phArea < 0)
        maxGD = -maxGD;
    Array y = zeros(std::max(N, 0), 1);
    // The area fits under a triangle lower than maxGD. For area 6, N = 4 and maxGD 10, the limit
    // is 20, and the bins become 1.5, 3, 1.5, 0, which add up to 6.
    if (N > 0 && std::abs(phArea) < std::abs(maxGD * N / 2.0)) {
        y(1) = phArea / N;
        if (N > 1)
            y(span(2, N)) = ramp(2.0 * phArea / N, 0.0, N - 1);
    } else if (N > 0) {
        // Here the triangle would be too high, so p bins stay at maxGD before the fall to 0, with
        // p solved from height * (N + p) / 2 = area. For area 8, N = 6 and maxGD 2, p is 2 and the
        // bins are 1, 2, 2, 1.33, 0.67, 0.
        double p = std::round((2.0 * std::abs(phArea) - N * std::abs(maxGD)) / std::abs(maxGD));
        // A height of 0 makes p NaN when the area is 0 too and infinite otherwise. Both become N
        // here, before the cast to int, and the warning then tells that the whole width is used
        // up.
        p = std::isnan(p) ? N : std::min(p, static_cast<double>(N));
        if (p == N)
            warning(constants->limitReached->toString());
        const int P = static_cast<int>(p);
        y(1) = maxGD / 2.0;
        for (int k = 2; k <= P; ++k)
            y(k) = maxGD;
        // With P = 0 the ramp starts at bin 1 and replaces the half height just put there.
        if (P < N)
            y(span(P + 1, N)) = ramp(maxGD, 0.0, N - P);
    }
    call.output(1) = y;
}

// A 1 in the first row of each speaker's column passes a signal unchanged and without delay. A
// length that is not positive gives a matrix without rows.
Array unitImpulses(const Array& FLength, int S, int w)
{
    Array h = zeros(FLength.value(w) > 0 ? static_cast<int>(FLength.value(w)) : 0, S);
    if (h.rows() > 0)
        h(1, all) = 1.0;
    return h;
}

// Has the layout gddesire reads back from the search, one cell per way with one column per
// speaker, so the final filtering needs no special case when there is no correction.
Array unitCorrection(const Array& FLength, int S, int W)
{
    Array c(ClassId::Cell, {1, W});
    for (int w = 1; w <= W; ++w)
        c.content(w) = unitImpulses(FLength, S, w);
    return c;
}

double foldedOffset(double phi)
{
    const double m = std::fmod(phi - M_PI / 2, M_PI);
    return M_PI / 2 - (m < 0 ? m + M_PI : m);
}

// Unlike std::fmod, the result is not negative for a positive m: modulo(-1, pi) is 2.1416.
double modulo(double a, double m)
{
    const double r = std::fmod(a, m);
    return r < 0 ? r + m : r;
}

// The zero defaults are what a unit-impulse correction has to report, so the early return of the
// search fills in only HapInv_R.
struct SearchResult
{
    Array HapInv_R;
    double MErrOK = 0, GDErrOK = 0, APFiltDelay = 0, err = 0;
};

// What stays the same through the search's trials.
struct SearchSetting
{
    // Trials on several threads read this at once through a const reference, so it must be
    // complete before they start and stay unchanged while they run. GD is the mean over the
    // speakers, and r1 to r2 are bins counted from 1.
    Array GD;
    int N_GD = 0, r1 = 0, r2 = 0, S = 0;
    double min_GD = 0, Nall = 0, MaxDelay = 0, MaxGDError = 0;
    bool PHASE = false, VERBOSE = false, CLOSEST = false, ACAUSAL = false, errorOpt = false;
    Array GDRangeX, FLength, MaxMagError;
    int threadsPerTrial = 1; // for the speakers' parts of one trial
};

// One trial of the search: the all-pass for an added delay, its stability and its trimmed FIR.
struct Trial
{
    // Written by the one thread that runs the trial and read after shareOut has returned. HapInv,
    // MErr, GDErr and APDelay are filled only when accepted is set.
    double AddDelay = 0;
    bool unstable = false, accepted = false;
    Array HapInv;
    double MErr = 0, GDErr = 0, APDelay = 0;
    int line = 0; // the statement it was at, for an error
};

// Builds the raised target, designs the all-pass for the delay it adds, tests the stability, trims
// the result to FIR filters and judges them. It works on its own Trial and leaves the search state
// alone, so trials can run side by side.
void runTrial(const SearchSetting& set, Trial& t)
{
    const Array& GD = set.GD;
    const int r1 = set.r1, r2 = set.r2, N_GD = set.N_GD, S = set.S;
    const double AddDelay = t.AddDelay, MaxDelay = set.MaxDelay;
    const double F = set.min_GD + AddDelay;

    Array GDDesired = GD;
    // Bins of the range below the level F are lifted to it: delays 5, 3, 4, 9 with AddDelay 3 give
    // F = 6 and become 6, 6, 6, 9. AddDelay is at least 1 in the search, so the bin holding min_GD
    // is below F and the list is not empty when front() and back() are taken.
    std::vector<int> IndxGDmin;
    for (int k = r1; k <= r2; ++k)
        if (GD.value(k) < F) {
            IndxGDmin.push_back(k);
            GDDesired(k) = F;
        }
    const int first = IndxGDmin.front(), last = IndxGDmin.back();
    // Avoids a downward step after the last lifted bin by shifting the whole tail. Inside the
    // range the next bin is already at F or above, so this acts only when the last lifted bin is
    // r2. With F = 6 and a tail of 4, 7 the shift is 2 and the tail becomes 6, 9.
    if (last < N_GD + 1) {
        const double GDmod = F - GDDesired.value(last + 1);
        if (GDmod > 0)
            GDDesired(span(last + 1, N_GD + 1)) = GDDesired(span(last + 1, N_GD + 1)) + GDmod;
    }
    if (first > 1) {
        const double GDmod = F - GDDesired.value(first - 1);
        if (GDmod > 0)
            GDDesired(span(1, first - 1)) = GDDesired(span(1, first - 1)) + GDmod;
    }

    // Set ahead of each stage, so that an error thrown in it is later raised by settle at the
    // matching line of the call.
    t.line = 350;
    if (set.PHASE) {
        const Array NR = row({static_cast<double>(first), static_cast<double>(last)});
        const double phi = mlfAphoffset(&GDDesired, &NR).scalar();
        if (set.VERBOSE)
            disp(sprintf(Array("Phase offset %.2f"), Array(phi * 180 / M_PI)));
        // Each rule moves the offset to a multiple of pi. For phi = 0.5 closest gives -0.5,
        // acausal 2.64 and the default -0.5; for phi = 2.5 they give 0.64, 0.64 and -2.5. So
        // acausal does not go below 0 and the default does not go above it.
        double phi_fix = 0;
        if (set.CLOSEST)
            phi_fix = M_PI / 2 - modulo(phi - M_PI / 2, M_PI);
        else if (set.ACAUSAL)
            phi_fix = modulo(M_PI - phi, M_PI);
        else
            phi_fix = -modulo(phi, M_PI);
        if (set.VERBOSE)
            disp(sprintf(Array("Actual Phase adjustment %.2f"), Array(phi_fix * 180 / M_PI)));
        // Only the bins below the range are reshaped, which alters the phase arriving at the range
        // and leaves the delay inside it as it is.
        const int phN = r1 - 1;
        // Phase is minus the summed group delay times pi / N_GD, so the wanted shift turns into an
        // area: -0.5 rad over 1024 bins needs about 163 samples.
        const double phArea = -phi_fix * N_GD / M_PI;
        const Array added = GDDesired - GD;
        // The height left to the ramp after the delay already added. With MaxDelay 100 and added
        // values from 0 to 30 it is 100 for a positive area and 70 for a negative one, whose sign
        // ShapedGDArea applies.
        const double maxd =
            phArea > 0 ? MaxDelay - min(added).scalar() : MaxDelay - max(added).scalar();
        Array GDDesiredph = GDDesired;
        // A range that starts at bin 1 has no bins below it, and the target then stays as it was.
        if (phN > 0) {
            const Array a(maxd), area(phArea), n(static_cast<double>(phN));
            const Array shape =
                rindle::callLocal(rindle::LocalId::gddesire_ShapedGDArea, 1, {&a, &area, &n}).at(0);
            GDDesiredph(span(1, phN)) = GDDesiredph(span(1, phN)) + shape;
        }
        const double phi_before = foldedOffset(phi);
        const double phi_after = foldedOffset(mlfAphoffset(&GDDesiredph, &NR).scalar());
        // The ramp is limited in height and may miss its area, so the offset is measured again,
        // and the target without the ramp comes back if the new offset lies farther from a
        // multiple of pi.
        if (std::abs(phi_after) > std::abs(phi_before)) {
            warning(constants->worse->toString());
            GDDesiredph = GDDesired;
        }
        GDDesired = GDDesiredph;
    }

    t.line = 360;
    Array GD_APDesign = repmat(GDDesired - GD, 1, S);
    // Shifting a tail can add more than AddDelay: with F = 6 and AddDelay 3, a neighbour at 1 is
    // raised by 5 and is cut back to 3 here. With the phase option the cut starts above r1, so the
    // ramp below the range keeps its height.
    const int from = set.PHASE ? r1 + 1 : 1;
    for (int s = 1; s <= S; ++s)
        for (int k = from; k <= N_GD + 1; ++k)
            if (GD_APDesign.value(k, s) > AddDelay)
                GD_APDesign(k, s) = AddDelay;

    t.line = 370;
    const Array L(set.Nall);
    const Array b = mlfNSallpass(1, nullptr, nullptr, &GD_APDesign, &L);

    t.line = 380;
    // Each speaker's test on its own thread, their verdicts taken in order: the first unstable
    // one decides, and what a later test met does not count.
    std::vector<char> stable(static_cast<std::size_t>(S));
    std::vector<Outcome> tests;
    shareOut(S, set.threadsPerTrial, tests, [&](int k) {
        // The denominator of a real all-pass is its numerator in reverse order, so the poles are
        // tested on the reversed column.
        const Array reversed = b(span(b.rows(), -1, 1), k + 1);
        // The elements are char because neighbours in a vector<bool> share storage, and these
        // writes from several threads would then race.
        stable[static_cast<std::size_t>(k)] = isTrue(mlfStable(&reversed));
    });
    for (int s = 1; s <= S && !t.unstable; ++s) {
        const Outcome& o = tests[static_cast<std::size_t>(s - 1)];
        o.held.giveOut();
        if (o.error)
            std::rethrow_exception(o.error);
        t.unstable = !stable[static_cast<std::size_t>(s - 1)];
    }
    // Leaves accepted false and HapInv empty. The search takes an unstable trial as a reason to
    // give up, not as a mere refusal.
    if (t.unstable)
        return;

    t.line = 390;
    // The error option narrows the range passed to the trimming: for MaxDelay 100 it is 98 to 101
    // instead of 0 to 101.
    const Array DRange =
        set.errorOpt ? row({MaxDelay - 2, MaxDelay + 1}) : row({0.0, MaxDelay + 1});
    const Array Gvar(set.MaxGDError), alpha(1.0);
    Array APDelay, MErr, GDErr;
    const Array HapInv = mlfTrimall(&APDelay, &MErr, &GDErr, &b, &set.FLength, &set.MaxMagError,
                                    &Gvar, &set.GDRangeX, &DRange, &alpha, &*constants->zero);

    t.line = 400;
    const Array first_way = HapInv.content(1);
    // The latest peak among the speakers' columns of the first way, as a row counted from 1.
    // Without an index it falls back to 1, which is no delay.
    double peak = maxWithIndex(abs(first_way), 1).index.numel() > 0
                      ? max(maxWithIndex(abs(first_way), 1).index).scalar()
                      : 1.0;
    // Forces a refusal: peak - 1 becomes MaxDelay + 1, which fails the test below.
    if (APDelay.scalar() == std::round(set.Nall / 2))
        peak = MaxDelay + 2;
    bool finite = true;
    for (int w = 1; w <= HapInv.numel(); ++w)
        finite = finite && isTrue(all(all(isfinite(HapInv.content(w)))));
    // Both comparisons are strict, so an error equal to its limit is refused, and so is a NaN.
    const bool withinLimits =
        MErr.scalar() < set.MaxMagError.scalar() && GDErr.scalar() < set.MaxGDError;
    // The row counts from 1, so peak - 1 is the delay in samples: with MaxDelay 100 a peak in row
    // 101 still passes.
    t.accepted = peak - 1 <= MaxDelay && withinLimits && finite;
    if (t.accepted) {
        t.HapInv = HapInv;
        t.MErr = MErr.scalar();
        t.GDErr = GDErr.scalar();
        t.APDelay = APDelay.scalar();
    }
}

// Kept to whole samples: 1 and 41 give 21, 1 and 4 give 3. While the bracket is wider than 2 the
// result lies strictly inside it, so every step narrows the bracket and the search ends.
double midpoint(double lD, double hD)
{
    return std::round(lD + (hD - lD) / 2);
}

// The group-delay target search and the all-pass stage.
SearchResult searchAllPass(rindle::Call& call, Array GD, const Array& Y_MP, int N_GD,
                           const Array& GDRange, Array GDRangeS, const Array& XFREQ, int S, int W,
                           const Array& FLength, double MaxDelay, const Array& MaxMagError,
                           double MaxGDError, const Array& OPT)
{
    SearchSetting set;
    set.PHASE = holds(OPT, *constants->phase);
    set.VERBOSE = holds(OPT, *constants->verbose);
    set.CLOSEST = holds(OPT, *constants->closest);
    set.ACAUSAL = holds(OPT, *constants->acausal);

    call.line(300);
    if (holds(OPT, *constants->stepopt)) {
        bool done = false;
        const Array w = ramp(0.0, M_PI, N_GD + 1);
        for (int s = 1; s <= S && !done; ++s) {
            // Adding the group delay times the frequency takes the delay's slope out of the
            // unwrapped phase and leaves the part that can step.
            const Array endph = unwrap(angle(Y_MP(span(1, N_GD + 1), s))) + times(GD(all, s), w);
            for (int k = 2; k <= N_GD + 1 && !done; ++k) {
                // Finds the first bin strictly inside the range where the phase passes a nonzero
                // multiple of pi: 3.0 to 3.3 counts, as the quotients truncate to 0 and 1, but
                // -0.2 to 0.2 does not. The range then starts at that bin, and the first speaker
                // with such a bin decides.
                if (std::trunc(endph.value(k) / M_PI) != std::trunc(endph.value(k - 1) / M_PI) &&
                    k > GDRangeS.value(1) && k < GDRangeS.value(2)) {
                    GDRangeS(1) = static_cast<double>(k);
                    done = true;
                }
            }
        }
    }

    call.line(310);
    // The ends 0 and 1 put around the crossovers make entries w - 1 and w the edges of way w.
    // XFREQ needs at least W - 1 values for that.
    std::vector<double> XF{0.0};
    for (int k = 1; k <= XFREQ.numel(); ++k)
        XF.push_back(XFREQ.value(k));
    XF.push_back(1.0);
    const double g1 = GDRange.value(1), g2 = GDRange.value(GDRange.numel());
    Array GDRangeX = zeros(2, W);
    for (int w = 1; w <= W; ++w) {
        // Limits the range to the band of each way: 0.1 to 0.6 with a crossover at 0.25 gives 0.1
        // to 0.25 and 0.25 to 0.6. A way wholly outside the range gets two equal edges.
        const double lo = XF[static_cast<std::size_t>(w - 1)], hi = XF[static_cast<std::size_t>(w)];
        GDRangeX(1, w) = std::min(std::max(lo, g1), hi);
        GDRangeX(2, w) = std::min(std::max(lo, g2), hi);
    }

    call.line(320);
    SearchResult r;
    // With no delay allowed, or an empty range, no trial is run.
    if (MaxDelay == 0 || !(GDRangeS.value(1) < GDRangeS.value(2))) {
        r.HapInv_R = unitCorrection(FLength, S, W);
        return r;
    }

    call.line(330);
    // All speakers share one target, so the search works on the mean of their delays.
    GD = mean(GD, 2);
    double AddDelayOK = std::numeric_limits<double>::infinity();
    const int r1 = GDRangeS.toInt(), r2 = static_cast<int>(GDRangeS.value(2));
    double min_GD = std::numeric_limits<double>::infinity(), max_GD = -min_GD;
    for (int k = r1; k <= r2; ++k) {
        const double g = GD.value(k);
        // Bins at or below zero do not count towards the minimum, and the error below is raised
        // when no bin is above zero.
        if (g > 0)
            min_GD = std::min(min_GD, g);
    }
    if (std::isinf(min_GD))
        error(*constants->negativeGD);
    for (int k = r1; k <= r2; ++k)
        max_GD = std::max(max_GD, GD.value(k) - min_GD);
    const double Nall = max(FLength).scalar();
    // Lifting the lowest bin by the whole spread already makes the range flat, so more is not
    // tried: a spread of 39.2 with Nall 512 gives the bracket 1 to 41. Half the longest filter is
    // the other bound.
    double lD = 1, hD = std::min(Nall / 2, std::ceil(max_GD) + 1);
    Array HapInvOK;
    double APDelayOK = 0;

    set.GD = GD;
    set.N_GD = N_GD;
    set.r1 = r1;
    set.r2 = r2;
    set.S = S;
    set.min_GD = min_GD;
    set.Nall = Nall;
    set.MaxDelay = MaxDelay;
    set.MaxGDError = MaxGDError;
    set.errorOpt = holds(OPT, *constants->errorOpt);
    set.GDRangeX = GDRangeX;
    set.FLength = FLength;
    set.MaxMagError = MaxMagError;

    // Each trial sets the next bracket, so beside the midpoint the two midpoints that can follow
    // it are tried on helper threads; the trials the search does not reach are dropped with their
    // messages, and the search takes the same steps as one trial at a time.
    const int processors = usableProcessors();
    // Up to three trials run at once, so fewer than three processors would only slow down the one
    // that counts.
    const bool ahead = processors >= 3;
    set.threadsPerTrial = std::min(S, processors);
    call.line(340);
    int line = 340;
    std::vector<Trial> trials;
    std::vector<Outcome> outcomes;
    while (hD - lD > 2) {
        const double mid = midpoint(lD, hD);
        trials.assign(1, Trial{});
        trials[0].AddDelay = mid;
        trials[0].line = line;
        // The bracket 1 to 41 tries 21, and beside it 31 in case 21 is accepted and 11 in case it
        // is refused. The tests match the loop condition, so no trial is made for a bracket that
        // would already be closed.
        if (ahead) {
            if (hD - mid > 2)
                trials.emplace_back().AddDelay = midpoint(mid, hD);
            if (mid - lD > 2)
                trials.emplace_back().AddDelay = midpoint(lD, mid);
            for (std::size_t k = 1; k < trials.size(); ++k)
                trials[k].line = 400;
        }
        // The list is complete by now: the trials write into its elements, and growing it during
        // the run would move them.
        shareOut(static_cast<int>(trials.size()), static_cast<int>(trials.size()), outcomes,
                 [&](int k) { runTrial(set, trials[static_cast<std::size_t>(k)]); });

        // The trials in the order the search reaches them: the midpoint, then the one of the
        // other two that its verdict leads to.
        bool stop = false;
        std::size_t index = 0;
        for (int step = 0; step < 2; ++step) {
            const Trial& t = trials[index];
            // Reached only for trials the search really takes, so messages and errors of an unused
            // one do not come out.
            settle(call, outcomes[index], t.line);
            call.line(t.unstable ? 380 : 400);
            line = 400;
            if (t.unstable) {
                // This also cancels trials accepted earlier, as a MaxDelay of 0 selects the unit
                // correction after the loop.
                MaxDelay = 0;
                stop = true;
                break;
            }
            // An accepted delay becomes the lower end, so later trials look for a larger one; a
            // refused delay becomes the upper end.
            if (t.accepted) {
                HapInvOK = t.HapInv;
                AddDelayOK = t.AddDelay;
                lD = t.AddDelay;
                r.MErrOK = t.MErr;
                r.GDErrOK = t.GDErr;
                APDelayOK = t.APDelay;
            } else {
                hD = t.AddDelay;
            }
            if (!(hD - lD > 2))
                break;
            const double next = midpoint(lD, hD);
            // A trial made ahead is found by its delay, and equal inputs to midpoint give equal
            // values. Index 0 means none matches, since the new midpoint differs from the old one,
            // and the outer loop then starts a new round.
            index = 0;
            for (std::size_t j = 1; j < trials.size(); ++j)
                if (trials[j].AddDelay == next)
                    index = j;
            if (index == 0)
                break;
        }
        if (stop)
            break;
    }

    call.line(410);
    // The errors and the delay are cleared along with the filters, so an abandoned trial leaves no
    // trace in the report.
    if (MaxDelay == 0 || std::isinf(AddDelayOK)) {
        HapInvOK = unitCorrection(FLength, S, W);
        r.MErrOK = r.GDErrOK = APDelayOK = 0;
    }
    r.err = 0;
    r.HapInv_R = HapInvOK;
    r.APFiltDelay = APDelayOK;
    return r;
}

// Designs the minimum-phase filters, applies them to the drivers to get each speaker's response,
// takes its group delay, and lets searchAllPass find the delay correction. Both filters are then
// combined and passed through post-processing. Inside, driver columns go speaker by speaker, with
// W columns each.
void gddesire(rindle::Call& call)
{
    call.line(1);
    error(nargchk(13, 13, call.nargin()));
    Array x = call.input(1, "x");
    const Array& xfb = call.input(2, "xfb");
    const Array& XFBdesired = call.input(3, "XFBdesired");
    const Array& OPT = call.input(4, "OPT");
    const Array& MaxDelayIn = call.input(5, "MaxDelay");
    const Array& MaxMagError = call.input(6, "MaxMagError");
    const Array& MaxGDErrorIn = call.input(7, "MaxGDError");
    const Array& GDRange = call.input(8, "GDRange");
    Array XFREQ = call.input(9, "XFREQ");
    const Array& Xov = call.input(10, "Xov");
    const Array& MaxODelayIn = call.input(11, "MaxODelay");
    const Array& SRin = call.input(12, "SR");
    Array FLength = call.input(13, "FLength");

    if (x.isEmpty())
        error(*constants->xEmpty);
    if (isTrue(any(isnan(asColumn(x)))))
        error(*constants->invalid);
    const std::pair<const Array*, const char*> required[] = {
        {&XFBdesired, "XFBdesired input is empty"},
        {&MaxDelayIn, "MaxDelay input is empty"},
        {&MaxMagError, "MaxMagError input is empty"},
        {&MaxGDErrorIn, "MaxGDError input is empty"},
        {&GDRange, "GDRange input is empty"},
        {&MaxODelayIn, "MaxODelay input is empty"},
        {&SRin, "SR input is empty"},
        {&FLength, "FLength input is empty"}};
    // Checked in the order of the table, so the first empty input is the one named.
    for (const auto& [value, message] : required)
        if (value->isEmpty())
            error(message);
    if (holds(OPT, *constants->closest) && holds(OPT, *constants->acausal))
        error(*constants->closestAcausal);

    call.line(2);
    const double SR = SRin.scalar();
    // Hz to fractions of half the sample rate, the scale of GDRange: 2000 Hz at 48000 gives 0.083.
    XFREQ = 2.0 * XFREQ / SR;
    const int S = xfb.cols();
    const int n = std::max(XFBdesired.rows(), XFBdesired.cols());
    const int W = Xov.cols();
    const Array Sa(static_cast<double>(S)), Wa(static_cast<double>(W));

    call.line(3);
    x = mlfArrangesorder(&x, &Sa, &Wa);
    FLength = asRow(FLength);
    FLength = mlfArrangesorder(&FLength, &*constants->one, &Wa);

    call.line(4);
    const double MaxGDError = toSamples(MaxGDErrorIn, SR);
    const double MaxDelay = toSamples(MaxDelayIn, SR);
    const Array MaxODelay(toSamples(MaxODelayIn, SR));

    call.line(5);
    if (FLength.numel() != W)
        error(*constants->lengthPerDriver);
    if (isTrue(any((GDRange < 0.0) | (GDRange > 1.0))))
        error(*constants->rangeBounds);
    if (isTrue(all(sort(asRow(GDRange)) != asRow(GDRange))))
        error(*constants->rangeOrder);
    if (MaxDelay < 0 || MaxMagError.scalar() < 0 || MaxGDError < 0)
        error(*constants->parameters);
    // A column of zeros has a zero spectrum, and the division by abs(X) below would not be finite.
    if (isTrue(any(sum(abs(xfb), 1) == 0.0)))
        error(*constants->noData);

    call.line(6);
    const int MaxLength = static_cast<int>(max(FLength).scalar());
    Array XovLength;
    const Array XovDelay = mlfCalcdelay(&XovLength, &Xov, nullptr, nullptr);
    if (isTrue(all(FLength == FLength.value(1))))
        XovLength = XovLength + XovDelay;
    // Convolving lengths a and b gives a + b - 1 taps, so the crossover's share is taken off
    // first: 512 with a crossover of 101 leaves 412. The loop then raises odd whole lengths by
    // one.
    FLength = FLength - asRow(XovLength) + 1.0;
    for (int w = 1; w <= W; ++w)
        if (std::fmod(FLength.value(w), 2.0) != 0 &&
            std::trunc(FLength.value(w)) == FLength.value(w))
            FLength(w) = FLength.value(w) + 1.0;
    if (isTrue(any(FLength < 0.0)))
        error(*constants->xoverLength);

    call.line(7);
    const Array X = fft(xfb, Array(static_cast<double>(n)));
    Array D = XFBdesired.rows() == 1 ? XFBdesired.transpose() : XFBdesired;
    if (D.cols() == 1)
        D = repmat(D, 1, S);
    const Array logRatio = log(rdivide(D, abs(X)));
    // The Hilbert transform of a log magnitude gives the minimum phase that belongs to it. The
    // conjugate sets its sign, and exp turns the pair back into a complex response.
    const Array Xs = exp(conj(mlfHilbert(&logRatio, nullptr)));

    call.line(8);
    const int maxF = static_cast<int>(max(FLength).scalar());
    Array MinpInvOfb = zeros(maxF, S * W);
    Array weighting(ClassId::Cell, {1, 2});
    weighting.content(1) = Array("logerr");
    // firwls reads this as three designs, each re-weighted from the last one's error, and returns
    // the one with the smallest log error.
    weighting.content(2) = Array(3.0);
    // The drivers' designs are independent: they run side by side, the longest filters first
    // so that no long one is left to run alone at the end, and are taken in order.
    std::vector<int> order(static_cast<std::size_t>(S * W)), place(order.size());
    for (int k = 0; k < S * W; ++k)
        order[static_cast<std::size_t>(k)] = k;
    std::stable_sort(order.begin(), order.end(), [&](int i, int j) {
        return FLength.value(i % W + 1) > FLength.value(j % W + 1);
    });
    // place is the inverse of order. Two speakers with way lengths 256 and 512 give order 1, 3, 0,
    // 2 and place 2, 0, 3, 1, so driver 0 is found in outcome 2.
    for (int p = 0; p < S * W; ++p)
        place[static_cast<std::size_t>(order[static_cast<std::size_t>(p)])] = p;
    std::vector<Array> designs(static_cast<std::size_t>(S * W));
    std::vector<Outcome> outcomes;
    shareOut(S * W, usableProcessors(), outcomes, [&](int p) {
        const int k = order[static_cast<std::size_t>(p)];
        const int s = k / W + 1, w = k % W + 1;
        // The first n / 2 bins lie at k / (n / 2) of half the sample rate, the grid firwls assumes
        // when it gets no frequencies.
        const Array target = Xs(span(1, n / 2), s);
        const Array len(FLength.value(w));
        designs[static_cast<std::size_t>(k)] =
            mlfFirwls(nullptr, &target, &len, &weighting, nullptr, nullptr, nullptr);
    });
    for (int k = 0; k < S * W; ++k) {
        // Settled in driver order, not in the order of the work, so messages and the first error
        // come as from one thread.
        settle(call, outcomes[static_cast<std::size_t>(place[static_cast<std::size_t>(k)])], 8);
        const Array& h = designs[static_cast<std::size_t>(k)];
        // Shorter filters are filled up with zeros because all share one matrix of maxF rows.
        MinpInvOfb(all, k + 1) = vertcat({asColumn(h), zeros(maxF - h.numel(), 1)});
    }

    call.line(9);
    std::vector<Array> full;
    for (int s = 1; s <= S; ++s) {
        const Array drivers = x(all, span((s - 1) * W + 1, s * W));
        const Array inverses = MinpInvOfb(all, span((s - 1) * W + 1, s * W));
        const Array corrected = mlfOptconv(&inverses, &drivers, nullptr, nullptr);
        const Array SRa(SR);
        full.push_back(asColumn(mlfMakefull_int(nullptr, &corrected, &Xov, &MaxODelay, &SRa)));
    }
    const Array y_mp = horzcat(full);

    call.line(10);
    // The next power of two, such as 4096 for 3000 rows. It meets the demand of mtxgrpdelay for at
    // least as many bins as samples.
    const int N_GD = static_cast<int>(std::pow(2.0, nextpow2(Array(y_mp.rows())).scalar()));
    const Array NGa(static_cast<double>(N_GD));
    const Array GD =
        rindle::callLocal(rindle::LocalId::gddesire_mtxgrpdelay, 1, {&y_mp, &NGa}).at(0);
    Array GDRangeS = column({std::ceil(GDRange.value(1) * (N_GD + 1)),
                             std::ceil(GDRange.value(GDRange.numel()) * (N_GD + 1))});
    // With N_GD 4096 a range of 0 to 1 becomes bins 1 to 4097, the last being half the sample
    // rate. A lower limit of 0.25 becomes 1025 + 1 = 1026.
    GDRangeS(1) = GDRangeS.value(1) + 1.0;
    // Twice N_GD points put the first N_GD + 1 bins on the same frequencies as GD.
    const Array Y_MP = fft(y_mp, Array(2.0 * N_GD));

    call.line(11);
    const SearchResult r = searchAllPass(call, GD, Y_MP, N_GD, GDRange, GDRangeS, XFREQ, S, W,
                                         FLength, MaxDelay, MaxMagError, MaxGDError, OPT);

    call.line(12);
    Array InvO = zeros(MaxLength, S * W), MinpInvO = zeros(MaxLength, S * W);
    const Array ML(static_cast<double>(MaxLength));
    for (int s = 1; s <= S; ++s)
        for (int w = 1; w <= W; ++w) {
            const int k = (s - 1) * W + w;
            const Array filt = MinpInvOfb(all, k);
            const Array col = r.HapInv_R.content(w)(all, s);
            // Chains the minimum-phase filter with the all-pass part. A unit impulse as col brings
            // out the taps of filt themselves.
            const Array filtered = feval(constants->fftfiltName->toString(), 1, {filt, col}).at(0);
            InvO(all, k) = mlfZpad(&filtered, &ML);
            MinpInvO(all, k) = mlfZpad(&filt, &ML);
        }

    call.line(13);
    Array MinpInv, ODelay, Polarity, e;
    const Array Inv =
        mlfPostprocess(&MinpInv, &ODelay, &Polarity, &e, &x, &InvO, &MinpInvO, &Xov, &MaxODelay);
    double err = r.err;
    // The search leaves err at 0, so the code returned is 0 or 4.
    if (isTrue(e != 0.0))
        err += 4;
    ODelay = 1000.0 * ODelay / SR;

    call.line(14);
    Array Scale = ones(Sa, Array(1.0));
    const Array band = row({400.0 / SR, 12000.0 / SR});
    for (int s = 1; s <= S; ++s) {
        // The scale of a speaker is taken from its first way alone, over 400 to 12000 Hz given as
        // fractions of the sample rate.
        const Array first = InvO(all, (s - 1) * W + 1);
        Array RealScale;
        mlfPnorm(&RealScale, &first, &*constants->power, &band);
        Scale(s) = 1.0 / RealScale.scalar();
    }

    call.line(15);
    call.output(1) = mlfArrangesorder(&Inv, &Sa, &Wa);
    call.output(2) = mlfArrangesorder(&MinpInv, &Sa, &Wa);
    call.output(3) = Array(r.MErrOK);
    call.output(4) = Array(r.GDErrOK);
    call.output(5) = ODelay;
    call.output(6) = Array(r.APFiltDelay);
    call.output(7) = Array(err);
    call.output(8) = Scale;
    call.output(9) = Polarity;
}

} // namespace

RINDLE_BODY(gddesire, gddesire, &constants);
// Registers the two helpers that are called through rindle::callLocal, under the ids
// gddesire_mtxgrpdelay and gddesire_ShapedGDArea.
RINDLE_LOCAL_BODY(gddesire, mtxgrpdelay, mtxgrpdelay);
RINDLE_LOCAL_BODY(gddesire, ShapedGDArea, ShapedGDArea);
