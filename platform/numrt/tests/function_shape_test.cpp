// Small library functions written the way the numerical library writes them on this run time:
// a frame, lent inputs by pointer, then the array operations in order. They check that such
// bodies read well and that the run time gives them the behaviour they rely on.

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace numrt;

namespace {

// i = impulse(n, d): a unit impulse of n(1) samples delayed by d; for [length channels] an
// identity system with time along the pages.
Array impulse(const Array* nIn, const Array* dIn)
{
    Frame frame("matlib/impulse", "impulse");
    return frame.run([&] {
        frame.line(1);
        error(nargchk(1, 2, countInputs({nIn, dIn})));
        Array n = required(nIn, "n");
        const bool noDelay = dIn == nullptr;
        const Array d = valueOr(dIn, 0);
        if (numel(n) == 1)
            n = horzcat(n, 1);
        frame.line(2);
        if (n(1) <= d)
            error("delay exceeds length of impulse");
        frame.line(3);
        Array p = d + 1;
        if (noDelay || d < 0)
            p = 1;
        Array i;
        if (n(2) == 1) {
            i = zeros(1, n(1));
            i(p) = 1;
        } else {
            i = zeros(n(2), n(2), n(1));
            i(all, all, p) = eye(n(2));
        }
        return i;
    });
}

// y = zpad(x, N): every column padded with zeros to N samples; a row stays a row.
Array zpad(const Array* xIn, const Array* NIn)
{
    Frame frame("matlib/zpad", "zpad");
    return frame.run([&] {
        error(nargchk(2, 2, countInputs({xIn, NIn})));
        Array x = *xIn;
        const Array& N = *NIn;
        const bool wasRow = x.rows() == 1 && x.cols() > 1;
        if (wasRow)
            x = x.transpose();
        if (N < x.rows())
            error("N should be equal to or greater than the length of x");
        Array y = vertcat(x, zeros(N - x.rows(), x.cols()));
        return wasRow ? y.transpose() : y;
    });
}

// result = roll(d, shft): circular shift down by shft; several shifts of one column give one
// column each.
Array roll(const Array* dIn, const Array* shftIn)
{
    Frame frame("matlib/roll", "roll");
    return frame.run([&] {
        error(nargchk(2, 2, countInputs({dIn, shftIn})));
        Array d = *dIn;
        const Array& shft = *shftIn;
        const int r = d.rows(), c = d.cols();
        if (std::min(r, c) == 1)
            d = d(all);
        const int m = d.rows();
        Array myshft = (m - shft) - m * floor((m - shft) / m);
        Array result;
        if (numel(shft) == 1) {
            result = d(horzcat(colon(myshft + 1, m), colon(1, myshft)), all);
        } else if (d.cols() == 1) {
            result = zeros(m, numel(shft));
            for (int j = 1; j <= numel(shft); ++j)
                result(all, j) = d(horzcat(colon(myshft(j) + 1, m), colon(1, myshft(j))));
        } else {
            error("multiple SHFT values cannot be aplied to matrix DATA");
        }
        if (r == 1)
            result = result.transpose();
        return result;
    });
}

// y = ztrim(h): rows istart..iend kept, the same for every column, where the samples above the
// threshold start and end.
Array ztrim(const Array* hIn)
{
    Frame frame("matlib/ztrim", "ztrim");
    return frame.run([&] {
        const double THRESH = 2.220446049250313e-15;
        Array h = required(hIn, "h");
        const bool wasRow = h.rows() == 1 && h.cols() > 1;
        if (wasRow)
            h = h.transpose();
        const int N = h.rows(), M = h.cols();
        int istart = N, iend = 0;
        for (int i = 1; i <= M; ++i) {
            const Array I = find(abs(h(all, i)) > THRESH);
            if (!isempty(I)) {
                istart = std::min(istart, I(1).toInt());
                iend = std::max(iend, I(end).toInt());
            } else {
                istart = 1;
                iend = 1;
            }
        }
        Array y = h(span(istart, iend), all);
        return wasRow ? y.transpose() : y;
    });
}

// y = fftfilt(b, x, nfft): overlap-add filtering of the columns of x by the FIR filter b.
Array fftfilt(const Array& b_in, const Array& x_in, int nfft)
{
    Frame frame("matlib/fftfilt", "fftfilt");
    return frame.run([&] {
        const Array b = b_in(all);
        Array x = x_in;
        const bool wasRow = x.rows() == 1;
        if (wasRow)
            x = x.transpose();
        const int nx = x.rows(), nb = numel(b);
        const int L = nfft - nb + 1;
        const Array B = repmat(fft(b, nfft), 1, x.cols());
        Array y = zeros(nx, x.cols());
        for (int istart = 1; istart <= nx; istart += L) {
            const int iend = std::min(istart + L - 1, nx);
            // along the columns even for a one-sample block
            const Array X = fft(x(span(istart, iend), all), nfft, 1);
            const Array Y = ifft(times(X, B), Array(), 1);
            const int yend = std::min(nx, istart + nfft - 1);
            y(span(istart, yend), all) += Y(span(1, yend - istart + 1), all);
        }
        y = real(y);
        return wasRow ? y.transpose() : y;
    });
}

void expectArray(const Array& actual, const Array& expected)
{
    ASSERT_EQ(actual.dims(), expected.dims());
    for (int k = 1; k <= expected.numel(); ++k)
        EXPECT_EQ(actual.value(k), expected.value(k)) << "element " << k;
}

using numrt::test::messageOf;

} // namespace

TEST(FunctionShape, ImpulseRowsDelaysAndIdentityPages)
{
    const Array four = 4;
    expectArray(impulse(&four, nullptr), row({1, 0, 0, 0}));
    const Array two = 2, minusThree = -3;
    expectArray(impulse(&four, &two), row({0, 0, 1, 0}));
    expectArray(impulse(&four, &minusThree), row({1, 0, 0, 0}));

    const Array n = row({3, 2}), one = 1;
    const Array i = impulse(&n, &one);
    ASSERT_EQ(i.dims(), (Dims{2, 2, 3}));
    for (int p = 1; p <= 3; ++p)
        for (int a = 1; a <= 2; ++a)
            for (int b = 1; b <= 2; ++b)
                EXPECT_EQ(i.value(a, b, p), (p == 2 && a == b) ? 1.0 : 0.0);
}

TEST(FunctionShape, ErrorsCarryTheFunctionContext)
{
    const Array four = 4;
    try {
        impulse(&four, &four);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "delay exceeds length of impulse");
        ASSERT_EQ(e.context().size(), 1u);
        EXPECT_EQ(e.context()[0].source, "matlib/impulse");
        EXPECT_EQ(e.context()[0].line, 2);
    }
    EXPECT_EQ(messageOf([] { impulse(nullptr, nullptr); }), "Not enough input arguments.");
}

TEST(FunctionShape, ZpadPadsColumnsAndKeepsRows)
{
    const Array r = row({1, 2}), four = 4, three = 3, two = 2;
    expectArray(zpad(&r, &four), row({1, 2, 0, 0}));
    const Array m = matrix({{1, 2}, {3, 4}, {5, 6}});
    expectArray(zpad(&m, &three), m);
    EXPECT_EQ(messageOf([&] { zpad(&m, &two); }),
              "N should be equal to or greater than the length of x");
    const Array scalar = 7;
    expectArray(zpad(&scalar, &three), column({7, 0, 0}));
}

TEST(FunctionShape, RollShiftsCircularly)
{
    const Array d = row({1, 2, 3, 4});
    const Array one = 1, minusOne = -1, five = 5;
    expectArray(roll(&d, &one), row({4, 1, 2, 3}));
    expectArray(roll(&d, &minusOne), row({2, 3, 4, 1}));
    expectArray(roll(&d, &five), roll(&d, &one));

    const Array col = column({1, 2, 3, 4}), shifts = row({0, 1});
    expectArray(roll(&col, &shifts), matrix({{1, 4}, {2, 1}, {3, 2}, {4, 3}}));
    const Array m = matrix({{1, 5}, {2, 6}, {3, 7}, {4, 8}});
    EXPECT_EQ(messageOf([&] { roll(&m, &shifts); }),
              "multiple SHFT values cannot be aplied to matrix DATA");
}

TEST(FunctionShape, ZtrimKeepsTheSignificantRows)
{
    const Array h = column({0, 0, 1, 2, 0, 0});
    expectArray(ztrim(&h), column({1, 2}));
    const Array silent = zeros(4, 1);
    expectArray(ztrim(&silent), Array(0.0));
    const Array small = column({2e-15, 3e-15, 2e-15});
    expectArray(ztrim(&small), Array(3e-15));
}

TEST(FunctionShape, FftfiltEqualsDirectFiltering)
{
    Array x = zeros(101, 2);
    for (int k = 1; k <= 101; ++k) {
        x(k, 1) = std::sin(0.3 * k);
        x(k, 2) = std::cos(0.11 * k * k);
    }
    const Array b = row({0.5, -0.25, 0.125, 0.3, -0.1, 0.05, 0.02});
    // 101 = 4 blocks of 26 taps' worth less a one-sample last block
    const Array y = fftfilt(b, x, 32);
    EXPECT_TRUE(numrt::test::closeArray(y, filter(b, 1, x), 1e-12));
    const Array r = fftfilt(b, x(all, 1).transpose(), 16);
    EXPECT_EQ(r.dims(), (Dims{1, 101, 1}));
    EXPECT_TRUE(numrt::test::closeArray(r, filter(b, 1, x(all, 1).transpose()), 1e-12));
}
