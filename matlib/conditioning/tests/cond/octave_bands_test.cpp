// The octave split and its re-forming: the filter cell, the band lengths, reconstruction with
// one, two and ten bands, and the messages.

#include "ArrayChecks.h"
#include "CondSignals.h"
#include "LibraryFixture.h"

#include <numrt/Numrt.h>

using namespace numrt;

namespace {

// Splits test signals into octave bands, re-forms them and compares the result with the input. The
// fixture takes its low-pass prototype out of a record made by mlfInitpreprocess, so a change
// there reaches these tests too. split() hands back the bands and, through bag, the six-element
// filter cell; form() needs both, because the re-forming reads its filters and delays from that
// cell. The cell can also stand in for the prototype in a later split, and the last test alters it
// piece by piece to see it refused.
class OctaveBands : public StartedLibrary
{
protected:
    // The 59-tap prototype of the pre-processing record (element 11 holds the cell built from it).
    static Array prototype()
    {
        // A silent input is enough, since only the filter is read from the record and the
        // responses are dropped.
        const Array x = zeros(100, 1);
        const Array speakers(1.0);
        Array ppinfo;
        mlfInitpreprocess(&ppinfo, nullptr, &x, &speakers, nullptr);
        return ppinfo.content(11).content(1);
    }
    static Array split(const Array& x, const Array& lp, double M, Array* bag = nullptr)
    {
        const Array bands(M);
        return mlfOctavesplit(bag, &x, &lp, &bands);
    }
    static Array form(const Array& bands, const Array& bag, double N)
    {
        const Array n(N);
        return mlfOctaveform(&bands, &bag, &n);
    }
};

TEST_F(OctaveBands, FilterCellOfThePrototype)
{
    const Array lp = prototype();
    ASSERT_EQ(lp.numel(), 59);
    // The sum of the taps is the filter's gain at zero frequency, here slightly above one.
    EXPECT_NEAR(sum(lp).scalar(), 1.00095, 1e-5);
    Array bag;
    split(condtest::decayingTones(100), lp, 3, &bag);
    ASSERT_TRUE(bag.isCell());
    ASSERT_EQ(bag.numel(), 6);
    // The delays are 1-based centre positions: 30 is the middle of 59 taps and 58 the middle of
    // 115.
    EXPECT_EQ(bag.content(5).scalar(), 30);
    EXPECT_EQ(bag.content(3).numel(), 115);
    EXPECT_EQ(bag.content(6).scalar(), 58);
    EXPECT_EQ(bag.content(4).numel(), 115);
    // Each low-pass and its partner add up to a single one at the centre tap, so the two outputs
    // together are just the delayed input. The re-forming relies on this to cancel the filtering.
    Array unit = zeros(59, 1);
    unit(30) = 1.0;
    EXPECT_TRUE(sameArray(bag.content(1) + bag.content(2), unit, 1e-15));
    Array unit2 = zeros(115, 1);
    unit2(58) = 1.0;
    EXPECT_TRUE(sameArray(bag.content(3) + bag.content(4), unit2, 1e-15));
    // lp2 is the upsampled prototype convolved with it, its ends cut by 30 samples.
    Array up = zeros(117, 1);
    for (int k = 1; k <= 59; ++k)
        up(2 * k - 1) = lp(k);
    // Upsampling 59 taps gives 117, and convolving with 59 gives 175. Dropping 30 at both ends
    // leaves samples 31 to 145, which are the 115 taps.
    const Array full = conv(up, lp);
    EXPECT_TRUE(sameArray(bag.content(3), Array(full(span(31, 145))), 1e-15));
}

TEST_F(OctaveBands, BandLengthsOfATenBandSplit)
{
    const Array y = split(condtest::decayingTones(2560), prototype(), 10);
    // From band 2 on, each length is (previous + 58) / 2 rounded up, 58 being one less than the
    // taps: (2589 + 58) / 2 = 1323.5 gives 1324, and (1324 + 58) / 2 gives 691.
    const int expected[] = {2589, 2589, 1324, 691, 375, 217, 138, 98, 78, 68};
    ASSERT_EQ(y.numel(), 10);
    for (int k = 1; k <= 10; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(y.content(k).numel(), expected[k - 1]);
        EXPECT_EQ(y.content(k).cols(), 1);
    }
    // Band 1 is the input behind 29 zeros; band 2 equals it.
    const Array r = condtest::decayingTones(2560);
    // The 29 zeros are the prototype's centre position less one, which lengthens 2560 samples to
    // 2589.
    EXPECT_TRUE(sameArray(y.content(1), vertcat(zeros(29, 1), r)));
    EXPECT_TRUE(sameArray(y.content(2), y.content(1)));
}

// One band and two bands give the input back exactly; ten bands within the filters' ripple:
// 3e-4 of the peak for an impulse, and (as in the reference script's transliteration, 5.2e-4)
// a few parts in ten thousand for decaying tones.
TEST_F(OctaveBands, SplitAndReformGiveTheInputBack)
{
    const Array lp = prototype();
    Array impulse = zeros(2560, 1);
    impulse(101) = 1.0;
    struct Case
    {
        Array response;
        double bands;
        double tolerance; // of the peak
    };
    // The bounds widen with the number of bands: one band involves almost no arithmetic, two add
    // rounding, and ten let the ripple of the repeated filtering show.
    const Case cases[] = {{condtest::decayingTones(2560), 1, 1e-15},
                          {condtest::decayingTones(2560), 2, 1e-13},
                          {impulse, 2, 1e-13},
                          {impulse, 10, 3e-4},
                          {condtest::decayingTones(2560), 10, 6e-4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bands);
        Array bag;
        const Array y = split(c.response, lp, c.bands, &bag);
        const Array back = form(y, bag, 2560);
        // The size is asserted first, because the subtraction below needs matching shapes.
        ASSERT_EQ(back.rows(), 2560);
        ASSERT_EQ(back.cols(), 1);
        EXPECT_LE(condtest::peakOf(back - c.response), c.tolerance * condtest::peakOf(c.response));
    }
}

TEST_F(OctaveBands, RowInputAndShorterOutput)
{
    const Array lp = prototype();
    const Array r = condtest::decayingTones(500);
    Array bag;
    // A row is split like the column it came from, and the bands come out as columns.
    const Array y = split(r.transpose(), lp, 4, &bag);
    EXPECT_TRUE(sameArray(y.content(1), vertcat(zeros(29, 1), r)));
    // The third argument sets the output length, so 300 returns the first 300 of the 500 samples.
    const Array back = form(y, bag, 300);
    ASSERT_EQ(back.numel(), 300);
    EXPECT_LE(condtest::peakOf(back - Array(r(span(1, 300)))), 6e-4 * condtest::peakOf(r));
}

TEST_F(OctaveBands, AnEarlierFilterCellGivesTheSameBands)
{
    const Array lp = prototype();
    Array bag;
    split(condtest::decayingTones(300), lp, 10, &bag);
    // The second signal has another length than the one the cell was made with, which shows that
    // the cell does not depend on the signal.
    const Array r = condtest::decayingTones(777);
    Array bagAgain;
    const Array fromLp = split(r, lp, 10);
    // The cell goes in where the prototype normally does and must come out unchanged through
    // bagAgain.
    const Array fromBag = split(r, bag, 10, &bagAgain);
    for (int k = 1; k <= 10; ++k)
        EXPECT_TRUE(sameArray(fromBag.content(k), fromLp.content(k)));
    for (int k = 1; k <= 6; ++k)
        EXPECT_TRUE(sameArray(bagAgain.content(k), bag.content(k)));
}

TEST_F(OctaveBands, Messages)
{
    const Array lp = prototype();
    Array bag;
    const Array y = split(condtest::decayingTones(300), lp, 10, &bag);
    EXPECT_EQ(messageOf([&] { split(zeros(10, 2), lp, 10); }),
              "Function only works on a single vector");
    // The helpers take a plain number for the bands and the length, so the two-element arguments
    // need direct calls.
    const Array two = row({10, 10});
    EXPECT_EQ(messageOf([&] {
                  const Array x = condtest::decayingTones(10);
                  mlfOctavesplit(nullptr, &x, &lp, &two);
              }),
              "Number of bands should be a single number");

    // Five of the six elements, all valid in themselves, check the count alone.
    Array five = cell(1, 5);
    for (int k = 1; k <= 5; ++k)
        five.content(k) = bag.content(k);
    EXPECT_EQ(messageOf([&] { form(y, five, 300); }), "Inappropriate group of filters");
    EXPECT_EQ(messageOf([&] { form(y, lp, 300); }), "Inappropriate group of filters");
    const Array n = row({300, 301});
    EXPECT_EQ(messageOf([&] { mlfOctaveform(&y, &bag, &n); }),
              "Filter length should be a single number");
}

// A filter cell in the wrong order or with wrong sizes would index past the bands: refused.
TEST_F(OctaveBands, AWrongFilterCellIsRefused)
{
    const Array lp = prototype();
    Array bag;
    const Array y = split(condtest::decayingTones(300), lp, 10, &bag);
    // Each case starts from the cell that the split returned and makes a single change, so the
    // message can be traced to that change.
    const auto altered = [&](auto change) {
        Array b = bag;
        change(b);
        return b;
    };
    // In turn: filters of 59 and 115 taps swapped, delays 30 and 58 swapped, a delay far beyond
    // its filter, a filter cut to 10 taps, text in place of numbers, and a delay of 0 where
    // positions start at 1.
    const Array cases[] = {
        altered([&](Array& b) { std::swap(b.content(1), b.content(3)); }),
        altered([&](Array& b) { std::swap(b.content(5), b.content(6)); }),
        altered([&](Array& b) { b.content(6) = Array(500.0); }),
        altered([&](Array& b) { b.content(2) = Array(b.content(2)(span(1, 10))); }),
        altered([&](Array& b) { b.content(1) = Array("lp"); }),
        altered([&](Array& b) { b.content(5) = Array(0.0); }),
    };
    for (const Array& b : cases)
        EXPECT_EQ(messageOf([&] { form(y, b, 300); }), "Inappropriate group of filters");
}

} // namespace
