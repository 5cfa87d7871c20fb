/*
 * Checks the cancel flags, which are numbers stored under a numeric key, and the stability test
 * that polls key 1 while it runs. A flag can be set and read through library calls, or set
 * directly through a function looked up in the loaded Mavric module. Both ways have to reach the
 * same store. The later tests cancel from a second thread, so they cover prompt stopping and
 * concurrent access as well. The library has to be started before any of this, which the fixture
 * does.
 */
#include "LibraryFixture.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using Cancellation = StartedLibrary;

numrt::Array row(std::initializer_list<double> values)
{
    numrt::Array a(numrt::ClassId::Double, {1, static_cast<int>(values.size())});
    double* p = a.mutableRealData();
    for (double v : values)
        *p++ = v;
    return a;
}

double isCancelled(double key)
{
    const numrt::Array x(key);
    return mlfMatlibIsCancelled(&x).value(1);
}

void setCancelled(double key, double value)
{
    const numrt::Array x(key), n(value);
    mlfMatlibSetCancelled(&x, &n);
}

// The program's way in: the already loaded module, found by its file name.
using DirectSet = void (*)(double, double);
// Returns nullptr after recording a failure when the module is not loaded, so callers assert on
// the result before using it. The call also leaves key 1 at 0, the key that the stability test
// polls.
DirectSet directSet()
{
    setCancelled(1, 0); // makes sure the module is loaded, as the program's worker start does
    // With RTLD_NOLOAD dlopen loads nothing: it returns a handle only if the module is already
    // resident. This guarantees that the test writes to the same instance the library reads from.
    void* module = dlopen(SORVAN_BIN_DIR "/Mavric.so", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(module, nullptr);
    auto set = module ? reinterpret_cast<DirectSet>(dlsym(module, "MavricDirectSet")) : nullptr;
    if (module)
        dlclose(module); // drops only the reference NOLOAD took
    return set;
}

TEST_F(Cancellation, FlagRoundTripThroughTheChannel)
{
    EXPECT_EQ(isCancelled(7001), 0.0); // never set
    setCancelled(7001, 1);
    EXPECT_EQ(isCancelled(7001), 1.0);
    setCancelled(7001, 0);
    EXPECT_EQ(isCancelled(7001), 0.0);
    const DirectSet set = directSet();
    ASSERT_NE(set, nullptr);
    set(7001, 2.5);
    // A value other than 0 or 1 comes back as written, so the store keeps the number and does not
    // reduce it to a flag.
    EXPECT_EQ(isCancelled(7001), 2.5);
}

TEST_F(Cancellation, ModuleErrorsPassThroughUnchanged)
{
    const numrt::Array x(1.0), empty;
    // The expected text is taken from the run time itself, so the test does not depend on its
    // wording.
    std::string undefinedN;
    try {
        numrt::undefinedVariable("n");
    } catch (const numrt::Error& e) {
        undefinedN = e.message();
    }
    EXPECT_EQ(errorOf([&] { mlfMatlibSetCancelled(&x, nullptr); }).message(), undefinedN);
    EXPECT_EQ(errorOf([&] { mlfMatlibSetCancelled(&x, &empty); }).message(),
              "value must not be empty");
    EXPECT_EQ(errorOf([&] { mlfMatlibIsCancelled(&empty); }).message(),
              "name argument must not be empty");
    EXPECT_NE(errorOf([] { mlfMatlibSetCancelled(nullptr, nullptr); }).message(), "");
}

TEST_F(Cancellation, StableVerdicts)
{
    // Coefficients may come as a row or a column and need not start with 1: {2, 1, 0.4} is twice
    // {1, 0.5, 0.2}. {1, 1.5} has its root at -1.5, outside the unit circle, and {1, 0, 0, 1} has
    // its roots on the circle, which does not count as stable.
    const struct
    {
        numrt::Array A;
        bool stable;
    } cases[] = {
        {row({1, 0.5, 0.2}), true},
        {row({1, 0.5, 0.2}).transpose(), true},
        {row({2, 1, 0.4}), true},
        {row({1, 0.5, 1.2}), false},
        {row({1, -3, 0.5}), true},
        {row({1, 0, 0, 1}), false},
        {row({1, 0, 0, 1}).transpose(), false},
        {row({1, -2.7, 2.43, -0.729}), true},
        {row({3}), true},
        {row({1, 0.5}), true},
        {row({1, 1.5}).transpose(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.A.rows() << "x" << c.A.cols() << " " << c.A.value(1)
                                        << " " << c.A.value(c.A.numel()));
        const numrt::Array verdict = mlfStable(&c.A);
        EXPECT_TRUE(verdict.isLogical());
        EXPECT_EQ(verdict.value(1), c.stable ? 1.0 : 0.0);
    }
    // A true matrix and an empty array are refused with the same message.
    numrt::Array matrix(numrt::ClassId::Double, {3, 2});
    const numrt::Array empty;
    EXPECT_EQ(errorOf([&] { mlfStable(&matrix); }).message(),
              "Currently does not accept multiple inputs");
    EXPECT_EQ(errorOf([&] { mlfStable(&empty); }).message(),
              "Currently does not accept multiple inputs");
}

TEST_F(Cancellation, ADirectCancelEndsALongStabilityTest)
{
    const DirectSet set = directSet();
    ASSERT_NE(set, nullptr);
    // Five coefficients are enough to reach the polling, while the three of secondOrder are
    // decided without it.
    const numrt::Array fifthOrder = row({1, 0.1, 0.1, 0.1, 0.1});
    const numrt::Array secondOrder = row({1, 0.5, 0.2});
    set(1, 1);
    const numrt::Error e = errorOf([&] { mlfStable(&fifthOrder); });
    // Only the nine letters of the word are compared, as what() may carry more text after the
    // message.
    EXPECT_EQ(std::string(e.what()).substr(0, 9), "Cancelled");
    ASSERT_FALSE(e.context().empty());
    EXPECT_EQ(e.context().back().function, "stable");
    EXPECT_EQ(mlfStable(&secondOrder).value(1), 1.0); // decided without polling
    set(1, 0);
    EXPECT_EQ(mlfStable(&fifthOrder).value(1), 1.0);
}

// The channel is asked again while a long test runs, not only at its first step: a cancel set
// a little into the call ends it long before the whole test would have.
TEST_F(Cancellation, ACancelDuringALongStabilityTestEndsIt)
{
    using Clock = std::chrono::steady_clock;
    const DirectSet set = directSet();
    ASSERT_NE(set, nullptr);
    // the coefficients after the first add up to less than it: stable, after every step down
    constexpr int kLength = 20000;
    // The other coefficients sum to 19999 * 0.5 / 20000, just under 0.5, against a first one of 1.
    numrt::Array A(numrt::ClassId::Double, {1, kLength});
    double* a = A.mutableRealData();
    a[0] = 1.0;
    for (int k = 1; k < kLength; ++k)
        a[k] = 0.5 / kLength;
    set(1, 0);
    // The uncancelled run is timed first, so the delay and the limit below scale with the speed of
    // the machine.
    const Clock::time_point wholeStart = Clock::now();
    ASSERT_EQ(mlfStable(&A).value(1), 1.0);
    const Clock::duration whole = Clock::now() - wholeStart;

    // The thread waits for this flag, so the time it takes to start is not counted in its delay.
    std::atomic<bool> started{false};
    std::thread program([&] {
        while (!started)
            std::this_thread::yield();
        std::this_thread::sleep_for(whole / 10);
        set(1, 1);
    });
    started = true;
    const Clock::time_point start = Clock::now();
    const numrt::Error e = errorOf([&] { mlfStable(&A); });
    const Clock::duration took = Clock::now() - start;
    // Joining before the flag is cleared makes sure that the thread's set cannot arrive after the
    // reset.
    program.join();
    set(1, 0);
    EXPECT_EQ(std::string(e.what()).substr(0, 9), "Cancelled");
    ASSERT_FALSE(e.context().empty());
    EXPECT_EQ(e.context().back().function, "stable");
    EXPECT_LT(took, whole / 2) << "the whole test took "
                               << std::chrono::duration<double, std::milli>(whole).count() << " ms";
}

// The program cancels from its user-interface thread while the design thread polls inside a
// library call; only Mavric's own lock is shared between them.
TEST_F(Cancellation, DirectSetWhileTheLibraryPolls)
{
    const DirectSet set = directSet();
    ASSERT_NE(set, nullptr);
    std::atomic<bool> done{false};
    std::thread program([&] {
        for (int k = 0; k < 2000; ++k)
            set(7002, k % 2);
        set(7002, 1);
        // Raised only after the last write, so once the loop below ends the flag must read 1.
        done = true;
    });
    // The result is collected and checked after the join, so a bad value is reported once and not
    // on every pass.
    bool onlyWrittenValues = true;
    while (!done) {
        const double v = isCancelled(7002);
        onlyWrittenValues = onlyWrittenValues && (v == 0 || v == 1);
    }
    program.join();
    EXPECT_TRUE(onlyWrittenValues);
    EXPECT_EQ(isCancelled(7002), 1.0);
}

} // namespace
