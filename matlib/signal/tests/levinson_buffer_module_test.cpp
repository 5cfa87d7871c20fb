/*
 * Tests the levinson and buffer extension modules through mlfNLevinson and mlfNBuffer, which take
 * the output count, the further outputs in braces and then the inputs up to a nullptr. The module
 * tests come first and check where the libraries are loaded from, and the very first one depends
 * on neither having been loaded before it. The numeric tests then compare results with stored
 * references, with the same columns given singly, and with the equations the coefficients must
 * satisfy. Each group ends with a table of calls that must fail with an exact message.
 */
#include "LibraryFixture.h"
#include "XformOracle.h"

#include <numrt/Numrt.h>
#include <testing/TempFolder.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace numrt;
using xform_test::near;
using xform_test::values;

using LevinsonBufferModules = StartedLibrary;
using Levinson = StartedLibrary;
using Buffer = StartedLibrary;

// Runs in a fresh folder holding decoys of the modules' names.
class DecoyWorkingDirectory
{
public:
    // The old working directory is recorded before anything changes it, and the switch comes last,
    // once both decoys are written.
    DecoyWorkingDirectory() : m_previous(std::filesystem::current_path())
    {
        // The files hold plain text, so a loader that picked one up from the working directory
        // would fail instead of quietly working.
        for (const char* name : {"levinson.so", "buffer.so"})
            std::ofstream(m_folder.Path() / name) << "not a plug-in";
        std::filesystem::current_path(m_folder.Path());
    }
    // The body of a destructor runs before its members are destroyed, so the process has left the
    // temporary folder by the time m_folder goes away.
    ~DecoyWorkingDirectory() { std::filesystem::current_path(m_previous); }

private:
    std::filesystem::path m_previous;
    const sorvan::testing::TempFolder m_folder{"xform-modules"};
};

// First in this file, so that neither module is loaded yet when the decoys are in place.
TEST_F(LevinsonBufferModules, AreFoundByNameInTheModuleFolderNotTheWorkingDirectory)
{
    // Must stay alive through both calls, since each may load its module at that point.
    const DecoyWorkingDirectory decoys;
    const Array r = values({2, 1}, false), x = values({1, 2, 3, 4, 5}), n(2.0);
    // For lags 2 and 1 the first-order predictor is -1 / 2, giving [1, -0.5].
    EXPECT_TRUE(near(mlfNLevinson(1, {}, &r, nullptr), values({1, -0.5}), 1e-15));
    // Five samples in frames of two leave the last frame one short, and it is filled with a zero.
    EXPECT_TRUE(near(mlfNBuffer(1, {}, &x, &n, nullptr), matrix({{1, 3, 5}, {2, 4, 0}}), 0));
}

TEST_F(LevinsonBufferModules, LiveInTheModuleFolderAndExportTheirEntryOnly)
{
    // Compares the folders themselves rather than their spelling, so a symbolic link or a
    // different form of the path still matches.
    EXPECT_TRUE(std::filesystem::equivalent(numrt::moduleFolder(), SORVAN_BIN_DIR));
    for (const char* name : {"levinson", "buffer"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(SORVAN_BIN_DIR) + "/" + name + ".so";
        // RTLD_NOW resolves the symbols at once, so a missing dependency shows up here and not at
        // a later call. RTLD_LOCAL keeps the module's symbols from serving other libraries.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        EXPECT_NE(dlsym(handle, "mexFunction"), nullptr);
        // Gives back only the reference taken here; a handle held elsewhere keeps the module
        // loaded.
        dlclose(handle);
    }
}

TEST_F(LevinsonBufferModules, AMissingModuleRaisesTheRunTimesError)
{
    // A direct module call and a call by name through feval must report a missing module in the
    // same words.
    EXPECT_EQ(errorOf([] { numrt::callModule("levinson_missing", 1, {}); }).message(),
              "Undefined function or extension module 'levinson_missing'.");
    EXPECT_EQ(errorOf([] { numrt::feval("buffer_missing", 1, {}); }).message(),
              "Undefined function or extension module 'buffer_missing'.");
}

TEST_F(Levinson, MatchesTheReference)
{
    const xform_test::Oracle data("levinson.txt");
    for (const char* name : {"4_3", "4_1", "12_11", "12_5", "40_39"}) {
        SCOPED_TRACE(name);
        const std::string s = name;
        const Array r = data["r_" + s];
        // There is one reflection coefficient per order, so the length of the stored k gives the
        // order to ask for.
        const Array order(static_cast<double>(data["k_" + s].numel()));
        Array e, k;
        const Array a = mlfNLevinson(1, {&e, &k}, &r, &order, nullptr);
        EXPECT_TRUE(near(a, data["a_" + s], 1e-12));
        EXPECT_TRUE(near(e, data["e_" + s], 1e-12));
        EXPECT_TRUE(near(k, data["k_" + s], 1e-12));
    }
}

TEST_F(Levinson, TreatsEachColumnAndDefaultsTheOrder)
{
    const xform_test::Oracle data("levinson.txt");
    // The second sequence is doubled, which scales its error e but leaves a and k as they were, so
    // the columns differ in power as well as in shape.
    const Array r1 = data["r_12_5"], r2 = data["r_4_3"](span(1, 4)) * Array(2.0);
    // Padded from 4 to 12 lags, because the columns of a matrix must be equally long.
    const Array r2long = vertcat(r2, zeros(8, 1));
    const Array R = horzcat(r1, r2long), order(5.0);
    Array e, k;
    const Array a = mlfNLevinson(1, {&e, &k}, &R, &order, nullptr);
    // Results are laid out differently: a has one row per sequence with order + 1 = 6
    // coefficients, e one element per sequence, and k one column per sequence with 5 entries.
    ASSERT_EQ(a.dims(), (Dims{2, 6}));
    ASSERT_EQ(e.dims(), (Dims{2, 1}));
    ASSERT_EQ(k.dims(), (Dims{5, 2}));
    const Array columns[] = {r1, r2long};
    for (int c = 1; c <= 2; ++c) {
        SCOPED_TRACE(c);
        Array ec, kc;
        const Array ac = mlfNLevinson(1, {&ec, &kc}, &columns[c - 1], &order, nullptr);
        EXPECT_TRUE(near(a(c, all), ac, 1e-15));
        EXPECT_TRUE(near(e(c), ec, 1e-15));
        EXPECT_TRUE(near(k(all, c), kc, 1e-15));
    }
    // a row is one sequence; the default order is its length less one
    const Array row = r1.transpose();
    EXPECT_TRUE(near(mlfNLevinson(1, {}, &row, nullptr), mlfNLevinson(1, {}, &r1, nullptr), 0));
    // 12 lags give order 11 and so 12 coefficients, counting the leading 1.
    EXPECT_EQ(mlfNLevinson(1, {}, &row, nullptr).numel(), 12);
}

// Enough work shares the columns out on helper threads: each column's values, bit for bit, as
// when it is given alone.
TEST_F(Levinson, ColumnsSharedOutGiveEachColumnsOwnValues)
{
    // With no order given, 301 lags mean order 300, so the work is 16 * 300 * 300 = 1,440,000
    // steps.
    const int lags = 301, columns = 16; // 16 * 300 * 300: enough
    Array R = zeros(lags, columns);
    // The decay factor runs from 0.34 to 0.94, so no two columns are alike and a result stored
    // under the wrong column would be noticed.
    for (int c = 1; c <= columns; ++c)
        for (int l = 1; l <= lags; ++l)
            R(l, c) = std::pow(0.3 + 0.04 * c, l - 1) * std::cos(0.1 * (l - 1));
    Array e, k;
    const Array a = mlfNLevinson(1, {&e, &k}, &R, nullptr);
    ASSERT_EQ(a.dims(), (Dims{columns, lags}));
    for (int c = 1; c <= columns; ++c) {
        SCOPED_TRACE(c);
        const Array column = R(all, c);
        Array ec, kc;
        const Array ac = mlfNLevinson(1, {&ec, &kc}, &column, nullptr);
        EXPECT_TRUE(near(a(c, all), ac, 0));
        EXPECT_TRUE(near(e(c), ec, 0));
        EXPECT_TRUE(near(k(all, c), kc, 0));
    }
}

// A complex autocorrelation: [1 a] solves the Hermitian Toeplitz normal equations.
TEST_F(Levinson, SolvesHermitianSystems)
{
    const Array r = complex(values({4, 1, 0.5, -0.2}, false), values({0, 0.8, -0.3, 0.1}, false));
    Array e;
    const Array a = mlfNLevinson(1, {&e}, &r, nullptr);
    using C = std::complex<double>;
    // The lag at distance d. Negative distances take the conjugate: lag(-1) is 1 - 0.8i where
    // lag(1) is 1 + 0.8i, which makes the matrix Hermitian.
    auto lag = [&](int d) {
        return d >= 0 ? r.complexValue(d + 1) : std::conj(r.complexValue(1 - d));
    };
    // Multiplies row i of the matrix by the coefficients. Row 0 must give the prediction error e
    // and the other three rows 0.
    for (int i = 0; i < 4; ++i) {
        C sum = 0.0;
        for (int j = 0; j < 4; ++j)
            sum += lag(i - j) * a.complexValue(j + 1);
        EXPECT_LT(std::abs(sum - (i == 0 ? e.complexValue(1) : C(0.0))), 1e-14) << i;
    }
    EXPECT_EQ(a.value(1), 1.0);
}

TEST_F(Levinson, ZeroPowerGivesNonFiniteValuesAndBadArgumentsFail)
{
    // The zero lag is 0, so the first step divides 1 by 0. The call must return the non-finite
    // result rather than raise an error.
    const Array r = values({0, 1}, false);
    const Array a = mlfNLevinson(1, {}, &r, nullptr);
    EXPECT_FALSE(std::isfinite(a.value(2)));

    const Array x = values({2, 1}), empty, text("ab"), negative(-1.0), half(0.5), n(1.0), two(2.0);
    // One main output and three further ones make four, one more than the a, e and k that levinson
    // can return.
    Array o2, o3, o4;
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { mlfNLevinson(1, {}, nullptr); }, "Incorrect number of input arguments."},
        {[&] { mlfNLevinson(1, {}, &x, &n, &n, nullptr); }, "Incorrect number of input arguments."},
        {[&] {
             mlfNLevinson(1, {&o2, &o3, &o4}, &x, nullptr);
         },
         "Too many output arguments."},
        {[&] { mlfNLevinson(1, {}, &text, nullptr); }, "The autocorrelation R must be numeric."},
        {[&] { mlfNLevinson(1, {}, &empty, nullptr); },
         "The autocorrelation R must be a non-empty vector or matrix."},
        {[&] { mlfNLevinson(1, {}, &x, &negative, nullptr); },
         "The order N must be a non-negative whole number."},
        {[&] { mlfNLevinson(1, {}, &x, &half, nullptr); },
         "The order N must be a non-negative whole number."},
        {[&] { mlfNLevinson(1, {}, &x, &x, nullptr); }, "The order N must be a real scalar."},
        {[&] { mlfNLevinson(1, {}, &x, &two, nullptr); },
         "The order N must be less than the length of R."},
    };
    for (const auto& [call, message] : cases)
        EXPECT_EQ(errorOf(call).message(), message);
}

TEST_F(Buffer, MatchesTheReference)
{
    const xform_test::Oracle data("buffer.txt");
    struct Case
    {
        // Frame size and overlap. A negative p leaves a gap of -p samples between frames instead
        // of an overlap.
        double n, p;
        // Its meaning depends on p: initial conditions or "nodelay" for an overlap, the number of
        // samples to skip first for a gap. Empty stands for no option.
        Array opt;
    };
    // The position in this table, counted from 1, is the number in the reference keys, so a row
    // put in the middle would shift the keys of all later ones.
    const Case cases[] = {{4, 0, Array()},
                          {4, 1, Array()},
                          {4, 2, Array()},
                          {4, 3, Array()},
                          {4, 1, "nodelay"},
                          {4, 2, "nodelay"},
                          {5, 2, values({-1, 0}, false)},
                          {4, -1, Array()},
                          {4, -2, Array(1.0)},
                          {4, -3, Array(0.0)},
                          {6, 4, Array()},
                          {3, -2, Array(2.0)}};
    Array x = zeros(11, 1);
    for (int k = 1; k <= 11; ++k)
        x(k) = k;
    int index = 0;
    for (const Case& c : cases) {
        const std::string name = std::to_string(++index);
        SCOPED_TRACE(name);
        const Array n(c.n), p(c.p);
        const Array* opt = c.opt.isEmpty() ? nullptr : &c.opt;
        // With a single output, samples left over go into a last frame filled with zeros. With z
        // requested they are returned there instead, so the two forms have separate references.
        EXPECT_TRUE(near(mlfNBuffer(1, {}, &x, &n, &p, opt, nullptr), data["y1_" + name], 0));
        Array z, o;
        EXPECT_TRUE(near(mlfNBuffer(1, {&z, &o}, &x, &n, &p, opt, nullptr), data["y_" + name], 0));
        EXPECT_TRUE(near(z, data["z_" + name], 0));
        EXPECT_TRUE(near(o, data["opt_" + name], 0));
    }
}

TEST_F(Buffer, KeepsTheOrientationOfXAndTheRuleOfNodelay)
{
    const Array row = values({1, 2, 3, 4, 5, 6, 7}), three(3.0), one(1.0);
    Array z;
    // Each frame advances by 3 - 1 = 2 samples, and the first starts with a zero for the missing
    // overlap. Three frames use up samples 1 to 6, and sample 7 is left for z.
    EXPECT_TRUE(near(mlfNBuffer(1, {&z}, &row, &three, &one, nullptr),
                     matrix({{0, 2, 4}, {1, 3, 5}, {2, 4, 6}}), 0));
    EXPECT_TRUE(near(z, values({7}), 0));
    // nodelay: a frame is made while it holds a sample the previous one did not
    Array x = zeros(1, 10);
    for (int k = 1; k <= 10; ++k)
        x(k) = k;
    const Array four(4.0), overlap(3.0), nodelay("NoDelay");
    const Array y = mlfNBuffer(1, {}, &x, &four, &overlap, &nodelay, nullptr);
    // The step is 4 - 3 = 1, so frames start at samples 1 to 7. The seventh already holds sample
    // 10, and an eighth would bring nothing new.
    ASSERT_EQ(y.dims(), (Dims{4, 7}));
    EXPECT_TRUE(near(y(all, 7), values({7, 8, 9, 10}, false), 0));
    const Array complexX = complex(values({1, 2, 3}), values({1, -1, 0})), two(2.0);
    // The missing fourth sample is filled with zero in both the real and the imaginary part.
    EXPECT_TRUE(near(mlfNBuffer(1, {}, &complexX, &two, nullptr),
                     complex(matrix({{1, 3}, {2, 0}}), matrix({{1, 0}, {-1, 0}})), 0));
    const Array empty;
    // No samples give no frames, but the row count still follows the frame size.
    EXPECT_EQ(mlfNBuffer(1, {}, &empty, &two, nullptr).dims(), (Dims{2, 0}));
}

TEST_F(Buffer, RejectsBadArguments)
{
    // Several values are wrong only in combination: ic has three samples for an overlap of two,
    // and offset skips 3 where a P of -2 allows at most 2.
    const Array x = values({1, 2, 3, 4}), four(4.0), two(2.0), minusTwo(-2.0), zero(0.0), half(1.5),
                bad("delay"), ic = values({1, 2, 3}), offset(3.0), m = ones(2, 2), text("ab");
    Array o2, o3, o4;
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { mlfNBuffer(1, {}, &x, nullptr); }, "Incorrect number of input arguments."},
        {[&] {
             mlfNBuffer(1, {&o2, &o3, &o4}, &x, &two, nullptr);
         },
         "Too many output arguments."},
        {[&] { mlfNBuffer(1, {}, &text, &two, nullptr); }, "The input X must be numeric."},
        {[&] { mlfNBuffer(1, {}, &m, &two, nullptr); }, "The input X must be a vector."},
        {[&] { mlfNBuffer(1, {}, &x, &zero, nullptr); }, "The frame size N must be at least 1."},
        {[&] { mlfNBuffer(1, {}, &x, &half, nullptr); },
         "The frame size N must be a whole number."},
        {[&] { mlfNBuffer(1, {}, &x, &two, &two, nullptr); },
         "The overlap P must be less than the frame size N."},
        {[&] { mlfNBuffer(1, {}, &x, &four, &two, &bad, nullptr); },
         "The option must be 'nodelay' or a vector of initial conditions."},
        {[&] { mlfNBuffer(1, {}, &x, &four, &two, &ic, nullptr); },
         "The initial conditions must be a vector of P samples."},
        {[&] { mlfNBuffer(1, {}, &x, &four, &minusTwo, &offset, nullptr); },
         "The number of samples to skip must lie between 0 and -P."},
        {[&] { mlfNBuffer(1, {}, &x, &four, &minusTwo, &half, nullptr); },
         "The number of samples to skip must be a whole number."},
    };
    for (const auto& [call, message] : cases)
        EXPECT_EQ(errorOf(call).message(), message);
}

} // namespace
