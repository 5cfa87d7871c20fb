// Inputs outside what the callers pass: each call returns or raises a run-time error, never
// anything else, and reads and writes nothing out of range (the sanitizer build checks that).

#include "ArrayChecks.h"
#include "LibraryFixture.h"

#include <limits>

namespace {

using numrt::Array;
using numrt::column;
using numrt::row;

using OddInputs = StartedLibrary;

// Quiet, so it goes through arithmetic and comparisons as a value instead of trapping; every
// ordered comparison with it is false, so a range check written as "reject if less" lets it pass.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

TEST_F(OddInputs, EndInAResultOrARunTimeError)
{
    // An ordinary signal for the cases where another argument is the odd one: zero at both ends,
    // with both signs and a fraction between. The cell array stands where numbers are expected.
    const Array x = column({0, 1, -2, 0.5, 0}), cells = numrt::cell(1.0, 2.0);
    // Two rows, two columns and two pages, for functions that are otherwise given vectors or
    // matrices.
    const Array cube = numrt::zeros(2.0, 2.0, 2.0);
    const struct
    {
        const char* what;
        MlxEntry entry;
        // Number of outputs asked for. It is 2 for calcdelay, remlin and pnorm, so that the code
        // filling a second output runs on the odd input too.
        int nlhs;
        // A default Array() is an argument that is present but empty. Leaving an argument out
        // takes a shorter list, so {4.0} and {4.0, Array()} are different cases for impulse.
        std::vector<Array> inputs;
    } cases[] = {
        {"impulse Inf", mlxImpulse, 1, {inf}},
        {"impulse NaN", mlxImpulse, 1, {nan}},
        {"impulse empty", mlxImpulse, 1, {Array()}},
        {"impulse 0", mlxImpulse, 1, {0.0}},
        {"impulse fractional delay", mlxImpulse, 1, {4.0, 1.5}},
        {"impulse empty delay", mlxImpulse, 1, {4.0, Array()}},
        {"impulse NaN delay", mlxImpulse, 1, {4.0, nan}},
        {"impulse NaN channels", mlxImpulse, 1, {row({3, nan}), 0.0}},
        {"addz cell", mlxAddz, 1, {cells, x}},
        {"addz empty", mlxAddz, 1, {Array(), x}},
        {"zpad Inf", mlxZpad, 1, {x, inf}},
        {"zpad NaN", mlxZpad, 1, {x, nan}},
        {"zpad fractional", mlxZpad, 1, {x, 6.5}},
        {"zpad empty N", mlxZpad, 1, {x, Array()}},
        {"zpad empty x", mlxZpad, 1, {Array(), 3.0}},
        {"ztrim empty", mlxZtrim, 1, {Array()}},
        {"ztrim no rows", mlxZtrim, 1, {numrt::zeros(0.0, 3.0)}},
        {"ztrim pages", mlxZtrim, 1, {cube}},
        {"roll empty", mlxRoll, 1, {Array(), 1.0}},
        {"roll Inf", mlxRoll, 1, {x, inf}},
        {"roll NaN", mlxRoll, 1, {x, nan}},
        {"roll fractional", mlxRoll, 1, {x, 0.5}},
        {"roll empty shift", mlxRoll, 1, {x, Array()}},
        {"halftukey Inf", mlxHalftukey, 1, {inf, 0.5}},
        {"halftukey NaN", mlxHalftukey, 1, {nan, 0.5}},
        {"halftukey 0", mlxHalftukey, 1, {0.0, 0.5}},
        {"halftukey negative", mlxHalftukey, 1, {-3.0, 0.5}},
        {"halftukey NaN r", mlxHalftukey, 1, {10.0, nan}},
        {"halftukey -Inf r", mlxHalftukey, 1, {10.0, -inf}},
        {"halftukey fractional", mlxHalftukey, 1, {2.5, 0.5}},
        {"hanning Inf", mlxHanning, 1, {inf}},
        {"hanning NaN", mlxHanning, 1, {nan}},
        {"hanning text", mlxHanning, 1, {Array("abc")}},
        {"isint cell", mlxIsint, 1, {cells}},
        {"iseven cell", mlxIseven, 1, {cells}},
        {"isodd text", mlxIsodd, 1, {Array("ab")}},
        {"arrangesorder NaN", mlxArrangesorder, 1, {numrt::zeros(2.0, 3.0), nan, 3.0}},
        {"arrangesorder fractional", mlxArrangesorder, 1, {numrt::zeros(2.0, 3.0), 1.5, 2.0}},
        {"arrangesorder empty", mlxArrangesorder, 1, {x, Array(), Array()}},
        {"zerocross cell", mlxZerocross, 1, {cells}},
        {"calcdelay empty", mlxCalcdelay, 2, {Array()}},
        {"calcdelay NaN", mlxCalcdelay, 2, {x, nan}},
        {"calcdelay Inf", mlxCalcdelay, 2, {x, inf}},
        {"calcdelay empty block", mlxCalcdelay, 2, {x, Array(), 0.1}},
        {"calcdelay cell", mlxCalcdelay, 2, {cells}},
        {"remlin empty", mlxRemlin, 2, {Array()}},
        {"remlin one sample", mlxRemlin, 2, {1.0}},
        {"remlin range from 0", mlxRemlin, 2, {x, row({0, 3})}},
        {"remlin reversed range", mlxRemlin, 2, {x, row({4, 2})}},
        {"remlin fractional range", mlxRemlin, 2, {x, row({1.5, 3})}},
        {"remlin one-element range", mlxRemlin, 2, {x, 2.0}},
        {"remlin NaN", mlxRemlin, 2, {column({0, nan, 1})}},
        {"fextents empty", mlxFextents, 1, {Array()}},
        {"fextents Inf rate", mlxFextents, 1, {x, inf}},
        {"fextents NaN range", mlxFextents, 1, {x, 2.0, 0.1, row({0, nan})}},
        {"fextents NaN signal", mlxFextents, 1, {column({1, nan, 0})}},
        {"fextents cell", mlxFextents, 1, {cells}},
        {"pnorm empty", mlxPnorm, 2, {Array()}},
        {"pnorm NaN band", mlxPnorm, 2, {x, row({0, nan})}},
        {"pnorm NaN signal logfreq", mlxPnorm, 2, {column({1, nan, 0}), Array("logfreq"), row({0, 1})}},
        {"pnorm cell", mlxPnorm, 2, {cells}},
        {"pnorm pages", mlxPnorm, 2, {cube}},
        {"pnorm two samples logfreq", mlxPnorm, 2, {column({1, 2}), Array("logfreq"), row({0, 1})}},
    };
    // No result is compared here: a case passes if the call returns or raises numrt::Error.
    for (const auto& c : cases) {
        // Names the case in any failure reported below, since all cases share the same source
        // lines.
        SCOPED_TRACE(c.what);
        try {
            // The returned warnings are dropped on purpose: a warning is as acceptable as silence
            // for these inputs.
            warningsOf([&] { callMlx(c.entry, c.nlhs, c.inputs); });
        } catch (const numrt::Error&) {
        } catch (const std::exception& e) {
            // Reached for other standard exceptions, such as std::bad_alloc from a huge length,
            // because the numrt::Error handler stands first. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "not a run-time error: " << e.what();
        }
    }
}

// The error context names the function's source and the step that raised it.
TEST_F(OddInputs, ErrorsCarryTheirSourceAndStep)
{
    // Three samples, which the cases below rely on: zpad to 2 is too short for them, and the
    // remlin range 1 to 9 runs past their end.
    const Array x = column({0, 1, 0}), cells = numrt::cell(1.0, 2.0);
    const struct
    {
        // Bare function name; the expected source is built from it by putting "matlib/" in front,
        // so zpad must report "matlib/zpad".
        const char* function;
        MlxEntry entry;
        std::vector<Array> inputs;
        // Number expected in the first context entry. It tells apart the failing steps of one
        // function: the three pnorm cases must report 5, 6 and 7.
        int line;
    } cases[] = {
        {"impulse", mlxImpulse, {4.0, 4.0}, 2},
        {"zpad", mlxZpad, {x, 2.0}, 2},
        {"ztrim", mlxZtrim, {x, Array("none")}, 2},
        {"ztrim", mlxZtrim, {cells}, 3},
        {"roll", mlxRoll, {numrt::zeros(2.0, 2.0), row({0, 1})}, 5},
        {"halftukey", mlxHalftukey, {10.0, 2.0}, 1},
        {"arrangesorder", mlxArrangesorder, {x, 2.0, 3.0}, 1},
        {"arrangesorder", mlxArrangesorder, {numrt::zeros(1.0, 4.0), 1.0, 4.0}, 3},
        {"zerocross", mlxZerocross, {numrt::zeros(2.0, 2.0)}, 2},
        {"remlin", mlxRemlin, {x, row({1, 9})}, 3},
        {"fextents", mlxFextents, {x, 0.0}, 2},
        {"fextents", mlxFextents, {x, 2.0, 0.1, row({1, 1})}, 4},
        {"pnorm", mlxPnorm, {x, Array("avg;max")}, 5},
        {"pnorm", mlxPnorm, {Array(1.0)}, 6},
        {"pnorm", mlxPnorm, {x, column({0, 2})}, 7},
    };
    // One output is requested throughout, also from remlin and pnorm, as the errors expected here
    // do not depend on a second one.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.function << " line " << c.line);
        try {
            callMlx(c.entry, 1, c.inputs);
            // Without this a call that returned normally would skip the handler and the case would
            // pass unchecked.
            ADD_FAILURE() << "no error";
        } catch (const numrt::Error& e) {
            // Fatal, because the next lines read entry 0; an empty context ends the test here
            // instead of being indexed.
            ASSERT_FALSE(e.context().empty());
            EXPECT_EQ(e.context()[0].source, std::string("matlib/") + c.function);
            EXPECT_EQ(e.context()[0].function, c.function);
            EXPECT_EQ(e.context()[0].line, c.line);
        }
    }
}

} // namespace
