// fftfilt, mconv and optconv: the FFT and block lengths, overlap-add against a direct
// convolution (relative 1e-12, real inputs exactly real), shapes, messages and counts.

#include "FftfiltLength.h"
#include "LibraryFixture.h"
#include "ResponseReference.h"

#include <numrt/Numrt.h>

#include <complex>
#include <string>

namespace {

using namespace numrt;

// y(n) = sum_k b(k) x(n - k) for the first rows of x, column by column (b column j or the one).
Array directFilter(const Array& b, const Array& x)
{
    const int nx = x.rows(), nb = b.rows();
    // A single column on either side is used with every column of the other, so the wider input
    // sets the number of output columns.
    const int columns = std::max(b.cols(), x.cols());
    const bool complexResult = b.isComplex() || x.isComplex();
    Array y = zeros(nx, columns);
    std::vector<std::complex<double>> column(static_cast<std::size_t>(nx));
    for (int j = 1; j <= columns; ++j) {
        const int bj = b.cols() == 1 ? 1 : j, xj = x.cols() == 1 ? 1 : j;
        for (int n = 1; n <= nx; ++n) {
            std::complex<double> sum = 0;
            // The sum stops at k = n because samples before the first count as zero: row 1 is b(1)
            // x(1) alone. complexValue takes a one-based index running down the columns, hence the
            // offsets of (bj - 1) * nb and (xj - 1) * nx.
            for (int k = 1; k <= std::min(nb, n); ++k)
                sum +=
                    b.complexValue(k + (bj - 1) * nb) * x.complexValue(n - k + 1 + (xj - 1) * nx);
            column[static_cast<std::size_t>(n - 1)] = sum;
        }
        for (int n = 1; n <= nx; ++n) {
            y.mutableRealData()[(j - 1) * nx + n - 1] =
                column[static_cast<std::size_t>(n - 1)].real();
            // Imaginary storage is requested only if an input is complex. A real case therefore
            // gives a real reference.
            if (complexResult)
                y.mutableImagData()[(j - 1) * nx + n - 1] =
                    column[static_cast<std::size_t>(n - 1)].imag();
        }
    }
    return y;
}

Array randomMatrix(int rows, int cols, unsigned seed)
{
    Array m = zeros(rows, cols);
    // Each column has its own seed: seed 14 with three columns uses 111, 208 and 305.
    for (int j = 1; j <= cols; ++j)
        m(all, j) = randomColumn(rows, seed + 97 * static_cast<unsigned>(j));
    return m;
}

using FftfiltLength = StartedLibrary;

TEST_F(FftfiltLength, BlockLengthsOfTheWorkedCases)
{
    // A block takes L = nfft - nb + 1 new samples, so that its filtered output of L + nb - 1 rows
    // fits the transform: 1024 - 100 + 1 = 925, and 10000 samples need 11 such blocks. For 1000 by
    // 1000 the full output of 1999 rows fits 2048, so L is the whole signal instead of 1049. A
    // requested length is raised to at least nb and then to a power of two: 64 gives 128, and 300
    // gives 512.
    const struct
    {
        int nb, nx;
        bool given;
        double requested;
        double nfft, L;
    } cases[] = {
        {100, 10000, false, 0, 1024, 925},                                      // 11 blocks
        {512, 48000, false, 0, 4096, 3585}, {1000, 1000, false, 0, 2048, 1000}, // one block
        {1, 1000, false, 0, 2, 2},          {100, 10000, true, 64, 128, 29},
        {100, 10000, true, 300, 512, 413},  {8192, 262144, false, 0, 65536, 57345},
        {10, 100, true, 16, 16, 7}, // a power of two stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "nb " << c.nb << " nx " << c.nx << " nfft " << c.requested);
        const auto blocks = rindle::detail::fftfiltBlocks(c.nb, c.nx, c.given, c.requested);
        EXPECT_EQ(blocks.nfft, c.nfft);
        EXPECT_EQ(blocks.L, c.L);
    }
    // The filter has 2^20 + 1 coefficients and no length is given, so the automatic choice must
    // refuse it and ask for one.
    EXPECT_EQ(errorOf([] { rindle::detail::fftfiltBlocks(1048577, 2000000, false, 0); }).message(),
              "The filter is too long for an automatic FFT length; give the FFT length.");
}

using Fftfilt = StartedLibrary;

TEST_F(Fftfilt, EqualsDirectConvolution)
{
    // The lengths are named objects because the cases store their addresses; a null pointer leaves
    // the choice of length to the function.
    const Array nfft2(2.0), nfft64(64.0), nfft300(300.0), nfft1024(1024.0);
    // The cases cover the edges of the block loop. With 2 taps and a length of 2, L is 2 - 2 + 1 =
    // 1, so nine samples take nine blocks, and each overlaps the next. With 300 taps and 40
    // samples the output still has just 40 rows.
    const struct
    {
        const char* what;
        Array b, x;
        const Array* nfft;
    } cases[] = {
        {"100 taps, 10000 samples, 11 blocks", randomColumn(100, 1), randomColumn(10000, 2),
         nullptr},
        {"filter as long as the signal", randomColumn(1000, 3), randomColumn(1000, 4), nullptr},
        {"filter longer than the signal", randomColumn(300, 5), randomColumn(40, 6), nullptr},
        {"one coefficient", Array(0.75), randomColumn(1000, 7), nullptr},
        {"nfft 64 raised to 128", randomColumn(100, 8), randomColumn(1000, 9), &nfft64},
        {"nfft 300 raised to 512", randomColumn(100, 10), randomColumn(2000, 11), &nfft300},
        // 925 * 2 + 1 rows in blocks of 925: the last block is one sample
        {"last block of one sample", randomColumn(100, 12), randomColumn(1851, 13), &nfft1024},
        {"every block one sample", randomColumn(2, 26), randomColumn(9, 27), &nfft2},
        {"matrix of filters, one signal", randomMatrix(20, 3, 14), randomColumn(500, 15), nullptr},
        {"one filter, matrix of signals", randomColumn(20, 16), randomMatrix(500, 3, 17), nullptr},
        {"filter k for signal k", randomMatrix(20, 3, 18), randomMatrix(500, 3, 19), nullptr},
        {"complex filter", complex(randomColumn(30, 20), randomColumn(30, 21)),
         randomColumn(700, 22), nullptr},
        {"complex signal", randomColumn(30, 23),
         complex(randomColumn(700, 24), randomColumn(700, 25)), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Array y = mlfFftfilt(&c.b, &c.x, c.nfft);
        EXPECT_LT(relativeError(y, directFilter(c.b, c.x)), 1e-12);
        // Rounding in the transforms leaves small imaginary parts; with real inputs these must be
        // dropped, not returned as a complex result.
        EXPECT_EQ(y.isComplex(), c.b.isComplex() || c.x.isComplex());
    }
}

TEST_F(Fftfilt, ShapesOfRowsAndVectors)
{
    const Array b = randomColumn(5, 30).transpose(); // a row filter is one filter
    const Array x = randomColumn(64, 31);
    const Array xRow = x.transpose();
    const Array fromRow = mlfFftfilt(&b, &xRow, nullptr);
    // The orientation of the result follows the signal and not the filter: the same row filter
    // gives a row for xRow and a column for x.
    EXPECT_EQ(fromRow.dims(), (Dims{1, 64}));
    const Array fromColumn = mlfFftfilt(&b, &x, nullptr);
    EXPECT_EQ(fromColumn.dims(), (Dims{64, 1}));
    EXPECT_LT(relativeError(fromRow, directFilter(b.transpose(), x).transpose()), 1e-12);
    // An error of exactly 0 is asked for, since a row signal should go through the same arithmetic
    // as a column and differ only in shape.
    EXPECT_EQ(relativeError(fromRow, fromColumn.transpose()), 0.0);
}

TEST_F(Fftfilt, MessagesAndCounts)
{
    // Three filters and two signals cannot be paired, and neither side is a single column that
    // could serve for all of the other.
    const Array b = randomMatrix(4, 3, 40), x2 = randomMatrix(50, 2, 41);
    EXPECT_EQ(errorOf([&] { mlfFftfilt(&b, &x2, nullptr); }).message(),
              "Filter matrix B must have same number of columns as X.");
    const Array zero(0.0), nan(NaN);
    const Array x = randomColumn(50, 42), tap(1.0);
    // NaN has its own case because it compares false with any number, so a plain test for values
    // of 0 or less would let it through.
    for (const Array* bad : {&zero, &nan})
        EXPECT_EQ(errorOf([&] { mlfFftfilt(&tap, &x, bad); }).message(),
                  "The FFT length must be a positive number.");

    const Array huge(1e15);
    // Only the presence of a message is checked, so the test does not depend on which step refuses
    // the huge length.
    EXPECT_FALSE(errorOf([&] { mlfFftfilt(&tap, &x, &huge); }).message().empty());

    // fewer than two inputs: the count message is printed, then x is undefined
    std::string printed;
    // The sink refers to the local string, so the previous one has to be put back before the test
    // ends. Clearing the string between the calls shows that a complete call prints nothing.
    const TextSink previous = setOutputSink([&](std::string_view text) { printed += text; });
    EXPECT_EQ(errorOf([&] { mlfFftfilt(&tap, nullptr, nullptr); }).message(),
              "Undefined function or variable 'x'.");
    EXPECT_EQ(printed, "Not enough input arguments.\n");
    printed.clear();
    mlfFftfilt(&tap, &x, nullptr);
    EXPECT_EQ(printed, "");
    setOutputSink(previous);

    // There is room for two outputs because the second call asks for two, one more than declared.
    // The first call breaks only the input limit, with four against three.
    Results out(2);
    const Array* prhs[] = {&tap, &x, &tap, &tap};
    EXPECT_EQ(errorOf([&] { mlxFftfilt(1, out.data(), 4, prhs); }).message(),
              "Run-time Error: File: fftfilt Line: 1 Column: 1 The function \"fftfilt\" was called "
              "with more than the declared number of inputs (3).");
    EXPECT_EQ(errorOf([&] { mlxFftfilt(2, out.data(), 2, prhs); }).message(),
              "Run-time Error: File: fftfilt Line: 1 Column: 1 The function \"fftfilt\" was called "
              "with more than the declared number of outputs (1).");
}

// Full convolution of the columns of a and b by the direct sum.
Array fullConvolution(const Array& a, const Array& b)
{
    const int rows = a.rows() + b.rows() - 1;
    // A filter keeps as many rows as its signal, so the b.rows() - 1 zeros make room for the tail:
    // lengths 5 and 3 give 5 + 3 - 1 = 7 rows.
    const Array padded = vertcat(a, zeros(b.rows() - 1, a.cols()));
    return directFilter(b, padded)(span(1, rows), all);
}

using Mconv = StartedLibrary;

TEST_F(Mconv, FullConvolutionColumnByColumn)
{
    const Array five = column({1, 2, 3, 4, 5}), three = column({1, -1, 2});
    const Array Y = mlfMconv(&five, &three);
    ASSERT_EQ(Y.dims(), (Dims{7, 1}));
    // By hand, row 3 is 3 - 2 + 2 * 1 = 3 and row 5 is 5 - 4 + 2 * 3 = 7. In the tail, row 6 is -5
    // + 2 * 4 = 3 and row 7 is 2 * 5 = 10.
    const Array expected = column({1, 1, 3, 5, 7, 3, 10});
    EXPECT_LT(relativeError(Y, expected), 1e-14);
    const Array Yswapped = mlfMconv(&three, &five);
    EXPECT_LT(relativeError(Yswapped, expected), 1e-14);

    const Array a = randomMatrix(40, 2, 50), b = randomMatrix(90, 2, 51);
    EXPECT_LT(relativeError(mlfMconv(&a, &b), fullConvolution(a, b)), 1e-12);
    const Array equalA = randomMatrix(33, 2, 52), equalB = randomMatrix(33, 2, 53);
    const Array paddedA = vertcat(equalA, zeros(32, 2));
    // The 32 zeros extend the 33 rows to the full 65. Swapping the roles would give the same
    // convolution but could round differently, so the exact comparison pins down which input is
    // the filter.
    const Array viaB = mlfFftfilt(&equalB, &paddedA, nullptr);
    // on equal lengths b is the filter, a the padded signal
    EXPECT_EQ(relativeError(mlfMconv(&equalA, &equalB), viaB), 0.0);
}

TEST_F(Mconv, MessagesAndCounts)
{
    const Array one = randomMatrix(5, 1, 60), two = randomMatrix(5, 2, 61);
    // One column against two is refused here, although fftfilt would apply the single column to
    // both.
    EXPECT_EQ(errorOf([&] { mlfMconv(&one, &two); }).message(),
              "matrix inputs should be same width");
    // A missing second input raises the count message itself, whereas fftfilt prints it and then
    // fails on the undefined variable.
    EXPECT_EQ(errorOf([&] { mlfMconv(&one, nullptr); }).message(), "Not enough input arguments.");
    Results out(1);
    const Array* prhs[] = {&one, &one, &one};
    EXPECT_EQ(errorOf([&] { mlxMconv(1, out.data(), 3, prhs); }).message(),
              "Run-time Error: File: mconv Line: 1 Column: 1 The function \"mconv\" was called "
              "with more than the declared number of inputs (2).");
}

TEST_F(Mconv, OptconvIsMconvWhateverTheLastTwoInputs)
{
    const Array h = randomMatrix(64, 2, 70), x = randomMatrix(20, 2, 71);
    const Array word("anything"), number(3.0);
    const Array expected = mlfMconv(&h, &x);
    // The comparison is exact, so the last two inputs may not affect even the rounding, whether
    // they are absent or hold a string and a number.
    EXPECT_EQ(relativeError(mlfOptconv(&h, &x, nullptr, nullptr), expected), 0.0);
    EXPECT_EQ(relativeError(mlfOptconv(&h, &x, &word, &number), expected), 0.0);
    EXPECT_EQ(errorOf([&] { mlfOptconv(&h, nullptr, nullptr, nullptr); }).message(),
              "Not enough input arguments.");
    Results out(1);
    // Five inputs are one more than declared. The extra inputs are ignored in value, but they
    // still count towards the limit of four.
    const Array* prhs[] = {&h, &x, &word, &word, &word};
    EXPECT_EQ(errorOf([&] { mlxOptconv(1, out.data(), 5, prhs); }).message(),
              "Run-time Error: File: optconv Line: 1 Column: 1 The function \"optconv\" was "
              "called with more than the declared number of inputs (4).");
}

} // namespace
