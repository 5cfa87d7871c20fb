// Odd inputs to the response, filtering and correlation functions: empty arrays, zero,
// negative and fractional counts, NaN lags.

#include "LibraryFixture.h"

#include <numrt/Numrt.h>

#include <functional>
#include <vector>

namespace {

using OddInputs = StartedLibrary;

} // namespace

namespace {

// Odd inputs end in a result or a run-time error, never outside the arrays (ASan watches).
TEST_F(OddInputs, EndInAResultOrAnError)
{
    using numrt::Array;
    // The default-built array is empty; big is a lag count far beyond the two samples it is used
    // with.
    const Array empty, nan(numrt::NaN), zero(0.0), minus(-1.0), fraction(1.5), big(1e9);
    const Array shortRow = numrt::row({1, 2}), column3 = numrt::column({1, 2, 3});
    // No samples but still one column, so it takes a different shape through the code than the
    // plain empty array.
    const Array emptyColumn = numrt::zeros(0, 1);
    // Wrapped in lambdas so that each call runs inside the try below. They hold references to the
    // arrays above, which must outlive the list.
    const std::vector<std::function<void()>> calls = {
        [&] { mlfFreqz(nullptr, nullptr, &shortRow, nullptr, &zero, nullptr); },
        [&] { mlfFreqz(nullptr, nullptr, &shortRow, nullptr, &minus, nullptr); },
        [&] { mlfFreqz(nullptr, nullptr, &shortRow, nullptr, &fraction, nullptr); },
        [&] { mlfFreqz(nullptr, nullptr, &empty, &empty, nullptr); },
        [&] { mlfGrpdelay(nullptr, &shortRow, nullptr, &zero, nullptr, nullptr); },
        [&] { mlfGrpdelay(nullptr, &shortRow, nullptr, &minus, nullptr, nullptr); },
        [&] { mlfGrpdelay(nullptr, &shortRow, nullptr, &fraction, nullptr, nullptr); },
        [&] { mlfGrpdelay(nullptr, &empty, nullptr, nullptr, nullptr, nullptr); },
        [&] { mlfFftfilt(&empty, &column3, nullptr); },
        [&] { mlfFftfilt(&column3, &emptyColumn, nullptr); },
        [&] { mlfFftfilt(&empty, &emptyColumn, nullptr); },
        [&] { mlfFftfilt(&column3, &column3, &fraction); },
        [&] { mlfXcorr(nullptr, &column3, &column3, &nan, nullptr); },
        [&] { mlfXcorr(nullptr, &shortRow, &empty, &big, nullptr); },
        [&] { mlfMxcorr(&empty, nullptr, nullptr); },
        [&] { mlfMxcorr(&column3, &column3, &fraction); },
        [&] { mlfMconv(&emptyColumn, &emptyColumn); },
    };
    for (std::size_t k = 0; k < calls.size(); ++k) {
        // The calls have no names, so a failure shows the index, counted from 0: 12 is the
        // cross-correlation with a NaN lag.
        SCOPED_TRACE(k);
        try {
            // Only numrt::Error is caught. Another exception leaves the test body, which
            // GoogleTest reports as a failure, and the later calls do not run.
            calls[k]();
        } catch (const numrt::Error&) {
        }
    }
}

} // namespace
