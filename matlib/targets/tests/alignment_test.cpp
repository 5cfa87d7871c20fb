// clean, alignspeakers, fixdriveroffset, inphase, postprocess and makefull through their entry
// points: planted offsets and polarities recovered, the worked tables, a three-way stereo set
// that keeps every driver's identity, and every message.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

#include <numrt/Numrt.h>

#include <string>
#include <vector>

namespace {

using namespace numrt;

// Drives the alignment entry points with short pulses whose peak rows and signs are chosen, so
// that the expected shifts follow from subtracting rows. The helpers build responses and impulse
// filter banks, in which a delay shows as the row of the impulse and a polarity as its sign. The
// tests go from clean, alignspeakers and inphase to fixdriveroffset, postprocess and makefull,
// whose result is checked against convolutions with the filters postprocess returns. Arguments go
// in by pointer, with null for an input left out or an output not wanted. Rejected input is
// compared on the whole message, so rewording a message breaks these tests.
class Alignment : public StartedLibrary
{
};

// A short smooth pulse, scaled by gain, whose largest sample lies on row at of n rows.
Array pulse(int n, int at, double gain = 1.0)
{
    Array x = zeros(n, 1);
    const double shape[] = {0.2, 0.6, 1.0, 0.6, 0.2};
    // The five samples fill rows at - 2 to at + 2, so the pulse stays within n rows only for at
    // from 3 to n - 2. The 1.0 falls on k = 2, which is row at itself.
    for (int k = 0; k < 5; ++k)
        x(at - 2 + k) = gain * shape[k];
    return x;
}

// The columns of a multiplied by the entries of the row s.
Array scaledColumns(const Array& a, const Array& s)
{
    // s needs one entry per column of a. It is repeated down the rows because the product is taken
    // element by element.
    return times(a, repmat(s, a.rows(), 1));
}

int peakRow(const Array& column)
{
    // The magnitude is searched, so an inverted pulse reports the same row as an upright one. Rows
    // count from 1, and the argument must be a single column to give one index.
    return maxWithIndex(abs(column)).index.toInt();
}

// A filter bank of one unit impulse per column, delayed by the given rows.
Array impulses(int n, const std::vector<int>& at)
{
    // Row 1 means no delay, so {1, 8} leaves the first filter in place and holds the second back
    // by 7 samples. k counts from 0 and the columns from 1, hence the + 1 in the loop.
    Array h = zeros(n, static_cast<int>(at.size()));
    for (std::size_t k = 0; k < at.size(); ++k)
        h(at[k], static_cast<int>(k) + 1) = 1.0;
    return h;
}

TEST_F(Alignment, CleanPlainCutKeepsEverySampleFromTheFirstWithLevelZero)
{
    const Array x = horzcat(pulse(40, 10), pulse(40, 20));
    // N is larger than the 40 rows of x, so the result has to be filled up with 10 rows of zeros
    // rather than cut.
    const Array N(50.0), zero(0.0);
    Array zs;
    const Array y = mlfClean(&zs, &x, &N, &zero, nullptr, nullptr);
    EXPECT_TRUE(sameArray(zs, Array(0.0)));
    EXPECT_TRUE(sameArray(y, vertcat(x, zeros(10, 2))));
    // The default threshold cuts at the earliest start of both columns (row 8 of column 1).
    const Array N2(20.0);
    const Array y2 = mlfClean(nullptr, &x, &N2, nullptr, nullptr, nullptr);
    // Twenty rows from row 8 end at row 27, so the pulse of column 2 in rows 18 to 22 is still
    // kept whole.
    EXPECT_TRUE(sameArray(y2, x(span(8, 27), all)));
    const Array xr = x(all, 1).transpose();
    // A row vector comes back as a row vector, cut along its columns.
    EXPECT_TRUE(sameArray(mlfClean(nullptr, &xr, &N2, &zero, nullptr, nullptr), xr(span(1, 20))));
}

// "mindel" moves the result only when the phase delay exceeds the smallest peak index: a
// pulse's phase delay lies just before its peak, so nothing moves.
TEST_F(Alignment, CleanMindelLeavesAPulseInPlace)
{
    const Array x = horzcat(pulse(64, 12), pulse(64, 20));
    const Array N(64.0), zero(0.0), mindel("mindel"), none("");
    const Array plain = mlfClean(nullptr, &x, &N, &zero, &none, nullptr);
    // The comparison runs inside the captured call, so one run shows both that the result is
    // unchanged and that no warning is raised.
    const auto warnings = warningsOf(
        [&] { EXPECT_TRUE(sameArray(mlfClean(nullptr, &x, &N, &zero, &mindel, nullptr), plain)); });
    EXPECT_TRUE(warnings.empty());
}

TEST_F(Alignment, CleanAlignPutsThePeaksOnOneRow)
{
    const Array x = horzcat(pulse(100, 50), pulse(100, 80));
    const Array N(100.0), zero(0.0), align("align");
    Array zs;
    const Array y = mlfClean(&zs, &x, &N, &zero, &align, nullptr);
    // The later peak sets the common row: column 1 moves from 50 to 80, which is 30 rows, and
    // column 2 stays.
    EXPECT_TRUE(sameArray(zs, row({30, 0})));
    EXPECT_EQ(peakRow(y(all, 1)), 80);
    EXPECT_EQ(peakRow(y(all, 2)), 80);
    EXPECT_EQ(y.rows(), 100);
}

TEST_F(Alignment, CleanXalignMovesADelayedCopyBack)
{
    for (int D : {0, 3, 7, 12}) {
        SCOPED_TRACE(D);
        // Column 2 is the same pulse at twice the level and D rows later. The lag must come out as
        // D whatever the levels are, and D = 0 checks that columns already in line are not moved.
        const Array x = horzcat(pulse(64, 20, 0.5), pulse(64, 20 + D));
        const Array N(64.0), zero(0.0), xalign("xalign;rel");
        Array zs;
        const Array y = mlfClean(&zs, &x, &N, &zero, &xalign, nullptr);
        // The earlier column waits for the later one, so the shift of D stands in the first entry
        // and column 2 stays where it is.
        EXPECT_TRUE(sameArray(zs, row({static_cast<double>(D), 0})));
        EXPECT_EQ(peakRow(y(all, 1)), peakRow(y(all, 2)));
    }
}

// On a grid twice as fine the shifts count half samples, and the result comes back at N. The
// starts are scaled with the grid (row 1 to row 2), so column 1 keeps one fine sample less in
// front: 9 zeros for its lag of 10.
TEST_F(Alignment, CleanXalignOnAFinerGrid)
{
    // The peaks are 5 rows apart, which makes a lag of 10 on the grid of half samples.
    const Array x = horzcat(pulse(64, 20, 0.5), pulse(64, 25));
    const Array N(64.0), zero(0.0), four(4.0), xalign("xalign;rel");
    Array zs;
    // With ARES given, the options string takes the last place. The calls without ARES pass the
    // string in its place and null after it.
    const Array y = mlfClean(&zs, &x, &N, &zero, &four, &xalign);
    EXPECT_EQ(y.rows(), 64);
    EXPECT_TRUE(sameArray(zs, row({9, 0})));
    EXPECT_EQ(peakRow(y(all, 1)), peakRow(y(all, 2)));
}

TEST_F(Alignment, CleanAlignpiNeverPlacesAPeakBeforeItsStart)
{
    // The first pulse begins in row 1, so any move towards an earlier row would cut samples off
    // it.
    const Array x = horzcat(pulse(64, 3), pulse(64, 10));
    const Array N(64.0), zero(0.0), alignpi("alignpi");
    Array zs;
    const Array y = mlfClean(&zs, &x, &N, &zero, &alignpi, nullptr);
    EXPECT_EQ(y.rows(), 64);
    // The shifts themselves are left open here; what is fixed is that the peaks meet on one row
    // and that the length stays N.
    EXPECT_EQ(peakRow(y(all, 1)), peakRow(y(all, 2)));
}

TEST_F(Alignment, CleanCellArrayMovesEveryMatrixAlike)
{
    Array x = cell(1, 2);
    x.content(1) = horzcat(pulse(60, 10), pulse(60, 25));
    x.content(2) = horzcat(pulse(60, 30), pulse(60, 35));
    const Array N(60.0), zero(0.0), align("align;rel");
    Array zs;
    const Array y = mlfClean(&zs, &x, &N, &zero, &align, nullptr);
    ASSERT_TRUE(y.isCell());
    // The shifts are taken from the first matrix, 25 - 10 = 15. The second matrix alone would have
    // given 35 - 30 = 5, and its first column goes from row 30 to 45 instead.
    EXPECT_TRUE(sameArray(zs, row({15, 0})));
    EXPECT_EQ(peakRow(y.content(2)(all, 1)), 45);
    EXPECT_EQ(peakRow(y.content(2)(all, 2)), 35);
}

TEST_F(Alignment, CleanWarnsForAColumnBelowTheThreshold)
{
    const Array x = horzcat(pulse(40, 10), zeros(40, 1));
    const Array N(40.0);
    // No level is passed, so the default threshold of 0.01 applies, and the column of zeros never
    // reaches it. This is a warning and not an error: the call returns, and exactly one warning is
    // expected.
    const auto warnings = warningsOf([&] { mlfClean(nullptr, &x, &N, nullptr, nullptr, nullptr); });
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "vector 2 has all values below LEVEL(1) 1.00e-02");
}

TEST_F(Alignment, CleanMessages)
{
    // The later peak, in row 30, has 29 samples before it. The last case of the table needs that
    // to exceed its N of 25.
    const Array x = horzcat(pulse(40, 30), pulse(40, 10));
    Array cellX = cell(1, 1);
    cellX.content(1) = x;
    Array badCell = cell(1, 2);
    badCell.content(1) = x;
    badCell.content(2) = pulse(40, 10);
    const Array N(40.0), zero(0.0), two(2.0), three(3.0), align("align");
    const Array both("align;alignpi"), pair = row({0.1, 0.2}), negative(-0.1), one(1.0);
    const Array vec = row({1, 2}), text("n"), small(25.0);
    const Array emptyX;
    // One row holds the arguments in the order mlfClean takes them, and a null pointer leaves that
    // argument out. The pointers refer to the arrays above, which must outlive the table.
    struct Case
    {
        const Array* x;
        const Array* N;
        const Array* level;
        const Array* ares;
        const Array* options;
        std::string message;
    };
    // Limits are tried at their edges: a LEVEL(1) of exactly 1 is refused while 0 is accepted by
    // other cases, and 0.2 after 0.1 breaks the falling order of the two thresholds. badCell fails
    // because its second matrix has one column where the first has two.
    const std::vector<Case> cases = {
        {&x, &vec, nullptr, nullptr, nullptr, "N should be a single number"},
        {&x, &text, nullptr, nullptr, nullptr, "N should be a single number"},
        {&x, &N, &zero, &three, nullptr, "ARES should be an even number"},
        {&x, &N, &pair, nullptr, nullptr, "LEVEL(2) must be >= 0 and < LEVEL(1)"},
        {&x, &N, &negative, nullptr, nullptr, "LEVEL(1) must be >= 0 and < 1"},
        {&x, &N, &one, nullptr, nullptr, "LEVEL(1) must be >= 0 and < 1"},
        {&x, &N, &zero, &two, &both, "ALIGN and ALIGNPI options are mutually exclusive"},
        {&cellX, &N, nullptr, nullptr, nullptr, "code will not work for this option. TODO: fix"},
        {&emptyX, &N, &zero, nullptr, nullptr, "Input matrix is empty"},
        {&badCell, &N, &zero, nullptr, nullptr,
         "Each row of the cell 'x' should be the same size as x{1}"},
        {&x, &small, &zero, &align, nullptr, "Keep first 29 samples > N(25)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(messageOf([&] { mlfClean(nullptr, c.x, c.N, c.level, c.ares, c.options); }),
                  c.message);
    }
    // two thresholds are read from a single matrix only
    Array twoCells = cell(1, 2);
    twoCells.content(1) = x;
    twoCells.content(2) = x;
    // With a first threshold of 0 no second one can lie below it, so the pair is refused before
    // the cell array matters.
    const Array zeroEnd = row({0.0, 0.0});
    EXPECT_EQ(messageOf([&] { mlfClean(nullptr, &twoCells, &N, &zeroEnd, nullptr, nullptr); }),
              "LEVEL(2) must be >= 0 and < LEVEL(1)");
    // This pair is in falling order and passes that check, so the call gets as far as the refusal
    // meant for cell arrays.
    const Array zeroStart = row({1e-3, 0.0});
    EXPECT_EQ(messageOf([&] { mlfClean(nullptr, &twoCells, &N, &zeroStart, nullptr, nullptr); }),
              "This code needs to be updated/checked, 'cause EndIndx ain't what it used to be");
}

// Two speakers of two drivers; speaker 2's first driver lags speaker 1's by 7 samples.
TEST_F(Alignment, AlignspeakersMovesWholeSpeakersAndKeepsTheColumnOrder)
{
    const int n = 80;
    // The first drivers are 27 - 20 = 7 rows apart and the second drivers 40 - 30 = 10, so a
    // result of 7 shows that the first drivers decide the shift.
    const Array x = horzcat(pulse(n, 20), pulse(n, 30, 0.5), pulse(n, 27), pulse(n, 40, 0.5));
    const Array two(2.0);
    Array d;
    const Array xc = mlfAlignspeakers(&d, &x, &two, nullptr);
    EXPECT_TRUE(sameArray(d, row({7, 0})));
    ASSERT_EQ(xc.rows(), n);
    ASSERT_EQ(xc.cols(), 4);
    // speaker 1 moved 7 later, drivers together, in their given order; speaker 2 unmoved
    const Array moved = vertcat(zeros(7, 2), x(span(1, n - 7), span(1, 2)));
    // Seven zero rows go in at the top and the last seven rows drop out. Nothing is lost, since
    // the later pulse of speaker 1 ends in row 32.
    EXPECT_TRUE(sameArray(xc(all, span(1, 2)), moved));
    EXPECT_TRUE(sameArray(xc(all, span(3, 4)), x(all, span(3, 4))));
    // Omitting CleanLevel and passing 0 agree; any other level is refused by the clean-up.
    const Array zero(0.0), level(0.01);
    EXPECT_TRUE(sameArray(mlfAlignspeakers(nullptr, &x, &two, &zero), xc));
    EXPECT_EQ(messageOf([&] { mlfAlignspeakers(nullptr, &x, &two, &level); }),
              "code will not work for this option. TODO: fix");
}

TEST_F(Alignment, AlignspeakersOneSpeakerIsUnchanged)
{
    const Array x = horzcat(pulse(50, 20), pulse(50, 30));
    const Array one(1.0);
    Array d;
    // With nothing to align against, the two drivers keep their distance of 10 rows, and d is a
    // single 0 rather than an entry per driver.
    EXPECT_TRUE(sameArray(mlfAlignspeakers(&d, &x, &one, nullptr), x));
    EXPECT_TRUE(sameArray(d, Array(0.0)));
}

TEST_F(Alignment, AlignspeakersMessages)
{
    const Array rowX = row({1, 2, 3}), one(1.0), two(2.0);
    Array nanX = horzcat(pulse(20, 5), pulse(20, 5));
    nanX(3, 2) = NaN;
    // Three columns cannot be shared between two speakers. The failure shows up as a subscript
    // message and not as one about the number of speakers.
    const Array odd = horzcat(pulse(20, 5), pulse(20, 5), pulse(20, 5));
    EXPECT_EQ(messageOf([&] { mlfAlignspeakers(nullptr, &rowX, &one, nullptr); }),
              "Vector is of incorrect orientation");
    EXPECT_EQ(messageOf([&] { mlfAlignspeakers(nullptr, &nanX, &one, nullptr); }),
              "Input data is invalid");
    EXPECT_EQ(messageOf([&] { mlfAlignspeakers(nullptr, &odd, &two, nullptr); }),
              "Subscript indices must either be real positive integers or logicals.");
}

TEST_F(Alignment, InphaseTellsSignFromCorrelationAndFromTheBand)
{
    // The inverted pulse is also moved by two rows, so the sign has to be found in spite of a
    // delay.
    const Array a = pulse(32, 10), minusA = -pulse(32, 12);
    EXPECT_TRUE(isTrue(mlfInphase(nullptr, &a, &a, nullptr, nullptr)));
    EXPECT_FALSE(isTrue(mlfInphase(nullptr, &a, &minusA, nullptr, nullptr)));
    // Without a sample rate the frequency must be normalised, as 0.2 is; 1000 Hz is accepted only
    // together with its rate. The value 1.5 below is too large to be normalised and is refused
    // when no rate comes with it.
    const Array f(0.2), hz(1000.0), rate(48000.0);
    EXPECT_TRUE(isTrue(mlfInphase(nullptr, &a, &a, &f, nullptr)));
    EXPECT_FALSE(isTrue(mlfInphase(nullptr, &a, &minusA, &hz, &rate)));
    Array err;
    mlfInphase(&err, &a, &a, nullptr, nullptr);
    EXPECT_TRUE(sameArray(err, Array(0.0)));
    const Array text("x"), big(1.5), m = zeros(4, 2);
    EXPECT_EQ(messageOf([&] { mlfInphase(nullptr, &a, &a, &text, nullptr); }),
              "Crossover frequency should be a number");
    EXPECT_EQ(messageOf([&] { mlfInphase(nullptr, &a, &a, &big, nullptr); }),
              "If SRATE is not supplied, FCHECK should be normalised");
    EXPECT_EQ(messageOf([&] { mlfInphase(nullptr, &a, &a, &hz, &text); }),
              "Input values should be numbers");
    EXPECT_EQ(messageOf([&] { mlfInphase(nullptr, &m, &a, nullptr, nullptr); }),
              "Inputs should be vectors");
}

// One speaker of two drivers with impulse filters; the offsets planted in the responses are
// recovered as filter delays.
TEST_F(Alignment, FixdriveroffsetRecoversAPlantedOffsetAndPolarity)
{
    // first and second are the peak rows of the two drivers. d is second minus first, and
    // polarity2 is the sign expected for driver 2, with driver 1 as the reference that stays at 1.
    struct Case
    {
        int first, second;
        double secondGain;
        double d;
        double polarity2;
    };
    const std::vector<Case> cases = {
        {20, 27, 1.0, 7, 1},   // driver 2 late by 7: driver 1's filter waits 7 samples
        {27, 20, 1.0, -7, 1},  // driver 1 late: driver 2's filter waits
        {20, 20, -1.0, 0, -1}, // an inverted driver 2
        {20, 27, -1.0, 7, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.second << " " << c.secondGain);
        const Array x = horzcat(pulse(60, c.first), pulse(60, c.second, c.secondGain));
        // Both filters start as an impulse in row 1, so whatever delay and sign the call adds can
        // be read straight from ho. The 16 rows leave room for a wait of 7.
        const Array h = impulses(16, {1, 1});
        const Array S(1.0), N(10.0);
        Array d, Polarity;
        const Array ho = mlfFixdriveroffset(&d, &Polarity, &x, &h, &S, &N, nullptr);
        EXPECT_TRUE(sameArray(d, Array(c.d)));
        EXPECT_TRUE(sameArray(Polarity, column({1, c.polarity2})));
        // Only the earlier driver is held back, so at most one of the two terms is above 0: d = 7
        // puts the impulses in rows 8 and 1, and d = -7 in rows 1 and 8.
        const Array expected = impulses(
            16, {1 + std::max(0, static_cast<int>(c.d)), 1 + std::max(0, -static_cast<int>(c.d))});
        EXPECT_TRUE(sameArray(ho, scaledColumns(expected, row({1, c.polarity2}))));
    }
}

TEST_F(Alignment, FixdriveroffsetPolarityAgainstSpeakerOneAndMajority)
{
    const Array h = impulses(8, {1, 1, 1, 1});
    const Array S(2.0), zero(0.0);
    // speaker 2 inverted as a whole
    const Array x = horzcat(pulse(30, 10), pulse(30, 10), -pulse(30, 10), -pulse(30, 10));
    Array d, Polarity;
    mlfFixdriveroffset(&d, &Polarity, &x, &h, &S, &zero, nullptr);
    // The two drivers of speaker 2 agree with each other, so their -1 can come only from the
    // comparison with speaker 1.
    EXPECT_TRUE(sameArray(Polarity, column({1, 1, -1, -1})));
    EXPECT_TRUE(sameArray(d, column({0, 0})));
    // one speaker of two prefers its second driver inverted: one is not more than half
    const Array y = horzcat(pulse(30, 10), pulse(30, 10), pulse(30, 10), -pulse(30, 10));
    mlfFixdriveroffset(&d, &Polarity, &y, &h, &S, &zero, nullptr);
    // Without a majority the crossover polarity is left alone for both speakers, and the inversion
    // stays with the one driver that needs it.
    EXPECT_TRUE(sameArray(Polarity, column({1, 1, 1, -1})));
}

TEST_F(Alignment, FixdriveroffsetThreeDriversCarryTheLowerDriverAlong)
{
    // driver 3 late by 5 against driver 2: pair 2-3 delays driver 2, and driver 1 with it
    const Array x = horzcat(pulse(60, 20), pulse(60, 20), pulse(60, 25));
    const Array h = impulses(16, {1, 1, 1});
    const Array S(1.0), N(8.0);
    Array d, Polarity;
    const Array ho = mlfFixdriveroffset(&d, &Polarity, &x, &h, &S, &N, nullptr);
    // There is one entry per neighbouring pair. Drivers 1 and 2 start in line, so once driver 2
    // waits 5 samples for driver 3, driver 1 has to wait 5 as well.
    EXPECT_TRUE(sameArray(d, row({5, 5})));
    // Polarity is kept for each pair as well, which gives four entries for three drivers.
    EXPECT_TRUE(sameArray(Polarity, matrix({{1, 1}, {1, 1}})));
    // The impulses of drivers 1 and 2 move from row 1 to row 6, and the late driver 3 keeps its
    // filter.
    EXPECT_TRUE(sameArray(ho, impulses(16, {6, 6, 1})));
}

TEST_F(Alignment, FixdriveroffsetOneDriverAndMessages)
{
    // Two columns shared between two speakers leave one driver each, so there is no pair to align
    // and the filters must come back untouched.
    const Array x = horzcat(pulse(20, 5), pulse(20, 8)), h = impulses(4, {1, 2});
    const Array two(2.0), one(1.0), big(21.0), negative(-1.0), verbose("verbose");
    Array d, Polarity;
    std::string printed;
    // The sink writes into the local string printed, so the previous sink has to be put back
    // before that string goes out of scope.
    const TextSink previous = setOutputSink([&](std::string_view t) { printed += t; });
    const Array ho = mlfFixdriveroffset(&d, &Polarity, &x, &h, &two, nullptr, &verbose);
    setOutputSink(previous);
    EXPECT_NE(printed.find("No crossovers found"), std::string::npos);
    EXPECT_TRUE(sameArray(ho, h));
    EXPECT_TRUE(sameArray(d, Array(0.0)));
    EXPECT_TRUE(sameArray(Polarity, column({1, 1})));
    // x has 20 rows, and an N of 21 is the first whole number beyond them.
    EXPECT_EQ(messageOf([&] { mlfFixdriveroffset(nullptr, nullptr, &x, &h, &one, &big, nullptr); }),
              "Invalid N parameter");
    EXPECT_EQ(
        messageOf([&] { mlfFixdriveroffset(nullptr, nullptr, &x, &h, &one, &negative, nullptr); }),
        "Invalid N parameter");
    const Array zero(0.0), three(3.0);
    // Neither no speaker at all nor three speakers for two columns can be accepted.
    for (const Array* S : {&zero, &three})
        EXPECT_EQ(
            messageOf([&] { mlfFixdriveroffset(nullptr, nullptr, &x, &h, S, nullptr, nullptr); }),
            "Invalid number of speakers");
    const Array h1 = impulses(4, {1});
    EXPECT_EQ(
        messageOf([&] { mlfFixdriveroffset(nullptr, nullptr, &x, &h1, &one, nullptr, nullptr); }),
        "Each driver should have its own filter");
}

// One speaker of three drivers, the third inverted, no offsets searched: each reported polarity
// is the sign its filter carries.
TEST_F(Alignment, PostprocessThreeWayPolaritiesDescribeTheFilters)
{
    // Six columns and three crossover filters make two speakers with the same drivers, so the sign
    // pattern 1, 1, -1 has to appear twice.
    const Array x = horzcat(pulse(40, 10), pulse(40, 10), -pulse(40, 10), pulse(40, 10),
                            pulse(40, 10), -pulse(40, 10));
    const Array Xov = impulses(8, {1, 1, 1}), none, zero(0.0);
    Array MP, ODelay, Polarity, err;
    const Array filters =
        mlfPostprocess(&MP, &ODelay, &Polarity, &err, &x, &none, &none, &Xov, &zero);
    EXPECT_TRUE(sameArray(Polarity, column({1, 1, -1, 1, 1, -1})));
    for (int c = 1; c <= 6; ++c) {
        SCOPED_TRACE(c);
        // The three crossover filters are equal, so the first can stand for each of them, and only
        // the sign differs between the columns.
        EXPECT_TRUE(sameArray(filters(all, c), Xov(all, 1) * Polarity.value(c)));
    }
    // No inverse filters are given, so the second set has nothing to differ by and equals the
    // first.
    EXPECT_TRUE(sameArray(MP, filters));
    // Two speakers with two neighbouring pairs each give the 2 by 2 shape.
    EXPECT_TRUE(sameArray(ODelay, zeros(2, 2)));
    EXPECT_TRUE(sameArray(err, Array(0.0)));
}

TEST_F(Alignment, PostprocessSpeakerPolarityAndInverseFilters)
{
    // speaker 2 out of phase with speaker 1: all its drivers negated
    const Array x = horzcat(pulse(40, 10), pulse(40, 10), -pulse(40, 10), -pulse(40, 10));
    const Array Xov = impulses(8, {1, 1}), none, zero(0.0);
    Array Polarity;
    const Array filters =
        mlfPostprocess(nullptr, nullptr, &Polarity, nullptr, &x, &none, &none, &Xov, &zero);
    EXPECT_TRUE(sameArray(Polarity, column({1, 1, -1, -1})));
    // One set of crossover filters serves both speakers, so it is repeated before the signs are
    // applied.
    EXPECT_TRUE(sameArray(filters, scaledColumns(repmat(Xov, 1, 2), row({1, 1, -1, -1}))));
    // one driver per speaker with inverse filters: the crossover is ignored
    const Array x1 = horzcat(pulse(40, 10), -pulse(40, 10));
    // Convolving with the two taps of 0.5 would spread each impulse over two rows. Getting inv
    // back with nothing but a sign shows that the crossover was not applied.
    const Array inv = impulses(16, {2, 3}), Xov1 = column({0.5, 0.5});
    Array ODelay;
    const Array f1 =
        mlfPostprocess(nullptr, &ODelay, &Polarity, nullptr, &x1, &inv, &inv, &Xov1, &zero);
    EXPECT_TRUE(sameArray(f1, scaledColumns(inv, row({1, -1}))));
    EXPECT_TRUE(sameArray(Polarity, column({1, -1})));
    // One driver per speaker leaves no pair, so the delay is a single 0.
    EXPECT_TRUE(sameArray(ODelay, Array(0.0)));
}

TEST_F(Alignment, PostprocessMessages)
{
    const Array x = horzcat(pulse(40, 10), pulse(40, 10)), Xov = impulses(8, {1, 1});
    // The delay of 41 is one more than the 40 rows of x.
    const Array none, zero(0.0), negative(-1.0), big(41.0);
    // The crossover filters have 8 rows, which fit into inverse filters of 16 rows but not into
    // those of 4.
    const Array shortInv = impulses(4, {1, 1}), inv = impulses(16, {1, 1});
    const Array inv3 = impulses(16, {1, 1, 1}), x3 = horzcat(x, pulse(40, 10));
    // The fields follow the input order of mlfPostprocess, and the pointers need the arrays above
    // to stay alive while the table is used.
    struct Case
    {
        const Array *x, *inv, *mpinv, *xov, *delay;
        std::string message;
    };
    // inverse filters of 4 rows but 8 columns are longer than the 6-row crossovers
    const Array wideInv = zeros(4, 8), x8 = repmat(x, 1, 4), tallXov = zeros(6, 2);
    // The two sets of inverse filters belong together: passing inv with an empty mpinv is refused
    // just like three filters for two drivers. Three drivers fail with two crossover filters
    // because they do not form whole speakers.
    const std::vector<Case> cases = {
        {&x, &none, &none, &Xov, &negative, "Invalid MaxODelay value"},
        {&x, &shortInv, &shortInv, &Xov, &zero, "Length of xovers is too large"},
        {&x, &inv3, &inv3, &Xov, &zero, "Invalid number of filters"},
        {&x, &inv, &none, &Xov, &zero, "Invalid number of filters"},
        {&x3, &none, &none, &Xov, &zero, "Invalid number of Xovers"},
        {&x, &none, &none, &none, &zero, "Invalid number of Xovers"},
        {&x8, &wideInv, &wideInv, &tallXov, &zero, "Xover length is too long!"},
        {&x, &none, &none, &Xov, &big, "Invalid N parameter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(messageOf([&] {
                      mlfPostprocess(nullptr, nullptr, nullptr, nullptr, c.x, c.inv, c.mpinv, c.xov,
                                     c.delay);
                  }),
                  c.message);
    }
}

// makefull_int equals the sum of the direct convolutions of every driver with its crossover
// filter after the offsets that postprocess decided.
TEST_F(Alignment, MakefullIsTheSumOfDirectConvolutionsAfterTheShifts)
{
    const int n = 100;
    Array Xov = zeros(24, 2);
    // The two filters differ in decay, and the second changes sign from tap to tap, so swapping
    // drivers or filters would change the sum.
    for (int k = 1; k <= 24; ++k) {
        Xov(k, 1) = std::exp(-0.3 * k);
        Xov(k, 2) = (k % 2 ? 1.0 : -0.5) * std::exp(-0.4 * k);
    }
    // Speaker 1 has its second driver 7 rows late; speaker 2 has it 4 rows early and inverted.
    // Both directions of shift and a polarity therefore enter the comparison.
    const Array x = horzcat(pulse(n, 20), pulse(n, 27, 0.7), pulse(n, 30), pulse(n, 26, -0.6));
    const Array delay(10.0), rate(48000.0), none;
    Array ODelay;
    const Array xf = mlfMakefull_int(&ODelay, &x, &Xov, &delay, &rate);
    const Array filters =
        mlfPostprocess(nullptr, nullptr, nullptr, nullptr, &x, &none, &none, &Xov, &delay);
    // A full convolution of 100 samples with 24 taps has 100 + 24 - 1 = 123 rows, so no tail is
    // cut off.
    ASSERT_EQ(xf.rows(), n + 24 - 1);
    ASSERT_EQ(xf.cols(), 2);
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        // Speaker i owns columns 2i - 1 and 2i: columns 1 and 2 for the first speaker, 3 and 4 for
        // the second.
        const Array expected = conv(x(all, 2 * i - 1), filters(all, 2 * i - 1)) +
                               conv(x(all, 2 * i), filters(all, 2 * i));
        EXPECT_TRUE(sameArray(xf(all, i), expected, 1e-12));
    }
    // speaker 1's second driver is late: its first driver's filter waits as ODelay says
    ASSERT_EQ(ODelay.numel(), 2);
    const int wait = ODelay.toInt();
    ASSERT_GT(wait, 0);
    // Row wait + 1 holds the first tap, and the last wait taps fall off the end of the 24 rows.
    // abs removes a possible polarity sign, which works because every tap in this crossover column
    // is positive.
    EXPECT_TRUE(sameArray(abs(filters(span(wait + 1, 24), 1)), Xov(span(1, 24 - wait), 1)));
    // makefull takes milliseconds: 10 samples at 48 kHz is 0.2083 ms, and 0.21 ms rounds to 10
    const Array ms(0.21);
    EXPECT_TRUE(sameArray(mlfMakefull(&x, &Xov, &ms, &rate), xf, 1e-12));
}

TEST_F(Alignment, MakefullMessages)
{
    const Array x = horzcat(pulse(40, 10), pulse(40, 10)), Xov = impulses(8, {1, 1});
    const Array none, delay(0.0), rate(48000.0), pairRate = row({1, 2}), text("r");
    Array nanX = x;
    nanX(5, 1) = NaN;
    const Array x3 = horzcat(x, pulse(40, 10));
    EXPECT_EQ(messageOf([&] { mlfMakefull(&nanX, &Xov, &delay, &rate); }), "Input data is invalid");
    EXPECT_EQ(messageOf([&] { mlfMakefull_int(nullptr, &none, &Xov, &delay, &rate); }),
              "Input matrix is empty");
    // The rate must be one number: an empty array, a pair and a text are each turned away.
    for (const Array* r : {&none, &pairRate, &text})
        EXPECT_EQ(messageOf([&] { mlfMakefull_int(nullptr, &x, &Xov, &delay, r); }),
                  "SRATE input is invalid");
    // Three drivers do not divide into speakers of two.
    EXPECT_EQ(messageOf([&] { mlfMakefull_int(nullptr, &x3, &Xov, &delay, &rate); }),
              "Invalid number of Xovers");
}

} // namespace
