// XovOut = multixover(Xov, Xf, Xtype, Delay, N, Pol): the low-pass and high-pass sections of
// every crossover combined into one filter per driver, with the sum functions of the crossovers
// away from each driver's band and the polarities, so that the drivers add up coherently.
// Where a further section adds little, a driver gets only that section's delay (combinexovers).

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <algorithm>

namespace {

using namespace numrt;
using rindle::LocalId;

// Texts and limits shared by the bodies below; the two numeric entries are levels in dB and decide
// between a convolution and a plain delay.
struct Constants
{
    rindle::Constant notCell{"Xovers should be passed in a cell"};
    rindle::Constant invalidN{"Invalid N values"};
    rindle::Constant polLength{"Pol should be the same length as the number of xovers"};
    rindle::Constant invalidDelay{"invalid delay inputs"};
    // A section whose method holds this keyword is not convolved in: combinexovers answers 0 for
    // it, so the driver gets the delay.
    rindle::Constant none{"none"};
    // Limit in dB, added up over the bins of a point's summed low-pass and high-pass, above which
    // that sum no longer counts as flat.
    rindle::Constant FLAT_LIMIT{1e-5};
    // Level error in dB that has to be exceeded before a convolution is preferred to a delay.
    rindle::Constant tol{0.01};
};
rindle::ModuleConstants<Constants> constants;

// x zero-padded at the end to n rows.
Array padTo(const Array& x, int n)
{
    // A longer x comes back uncut, so callers take n as the largest length involved before they
    // add arrays.
    if (x.rows() >= n)
        return x;
    return vertcat(x, zeros(n - x.rows(), x.cols()));
}

Array asColumn(const Array& x)
{
    // A 1 by n row becomes n by 1, the shape vertcat and padTo work on; a single number and a
    // matrix with several rows pass unchanged.
    return x.rows() == 1 && x.cols() != 1 ? x.transpose() : x;
}

Array fftfilt2(const Array& x1, const Array& x2)
{
    return rindle::callLocal(LocalId::multixover_fftfilt2, 1, {&x1, &x2})[0];
}

// y = fftfilt2(x1, x2): the linear convolution of the two, cut to the length of the longer.
void fftfilt2Body(rindle::Call& call)
{
    call.line(267);
    error(nargchk(2, 2, call.nargin()));
    const Array a = asColumn(call.input(1, "x1")), b = asColumn(call.input(2, "x2"));
    const int la = a.numel(), lb = b.numel();
    const int ly = std::max(la, lb);
    // An empty input yields zeros of the other's length, before the transforms are reached.
    if (la == 0 || lb == 0) {
        call.output(1) = zeros(ly, 1);
        return;
    }
    call.line(268);
    // The transform needs at least la + lb - 1 points, or the end of the convolution would wrap
    // onto its start. Lengths 4 and 3 need 6, rounded up to 8, and the first 4 samples are kept.
    // real drops the imaginary rounding residue.
    const Array nfft = power(Array(2.0), nextpow2(Array(double(la + lb - 1))));
    Array y = real(ifft(times(fft(a, nfft), fft(b, nfft))));
    call.output(1) = y(span(1, ly));
}

// YAY = combinexovers(Xov1, Xov2, Xtype1, Xtype2, Xov2Delay, TotalSum, MaxLen): 1 when
// convolving with the candidate section Xov2 keeps the total response closer to TotalSum than
// its delay alone does, 0 for the delay.
void combinexovers(rindle::Call& call)
{
    call.line(276);
    error(nargchk(7, 7, call.nargin()));
    const Array Xov1 = asColumn(call.input(1, "Xov1")), Xov2 = asColumn(call.input(2, "Xov2"));
    const Array& Xtype1 = call.input(3, "Xtype1");
    const Array& Xtype2 = call.input(4, "Xtype2");
    const Array& Xov2Delay = call.input(5, "Xov2Delay");
    const Array TotalSum = asColumn(call.input(6, "TotalSum"));
    const Array& MaxLen = call.input(7, "MaxLen");

    call.line(277);
    if (isTrue(feval1("getargs", Xtype2, *constants->none)) ||
        isTrue(feval1("getargs", Xtype1, *constants->none))) {
        call.output(1) = Array(0.0);
        return;
    }

    call.line(280);
    const Array Xov1Xov2 = fftfilt2(Xov2, Xov1);

    call.line(281);
    const Array delayed = vertcat(zeros(Xov2Delay, 1.0), Xov1);
    int n1 = std::max({TotalSum.numel(), Xov1Xov2.numel(), delayed.numel()});
    // y1 is TotalSum with the full product taken out and Xov1 behind a plain delay put in its
    // place, so e1 below is the level error of using the delay.
    const Array y1 = padTo(TotalSum, n1) - padTo(Xov1Xov2, n1) + padTo(delayed, n1);

    call.line(282);
    const Array onset = feval1("calcdelay", Xov1Xov2);
    // The product is kept up to MaxLen samples past its onset, at most its own length: onset 10,
    // MaxLen 512 and 4096 samples leave 522. y2 then carries the error of that cut.
    const int keep = std::min(Xov1Xov2.numel(), static_cast<int>((onset + MaxLen).scalar()));
    const Array truncated = Xov1Xov2(span(1, keep));
    int n2 = std::max({TotalSum.numel(), Xov1Xov2.numel(), truncated.numel()});
    const Array y2 = padTo(TotalSum, n2) - padTo(Xov1Xov2, n2) + padTo(truncated, n2);

    call.line(284);
    const Array nfft = power(Array(2.0), nextpow2(Array(double(std::max(n1, n2)))));
    const Array TS = Array(20.0) * log10(abs(fft(TotalSum, nfft)));
    const Array Y1 = fft(y1, nfft), Y2 = fft(y2, nfft);
    // Bin 1, zero frequency, is left out of both maxima, so a difference there alone does not
    // decide. The common nfft makes the bins of Y1, Y2 and TS line up.
    const Array e1 = max(abs(Array(20.0) * log10(abs(Y1(span(2, end)))) - TS(span(2, end))));
    const Array e2 = max(abs(Array(20.0) * log10(abs(Y2(span(2, end)))) - TS(span(2, end))));

    call.line(290);
    const Array& tol = *constants->tol;
    // An e1 of 0.5 dB against an e2 of 0.02 dB gives 1; 0.005 against 0.001 dB gives 0, since
    // neither exceeds tol.
    call.output(1) = Array(isTrue(e1 > e2) && (isTrue(e1 > tol) || isTrue(e2 > tol)) ? 1.0 : 0.0);
}

Array combine(const Array& Xov1, const Array& Xov2, const Array& Xtype1, const Array& Xtype2,
              const Array& Xov2Delay, const Array& TotalSum, const Array& MaxLen)
{
    return rindle::callLocal(LocalId::multixover_combinexovers, 1,
                             {&Xov1, &Xov2, &Xtype1, &Xtype2, &Xov2Delay, &TotalSum, &MaxLen})[0];
}

// XovOut = CalcNextDriver(XovOut, Xov, APs, W, WAY, Xtype, Delay, N, SUMMED_OUTPUT): the filter
// of driver W and, recursively, of every driver above it.
void CalcNextDriver(rindle::Call& call)
{
    call.line(218);
    error(nargchk(9, 9, call.nargin()));
    Array XovOut = call.input(1, "XovOut");
    const Array& Xov = call.input(2, "Xov");
    const Array& APs = call.input(3, "APs");
    const int W = call.input(4, "W").toInt();
    const int WAY = call.input(5, "WAY").toInt();
    const Array& Xtype = call.input(6, "Xtype");
    const Array& Delay = call.input(7, "Delay");
    const Array& N = call.input(8, "N");
    const Array& SUMMED_OUTPUT = call.input(9, "SUMMED_OUTPUT");

    // Cell n belongs to crossover point n, with its low-pass in column 1 and its high-pass in
    // column 2.
    auto H = [&](int n) { return Xov.content(n)(all, 2); };
    auto L = [&](int n) { return Xov.content(n)(all, 1); };

    call.line(220);
    // Driver W lies above point W - 1 and starts from that point's high-pass; those of points 2 to
    // W - 2 follow. With W = 3 the loop is empty, with W = 4 it tries point 2. Point 1 enters
    // through its sum in APs instead.
    Array driver = H(W - 1);
    for (int k = 2; k <= W - 2; ++k) {
        call.line(222);
        const Array YAY = combine(H(W - 1), H(k), Xtype.content(2 * k), Xtype.content(2 * (W - 1)),
                                  Delay(2 * k), SUMMED_OUTPUT, N(W - 1));
        if (isTrue(YAY))
            driver = fftfilt2(driver, H(k));
        else
            driver = vertcat(zeros(Delay(2 * k), 1.0), driver);
    }
    call.line(230);
    driver = fftfilt2(APs(all, 1), driver);
    if (W != WAY) {
        call.line(233);
        // Below the top, the driver also needs the low-pass of point W and the sums of the points
        // above it: with WAY = 5, driver 3 takes the low-pass of point 3 and the sum of point 4.
        driver = fftfilt2(driver, L(W));
        for (int w = W + 1; w <= WAY - 1; ++w)
            driver = fftfilt2(APs(all, w), driver);
        XovOut.content(W) = driver;
        call.line(238);
        // The recursion ends at W == WAY, so the first W must not exceed WAY. XovOut is handed on
        // with this driver filled in and comes back with the remaining ones.
        const Array next{double(W + 1)};
        XovOut = rindle::callLocal(LocalId::multixover_CalcNextDriver, 1,
                                   {&XovOut, &Xov, &APs, &next, &call.input(5, "WAY"), &Xtype,
                                    &Delay, &N, &SUMMED_OUTPUT})[0];
    } else {
        XovOut.content(W) = driver;
    }
    call.output(1) = XovOut;
}

void multixover(rindle::Call& call)
{
    call.line(1);
    error(nargchk(5, 6, call.nargin()));
    const Array& Xov = call.input(1, "Xov");
    call.line(2);
    if (!iscell(Xov))
        error(*constants->notCell);
    call.line(3);
    const int L = Xov.cols();
    const Array& N = call.input(5, "N");
    call.line(4);
    // A length of 0 passes this test, unlike 1 and negative lengths.
    if (isTrue(any(N(all) < 0.0)) || isTrue(any(N(all) == 1.0)))
        error(*constants->invalidN);
    // two ways read neither the methods nor the delays
    const Array Xtype = call.given(3) ? call.input(3, "Xtype") : Array();
    call.line(5);
    const bool fiveInputs = call.nargin() == 5;
    const Array Pol = fiveInputs ? ones(L, 1) : call.input(6, "Pol");
    const Array Delay = fiveInputs || !call.given(4) ? zeros(L, 1) : call.input(4, "Delay");
    call.line(6);
    if (length(Pol) != L)
        error(*constants->polLength);

    call.line(7);
    const int WAY = L + 1;
    Array XovOut = cell(1, WAY);
    auto Lsec = [&](int n) { return Xov.content(n)(all, 1); };
    auto Hsec = [&](int n) { return Xov.content(n)(all, 2); };

    if (WAY == 2) {
        call.line(8);
        // Driver 2 carries the crossover's polarity as it does with more ways, so that the
        // pair sums to its all-pass whatever the polarity.
        XovOut.content(1) = Lsec(1);
        XovOut.content(2) = Hsec(1);
    } else {
        call.line(9);
        Array APs;
        // Both running products start as a unit impulse, which leaves a convolution unchanged.
        // SUMMED_OUTPUT gathers the points up to L, SUMMED_OUTPUT12 the first two.
        Array SUMMED_OUTPUT = column({1.0, 0.0});
        Array SUMMED_OUTPUT12 = SUMMED_OUTPUT;
        for (int n = 1; n <= L; ++n) {
            call.line(10);
            const Array ThisAPDelay = Delay(2 * n - 1);
            const Array l = asColumn(Lsec(n)), h = Pol(n) * asColumn(Hsec(n));
            const int m = std::max(l.numel(), h.numel());
            Array s = padTo(l, m) + padTo(h, m);
            const int rowsNow = std::max(APs.rows(), s.rows());
            // horzcat needs equal row counts, so the old columns and the new one are padded to the
            // taller of them; the first round starts from zero columns.
            APs =
                horzcat(padTo(APs.isEmpty() ? zeros(rowsNow, 0) : APs, rowsNow), padTo(s, rowsNow));
            // With Pol(1) = -1 this turns low minus high into high minus low.
            if (n == 1)
                APs(all, 1) = Pol(1) * APs(all, 1);
            call.line(12);
            const Array column_n = APs(all, n);
            // The products take the point's actual sum, before the test below may replace its
            // column by an impulse.
            SUMMED_OUTPUT = fftfilt2(SUMMED_OUTPUT, column_n);
            if (n < 3)
                SUMMED_OUTPUT12 = fftfilt2(SUMMED_OUTPUT12, column_n);
            call.line(14);
            // A bin of magnitude 1 adds 0 dB, so an all-pass sum stays as it is. A single bin 0.1
            // dB off exceeds FLAT_LIMIT, and the column becomes an impulse at the point's delay;
            // one impulse stands for both sections, hence the demand for equal delays.
            const Array flatness =
                sum(abs(Array(20.0) * log10(abs(fft(column_n, Array(double(column_n.numel())))))));
            if (isTrue(flatness > *constants->FLAT_LIMIT)) {
                call.line(15);
                if (isTrue(ThisAPDelay != Delay(2 * n)))
                    error(*constants->invalidDelay);
                const Array len{double(std::max(APs.rows(), APs.cols()))};
                APs(all, n) = mlfImpulse(&len, &ThisAPDelay).transpose();
            }
        }

        call.line(20);
        const Array p1L2 = Pol(1) * Lsec(2);
        // Entries 1 and 3 are the low-passes of points 1 and 2. The target is the sum of these two
        // points, because the higher ones join afterwards as columns of APs.
        const Array YAY = combine(Lsec(1), p1L2, Xtype.content(1), Xtype.content(3), Delay(3),
                                  SUMMED_OUTPUT12, N(1));
        Array driver1;
        if (isTrue(YAY))
            driver1 = fftfilt2(Lsec(2), Lsec(1));
        else
            driver1 = Pol(1) * vertcat(zeros(Delay(3), 1.0), asColumn(Lsec(1)));
        for (int k = 3; k <= L; ++k)
            driver1 = fftfilt2(APs(all, k), driver1);
        XovOut.content(1) = driver1;

        call.line(30);
        // Driver 2 lies between points 1 and 2, so both of its sections are convolved in without
        // asking combine.
        Array driver2 = fftfilt2(Lsec(2), Hsec(1));
        for (int k = 3; k <= L; ++k)
            driver2 = fftfilt2(APs(all, k), driver2);
        XovOut.content(2) = driver2;

        call.line(35);
        const Array W(3.0), way{double(WAY)};
        XovOut = rindle::callLocal(
            LocalId::multixover_CalcNextDriver, 1,
            {&XovOut, &Xov, &APs, &W, &way, &Xtype, &Delay, &N, &SUMMED_OUTPUT})[0];
    }

    call.line(40);
    // Driver k collects Pol(1) to Pol(k - 1). For polarities of 1 and -1 the product of Pol at the
    // end cancels these and leaves Pol(k) to Pol(L): Pol = (-1, 1) gives the signs 1, -1, -1 here
    // and -1, 1, 1 after it.
    for (int i = 2; i <= WAY; ++i)
        for (int k = i; k <= WAY; ++k)
            XovOut.content(k) = Pol(i - 1) * XovOut.content(k);

    call.line(45);
    int longest = 0;
    for (int w = 1; w <= WAY; ++w)
        longest = std::max(longest, XovOut.content(w).numel());
    Array out = zeros(longest, 0);
    // An empty driver adds no column, so the drivers after it move one to the left.
    for (int w = 1; w <= WAY; ++w)
        if (!XovOut.content(w).isEmpty())
            out = horzcat(out, padTo(asColumn(XovOut.content(w)), longest));

    call.line(50);
    call.output(1) = out * prod(Pol(all));
}

} // namespace

RINDLE_BODY(multixover, multixover, &constants);
// Bodies for the LocalIds used in callLocal above; fftfilt2 is bound to fftfilt2Body because the
// plain name is the C++ wrapper.
RINDLE_LOCAL_BODY(multixover, CalcNextDriver, CalcNextDriver);
RINDLE_LOCAL_BODY(multixover, fftfilt2, fftfilt2Body);
RINDLE_LOCAL_BODY(multixover, combinexovers, combinexovers);
