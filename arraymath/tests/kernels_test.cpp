/*
 * Tests the low-level loops that work on bare pointers, each with a step between elements and a
 * count. Most take the destination first, then the source, then a scalar if there is one, and the
 * count last. Tables of small inputs cover the arithmetic and comparison forms, and separate tests
 * cover rounding mode, indexed copies, searches, sums and mirroring. Many buffers start with
 * marker values so that a write in the wrong place is seen.
 */
#include "arraymath/MklKernels.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using DoubleScalarKernel = void (*)(double*, int, const double*, int, double, int);
using DoubleInPlaceKernel = void (*)(double*, int, const double*, int, int);

} // namespace

TEST(MklKernels, DoubleScalarForms)
{
    struct Case
    {
        const char* name;
        DoubleScalarKernel kernel;
        double s;
        std::vector<double> src, expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Most rows put the source element on the left and the scalar on the right. ddivrsd and
    // dmodrsd swap them, so 7 with source 2 gives 1. A modulus has the sign of its divisor: 5 with
    // -3 is 5 - (-3) * (-2) = -1. A divisor of 0 returns the dividend.
    const std::vector<Case> cases = {
        {"daddsd", daddsd, 2, {1, -2, 0.5}, {3, 0, 2.5}},
        {"dmulsd", dmulsd, -2, {1, -2, 0.5}, {-2, 4, -1}},
        {"ddivrsd", ddivrsd, 1, {2, -4, 0.5}, {0.5, -0.25, 2}},
        {"dmodsd s=3", dmodsd, 3, {5, -5, 5.5}, {2, 1, 2.5}},
        {"dmodsd s=-3", dmodsd, -3, {5, -5, 5.5}, {-1, -2, -0.5}},
        {"dmodsd s=0", dmodsd, 0, {5, -5, 5.5}, {5, -5, 5.5}},
        {"dmodsd s=NaN acts as 0", dmodsd, nan, {5, -5}, {5, -5}},
        {"dmodrsd", dmodrsd, 7, {2, 0}, {1, 7}},
        {"dmodrsd negative", dmodrsd, -7, {2, -2}, {1, -1}},
        {"dgtsd", dgtsd, 2, {1, 2, 3}, {0, 0, 1}},
        {"dgesd", dgesd, 2, {1, 2, 3}, {0, 1, 1}},
        {"dltsd", dltsd, 2, {1, 2, 3}, {1, 0, 0}},
        {"dlesd", dlesd, 2, {1, 2, 3}, {1, 1, 0}},
        {"deqsd", deqsd, 2, {1, 2, 3}, {0, 1, 0}},
        {"dnesd", dnesd, 2, {1, 2, 3}, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.src.size());
        // No expected list contains -99, so an element the kernel skipped is noticed.
        std::vector<double> dst(c.src.size(), -99.0);
        c.kernel(dst.data(), 1, c.src.data(), 1, c.s, n);
        EXPECT_EQ(dst, c.expected);

        // Same result in place and with a strided destination.
        std::vector<double> inPlace = c.src;
        // Source and destination are the same memory, so each element must be read before it is
        // overwritten.
        c.kernel(inPlace.data(), 1, inPlace.data(), 1, c.s, n);
        EXPECT_EQ(inPlace, c.expected);
        std::vector<double> strided(2 * c.src.size(), -99.0);
        // With a step of 2 the results land at 0, 2, 4 and so on, and the places between must keep
        // the marker.
        c.kernel(strided.data(), 2, c.src.data(), 1, c.s, n);
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(strided[2 * k], c.expected[k]);
            EXPECT_EQ(strided[2 * k + 1], -99.0);
        }

        // A count of 0 writes nothing.
        std::vector<double> untouched(c.src.size(), -99.0);
        c.kernel(untouched.data(), 1, c.src.data(), 1, c.s, 0);
        EXPECT_EQ(untouched, std::vector<double>(c.src.size(), -99.0));
    }
}

TEST(MklKernels, DoubleInPlaceForms)
{
    struct Case
    {
        const char* name;
        DoubleInPlaceKernel kernel;
        std::vector<double> dst, src, expected;
    };
    // The destination is the left operand and receives the result, so ddivdi turns 1 and 4 into
    // 0.25. In the modulus row 7 stays 7 for divisor 0, and -7 with 2 becomes 1.
    const std::vector<Case> cases = {
        {"dmuldi", dmuldi, {1, 2, 3}, {4, -1, 0.5}, {4, -2, 1.5}},
        {"ddivdi", ddivdi, {1, 2, 3}, {4, -1, 0.5}, {0.25, -2, 6}},
        {"dmoddi", dmoddi, {7, 7, -7, 7.5}, {0, -2, 2, 2}, {7, -1, 1, 1.5}},
        {"dgtdi", dgtdi, {1, 3, 2}, {2, 2, 2}, {0, 1, 0}},
        {"dgedi", dgedi, {1, 3, 2}, {2, 2, 2}, {0, 1, 1}},
        {"dltdi", dltdi, {1, 3}, {2, 2}, {1, 0}},
        {"dledi", dledi, {1, 3, 2}, {2, 2, 2}, {1, 0, 1}},
        {"deqdi", deqdi, {1, 3, 2}, {2, 2, 2}, {0, 0, 1}},
        {"dnedi", dnedi, {1, 3, 2}, {2, 2, 2}, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> dst = c.dst;
        // The count comes from the destination, so each source list has to be at least as long.
        c.kernel(dst.data(), 1, c.src.data(), 1, static_cast<int>(dst.size()));
        EXPECT_EQ(dst, c.expected);
    }
    // A source step of 0 repeats one element.
    std::vector<double> dst = {1, 2, 3};
    const double two = 2.0;
    dmuldi(dst.data(), 1, &two, 0, 3);
    EXPECT_EQ(dst, (std::vector<double>{2, 4, 6}));
}

TEST(MklKernels, ModulusKeepsTheCallersRoundingMode)
{
    const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_TOWARDZERO};
    for (int mode : modes) {
        SCOPED_TRACE(mode);
        // The quotient must be rounded down whatever mode the caller has set. With upward
        // rounding, -5 / 3 would become -1 instead of -2 and the result -2 instead of 1.
        std::fesetround(mode);
        std::vector<double> dst = {-5, 5.5};
        const std::vector<double> src = {3, -3};
        dmoddi(dst.data(), 1, src.data(), 1, 2);
        EXPECT_EQ(dst, (std::vector<double>{1, -0.5}));
        // The source is 3 and -3 from here on, and the earlier results are overwritten: both give
        // 1 with divisor 2.
        dmodsd(dst.data(), 1, src.data(), 1, 2.0, 2);
        EXPECT_EQ(dst, (std::vector<double>{1, 1}));
        // The scalar is now the dividend: 5 with 3 gives 2, and 5 with -3 gives 5 - 6 = -1.
        dmodrsd(dst.data(), 1, src.data(), 1, 5.0, 2);
        EXPECT_EQ(dst, (std::vector<double>{2, -1}));
        // A kernel that changes the mode for its own work has to put it back before returning.
        EXPECT_EQ(std::fegetround(), mode);
    }
    // The mode belongs to the thread and would otherwise carry over into the tests that follow.
    std::fesetround(FE_TONEAREST);
}

TEST(MklKernels, ComplexForms)
{
    struct Case
    {
        const char* name;
        std::vector<complexd> expected;
        void (*run)(std::vector<complexd>& dst);
    };
    // Each entry runs on a one-element destination filled with markers. The in-place forms first
    // assign their own left operand; the others must overwrite both parts.
    const std::vector<Case> cases = {
        {"zaddsd",
         {{3, 5}},
         [](std::vector<complexd>& d) {
             const complexd src[] = {{1, 5}};
             // A real scalar changes the real part only: 1 + 2 is 3 and the 5 stays.
             zaddsd(d.data(), 1, src, 1, 2, 1);
         }},
        {"zaddsz",
         {{4, 6}},
         [](std::vector<complexd>& d) {
             const complexd src[] = {{1, 5}};
             // A complex scalar is passed as two doubles, here 3 and 1, followed by the count.
             zaddsz(d.data(), 1, src, 1, 3, 1, 1);
         }},
        {"zmulzi",
         {{-5, 10}},
         [](std::vector<complexd>& d) {
             d = {{1, 2}};
             const complexd src[] = {{3, 4}};
             zmulzi(d.data(), 1, src, 1, 1);
         }},
        {"zmulczi self",
         {{25, 0}},
         [](std::vector<complexd>& d) {
             d = {{3, 4}};
             // Both operands are the same element, so both parts must be read before either is
             // written. The product with its own conjugate is 9 + 16 = 25.
             zmulczi(d.data(), 1, d.data(), 1, 1);
         }},
        {"zmulczi",
         {{11, 2}},
         [](std::vector<complexd>& d) {
             d = {{1, 2}};
             const complexd src[] = {{3, 4}};
             // The source is the conjugated operand: (1 + 2i)(3 - 4i) = 11 + 2i. Conjugating the
             // destination instead would give 11 - 2i.
             zmulczi(d.data(), 1, src, 1, 1);
         }},
        {"zmuldi",
         {{2, -4}},
         [](std::vector<complexd>& d) {
             d = {{1, -2}};
             const double src[] = {2};
             zmuldi(d.data(), 1, src, 1, 1);
         }},
        {"zmulsd",
         {{-3, 6}},
         [](std::vector<complexd>& d) {
             const complexd src[] = {{1, -2}};
             zmulsd(d.data(), 1, src, 1, -3, 1);
         }},
        {"zmulsz",
         {{-5, 10}},
         [](std::vector<complexd>& d) {
             const complexd src[] = {{3, 4}};
             zmulsz(d.data(), 1, src, 1, 1, 2, 1);
         }},
        {"zdivzi",
         {{1, 0}},
         [](std::vector<complexd>& d) {
             d = {{1, 1}};
             const complexd src[] = {{1, 1}};
             zdivzi(d.data(), 1, src, 1, 1);
         }},
        {"zdivrsz",
         {{0, -1}},
         [](std::vector<complexd>& d) {
             const complexd src[] = {{0, 1}};
             // The scalar 1 + 0i is the dividend here, so the result is 1 / i = -i.
             zdivrsz(d.data(), 1, src, 1, 1, 0, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<complexd> dst(1, complexd{-99, -99});
        c.run(dst);
        // A fatal check, because the loop below indexes both lists by the same position.
        ASSERT_EQ(dst.size(), c.expected.size());
        for (std::size_t k = 0; k < dst.size(); ++k) {
            EXPECT_EQ(dst[k].re, c.expected[k].re);
            EXPECT_EQ(dst[k].im, c.expected[k].im);
        }
    }
    // A zero complex divisor follows the floating-point rules.
    complexd d[] = {{1, 0}};
    const complexd zero[] = {{0, 0}};
    zdivzi(d, 1, zero, 1, 1);
    // Infinity and NaN are both accepted, since which one appears depends on how the division is
    // worked out.
    EXPECT_TRUE(std::isinf(d[0].re) || std::isnan(d[0].re));
}

TEST(MklKernels, GatherAndScatterRefuseBadIndicesUntouched)
{
    const double src[] = {10, 20, 30};
    std::vector<double> dst = {-1, -1};
    const int bad[] = {1, 4};
    // Indices count from 1 and the source has 3 elements, so 4 is out of range. The first index is
    // valid, yet nothing is written: all indices are checked before the first store. The return
    // value is 0 for a refusal and 1 for success.
    EXPECT_EQ(dindxd(dst.data(), 1, src, 3, bad, 1, 2), 0);
    EXPECT_EQ(dst, (std::vector<double>{-1, -1}));
    const int zero[] = {2, 0};
    EXPECT_EQ(dindxd(dst.data(), 1, src, 3, zero, 1, 2), 0);
    EXPECT_EQ(dst, (std::vector<double>{-1, -1}));
    const int good[] = {3, 1};
    // Index 3 fetches 30 and index 1 fetches 10, in the order of the index list.
    EXPECT_EQ(dindxd(dst.data(), 1, src, 3, good, 1, 2), 1);
    EXPECT_EQ(dst, (std::vector<double>{30, 10}));
    // With a count of 0 no index is looked at, so even the bad list succeeds.
    EXPECT_EQ(dindxd(dst.data(), 1, src, 3, bad, 1, 0), 1);

    std::vector<double> target = {0, 0, 0};
    const double values[] = {7, 8};
    EXPECT_EQ(dindrd(target.data(), 3, values, 1, bad, 1, 2), 0);
    EXPECT_EQ(target, (std::vector<double>{0, 0, 0}));
    const int negative[] = {-1, 2};
    EXPECT_EQ(dindrd(target.data(), 3, values, 1, negative, 1, 2), 0);
    EXPECT_EQ(target, (std::vector<double>{0, 0, 0}));
    // Here the indices choose the destination: 7 goes to place 3 and 8 to place 1, and place 2
    // keeps its 0.
    EXPECT_EQ(dindrd(target.data(), 3, values, 1, good, 1, 2), 1);
    EXPECT_EQ(target, (std::vector<double>{8, 0, 7}));
    // Source step 0 broadcasts; index step 2 skips every other index.
    const int strided[] = {2, 99, 3};
    // The indices used are 2 and 3, so the 99 between them is never checked. Both places receive
    // 7.
    EXPECT_EQ(dindrd(target.data(), 3, values, 0, strided, 2, 2), 1);
    EXPECT_EQ(target, (std::vector<double>{8, 7, 7}));
    EXPECT_EQ(dindrd(target.data(), 3, values, 1, bad, 1, 0), 1);
}

TEST(MklKernels, FindSumInnerProductAndMirrors)
{
    const double x[] = {0, 2, 0, -1};
    int out[4] = {0, 0, 0, 0};
    // The positions written count from 1, so the values 2 and -1 are reported as 2 and 4.
    EXPECT_EQ(findnz(out, x, 1, 4), 2);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(findnz(out, x, 1, 0), 0);
    const double withNan[] = {std::nan(""), 1};
    // NaN is not reported, although a plain comparison with 0 would call it different.
    EXPECT_EQ(findnz(out, withNan, 1, 2), 1);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(findnz(out, x, 2, 2), 0); // elements 0 and 2

    EXPECT_EQ(dsum(x, 1, 4), 1.0);
    EXPECT_EQ(dsum(x, 1, 0), 0.0);
    // Extended-precision accumulation keeps the small term that double rounding would lose.
    const double cancel[] = {1e16, 1.0, -1e16};
    // Doubles near 1e16 are 2 apart, so 1e16 + 1 would round back to 1e16 and the sum would be 0.
    EXPECT_EQ(dsum(cancel, 1, 3), 1.0);
    const double y[] = {1, 1, 1, 1};
    EXPECT_EQ(dinprodd(x, 1, y, 1, 4), 1.0);
    EXPECT_EQ(dinprodd(x, 1, x, 1, 4), 5.0);
    EXPECT_EQ(dinprodd(x, 1, y, 0, 0), 0.0);

    std::vector<complexd> spectrum(8);
    for (int k = 0; k < 8; ++k)
        spectrum[k] = {double(k), double(10 + k)};
    // The first half is reflected onto the second: index 7 takes from 1, 6 from 2 and 5 from 3,
    // while 0 and 4 stay. The second call also flips the sign of the imaginary part, which gives
    // the conjugate symmetry of a real signal's transform. Both return half the size.
    EXPECT_EQ(mirror_real(spectrum.data(), 8), 4);
    EXPECT_EQ(mirror_imag_and_neg(spectrum.data(), 8), 4);
    const double re[] = {0, 1, 2, 3, 4, 3, 2, 1};
    const double im[] = {10, 11, 12, 13, 14, -13, -12, -11};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(spectrum[k].re, re[k]) << k;
        EXPECT_EQ(spectrum[k].im, im[k]) << k;
    }
    std::vector<complexd> small = {{1, 2}, {3, 4}, {5, 6}};
    // For 3 elements half the size is 1, and the last element keeps its own 5 and 6.
    EXPECT_EQ(mirror_real(small.data(), 3), 1);
    EXPECT_EQ(mirror_imag_and_neg(small.data(), 3), 1);
    EXPECT_EQ(small[2].re, 5.0);
    EXPECT_EQ(small[2].im, 6.0);
}
