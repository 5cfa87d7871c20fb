// [InvPPX, MPInvPPX, ODelay, Polarity, err] = postprocess(x, Inv, MPInv, XoverFilt, MaxODelay):
// each driver's inverse filter convolved with its crossover filter (or the crossover filters
// alone when Inv is empty), the drivers of every speaker aligned in time and polarity within
// MaxODelay samples, and every speaker's polarity set against speaker 1.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <cmath>
#include <vector>

namespace {

using namespace numrt;

// Turns measured driver responses, optional inverse filters and crossover filters into final
// filter sets whose drivers and speakers agree in time and sign. The inputs are checked first,
// then each driver's filter is combined with its crossover, and the drivers of each speaker are
// aligned. The aligned filters are applied to x and summed per speaker, and these sums decide the
// speaker signs. Columns run driver by driver within speaker by speaker throughout, so speaker i
// owns columns (i - 1) * WAY + 1 to i * WAY.
struct Constants
{
    rindle::Constant badDelay{"Invalid MaxODelay value"};
    rindle::Constant xoversTooLarge{"Length of xovers is too large"};
    rindle::Constant badFilters{"Invalid number of filters"};
    rindle::Constant badXovers{"Invalid number of Xovers"};
    rindle::Constant xoverTooLong{"Xover length is too long!"};
};
rindle::ModuleConstants<Constants> constants;

// Columns of each speaker multiplied by its polarity.
Array withSpeakerPolarity(Array filters, const Array& SpeakerPolarity, int way)
{
    for (int i = 1; i <= SpeakerPolarity.numel(); ++i) {
        const Array c = colon((i - 1) * way + 1, i * way);
        filters(all, c) = filters(all, c) * SpeakerPolarity.value(i);
    }
    return filters;
}

// The polarity each driver's filter received. With more than two drivers the pairwise matrix
// holds, in column w, the polarities given to drivers w and w + 1 of every speaker (rows
// 2i - 1 and 2i); a middle driver is turned by both of its pairs.
double driverPolarity(const Array& DriverPolarity, int way, int i, int j)
{
    if (way <= 2)
        return DriverPolarity.value((i - 1) * way + j);
    double p = 1;
    // With three drivers, driver 2 of speaker 2 multiplies row 3 of column 2 by row 4 of column 1;
    // two turns of -1 cancel to 1. The first and last drivers belong to one pair each, hence the
    // two bounds.
    if (j <= way - 1)
        p *= DriverPolarity.value(2 * i - 1, j);
    if (j >= 2)
        p *= DriverPolarity.value(2 * i, j - 1);
    return p;
}

void postprocess(rindle::Call& call)
{
    call.line(1);
    const Array err(0.0);
    error(nargchk(5, 5, call.nargin()));
    const Array& x = call.input(1, "x");
    const Array& Inv = call.input(2, "Inv");
    const Array& MPInv = call.input(3, "MPInv");
    const Array& XoverFilt = call.input(4, "XoverFilt");
    const Array& MaxODelay = call.input(5, "MaxODelay");
    const int nargout = call.nargout();

    call.line(2);
    const int ILength = Inv.rows(), M = x.cols();
    const int XovLength = XoverFilt.rows(), WAY = XoverFilt.cols();
    // Kept as a double so that a column count that is no multiple of WAY shows as a fraction: 7
    // columns with 3 ways give 2.33 and are rejected below.
    const double speakersRatio = static_cast<double>(M) / WAY;

    call.line(3);
    if (isTrue(MaxODelay < 0.0))
        error(*constants->badDelay);
    if (!Inv.isEmpty() && length(XoverFilt) > length(Inv))
        error(*constants->xoversTooLarge);
    if (!Inv.isEmpty() && !MPInv.isEmpty() && (M != Inv.cols() || M != MPInv.cols()))
        error(*constants->badFilters);
    // The column check above is skipped when either set is empty, so this one rejects a call that
    // gives just one of them.
    if (Inv.isEmpty() != MPInv.isEmpty())
        error(*constants->badFilters);
    // WAY is tested by itself because a division by zero can give infinity, which equals its own
    // floor.
    if (WAY == 0 || speakersRatio != std::floor(speakersRatio))
        error(*constants->badXovers);
    const int SPEAKERS = static_cast<int>(speakersRatio);
    const Array S(static_cast<double>(SPEAKERS));

    call.line(4);
    Array InvX, MPInvX;
    if (!Inv.isEmpty() && WAY != 1) {
        if (XovLength > ILength)
            error(*constants->xoverTooLong);
        InvX = zeros(ILength, M);
        MPInvX = zeros(ILength, M);
        for (int j = 1; j <= WAY; ++j) {
            // Picks driver j of every speaker: with WAY 3 and M 6, j = 2 gives columns 2 and 5.
            // The crossover column is repeated once per speaker to match.
            const Array c = colon(j, WAY, M);
            const Array b = repmat(XoverFilt(all, j), 1, SPEAKERS);
            const Array inv = Inv(all, c), mpinv = MPInv(all, c);
            InvX(all, c) = mlfFftfilt(&b, &inv, nullptr);
            MPInvX(all, c) = mlfFftfilt(&b, &mpinv, nullptr);
        }
    } else if (!Inv.isEmpty()) {
        InvX = Inv;
        MPInvX = MPInv;
    } else {
        InvX = repmat(XoverFilt, 1, SPEAKERS);
        MPInvX = InvX;
    }

    call.line(5);
    Array InvPX, MPInvPX, ODelay, DriverPolarity;
    if (WAY > 1) {
        // The reported delay and driver polarity come from this run; the one for MPInvX aligns
        // that set separately and drops both.
        InvPX = mlfFixdriveroffset(&ODelay, &DriverPolarity, &x, &InvX, &S, &MaxODelay, nullptr);
        if (nargout > 1)
            MPInvPX = mlfFixdriveroffset(nullptr, nullptr, &x, &MPInvX, &S, &MaxODelay, nullptr);
    } else {
        // With one driver per speaker the flat index in driverPolarity reduces to i, so one entry
        // per speaker is enough.
        DriverPolarity = ones(SPEAKERS, 1);
        ODelay = Array(0.0);
        InvPX = InvX;
        if (nargout > 1)
            MPInvPX = MPInvX;
    }

    call.line(6);
    std::vector<Array> yf;
    for (int i = 1; i <= SPEAKERS; ++i) {
        const Array c = colon((i - 1) * WAY + 1, i * WAY);
        const Array xi = x(all, c), hi = InvPX(all, c);
        yf.push_back(sum(mlfOptconv(&xi, &hi, nullptr, nullptr), 2));
    }

    call.line(7);
    Array SpeakerPolarity = ones(SPEAKERS, 1);
    // Speaker 1 is the reference and keeps 1 here; the others are flipped when not in phase with
    // it.
    for (int i = 2; i <= SPEAKERS; ++i) {
        const Array first = yf[0] * SpeakerPolarity.value(1);
        const Array other = yf[static_cast<std::size_t>(i - 1)] * SpeakerPolarity.value(i);
        if (!isTrue(mlfInphase(nullptr, &first, &other, nullptr, nullptr)))
            SpeakerPolarity(i) = -SpeakerPolarity.value(i);
    }
    // A column counts as negative when its largest magnitude is not its maximum: for 0.2 and -0.9
    // these are 0.9 and 0.2. The sums are tested without the signs just found, and one column with
    // a positive peak prevents the common flip.
    bool allNegative = true;
    for (const Array& column : yf)
        allNegative = allNegative && max(abs(column)).scalar() != max(column).scalar();
    if (allNegative)
        SpeakerPolarity = -SpeakerPolarity;

    call.line(8);
    Array InvPPX, MPInvPPX;
    // The entries are 1 or -1, so the sum reaches SPEAKERS only when no speaker is turned and the
    // multiplication can be skipped.
    if (sum(SpeakerPolarity).scalar() != SPEAKERS) {
        InvPPX = withSpeakerPolarity(InvPX, SpeakerPolarity, WAY);
        if (nargout > 1)
            MPInvPPX = withSpeakerPolarity(MPInvPX, SpeakerPolarity, WAY);
    } else {
        InvPPX = InvPX;
        if (nargout > 1)
            MPInvPPX = MPInvPX;
    }

    call.line(9);
    Array Polarity = ones(SPEAKERS * WAY, 1);
    for (int i = 1; i <= SPEAKERS; ++i)
        for (int j = 1; j <= WAY; ++j)
            Polarity((i - 1) * WAY + j) =
                SpeakerPolarity.value(i) * driverPolarity(DriverPolarity, WAY, i, j);

    call.line(10);
    if (Inv.isEmpty())
        MPInvPPX = InvPPX;

    call.line(11);
    call.output(1) = InvPPX;
    if (nargout > 1)
        call.output(2) = MPInvPPX;
    call.output(3) = ODelay;
    call.output(4) = Polarity;
    call.output(5) = err;
}

} // namespace

RINDLE_BODY(postprocess, postprocess, &constants);
