// hanning through its entry points, against Octave data of tests/oracle/hanning_window.m.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

namespace {

using numrt::Array;
using numrt::column;

class Hanning : public StartedLibrary
{
protected:
    // Looks up a reference window by name. A missing name is reported as a test failure and yields
    // an empty array, so the end iterator is never dereferenced.
    static Array ref(const std::string& name)
    {
        static const auto data = readReference(SORVAN_TEST_DATA_DIR "/hanning.txt");
        const auto it = data.find(name);
        // Not an ASSERT, which cannot be used in a function that returns a value.
        EXPECT_NE(it, data.end()) << name;
        return it == data.end() ? Array() : it->second;
    }
};

TEST_F(Hanning, CountErrors)
{
    // The two numbers are the output and input counts of the call: two outputs, three inputs and
    // no input are each refused.
    checkCounts({
        {"hanning", mlxHanning, 2, 1, countMessage("hanning", "outputs", 1)},
        {"hanning", mlxHanning, 1, 3, "Too many input arguments."},
        {"hanning", mlxHanning, 1, 0, "Not enough input arguments."},
    });
}

TEST_F(Hanning, AgainstOctave)
{
    // Flags are matched without regard to case, and "Sym" shows that a shortened one is accepted
    // too.
    const Array symmetric("symmetric"), sym("Sym"), periodic("PERIODIC");
    for (const int n : {2, 3, 4, 5, 10, 11, 64, 255}) {
        SCOPED_TRACE(n);
        const Array N(n);
        const Array expected = ref("symmetric_" + std::to_string(n));
        // Without a flag the window is the symmetric one, so all three calls share one reference.
        EXPECT_TRUE(sameArray(mlfHanning(&N, nullptr), expected, 1e-15));
        EXPECT_TRUE(sameArray(mlfHanning(&N, &symmetric, nullptr), expected, 1e-15));
        EXPECT_TRUE(sameArray(mlfHanning(&N, &sym, nullptr), expected, 1e-15));
    }
    for (const int n : {2, 3, 8, 9}) {
        SCOPED_TRACE(n);
        const Array N(n);
        EXPECT_TRUE(sameArray(mlfHanning(&N, &periodic, nullptr),
                              ref("periodic_" + std::to_string(n)), 1e-15));
    }
}

// No zero end points, exactly symmetric, peak 1 only at the middle of an odd length.
TEST_F(Hanning, SymmetricWindowProperties)
{
    for (const int n : {6, 7, 100, 101}) {
        SCOPED_TRACE(n);
        const Array N(n);
        const Array w = mlfHanning(&N, nullptr);
        ASSERT_EQ(w.rows(), n);
        ASSERT_EQ(w.cols(), 1);
        for (int k = 1; k <= n; ++k) {
            EXPECT_GT(w.value(k), 0.0);
            // Mirror elements must be identical, not just close: for n = 7, element 2 pairs with
            // element 6.
            EXPECT_EQ(w.value(k), w.value(n + 1 - k));
        }
        if (n % 2) {
            // The middle of an odd length, for example element 4 of 7.
            EXPECT_EQ(w.value((n + 1) / 2), 1.0);
        }
    }
}

TEST_F(Hanning, TrivialOrdersAndRounding)
{
    const Array zero(0.0), empty, one(1.0), periodic("periodic");
    // Order 0 and an empty order both give an empty column, 0 by 1, and raise no error.
    EXPECT_TRUE(sameArray(mlfHanning(&zero, nullptr), numrt::zeros(0.0, 1.0)));
    EXPECT_TRUE(sameArray(mlfHanning(&empty, nullptr), numrt::zeros(0.0, 1.0)));
    EXPECT_TRUE(sameArray(mlfHanning(&one, nullptr), Array(1.0)));
    EXPECT_TRUE(sameArray(mlfHanning(&one, &periodic, nullptr), Array(1.0)));

    // 4.6 rounds up to 5, so the window must equal that of order 5, with one warning.
    const Array fractional(4.6), five(5.0);
    Array w;
    const auto warnings = warningsOf([&] { w = mlfHanning(&fractional, nullptr); });
    EXPECT_TRUE(sameArray(w, mlfHanning(&five, nullptr)));
    // Stops the test here if there is no warning, since the next line reads the first one.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Rounding order to nearest integer.");
}

TEST_F(Hanning, Errors)
{
    const Array negative(-1.0), four(4.0), hamming("hamming"), number(5.0), noFlag("");
    EXPECT_EQ(messageOf([&] { mlfHanning(&negative, nullptr); }), "Order cannot be less than zero.");
    const std::string badFlag = "Sampling flag must be either 'symmetric' or 'periodic'.";
    EXPECT_EQ(messageOf([&] { mlfHanning(&four, &hamming, nullptr); }), badFlag);
    // A number in the flag's place gets the same message as an unknown word.
    EXPECT_EQ(messageOf([&] { mlfHanning(&four, &number, nullptr); }), badFlag);
    EXPECT_EQ(messageOf([&] { mlfHanning(&four, &noFlag, nullptr); }), badFlag);
}

} // namespace
