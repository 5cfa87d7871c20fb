// sscale2, sscale and bankalign through their entry points: levels matched over the band, the
// half-octave rule over every driver (also through InitRoomAvg), the bank-alignment tables, a
// three-way stereo set through the alignment and assembly, and every message.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

#include <numrt/Numrt.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace numrt;

// Checks level scaling and time alignment on synthetic resonances and pulses, with no recorded
// data. Most scaling tests measure the result again: scaled columns are assembled where crossovers
// are given, and level() must find 1 over the band that was used. The pulse tests follow the peak
// row of a filter, because a delay moves it by a known count. Columns run speaker by speaker with
// the drivers of one speaker side by side, so driver j of speaker i in a two-way set is column 2(i
// - 1) + j.
class Scaling : public StartedLibrary
{
};

// A decaying resonance of n samples from row start, scaled by gain.
Array resonance(int n, int start, double f, double gain)
{
    // Rows before start stay zero. f is in radians per sample, so at 48 kHz a value of 0.3 is
    // about 2.3 kHz.
    Array x = zeros(n, 1);
    for (int k = start; k <= n; ++k)
        x(k) = gain * std::exp(-(k - start) / 12.0) * std::cos(f * (k - start));
    return x;
}

// A five-row bump that is largest in row at, so a delay can be read from one row. Rows at - 2 to
// at + 2 must lie within 1 .. n: pulse(30, 5) fills rows 3 to 7.
Array pulse(int n, int at, double gain = 1.0)
{
    Array x = zeros(n, 1);
    const double shape[] = {0.2, 0.6, 1.0, 0.6, 0.2};
    for (int k = 0; k < 5; ++k)
        x(at - 2 + k) = gain * shape[k];
    return x;
}

int peakRow(const Array& column)
{
    return maxWithIndex(abs(column)).index.toInt();
}

// Returns the scale output of mlfPnorm over band, whose ends are fractions of half the sample
// rate.
double level(const Array& x, const Array& band, const char* options = nullptr)
{
    Array s;
    const Array opts = options ? Array(options) : Array();
    mlfPnorm(&s, &x, &band, options ? &opts : nullptr);
    return s.scalar();
}

const Array rate(48000.0);

TEST_F(Scaling, Sscale2OneColumnHasLevelOneOverItsOwnExtents)
{
    const Array x = resonance(512, 3, 0.3, 5.0);
    Array RealScale, ScaleRange, err;
    const Array xs =
        mlfSscale2(&RealScale, &ScaleRange, &err, &x, &rate, nullptr, nullptr, nullptr);
    ASSERT_EQ(ScaleRange.rows(), 2);
    ASSERT_EQ(ScaleRange.cols(), 1);
    EXPECT_LE(ScaleRange.value(2), 20000.0 / 48000 + 1e-12); // searched below 10 kHz
    // The single-column scale is a logfreq level; the assembled speakers in the next test are
    // measured without that option.
    EXPECT_NEAR(level(xs, ScaleRange, "logfreq"), 1.0, 1e-9);
    EXPECT_TRUE(sameArray(xs, x / RealScale, 1e-15));
    EXPECT_TRUE(sameArray(err, Array(0.0)));
}

// Two speakers of two drivers with crossovers: each speaker's crossover-filtered sum has level
// 1 over its band, and its two columns are divided by one number.
TEST_F(Scaling, Sscale2MatchesTheAssembledSpeakersOverTheirBands)
{
    const int n = 512;
    // Each speaker has a low resonance first and a high one second. The gains differ between the
    // speakers, so each needs a scale of its own.
    const Array x = horzcat(resonance(n, 3, 0.05, 2.0), resonance(n, 4, 0.9, 1.0),
                            resonance(n, 3, 0.06, 6.0), resonance(n, 5, 0.8, 2.5));
    Array Xov = zeros(32, 2);
    for (int k = 1; k <= 32; ++k) {
        Xov(k, 1) = std::exp(-0.2 * k);
        Xov(k, 2) = (k % 2 ? 1.0 : -1.0) * std::exp(-0.3 * k);
    }
    const Array ms(0.1);
    Array RealScale, ScaleRange;
    const Array xs = mlfSscale2(&RealScale, &ScaleRange, nullptr, &x, &rate, &ms, &Xov, nullptr);
    ASSERT_EQ(RealScale.numel(), 2);
    ASSERT_EQ(ScaleRange.cols(), 2);
    // mlfSscale2 was given 0.1 ms, which is 4.8 samples at 48 kHz; mlfMakefull_int takes the delay
    // in samples, here the whole number 5.
    const Array delay(5.0);
    const Array xf = mlfMakefull_int(nullptr, &xs, &Xov, &delay, &rate);
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(level(xf(all, i), ScaleRange(all, i)), 1.0, 1e-9);
        for (int j = 1; j <= 2; ++j)
            EXPECT_TRUE(sameArray(xs(all, 2 * (i - 1) + j),
                                  x(all, 2 * (i - 1) + j) / RealScale.value(i), 1e-15));
    }
    // a given band in Hz, one pair for every speaker
    const Array band = row({500, 5000});
    mlfSscale2(&RealScale, &ScaleRange, nullptr, &x, &rate, &ms, &Xov, &band);
    EXPECT_TRUE(sameArray(ScaleRange, repmat(column({500, 5000}) * 2.0 / 48000.0, 1, 2), 1e-15));
    // Six columns with two crossover filters make three speakers, but twoBands holds pairs for
    // two.
    const Array x3 = horzcat(x, x(all, span(1, 2)));
    const Array twoBands = matrix({{500, 600}, {5000, 6000}});
    EXPECT_EQ(
        messageOf([&] { mlfSscale2(nullptr, nullptr, nullptr, &x3, &rate, &ms, &Xov, &twoBands); }),
        "NRANGE must have same number of columns as number of speaker");
}

TEST_F(Scaling, Sscale2WithoutCrossoversAveragesTheDriverLevels)
{
    const int n = 512;
    const Array x = horzcat(resonance(n, 3, 0.05, 2.0), resonance(n, 4, 0.9, 1.0));
    Array RealScale;
    mlfSscale2(&RealScale, nullptr, nullptr, &x, &rate, nullptr, nullptr, nullptr);
    const Array two(2.0), none, search = row({0.0, 20000.0 / 48000});
    const Array nr = mlfFextents(&x, &two, &none, &search, nullptr);
    // Each driver is measured over its own extents, searched up to 10 kHz (20000 / 48000 of half
    // the rate), and the plain mean of the two levels is the scale.
    const double expected = (level(x(all, 1), nr(all, 1)) + level(x(all, 2), nr(all, 2))) / 2;
    EXPECT_NEAR(RealScale.scalar(), expected, 1e-12);
}

TEST_F(Scaling, SscaleOneColumnAndMessages)
{
    const Array x = resonance(512, 3, 0.3, 5.0);
    Array RealScale, err;
    // On the scale where 1 is 24 kHz, the ends 400 / 48000 and 12000 / 48000 lie at 200 Hz and 6
    // kHz.
    const Array xs = mlfSscale(&RealScale, &err, &x, &rate, nullptr, nullptr);
    // the fixed band 400 .. 12000 divided by the sample rate, as normalised frequency
    EXPECT_NEAR(level(xs, row({400.0 / 48000, 12000.0 / 48000})), 1.0, 1e-9);
    EXPECT_TRUE(sameArray(err, Array(0.0)));
    const Array rowX = row({1, 2, 3}), one(1.0);
    EXPECT_EQ(messageOf([&] { mlfSscale(nullptr, nullptr, &rowX, &rate, nullptr, nullptr); }),
              "Vector is of incorrect orientation");
    EXPECT_EQ(messageOf([&] { mlfSscale(nullptr, nullptr, &x, &rate, &one, nullptr); }),
              "Invalid arguments");
    EXPECT_EQ(messageOf([&] {
                  mlfSscale2(nullptr, nullptr, nullptr, &x, &rate, &one, nullptr, nullptr);
              }),
              "Invalid arguments");
    Array nanX = x;
    nanX(4) = NaN;
    EXPECT_EQ(messageOf([&] {
                  mlfSscale2(nullptr, nullptr, nullptr, &nanX, &rate, nullptr, nullptr, nullptr);
              }),
              "Input data is invalid");
}

// The half-octave rule: each band's value is the loudest driver averaged with every further
// driver within 10 dB of the first. Drivers that are scaled copies keep their level ratios in
// every band, so the results are fractions of the two-equal-drivers level.
TEST_F(Scaling, SscaleHalfOctaveRuleAveragesEveryDriverNearTheFirst)
{
    const Array h = resonance(1024, 3, 0.2, 1.0);
    Array equal;
    const Array two = horzcat(h, h);
    // Two identical drivers average to the level of one, so equal is also the level of the first
    // driver alone.
    mlfSscale(&equal, nullptr, &two, &rate, nullptr, nullptr);
    struct Case
    {
        std::vector<double> gains; // as given; three drivers swap columns 2 and 3 internally
        double fraction;
    };
    // A gain of 0.5 is 6.02 dB down and counts, 0.25 is 12.04 dB down and does not. So {1, 0.5,
    // 0.5} gives (1 + 0.5 + 0.5) / 3 = 2/3, while {1, 0.25, 0.5} gives (1 + 0.5) / 2 = 0.75. The
    // last two cases differ only in order: a far driver is skipped without ending the search.
    const std::vector<Case> cases = {
        {{1, 0.25}, 1.0},         // 12 dB below: the first driver alone
        {{1, 0.5}, 0.75},         // 6 dB below: averaged
        {{1, 0.5, 0.5}, 2.0 / 3}, // both near: all three averaged
        {{1, 0.25, 0.5}, 0.75},   // one near, one far
        {{1, 0.5, 0.25}, 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gains.size() * 10 + c.gains.back() * 4);
        std::vector<Array> columns;
        for (double g : c.gains)
            columns.push_back(h * g);
        const Array x = horzcat(columns);
        Array RealScale;
        const Array xs = mlfSscale(&RealScale, nullptr, &x, &rate, nullptr, nullptr);
        EXPECT_NEAR(RealScale.scalar(), c.fraction * equal.scalar(), 1e-12 * equal.scalar());
        EXPECT_TRUE(sameArray(xs, x / RealScale, 1e-15));
    }
}

TEST_F(Scaling, InitRoomAvgScalesWithEveryDriver)
{
    const Array h = resonance(1024, 3, 0.2, 1.0);
    const Array two = horzcat(h, h), three = horzcat(h, h * 0.5, h * 0.5);
    Array equal;
    mlfSscale(&equal, nullptr, &two, &rate, nullptr, nullptr);
    const Array weights(1.0);
    Array scale;
    // A rule that stopped at the second driver would give (1 + 0.5) / 2 = 0.75 here instead of
    // 2/3.
    mlfInitRoomAvg(nullptr, &scale, &three, &weights, &rate);
    EXPECT_NEAR(scale.scalar(), 2.0 / 3 * equal.scalar(), 1e-12 * equal.scalar());
}

TEST_F(Scaling, SscaleWithCrossoversUsesTheAssembledSpeakers)
{
    const int n = 512;
    const Array x = horzcat(resonance(n, 3, 0.05, 2.0), resonance(n, 4, 0.9, 1.0),
                            resonance(n, 3, 0.06, 6.0), resonance(n, 5, 0.8, 2.5));
    const Array Xov = matrix({{1, 0.5}, {0.5, -0.5}, {0.1, 0.2}}), ms(0.0);
    Array RealScale;
    const Array xs = mlfSscale(&RealScale, nullptr, &x, &rate, &ms, &Xov);
    const Array zero(0.0);
    const Array xf = mlfMakefull_int(nullptr, &xs, &Xov, &zero, &rate);
    for (int i = 1; i <= 2; ++i)
        EXPECT_NEAR(level(xf(all, i), row({400.0 / 48000, 12000.0 / 48000})), 1.0, 1e-9) << i;
}

Array banks(const std::vector<std::vector<Array>>& rows)
{
    // The first row sets the column count, so rows must not be empty and each row must be as long
    // as the first. Cell indices start at 1, vector indices at 0.
    Array b = cell(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j)
            b.content(static_cast<int>(i) + 1, static_cast<int>(j) + 1) = rows[i][j];
    return b;
}

TEST_F(Scaling, BankalignTables)
{
    const Array x_un =
        banks({{pulse(60, 10), pulse(60, 30, 0.5)}, {pulse(60, 25), pulse(60, 20, 0.5)}});
    Array delays;
    const Array y = mlfBankalign(&delays, &x_un, nullptr, nullptr);
    // The alignment filters peak in rows 10 and 25, so the earlier group waits 25 - 10 = 15
    // samples and the later one 0.
    EXPECT_TRUE(sameArray(delays, column({15, 0})));
    EXPECT_EQ(peakRow(y.content(1, 1)), 25);
    EXPECT_EQ(peakRow(y.content(1, 2)), 45); // kept its distance to the alignment filter
    EXPECT_EQ(peakRow(y.content(2, 1)), 25);
    EXPECT_EQ(y.content(1, 2).rows(), 60);
    struct Case
    {
        std::vector<double> z;
        std::vector<double> delays;
    };
    for (const Case& c : std::vector<Case>{{{2, 0}, {0, 0}}, {{0, 1}, {24, 0}}, {{0, 0}, {0, 0}}}) {
        SCOPED_TRACE(c.z[0] * 10 + c.z[1]);
        const Array z = column({c.z[0], c.z[1]});
        const Array out = mlfBankalign(&delays, &x_un, &z, nullptr);
        EXPECT_TRUE(sameArray(delays, column({c.delays[0], c.delays[1]})));
        for (int i = 1; i <= 2; ++i) {
            // A 0 in z leaves the filters of that group as they were, whatever delays reports: for
            // z = {0, 1} group 1 gets an entry of 24, yet its rows do not change.
            if (c.z[i - 1] != 0)
                continue;
            for (int j = 1; j <= 2; ++j)
                EXPECT_TRUE(sameArray(out.content(i, j), x_un.content(i, j)));
        }
    }
}

TEST_F(Scaling, BankalignExtendsFiltersOfDifferentLengths)
{
    const Array x_un = banks({{pulse(40, 10), pulse(70, 20)}, {pulse(50, 15), pulse(30, 5)}});
    const Array z = column({1, 1});
    Array delays;
    const Array y = mlfBankalign(&delays, &x_un, &z, nullptr);
    // The longest filter has 70 rows, and the others, of 40, 50 and 30, are extended to it. The
    // delays come from filter 1 of each group: 15 - 10 = 5 and 0.
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(y.content(k).rows(), 70) << k;
    EXPECT_TRUE(sameArray(delays, column({5, 0})));
}

TEST_F(Scaling, BankalignMessages)
{
    const Array x_un = banks({{pulse(40, 10), pulse(40, 20)}, {pulse(40, 15), pulse(40, 5)}});
    // z3 names filter 3 where a group has two, zOne has one entry for two groups, and zeroBank is
    // silent exactly where z11 points, at filter 1 of group 1.
    const Array text("noext"),
        z3 = column({3, 1}), zOne = column({1}),
        zeroBank = banks({{zeros(40, 1), pulse(40, 20)}, {pulse(40, 15), pulse(40, 5)}});
    const Array z11 = column({1, 1}), plain(1.0);
    EXPECT_EQ(messageOf([&] { mlfBankalign(nullptr, &x_un, &text, &text); }),
              "input arguments are invalid");
    EXPECT_EQ(messageOf([&] { mlfBankalign(nullptr, &x_un, &z11, &plain); }),
              "input arguments are invalid");
    EXPECT_EQ(messageOf([&] { mlfBankalign(nullptr, &x_un, &z3, nullptr); }),
              "Invalid values for forcing filter number");
    EXPECT_EQ(messageOf([&] { mlfBankalign(nullptr, &x_un, &zOne, nullptr); }),
              "Must select an alignment filter per-group");
    EXPECT_EQ(messageOf([&] { mlfBankalign(nullptr, &zeroBank, &z11, nullptr); }),
              "z values should point to non-zero data");
    const Array empty;
    EXPECT_EQ(messageOf([&] { mlfBankalign(nullptr, &empty, &z11, nullptr); }),
              "Input should be a cell");
    const Array matrixX = zeros(4, 2);
    EXPECT_EQ(messageOf([&] { mlfBankalign(nullptr, &matrixX, nullptr, nullptr); }),
              "Cell contents reference from a non-cell array object.");
    // "noext" warns; equal lengths still align
    const auto warnings = warningsOf([&] { mlfBankalign(nullptr, &x_un, &z11, &text); });
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings[0], "this will most likely fail - there are some problems");
}

// Two speakers of three drivers, every driver its own pulse, speaker 2 5 samples late, the
// driver given in column 3 inverted. Through alignspeakers, postprocess and makefull every
// column keeps its driver: a swap anywhere changes the assembled responses.
TEST_F(Scaling, ThreeWayStereoKeepsEveryDriversIdentity)
{
    const int n = 120;
    const Array x =
        horzcat(std::vector<Array>{pulse(n, 20, 1.0), pulse(n, 24, 0.6), pulse(n, 22, -0.8),
                                   pulse(n, 25, 1.0), pulse(n, 29, 0.6), pulse(n, 27, -0.8)});
    const Array two(2.0), three(3.0);
    Array d;
    const Array xc = mlfAlignspeakers(&d, &x, &two, nullptr);
    // The first speaker peaks in rows 20, 24 and 22, the second in 25, 29 and 27, so the earlier
    // one is delayed by 5 and the later one stays.
    EXPECT_TRUE(sameArray(d, row({5, 0})));
    EXPECT_TRUE(
        sameArray(xc(all, span(1, 3)), vertcat(zeros(5, 3), x(span(1, n - 5), span(1, 3)))));
    EXPECT_TRUE(sameArray(xc(all, span(4, 6)), x(all, span(4, 6))));

    // crossover position 1, 2, 3 filters of different shapes
    Array Xov = zeros(16, 3);
    for (int k = 1; k <= 16; ++k) {
        Xov(k, 1) = std::exp(-0.5 * k);
        Xov(k, 2) = (k == 1) ? 1.0 : 0.0;
        Xov(k, 3) = (k % 2 ? 1.0 : -1.0) * std::exp(-0.4 * k);
    }
    // the given order holds positions 1, 3, 2 of each speaker
    const Array arranged = mlfArrangesorder(&xc, &two, &three);
    const Array none, zero(0.0);
    Array Polarity;
    const Array filters =
        mlfPostprocess(nullptr, nullptr, &Polarity, nullptr, &arranged, &none, &none, &Xov, &zero);
    // Each filter takes the crossover shape of its position, the same for both speakers: c = 5
    // gives (5 - 1) % 3 + 1 = 2.
    for (int c = 1; c <= 6; ++c)
        EXPECT_TRUE(sameArray(filters(all, c), Xov(all, (c - 1) % 3 + 1) * Polarity.value(c))) << c;
    EXPECT_EQ(Polarity.value(2), -1.0); // the inverted driver, at position 2
    EXPECT_EQ(Polarity.value(5), -1.0);
    const Array ms(0.0);
    // mlfMakefull gets xc in its given order, not arranged, so the expected sum maps positions
    // back through given: position 2 of speaker 2 is column 3 + 3 = 6.
    const Array xf = mlfMakefull(&xc, &Xov, &ms, &rate);
    const int given[] = {1, 3, 2}; // the given column of each crossover position
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        // Convolving 120 rows with a filter of 16 gives 120 + 16 - 1 = 135 rows.
        Array expected = zeros(n + 15, 1);
        for (int p = 1; p <= 3; ++p)
            expected =
                expected + conv(xc(all, 3 * (i - 1) + given[p - 1]), filters(all, 3 * (i - 1) + p));
        EXPECT_TRUE(sameArray(xf(all, i), expected, 1e-12));
    }
}

} // namespace
