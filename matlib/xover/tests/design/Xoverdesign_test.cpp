/*
 * Checks mlfXoverdesign through properties its results must have, not through stored reference
 * data. Most tests pass their inputs through design(), which gathers the five outputs in a Design,
 * and then compare impulses and delays exactly or measure with sumDeviationDb how flat the drivers
 * add up. Inputs come in two forms: one entry per crossover point, or two per point, one for each
 * edge, with the methods in a cell. The last test feeds refused inputs and compares the full error
 * texts, including those for too many arguments.
 */
#include "DesignChecks.h"
#include "LibraryFixture.h"

#include <numrt/Numrt.h>

#include <string>
#include <vector>

namespace {

using namespace numrt;
using namespace design_test;

using Xoverdesign = StartedLibrary;

// The results of one mlfXoverdesign call: the filters are its return value, the other four come
// back through pointers.
struct Design
{
    Array XoverFilt, MinDelay, Pol, IDelay, err;
};

// Inputs from N on may be omitted (null).
Design design(const Array& Xf, double SRATE, const Array& Method, double As, const Array& TW,
              const Array* N = nullptr, const Array* Q = nullptr)
{
    // The call takes addresses, so the plain doubles need named arrays that live until it returns.
    const Array srate(SRATE), as(As);
    Design d;
    d.XoverFilt = mlfXoverdesign(&d.MinDelay, &d.Pol, &d.IDelay, &d.err, &Xf, &srate, &Method, &as,
                                 &TW, N, Q);
    return d;
}

// Builds a 1 by n cell with one method per entry, the form in which a multislope design names a
// method for each edge.
Array methods(const std::vector<const char*>& names)
{
    Array c = cell(1, static_cast<int>(names.size()));
    for (std::size_t k = 0; k < names.size(); ++k)
        c.content(static_cast<int>(k) + 1) = Array(names[k]);
    return c;
}

// The largest deviation in dB of the magnitude of the column sum from 1.
double sumDeviationDb(const Array& filters)
{
    // The drivers are added sample by sample across the columns. At 8192 points a response of 4096
    // samples is zero-padded to twice its length, which also shows the level between its own bins.
    const Array H = abs(fft(sum(filters, 2), Array(8192.0)));
    double worst = 0.0;
    // Elements 1 to 4096 run from zero frequency to just below half the sample rate; for a real
    // response the upper half mirrors them. The absolute dB value catches peaks and dips alike.
    for (int k = 1; k <= 4096; ++k)
        worst = std::max(worst, std::abs(20 * std::log10(H.value(k))));
    return worst;
}

TEST_F(Xoverdesign, NoCrossoverPointGivesAnImpulseAndLeavesIDelayUnassigned)
{
    std::vector<std::string> warnings;
    // The sink writes into a local vector, so the previous one is put back before the checks, and
    // no later warning can reach the vector once it is gone.
    const TextSink previous = setWarningSink([&](std::string_view w) { warnings.emplace_back(w); });
    const Design d = design(zeros(1, 0), 48000, Array("lin"), 100, Array(1.0));
    setWarningSink(previous);
    // With N omitted the response has 128 samples; tolerance 0 asks for an exact match.
    EXPECT_TRUE(near(d.XoverFilt, delta(128, 0), 0.0));
    EXPECT_EQ(d.MinDelay.scalar(), 0.0);
    EXPECT_TRUE(d.Pol.isEmpty());
    EXPECT_TRUE(d.IDelay.isEmpty());
    EXPECT_EQ(d.err.scalar(), 0.0);
    EXPECT_FALSE(warnings.empty());
}

TEST_F(Xoverdesign, NoneGivesEqualImpulsesAtTheLimitsOfTheBand)
{
    const Array N(64.0);
    // 10 and 24000 Hz are accepted at this sample rate, while MessageTable has 9.99 and 24001
    // refused. The upper-case method name and the negative As must pass as well.
    const Design d = design(row({10, 24000}), 48000, Array("NONE"), -100, row({1, 1}), &N);
    EXPECT_TRUE(near(d.XoverFilt, repmat(delta(64, 0), Array(1.0), Array(3.0)), 0.0));
    // near compares sizes too: the polarities form a column with one entry per point, the delays a
    // row with one entry per driver.
    EXPECT_TRUE(near(d.Pol, ones(2, 1), 0.0));
    EXPECT_TRUE(near(d.IDelay, zeros(1, 3), 0.0));
    EXPECT_EQ(d.MinDelay.scalar(), 0.0);
    EXPECT_EQ(d.err.scalar(), 0.0);
}

TEST_F(Xoverdesign, IirMethodsWithSeveralPointsGiveFlatSummingDrivers)
{
    struct Case
    {
        Array Xf, TW;
        const char* method;
    };
    // One to three points, with the method in either letter case. The lriley slopes are multiples
    // of 12 and the butter slopes multiples of 6, the steps lowxover requires; 18 / 6 = 3 and 30 /
    // 6 = 5 are odd orders.
    const std::vector<Case> cases{
        {Array(1000.0), Array(24.0), "lriley"},
        {row({300, 3000}), row({24, 24}), "lriley"},
        {row({200, 1500, 8000}), row({24, 48, 24}), "LRILEY"},
        {row({300, 3000}), row({18, 18}), "butter"},
        {row({200, 1500, 8000}), row({18, 18, 30}), "butter"},
    };
    // At 48000 Hz the lowest point, 200 Hz, has a period of 240 samples, so 4096 samples hold
    // about 17 periods. A much shorter N would cut into the ringing and spoil the flatness checked
    // below.
    const Array N(4096.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " points " + std::to_string(c.Xf.numel()));
        const Design d = design(c.Xf, 48000, Array(c.method), 100, c.TW, &N);
        ASSERT_EQ(d.XoverFilt.cols(), c.Xf.numel() + 1);
        EXPECT_EQ(d.XoverFilt.rows(), 4096);
        EXPECT_LT(sumDeviationDb(d.XoverFilt), 1e-4);
        EXPECT_EQ(d.MinDelay.scalar(), 0.0);
        EXPECT_TRUE(near(d.IDelay, zeros(1, c.Xf.numel() + 1), 0.0));
        EXPECT_EQ(d.Pol.numel(), c.Xf.numel());
        EXPECT_EQ(d.err.scalar(), 0.0);
    }
}

TEST_F(Xoverdesign, MultislopePairsCombineIntoOneFilterPerOutput)
{
    // the configuration engine's form: one method, slope and Q per edge, one length per output
    const Array N = row({4096, 4096, 4096});
    // Four edges make two points and so three outputs: N counts outputs, Pol and err count points,
    // and IDelay counts edges.
    const Design d =
        design(row({300, 300, 3000, 3000}), 48000,
               methods({"lriley", "lriley", "butter", "butter"}), 100, row({24, 24, 18, 18}), &N);
    ASSERT_EQ(d.XoverFilt.cols(), 3);
    EXPECT_EQ(d.Pol.numel(), 2);
    EXPECT_EQ(d.err.numel(), 2);
    EXPECT_TRUE(near(d.IDelay, zeros(1, 4), 0.0));
    EXPECT_LT(sumDeviationDb(d.XoverFilt), 1e-4);
    // "none" edges: the outputs are impulses, cut to the output lengths
    const Array n2 = row({64, 64});
    const Design none =
        design(row({1000, 1000}), 48000, methods({"none", "none"}), 100, row({1, 1}), &n2);
    ASSERT_EQ(none.XoverFilt.cols(), 2);
    EXPECT_TRUE(near(col(none.XoverFilt, 1), delta(64, 0), 0.0));
    EXPECT_TRUE(near(col(none.XoverFilt, 2), delta(64, 0), 0.0));
}

TEST_F(Xoverdesign, MultislopeMixesLinearPhaseAndIirPairs)
{
    const Array N = row({4096, 4096, 4096});
    const Design d =
        design(row({300, 300, 3000, 3000}), 48000, methods({"lin", "lin", "lriley", "lriley"}), 100,
               row({48, 48, 24, 24}), &N);
    ASSERT_EQ(d.XoverFilt.cols(), 3);
    // the linear-phase pair's delay is the design's delay, given to both of its outputs
    EXPECT_GT(d.MinDelay.scalar(), 0.0);
    EXPECT_TRUE(near(d.IDelay, horzcat(d.MinDelay, d.MinDelay, Array(0.0), Array(0.0)), 0.0));
    // This limit is a hundred times wider than the 1e-4 dB asked of the designs made of IIR pairs
    // alone.
    EXPECT_LT(sumDeviationDb(d.XoverFilt), 1e-2);
}

TEST_F(Xoverdesign, MissedStopBandSetsTheFlag)
{
    // a gentle slope just below half the sample rate cannot reach the attenuation there
    const Design missed = design(Array(23900.0), 48000, Array("lin"), 30, Array(6.0));
    EXPECT_EQ(missed.err.scalar(), 16.0);
    // The counter-case: a steeper slope at 1000 Hz meets even 60 dB, so the flag above comes from
    // the missed attenuation and not from the method.
    const Design met = design(Array(1000.0), 48000, Array("lin"), 60, Array(48.0));
    EXPECT_EQ(met.err.scalar(), 0.0);
}

TEST_F(Xoverdesign, LinearPhaseColumnsSumToADelayedImpulse)
{
    for (const Array& Xf : {Array(1000.0), row({300, 3000}), row({150, 1200, 9000})}) {
        SCOPED_TRACE(Xf.numel());
        const int L = Xf.numel();
        // N is omitted, so the design picks the length and the checks read it back from the
        // result.
        const Design d = design(Xf, 48000, Array("LIN;oct"), 80, 48.0 * ones(1, L));
        const int n = d.XoverFilt.rows();
        ASSERT_EQ(d.XoverFilt.cols(), L + 1);
        // The centre sample counted from 0: 129 rows give 65 - 1 = 64, and 128 rows give 63.
        EXPECT_EQ(d.MinDelay.scalar(), std::ceil(n / 2.0) - 1);
        // The largest magnitude of the expected impulse is 1, so near applies 1e-15 as an absolute
        // limit to each sample.
        EXPECT_TRUE(
            near(sum(d.XoverFilt, 2), delta(n, static_cast<int>(d.MinDelay.scalar())), 1e-15));
        EXPECT_TRUE(near(d.Pol, ones(L, 1), 0.0));
        EXPECT_EQ(d.IDelay.numel(), L + 1);
        // the lowest point has the longest pair and sets the common delay
        EXPECT_EQ(d.IDelay.value(1), d.MinDelay.scalar());
    }
    // a multislope design with N omitted is refused by the combination
    const Array srate(48000.0), as(100.0), Xf2 = row({1000, 1000}), TW2 = row({48, 48});
    const Array lin2 = methods({"lin", "lin"});
    // The expected text is that of multixover's check on N, so the error has to reach the caller
    // unaltered.
    EXPECT_EQ(errorOf([&] {
                  mlfXoverdesign(nullptr, nullptr, nullptr, nullptr, &Xf2, &srate, &lin2, &as, &TW2,
                                 nullptr, nullptr);
              }).message(),
              "Invalid N values");
    // one point: two columns, equal delays; "lin" wins over "lriley"
    const Design one = design(Array(1000.0), 48000, Array("lriley;lin"), 80, Array(48.0));
    EXPECT_EQ(one.XoverFilt.cols(), 2);
    EXPECT_EQ(one.IDelay.value(1), one.IDelay.value(2));
}

TEST_F(Xoverdesign, MessageTable)
{
    // One refused call and the exact message it must raise.
    struct Case
    {
        Array Xf;
        double SRATE;
        // Replaces SRATE when it is not empty, for the row that passes two sample rates at once.
        Array srate;
        Array Method;
        double As;
        Array TW;
        Array N;
        // Tells an omitted N from an empty one: false passes null, true passes N even without
        // elements. The two raise different messages for lriley.
        bool withN;
        std::string message;
    };
    const Array none;
    // The output count named in the messages is half the number of edges plus one: two edges give
    // 2 / 2 + 1 = 2, while three give 2.5, which is printed as 2.500000e+00.
    const std::vector<Case> cases{
        {Array(9.99), 48000, none, Array("none"), 100, Array(1.0), Array(64.0), true,
         "Invalid Xover frequency"},
        {Array(24001.0), 48000, none, Array("none"), 100, Array(1.0), Array(64.0), true,
         "Invalid Xover frequency"},
        {Array(1000.0), 0, row({48000, 48000}), Array("none"), 100, Array(1.0), Array(64.0), true,
         "Invalid SRATE parameter"},
        {Array(1000.0), 48000, none, Array("none"), 100, Array(-1.0), Array(64.0), true,
         "TW should be a positive number"},
        {row({1000, 2000}), 48000, none, Array("none"), 100, row({0, 0}), Array(64.0), true,
         "TW should be a positive number"},
        {Array(1000.0), 48000, none, Array("none"), 100, Array("a"), Array(64.0), true,
         "TW should be a positive number"},
        {row({1000, 2000}), 48000, none, Array("none"), 100, row({1, 1, 1}), Array(64.0), true,
         "TW should be of the same vector size as Xf"},
        {row({1000, 2000}), 48000, none, Array("none"), 100, row({1, 1, 1, 1}), Array(64.0), true,
         "TW should be of the same vector size as Xf or twice the length for multislopes"},
        {Array(1000.0), 48000, none, Array(3.0), 100, Array(1.0), Array(64.0), true,
         "Method should be a string"},
        {Array(1000.0), 48000, none, Array("linear"), 100, Array(1.0), Array(64.0), true,
         "Unknown X-over design technique"},
        {Array(1000.0), 48000, none, Array("lin"), 101, Array(24.0), Array(64.0), true,
         "As should be a single number between 0 and 100 dB"},
        {Array(1000.0), 48000, none, Array("lin"), -101, Array(24.0), Array(64.0), true,
         "As should be a single number between 0 and 100 dB"},
        {Array(1000.0), 48000, none, Array("lriley"), 100, Array(24.0), Array(), true,
         "Invalid value for N"},
        {Array(1000.0), 48000, none, Array("none"), 100, Array(24.0), Array(), true,
         "Invalid value for N"},
        {Array(1000.0), 48000, none, Array("butter"), 100, Array(24.0), row({64, 64}), true,
         "N must be a single number for this option. Use vector cell for method to get this "
         "feature"},
        {Array(1000.0), 48000, none, Array("lriley"), 100, Array(24.0), none, false,
         "Not enough input arguments."},
        {row({1000, 1000}), 48000, none, methods({"lin", "lriley"}), 100, row({1, 24}), none, false,
         "Need to specify a valid N for this method"},
        {row({1000, 1000}), 48000, none, methods({"lriley"}), 100, row({24, 24}), Array(64.0), true,
         "Should be as many methods as there are xover points"},
        {row({1000, 1000}), 48000, none, methods({"lriley", "lriley"}), 100, row({24, 24}),
         row({64, 64, 64}), true,
         "Should be as many N points as there are output xovers. (2 in this case)"},
        {row({1000, 1000, 2000}), 48000, none, methods({"none", "none", "none"}), 100,
         row({1, 1, 1}), Array(64.0), true,
         "Should be as many N points as there are output xovers. (2.500000e+00 in this case)"},
        {row({1000, 1000}), 48000, none, methods({"lriley", "lriley"}), 100, row({24, 24, 24, 24}),
         Array(64.0), true, "both method and TW should be twice the length"},
    };
    for (const Case& c : cases) {
        // The expected message identifies the failing row in the test log.
        SCOPED_TRACE(c.message);
        const Array srate = c.srate.isEmpty() ? Array(c.SRATE) : c.srate, as(c.As);
        const std::string m =
            errorOf([&] {
                mlfXoverdesign(nullptr, nullptr, nullptr, nullptr, &c.Xf, &srate, &c.Method, &as,
                               &c.TW, c.withN ? &c.N : nullptr, nullptr);
            }).message();
        EXPECT_EQ(m, c.message);
    }
    const Array a(1.0);
    // Eight inputs and six outputs are one more than the seven and five declared. Each call below
    // exceeds one limit and keeps the other count at 1, so it is clear which message is due.
    const Array* in[] = {&a, &a, &a, &a, &a, &a, &a, &a};
    Results out(6);
    EXPECT_EQ(errorOf([&] { mlxXoverdesign(6, out.data(), 1, in); }).message(),
              "Run-time Error: File: Xoverdesign Line: 1 Column: 1 The function \"Xoverdesign\" "
              "was called with more than the declared number of outputs (5).");
    EXPECT_EQ(errorOf([&] { mlxXoverdesign(1, out.data(), 8, in); }).message(),
              "Run-time Error: File: Xoverdesign Line: 1 Column: 1 The function \"Xoverdesign\" "
              "was called with more than the declared number of inputs (7).");
}

} // namespace
