// impulse, addz, zpad, ztrim, roll and halftukey through their entry points.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

#include <cmath>
#include <numbers>

namespace {

using numrt::Array;
using numrt::column;
using numrt::matrix;
using numrt::row;

using Shaping = StartedLibrary;

// Used by the count table and again for a null argument passed directly to mlfZpad.
const std::string notEnough = "Not enough input arguments.";
const std::string tooMany = "Too many input arguments.";

// Each row gives the outputs requested, the inputs passed and the message expected. addz has no
// row for too many inputs, as it joins a list of varying length; called with none, it reports its
// undefined 'r' instead of the shared message.
TEST_F(Shaping, CountErrors)
{
    checkCounts({
        {"impulse", mlxImpulse, 2, 1, countMessage("impulse", "outputs", 1)},
        {"impulse", mlxImpulse, 1, 3, countMessage("impulse", "inputs", 2)},
        {"impulse", mlxImpulse, 1, 0, notEnough},
        {"addz", mlxAddz, 2, 1, countMessage("addz", "outputs", 1)},
        {"addz", mlxAddz, 1, 0, "Undefined function or variable 'r'."},
        {"zpad", mlxZpad, 2, 2, countMessage("zpad", "outputs", 1)},
        {"zpad", mlxZpad, 1, 3, countMessage("zpad", "inputs", 2)},
        {"zpad", mlxZpad, 1, 1, notEnough},
        {"ztrim", mlxZtrim, 2, 1, countMessage("ztrim", "outputs", 1)},
        {"ztrim", mlxZtrim, 1, 3, countMessage("ztrim", "inputs", 2)},
        {"ztrim", mlxZtrim, 1, 0, notEnough},
        {"roll", mlxRoll, 2, 2, countMessage("roll", "outputs", 1)},
        {"roll", mlxRoll, 1, 3, countMessage("roll", "inputs", 2)},
        {"roll", mlxRoll, 1, 1, notEnough},
        {"halftukey", mlxHalftukey, 2, 2, countMessage("halftukey", "outputs", 1)},
        {"halftukey", mlxHalftukey, 1, 3, countMessage("halftukey", "inputs", 2)},
        {"halftukey", mlxHalftukey, 1, 1, notEnough},
    });
}

// The one stands at sample d + 1, so d = 2 in length 4 gives 0 0 1 0. A negative delay counts as
// 0, and [4 1] means the same as a plain 4.
TEST_F(Shaping, ImpulseTable)
{
    const struct
    {
        Array n;
        Array d; // empty: omitted
        Array expected;
    } cases[] = {
        {4.0, Array(), row({1, 0, 0, 0})},
        {4.0, 2.0, row({0, 0, 1, 0})},
        {4.0, 0.0, row({1, 0, 0, 0})},
        {4.0, 3.0, row({0, 0, 0, 1})},
        {4.0, -3.0, row({1, 0, 0, 0})},
        {row({4, 1}), 1.0, row({0, 1, 0, 0})},
        {1.0, Array(), Array(1.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "n(1) " << c.n.value(1) << " d " << c.d.numel());
        // A null pointer is how an argument is left out here; passing the address of the empty
        // array would be a different call.
        const Array i = mlfImpulse(&c.n, c.d.isEmpty() ? nullptr : &c.d);
        EXPECT_TRUE(sameArray(i, c.expected));
    }
}

// [length, channels]: the identity system, time along the third dimension.
TEST_F(Shaping, ImpulseOfSeveralChannelsIsTheIdentityAtItsDelay)
{
    const Array n = row({3, 2});
    // All the whole delays that fit a length of 3.
    for (const double d : {0.0, 1.0, 2.0}) {
        SCOPED_TRACE(d);
        const Array delay(d);
        const Array i = mlfImpulse(&n, &delay);
        // The three sizes are checked fatally before the loops read elements by row, column and
        // page.
        ASSERT_EQ(i.rows(), 2);
        ASSERT_EQ(i.cols(), 2);
        ASSERT_EQ(i.pages(), 3);
        // With d = 1, page 2 must hold the 2-by-2 identity and pages 1 and 3 only zeros.
        for (int p = 1; p <= 3; ++p)
            for (int r = 1; r <= 2; ++r)
                for (int c = 1; c <= 2; ++c)
                    EXPECT_EQ(i.value(r, c, p), (p == d + 1 && r == c) ? 1.0 : 0.0)
                        << r << "," << c << "," << p;
    }
}

TEST_F(Shaping, ImpulseDelayBeyondItsLengthFails)
{
    // The length itself is already too large a delay: 4 would need sample 5 of 4. For [3 2] the
    // limit is the length 3, not the number of channels.
    const Array four(4.0), n = row({3, 2});
    for (const double d : {4.0, 5.0}) {
        const Array delay(d);
        EXPECT_EQ(messageOf([&] { mlfImpulse(&four, &delay); }), "delay exceeds length of impulse");
    }
    const Array three(3.0);
    EXPECT_EQ(messageOf([&] { mlfImpulse(&n, &three); }), "delay exceeds length of impulse");
}

TEST_F(Shaping, AddzJoinsColumnsPaddedToTheLongest)
{
    const Array r3 = row({1, 2, 3}), c5 = column({1, 2, 3, 4, 5}), m = matrix({{7, 8}, {9, 10}});
    // The row is turned into a column first, then gets two zeros to reach the five samples of the
    // other input. A matrix keeps its columns and is padded below. The closing null pointer ends
    // the argument list.
    EXPECT_TRUE(sameArray(mlfAddz(&r3, &c5, nullptr),
                          matrix({{1, 1}, {2, 2}, {3, 3}, {0, 4}, {0, 5}})));
    EXPECT_TRUE(
        sameArray(mlfAddz(&m, &r3, nullptr), matrix({{7, 8, 1}, {9, 10, 2}, {0, 0, 3}})));
    EXPECT_TRUE(sameArray(mlfAddz(&r3, nullptr), column({1, 2, 3})));
    // The argument-list form the program uses.
    const std::vector<Array> out = callMlx(mlxAddz, 1, {c5, r3, Array(6.0)});
    EXPECT_TRUE(sameArray(out[0], matrix({{1, 1, 6}, {2, 2, 0}, {3, 3, 0}, {4, 0, 0}, {5, 0, 0}})));
}

// A row grows to the right, a column or matrix downwards, and a scalar becomes a column. N equal
// to the present length returns the input unchanged.
TEST_F(Shaping, ZpadTable)
{
    const Array m32 = matrix({{1, 2}, {3, 4}, {5, 6}});
    const struct
    {
        Array x;
        double N;
        Array expected;
    } cases[] = {
        {row({1, 2}), 4, row({1, 2, 0, 0})},
        {column({1, 2}), 4, column({1, 2, 0, 0})},
        {m32, 3, m32},
        {m32, 5, matrix({{1, 2}, {3, 4}, {5, 6}, {0, 0}, {0, 0}})},
        {Array(5.0), 3, column({5, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.N);
        const Array N(c.N);
        EXPECT_TRUE(sameArray(mlfZpad(&c.x, &N), c.expected));
    }
    const Array two(2.0), one(1.0);
    // The matrix has 3 rows and 2 columns, so the failure at N = 2 shows that its length is the
    // row count; the row vector below is measured along its 3 columns.
    EXPECT_EQ(messageOf([&] { mlfZpad(&m32, &two); }),
              "N should be equal to or greater than the length of x");
    const Array r3 = row({1, 2, 3});
    EXPECT_EQ(messageOf([&] { mlfZpad(&r3, &two); }),
              "N should be equal to or greater than the length of x");
    EXPECT_EQ(messageOf([&] { mlfZpad(&r3, nullptr); }), notEnough);
}

// One row range is kept for all columns, so they stay aligned. In "same rows from every column"
// the first column is nonzero in row 3 and the second in row 2, so rows 2 to 3 stay. With no
// option, both ends are trimmed. An all-zero vector leaves a single zero, not an empty array.
TEST_F(Shaping, ZtrimTable)
{
    const Array x = column({0, 0, 1, 2, 0, 0});
    // Samples up to and including this magnitude are trimmed. The factor 1 + 1e-15 used below is
    // several rounding steps above 1, so the product really is a larger double.
    const double thresh = 2.220446049250313e-15;
    const struct
    {
        const char* what;
        Array h;
        const char* opt; // nullptr: omitted
        Array expected;
    } cases[] = {
        {"default", x, nullptr, column({1, 2})},
        {"tail", x, "tail", column({0, 0, 1, 2})},
        {"head", x, "head", column({1, 2, 0, 0})},
        {"both, any case and comma", x, "TAIL,Head", column({1, 2})},
        {"row stays a row", row({0, 1, 2, 0}), nullptr, row({1, 2})},
        {"all zeros, default", column({0, 0, 0}), nullptr, Array(0.0)},
        {"all zeros, head", column({0, 0, 0}), "head", Array(0.0)},
        {"all zeros, tail", column({0, 0, 0}), "tail", Array(0.0)},
        {"3e-15 kept, 2e-15 removed", column({2e-15, 3e-15, 1, 2e-15}), nullptr,
         column({3e-15, 1})},
        {"the threshold itself is removed", column({thresh, 1, thresh}), nullptr, Array(1.0)},
        {"just above the threshold is kept", column({thresh * (1 + 1e-15), 1}), nullptr,
         column({thresh * (1 + 1e-15), 1})},
        {"negative samples count by magnitude", column({0, -1, 0}), nullptr, Array(-1.0)},
        {"same rows from every column", matrix({{0, 0}, {0, 1}, {2, 0}, {0, 0}}), nullptr,
         matrix({{0, 1}, {2, 0}})},
        // An all-zero column resets the range to the first row; a later column extends it.
        {"silent column resets", matrix({{0, 0}, {1, 0}, {2, 0}, {0, 0}}), nullptr,
         matrix({{0, 0}})},
        {"later column extends", matrix({{0, 0}, {0, 0}, {0, 1}}), nullptr,
         matrix({{0, 0}, {0, 0}, {0, 1}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Kept in a local so that the pointer passed to mlfZtrim stays valid during the call.
        const Array opt = c.opt ? Array(c.opt) : Array();
        EXPECT_TRUE(sameArray(mlfZtrim(&c.h, c.opt ? &opt : nullptr), c.expected));
    }
}

TEST_F(Shaping, ZtrimErrors)
{
    // The second option has a leading space, which is not stripped, so it matches neither word and
    // fails just as "middle" does.
    const Array x = column({0, 1, 0}), neither("middle"), spaced(" tail");
    EXPECT_EQ(messageOf([&] { mlfZtrim(&x, &neither); }),
              "Either 'head' or 'tail' must be set as an option");
    EXPECT_EQ(messageOf([&] { mlfZtrim(&x, &spaced); }),
              "Either 'head' or 'tail' must be set as an option");
    const Array cells = numrt::cell(1.0, 2.0);
    EXPECT_EQ(messageOf([&] { mlfZtrim(&cells, nullptr); }),
              "Cell inputs are currently unsupported");
    const Array number(3.0);
    EXPECT_EQ(messageOf([&] { mlfZtrim(&x, &number); }), "ARGUMENTS and TESTARG must be strings");
}

// Shifts wrap around the length: on 4 samples 5 acts as 1, and -6 as 2, giving 3 4 1 2. A positive
// shift moves samples towards the end. Several shifts give one rotated copy each, as columns for
// column data and as rows for row data.
TEST_F(Shaping, RollTable)
{
    const Array r4 = row({1, 2, 3, 4});
    const Array m42 = matrix({{1, 5}, {2, 6}, {3, 7}, {4, 8}});
    const struct
    {
        Array d;
        Array shft;
        Array expected;
    } cases[] = {
        {r4, 1.0, row({4, 1, 2, 3})},
        {r4, -1.0, row({2, 3, 4, 1})},
        {r4, 5.0, row({4, 1, 2, 3})},
        {r4, 0.0, r4},
        {r4, 4.0, r4},
        {r4, -6.0, row({3, 4, 1, 2})},
        {column({1, 2, 3, 4}), 2.0, column({3, 4, 1, 2})},
        {m42, 1.0, matrix({{4, 8}, {1, 5}, {2, 6}, {3, 7}})},
        {column({1, 2, 3, 4}), row({0, 1}), matrix({{1, 4}, {2, 1}, {3, 2}, {4, 3}})},
        // A row with several shifts: each rotated copy is a row.
        {r4, row({0, 1}), matrix({{1, 2, 3, 4}, {4, 1, 2, 3}})},
        {Array(7.0), 3.0, Array(7.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shift " << c.shft.value(1) << " of " << c.d.numel());
        EXPECT_TRUE(sameArray(mlfRoll(&c.d, &c.shft), c.expected));
    }
    // A matrix takes one shift only, since several copies of it would not fit the
    // one-column-per-shift layout.
    const Array two = row({0, 1});
    EXPECT_EQ(messageOf([&] { mlfRoll(&m42, &two); }),
              "multiple SHFT values cannot be aplied to matrix DATA");
}

// A circular shift by s moves sample k to k + s (indices modulo the length), for every shift.
TEST_F(Shaping, RollIsACircularShiftForAnyIntegerShift)
{
    const int m = 7;
    Array d = numrt::zeros(m, 1.0);
    // All values differ, so a sample in the wrong place cannot go unnoticed.
    for (int k = 1; k <= m; ++k)
        d(k) = 10.0 * k + 0.5;
    // With 7 samples this covers more than two full turns in each direction, including zero and
    // exact multiples of the length.
    for (int s = -16; s <= 16; ++s) {
        SCOPED_TRACE(s);
        const Array shft(s);
        const Array result = mlfRoll(&d, &shft);
        ASSERT_EQ(result.numel(), m);
        // The remainder is taken twice because % keeps the sign of a negative operand. For k = 1
        // and s = 1, -1 % 7 is -1, adding 7 gives 6, and the expected sample is d(7).
        for (int k = 1; k <= m; ++k)
            EXPECT_EQ(result.value(k), d.value(((k - 1 - s) % m + m) % m + 1));
    }
}

// Point k of an n-point Hann window for k from 1 to n. Dividing by n + 1 puts the zeros at k = 0
// and n + 1, outside the window, so no sample in it is zero; hann(1, 2) and hann(2, 2) are both
// 0.75.
double hann(int k, int n)
{
    return 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * k / (n + 1)));
}

TEST_F(Shaping, HalftukeyTable)
{
    // For r = 0.5 the taper window has l = 10 points, of which the last l/2 + 1 = 6 are used. Four
    // ones in front make up N = 10.
    Array half = numrt::zeros(10.0, 1.0);
    for (int k = 1; k <= 4; ++k)
        half(k) = 1.0;
    for (int k = 5; k <= 10; ++k)
        half(k) = hann(k, 10); // samples 5 to 10 of the 10-point window
    // Here l = 2, so two taper samples follow eight ones.
    Array nearlyFlat = numrt::ones(10.0, 1.0);
    nearlyFlat(9) = hann(1, 2);
    nearlyFlat(10) = hann(2, 2);
    Array steep = numrt::ones(10.0, 1.0); // r = 0.2: l = 16, one flat sample
    // The nine points 8 to 16 of the window land in samples 2 to 10, after the single flat one.
    for (int k = 8; k <= 16; ++k)
        steep(k - 6) = hann(k, 16);
    const struct
    {
        double N, r;
        Array expected;
    } cases[] = {
        {10, 1.0, numrt::ones(10.0, 1.0)},
        {10, 0.5, half},
        {10, 0.95, nearlyFlat},
        {10, 0.2, steep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r);
        const Array N(c.N), r(c.r);
        std::vector<std::string> warnings;
        Array w;
        // warningsOf hands back the warnings, so the window itself has to be assigned from inside
        // the lambda to a variable declared outside.
        warnings = warningsOf([&] { w = mlfHalftukey(&N, &r); });
        EXPECT_TRUE(sameArray(w, c.expected, 1e-15));
        EXPECT_TRUE(warnings.empty());
    }
    // The limit is inclusive: r = 1 in the table gives all ones, and only a larger value raises
    // the error.
    const Array ten(10.0), tooLarge(1.5);
    EXPECT_EQ(messageOf([&] { mlfHalftukey(&ten, &tooLarge); }),
              "r should be less than or equal to 1");
}

// Below r = 1/N the flat part is empty and the window keeps l/2 + 1 samples, more than N: the
// length rule stands, with a warning.
TEST_F(Shaping, HalftukeyLongerThanNWarns)
{
    const struct
    {
        double N, r;
        int length;
    } cases[] = {{10, 0.0, 11}, {10, 0.05, 11}, {4, -1.0, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r);
        const Array N(c.N), r(c.r);
        Array w;
        const auto warnings = warningsOf([&] { w = mlfHalftukey(&N, &r); });
        // Fatal, as the loop below reads samples up to this length.
        ASSERT_EQ(w.numel(), c.length);
        EXPECT_EQ(w.cols(), 1);
        // The length rule solved for l: 11 samples come from a window of 20 points, 9 samples from
        // one of 16.
        const int l = 2 * (c.length - 1);
        // Only the falling half is expected: for l = 20 the samples run from hann(10, 20) to
        // hann(20, 20), with no ones in front.
        for (int k = 1; k <= c.length; ++k)
            EXPECT_NEAR(w.value(k), hann(l / 2 + k - 1, l), 1e-15);
        ASSERT_EQ(warnings.size(), 1u);
        // Looks for part of the text only, so the rest of the warning may change without breaking
        // this test.
        EXPECT_NE(warnings[0].find("more than N samples"), std::string::npos);
    }
}

} // namespace
