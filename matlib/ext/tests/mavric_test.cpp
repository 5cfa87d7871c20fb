/*
 * Exercises a loadable module that keeps a table of values under numeric keys. The table is
 * reached by two routes, commands passed through the run-time call and a plain function pointer
 * looked up by symbol, and the tests check that a write by one is seen by the other. Each test
 * uses keys of its own, so none depends on what another left behind.
 */
#include "ModuleLoader.h"

#include <atomic>
#include <thread>

namespace {

using DirectSet = void (*)(double, double);

class Mavric : public testing::Test
{
protected:
    // Must stay declared before directSet, whose initializer looks the symbol up in it.
    Module module{"Mavric"};
    DirectSet directSet = reinterpret_cast<DirectSet>(module.symbol("MavricDirectSet"));

    numrt::Array get(double key) const { return module.call(0, {"get", key})[0]; }
};

TEST_F(Mavric, GetSetAndDirectSet)
{
    ASSERT_TRUE(module.loaded());
    ASSERT_NE(directSet, nullptr);
    EXPECT_EQ(get(501).dims(), (numrt::Dims{0, 0})); // never set
    module.call(0, {"set", 501.0, 1.0});
    EXPECT_EQ(get(501).value(1), 1.0);
    EXPECT_EQ(get(501).dims(), (numrt::Dims{1, 1}));
    directSet(501, 0);
    EXPECT_EQ(get(501).value(1), 0.0);
    module.call(0, {"SET", column({502, 9}), column({4, 8})}); // first elements only
    EXPECT_EQ(module.call(1, {"Get", 502.0})[0].value(1), 4.0);
    directSet(std::numeric_limits<double>::quiet_NaN(), 1); // a NaN key matches nothing
    EXPECT_TRUE(get(std::numeric_limits<double>::quiet_NaN()).isEmpty());
}

TEST_F(Mavric, ChecksRunInTheirOrder)
{
    const numrt::Array empty;
    // Several inputs break more than one rule, and the message shows which check comes first:
    // "frob" alone is an unknown command without a key, and the missing key is what gets reported.
    const struct
    {
        std::vector<numrt::Array> inputs;
        std::string message;
    } cases[] = {
        {{}, "1-3 arguments required"},
        {{"get", 1.0, 1.0, 1.0}, "1-3 arguments required"},
        {{3.0, 1.0}, "command argument must be character array"},
        {{"get"}, "name argument must not be empty"},
        {{"frob"}, "name argument must not be empty"},
        {{"set", empty, 1.0}, "name argument must not be empty"},
        {{"set", 503.0}, "value must not be empty"},
        {{"set", 503.0, empty}, "value must not be empty"},
        {{"get", 503.0, 1.0}, "get command only accepts a single extra argument"},
        {{"frob", 503.0}, "unknown command"},
        {{" get", 503.0}, "unknown command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(module.errorOf(0, c.inputs), c.message);
    }
    EXPECT_TRUE(get(503).isEmpty()); // failed calls left the table unchanged
    EXPECT_EQ(module.errorOf(0, {"set", 503.0, 2.0}), "");
}

// One thread writes through the direct entry while another reads through the run-time entry.
// Every read sees a whole value that was written; under ThreadSanitizer any unguarded access
// to the table is reported.
TEST_F(Mavric, DirectSetHammeredWhileAnotherThreadReads)
{
    ASSERT_NE(directSet, nullptr);
    constexpr int writes = 20000;
    // Stored before the writer starts, so the reader's first value(1) does not meet an empty
    // array.
    directSet(504, 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int k = 1; k <= writes; ++k)
            directSet(504, k);
        done = true;
    });
    double last = 0;
    bool ordered = true, whole = true;
    int reads = 0;
    // The second condition forces at least one read even if the writer finishes first.
    while (!done || reads == 0) {
        const double v = get(504).value(1);
        whole = whole && v == static_cast<int>(v) && v >= 0 && v <= writes;
        // A single writer counts upwards, so a later read may repeat a value but not go below it.
        ordered = ordered && v >= last;
        last = v;
        ++reads;
    }
    writer.join();
    EXPECT_TRUE(whole);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(get(504).value(1), writes);
}

} // namespace
