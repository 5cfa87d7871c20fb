// fextents and pnorm through their entry points: the worked cases by hand and multi-column
// cases against the Octave data of tests/oracle/extents_norm.m.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace {

using numrt::Array;
using numrt::column;
using numrt::matrix;
using numrt::row;

// Adds the Octave reference values to the started library, so a test can compare a result with a
// named array. The names used by the tests must match those in the data file.
class ExtentsNorm : public StartedLibrary
{
protected:
    static const std::map<std::string, Array>& reference()
    {
        // A function-local static reads the file on the first lookup and keeps the map for the
        // later ones, so the references ref() finds stay valid from test to test.
        static const auto data = readReference(SORVAN_TEST_DATA_DIR "/extents_norm.txt");
        return data;
    }
    static Array ref(const std::string& name)
    {
        const auto it = reference().find(name);
        // An EXPECT is used because the ASSERT macros cannot return from a function with a result.
        // After an unknown name the test goes on with an empty array, so the end iterator is never
        // dereferenced.
        EXPECT_NE(it, reference().end()) << name;
        return it == reference().end() ? Array() : it->second;
    }
};

// The closed-form signals of the oracle script.
Array sig1(int n)
{
    // The index runs from 1, as in the oracle's language, so the first sample is exp(-1/30)
    // sin(0.4) and not the 0 that a start at k = 0 would give.
    Array x = numrt::zeros(n, 1.0);
    for (int k = 1; k <= n; ++k)
        x(k) = std::exp(-k / 30.0) * std::sin(0.4 * k);
    return x;
}
Array sig2(int n)
{
    Array x = numrt::zeros(n, 1.0);
    for (int k = 1; k <= n; ++k)
        x(k) = std::exp(-k / 80.0) * std::cos(0.05 * k) + 0.01 * std::sin(2.5 * k);
    return x;
}
Array twoColumns()
{
    // Both signals have 300 rows, which horzcat needs. Their different decay and frequency make a
    // mix-up of columns visible in the results.
    return numrt::horzcat(sig1(300), sig2(300));
}
Array unitImpulse(int n)
{
    Array x = numrt::zeros(n, 1.0);
    x(1) = 1.0;
    return x;
}

TEST_F(ExtentsNorm, CountErrors)
{
    // The two numbers are the output and input counts. Five inputs to fextents pass the declared
    // limit of five but still fail with a message of their own, so the last declared position is
    // not usable.
    checkCounts({
        {"fextents", mlxFextents, 2, 1, countMessage("fextents", "outputs", 1)},
        {"fextents", mlxFextents, 1, 6, countMessage("fextents", "inputs", 5)},
        {"fextents", mlxFextents, 1, 5, "Too many input arguments."},
        {"fextents", mlxFextents, 1, 0, "Not enough input arguments."},
        {"pnorm", mlxPnorm, 3, 1, countMessage("pnorm", "outputs", 2)},
        {"pnorm", mlxPnorm, 2, 4, countMessage("pnorm", "inputs", 3)},
        {"pnorm", mlxPnorm, 2, 0, "Not enough input arguments."},
    });
}

// ---- fextents ----

TEST_F(ExtentsNorm, FextentsOfAnImpulse)
{
    const Array x = unitImpulse(1000);
    // Flat spectrum: no energy below its mean but the cleared top row, so the whole range.
    EXPECT_TRUE(sameArray(mlfFextents(&x, nullptr, nullptr, nullptr, nullptr), column({0, 1})));
    // A fraction of 0.01 of 1024: w0 = 11, w1 = 1014.
    const Array two(2.0), emin(0.1), lin("lin");
    // With SRATE 2 the band is 0 to 1 and bin w lies at (w - 1) / 1024. The fraction is EMIN
    // squared, 0.1 * 0.1 = 0.01, or 10.24 of 1024 bins. That gives w0 = 11 at 10/1024 =
    // 0.009765625 and w1 = 1014 at 1013/1024 = 0.9892578125.
    EXPECT_TRUE(sameArray(mlfFextents(&x, &two, &emin, &lin, nullptr),
                          column({0.009765625, 0.9892578125})));
    const Array LIN("LIN");
    EXPECT_TRUE(sameArray(mlfFextents(&x, &two, &emin, &LIN, nullptr),
                          column({0.009765625, 0.9892578125})));
}

TEST_F(ExtentsNorm, FextentsAgainstOctave)
{
    const Array X = twoColumns();
    const Array two(2.0), fs48(48000.0), fs44(44100.0), emin05(0.05), emin2(0.2);
    const Array range = row({15000, 100}), lin("lin"), logLin("LOG,lin"), empty;
    // Repeated names are different spellings of one call: an empty EMIN equals an omitted one, the
    // option string may stand in an earlier position, and "LOG,lin" gives the default result. The
    // calls run while the array is built, so an exception there ends the test before the loop can
    // name the case.
    const struct
    {
        const char* name;
        Array y;
    } cases[] = {
        {"fextents_defaults", mlfFextents(&X, nullptr, nullptr, nullptr, nullptr)},
        {"fextents_defaults", mlfFextents(&X, &logLin, nullptr, nullptr, nullptr)},
        {"fextents_srate", mlfFextents(&X, &fs48, nullptr, nullptr, nullptr)},
        {"fextents_srate", mlfFextents(&X, &fs48, &empty, nullptr, nullptr)},
        {"fextents_emin_range", mlfFextents(&X, &fs48, &emin05, &range, nullptr)},
        {"fextents_lin", mlfFextents(&X, &lin, nullptr, nullptr, nullptr)},
        {"fextents_lin", mlfFextents(&X, &two, &lin, nullptr, nullptr)},
        {"fextents_lin_emin", mlfFextents(&X, &fs44, &emin2, &lin, nullptr)},
        {"fextents_row", [] {
             // The entry point takes addresses, so the transposed signal needs a named object that
             // lives through the call. The lambda keeps it local to this one case.
             const Array r = sig1(300).transpose();
             return mlfFextents(&r, nullptr, nullptr, nullptr, nullptr);
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sameArray(c.y, ref(c.name), 1e-12));
    }
}

TEST_F(ExtentsNorm, FextentsRangeIsSortedAndASilentColumnHasTheWholeRange)
{
    const Array X = twoColumns(), fs(48000.0), emin(0.05);
    const Array up = row({100, 15000}), down = row({15000, 100});
    // Both orders must give the same extents, since the bounds are sorted before use. The
    // reference case above uses the descending order.
    EXPECT_TRUE(sameArray(mlfFextents(&X, &fs, &emin, &up, nullptr),
                          mlfFextents(&X, &fs, &emin, &down, nullptr)));

    const Array withSilence = numrt::horzcat(sig1(300), numrt::zeros(300.0, 1.0));
    const Array y = mlfFextents(&withSilence, &fs, nullptr, nullptr, nullptr);
    const Array first = sig1(300);
    // The first column must come out as if it were passed alone, which shows that the silent
    // neighbour does not affect its energy threshold.
    EXPECT_TRUE(sameArray(y(numrt::all, 1), mlfFextents(&first, &fs, nullptr, nullptr, nullptr)));
    // Without energy there is no threshold to cross, so the column gets the whole range from 0 to
    // half of SRATE, 48000 / 2 = 24000.
    EXPECT_TRUE(sameArray(y(numrt::all, 2), column({0, 24000})));
}

TEST_F(ExtentsNorm, FextentsErrors)
{
    const Array x = sig1(100), emin(0.1);
    // Messages are compared whole, so the blank at the end of the energy message counts. The range
    // cases sit around the limits 0 and 48000 / 2 = 24000: 30000 lies above and -1 below, while
    // two equal bounds enclose nothing.
    const struct
    {
        const char* what;
        std::vector<Array> inputs; // after x
        std::string message;
    } cases[] = {
        {"SRATE 0", {Array(0.0)}, "SRATE contraint must be a scalar > 0"},
        {"SRATE negative", {Array(-48000.0)}, "SRATE contraint must be a scalar > 0"},
        {"SRATE two values", {row({1, 2})}, "SRATE contraint must be a scalar > 0"},
        {"SRATE complex", {Array(std::complex<double>(2, 1))},
         "SRATE contraint must be a scalar > 0"},
        {"SRATE a cell", {numrt::cell(1.0, 1.0)}, "SRATE contraint must be a scalar > 0"},
        {"SRATE a cell, EMIN given", {numrt::cell(1.0, 1.0), emin},
         "SRATE contraint must be a scalar > 0"},
        {"EMIN 1", {Array(2.0), Array(1.0)}, "Energy contraint must be a scalar 0 < E < 1 "},
        {"EMIN 0", {Array(2.0), Array(0.0)}, "Energy contraint must be a scalar 0 < E < 1 "},
        {"EMIN two values", {Array(2.0), row({0.1, 0.2})},
         "Energy contraint must be a scalar 0 < E < 1 "},
        {"linear", {Array("linear")}, "Options must be a string LOG or LIN"},
        {"logfreq", {Array(2.0), Array("logfreq")}, "Options must be a string LOG or LIN"},
        {"lin;log", {Array(2.0), emin, Array("lin;log")}, "Options must be a string LOG or LIN"},
        {"equal bounds", {Array(48000.0), emin, row({500, 500})}, "Incorrect range parameter"},
        {"above half the rate", {Array(48000.0), emin, row({0, 30000})},
         "Incorrect range parameter"},
        {"below 0", {Array(48000.0), emin, row({-1, 3000})}, "Incorrect range parameter"},
        {"three values", {Array(48000.0), emin, row({0, 1, 2})}, "Incorrect range parameter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The signal always goes first, so the inputs of a case start at position two. Going
        // through the mlx entry lets each case have its own number of inputs.
        std::vector<Array> inputs{x};
        inputs.insert(inputs.end(), c.inputs.begin(), c.inputs.end());
        EXPECT_EQ(messageOf([&] { callMlx(mlxFextents, 1, inputs); }), c.message);
    }
}

// ---- pnorm ----

TEST_F(ExtentsNorm, PnormOfAColumnIsItsEuclideanNorm)
{
    const Array h = sig2(1000);
    double norm = 0.0;
    for (int k = 1; k <= 1000; ++k)
        norm += h.value(k) * h.value(k);
    norm = std::sqrt(norm);
    Array scale;
    // Without a band, y is h divided by scale, so scale must be the root of the sum of squares and
    // y must have a sum of squares of 1.
    const Array y = mlfPnorm(&scale, &h, nullptr, nullptr);
    EXPECT_NEAR(scale.scalar(), norm, 1e-12 * norm);
    double unit = 0.0;
    for (int k = 1; k <= 1000; ++k)
        unit += y.value(k) * y.value(k);
    EXPECT_NEAR(unit, 1.0, 1e-12);

    // Over the band [0, 1] the power level is close to the norm (Parseval).
    const Array band = column({0, 1});
    // Parseval's equality holds for the mean over the full circle of bins. In one half of it the
    // bin at frequency 0 has no mirrored partner, so the band level only comes near the norm and
    // the tolerance is 5 percent.
    mlfPnorm(&scale, &h, &band, nullptr);
    EXPECT_NEAR(scale.scalar(), norm, 0.05 * norm);
}

TEST_F(ExtentsNorm, PnormPeakOfAnImpulseIsOne)
{
    const Array h = unitImpulse(1000), peak("peak");
    Array scale;
    // An impulse at the first sample has magnitude 1 at every frequency. Its peak is therefore 1,
    // and dividing by it leaves h as it was.
    EXPECT_TRUE(sameArray(mlfPnorm(&scale, &h, &peak, nullptr), h));
    EXPECT_TRUE(sameArray(scale, Array(1.0), 1e-15));
}

// M = 1000: MM = 512, 1024 bins; [0.5; 0.5] is bins 257 and 258, checked against a direct DFT.
TEST_F(ExtentsNorm, PnormBandBinsAgainstADirectTransform)
{
    const Array h = sig1(1000), half = column({0.5, 0.5}), whole = column({0, 1});
    // Bin k of a 1024-point transform, summed directly. The sum stops at 1000 because the samples
    // padded up to 1024 are zero and add nothing.
    const auto bin = [&](int k) {
        std::complex<double> s = 0.0;
        for (int n = 1; n <= 1000; ++n)
            s += h.value(n) * std::polar(1.0, -2.0 * std::numbers::pi * (k - 1) * (n - 1) / 1024);
        return std::abs(s);
    };
    Array scale;
    mlfPnorm(&scale, &h, &half, nullptr);
    // Bin k lies at (k - 1) / 512 of the band, so 0.5 falls on bin 257. A band of zero width still
    // takes the next bin too, and the power level is the root of the mean of the two squared
    // magnitudes.
    EXPECT_NEAR(scale.scalar(), std::sqrt((std::pow(bin(257), 2) + std::pow(bin(258), 2)) / 2),
                1e-10);
    const Array peak("peak");
    // The options come before the band here, while other calls put the band first; both orders are
    // accepted. The peak is the largest of the 512 bins below half the rate.
    mlfPnorm(&scale, &h, &peak, &whole);
    double largest = 0.0;
    for (int k = 1; k <= 512; ++k)
        largest = std::max(largest, bin(k));
    EXPECT_NEAR(scale.scalar(), largest, 1e-10);
}

TEST_F(ExtentsNorm, PnormAgainstOctave)
{
    const Array X = twoColumns();
    // Cases with one name must agree: a band may be a row or a column in either order, an empty
    // band means [0, 1] with "logfreq", and "power;peak" acts as "peak". In a 2x2 band each column
    // belongs to one signal, so {{0.2, 0}, {0.5, 1}} is 0.2 to 0.5 for the first and 0 to 1 for
    // the second.
    const struct
    {
        const char* name;
        std::vector<Array> more; // the inputs after h
    } cases[] = {
        {"pnorm_full_power", {}},
        {"pnorm_full_power", {Array("power")}},
        {"pnorm_full_peak", {Array("peak")}},
        {"pnorm_band_power", {row({0.4, 0.1})}},
        {"pnorm_band_power", {column({0.1, 0.4})}},
        {"pnorm_band_power", {row({0.1, 0.4})}},
        {"pnorm_band_peak", {Array("peak"), column({0.1, 0.4})}},
        {"pnorm_band_peak", {column({0.4, 0.1}), Array("power;peak")}},
        {"pnorm_logfreq", {Array("logfreq"), column({0, 1})}},
        {"pnorm_logfreq", {Array("logfreq"), Array()}},
        {"pnorm_logfreq_two_bands_max", {Array("logfreq;max"), matrix({{0.2, 0}, {0.5, 1}})}},
        {"pnorm_avg_nonorm", {Array("avg;nonorm"), column({0.05, 0.3})}},
        {"pnorm_min_logfreq_peak", {column({0.3, 0.6}), Array("min,LogFreq,peak")}},
        {"pnorm_one_frequency", {Array("power"), Array(0.25)}},
    };
    for (const auto& c : cases) {
        // Names repeat in the table, so the number of extra inputs is added to help tell the cases
        // apart.
        SCOPED_TRACE(testing::Message() << c.name << " with " << c.more.size() << " more");
        std::vector<Array> inputs{X};
        inputs.insert(inputs.end(), c.more.begin(), c.more.end());
        const std::vector<Array> out = callMlx(mlxPnorm, 2, inputs);
        // The reference holds just the first eight rows of h for each case, stored under the case
        // name with "_h"; the levels are stored under "_scale".
        EXPECT_TRUE(sameArray(out[0](numrt::span(1, 8), numrt::all),
                              ref(std::string(c.name) + "_h"), 1e-12));
        EXPECT_TRUE(sameArray(out[1], ref(std::string(c.name) + "_scale"), 1e-12));
    }
}

TEST_F(ExtentsNorm, PnormOfComplexResponsesAgainstOctave)
{
    const Array Z = numrt::complex(sig1(300), sig2(300));
    const Array logfreq("logfreq"), band = column({0.1, 0.9});
    Array scale;
    const Array h = mlfPnorm(&scale, &Z, &logfreq, &band);
    // The reference keeps the real and imaginary parts as separate real arrays. Checking both also
    // catches a result whose scaling is right but whose phase has changed.
    EXPECT_TRUE(sameArray(numrt::real(h(numrt::span(1, 8))), ref("pnorm_complex_logfreq_h_re"),
                          1e-12));
    EXPECT_TRUE(sameArray(numrt::imag(h(numrt::span(1, 8))), ref("pnorm_complex_logfreq_h_im"),
                          1e-12));
    EXPECT_TRUE(sameArray(scale, ref("pnorm_complex_logfreq_scale"), 1e-12));
    // Leaving out both the options and the band takes the full power level, which for complex h
    // has to include the imaginary part.
    mlfPnorm(&scale, &Z, nullptr, nullptr);
    EXPECT_TRUE(sameArray(scale, ref("pnorm_complex_full_scale"), 1e-12));
}

TEST_F(ExtentsNorm, PnormCommonLevelsAndEdgeCases)
{
    Array scale;
    // Levels 1 and 3: "avg" divides both by 2.
    const Array h = matrix({{1, 3}, {0, 0}, {0, 0}}), avg("avg");
    EXPECT_TRUE(sameArray(mlfPnorm(&scale, &h, &avg, nullptr),
                          matrix({{0.5, 1.5}, {0, 0}, {0, 0}}), 1e-15));
    EXPECT_TRUE(sameArray(scale, Array(2.0), 1e-15));
    const Array minimum("min"), maximum("MAX");
    // A common level is returned as a single value, not one for each column: the smaller of 1 and
    // 3 here, the larger below. The capitals in "MAX" make no difference.
    mlfPnorm(&scale, &h, &minimum, nullptr);
    EXPECT_TRUE(sameArray(scale, Array(1.0), 1e-15));
    mlfPnorm(&scale, &h, &maximum, nullptr);
    EXPECT_TRUE(sameArray(scale, Array(3.0), 1e-15));

    // "nonorm" returns h bit for bit.
    const Array X = twoColumns(), nonorm("nonorm;peak");
    EXPECT_TRUE(sameArray(mlfPnorm(&scale, &X, &nonorm, nullptr), X));

    // A row comes back a row.
    const Array r = sig1(1000).transpose();
    const Array y = mlfPnorm(&scale, &r, nullptr, nullptr);
    // The row counts as one signal of 1000 samples, not as 1000 signals of one sample, and only
    // the orientation of the result follows the input.
    EXPECT_EQ(y.rows(), 1);
    EXPECT_EQ(y.cols(), 1000);

    // Silent columns: levels of 1 and h unchanged.
    const Array silent = numrt::zeros(50.0, 2.0);
    // The level of a zero column is 0, and dividing by it would give NaN. A level of 1 takes its
    // place, both without a band and with one.
    EXPECT_TRUE(sameArray(mlfPnorm(&scale, &silent, nullptr, nullptr), silent));
    EXPECT_TRUE(sameArray(scale, row({1, 1})));
    const Array band = column({0.1, 0.2});
    EXPECT_TRUE(sameArray(mlfPnorm(&scale, &silent, &band, nullptr), silent));
    EXPECT_TRUE(sameArray(scale, row({1, 1})));
}

TEST_F(ExtentsNorm, PnormErrors)
{
    const Array X = twoColumns(), three = numrt::horzcat(X, sig1(300));
    // A band matrix needs one column or as many as h, so a 2x2 band fails for three columns but
    // passes the size test for two, where only the bound 1.2 is at fault. In the last case the
    // band is already given, so the number 3 is taken as options and refused as not being a
    // string.
    const struct
    {
        const char* what;
        Array h;
        std::vector<Array> more;
        std::string message;
    } cases[] = {
        {"avg and min", X, {Array("avg;min")}, "AVG, MIN and MAX are mutually exclusive"},
        {"all three", X, {Array("max,min,avg")}, "AVG, MIN and MAX are mutually exclusive"},
        {"one value", Array(3.0), {}, "Invalid input"},
        {"2x2 band for 3 columns", three, {matrix({{0, 0.1}, {0.5, 0.6}})},
         "RANGE should be 2x1 or 2xN matrix"},
        {"3x1 band", X, {column({0, 0.5, 1})}, "RANGE should be 2x1 or 2xN matrix"},
        {"upper bound 1.2", X, {column({0, 1.2})}, "RANGE should be between [0,1]"},
        {"negative bound", X, {Array("peak"), column({-0.1, 0.5})},
         "RANGE should be between [0,1]"},
        // The bounds are tested before the size.
        {"bounds before size", three, {matrix({{0, 0}, {0.5, 1.2}})},
         "RANGE should be between [0,1]"},
        {"two bands, one out of range", X, {matrix({{0, 0}, {0.5, 1.2}})},
         "RANGE should be between [0,1]"},
        {"numeric options", X, {column({0, 1}), Array(3.0)},
         "ARGUMENTS and TESTARG must be strings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Array> inputs{c.h};
        inputs.insert(inputs.end(), c.more.begin(), c.more.end());
        // The cases go through the mlx entry with two outputs, so both h and the level are
        // requested when the error is raised.
        EXPECT_EQ(messageOf([&] { callMlx(mlxPnorm, 2, inputs); }), c.message);
    }
}

} // namespace
