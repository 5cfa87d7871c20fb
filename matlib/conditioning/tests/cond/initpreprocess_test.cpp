// The pre-processing record "InitPreProcessV2.2": its layout element by element, the band and
// FFT lengths, the driver order, and the messages.

#include "ArrayChecks.h"
#include "CondSignals.h"
#include "LibraryFixture.h"

#include <numrt/Numrt.h>

using namespace numrt;

namespace {

using InitPreprocess = StartedLibrary;

// Calls mlfInitpreprocess on small synthetic inputs and reads the returned record by its 1-based
// positions. prepare() gathers the padded responses, the record and the error output in one
// struct, and column1000() supplies the usual single-driver input. Band and FFT lengths are
// checked against literal tables, while the bands and cepstra are recomputed with mlfOctavesplit
// and mlfCceps from the record's own filter, so these tests depend on those routines as well. The
// later tests vary the flags, the driver count and the input length, and end with the refused
// inputs.
struct Prepared
{
    Array x_ppinit, ppinfo, err;
};

Prepared prepare(const Array& x, double speakers, const Array* flags = nullptr)
{
    Prepared p;
    const Array S(speakers);
    // A null flags pointer leaves the argument out, which is not the same as passing an empty
    // Array: the empty one is refused in the Messages test.
    p.x_ppinit = mlfInitpreprocess(&p.ppinfo, &p.err, &x, &S, flags);
    return p;
}

Array column1000()
{
    return condtest::decayingTones(1000);
}

// A 1xD cell of 1x10 cells.
void expectPerBand(const Array& element, int D)
{
    // An ASSERT failing in a helper returns from the helper alone, and the calling test carries
    // on. The shape is asserted before the loop so that content(i) is not read from an element of
    // another kind or size.
    ASSERT_TRUE(element.isCell());
    ASSERT_EQ(element.rows(), 1);
    ASSERT_EQ(element.cols(), D);
    for (int i = 1; i <= D; ++i) {
        ASSERT_TRUE(element.content(i).isCell());
        EXPECT_EQ(element.content(i).rows(), 1);
        EXPECT_EQ(element.content(i).cols(), 10);
    }
}

TEST_F(InitPreprocess, RecordLayoutOfOneDriver)
{
    const Array x = column1000();
    const Prepared p = prepare(x, 1);
    const Array& r = p.ppinfo;
    ASSERT_TRUE(r.isCell());
    ASSERT_EQ(r.rows(), 1);
    ASSERT_EQ(r.cols(), 15);
    EXPECT_TRUE(r.content(1).isChar());
    EXPECT_EQ(r.content(1).toString(), "InitPreProcessV2.2");
    // These six elements are nested driver by driver and then band by band; the others are read
    // directly or have a shape of their own.
    for (int e : {2, 3, 4, 7, 14, 15}) {
        SCOPED_TRACE(e);
        expectPerBand(r.content(e), 1);
    }
    EXPECT_TRUE(sameArray(r.content(5), Array(512.0)));
    ASSERT_TRUE(r.content(6).isCell());
    ASSERT_EQ(r.content(6).numel(), 1);
    EXPECT_TRUE(sameArray(r.content(6).content(1), colon(1.0, 10.0)));
    EXPECT_TRUE(sameArray(r.content(8), zeros(2048, 1)));
    EXPECT_TRUE(sameArray(r.content(9), Array(1.0)));
    EXPECT_TRUE(sameArray(r.content(10), Array(1.0)));
    ASSERT_TRUE(r.content(11).isCell());
    EXPECT_EQ(r.content(11).numel(), 6);
    EXPECT_TRUE(sameArray(r.content(12), Array(2048.0)));
    // Without flags the record holds {0, 1}: no minimum phase, drivers rearranged. The other tests
    // set one of the two and find it again here.
    EXPECT_TRUE(sameArray(r.content(13), row({0, 1})));
    EXPECT_TRUE(sameArray(p.err, Array(0.0)));

    // Bands, their lengths, cepstra (lx points) and delays, driver by driver and band by band.
    const int len[] = {2589, 2589, 1324, 691, 375, 217, 138, 98, 78, 68};
    // Each cepstrum length is the next power of two at or above the band length: 2589 gives 4096,
    // 138 gives 256, 98 gives 128.
    const int lx[] = {4096, 4096, 2048, 1024, 512, 256, 256, 128, 128, 128};
    const Array lp = r.content(11).content(1), M(10.0);
    // The bands are taken from the responses behind 512 zeros, the count in element 5. That makes
    // 512 + 2048 = 2560 samples, and the split's 29 leading zeros bring band 1 to 2589.
    const Array padded = vertcat(zeros(512, 1), p.x_ppinit);
    const Array bands = mlfOctavesplit(nullptr, &padded, &lp, &M);
    for (int j = 1; j <= 10; ++j) {
        SCOPED_TRACE(j);
        const Array& s = r.content(2).content(1).content(j);
        EXPECT_TRUE(sameArray(s, bands.content(j)));
        EXPECT_TRUE(sameArray(r.content(7).content(1).content(j), Array(double(len[j - 1]))));
        EXPECT_EQ(s.numel(), len[j - 1]);
        const Array& cep = r.content(3).content(1).content(j);
        EXPECT_EQ(cep.numel(), lx[j - 1]);
        EXPECT_EQ(cep.cols(), 1);
        const Array n(static_cast<double>(lx[j - 1]));
        Array nd;
        // The cepstrum is recomputed from the stored band at the same FFT length, so both it and
        // the delay must match without a tolerance.
        EXPECT_TRUE(sameArray(cep, mlfCceps(&nd, nullptr, &s, &n)));
        EXPECT_TRUE(sameArray(r.content(4).content(1).content(j), nd));
        // Elements 14 and 15 keep their cell structure without the minimum-phase flag, but their
        // band entries stay empty.
        EXPECT_TRUE(r.content(14).content(1).content(j).isEmpty());
        EXPECT_TRUE(r.content(15).content(1).content(j).isEmpty());
    }
    EXPECT_TRUE(sameArray(p.x_ppinit, vertcat(x, zeros(1048, 1))));
}

TEST_F(InitPreprocess, MinimumPhaseRecord)
{
    // A single flag sets the first entry only; the second keeps its default of 1, so the record
    // holds {1, 1}.
    const Array flags(1.0);
    const Prepared p = prepare(column1000(), 1, &flags);
    const Array& r = p.ppinfo;
    EXPECT_TRUE(sameArray(r.content(5), Array(0.0)));
    EXPECT_TRUE(sameArray(r.content(13), row({1, 1})));
    // No zeros are put in front here, since element 5 is 0: band 1 has 2048 + 29 = 2077 samples,
    // and the bands below it shrink accordingly.
    const int len[] = {2077, 2077, 1068, 563, 311, 185, 122, 90, 74, 66};
    // The lengths are twice the next power of two: 2077 goes to 4096 and then 8192, 66 to 128 and
    // then 256.
    const int lx[] = {8192, 8192, 4096, 2048, 1024, 512, 256, 256, 256, 256};
    for (int j = 1; j <= 10; ++j) {
        SCOPED_TRACE(j);
        EXPECT_TRUE(sameArray(r.content(7).content(1).content(j), Array(double(len[j - 1]))));
        EXPECT_EQ(r.content(3).content(1).content(j).numel(), lx[j - 1]);
        const Array& phase = r.content(14).content(1).content(j);
        ASSERT_EQ(phase.numel(), lx[j - 1]);
        // The middle entry of an even-length phase is lx / 2 + 1, and the phase is odd about it.
        // With 256 points the middle is 129 and k runs to 127, pairing entry 256 with entry 2;
        // entry 1 has no partner and is left out.
        const int h = lx[j - 1] / 2 + 1;
        for (int k = 1; k < lx[j - 1] / 2; ++k)
            ASSERT_EQ(phase.value(h + k), -phase.value(h - k)) << k;
        const Array& minimum = r.content(15).content(1).content(j);
        ASSERT_EQ(minimum.numel(), lx[j - 1]);
        // The minimum-phase band has the band's magnitude.
        const Array& s = r.content(2).content(1).content(j);
        const Array n(static_cast<double>(lx[j - 1]));
        // The bound is relative to the spectrum's peak, so weak bins are not held to a relative
        // error of their own.
        EXPECT_LE(condtest::peakOf(abs(fft(minimum)) - abs(fft(s, n))),
                  1e-9 * condtest::peakOf(abs(fft(s, n))));
    }
}

TEST_F(InitPreprocess, DriverOrderAndFlags)
{
    Array x = zeros(100, 6);
    // Each column gets its own value in its own row, so a column that ends up in the wrong place
    // cannot pass for another.
    for (int c = 1; c <= 6; ++c)
        x(c * 7, c) = c;
    const Prepared arranged = prepare(x, 2);
    // Six columns over two speakers make three drivers each. Within each speaker the second and
    // third change places, so columns 4, 5, 6 become 4, 6, 5.
    const int order[] = {1, 3, 2, 4, 6, 5};
    for (int c = 1; c <= 6; ++c) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(
            sameArray(Array(arranged.x_ppinit(span(1, 100), c)), Array(x(all, order[c - 1]))));
    }
    EXPECT_TRUE(sameArray(arranged.ppinfo.content(10), Array(3.0)));
    EXPECT_TRUE(sameArray(arranged.ppinfo.content(9), Array(2.0)));
    for (int e : {2, 3, 4, 7, 14, 15})
        expectPerBand(arranged.ppinfo.content(e), 6);
    EXPECT_EQ(arranged.ppinfo.content(6).numel(), 6);
    EXPECT_TRUE(sameArray(arranged.ppinfo.content(8), zeros(128, 6)));
    EXPECT_EQ(arranged.x_ppinit.rows(), 128);

    const Array keep = row({0, 0});
    const Prepared caller = prepare(x, 2, &keep);
    EXPECT_TRUE(sameArray(caller.x_ppinit, vertcat(x, zeros(28, 6))));
    EXPECT_TRUE(sameArray(caller.ppinfo.content(13), row({0, 0})));
}

TEST_F(InitPreprocess, LengthIsAPowerOfTwo)
{
    struct Case
    {
        int samples, MLength;
    };
    // The expected lengths fit the smallest power of two that holds 1.1 times the samples: 116
    // gives 127.6 and stays at 128, 117 gives 128.7 and goes to 256. For the same reason 1000
    // samples need 2048 rather than 1024.
    for (const Case& c :
         {Case{1000, 2048}, Case{100, 128}, Case{116, 128}, Case{117, 256}, Case{400, 512}}) {
        SCOPED_TRACE(c.samples);
        const Prepared p = prepare(condtest::decayingTones(c.samples), 1);
        EXPECT_EQ(p.x_ppinit.rows(), c.MLength);
        EXPECT_TRUE(sameArray(p.ppinfo.content(12), Array(double(c.MLength))));
        EXPECT_TRUE(sameArray(p.ppinfo.content(8), zeros(c.MLength, 1)));
        // For these lengths the integer division gives exactly a quarter: (128 + 3) / 4 is 32.
        EXPECT_TRUE(sameArray(p.ppinfo.content(5), Array(double((c.MLength + 3) / 4))));
    }
}

TEST_F(InitPreprocess, Messages)
{
    // Five columns cannot be shared equally between two speakers. With one speaker the same input
    // is five drivers per speaker, which the last check uses.
    const Array x = zeros(50, 5);
    EXPECT_EQ(messageOf([&] { prepare(x, 2); }), "Invalid number of speakers");
    EXPECT_EQ(messageOf([&] { prepare(zeros(50, 2), 1.5); }), "SPEAKER should be an integer");
    Array withNan = zeros(50, 2);
    withNan(17, 2) = NAN;
    EXPECT_EQ(messageOf([&] { prepare(withNan, 1); }), "Input data is invalid");
    // No speakers (or fewer) cannot share out the drivers.
    EXPECT_EQ(messageOf([&] { prepare(zeros(50, 2), 0); }), "Invalid number of speakers");
    EXPECT_EQ(messageOf([&] { prepare(zeros(50, 2), -2); }), "Invalid number of speakers");
    const Array empty;
    // Only the presence of some message is required here; its wording is left open.
    EXPECT_NE(messageOf([&] { prepare(zeros(50, 2), 1, &empty); }), "");
    const Array S(1.0);
    EXPECT_EQ(messageOf([&] { mlfInitpreprocess(nullptr, nullptr, &x, nullptr, nullptr); }),
              "Not enough input arguments.");
    EXPECT_EQ(messageOf([&] { mlfInitpreprocess(nullptr, nullptr, &x, &S, nullptr); }),
              "Currently no convention for drivers>3. WOW, we're doing that now?");
}

} // namespace
