// calcdelay through its entry points.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

namespace {

using numrt::Array;
using numrt::column;
using numrt::matrix;
using numrt::row;

using Calcdelay = StartedLibrary;

TEST_F(Calcdelay, CountErrors)
{
    // The first two cases exceed a declared count by one. The third stays within both counts, so
    // its message is the one for a missing input and not a count message.
    checkCounts({
        {"calcdelay", mlxCalcdelay, 3, 1, countMessage("calcdelay", "outputs", 2)},
        {"calcdelay", mlxCalcdelay, 2, 4, countMessage("calcdelay", "inputs", 3)},
        {"calcdelay", mlxCalcdelay, 2, 0, "Not enough input arguments."},
    });
}

TEST_F(Calcdelay, Table)
{
    // Samples 4 and 6 are the nonzero ones, so the default delay is 3 and the length 3, which
    // reaches sample 6. A block size rounds the delay down to a multiple of itself and the length
    // grows to match: block size 2 gives 2 and 4, block size 4 gives 0 and 6.
    const Array x = column({0, 0, 0, 0.5, 0, 0.2, 0, 0});
    // The same value as ztrim's threshold, but here a sample equal to it has to count as
    // significant.
    const double thr = 2.220446049250313e-15;
    const struct
    {
        const char* what;
        Array x;
        std::vector<Array> more; // the second and third inputs
        Array delay, length;
    } cases[] = {
        {"defaults", x, {}, Array(3.0), Array(3.0)},
        {"block size 2", x, {Array(2.0)}, Array(2.0), Array(4.0)},
        {"block size 4", x, {Array(4.0)}, Array(0.0), Array(6.0)},
        {"a second input below 1 is the threshold", x, {Array(0.3)}, Array(3.0), Array(1.0)},
        {"a second input of 0 is the block size", x, {Array(0.0)}, Array(0.0), Array(6.0)},
        {"a second input of 1 is the block size", x, {Array(1.0)}, Array(3.0), Array(3.0)},
        {"a negative second input is the threshold", x, {Array(-1.0)}, Array(0.0), Array(8.0)},
        {"three inputs", x, {Array(2.0), Array(0.3)}, Array(2.0), Array(2.0)},
        {"block size 0 with a threshold", x, {Array(0.0), Array(0.3)}, Array(0.0), Array(4.0)},
        {"a sample at the threshold is significant", x, {Array(1.0), Array(0.2)}, Array(3.0),
         Array(3.0)},
        {"the default threshold itself is significant", column({0, thr, 0}), {}, Array(1.0),
         Array(1.0)},
        {"just below it is not", column({0, thr * (1 - 1e-15), 0}), {}, Array(0.0), Array(0.0)},
        {"first sample significant", column({1, 0, 0.5, 0}), {}, Array(0.0), Array(3.0)},
        {"negative samples count by magnitude", column({0, -1, 0}), {}, Array(1.0), Array(1.0)},
        {"three columns, one silent",
         matrix({{0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {2, 0, 0}}),
         {},
         row({1, 0, 0}),
         row({3, 0, 3})},
        {"a row is one-sample responses", row({0, 1, 0}), {}, row({0, 0, 0}), row({0, 1, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Array length;
        // An omitted input is passed as nullptr, so one loop covers calls with one, two and three
        // inputs.
        const Array* second = c.more.size() > 0 ? &c.more[0] : nullptr;
        const Array* third = c.more.size() > 1 ? &c.more[1] : nullptr;
        const Array delay = mlfCalcdelay(&length, &c.x, second, third);
        // No tolerance is given, so the values have to match exactly, along with size and
        // realness.
        EXPECT_TRUE(sameArray(delay, c.delay));
        EXPECT_TRUE(sameArray(length, c.length));

        // The argument-count entry that the compression uses gives the same.
        std::vector<Array> inputs{c.x};
        // This form has no null placeholders: the vector holds just the inputs given, and its size
        // becomes nrhs.
        inputs.insert(inputs.end(), c.more.begin(), c.more.end());
        const std::vector<Array> out = callMlx(mlxCalcdelay, 2, inputs);
        EXPECT_TRUE(sameArray(out[0], c.delay));
        EXPECT_TRUE(sameArray(out[1], c.length));
    }
}

} // namespace
