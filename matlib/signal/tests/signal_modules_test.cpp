// The extension modules upfirdn and chebwinx: plug-ins in the module folder, found there by name
// (never in the working directory), reached through Rindle's stubs, checked against Octave's
// upfirdn (tests/oracle/upfirdn_resample.m) and chebwin.

#include "LibraryFixture.h"

#include "../../../platform/numrt/tests/OracleData.h"
#include "../../../platform/numrt/tests/TestSupport.h"

#include <numrt/Feval.h>
#include <testing/TempFolder.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using numrt::Array;
using numrt::callModule;
using numrt::test::closeArray;
using numrt::test::messageOf;
using numrt::test::OracleData;
using numrt::test::wave;
using numrt::test::wave2;

using UpfirdnChebwinxModules = StartedLibrary;

// The taps are not symmetric, so a filter applied backwards would change the results. The test
// with one filter per column relies on that.
const Array filter = numrt::row({0.5, -0.25, 1, 0.125, 0.75});

TEST_F(UpfirdnChebwinxModules, EachModuleLiesInTheModuleFolder)
{
    for (const char* name : {"upfirdn", "chebwinx"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::filesystem::exists(numrt::moduleFolder() + "/" + name + ".so"));
    }
}

TEST_F(UpfirdnChebwinxModules, UpfirdnMatchesOctave)
{
    const OracleData data("upfirdn_resample.txt");
    const Array x = wave(23);
    const double factors[][2] = {{1, 1}, {3, 1}, {1, 3}, {3, 2}, {2, 3}, {5, 7}};
    for (const auto& f : factors) {
        // Keys such as upfirdn_5_7; the casts keep decimals out of the name.
        const std::string name =
            "upfirdn_" + std::to_string(int(f[0])) + "_" + std::to_string(int(f[1]));
        SCOPED_TRACE(name);
        const Array P(f[0]), Q(f[1]);
        // by name through the run time, and through Rindle's stub
        EXPECT_TRUE(closeArray(callModule("upfirdn", 1, {x, filter, P, Q})[0], data[name], 1e-12));
        // The stub takes pointers to the inputs, and the null stands after the last one. Its
        // result must match the same stored data as the call by name.
        EXPECT_TRUE(
            closeArray(mlfNUpfirdn(1, {}, &x, &filter, &P, &Q, nullptr), data[name], 1e-12));
    }
    const Array two(2), three(3);
    // Two signals side by side, each filtered by the same taps. Here the filter is a column, while
    // the calls above pass it as a row, so both orientations are covered.
    const Array matrix = numrt::horzcat(x, wave2(23));
    EXPECT_TRUE(closeArray(callModule("upfirdn", 1, {matrix, filter.transpose(), two, three})[0],
                           data["upfirdn_matrix"], 1e-12));
    // Only p is given, which leaves q at its default, and the signal is a row.
    EXPECT_TRUE(closeArray(callModule("upfirdn", 1, {x.transpose(), filter, two})[0],
                           data["upfirdn_row"], 1e-12));
    // an empty p or q stands for 1
    EXPECT_TRUE(closeArray(callModule("upfirdn", 1, {x, filter, Array(), Array(3)})[0],
                           data["upfirdn_1_3"], 1e-12));
    const Array z = numrt::complex(x, wave2(23));
    EXPECT_TRUE(closeArray(callModule("upfirdn", 1, {z, filter, three, two})[0],
                           data["upfirdn_complex"], 1e-12));
}

TEST_F(UpfirdnChebwinxModules, UpfirdnLengthAndOneFilterPerColumn)
{
    struct Case
    {
        int lx, lh, p, q;
    };
    const Case cases[] = {{1, 1, 1, 1}, {1, 4, 3, 2}, {10, 3, 1, 4}, {7, 20, 4, 1}, {9, 9, 5, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lx) + " " + std::to_string(c.lh) + " " + std::to_string(c.p) +
                     "/" + std::to_string(c.q));
        const Array y = callModule("upfirdn", 1,
                                   {numrt::ones(Array(c.lx), Array(1)),
                                    numrt::ones(Array(c.lh), Array(1)), Array(c.p), Array(c.q)})[0];
        // The rounded-up quotient ((lx - 1) p + lh) / q in integer arithmetic. For lx = 10, lh =
        // 3, p = 1 and q = 4 it is (9 + 3 + 3) / 4 = 3; for lx = 1, lh = 4, p = 3 and q = 2 it is
        // (0 + 4 + 1) / 2 = 2.
        EXPECT_EQ(y.rows(), ((c.lx - 1) * c.p + c.lh + c.q - 1) / c.q);
        EXPECT_EQ(y.cols(), 1);
    }
    // a filter per column of h: the columns of y are the signal through each
    const Array x = wave(15),
                h2 = numrt::horzcat(filter.transpose(), numrt::flipud(filter.transpose()));
    const Array two(2), three(3);
    // The second column of h2 is the first one upside down, so swapped or repeated output columns
    // would show in the comparisons below.
    const Array both = callModule("upfirdn", 1, {x, h2, two, three})[0];
    // Asserted, because the lines below index the second column.
    ASSERT_EQ(both.cols(), 2);
    EXPECT_TRUE(closeArray(Array(both(numrt::all, 1)),
                           callModule("upfirdn", 1, {x, filter, two, three})[0], 0));
    EXPECT_TRUE(closeArray(Array(both(numrt::all, 2)),
                           callModule("upfirdn", 1, {x, numrt::fliplr(filter), two, three})[0], 0));
}

// Real signals: every output is the sum of its terms x(n) h(m q - n p) taken one at a time
// from the last n down, bit for bit, with signals and filters shorter and longer than each
// other and factors that leave outputs with fewer terms or none.
TEST_F(UpfirdnChebwinxModules, UpfirdnRealOutputsAreTheOneTermAtATimeSums)
{
    struct Case
    {
        int lx, lh, p, q;
    };
    // The last row has a filter of 2 taps and p = 7, so most outputs meet no tap at all; the
    // fourth has a filter longer than its signal.
    const Case cases[] = {{1, 1, 1, 1},  {5, 3, 1, 1},  {23, 5, 2, 1},  {23, 41, 2, 1},
                          {40, 7, 1, 2}, {31, 9, 3, 2}, {17, 30, 5, 7}, {9, 2, 7, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lx) + " " + std::to_string(c.lh) + " " + std::to_string(c.p) +
                     "/" + std::to_string(c.q));
        const Array x = wave(c.lx), h = wave2(c.lh);
        const Array y = callModule("upfirdn", 1, {x, h, Array(c.p), Array(c.q)})[0];
        // The 1LL moves the whole product to long long, the type of the loop counters.
        const long long ly = ((c.lx - 1LL) * c.p + c.lh + c.q - 1) / c.q;
        ASSERT_EQ(y.numel(), ly);
        for (long long m = 0; m < ly; ++m) {
            double sum = 0;
            // The last usable n is the smaller of floor(m q / p), beyond which the filter index
            // would be negative, and the end of the signal.
            for (long long n = std::min<long long>(m * c.q / c.p, c.lx - 1); n >= 0; --n) {
                const long long k = m * c.q - n * c.p;
                // k grows by p each time n falls by one, so once it is past the filter no later
                // term can count. With p = 7, q = 1 and two taps, output 3 starts at n = 0 with k
                // = 3 and leaves at once, so 0 is expected.
                if (k >= c.lh)
                    break;
                sum += x.realData()[n] * h.realData()[k];
            }
            // Exact equality is meant. Floating-point addition depends on its order, so an
            // implementation that sums from the first n up, or in partial sums, could differ in
            // the last bit and fail here.
            ASSERT_EQ(y.realData()[m], sum) << "output " << m;
        }
    }
}

TEST_F(UpfirdnChebwinxModules, ChebwinxIsChebwinsWindow)
{
    const Array N(21), R(50.0);
    const Array w = callModule("chebwinx", 1, {N, R})[0];
    // Tolerance 0: the module and the library function must give identical windows, and so must
    // the stub below.
    EXPECT_TRUE(closeArray(w, mlfChebwin(&N, &R), 0));
    EXPECT_TRUE(closeArray(mlfNChebwinx(1, {}, &N, &R, nullptr), w, 0));
    EXPECT_EQ(w.dims(), (numrt::Dims{21, 1}));
}

TEST_F(UpfirdnChebwinxModules, ModulesRaiseClearErrors)
{
    const Array x = wave(5), zero(0.0), half(0.5), text("abc"), empty;
    struct Case
    {
        const char* what;
        const char* module;
        // The inputs in call order. They are stored by value, so each row can be run later in the
        // loop without pointers to keep alive.
        std::vector<Array> inputs;
        std::string message;
    };
    const Case cases[] = {
        {"one input", "upfirdn", {x}, "upfirdn takes 2 to 4 inputs: x, h, p and q."},
        {"p zero", "upfirdn", {x, filter, zero}, "P must be a positive integer."},
        {"q fractional", "upfirdn", {x, filter, Array(2), half}, "Q must be a positive integer."},
        {"text x", "upfirdn", {text, filter}, "X must be a non-empty numeric vector or matrix."},
        {"empty h", "upfirdn", {x, empty}, "H must be a non-empty numeric vector or matrix."},
        {"columns",
         "upfirdn",
         {numrt::ones(Array(4), Array(2)), numrt::ones(Array(3), Array(3))},
         "X and H must have the same number of columns when both are matrices."},
        {"chebwinx count",
         "chebwinx",
         {Array(5)},
         "chebwinx takes the window length n and the attenuation r."},
        {"chebwinx length",
         "chebwinx",
         {half, Array(50)},
         "The window length must be a positive integer."},
        {"chebwinx r",
         "chebwinx",
         {Array(5), Array(-3)},
         "Attenuation must be specified as a positive number."},
    };
    // messageOf turns the raised error into its text, or "<no error>" if the call succeeds, so a
    // row that wrongly passes still gives a readable failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(messageOf([&] { callModule(c.module, 1, c.inputs); }), c.message);
    }
    // through the stub the error names the module, line 0
    const Array* prhs[] = {&x};
    // Room for the single output requested; the call fails before it has a result to put there.
    Results plhs(1);
    // The call takes counts and pointer arrays: one output and one input, which is below the
    // minimum of two.
    const numrt::Error e = errorOf([&] { mlxUpfirdn(1, plhs.data(), 1, prhs); });
    EXPECT_EQ(e.message(), "upfirdn takes 2 to 4 inputs: x, h, p and q.");
    // Asserted, since the next lines read the first entry of the context.
    ASSERT_FALSE(e.context().empty());
    EXPECT_EQ(e.context()[0].source, "upfirdn");
    EXPECT_EQ(e.context()[0].line, 0);
}

TEST_F(UpfirdnChebwinxModules, ModulesAreFoundByNameInTheModuleFolderOnly)
{
    // A copy of a module in the working directory is not loaded; the module folder's modules
    // are found from any working directory.
    namespace fs = std::filesystem;
    const sorvan::testing::TempFolder folder("rindle-signal-cwd");
    const fs::path& dir = folder.Path();
    // The copy gets a new name, so it cannot be resolved to the original in the module folder;
    // only a search of the working directory could find it.
    fs::copy_file(numrt::moduleFolder() + "/upfirdn.so", dir / "upfirdncopy.so",
                  fs::copy_options::overwrite_existing);
    // The working directory belongs to the whole process. It is restored before the results are
    // checked, so later tests do not run inside the temporary folder.
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    const std::string copied = messageOf([] {
        callModule("upfirdncopy", 1, {Array(1), Array(1)});
    });
    // The opposite case, run while the working directory is still the temporary folder: an
    // installed module must load from there with valid inputs.
    const std::string found = messageOf([] { callModule("chebwinx", 1, {Array(3), Array(40)}); });
    fs::current_path(previous);
    EXPECT_EQ(copied, "Undefined function or extension module 'upfirdncopy'.");
    EXPECT_EQ(found, "<no error>");

    // a missing module: the run time's own error, also through feval
    EXPECT_EQ(messageOf([] { callModule("chebwinxmissing", 1, {}); }),
              "Undefined function or extension module 'chebwinxmissing'.");
    EXPECT_EQ(messageOf([] { numrt::feval("upfirdnmissing", 1, {}); }),
              "Undefined function or extension module 'upfirdnmissing'.");
}

} // namespace
