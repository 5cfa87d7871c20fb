/*
 * Tests two packers that trim filters to their significant samples and store the segments end to
 * end. The builders Filter, Response, Resamplers and CellOf make the input, and the wrappers
 * Fcompress and Zeffcompress collect the many output arguments in a struct. The tests follow the
 * same bookkeeping throughout: NNS holds a pair per filter, segment length first and then the
 * number of leading samples dropped, so filter k sits at 2k - 1 and 2k. When the result is too big
 * for fsize, the packers lower the trimming level, reported as MAXSNR, until it fits.
 */
#include "LibraryFixture.h"

#include <numrt/Ops.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using numrt::all;
using numrt::Array;
using numrt::span;

class Packing : public StartedLibrary
{
};

// A column of n zeros with the given samples (1-based rows) set.
Array Filter(int n, std::initializer_list<std::pair<int, double>> samples)
{
    Array x = numrt::zeros(n, 1);
    for (const auto& [row, value] : samples)
        x(row) = Array(value);
    return x;
}

// A decaying random impulse response of n taps.
Array Response(int n, unsigned seed, double peak = 0.9)
{
    // A fixed seed gives the same response on every call, so two calls with one seed differ only
    // by their peak. The normal distribution's sequence may vary between standard libraries, so
    // tests should not rely on particular sample values.
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss;
    std::vector<double> v(static_cast<std::size_t>(n));
    // The envelope falls by e^-12, to about 6e-6, over the n taps, which gives the trimming a
    // quiet tail to work on.
    for (int k = 0; k < n; ++k)
        v[static_cast<std::size_t>(k)] = gauss(random) * std::exp(-k / (n / 12.0));
    double m = 0;
    for (double s : v)
        m = std::max(m, std::fabs(s));
    // Rescales so that the largest magnitude is peak, whatever the random draw gave.
    for (double& s : v)
        s *= peak / m;
    return numrt::column(v);
}

struct Packed
{
    Array y, NNS, scale, svscale, MAXSNR, nclipscale, SMapping, resamplingvscale, NNh2, NNh160;
};

Packed Fcompress(const Array& x, const Array& hresamp, int banks, int filters, int version,
                 double fsize, const char* options = nullptr)
{
    Packed p;
    const Array b(static_cast<double>(banks)), f(static_cast<double>(filters)),
        v(static_cast<double>(version)), s(fsize);
    // Built even when there are no options, so that its address stays valid for the whole call;
    // the call itself then gets a null pointer.
    const Array o(options ? options : "");
    p.y = mlfFcompress(&p.NNS, &p.scale, &p.svscale, &p.MAXSNR, &p.nclipscale, &p.SMapping,
                       &p.resamplingvscale, &p.NNh2, &p.NNh160, &x, &hresamp, &b, &f, &v, &s,
                       options ? &o : nullptr);
    return p;
}

// Two synthetic resampling filters, h2 with a 3-sample onset.
Array Resamplers()
{
    Array h = numrt::zeros(100, 2);
    // 57 taps in rows 4 to 60 leave three zeros in front, the offset of 3 expected from NNh2
    // later.
    h(span(4, 60), 1) = Response(57, 11, 0.5);
    h(all, 2) = Response(100, 12, 0.8);
    return h;
}

// The list is read with the filter index running fastest, then the bank, then the page. With 4
// banks of 6, entry 6 (from 0) goes to (2, 1, 1) and entry 24 to (1, 1, 2). The list must hold at
// least banks * filters * pages entries.
Array CellOf(int banks, int filters, int pages, const std::vector<Array>& filtersInOrder)
{
    Array c = numrt::cell(Array(static_cast<double>(banks)), Array(static_cast<double>(filters)));
    int k = 0;
    for (int r = 1; r <= pages; ++r)
        for (int i = 1; i <= banks; ++i)
            for (int j = 1; j <= filters; ++j) {
                // Each filter is wrapped in a 1 by 1 cell, because assigning with parentheses
                // replaces a cell element by a cell. Filters of different lengths can then share
                // one array.
                Array cellValue = numrt::cell(Array(1.0), Array(1.0));
                cellValue.content(1) = filtersInOrder[static_cast<std::size_t>(k++)];
                c(i, j, r) = cellValue;
            }
    return c;
}

TEST_F(Packing, ZeronoiseTrimsToSegmentsOfWholeBlocks)
{
    // The last four cases all span 37 samples, 3 short of 40, and differ only in the room in
    // front: 10, 1, 3 and 2 samples. With 3 or more the segment grows backwards to 40; with fewer
    // it starts at the first significant sample and is cut to 32.
    const struct
    {
        int first, last; // significant samples, 1-based
        int D, L;        // expected segment
    } cases[] = {
        {5, 24, 4, 32},   // 20 significant samples: 32 from the first one
        {11, 50, 10, 40}, // already a multiple of 8
        {11, 47, 7, 40},  // widened backwards by 3
        {2, 38, 1, 32},   // no room before: the tail is cut to 32
        {4, 40, 0, 40},   // exactly the room needed before: widened to the filter's start
        {3, 39, 2, 32},   // one sample short of it: the tail is cut
    };
    // The two packers' local functions are one rule.
    for (const rindle::LocalId packer :
         {rindle::LocalId::fcompress_zeronoise, rindle::LocalId::zeffcompress_zeronoise})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << static_cast<int>(packer) << ": " << c.first << ".." << c.last);
            const Array x = Filter(64, {{c.first, 0.5}, {c.last, -0.25}});
            const Array slen(64.0), snr(140.0), size(4.0);
            // The filter matrix has one column while four filters are announced, and the lists
            // come back with four entries.
            const auto out = rindle::callLocal(packer, 2, {&x, &slen, &snr, &size});
            const Array& N = out[1];
            EXPECT_EQ(N.content(1).numel(), 4);
            EXPECT_EQ(N.content(1).value(1), c.D);
            EXPECT_EQ(N.content(2).value(1), c.L);
            const Array segment = out[0].content(1);
            ASSERT_EQ(segment.numel(), c.L);
            // Row r of the filter lies at r - D in the segment, both counted from 1: row 11 with D
            // = 7 is element 4.
            EXPECT_EQ(segment.value(c.first - c.D), 0.5);
            // Every significant tap kept is the filter's own.
            if (c.last - c.D <= c.L) {
                // Where the tail was cut the last sample is gone: row 38 with D = 1 would be
                // element 37 of 32, so it is not read.
                EXPECT_EQ(segment.value(c.last - c.D), -0.25);
            }
        }
    // Below the threshold everywhere; and the threshold moves with the level.
    const Array quiet = Filter(64, {{10, 0.005}});
    // 0.005 is about -46 dB, above a floor of -140 dB but below one of -40 dB (0.01). The floor is
    // measured from full scale, not from the filter's own peak, so a quiet filter can vanish
    // entirely.
    for (const auto& [snr, L] : {std::pair{140.0, 32}, std::pair{40.0, 0}}) {
        const Array slen(64.0), level(snr), size(1.0);
        const auto out = rindle::callLocal(rindle::LocalId::fcompress_zeronoise, 2,
                                           {&quiet, &slen, &level, &size});
        EXPECT_EQ(out[1].content(2).value(1), L) << snr;
        EXPECT_EQ(out[0].content(1).numel(), L);
    }
}

TEST_F(Packing, Layout5MapsIdenticalFiltersToTheFirstCopy)
{
    const Array same = Response(256, 3);
    std::vector<Array> filters(24, same);
    const Array x = CellOf(4, 6, 1, filters);
    const Packed p = Fcompress(x, Resamplers(), 4, 6, 5, 1e6);
    ASSERT_EQ(p.SMapping.numel(), 24);
    for (int k = 1; k <= 24; ++k)
        EXPECT_EQ(p.SMapping.value(k), 1) << k;
    ASSERT_EQ(p.NNS.numel(), 96);
    const int L1 = static_cast<int>(p.NNS.value(1));
    EXPECT_GT(L1, 0);
    // The 23 copies and the 24 unused places all store nothing: length and offset are zero.
    for (int k = 2; k <= 48; ++k) {
        EXPECT_EQ(p.NNS.value(2 * k - 1), 0) << k;
        EXPECT_EQ(p.NNS.value(2 * k), 0) << k;
    }
    // A copy keeps the scale of the filter it maps to, while places without a filter get zero.
    ASSERT_EQ(p.svscale.numel(), 48);
    for (int k = 1; k <= 24; ++k)
        EXPECT_EQ(p.svscale.value(k), p.svscale.value(1)) << k;
    for (int k = 25; k <= 48; ++k)
        EXPECT_EQ(p.svscale.value(k), 0) << k;
    // y: filter 1's segment, then h2 and h160.
    EXPECT_EQ(p.y.numel(), L1 + p.NNh2.value(2) + p.NNh160.value(2));
    EXPECT_EQ(p.NNh2.value(1), 3);
    EXPECT_EQ(static_cast<int>(p.NNh2.value(2)) % 8, 0);
    EXPECT_EQ(p.NNh160.value(2), 104); // 100 rows rounded up to whole blocks of 8
    EXPECT_EQ(p.resamplingvscale.numel(), 2);
}

TEST_F(Packing, SegmentLengthsAreZeroOrWholeBlocksOfAtLeast32)
{
    // Seven of the 48 filters are silent, the first at k = 3, and the others shrink from 300 to
    // 159 taps, so many lengths go through the rounding.
    std::vector<Array> filters;
    for (int k = 0; k < 48; ++k)
        filters.push_back(k % 7 == 3 ? numrt::zeros(300, 1) : Response(300 - 3 * k, 100 + k));
    const Array x = CellOf(4, 6, 2, filters);
    const Packed p = Fcompress(x, Array(), 4, 6, 4, 1e6);
    ASSERT_EQ(p.NNS.numel(), 96);
    int total = 0;
    for (int k = 1; k <= 48; ++k) {
        const int L = static_cast<int>(p.NNS.value(2 * k - 1));
        EXPECT_TRUE(L == 0 || (L >= 32 && L % 8 == 0)) << k << ": " << L;
        total += L;
    }
    EXPECT_EQ(p.y.numel(), total);
    EXPECT_EQ(p.MAXSNR.scalar(), 140);
    // Filter order for pages: the page is outermost; silent filters store nothing.
    EXPECT_EQ(p.NNS.value(2 * 4 - 1), 0);
    EXPECT_EQ(p.nclipscale.numel(), 4);
    // Silent filters are included: they store no samples but still carry a positive scale.
    for (int k = 1; k <= 48; ++k)
        EXPECT_GT(p.svscale.value(k), 0);
    EXPECT_EQ(p.resamplingvscale.scalar(), 0);
    EXPECT_TRUE(isTrue(p.NNh2 == 0));
}

// The first run has ample room and shows the lengths at the top level, from which the exact size
// is worked out. Each stored sample takes 2 bytes and each of the two filters 8 more, so two
// segments of 512 would need (128 + 16384) / 8 = 2064 bytes.
TEST_F(Packing, SearchStopsAtTheFirstLevelThatFitsStrictly)
{
    const Array x = numrt::horzcat(Response(512, 21), Response(512, 22));
    const Packed loose = Fcompress(x, Array(), 1, 2, 4, 1e9);
    ASSERT_EQ(loose.MAXSNR.scalar(), 140);
    double length = 0;
    for (int k = 1; k <= 2; ++k)
        length += loose.NNS.value(2 * k - 1);
    const double bytes140 = (64.0 * 2 + 16 * length) / 8;
    // Exactly that size does not fit (strictly less is asked); one byte more does.
    EXPECT_EQ(Fcompress(x, Array(), 1, 2, 4, bytes140 + 1).MAXSNR.scalar(), 140);
    EXPECT_LT(Fcompress(x, Array(), 1, 2, 4, bytes140).MAXSNR.scalar(), 140);
    // Nothing fits: the 40 dB trimming without an error.
    EXPECT_EQ(Fcompress(x, Array(), 1, 2, 4, 1).MAXSNR.scalar(), 40);
}

TEST_F(Packing, NormalisesByThePeakUnlessAsked)
{
    Array x = numrt::horzcat(Response(64, 31, 4.0), Response(64, 32, 0.5));
    const Packed scaled = Fcompress(x, Array(), 1, 2, 3, 1e6);
    EXPECT_NEAR(scaled.scale.scalar(), 4.0, 1e-12);
    // The clip figure is the sum of magnitudes of column 1 after normalising, the highest output a
    // full-scale input could cause.
    EXPECT_NEAR(scaled.nclipscale.scalar(), numrt::sum(numrt::abs(x(all, 1))).scalar() / 4, 1e-12);
    const Packed kept = Fcompress(x, Array(), 1, 2, 3, 1e6, "noscale");
    EXPECT_EQ(kept.scale.scalar(), 1.0);
    // A peak below 1 is not scaled up: with 0.5 the scale stays 1.
    const Array small = numrt::horzcat(Response(64, 31, 0.5), Response(64, 32, 0.25));
    EXPECT_EQ(Fcompress(small, Array(), 1, 2, 3, 1e6).scale.scalar(), 1.0);
}

TEST_F(Packing, Layout2PacksWithUnitScales)
{
    const Array x = numrt::horzcat(Response(128, 41), Response(128, 42));
    const Packed p = Fcompress(x, Array(), 4, 6, 2, 1e6);
    ASSERT_EQ(p.svscale.numel(), 48);
    EXPECT_TRUE(isTrue(p.svscale == 1));
    EXPECT_EQ(p.NNS.numel(), 96);
    // Stored values are the normalised taps themselves.
    const int L = static_cast<int>(p.NNS.value(1)), D = static_cast<int>(p.NNS.value(2));
    // The D leading samples were dropped, so the first stored value is tap D + 1, counted from 1.
    EXPECT_EQ(p.y.value(1), x.value(D + 1) / p.scale.scalar());
    EXPECT_GT(L, 0);
}

TEST_F(Packing, ErrorsNameTheirCause)
{
    const Array good = Response(64, 1);
    Array nan = good;
    nan(5) = Array(std::nan(""));
    // Layout 5 needs the resampling filters, so empty ones are an error there, though layout 4
    // accepts them. 31 taps is one short of the minimum.
    const struct
    {
        Array x;
        int version;
        Array fsize;
        Array hresamp;
        const char* message;
    } cases[] = {
        {good, 6, Array(1e6), Array(), "Version is not currently supported"},
        {good, 4, Array("big"), Array(), "fsize should be a number"},
        {nan, 4, Array(1e6), Array(), "Input data is invalid"},
        {CellOf(1, 1, 1, {nan}), 5, Array(1e6), Resamplers(), "Input data is invalid"},
        {Response(31, 2), 4, Array(1e6), Array(), "minimum length filters is 32 samples"},
        {good, 5, Array(1e6), Array(), "resampling filters are empty"},
        {numrt::zeros(64, 1) + Array(1e6), 2, Array(1e6), Array(), "Problem in scaling routine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // With noscale the constant 1e6 is not brought down to 1, which is how the last case
        // reaches the scaling error.
        const Array b(1.0), f(1.0), v(static_cast<double>(c.version)), o("noscale");
        const numrt::Error e = errorOf([&] {
            mlfFcompress(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, &c.x, &c.hresamp, &b, &f, &v, &c.fsize, &o);
        });
        EXPECT_EQ(e.message(), c.message);
        EXPECT_NE(std::string(e.what()).find("fcompress"), std::string::npos);
    }
}

// zeffcompress: the partner's packing.
struct ZefPacked
{
    Array y, NNS, scale, svscale, MAXSNR, nclipscale, SMapping;
};

// This packer takes no resampling filters, and the options are left out by the null pointer at the
// end of the call.
ZefPacked Zeffcompress(const Array& x, int banks, int filters, int version, double fsize)
{
    ZefPacked p;
    const Array b(static_cast<double>(banks)), f(static_cast<double>(filters)),
        v(static_cast<double>(version)), s(fsize);
    p.y = mlfZeffcompress(&p.NNS, &p.scale, &p.svscale, &p.MAXSNR, &p.nclipscale, &p.SMapping, &x,
                          &b, &f, &v, &s, nullptr);
    return p;
}

TEST_F(Packing, PartnerPackingDefaultsAndLevels)
{
    std::vector<Array> columns;
    for (int k = 0; k < 24; ++k)
        columns.push_back(Response(96, 200 + k, 0.3));
    Array x24 = columns[0];
    for (int k = 1; k < 24; ++k)
        x24 = numrt::horzcat(x24, columns[static_cast<std::size_t>(k)]);
    const ZefPacked p = Zeffcompress(x24, 4, 6, 2, 1e6);
    EXPECT_EQ(p.nclipscale.numel(), 4);
    EXPECT_EQ(p.MAXSNR.scalar(), 800);
    // The scale is the peak itself even though it is below 1, about 0.3; the other packer would
    // have kept 1 here. The comparison is exact.
    EXPECT_NEAR(p.scale.scalar(), numrt::max(numrt::abs(x24(all))).scalar(), 0);
    EXPECT_EQ(p.svscale.numel(), 48);
    EXPECT_EQ(p.NNS.numel(), 96);

    // Twelve columns are half of the announced 4 by 6, and the clip figure then comes back as one
    // value instead of four.
    const Array x12 = x24(all, span(1, 12));
    EXPECT_EQ(Zeffcompress(x12, 4, 6, 2, 1e6).nclipscale.numel(), 1);

    // Versions 1 and 2 pack alike; 3 is refused.
    const ZefPacked v1 = Zeffcompress(x24, 4, 6, 1, 1e6);
    EXPECT_TRUE(isTrue(v1.y == p.y));
    EXPECT_TRUE(isTrue(v1.NNS == p.NNS));
    // Version 3 is accepted by Fcompress above but not by this packer.
    const Array b(4.0), f(6.0), v3(3.0), s(1e6);
    EXPECT_EQ(errorOf([&] {
                  mlfZeffcompress(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &x24, &b,
                                  &f, &v3, &s, nullptr);
              }).message(),
              "Version is not currently supported");

    // At 800 dB a filter is kept from its first to its last non-negligible sample.
    const Array spread =
        numrt::horzcat(Filter(128, {{11, 1e-30}, {100, 0.5}}), Filter(128, {{1, 0.5}}));
    // 1e-30 is -600 dB, still above the floor of -800 dB, so row 11 counts as the first
    // significant sample.
    const ZefPacked wide = Zeffcompress(spread, 1, 2, 2, 1e6);
    EXPECT_EQ(wide.NNS.value(2), 4);  // D: 10, less the 6 samples of widening
    EXPECT_EQ(wide.NNS.value(1), 96); // L: 90 widened backwards to whole blocks
}

// The same size rule as for the other packer, but the search starts at 800. A limit of 1 byte
// cannot be met, since the two filters alone take 16, and the lowest level, 40, is returned
// without an error.
TEST_F(Packing, PartnerSearchStopsAtTheFirstLevelThatFitsStrictly)
{
    const Array x = numrt::horzcat(Response(512, 31), Response(512, 32));
    const ZefPacked loose = Zeffcompress(x, 1, 2, 2, 1e9);
    ASSERT_EQ(loose.MAXSNR.scalar(), 800);
    double length = 0;
    for (int k = 1; k <= 2; ++k)
        length += loose.NNS.value(2 * k - 1);
    const double bytes800 = (64.0 * 2 + 16 * length) / 8;
    // A trimming that fills the flash exactly does not fit; one byte more room and it does.
    EXPECT_EQ(Zeffcompress(x, 1, 2, 2, bytes800 + 1).MAXSNR.scalar(), 800);
    EXPECT_LT(Zeffcompress(x, 1, 2, 2, bytes800).MAXSNR.scalar(), 800);
    EXPECT_EQ(Zeffcompress(x, 1, 2, 2, 1).MAXSNR.scalar(), 40);
}

// The third column repeats the first, so it maps to 1 and its length, NNS element 2 * 3 - 1 = 5,
// is zero. Its scale is still filled in.
TEST_F(Packing, PartnerDuplicatesAreMappedInEveryVersion)
{
    const Array r = Response(64, 5, 0.4);
    const Array x = numrt::horzcat(numrt::horzcat(r, Response(64, 6, 0.4)), r);
    const ZefPacked p = Zeffcompress(x, 1, 3, 1, 1e6);
    EXPECT_EQ(p.SMapping.value(3), 1);
    EXPECT_EQ(p.NNS.value(5), 0);
    EXPECT_EQ(p.svscale.value(3), p.svscale.value(1));
}

} // namespace
