// isint, iseven, isodd, arrangesorder and zerocross through their entry points.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

#include <limits>

namespace {

using numrt::Array;
using numrt::column;
using numrt::matrix;
using numrt::row;

using IntegerTests = StartedLibrary;

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

Array logicalRow(std::initializer_list<double> values)
{
    // Comparing with 0.0 turns the doubles into logical values, the class that iseven and isodd
    // return.
    return row(values) != 0.0;
}

TEST_F(IntegerTests, CountErrors)
{
    // A row holds the function's name, its entry point, the outputs requested, the inputs passed
    // and the expected message. With too few inputs the wording depends on the function: isint and
    // isodd name the undefined variable x, while the other three report a lack of arguments.
    checkCounts({
        {"isint", mlxIsint, 2, 1, countMessage("isint", "outputs", 1)},
        {"isint", mlxIsint, 1, 2, countMessage("isint", "inputs", 1)},
        {"isint", mlxIsint, 1, 0, "Undefined function or variable 'x'."},
        {"iseven", mlxIseven, 2, 1, countMessage("iseven", "outputs", 1)},
        {"iseven", mlxIseven, 1, 2, countMessage("iseven", "inputs", 1)},
        {"iseven", mlxIseven, 1, 0, "Not enough input arguments."},
        {"isodd", mlxIsodd, 2, 1, countMessage("isodd", "outputs", 1)},
        {"isodd", mlxIsodd, 1, 2, countMessage("isodd", "inputs", 1)},
        {"isodd", mlxIsodd, 1, 0, "Undefined function or variable 'x'."},
        {"arrangesorder", mlxArrangesorder, 2, 3, countMessage("arrangesorder", "outputs", 1)},
        {"arrangesorder", mlxArrangesorder, 1, 4, countMessage("arrangesorder", "inputs", 3)},
        {"arrangesorder", mlxArrangesorder, 1, 2, "Not enough input arguments."},
        {"zerocross", mlxZerocross, 2, 1, countMessage("zerocross", "outputs", 1)},
        {"zerocross", mlxZerocross, 1, 3, countMessage("zerocross", "inputs", 2)},
        {"zerocross", mlxZerocross, 1, 0, "Not enough input arguments."},
    });
}

TEST_F(IntegerTests, IsintTable)
{
    // The answer is one number for the whole array. In {{1, 2}, {3, 4.5}} the first column is all
    // integers, which gives 1, while in {{1, 2.5}, {3.5, 4}} both columns hold a fraction, which
    // gives 0. A row is judged as one vector, so {1, 2.5} gives 0 although its first element is an
    // integer. Infinities and the empty array count as integers; NaN, text and logical values do
    // not.
    const struct
    {
        const char* what;
        Array x;
        double expected;
    } cases[] = {
        {"3", 3.0, 1},
        {"3.5", 3.5, 0},
        {"-4", -4.0, 1},
        {"NaN", nan, 0},
        {"Inf", inf, 1},
        {"-Inf", -inf, 1},
        {"text", "3", 0},
        {"complex", Array(std::complex<double>(2, 1)), 0},
        {"empty", Array(), 1},
        {"logical", Array(true), 0},
        {"integer row", row({1, 2, 3}), 1},
        // Per column: one column of integers is enough for 1.
        {"one column with a fraction", matrix({{1, 2}, {3, 4.5}}), 1},
        {"every column with a fraction", matrix({{1, 2.5}, {3.5, 4}}), 0},
        {"a row of fractions", row({1.5, 2.5}), 0},
        {"a row with one fraction", row({1, 2.5}), 0},
        {"a column with one fraction", column({1, 2.5}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Array X = mlfIsint(&c.x);
        // The result is a double 0 or 1, unlike the logical results of iseven and isodd.
        EXPECT_TRUE(X.isDouble());
        EXPECT_TRUE(sameArray(X, Array(c.expected)));
    }
}

TEST_F(IntegerTests, IsevenAndIsoddTable)
{
    // Only the even flags are listed. The fraction 2.5 is expected to count as even, and values
    // with an imaginary part as not even.
    const struct
    {
        const char* what;
        Array x;
        Array even;
    } cases[] = {
        {"mixed", row({2, 3, 0, -4, 2.5}), logicalRow({1, 0, 1, 1, 1})},
        {"odd negatives", row({-1, -3, 7}), logicalRow({0, 0, 0})},
        {"column", column({1, 2}), column({0, 1}) != 0.0},
        {"matrix", matrix({{1, 2}, {4, 5}}), matrix({{0, 1}, {1, 0}}) != 0.0},
        {"complex", numrt::complex(row({2, 3}), row({1, 1})), logicalRow({0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Array even = mlfIseven(&c.x), odd = mlfIsodd(&c.x);
        EXPECT_TRUE(even.isLogical());
        EXPECT_TRUE(odd.isLogical());
        EXPECT_TRUE(sameArray(even, c.even));
        // isodd is held to be the exact complement of iseven, element by element. So 2.5 is not
        // odd, while 2 + 1i is.
        EXPECT_TRUE(sameArray(odd, !c.even));
    }
}

TEST_F(IntegerTests, ArrangesorderExchangesTheSecondAndThirdDriverOfEachSpeaker)
{
    // Columns a1 a2 a3 b1 b2 b3, each column holding its own label in both rows.
    const Array x = matrix({{11, 12, 13, 21, 22, 23}, {11, 12, 13, 21, 22, 23}});
    const Array S(2.0), W(3.0);
    // The second input counts the speakers and the third the drivers of each. With 2 and 3 the
    // columns form two groups of three, and columns 2 and 3 change places, as do 5 and 6.
    const Array y = mlfArrangesorder(&x, &S, &W);
    EXPECT_TRUE(sameArray(y, matrix({{11, 13, 12, 21, 23, 22}, {11, 13, 12, 21, 23, 22}})));
    // The exchange is its own inverse, so a second pass gives back the input.
    EXPECT_TRUE(sameArray(mlfArrangesorder(&y, &S, &W), x));

    // With one or two drivers per speaker there is no third column to exchange, and the array
    // comes back unchanged.
    const Array four = matrix({{1, 2, 3, 4}}), two(2.0);
    EXPECT_TRUE(sameArray(mlfArrangesorder(&four, &two, &two), four));
    const Array one(1.0), fourSpeakers(4.0);
    EXPECT_TRUE(sameArray(mlfArrangesorder(&four, &fourSpeakers, &one), four));
}

TEST_F(IntegerTests, ArrangesorderErrors)
{
    const Array five = matrix({{1, 2, 3, 4, 5}}), eight = numrt::zeros(2.0, 8.0);
    const Array two(2.0), three(3.0), four(4.0), minusTwo(-2.0), minusOne(-1.0);
    const Array two0 = numrt::zeros(2.0, 0.0), zero(0.0);
    const std::string incorrect = "input arguments are incorrect";
    // Speakers times drivers must equal the number of columns; 2 * 3 = 6 does not match 5.
    EXPECT_EQ(messageOf([&] { mlfArrangesorder(&five, &two, &three); }), incorrect);
    // Eight columns do match 2 * 4, so the call passes the size check and is refused for its
    // driver count alone.
    EXPECT_EQ(messageOf([&] { mlfArrangesorder(&eight, &two, &four); }),
              "Currently no convention for drivers>3. WOW, we're doing that now?");
    // Negative counts whose product matches the columns.
    const Array two2 = numrt::zeros(1.0, 2.0);
    // -2 * -1 = 2 equals the column count, so the signs have to be checked apart from the product.
    EXPECT_EQ(messageOf([&] { mlfArrangesorder(&two2, &minusTwo, &minusOne); }), incorrect);
    // Zero drivers are valid for an array with no columns, and its 2-by-0 shape is kept.
    EXPECT_TRUE(sameArray(mlfArrangesorder(&two0, &two, &zero), two0));
}

TEST_F(IntegerTests, ZerocrossTable)
{
    // A result is the index of the element before a crossing. Strict mode needs opposite signs on
    // both sides, so {1, -1, 2, 2, -3} gives 1, 2 and 4. Lax mode also counts steps onto or off
    // zero, so {1, 0, -1} gives 1 and 2 where strict mode finds nothing. NaN in lax mode counts as
    // a change on either side.
    const struct
    {
        const char* what;
        Array x;
        const char* opt; // nullptr: omitted
        Array expected;
    } cases[] = {
        {"strict by default", row({1, -1, 2, 2, -3}), nullptr, row({1, 2, 4})},
        {"through zero is not strict", row({1, 0, -1}), nullptr, numrt::zeros(1.0, 0.0)},
        {"lax counts moves onto and off zero", row({1, 0, -1}), "lax", row({1, 2})},
        {"LAX in any case", row({1, 0, -1}), "LAX", row({1, 2})},
        {"strict by name", row({1, 0, -1}), "strict", numrt::zeros(1.0, 0.0)},
        {"unknown option is strict", row({1, 0, -1}), "laxer", numrt::zeros(1.0, 0.0)},
        {"column gives a column", column({-1, 1, 1, -1}), nullptr, column({1, 3})},
        {"no crossing", row({1, 2, 3}), nullptr, numrt::zeros(1.0, 0.0)},
        {"a single value", Array(5.0), nullptr, Array()},
        {"lax with NaN", row({1, nan, 1}), "lax", row({1, 2})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Array opt = c.opt ? Array(c.opt) : Array();
        // An omitted option is passed as a null pointer; the empty array made for it is not handed
        // over.
        const Array z = mlfZerocross(&c.x, c.opt ? &opt : nullptr);
        EXPECT_EQ(z.numel(), c.expected.numel());
        // For results without a crossing only the element count is compared, so their exact empty
        // shape is left open.
        if (!c.expected.isEmpty()) {
            EXPECT_TRUE(sameArray(z, c.expected));
        }
    }
    // Both a matrix and the 0-by-0 array are refused as non-vectors, whereas the single value in
    // the table is accepted.
    const Array m = numrt::zeros(2.0, 3.0), empty;
    EXPECT_EQ(messageOf([&] { mlfZerocross(&m, nullptr); }),
              "Currently only supports vector inputs");
    EXPECT_EQ(messageOf([&] { mlfZerocross(&empty, nullptr); }),
              "Currently only supports vector inputs");
}

} // namespace
