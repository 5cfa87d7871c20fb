// firls, firchk and fir1, against the references of tests/oracle/firls_fir1.m: Octave's
// firls for even orders, the least-squares normal equations by quadrature for odd orders, and
// the window method of its era (ideal response times window, era scaling) for fir1.

#include "LibraryFixture.h"

#include "../../../platform/numrt/tests/OracleData.h"
#include "../../../platform/numrt/tests/TestSupport.h"

#include <cmath>
#include <functional>
#include <string>

namespace {

using numrt::Array;
using numrt::row;
using numrt::test::Captured;
using numrt::test::closeArray;
using numrt::test::OracleData;

const OracleData& data()
{
    // A function-local static: the reference file is read on the first call, and later calls from
    // other tests share the same object.
    static const OracleData reference("firls_fir1.txt");
    return reference;
}

// Lays the elements out as a 1-by-n row. The even-order references pass through it before they are
// compared with firls' output, while the odd-order ones are compared as stored.
Array asRow(const Array& a)
{
    return numrt::reshape(a, Array(1), Array(a.numel()));
}

// One least-squares design. F and A run in parallel, two entries per band, and W holds one weight
// per band: the six edges of "bp_tw" make three bands and need three weights.
struct LsCase
{
    // The tail of the reference key: "lp_tw" selects "firls_even_lp_tw" or "firls_odd_lp_tw",
    // depending on the test.
    const char* name;
    int order;
    Array F, A, W;
};

using Firls = StartedLibrary;

TEST_F(Firls, EvenOrdersMatchOctave)
{
    // The even orders may end with any gain at F = 1, so "slope" can finish at 0.5 here.
    // "lp_zero_tw" and "halfband" have touching band edges, whereas the "_tw" low-pass and
    // band-pass cases leave gaps that no band covers.
    const LsCase cases[] = {
        {"lp_zero_tw", 20, row({0, 0.4, 0.4, 1}), row({1, 1, 0, 0}), row({1, 1})},
        {"lp_tw", 30, row({0, 0.3, 0.45, 1}), row({1, 1, 0, 0}), row({1, 1})},
        {"lp_weighted", 24, row({0, 0.3, 0.4, 1}), row({1, 1, 0, 0}), row({1, 10})},
        {"bp_tw", 40, row({0, 0.2, 0.3, 0.5, 0.6, 1}), row({0, 0, 1, 1, 0, 0}), row({2, 1, 2})},
        {"slope", 16, row({0, 0.5, 0.6, 1}), row({0, 1, 0.5, 0.5}), row({1, 1})},
        {"halfband", 120, row({0, 0.5, 0.5, 1}), row({1, 1, 0, 0}), row({1, 1})},
        // bands that stop short of 0 and 1 need the normal equations although no band has a gap
        {"partial", 18, row({0.1, 0.4, 0.4, 0.9}), row({1, 1, 0, 0}), row({1, 1})},
    };
    for (const LsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Array N(c.order);
        Array a;
        const Array h = mlfFirls(&a, &N, &c.F, &c.A, &c.W, nullptr);
        EXPECT_TRUE(closeArray(h, asRow(data()[std::string("firls_even_") + c.name]), 1e-12));
        // An FIR filter has no feedback part, so the denominator output is 1.
        EXPECT_EQ(a.value(1), 1.0);
    }
}

TEST_F(Firls, OddOrdersAreTypeTwoLeastSquaresDesigns)
{
    // Each design here has amplitude 0 at F = 1. A symmetric filter with an even number of taps
    // has a zero at Nyquist, so a gain there would make firls raise the order, and both the tap
    // count and the warning check below would fail. That is why "slope" ends at 0 and not at 0.5
    // as in the even table.
    const LsCase cases[] = {
        {"lp_zero_tw", 21, row({0, 0.4, 0.4, 1}), row({1, 1, 0, 0}), row({1, 1})},
        {"lp_tw", 15, row({0, 0.3, 0.45, 1}), row({1, 1, 0, 0}), row({1, 1})},
        {"lp_weighted", 25, row({0, 0.3, 0.4, 1}), row({1, 1, 0, 0}), row({1, 10})},
        {"bp_tw", 31, row({0, 0.2, 0.3, 0.5, 0.6, 1}), row({0, 0, 1, 1, 0, 0}), row({2, 1, 2})},
        {"slope", 9, row({0, 0.5, 0.6, 1}), row({0, 1, 0.5, 0}), row({1, 1})},
    };
    for (const LsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Array N(c.order);
        // Declared before the design call so that a warning raised by it is recorded, and inside
        // the loop so that each case has its own record.
        Captured captured;
        const Array h = mlfFirls(nullptr, &N, &c.F, &c.A, &c.W, nullptr);
        EXPECT_EQ(h.numel(), c.order + 1);
        EXPECT_TRUE(captured.warnings.empty());
        EXPECT_TRUE(closeArray(h, data()[std::string("firls_odd_") + c.name], 1e-12));
    }
}

TEST_F(Firls, ZeroWidthTransitionsGiveTheTruncatedIdealResponse)
{
    // a half-band low-pass: centre tap 1/2, the taps at an even distance from it 0, the others
    // 1 / (pi k) with alternating sign
    const Array N(120), F = row({0, 0.5, 0.5, 1}), A = row({1, 1, 0, 0});
    // The null weights leave the bands unweighted, which the closed-form response used below
    // depends on.
    const Array h = mlfFirls(nullptr, &N, &F, &A, nullptr, nullptr);
    ASSERT_EQ(h.numel(), 121);
    // Elements count from 1, so the centre of 121 taps is 120 / 2 + 1 = 61.
    EXPECT_NEAR(h.value(61), 0.5, 1e-15);
    for (int k = 1; k <= 60; ++k) {
        // For k = 1 this gives 1 / pi = 0.3183, for k = 2 zero up to rounding, and for k = 3 -1 /
        // (3 pi) = -0.1061.
        const double ideal = std::sin(numrt::pi * k / 2) / (numrt::pi * k);
        EXPECT_NEAR(h.value(61 + k), ideal, 1e-15);
        // Symmetry is checked exactly, not within a tolerance: the two halves must hold identical
        // values.
        EXPECT_EQ(h.value(61 + k), h.value(61 - k));
    }
    // an odd order: the ideal response delayed by a half sample
    const Array N5(5), F4 = row({0, 0.4, 0.4, 1});
    const Array h5 = mlfFirls(nullptr, &N5, &F4, &A, nullptr, nullptr);
    ASSERT_EQ(h5.numel(), 6);
    for (int n = 0; n < 6; ++n) {
        // With six taps the centre falls between samples, so t runs from -2.5 to 2.5 and is never
        // 0, and the division needs no special case. For n = 2, t = -0.5 and the tap is sin(0.2
        // pi) / (0.5 pi) = 0.3742.
        const double t = n - 2.5;
        EXPECT_NEAR(h5.value(n + 1), std::sin(0.4 * numrt::pi * t) / (numrt::pi * t), 1e-15);
    }
}

TEST_F(Firls, AnOddOrderWithGainAtNyquistIsRaised)
{
    // The last amplitude is 1 at F = 1, which an odd order cannot realise. Order 5 therefore
    // becomes 6, and the result has 7 taps instead of 6.
    const Array N(5), F = row({0, 0.4, 0.4, 1}), A = row({0, 0, 1, 1});
    Captured captured;
    const Array h = mlfFirls(nullptr, &N, &F, &A, nullptr, nullptr);
    EXPECT_EQ(h.numel(), 7);
    // A fatal check, because the next statement indexes the first warning.
    ASSERT_EQ(captured.warnings.size(), 1u);
    // Searches for the text inside the warning, so anything the run time puts around it does not
    // matter. The line break within the sentence is part of what must match.
    EXPECT_NE(captured.warnings[0].find("Odd order symmetric FIR filters must have a gain of zero"
                                        " \nat the Nyquist frequency. The order is being "
                                        "increased by one."),
              std::string::npos);
}

TEST_F(Firls, BadArgumentsRaiseClearErrors)
{
    // A valid order, band edges and amplitudes. Most cases below replace one of them, or add one
    // bad argument, so that the expected message can be tied to that argument.
    const Array N(10), F = row({0, 0.4, 0.5, 1}), A = row({1, 1, 0, 0});
    const Array odd = row({0, 0.5, 1}), A3 = row({1, 1, 0}), high = row({0, 0.4, 0.5, 1.5});
    const Array down = row({0, 0.5, 0.4, 1}), W3 = row({1, 1, 1}), hilbert("hilbert");
    // Both large orders are whole and positive, so they reach the size limits. 20000 is refused
    // here because F has a gap between 0.4 and 0.5; its message names designs with transition
    // bands or weights.
    const Array other("other"), half(2.5), negative(-4), text("ab"), huge(1e9), large(20000);
    struct Case
    {
        const char* what;
        // The lambdas refer to the arrays above by reference and run only in the loop below, so
        // those arrays must outlive the table.
        std::function<void()> call;
        std::string message;
    };
    const Case cases[] = {
        {"odd F", [&] { mlfFirls(nullptr, &N, &odd, &A3, nullptr, nullptr); },
         "F must have even length."},
        {"F above 1", [&] { mlfFirls(nullptr, &N, &high, &A, nullptr, nullptr); },
         "Frequencies in F must be in range [0,1]."},
        {"lengths", [&] { mlfFirls(nullptr, &N, &F, &A3, nullptr, nullptr); },
         "F and A must be equal lengths."},
        {"weights", [&] { mlfFirls(nullptr, &N, &F, &A, &W3, nullptr); },
         "There should be one weight per band."},
        {"decreasing", [&] { mlfFirls(nullptr, &N, &down, &A, nullptr, nullptr); },
         "Frequencies in F must be nondecreasing."},
        {"fractional order", [&] { mlfFirls(nullptr, &half, &F, &A, nullptr, nullptr); },
         "Filter order must be a real, positive integer."},
        {"negative order", [&] { mlfFirls(nullptr, &negative, &F, &A, nullptr, nullptr); },
         "Filter order must be a real, positive integer."},
        {"text F", [&] { mlfFirls(nullptr, &N, &text, &A, nullptr, nullptr); },
         "F and A must be real vectors."},
        {"hilbert", [&] { mlfFirls(nullptr, &N, &F, &A, &hilbert, nullptr); },
         "Hilbert and differentiator designs are not available."},
        {"symmetry", [&] { mlfFirls(nullptr, &N, &F, &A, &W3, &other); },
         "Requires symmetry to be 'hilbert' or 'differentiator'."},
        {"huge order", [&] { mlfFirls(nullptr, &huge, &F, &A, nullptr, nullptr); },
         "Filter order is too large."},
        {"huge matrix", [&] { mlfFirls(nullptr, &large, &F, &A, nullptr, nullptr); },
         "Filter order is too large for a design with transition bands or weights."},
        {"two inputs", [&] { mlfFirls(nullptr, &N, &F, nullptr, nullptr, nullptr); },
         "Not enough input arguments."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorOf(c.call).message(), c.message);
    }
}

using Firchk = StartedLibrary;

TEST_F(Firchk, ChecksAndRaisesOrders)
{
    // One call of firchk: the order, the last band edge, the amplitudes and the symmetry switch,
    // followed by what is expected back.
    struct Case
    {
        Array N;
        double fend;
        Array a;
        double s;
        // Compared only when the order is valid; in rows marked invalid this value is not looked
        // at.
        double order;
        bool invalid, raised;
    };
    // Raising takes an odd order, a last edge of 1, a nonzero last amplitude and a symmetric
    // filter together. The rows for order 5 vary these one at a time: ending at 0.9, or with s =
    // 1, it stays 5, otherwise the gain at Nyquist makes it 6.
    const Case cases[] = {
        {Array(4), 1, row({1, 1, 0, 0}), 0, 4, false, false},
        {Array(5), 1, row({1, 1, 0, 0}), 0, 5, false, false},
        {Array(5), 1, row({0, 0, 1, 1}), 0, 6, false, true},
        {Array(5), 0.9, row({0, 0, 1, 1}), 0, 5, false, false},
        {Array(5), 1, row({0, 0, 1, 1}), 1, 5, false, false}, // antisymmetric
        {Array(5), 1, Array(1.0), 0, 6, false, true},         // a scalar stands for its end
        {Array(0.0), 1, row({1, 1}), 0, 0, true, false},
        {Array(2.5), 1, row({1, 1}), 0, 2.5, true, false},
        {row({4, 6}), 1, row({1, 1}), 0, 0, true, false},
        {Array(), 1, row({1, 1}), 0, 0, true, false},
    };
    for (const Case& c : cases) {
        // An empty order has no first element to show, so -1 marks that case in the trace.
        SCOPED_TRACE(c.N.isEmpty() ? -1.0 : c.N.value(1));
        const Array fend(c.fend), s(c.s);
        Array msg1, msg2;
        const Array order = mlfFirchk(&msg1, &msg2, &c.N, &fend, &c.a, &s);
        // The two messages act as flags: the first is filled for an unusable order, the second
        // when the order was raised. Only their presence is checked, not their wording.
        EXPECT_EQ(!msg1.isEmpty(), c.invalid);
        EXPECT_EQ(!msg2.isEmpty(), c.raised);
        if (!c.invalid) {
            EXPECT_EQ(order.value(1), c.order);
        }
    }
}

using Fir1 = StartedLibrary;

struct Fir1Case
{
    // Filter kind and order joined by an underscore. The Kaiser check splits the name there, so
    // the kind itself must not contain one.
    std::string name;
    int order;
    Array Wn;
    const char* type; // nullptr: the default
};

TEST_F(Fir1, LowHighBandAndStopWithTheDefaultAndAKaiserWindow)
{
    // Odd orders appear only for low-pass and band-pass, whose gain at Nyquist is 0. A high-pass
    // or band-stop filter passes Nyquist, and the raised order is tested separately below.
    const Fir1Case cases[] = {
        {"low_10", 10, Array(0.3), nullptr},          {"low_11", 11, Array(0.3), "low"},
        {"low_30", 30, Array(0.3), nullptr},          {"band_10", 10, row({0.2, 0.5}), nullptr},
        {"band_11", 11, row({0.2, 0.5}), "bandpass"}, {"band_30", 30, row({0.2, 0.5}), nullptr},
        {"high_10", 10, Array(0.3), "high"},          {"high_30", 30, Array(0.3), "high"},
        {"stop_10", 10, row({0.2, 0.5}), "stop"},     {"stop_30", 30, row({0.2, 0.5}), "stop"},
    };
    for (const Fir1Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Array N(c.order), type(c.type ? c.type : "");
        // The window needs one value per tap, which is one more than the order.
        const Array length(c.order + 1), beta(4.0);
        const Array kaiser = mlfKaiser(&length, &beta);
        Array a;
        // The argument list ends at nullptr, so a case without a type leaves that argument out
        // rather than passing an empty one.
        const Array b =
            c.type ? mlfFir1(&a, &N, &c.Wn, &type, nullptr) : mlfFir1(&a, &N, &c.Wn, nullptr);
        EXPECT_TRUE(closeArray(b, data()["fir1_" + c.name], 1e-12));
        EXPECT_EQ(a.value(1), 1.0);
        const Array bk = c.type ? mlfFir1(nullptr, &N, &c.Wn, &type, &kaiser, nullptr)
                                : mlfFir1(nullptr, &N, &c.Wn, &kaiser, nullptr);
        // Puts "_kaiser" between kind and order: "low_10" becomes "fir1_low_kaiser_10".
        EXPECT_TRUE(closeArray(bk,
                               data()["fir1_" + c.name.substr(0, c.name.find('_')) + "_kaiser" +
                                      c.name.substr(c.name.find('_'))],
                               1e-12));
    }
}

TEST_F(Fir1, EraRulesForOrdersBandsAndScaling)
{
    // an odd high-pass order is raised by one, with the warning
    {
        const Array N(11), Wn(0.3), high("high");
        Captured captured;
        const Array b = mlfFir1(nullptr, &N, &Wn, &high, nullptr);
        EXPECT_TRUE(closeArray(b, data()["fir1_high_11"], 1e-12));
        EXPECT_EQ(captured.warnings.size(), 1u);
    }
    // more edges alternate from a stop band, or from a pass band with "DC-1"
    const Array N(20), Wn = row({0.2, 0.4, 0.6}), dc1("dc-1");
    EXPECT_TRUE(closeArray(mlfFir1(nullptr, &N, &Wn, nullptr), data()["fir1_multi_20"], 1e-12));
    EXPECT_TRUE(
        closeArray(mlfFir1(nullptr, &N, &Wn, &dc1, nullptr), data()["fir1_multi_dc1_20"], 1e-12));
    // the smoothing filter of 129 taps at 0.001: unit gain at DC
    const Array N128(128), narrow(0.001);
    const Array smooth = mlfFir1(nullptr, &N128, &narrow, nullptr);
    EXPECT_TRUE(closeArray(smooth, data()["fir1_smooth_128"], 1e-12));
    // The sum of the taps is the response at zero frequency.
    EXPECT_NEAR(numrt::sum(smooth).value(1), 1.0, 1e-14);
    // "noscale" leaves the windowed ideal response: the scaled one times its own DC gain
    const Array N30(30), Wn3(0.3), noscale("noscale"), low("low");
    const Array raw = mlfFir1(nullptr, &N30, &Wn3, &noscale, nullptr);
    const double gain = numrt::sum(raw).value(1);
    // Makes sure that "noscale" had an effect; if the raw gain were already 1, the comparison
    // after it would prove nothing.
    EXPECT_GT(std::abs(gain - 1), 1e-4);
    EXPECT_TRUE(closeArray(raw / Array(gain), data()["fir1_low_30"], 1e-12));
    // "low" is the default for a single edge, so naming it must give identical taps (tolerance 0),
    // and the scaling option must still be recognised after a type.
    EXPECT_TRUE(closeArray(mlfFir1(nullptr, &N30, &Wn3, &low, &noscale, nullptr), raw, 0));
}

TEST_F(Fir1, BadArgumentsRaiseClearErrors)
{
    const Array N(10), Wn(0.3), band = row({0.5, 0.2}), zero(0.0), one(1.0), text("x");
    // The numeric window is one short of the 11 taps of order 10. The cell has the right count, so
    // it can only fail for its kind.
    const Array shortWindow = numrt::ones(Array(10), Array(1)), cellWindow = numrt::cell(1, 11);
    const Array d("d"), badScale("sometimes"), high("high"), N11(11);
    // Twelve values fit order 11, but a high-pass design raises that to 12, which needs 13.
    const Array window12 = numrt::ones(Array(12), Array(1));
    struct Case
    {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    const Case cases[] = {
        {"decreasing", [&] { mlfFir1(nullptr, &N, &band, nullptr); },
         "Frequencies must be increasing"},
        {"edge at 0", [&] { mlfFir1(nullptr, &N, &zero, nullptr); },
         "Frequencies must fall in range between 0 and 1."},
        {"edge at 1", [&] { mlfFir1(nullptr, &N, &one, nullptr); },
         "Frequencies must fall in range between 0 and 1."},
        {"text Wn", [&] { mlfFir1(nullptr, &N, &text, nullptr); },
         "The cutoff frequencies Wn must be a real vector."},
        {"window length", [&] { mlfFir1(nullptr, &N, &Wn, &shortWindow, nullptr); },
         "The window length must be the same as the filter length."},
        {"window kind", [&] { mlfFir1(nullptr, &N, &Wn, &cellWindow, nullptr); },
         "The window specified must be a vector"},
        {"ambiguous type", [&] { mlfFir1(nullptr, &N, &Wn, &d, nullptr); },
         "Unrecognized or ambiguous filter type specified."},
        {"scale option", [&] { mlfFir1(nullptr, &N, &Wn, &high, &badScale, nullptr); },
         "Scaling option must be 'noscale' or 'scale'."},
        // the raised order no longer fits the window given for the old one
        {"raised order", [&] { mlfFir1(nullptr, &N11, &Wn, &high, &window12, nullptr); },
         "The window length must be the same as the filter length."},
        {"bad order", [&] { mlfFir1(nullptr, &text, &Wn, nullptr); },
         "Filter order must be a real, positive integer."},
        {"one input", [&] { mlfFir1(nullptr, &N, nullptr, nullptr); },
         "Not enough input arguments."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Holds back warnings given on the way to an error, such as the one for a raised order;
        // nothing reads them.
        Captured quiet;
        EXPECT_EQ(errorOf(c.call).message(), c.message);
    }
}

} // namespace
