// initqmagdesire, magdesirecore, qmagdesire and magdesire through their entry points: the
// core's worked cases and messages, and a two-speaker, two-way set end to end against the
// Octave transliteration of tests/oracle/targets_magdesire.m.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

#include <numrt/Numrt.h>

#include <string>
#include <vector>

namespace {

using namespace numrt;

// Feeds the target functions flat or simply shaped dB curves whose results can be worked out on
// paper, then a recorded set whose expected arrays come from a text file. Input curves hold lX
// bins from 0 Hz to half the sample rate, and targets come back as linear magnitudes over the full
// circle of 2(lX - 1) bins. The quick path needs two calls in order, since mlfQmagdesire works on
// the XF and XXov that mlfInitqmagdesire returns, while mlfMagdesire takes the raw responses in
// one call.
class MagnitudeTarget : public StartedLibrary
{
protected:
    static Array ref(const std::string& name)
    {
        // Read on the first call only, then shared by the tests that follow in the same process.
        static const auto data = readReference(SORVAN_TEST_DATA_DIR "/targets_magdesire.txt");
        const auto it = data.find(name);
        // A name absent from the file is recorded as a failure and yields an empty array, so the
        // end iterator is never dereferenced.
        EXPECT_NE(it, data.end()) << name;
        return it == data.end() ? Array() : it->second;
    }

    // The core with SPEAKERS, the limits and XOVERFREQ; HLSMOOTH 1, SRATE 48000.
    static Array core(const Array& X, double speakers, const Array& intervals, const Array& boost,
                      const Array& cut, double smooth, double match, const Array& xover,
                      Array* GDRange = nullptr, Array* err = nullptr)
    {
        const Array S(speakers), sm(smooth), hl(1.0), ma(match), rate(48000.0);
        return mlfMagdesirecore(GDRange, err, nullptr, &X, &S, &intervals, &boost, &cut, &sm, &hl,
                                &ma, &xover, &rate, nullptr);
    }
};

Array everyRow(const Array& a, int step)
{
    // Keeps row 1 and each step-th row after it: 8192 rows with step 16 give the 512 rows 1, 17,
    // ... 8177, which must be the rows stored in the reference.
    return a(span(1, step, a.rows()), all);
}

TEST_F(MagnitudeTarget, EdgesAreAddedWithNoCorrectionOutsideTheIntervals)
{
    // a constant 3 dB excess, cut by at most 1 dB between 200 Hz and 2 kHz
    const int lX = 2049;
    const Array X = 3.0 * ones(lX, 1), none;
    Array GDRange, err;
    const Array XMD =
        core(X, 1, row({200, 2000}), Array(0.0), Array(1.0), 0, 0, none, &GDRange, &err);
    ASSERT_EQ(XMD.rows(), 2 * (lX - 1));
    // One bin is 24000 / 2048 = 11.71875 Hz and row 1 is 0 Hz, so 400 Hz gives 34.13, cut to 34,
    // and reads row 35.
    const double bin = 24000.0 / (lX - 1);
    for (double f : {20.0, 100.0, 4000.0, 12000.0, 23000.0})
        EXPECT_NEAR(XMD.value(static_cast<int>(f / bin) + 1), std::pow(10.0, 3.0 / 20), 1e-9) << f;
    // Inside the interval the cut limit of 1 dB leaves 3 - 1 = 2 dB, a factor of about 1.259
    // against 1.413 outside. The three frequencies keep clear of both edges, where the limit is
    // rounded off.
    for (double f : {400.0, 700.0, 1200.0})
        EXPECT_NEAR(XMD.value(static_cast<int>(f / bin) + 1), std::pow(10.0, 2.0 / 20), 1e-9) << f;
    // the correction acts from 200 Hz to 2 kHz, within a few bins of the rounded corners
    EXPECT_NEAR(GDRange.value(1), 200.0 / 24000, 40.0 / lX);
    EXPECT_NEAR(GDRange.value(2), 2000.0 / 24000, 40.0 / lX);
    EXPECT_TRUE(sameArray(err, Array(0.0)));
}

TEST_F(MagnitudeTarget, AllLimitsZeroFallBackOnTheCrossoversInNormalisedUnits)
{
    // With each limit at 0 the 2 dB of both columns cannot be corrected, so the target is the
    // input itself: 10^(2/20) = 10^0.1 in 2 * 512 = 1024 rows.
    const Array X = 2.0 * ones(513, 2), none;
    const Array intervals = row({100, 1000, 10000}), zero2 = row({0, 0});
    Array GDRange, err;
    const Array XMD = core(X, 2, intervals, zero2, zero2, 0.5, 0, none, &GDRange, &err);
    EXPECT_TRUE(sameArray(XMD, std::pow(10.0, 0.1) * ones(1024, 2), 1e-12));
    // Without crossovers the default range applies: in units of 24000 Hz, 1/1200 is 20 Hz and 1 is
    // the top of the spectrum.
    EXPECT_TRUE(sameArray(GDRange, row({1.0 / 1200, 1.0})));
    // 1 kHz and 4 kHz at 48 kHz: 1/24 and 1/6 of half the sample rate
    core(X, 2, intervals, zero2, zero2, 0.5, 0, row({1000, 4000}), &GDRange, &err);
    EXPECT_TRUE(sameArray(GDRange, row({1000.0 / 24000, 4000.0 / 24000}), 1e-15));
    EXPECT_TRUE(sameArray(err, Array(0.0)));
}

TEST_F(MagnitudeTarget, ShapesMatchAndLayout)
{
    // 4097 bins give a full transform of 8192 rows
    const Array X = ones(4097, 1), none, intervals = row({100, 1000}), three(3.0);
    EXPECT_EQ(core(X, 1, intervals, three, three, 0.3, 0, none).rows(), 8192);
    // a single row comes back as a row
    const Array Xr = ones(1, 257);
    const Array XMDr = core(Xr, 1, intervals, three, three, 0, 0, none);
    EXPECT_EQ(XMDr.rows(), 1);
    EXPECT_EQ(XMDr.cols(), 512);
    // MATCH: the target of the speaker lowest at DC, mirrored
    const Array X3 = horzcat(ones(129, 1), -ones(129, 1), 2.0 * ones(129, 1));
    // The columns sit at 1, -1 and 2 dB, so column 2 is the lowest at DC and is the one MATCH must
    // return, as a single column.
    const Array XMD3 = core(X3, 3, intervals, three, three, 0, 0, none);
    const Array matched = core(X3, 3, intervals, three, three, 0, 1, none);
    EXPECT_TRUE(sameArray(matched, XMD3(all, 2)));
    // the mirrored half of every target repeats bins lX - 1 .. 2
    EXPECT_TRUE(sameArray(XMD3(span(130, 256), all), XMD3(span(128, -1, 2), all)));
}

// Edges on one bin drop the interval between them with its limits; equal edges pass the
// ascending check and go the same way.
TEST_F(MagnitudeTarget, EdgesOnOneBinDropTheirInterval)
{
    Array X = zeros(129, 1);
    for (int k = 1; k <= 129; ++k)
        X(k) = 8.0 * std::sin(k / 9.0);
    const Array none;
    const Array expected = core(X, 1, row({101, 2000}), Array(3.0), Array(2.0), 0.4, 0, none);
    // With 129 rows a bin is 187.5 Hz, so 100 and 101 Hz fall on the same one. The first entry of
    // each limit row goes with the dropped interval, which leaves boost 3 and cut 2 between 101
    // and 2000 Hz, as in the single-interval call above.
    for (const Array& edges : {row({100, 101, 2000}), row({101, 101, 2000})}) {
        SCOPED_TRACE(edges.value(1));
        EXPECT_TRUE(sameArray(core(X, 1, edges, row({9, 3}), row({9, 2}), 0.4, 0, none), expected));
    }
}

TEST_F(MagnitudeTarget, ABoostLimitedSetWarnsAndFallsBack)
{
    // A boost of 6 dB lifts -20 dB to -14 dB at best, so the curve stays far below 0 dB over the
    // whole interval.
    const Array X = -20.0 * ones(257, 1), none;
    Array GDRange, err;
    const auto warnings = warningsOf([&] {
        core(X, 1, row({100, 10000}), Array(6.0), Array(6.0), 0, 0, none, &GDRange, &err);
    });
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "Data is improperly scaled, using default GDrange");
    EXPECT_TRUE(sameArray(err, Array(1.0)));
    EXPECT_TRUE(sameArray(GDRange, row({1.0 / 1200, 1.0})));
}

// Speaker 1 usable only above speaker 2's usable band: no band, with or without crossovers.
TEST_F(MagnitudeTarget, DisjointUsableBandsAreAnError)
{
    const int lX = 1025;
    Array X = zeros(lX, 2);
    // With 1025 rows a bin is 23.4375 Hz. The 5 dB step in column 1 covers about 14.0 to 16.4 kHz
    // and the one in column 2 about 1.1 to 2.3 kHz, so the two do not overlap.
    X(span(600, 700), 1) = 5.0;
    X(span(50, 100), 2) = 5.0;
    const Array none, intervals = row({0, 24000});
    for (const Array& xover : {none, row({500, 5000})}) {
        SCOPED_TRACE(xover.numel());
        EXPECT_EQ(messageOf([&] { core(X, 2, intervals, Array(3.0), Array(3.0), 0, 0, xover); }),
                  "Problem with GDRange calculation");
    }
}

TEST_F(MagnitudeTarget, CoreMessagesInOrder)
{
    const Array X = ones(65, 2), one(1.0), two(2.0), none, rate(48000.0), hl(1.0), zero(0.0);
    const Array iv = row({100, 1000}), b = Array(3.0), c = Array(3.0), sm(0.5);
    const Array badIv = row({1000, 100}), highIv = row({100, 30000}), neg(-1.0);
    const Array longB = row({1, 2}), bigSm(1.5), cellX = cell(1, 2), xo = row({2000, 1000});
    const Array X3 = ones(65, 3), farXo(30000.0), text("t"), pair = row({1, 2});
    struct Case
    {
        std::vector<const Array*> in;
        std::string message;
    };
    // Starts from a valid argument list and replaces the input at 1-based position k, so the
    // message belongs to that one value; with(9, &xo), for example, swaps XOVERFREQ.
    auto with = [&](int k, const Array* v) {
        std::vector<const Array*> in = {&X, &two, &iv, &b, &c, &sm, &hl, &zero, &none, &rate};
        in[static_cast<std::size_t>(k - 1)] = v;
        return in;
    };
    // Some values break several rules, and the expected text shows which check comes first: an
    // empty INTERVALS also disagrees with the length of MAXBOOST but is reported as empty. Half of
    // SRATE is 24000, so 30000 is too high both as an interval edge and as a crossover, and three
    // columns cannot be shared by two speakers.
    std::vector<Case> cases = {
        {with(2, &none), "SPEAKERS should be a single number"},
        {with(2, &pair), "SPEAKERS should be a single number"},
        {with(2, &text), "SPEAKERS should be a single number"},
        {with(3, &none), "INTERVALS input is empty"},
        {with(4, &none), "MAXBOOST input is empty"},
        {with(5, &none), "MAXCUT input is empty"},
        {with(6, &none), "SMOOTH input is empty"},
        {with(7, &none), "HLSMOOTH input is empty"},
        {with(8, &none), "MATCH input is empty"},
        {with(10, &none), "SRATE input is empty"},
        {with(3, &badIv), "Frequency intervals should be monotonically increasing"},
        {with(9, &xo), "XOVERFREQ should be monotonically increasing"},
        {with(3, &highIv), "Invalid input frequency - cannot exceed half the sampling rate"},
        {with(4, &neg), "MAXBOOST and MAXCUT should be positive"},
        {with(5, &longB), "MAXBOOST and MAXCUT should be of length length(INTERVALS)-1"},
        {with(6, &bigSm), "SMOOTH should be between 0 and 1"},
        {with(2, &neg), "Invalid number of speakers"},
        {with(1, &cellX), "Invalid input measurements"},
        {with(1, &one), "Invalid input measurements"},
        {with(1, &X3), "Invalid number of drivers"},
        {with(9, &farXo), "Xover frequency out of bounds"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        const auto& in = k.in;
        EXPECT_EQ(messageOf([&] {
                      mlfMagdesirecore(nullptr, nullptr, nullptr, in[0], in[1], in[2], in[3], in[4],
                                       in[5], in[6], in[7], in[8], in[9], nullptr);
                  }),
                  k.message);
    }
    EXPECT_EQ(messageOf([&] {
                  mlfMagdesirecore(nullptr, nullptr, nullptr, &X, &two, &iv, &b, &c, &sm, &hl,
                                   &zero, &none, &rate, &one);
              }),
              "Cannot plot here");
    // PLOTTING 0 or empty is accepted and changes nothing
    const Array base = mlfMagdesirecore(nullptr, nullptr, nullptr, &X, &two, &iv, &b, &c, &sm, &hl,
                                        &zero, &none, &rate, nullptr);
    // This call also passes the text "t" as HLSMOOTH and must still equal base: the value of
    // HLSMOOTH does not affect the result here, although an empty one is an error.
    EXPECT_TRUE(sameArray(mlfMagdesirecore(nullptr, nullptr, nullptr, &X, &two, &iv, &b, &c, &sm,
                                           &text, &zero, &none, &rate, &zero),
                          base));
}

TEST_F(MagnitudeTarget, InitqmagdesireCases)
{
    // one driver: the reference is the single filter; identical filters are one reference
    const Array x = ref("x"), Xov = ref("Xov"), rate(48000.0), none, delay(0.25), n256(256.0);
    const Array one = x(all, span(1, 1)), single = Xov(all, 1);
    Array XXov, xf;
    // With a transform length of 256 the half spectrum has 256 / 2 + 1 = 129 rows, while XXov
    // keeps all 256.
    const Array XF1 = mlfInitqmagdesire(&XXov, &xf, &one, &none, &rate, &single, &delay, &n256);
    EXPECT_EQ(XF1.rows(), 129);
    EXPECT_EQ(XXov.rows(), 256);
    EXPECT_TRUE(sameArray(XXov, abs(fft(single, Array(256.0))), 1e-12));
    const Array same = repmat(single, 1, 2), two = x(all, span(1, 2));
    mlfInitqmagdesire(&XXov, nullptr, &two, &none, &rate, &same, &delay, &n256);
    EXPECT_TRUE(sameArray(XXov, abs(fft(single, Array(256.0))), 1e-12));
    // an exact zero in the spectrum is eps in dB
    const Array silent = zeros(64, 1), unit = column({1.0});
    const Array XF0 =
        mlfInitqmagdesire(nullptr, nullptr, &silent, &none, &rate, &unit, &delay, &n256);
    // An all-zero driver would give minus infinity in dB; with eps in place of 0 it is about
    // -313.07 dB.
    EXPECT_NEAR(XF0.value(1), 20 * std::log10(eps), 1e-9);
    // Four columns plus three make seven, which a set of two crossover filters cannot divide into
    // whole speakers.
    const Array seven = horzcat(x, x(all, span(1, 3)));
    EXPECT_EQ(messageOf([&] {
                  mlfInitqmagdesire(nullptr, nullptr, &seven, &none, &rate, &Xov, &delay, nullptr);
              }),
              "Invalid number of speakers");
}

TEST_F(MagnitudeTarget, QuickRunAgainstOctave)
{
    const Array x = ref("x"), Xov = ref("Xov"), rate(48000.0), delay(0.25), xover(2000.0);
    Array XXov, xf;
    const Array XF = mlfInitqmagdesire(&XXov, &xf, &x, &xover, &rate, &Xov, &delay, nullptr);
    EXPECT_TRUE(sameArray(xf, ref("xf"), 1e-10));
    EXPECT_TRUE(sameArray(everyRow(XF, 16), ref("XF_rows16"), 1e-8));
    EXPECT_TRUE(sameArray(everyRow(XXov, 16), ref("XXov_rows16"), 1e-10));
    const Array iv = row({100, 500, 2000, 10000}), boost = row({6, 3, 2}), cut = row({10, 6, 4});
    const Array sm(0.5), hl(1.0), zero(0.0), one(1.0);
    Array anotherscale, err;
    const Array XMDout = mlfQmagdesire(&anotherscale, &err, nullptr, &XF, &XXov, &iv, &boost, &cut,
                                       &sm, &hl, &zero, &rate, nullptr);
    EXPECT_EQ(XMDout.rows(), 8192);
    EXPECT_TRUE(sameArray(everyRow(XMDout, 16), ref("q_XMDout_rows16"), 1e-8));
    EXPECT_TRUE(sameArray(anotherscale, ref("q_anotherscale"), 1e-10));
    EXPECT_TRUE(sameArray(err, ref("q_err")));
    const Array matched = mlfQmagdesire(nullptr, nullptr, nullptr, &XF, &XXov, &iv, &boost, &cut,
                                        &sm, &hl, &one, &rate, nullptr);
    EXPECT_TRUE(sameArray(everyRow(matched, 16), ref("qmatch_XMDout_rows16"), 1e-8));
    // Unlike the core, which accepts a PLOTTING of 0, this entry point rejects the last argument
    // as soon as it is given.
    EXPECT_EQ(messageOf([&] {
                  mlfQmagdesire(nullptr, nullptr, nullptr, &XF, &XXov, &iv, &boost, &cut, &sm, &hl,
                                &one, &rate, &zero);
              }),
              "Too many input arguments.");
}

TEST_F(MagnitudeTarget, FullRunAgainstOctave)
{
    const Array x = ref("x"), Xov = ref("Xov"), rate(48000.0), delay(0.25), xover(2000.0);
    const Array two(2.0), iv = row({100, 500, 2000, 10000}), boost = row({6, 3, 2});
    const Array cut = row({10, 6, 4}), sm(0.5), hl(1.0), zero(0.0);
    Array xfb, GDRange, err;
    const Array XMDout = mlfMagdesire(&xfb, &GDRange, &err, nullptr, &x, &two, &iv, &boost, &cut,
                                      &sm, &hl, &zero, &xover, &Xov, &rate, &delay, nullptr);
    EXPECT_EQ(XMDout.rows(), 32768);
    EXPECT_TRUE(sameArray(everyRow(XMDout, 64), ref("m_XMDout_rows64"), 1e-8));
    EXPECT_TRUE(sameArray(GDRange, ref("m_GDRange"), 1e-12));
    EXPECT_TRUE(sameArray(err, ref("m_err")));
    // Compared with the same reference as the xf output of the quick run, so both paths must
    // filter the responses alike.
    EXPECT_TRUE(sameArray(xfb, ref("xf"), 1e-10));
    // the core with every limit zero falls back on the crossover frequency, normalised
    const Array zero3 = row({0, 0, 0});
    Array XF = mlfInitqmagdesire(nullptr, nullptr, &x, &xover, &rate, &Xov, &delay, nullptr);
    core(XF, 2, iv, zero3, zero3, 0.5, 0, xover, &GDRange);
    EXPECT_TRUE(sameArray(GDRange, ref("zero_GDRange"), 1e-15));
    // messages of the full run
    const Array rowX = row({1, 2, 3, 4});
    Array nanX = x;
    nanX(7, 3) = NaN;
    for (const auto& [given, message] : std::vector<std::pair<const Array*, std::string>>{
             {&rowX, "Vector is of incorrect orientation"}, {&nanX, "Input data is invalid"}}) {
        const Array* input = given; // clang 14 cannot capture a structured binding
        EXPECT_EQ(messageOf([&] {
                      mlfMagdesire(nullptr, nullptr, nullptr, nullptr, input, &two, &iv, &boost,
                                   &cut, &sm, &hl, &zero, &xover, &Xov, &rate, &delay, nullptr);
                  }),
                  message);
    }
    EXPECT_EQ(messageOf([&] {
                  mlfMagdesire(nullptr, nullptr, nullptr, nullptr, &x, &two, &iv, &boost, &cut, &sm,
                               &hl, &zero, &xover, &Xov, &rate, &delay, &zero);
              }),
              "Too many input arguments.");
}

} // namespace
