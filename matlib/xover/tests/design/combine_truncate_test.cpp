/*
 * Checks two operations on FIR coefficient vectors. The first combines two filters, or a filter
 * and a gain, into one no longer than the longer input; the second shortens a filter to a number
 * of samples counted from the block in which it starts, clearing what lies before. Inputs come
 * from a deterministic decaying sine, and expected results are built from conv or from slices of
 * the input, so no reference files are needed.
 */
#include "DesignChecks.h"
#include "LibraryFixture.h"

#include <numrt/Numrt.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace numrt;
using namespace design_test;

using Combinefilter = StartedLibrary;
using Filtertruncate = StartedLibrary;

// Returns a column whose samples before the zero-based index from are zero. Storage counts from 1,
// so from = 130 puts the first non-zero sample at x(131).
Array ramp(int n, double scale = 1.0, int from = 0)
{
    Array x = zeros(n, 1);
    for (int k = from; k < n; ++k)
        x(k + 1) = scale * std::sin(0.3 * k + 1.0) / (1 + 0.01 * k);
    return x;
}

TEST_F(Combinefilter, GainsScaleAndFiltersConvolveAtTheLongerLength)
{
    const Array h = ramp(1000), x = ramp(10, 0.5);
    const Array half(0.5);
    // A one-element argument acts as a gain in either position; the tolerance of 0 demands an
    // exact product.
    EXPECT_TRUE(near(mlfCombinefilter(&h, &half), h * half, 0.0));
    EXPECT_TRUE(near(mlfCombinefilter(&half, &h), h * half, 0.0));
    // the tail of the full convolution beyond the longer filter is dropped
    const Array full = conv(h, x);
    // The full convolution has 1000 + 10 - 1 = 1009 samples, of which the first 1000 are kept
    // whichever filter comes first.
    EXPECT_TRUE(near(mlfCombinefilter(&h, &x), full(span(1, 1000)), 1e-12));
    EXPECT_TRUE(near(mlfCombinefilter(&x, &h), full(span(1, 1000)), 1e-12));
    const Array a = ramp(64), b = ramp(64, 2.0);
    const Array ab = conv(a, b);
    EXPECT_TRUE(near(mlfCombinefilter(&a, &b), ab(span(1, 64)), 1e-12));
    // a row stays a row
    const Array hr = h.transpose();
    // The short filter is a column and comes first, yet the result takes the row shape of the
    // longer one.
    const Array r = mlfCombinefilter(&x, &hr);
    EXPECT_EQ(r.rows(), 1);
    EXPECT_EQ(r.cols(), 1000);
}

TEST_F(Combinefilter, CountMessages)
{
    const Array a(1.0);
    const Array* in[] = {&a, &a, &a};
    Results out(2);
    EXPECT_EQ(errorOf([&] { mlxCombinefilter(2, out.data(), 2, in); }).message(),
              "Run-time Error: File: combinefilter Line: 1 Column: 1 The function "
              "\"combinefilter\" was called with more than the declared number of outputs (1).");
    EXPECT_EQ(errorOf([&] { mlxCombinefilter(1, out.data(), 3, in); }).message(),
              "Run-time Error: File: combinefilter Line: 1 Column: 1 The function "
              "\"combinefilter\" was called with more than the declared number of inputs (2).");
    EXPECT_EQ(errorOf([&] { mlfCombinefilter(&a, nullptr); }).message(),
              "Not enough input arguments.");
}

TEST_F(Filtertruncate, KeepsNSamplesFromTheStartBlock)
{
    struct Case
    {
        std::string name;
        Array x;
        double N, blocksize;
        int rows, cleared;
    };
    // With blocks of 64 a start at index 130 rounds down to 2 * 64 = 128, so 128 + 256 = 384 rows
    // remain. The result never outgrows the input: the short filter would need 8 + 512 = 520 rows
    // but keeps its 300. With no start to find, or a block size of 0, counting begins at the first
    // sample.
    const std::vector<Case> cases{
        {"start at 130, blocks of 64", ramp(1000, 1.0, 130), 256, 64, 384, 128},
        {"D + N equals the length", ramp(384, 1.0, 130), 256, 64, 384, 128},
        {"all zero", zeros(1000, 1), 256, 64, 256, 0},
        {"block size 0", ramp(1000, 1.0, 130), 256, 0, 256, 0},
        {"short filter", ramp(300, 1.0, 10), 512, 8, 300, 8},
        {"N = 0 keeps the cleared start alone", ramp(1000, 1.0, 130), 0, 64, 128, 128},
        {"block size below 1 is a threshold", ones(1000, 1), 256, 0.5, 256 + 131, 131},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Array N(c.N), b(c.blocksize);
        Array x = c.x;
        // A block size of 0.5 is compared with the sample values instead: 130 zeros and the 0.4
        // are skipped, the first 1 sits at index 132, and the result has 131 + 256 = 387 rows.
        // This is the one case where clearing changes a non-zero sample, the 0.4.
        if (c.blocksize == 0.5) {
            x(span(1, 130)) = 0.0;
            x(131) = 0.4; // below the threshold
        }
        const Array y = mlfFiltertruncate(&x, &N, &b);
        ASSERT_EQ(y.rows(), c.rows);
        Array expected = x(span(1, c.rows));
        if (c.cleared > 0)
            expected(span(1, c.cleared)) = 0.0;
        EXPECT_TRUE(near(y, expected, 0.0));
    }
}

// A count below 0 would cut into the start it clears; it is refused, never regrown.
TEST_F(Filtertruncate, ACountBelowZeroIsAnError)
{
    const Array x = ramp(1000, 1.0, 130), b(64.0);
    // The start block of this input is 128, so -1 would leave 127 rows, fewer than are cleared,
    // and -300 a negative length. NaN and a two-element count get the same message.
    for (const Array& N :
         {Array(-1.0), Array(-300.0), Array(-2000.0), Array(std::nan("")), row({256, 256})}) {
        // scalar() is read only for one-element counts; the row is traced as 0.
        SCOPED_TRACE(N.numel() == 1 ? N.scalar() : 0.0);
        EXPECT_EQ(errorOf([&] { mlfFiltertruncate(&x, &N, &b); }).message(),
                  "N must be a number of samples, 0 or more.");
    }
}

TEST_F(Filtertruncate, CountMessages)
{
    const Array a(1.0);
    const Array* in[] = {&a, &a, &a, &a};
    Results out(2);
    EXPECT_EQ(errorOf([&] { mlxFiltertruncate(2, out.data(), 3, in); }).message(),
              "Run-time Error: File: filtertruncate Line: 1 Column: 1 The function "
              "\"filtertruncate\" was called with more than the declared number of outputs (1).");
    EXPECT_EQ(errorOf([&] { mlxFiltertruncate(1, out.data(), 4, in); }).message(),
              "Run-time Error: File: filtertruncate Line: 1 Column: 1 The function "
              "\"filtertruncate\" was called with more than the declared number of inputs (3).");
    EXPECT_EQ(errorOf([&] { mlfFiltertruncate(&a, &a, nullptr); }).message(),
              "Not enough input arguments.");
}

} // namespace
