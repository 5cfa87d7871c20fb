// [XoverFilt, MinDelay, Pol, IDelay, err] = Xoverdesign(Xf, SRATE, Method, As, TW, N, Q): one
// filter per driver of a multi-way speaker from its crossover points (Hz), by linear-phase FIR,
// Linkwitz-Riley, Butterworth or no crossover; with a list of methods, one per crossover edge,
// the edges are designed in pairs and combined per driver.

#include "rindle/Rindle.h"

#include <numrt/Numrt.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace numrt;

// The messages, keywords and numbers of this module, read through the constants object by
// dereferencing a member, as in *constants->lin.
struct Constants
{
    // In Hz, so it is compared with Xf before the frequencies are normalised.
    rindle::Constant MIN_XOVER_FREQ{10.0};
    // A single bit of the err output, which lets multislope merge the results of two designs with
    // a bitwise OR.
    rindle::Constant STOPBAND_MISSED{16.0};
    rindle::Constant IMPULSE_LENGTH{128.0};
    rindle::Constant invalidXf{"Invalid Xover frequency"};
    rindle::Constant invalidSrate{"Invalid SRATE parameter"};
    rindle::Constant twPositive{"TW should be a positive number"};
    rindle::Constant twSize{"TW should be of the same vector size as Xf"};
    rindle::Constant needN{"Need to specify a valid N for this method"};
    rindle::Constant methodCount{"Should be as many methods as there are xover points"};
    rindle::Constant nCount{
        "Should be as many N points as there are output xovers. (%d in this case)"};
    rindle::Constant matching{"Should have a matching number of crossover points"};
    rindle::Constant twTwice{"both method and TW should be twice the length"};
    rindle::Constant twSingle{
        "TW should be of the same vector size as Xf or twice the length for multislopes"};
    rindle::Constant notString{"Method should be a string"};
    rindle::Constant unknown{"Unknown X-over design technique"};
    rindle::Constant asRange{"As should be a single number between 0 and 100 dB"};
    rindle::Constant invalidN{"Invalid value for N"};
    rindle::Constant nSingle{"N must be a single number for this option. Use vector cell for "
                             "method to get this feature"};
    rindle::Constant lin{"lin"};
    rindle::Constant lriley{"lriley"};
    rindle::Constant butter{"butter"};
    rindle::Constant llriley{"llriley"};
    rindle::Constant none{"none"};
    rindle::Constant octSlope{"oct;slope"};
    rindle::Constant dontfixSuffix{";dontfixpolarity"};
};
rindle::ModuleConstants<Constants> constants;

bool has(const Array& method, const Array& keyword)
{
    return isTrue(feval1("getargs", method, keyword));
}

// The level of the impulse response x at zero frequency, in dB.
double db_at_zero(const Array& x)
{
    return 20 * std::log10(std::abs(sum(x(all)).scalar()));
}

// The level of x at half the sample rate, in dB.
double db_at_pi(const Array& x)
{
    // At half the sample rate the response is the sum with alternating signs; 0.25, 0.5, 0.25
    // gives -0.25 + 0.5 - 0.25 = 0, hence minus infinity dB. Which sign comes first doesn't
    // matter, since only the magnitude is used.
    double s = 0.0;
    for (int n = 1; n <= x.numel(); ++n)
        s += x.value(n) * (n % 2 == 1 ? -1.0 : 1.0);
    return 20 * std::log10(std::abs(s));
}

Array column(const Array& m, int k)
{
    return m(all, k);
}

// Designs a speaker whose crossover edges each have their own method. Edges come in pairs, the
// low-pass side first and the high-pass side second, so L edges make L/2 crossovers and L/2 + 1
// drivers. Each edge goes back through Xoverdesign with a single method, and mlfMultixover then
// combines the pairs into driver filters.
void multislope(rindle::Call& call, const Array& Xf, const Array& SRATE, const Array& Method,
                const Array& As, const Array& TW)
{
    call.line(8);
    error(nargchk(5, 7, call.nargin()));
    const int L = numel(Xf);
    call.line(9);
    Array N;
    if (!call.given(6)) {
        // N may be left out only when every edge is linear phase, as the other methods need a
        // filter length.
        for (int k = 1; k <= numel(Method); ++k)
            if (!has(Method.content(k), *constants->lin))
                error(*constants->needN);
        N = Array(-1.0); // refused by the combination: the program always passes N
    } else {
        N = call.input(6, "N");
    }
    call.line(10);
    const Array Q = call.given(7) ? call.input(7, "Q") : ones(L, 1) / Array(std::sqrt(2.0));
    call.line(11);
    // Four edges give 3 outputs; a single N is repeated for each of them.
    const double NumXovOut = L / 2.0 + 1;
    if (numel(N) == 1)
        N = repmat(N, Array(1.0), Array(std::floor(NumXovOut)));
    call.line(12);
    if (numel(Method) != L)
        error(*constants->methodCount);
    call.line(13);
    if (length(N) != NumXovOut)
        error(sprintf(*constants->nCount, Array(NumXovOut)));
    call.line(14);
    if (L % 2 != 0)
        error(*constants->matching);
    call.line(15);
    if (length(TW) != numel(Method))
        error(*constants->twTwice);

    call.line(16);
    Array sections = cell(1, L / 2);
    Array IDelay = zeros(1, 0), Delay = zeros(1, L / 2), Pol = zeros(1, L / 2),
          err = zeros(1, L / 2);
    // Xf arrives normalised to half the sample rate, but the nested Xoverdesign calls expect Hz
    // and normalise again, so the frequencies are scaled back first.
    const Array halfRate = SRATE / Array(2.0);
    for (int i = 1; i <= L / 2; ++i) {
        const int a = 2 * i - 1, b = 2 * i;
        const Array methodA = horzcat(Method.content(a), *constants->dontfixSuffix);
        const Array methodB = horzcat(Method.content(b), *constants->dontfixSuffix);
        // The low-pass edge takes N(i) and the high-pass edge N(i + 1), because they belong to the
        // neighbouring drivers i and i + 1.
        const std::vector<Array> r1 =
            feval("Xoverdesign", 5, {Xf(a) * halfRate, SRATE, methodA, As, TW(a), N(i), Q(a)});
        const std::vector<Array> r2 =
            feval("Xoverdesign", 5, {Xf(b) * halfRate, SRATE, methodB, As, TW(b), N(i + 1), Q(b)});
        // Each nested design has two columns, low-pass then high-pass; only the side that its edge
        // defines is kept.
        Array low = column(r1[0], 1), high = column(r2[0], 2);
        const double Delay1 = r1[1].scalar(), Delay2 = r2[1].scalar();
        // The side with the smaller delay gets leading zeros so that both line up: delays 100 and
        // 150 put 50 zeros before low. Equal delays add none.
        const double Ddif = Delay2 - Delay1;
        if (Ddif > 0)
            low = vertcat(zeros(Ddif, 1.0), low);
        else
            high = vertcat(zeros(-Ddif, 1.0), high);
        sections.content(i) = mlfAddz(&low, &high, nullptr);
        const double m = std::max(Delay1, Delay2);
        // The common delay is entered twice, once per edge, so IDelay ends up with L entries.
        IDelay = horzcat(IDelay, row({m, m}));
        Delay(i) = m;
        Pol(i) = r1[2](1);
        // OR keeps the flag intact when both designs miss the stopband: 16 | 16 stays 16, where a
        // sum would give 32.
        err(i) =
            double(static_cast<unsigned>(r1[4].scalar()) | static_cast<unsigned>(r2[4].scalar()));
    }
    call.line(17);
    // The delays add up over the crossovers, unlike in singleMethod, where the longest filter sets
    // the delay.
    const Array MinDelay = sum(Delay);

    call.line(18);
    const Array XoverFiltOut = mlfMultixover(&sections, &Xf, &Method, &IDelay, &N, &Pol);

    call.line(19);
    bool allLin = true;
    for (int k = 1; k <= numel(Method); ++k)
        allLin = allLin && has(Method.content(k), *constants->lin);
    Array XoverFilt;
    if (allLin) {
        XoverFilt = XoverFiltOut;
    } else {
        const int n = std::max(XoverFiltOut.rows(), XoverFiltOut.cols());
        const double maxDelay = max(IDelay).scalar();
        for (int i = 1; i <= static_cast<int>(NumXovOut); ++i) {
            // Each driver is cut to its own N plus the largest delay, but never beyond the
            // available rows: with n = 1000, N = 512 and a delay of 100, 612 rows stay. mlfAddz
            // then joins columns of unequal length.
            const int keep = static_cast<int>(std::min<double>(n, N(i).scalar() + maxDelay));
            const Array part = XoverFiltOut(span(1, keep), i);
            XoverFilt = XoverFilt.isEmpty() ? part : mlfAddz(&XoverFilt, &part, nullptr);
        }
    }
    call.output(1) = XoverFilt;
    call.output(2) = MinDelay;
    call.output(3) = Pol;
    call.output(4) = IDelay;
    call.output(5) = err;
}

// Designs all crossover points with one method, giving L + 1 driver filters for L points. Xf must
// be normalised and not empty, as the caller ensures. Only the linear-phase branch fills ID and
// can set err; the others leave the delays at zero.
void singleMethod(rindle::Call& call, const Array& Xf, const Array& Method, const Array& As,
                  const Array& TW)
{
    call.line(20);
    error(nargchk(5, 7, call.nargin()));
    const Array Q = call.given(7) ? call.input(7, "Q") : Array(1.0 / std::sqrt(2.0));
    const int L = numel(Xf);
    call.line(21);
    if (length(TW) != L)
        error(*constants->twSingle);
    call.line(22);
    if (!ischar(Method))
        error(*constants->notString);

    call.line(23);
    Array XoverFilt, MinDelay, Pol, err(0.0);
    Array ID = zeros(1, L);
    if (has(Method, *constants->lin)) {
        call.line(24);
        // Only the upper bound needs a test, because the caller has already taken the absolute
        // value of As.
        if (isTrue(any(As(all) > 100.0)))
            error(*constants->asRange);
        std::vector<Array> Xovers;
        std::vector<int> Len;
        for (int i = 1; i <= L; ++i) {
            const Array xf = Xf(i), tw = TW(i);
            Xovers.push_back(mlfLinxover(&xf, &As, &tw, &*constants->octSlope));
            Len.push_back(Xovers.back().rows());
        }
        const int Lmax = *std::max_element(Len.begin(), Len.end());
        // Row of the centre tap of the longest filter; a length of 101 gives row 51 and a delay of
        // 50.
        const int half = (Lmax + 1) / 2;
        MinDelay = Array(double(half - 1));
        std::vector<Array> Xs;
        for (int i = 1; i <= L; ++i) {
            const int len = Len[static_cast<std::size_t>(i - 1)];
            const int own = (len + 1) / 2;
            ID(i) = double(own - 1);
            // Zeros on both sides bring each filter's centre to the common row. With Lmax = 101
            // and len = 61, own is 31, so 20 zeros go before and 20 after. The subtraction below
            // relies on this alignment.
            Xs.push_back(vertcat(zeros(half - own, 2), Xovers[static_cast<std::size_t>(i - 1)],
                                 zeros(Lmax - half + own - len, 2)));
        }
        call.line(25);
        XoverFilt = zeros(Lmax, L + 1);
        XoverFilt(all, 1) = column(Xs.front(), 1);
        XoverFilt(all, L + 1) = column(Xs.back(), 2);
        const Array lmax{double(Lmax)};
        const Array centre = mlfImpulse(&lmax, &MinDelay).transpose();
        // A middle driver gets what its neighbours leave over: a delayed unit impulse minus the
        // low-pass of the point below and the high-pass of the point above. With two points the
        // three drivers therefore add up to exactly that impulse.
        for (int i = 2; i <= L; ++i)
            XoverFilt(all, i) = centre - (column(Xs[static_cast<std::size_t>(i - 2)], 1) +
                                          column(Xs[static_cast<std::size_t>(i - 1)], 2));
        call.line(26);
        // Each driver is tested where it should be silent: the lowest at half the sample rate, the
        // highest at zero frequency, the middle ones at both. As = 60 makes the limit -60 dB. A
        // miss only sets err; the filters are still returned.
        const double limit = -abs(As).scalar();
        if (db_at_pi(column(XoverFilt, 1)) > limit)
            err = *constants->STOPBAND_MISSED;
        for (int i = 2; i <= L; ++i)
            if (db_at_zero(column(XoverFilt, i)) > limit || db_at_pi(column(XoverFilt, i)) > limit)
                err = *constants->STOPBAND_MISSED;
        if (db_at_zero(column(XoverFilt, L + 1)) > limit)
            err = *constants->STOPBAND_MISSED;
        Pol = ones(L, 1);
    } else if (has(Method, *constants->lriley) || has(Method, *constants->butter) ||
               has(Method, *constants->llriley)) {
        call.line(30);
        // The fifth argument was enough for linear phase, but here N is required too.
        error(nargchk(6, 7, call.nargin()));
        const Array& N = call.input(6, "N");
        if (isempty(N))
            error(*constants->invalidN);
        if (numel(N) > 1)
            error(*constants->nSingle);
        call.line(31);
        // mlfLowxover also fills Pol, which the other branches set to ones.
        XoverFilt = mlfLowxover(&Pol, &Xf, &TW, &N, &Method, &Q);
        MinDelay = Array(0.0);
    } else if (has(Method, *constants->none)) {
        call.line(35);
        error(nargchk(6, 7, call.nargin()));
        const Array& N = call.input(6, "N");
        if (isempty(N))
            error(*constants->invalidN);
        Pol = ones(L, 1);
        MinDelay = Array(0.0);
        // Without a crossover every driver gets the same unit impulse of length N.
        XoverFilt = repmat(mlfImpulse(&N, nullptr).transpose(), Array(1.0), Array(double(L + 1)));
    } else {
        error(*constants->unknown);
    }

    call.line(40);
    // each driver gets the larger delay of the crossover points that bound it
    Array IDelay = zeros(1, L + 1);
    // With ID = 30, 50 the three drivers get 30, 50, 50; the outermost drivers have only one
    // bounding point each.
    IDelay(1) = ID(1);
    for (int i = 2; i <= L; ++i)
        IDelay(i) = max(ID(i - 1), ID(i));
    IDelay(L + 1) = ID(L);

    call.output(1) = XoverFilt;
    call.output(2) = MinDelay;
    call.output(3) = Pol;
    call.output(4) = IDelay;
    call.output(5) = err;
}

// Checks the inputs shared by all methods, normalises the frequencies and hands over to multislope
// or singleMethod. multislope calls this function again for each edge.
void Xoverdesign(rindle::Call& call)
{
    call.line(1);
    Array Xf = call.input(1, "Xf");
    const Array& SRATE = call.input(2, "SRATE");
    if (isTrue(any(Xf(all) < *constants->MIN_XOVER_FREQ)) ||
        isTrue(any(Xf(all) > SRATE / Array(2.0))))
        error(*constants->invalidXf);
    call.line(2);
    if (numel(SRATE) != 1 || !isnumeric(SRATE))
        error(*constants->invalidSrate);
    call.line(3);
    // Now 1 stands for half the sample rate: 2000 Hz at 48000 Hz becomes 0.0833.
    Xf = Array(2.0) * Xf / SRATE;

    call.line(4);
    // No crossover points means one full-range driver, served by a unit impulse of 128 samples
    // without delay. Returning here also keeps the later steps from indexing the first of zero
    // points.
    if (isempty(Xf)) {
        call.output(1) = mlfImpulse(&*constants->IMPULSE_LENGTH, nullptr).transpose();
        call.output(2) = Array(0.0);
        call.output(3) = Array();
        call.output(5) = Array(0.0);
        return;
    }

    call.line(5);
    const int L = numel(Xf);
    // The sign is dropped, so 60 and -60 both ask for 60 dB of attenuation.
    const Array As = abs(call.input(4, "As"));
    const Array& Method = call.input(3, "Method");
    const Array& TW = call.input(5, "TW");
    call.line(6);
    if (!isnumeric(TW) || isTrue(TW <= 0.0))
        error(*constants->twPositive);
    call.line(7);
    if (length(TW) != L && length(TW) != 2 * L)
        error(*constants->twSize);

    if (iscell(Method))
        multislope(call, Xf, SRATE, Method, As, TW);
    else
        singleMethod(call, Xf, Method, As, TW);
}

} // namespace

RINDLE_BODY(Xoverdesign, Xoverdesign, &constants);
