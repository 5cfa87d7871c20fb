/*
 * Checks the complex vector, its transforms, its ranges and its archive record, and the exception
 * that reports floating-point errors. Most vector tests load values with Fill, run an operation
 * and compare the copy from Values with ExpectNear. The transforms are held against hand-worked
 * results, a slow direct sum and a file of references. The exception tests depend on the
 * process-wide floating-point flags, so a handler installed there is taken out again at the end.
 */
#include "tesk/ComplexVector.h"
#include "tesk/MathException.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <complex>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Sizes the vector first, because the pointer from GetBuffer is good only for the block of that
// size. The buffer is released before returning, so that no lock stays behind. An empty list
// leaves the loop without a write.
void Fill(CComplexVector& v, const std::vector<Complex>& values)
{
    v.SetSize(static_cast<int>(values.size()));
    Complex* data = v.GetBuffer();
    for (std::size_t i = 0; i < values.size(); ++i)
        data[i] = values[i];
    v.ReleaseBuffer();
}

std::vector<Complex> Values(CComplexVector& v)
{
    const Complex* data = v.GetBuffer();
    // The elements are copied out while the buffer is still held, so the result does not depend on
    // the vector afterwards.
    std::vector<Complex> values(data, data + v.GetSize());
    v.ReleaseBuffer();
    return values;
}

void ExpectNear(const std::vector<Complex>& actual, const std::vector<Complex>& expected,
                double tolerance)
{
    // A fatal assertion leaves only this helper, which is enough to keep the loop from indexing
    // past the shorter list; the calling test runs on. A tolerance of 0 demands equal values.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(actual[i].re, expected[i].re, tolerance);
        EXPECT_NEAR(actual[i].im, expected[i].im, tolerance);
    }
}

// X[k] = sum x[j] e^(+2 pi i jk / n), in long double with exact angle reduction.
std::vector<Complex> DirectDft(const std::vector<Complex>& x)
{
    const std::size_t n = x.size();
    std::vector<Complex> result(n);
    for (std::size_t k = 0; k < n; ++k) {
        long double re = 0, im = 0;
        for (std::size_t j = 0; j < n; ++j) {
            // Whole turns do not change the sine or cosine, so j * k is reduced modulo n first.
            // For n = 4096 the product reaches about 16.8 million, and an angle that large would
            // lose digits.
            const long double angle = 2.0L * std::numbers::pi_v<long double> *
                                      static_cast<long double>((j * k) % n) /
                                      static_cast<long double>(n);
            const long double c = std::cos(angle), s = std::sin(angle);
            re += x[j].re * c - x[j].im * s;
            im += x[j].re * s + x[j].im * c;
        }
        result[k] = {static_cast<double>(re), static_cast<double>(im)};
    }
    return result;
}

TEST(ComplexVector, SmallTransformsByHand)
{
    CComplexVector v;
    // For two elements the transform is their sum and difference: (3+1, 1-2) = (4, -1) and (3-1,
    // 1+2) = (2, 3).
    Fill(v, {{3, 1}, {1, -2}});
    v.FFT();
    ExpectNear(Values(v), {{4, -1}, {2, 3}}, 1e-15);

    // A single 1 at index 1 turns into e^(+2 pi i k / 4), that is 1, i, -1, -i, which fixes the
    // sign of the exponent. The inverse brings the input back, so it carries the factor 1/n.
    Fill(v, {{0, 0}, {1, 0}, {0, 0}, {0, 0}});
    v.FFT();
    ExpectNear(Values(v), {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}, 1e-15);
    v.IFFT();
    ExpectNear(Values(v), {{0, 0}, {1, 0}, {0, 0}, {0, 0}}, 1e-15);
}

TEST(ComplexVector, TransformMatchesTheDirectSumForEveryPowerOfTwo)
{
    // The fixed seed gives the same inputs in each run, so a failing size can be reproduced.
    std::mt19937 random(31);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int n = 2; n <= 4096; n *= 2) {
        SCOPED_TRACE(n);
        std::vector<Complex> x(static_cast<std::size_t>(n));
        for (Complex& z : x)
            z = {value(random), value(random)};
        CComplexVector v;
        Fill(v, x);
        v.FFT();
        // Rounding errors grow with the log2(n) passes and the values with about sqrt(n): for 4096
        // the bound is 1e-13 * 12 * 64, or about 7.7e-11. The round trip returns to values of at
        // most 1, so its bound needs no square root.
        const double tolerance = 1e-13 * std::log2(n) * std::sqrt(n);
        ExpectNear(Values(v), DirectDft(x), tolerance);
        v.IFFT();
        ExpectNear(Values(v), x, 1e-14 * std::log2(n));
    }
}

// Transforms made once by Octave (n * ifft, the positive exponent) for inputs of its own.
TEST(ComplexVector, TransformMatchesTheOctaveReferences)
{
    std::ifstream in(SORVAN_TEST_DATA_DIR "/fft_references.txt");
    ASSERT_TRUE(in) << "fft_references.txt is missing";
    int n = 0;
    int sizes = 0;
    // A record is the size n, then n input pairs, then n expected pairs. The loop ends at the
    // first size it can't read.
    while (in >> n) {
        SCOPED_TRACE(n);
        std::vector<Complex> x(static_cast<std::size_t>(n)), expected(x.size());
        for (Complex& z : x)
            in >> z.re >> z.im;
        for (Complex& z : expected)
            in >> z.re >> z.im;
        CComplexVector v;
        Fill(v, x);
        v.FFT();
        ExpectNear(Values(v), expected, 1e-12);
        ++sizes;
    }
    // Without this count an empty file would pass with nothing compared.
    EXPECT_EQ(sizes, 4);
}

TEST(ComplexVector, TwiddleTableIsRebuiltOnlyForANewSize)
{
    CComplexVector v;
    Fill(v, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}});
    const std::vector<Complex> x = Values(v);
    v.FFT();
    v.IFFT(); // the inverse reuses the table of the forward transform
    ExpectNear(Values(v), x, 1e-14);
    Fill(v, {{1, 0}, {0, 0}, {0, 0}, {0, 0}});
    v.FFT();
    ExpectNear(Values(v), {{1, 0}, {1, 0}, {1, 0}, {1, 0}}, 1e-15);
}

TEST(ComplexVector, OtherSizesAreLeftAsTheyAre)
{
    // None of these sizes is a power of two from 2 upwards, so both transforms must leave the
    // elements exactly alone.
    for (int n : {0, 1, 3, 6}) {
        SCOPED_TRACE(n);
        CComplexVector v;
        std::vector<Complex> x(static_cast<std::size_t>(n), Complex{1, 2});
        Fill(v, x);
        v.FFT().IFFT();
        ExpectNear(Values(v), x, 0);
    }
}

TEST(ComplexVector, SizesLocksAndGrowth)
{
    CComplexVector v;
    EXPECT_EQ(v.Add({1, 2}), 0);
    EXPECT_EQ(v.GetSize(), 1);
    // The capacity grows in steps of 10: 1 + 10 = 11 here, and 11 + 10 = 21 for the 20 elements
    // further down. The step given here stays in force for later calls.
    v.SetSize(4, 10);
    EXPECT_EQ(v.GetCapacity(), 11);
    v.Lock(TRUE);
    v.Lock(TRUE);
    EXPECT_EQ(v.IsLocked(), 2);
    v.SetSize(20); // the block is resized and the locks are restored
    EXPECT_EQ(v.IsLocked(), 2);
    EXPECT_EQ(v.GetCapacity(), 21);
    v[19] = {5, 6};
    EXPECT_EQ(v.GetAt(19).im, 6);
    EXPECT_EQ(v.GetAt(0).re, 1);
    // Emptying the vector gives up its storage but not the lock count, so the two unlocks below
    // still match.
    v.SetSize(0);
    EXPECT_EQ(v.IsLocked(), 2);
    EXPECT_EQ(v.GetCapacity(), 0);
    v.Lock(FALSE);
    v.Lock(FALSE);
    EXPECT_EQ(v.IsLocked(), 0);
    v.Lock(FALSE); // never below 0
    EXPECT_EQ(v.IsLocked(), 0);

    Fill(v, {{1, 0}, {2, 0}, {3, 0}, {4, 0}});
    v.RemoveAt(1, 2);
    ASSERT_EQ(v.GetSize(), 2);
    EXPECT_EQ(Values(v)[1].re, 4);
    v.FreeExtra();
    EXPECT_EQ(v.GetCapacity(), 2);
}

TEST(ComplexVector, ElementWiseOperations)
{
    CComplexVector v;
    Fill(v, {{1, 2}, {3, -1}, {0, 0}, {-2, 4}, {5, 5}});
    // Elements at odd indexes change sign, which is a factor of (-1)^j. Before a transform of even
    // size this moves the zero frequency to the middle.
    v.TimeShiftFFT();
    ExpectNear(Values(v), {{1, 2}, {-3, 1}, {0, 0}, {2, -4}, {5, 5}}, 0);

    Fill(v, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 9}, {5, 0}, {6, 0}, {7, 0}});
    // Element i above the middle takes the value of element 8 - i: 5 from 3, 6 from 2, 7 from 1.
    // The middle keeps even its imaginary part.
    v.MirrorReal();
    ExpectNear(Values(v), {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 9}, {3, 0}, {2, 0}, {1, 0}}, 0);

    Fill(v, {{0, std::numbers::pi}});
    v.exp();
    ExpectNear(Values(v), {{-1, 0}}, 1e-15);

    CComplexVector w;
    Fill(w, {{3, 4}});
    Fill(v, {{1, 2}});
    // (1+2i)(3+4i) = (3-8) + (4+6)i = -5+10i.
    v *= w(0, 1);
    ExpectNear(Values(v), {{-5, 10}}, 0);
    v /= w; // the complex quotient undoes the product
    ExpectNear(Values(v), {{1, 2}}, 1e-15);
    // The calls chain on the same vector: (1, 2) becomes (1, -2), then (2, -2), then (2, 7).
    // Doubled to (4, 14), exp_real then changes just the real part.
    v.Conjugate().AddValue(1).SetImagPart(7);
    ExpectNear(Values(v), {{2, 7}}, 0);
    v *= 2.0;
    v.exp_real();
    ExpectNear(Values(v), {{std::exp(4.0), 14}}, 1e-12);
    v.Zero();
    ExpectNear(Values(v), {{0, 0}}, 0);
}

TEST(ComplexRange, ViewsAStretch)
{
    CComplexVector v;
    std::vector<Complex> x;
    for (int i = 0; i < 10; ++i)
        x.push_back({static_cast<double>(i), 0});
    Fill(v, x);
    // The range covers indexes 2 to 4 and writes through to v, so elements 1 and 5 must come out
    // unchanged.
    CComplexRange& r = v(2, 3);
    EXPECT_EQ(r.GetSize(), 3);
    v.Lock(TRUE);
    EXPECT_EQ(r[0].re, 2);
    EXPECT_EQ(r[2].re, 4);
    v.Lock(FALSE);
    r *= 10.0;
    r.SetImagPart(1);
    const std::vector<Complex> values = Values(v);
    EXPECT_EQ(values[1].re, 1);
    EXPECT_EQ(values[2].re, 20);
    EXPECT_EQ(values[4].im, 1);
    EXPECT_EQ(values[5].re, 5);

    // Assigning a vector to a range sets the size to start + the source's size.
    CComplexVector source;
    Fill(source, {{-1, 0}, {-2, 0}, {-3, 0}});
    // The range starts at 2 and the source has 3 elements, so v shrinks from 10 to 2 + 3 = 5.
    r = source;
    EXPECT_EQ(v.GetSize(), 5);
    EXPECT_EQ(Values(v)[4].re, -3);

    CComplexVector copy;
    copy = v(1, 2);
    ExpectNear(Values(copy), {{1, 0}, {-1, 0}}, 0);
    EXPECT_EQ(v.IsLocked(), 0);
}

TEST(ComplexVectorRecord, SizeAndRoundTrip)
{
    CComplexVector v;
    Fill(v, {{1, 2}, {3, 4}, {-0.5, 1e-300}});
    CMemFile file;
    {
        CArchive archive(&file, CArchive::store);
        v.Serialize(archive);
        archive.Close();
    }
    std::vector<BYTE> bytes = file.Detach();
    // Three elements of two doubles take 48 bytes, and the record adds 4 more.
    EXPECT_EQ(bytes.size(), 52u);
    CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive archive(&in, CArchive::load);
    CComplexVector back;
    back.Serialize(archive);
    ExpectNear(Values(back), Values(v), 0);

    // 40 bytes hold the 4 extra ones, two whole elements and 4 bytes of the third. The failed load
    // must leave neither the elements already read nor a lock.
    bytes.resize(40); // the last element cut short
    CMemFile cut(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive cutArchive(&cut, CArchive::load);
    CComplexVector damaged;
    EXPECT_THROW(damaged.Serialize(cutArchive), CArchiveException);
    EXPECT_EQ(damaged.GetSize(), 0);
    EXPECT_EQ(damaged.IsLocked(), 0);
}

TEST(MathException, CodesAndMessages)
{
    struct Case
    {
        int subCode;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {CMathException::FPE_OVERFLOW, 3, "Resultant too large to represent"},
        {CMathException::FPE_UNDERFLOW, 6, "Resultant too small to represent"},
        {CMathException::FPE_ZERODIVIDE, 7, "Divide by zero"},
        {CMathException::FPE_INVALID, 8, "Invalid argument"},
        {CMathException::FPE_SQRTNEG, 12, "Square root of negative"},
        {CMathException::FPE_EXPLICITGEN, 15, "signal() raised this exception"},
        {0x89, 0, "Returned error code is unknown"},
    };
    // The last case, a sub-code the table does not know, still gives a usable exception, with code
    // 0 and a general message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subCode);
        const CMathException e = CMathException::FromSubCode(c.subCode);
        EXPECT_EQ(e.m_nError, c.code);
        EXPECT_STREQ(e.m_pszMessage, c.message);
        EXPECT_STREQ(e.m_pszSource, "Floating Point Package");
    }
}

TEST(MathException, AnOverflowArrivesAtTheCatcher)
{
    ASSERT_TRUE(CMathException::InstallHandler(FE_OVERFLOW | FE_DIVBYZERO));
    CMathException::ThrowIfRaised(); // nothing raised yet
    // volatile keeps the product from being worked out at compile time, so the overflow flag is
    // raised when the test runs. The multiplication itself does not throw; the next ThrowIfRaised
    // does.
    volatile double big = std::numeric_limits<double>::max();
    volatile double result = big * 2.0;
    (void)result;
    try {
        CMathException::ThrowIfRaised();
        FAIL() << "the overflow was not reported";
    } catch (const CMathException& e) {
        EXPECT_EQ(e.m_nError, 3);
        EXPECT_EQ(e.GetErrorMessage(), "Resultant too large to represent");
    }
    CMathException::ThrowIfRaised(); // the flags were cleared
    CMathException::InstallHandler(0);
}

} // namespace
