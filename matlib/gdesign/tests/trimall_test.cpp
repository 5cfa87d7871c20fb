// trimall: the pure-delay all-pass (every cut matches, so the bisection runs to its end), the
// narrow delay range, an early peak and a rejected search (errors of what is returned), the
// cancel flag, and the validation in its order.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

#include <cmath>

namespace {

using namespace numrt;

// The all-pass z^-(L-1): numerator e_L, denominator e_1.
Array pureDelay(int L)
{
    Array b = zeros(L, 1);
    b(L) = 1.0;
    return b;
}

struct Trim
{
    Array y, Delay, mErr, GDErr;
};

Trim trim(const Array& b, const Array& N, double Mvar, double Gvar, const Array& Frange,
          const Array& DRange, const Array& alpha = Array(1.0))
{
    Trim t;
    const Array m(Mvar), g(Gvar), debug(0.0);
    t.y = mlfTrimall(&t.Delay, &t.mErr, &t.GDErr, &b, &N, &m, &g, &Frange, &DRange, &alpha,
                     &debug);
    return t;
}

Array impulseAt(int rows, int at)
{
    Array x = zeros(rows, 1);
    x(at) = 1.0;
    return x;
}

class Trimall : public StartedLibrary
{
protected:
    const Array frange = matrix({{0.1, 0.05}, {0.9, 0.5}});
    const Array N = row({64, 48});
};

TEST_F(Trimall, PureDelayRunsTheBisectionToItsEnd)
{
    // Peak at sample 63: starts 42 .. 63; 53, 58 and 61 are all accepted.
    const Trim t = trim(pureDelay(64), N, 0.1, 0.1, frange, row({21, 0}));
    EXPECT_EQ(t.Delay.scalar(), 3.0);
    ASSERT_EQ(t.y.numel(), 2);
    EXPECT_TRUE(sameArray(t.y.content(1), impulseAt(64, 3), 1e-15));
    EXPECT_TRUE(sameArray(t.y.content(2), impulseAt(48, 3), 1e-15));
    EXPECT_LT(t.mErr.scalar(), 1e-12);
    EXPECT_LT(t.GDErr.scalar(), 1e-9);

    // The narrow range (MaxDelay - 2, MaxDelay + 1) with MaxDelay 10: one candidate, 54.
    const Trim narrow = trim(pureDelay(64), N, 0.1, 0.1, frange, row({8, 11}));
    EXPECT_EQ(narrow.Delay.scalar(), 10.0);
    EXPECT_TRUE(sameArray(narrow.y.content(2), impulseAt(48, 10), 1e-15));

    // Errors equal to the limit are rejected: a zero magnitude error against Mvar 0.
    const Trim none = trim(pureDelay(64), N, 0.0, 0.1, frange, row({0, 21}));
    EXPECT_EQ(none.Delay.scalar(), 64.0);
    EXPECT_TRUE(sameArray(none.y.content(1), impulseAt(64, 64), 1e-15));
}

TEST_F(Trimall, EarlyPeakReportsTheErrorsOfWhatIsReturned)
{
    // (c + z^-63) / (1 + c z^-63): the largest sample is the first (c = 0.9 against 0.19), so
    // there is no room to search. The 32-sample cut from start 0 keeps only c: 20 log10(1/0.9) dB.
    Array b = zeros(64, 1);
    b(1) = 0.9;
    b(64) = 1.0;
    const Trim t = trim(b, row({32}), 3.0, 100.0, matrix({{0.1}, {0.9}}), row({0, 16}));
    EXPECT_EQ(t.Delay.scalar(), 64.0);
    EXPECT_NEAR(t.mErr.scalar(), 20 * std::log10(1 / 0.9), 1e-9);
    EXPECT_GT(t.GDErr.scalar(), 1.0);
    EXPECT_TRUE(sameArray(t.y.content(1), impulseAt(32, 1) * 0.9, 1e-15));
}

TEST_F(Trimall, TaperedWindow)
{
    const Array half(32.0), r(0.5);
    const Array h = mlfHalftukey(&half, &r);
    const Trim t = trim(pureDelay(64), row({64}), 100.0, 100.0, matrix({{0.1}, {0.9}}),
                        row({0, 21}), Array(0.5));
    EXPECT_EQ(t.Delay.scalar(), 3.0);
    // The impulse sits at row 3 of the cut: the rising half of the window there.
    EXPECT_EQ(t.y.content(1).value(3), h.value(30));
}

TEST_F(Trimall, CancelFlagStopsTheSearch)
{
    const Array key(1.0), on(1.0), off(0.0);
    mlfMatlibSetCancelled(&key, &on);
    const std::string message =
        messageOf([&] { trim(pureDelay(64), N, 0.1, 0.1, frange, row({0, 21})); });
    mlfMatlibSetCancelled(&key, &off);
    EXPECT_EQ(message, "Cancelled");
}

TEST_F(Trimall, ValidationInItsOrder)
{
    const Array b = pureDelay(64), ok = row({0, 21});
    // Each case also breaks every later check, so only the order picks the message.
    const struct
    {
        const char* name;
        Array b, N, Mvar, Gvar, Frange, DRange, alpha, debug;
        std::string message;
    } cases[] = {
        {"alpha range", pureDelay(8), N, Array(-1.0), Array(-1.0), zeros(3, 2), row({1, 2, 3}),
         row({2, -1, 3}), row({0, 0}), "Alpha should be between 0 and 1"},
        {"alpha count", pureDelay(8), N, Array(-1.0), Array(-1.0), zeros(3, 2), row({1, 2, 3}),
         row({0.5, 0.5, 0.5}), row({0, 0}), "alpha should be a single number, or a pair"},
        {"b length", pureDelay(8), N, Array(-1.0), Array(-1.0), zeros(3, 2), row({1, 2, 3}),
         row({2, 0.5}), row({0, 0}), "nb. GRPDELAY function sux"},
        {"DRange count", b, N, Array(-1.0), Array(-1.0), zeros(3, 2), row({1, 2, 3}), Array(1.0),
         row({0, 0}), "Delay range should be a 2 unit vector"},
        {"debug", b, N, Array(-1.0), Array(-1.0), zeros(3, 2), row({-1, 40}), Array(1.0),
         row({0, 0}), "debug should be a boolean"},
        {"DRange bounds", b, N, Array(-1.0), Array(-1.0), zeros(3, 2), row({-1, 2}), Array(1.0),
         Array(0.0), "Delay range is out of bounds"},
        {"DRange top", b, N, Array(-1.0), Array(-1.0), zeros(3, 2), row({0, 33}), Array(1.0),
         Array(0.0), "Delay range is out of bounds"},
        {"Frange rows", b, N, Array(-1.0), Array(-1.0), zeros(3, 2), ok, Array(1.0), Array(0.0),
         "Frange is out of bounds"},
        {"Frange values", b, N, Array(-1.0), Array(-1.0), matrix({{-0.1, 0.2}, {0.5, 1.2}}), ok,
         Array(1.0), Array(0.0), "Frange is out of bounds"},
        {"Mvar", b, N, Array(-1.0), Array(-1.0), matrix({{0.1}, {0.5}}), ok, Array(1.0),
         Array(0.0), "Invalid Mvar parameter"},
        {"Mvar pair", b, N, row({1, 1}), Array(-1.0), matrix({{0.1}, {0.5}}), ok, Array(1.0),
         Array(0.0), "Invalid Mvar parameter"},
        {"Gvar", b, N, Array(1.0), Array("x"), matrix({{0.1}, {0.5}}), ok, Array(1.0), Array(0.0),
         "Invalid Gvar parameter"},
        {"Frange columns", b, N, Array(1.0), Array(1.0), matrix({{0.1}, {0.5}}), ok, Array(1.0),
         Array(0.0), "Frange should have as many columns as the Length vector"},
        // One alpha of a pair in range passes the check; the window then refuses it.
        {"alpha pair", b, N, Array(1.0), Array(1.0), matrix({{-0.1, 0.2}, {0.5, 0.6}}), ok,
         row({1.5, 1.0}), Array(0.0), "r should be less than or equal to 1"},
        // Frange out of range in one column only is accepted (and clipped).
        {"passes", b, N, Array(1.0), Array(1.0), matrix({{-0.1, 0.2}, {0.5, 0.6}}), ok,
         row({0.5, 1.0}), Array(0.0), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageOf([&] {
                      mlfTrimall(nullptr, nullptr, nullptr, &c.b, &c.N, &c.Mvar, &c.Gvar,
                                 &c.Frange, &c.DRange, &c.alpha, &c.debug);
                  }),
                  c.message);
    }
    // Seven inputs: debug defaults to 0.
    const Array m(1.0), f = matrix({{0.1, 0.1}, {0.5, 0.5}}), a(1.0);
    EXPECT_EQ(messageOf([&] {
                  mlfTrimall(nullptr, nullptr, nullptr, &b, &N, &m, &m, &f, &ok, &a, nullptr);
              }),
              "");
    EXPECT_FALSE(messageOf([&] {
                     mlfTrimall(nullptr, nullptr, nullptr, &b, &N, &m, &m, &f, &ok, nullptr,
                                nullptr);
                 }).empty());
    checkCounts({
        {"trimall", mlxTrimall, 5, 7, countMessage("trimall", "outputs", 4)},
        {"trimall", mlxTrimall, 1, 9, countMessage("trimall", "inputs", 8)},
    });
    const std::string local = "Run-time Error: File: trimall/MnGDerr Line: 204 Column: 1 "
                              "The function \"trimall/MnGDerr\" was called with more than the "
                              "declared number of ";
    std::vector<Array> six(6, Array(1.0));
    std::vector<const Array*> prhs;
    for (const Array& x : six)
        prhs.push_back(&x);
    Results out(3);
    EXPECT_EQ(messageOf([&] {
                  rindle::detail::callLocalMlx(rindle::LocalId::trimall_MnGDerr, 1, out.data(), 6,
                                               prhs.data());
              }),
              local + "inputs (5).");
    EXPECT_EQ(messageOf([&] {
                  rindle::detail::callLocalMlx(rindle::LocalId::trimall_MnGDerr, 3, out.data(), 5,
                                               prhs.data());
              }),
              local + "outputs (2).");
}

} // namespace
