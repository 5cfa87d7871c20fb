// Smoothing and de-reverberation from the pre-processing record: the three lifters at three
// smoothness values against the reference script, the minimum-phase path, the smoothness
// conversion, and the messages.

#include "ArrayChecks.h"
#include "CondSignals.h"
#include "LibraryFixture.h"

#include <numrt/Numrt.h>

#include <map>
#include <string>

using namespace numrt;

namespace {

// Runs mlfPreprocess on two prepared drivers and compares the smoothed responses with values read
// from a text file. SetUp() prepares the responses and the record once per test with one speaker
// and default flags; run() then varies the method, the smoothness and, if asked, the record. Tests
// that need other flags or drivers make their own pair, since the responses and the record must
// come from the same call. Other tests check properties that need no stored data, such as
// case-blind method names or the order of the argument checks.
class Preprocess : public StartedLibrary
{
protected:
    static const std::map<std::string, Array>& reference()
    {
        // The static local reads the file on first use and keeps it for the tests that follow, so
        // the map must stay read-only.
        static const auto data = readReference(SORVAN_TEST_DATA_DIR "/cond_preprocess.txt");
        return data;
    }
    void SetUp() override
    {
        // The base fixture comes first, because the calls below already use the library.
        StartedLibrary::SetUp();
        x = condtest::twoDrivers();
        const Array S(1.0);
        x_ppinit = mlfInitpreprocess(&ppinfo, nullptr, &x, &S, nullptr);
    }
    Array run(const Array& method, double smoothness, const Array* record = nullptr) const
    {
        const Array S(smoothness);
        // Without a record of its own a test gets the fixture's; the error output is not
        // requested.
        return mlfPreprocess(nullptr, &x_ppinit, record ? record : &ppinfo, &method, &S);
    }

    Array x, x_ppinit, ppinfo;
};

TEST_F(Preprocess, AgainstTheReferenceScript)
{
    for (const char* method : {"sinc", "cheby", "rcos"}) {
        // Whole tenths keep the key exact: 5 gives the name "sinc_5" and the smoothness 0.5, while
        // 10 gives "sinc_10" and the upper limit 1.0.
        for (int tenths : {1, 5, 10}) {
            const std::string name = std::string(method) + "_" + std::to_string(tenths);
            SCOPED_TRACE(name);
            const Array y = run(Array(method), tenths / 10.0);
            // A missing key ends the test with a plain failure before at() can throw.
            ASSERT_TRUE(reference().count(name));
            EXPECT_TRUE(sameArray(y, reference().at(name), 1e-9));
        }
    }
}

TEST_F(Preprocess, MinimumPhaseAgainstTheReferenceScript)
{
    // The first flag asks for minimum phase, the second keeps the usual driver rearrangement.
    const Array flags = row({1, 1}), S(1.0);
    Array record;
    const Array prepared = mlfInitpreprocess(&record, nullptr, &x, &S, &flags);
    // The path is element 14, driver 1, band 3. Checking the phase before the smoothed result
    // tells a preparation error from a smoothing one.
    EXPECT_TRUE(sameArray(record.content(14).content(1).content(3),
                          reference().at("minph_phase_1_3"), 1e-9));
    const Array method("cheby"), half(0.5);
    const Array y = mlfPreprocess(nullptr, &prepared, &record, &method, &half);
    EXPECT_TRUE(sameArray(y, reference().at("minph_cheby_5"), 1e-9));
}

TEST_F(Preprocess, BandCepstraOfTheRecord)
{
    // The indices are driver 2 and band 4, as in the keys; the delay in element 4 is compared
    // without a tolerance.
    EXPECT_TRUE(
        sameArray(ppinfo.content(3).content(2).content(4), reference().at("cep_2_4"), 1e-9));
    EXPECT_TRUE(sameArray(ppinfo.content(4).content(2).content(4), reference().at("nd_2_4")));
}

// The reference script's re-forming of a ten-band split steps its delay through these values.
TEST_F(Preprocess, ReformingDelaysOfTheReference)
{
    const Array& delays = reference().at("form_delays");
    ASSERT_EQ(delays.numel(), 9);
    // Each value is twice the one before plus 114: 2 * 58 + 114 = 230, then 574, then 1262. Ten
    // bands take nine such steps.
    const double first[] = {58, 230, 574, 1262};
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(delays.value(k), first[k - 1]);
}

TEST_F(Preprocess, ZeroSmoothnessReturnsThePreparedResponses)
{
    // With zero smoothness neither the record's tag nor the method name matters, so a mismatched
    // tag and a made-up method both pass.
    Array wrongTag = ppinfo;
    wrongTag.content(1) = Array("InitPreProcessV2.1");
    for (const Array* record : {&ppinfo, &wrongTag}) {
        EXPECT_TRUE(sameArray(run(Array("anything"), 0, record), x_ppinit));
        // An empty smoothness counts as zero, unlike an omitted one, which is an error in the
        // Messages test.
        const Array method("sinc"), empty;
        EXPECT_TRUE(
            sameArray(mlfPreprocess(nullptr, &x_ppinit, record, &method, &empty), x_ppinit));
    }
    // Three drivers come back in the caller's order, smoothed or not.
    Array three = zeros(100, 3);
    // Each column has its own scale and offset, so swapped drivers would show.
    for (int c = 1; c <= 3; ++c)
        three(all, c) = condtest::decayingTones(100) * Array(double(c)) + Array(double(c) / 10);
    const Array S(1.0);
    Array record;
    const Array prepared = mlfInitpreprocess(&record, nullptr, &three, &S, nullptr);
    const Array zero(0.0), method("cheby"), some(0.3);
    // Preparation swaps drivers 2 and 3, so the caller's order comes back only if it is undone on
    // this early return too. The 28 zeros are the padding from 100 to 128 rows.
    EXPECT_TRUE(sameArray(mlfPreprocess(nullptr, &prepared, &record, &method, &zero),
                          vertcat(three, zeros(28, 3))));
    const Array y = mlfPreprocess(nullptr, &prepared, &record, &method, &some);
    // Each driver must come out as if processed alone. A single driver has nothing to reorder,
    // which makes it a fair comparison for all three positions.
    for (int c = 1; c <= 3; ++c) {
        SCOPED_TRACE(c);
        const Array alone = three(all, c);
        Array aloneRecord;
        const Array alonePrepared = mlfInitpreprocess(&aloneRecord, nullptr, &alone, &S, nullptr);
        EXPECT_TRUE(sameArray(Array(y(all, c)),
                              mlfPreprocess(nullptr, &alonePrepared, &aloneRecord, &method, &some),
                              1e-12));
    }
}

TEST_F(Preprocess, OutputSizeAndErr)
{
    // The start value of 5 makes sure that the 0 below was really written by the call.
    Array err(5.0);
    const Array method("RCOS"), S(0.5);
    const Array y = mlfPreprocess(&err, &x_ppinit, &ppinfo, &method, &S);
    EXPECT_EQ(y.rows(), 512);
    EXPECT_EQ(y.cols(), 2);
    EXPECT_TRUE(sameArray(err, Array(0.0)));
}

TEST_F(Preprocess, MethodNamesInAnyCase)
{
    EXPECT_TRUE(sameArray(run(Array("CHEBY"), 0.5), run(Array("cheby"), 0.5)));
    EXPECT_TRUE(sameArray(run(Array("Sinc"), 0.5), run(Array("sinc"), 0.5)));
    EXPECT_TRUE(sameArray(run(Array("rCoS"), 0.5), run(Array("rcos"), 0.5)));
}

// With "sinc", every smoothness up to 0.4502 uses the smallest window size, 20.
TEST_F(Preprocess, SincWindowSizeFloor)
{
    // These must be identical, not just close, since they use the same window. The 0.8 check shows
    // that smoothness does take effect above the limit.
    const Array low = run(Array("sinc"), 0.01);
    EXPECT_TRUE(sameArray(run(Array("sinc"), 0.3), low));
    EXPECT_TRUE(sameArray(run(Array("sinc"), 0.45), low));
    EXPECT_FALSE(sameArray(run(Array("sinc"), 0.8), low));
}

TEST_F(Preprocess, ConvertSmoothness)
{
    struct Case
    {
        double S, converted;
    };
    // The curve is steep near zero: 0.01 already gives 0.4584, while 0 stays 0.
    for (const Case& c :
         {Case{0, 0}, Case{0.01, 0.4584}, Case{0.1, 0.7248}, Case{0.5, 0.9122}, Case{1, 0.993}}) {
        SCOPED_TRACE(c.S);
        const Array S(c.S);
        const auto out = rindle::callLocal(rindle::LocalId::preprocess_ConvertSmoothness, 1, {&S});
        // The bound is half a unit of the fourth decimal, the precision of the expected values.
        EXPECT_NEAR(out.at(0).scalar(), c.converted, 5e-5);
    }
}

TEST_F(Preprocess, Messages)
{
    Array wrongTag = ppinfo;
    wrongTag.content(1) = Array("InitPreProcessV2.1");
    EXPECT_EQ(messageOf([&] { run(Array("cheby"), 0.5, &wrongTag); }),
              "Dont have matching InitPreProcess");
    // One value below and one above the range; 0 and 1 themselves are accepted in the tests above.
    for (double bad : {-0.1, 1.5})
        EXPECT_EQ(messageOf([&] { run(Array("cheby"), bad); }),
                  "Smoothness value should be between 0 and 1");
    EXPECT_EQ(messageOf([&] { run(Array("chebby"), 0.5); }), "Unknown window option");
    // The tag is checked before the smoothness, the smoothness before the method.
    EXPECT_EQ(messageOf([&] { run(Array("chebby"), 1.5, &wrongTag); }),
              "Dont have matching InitPreProcess");
    EXPECT_EQ(messageOf([&] { run(Array("chebby"), 1.5); }),
              "Smoothness value should be between 0 and 1");
    const Array method("cheby");
    EXPECT_EQ(messageOf([&] { mlfPreprocess(nullptr, &x_ppinit, &ppinfo, &method, nullptr); }),
              "Not enough input arguments.");
    // A record that cannot be read by position fails in the indexing.
    const Array shortRecord = cell(1, 5);
    EXPECT_NE(messageOf([&] { run(method, 0.5, &shortRecord); }), "");
}

} // namespace
